#include "datastore/mainingredient.h"

#include "datastore/internal.h"
#include "dbf/charset.h"
#include "dbf/workarea.h"

namespace datastore {

namespace {

// The name order of the main ingredients.
constexpr const char* kNameTag = "IP01";

}  // namespace

std::string mainIngredientCopy(std::string_view name) {
    return detail::rtrim(name.substr(0, kMainIngredientCopyWidth));
}

std::string mainIngredientCopyKey(std::string_view name) {
    std::string key = dbf::upper1252(mainIngredientCopy(name));
    key.resize(kMainIngredientCopyWidth, ' ');
    return key;
}

bool sameMainIngredient(std::string_view a, std::string_view b) {
    const std::string copy = mainIngredientCopy(a);
    return !copy.empty() && mainIngredientCopyKey(copy) == mainIngredientCopyKey(b);
}

std::vector<uint32_t> mainIngredientEntries(dbf::WorkArea& ip, std::string_view name) {
    std::vector<uint32_t> out;
    if (mainIngredientCopy(name).empty()) return out;
    const std::string key = mainIngredientCopyKey(name);
    dbf::KeepPlace keep(ip);
    ip.setOrder(kNameTag);
    // The copy's key is the beginning of every key of its entries: they stand together in the order.
    for (ip.seek(dbf::Value(key)); !ip.eof(); ip.skip()) {
        if (mainIngredientCopyKey(ip.getString("IPINGRED")) != key) break;
        out.push_back(ip.recNo());
    }
    return out;
}

}  // namespace datastore
