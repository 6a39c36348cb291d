// The clipboard recipe text: the title as stored, then "***" CR LF before every tagged value, and
// "***" CR LF "***" CR LF at the end; written from the current recipe and read from what was pasted.
#include <string>

#include "dbf/workarea.h"
#include "recipes/exchange.h"
#include "recipes/exchangeinternal.h"

namespace exchange {

using catalogue::rtrim;
using namespace internal;

std::string clipboardText(dbf::Workspace& ws, std::vector<Overflow>* overflows) {
    dbf::WorkArea& re = needArea(ws, "RE");
    std::string text = clean(re.getString("RETITULO"), false);
    for (const TaggedValue& v : recipeValues(ws, overflows)) {
        text += kSeparator;
        text += tagText(v.tag);
        text += isMemoTag(v.tag) ? shiftSeparators(rtrim(v.value), 1) : v.value;
    }
    text += kSeparator;
    text += kSeparator;
    return text;
}

ExchangeContent readClipboardText(std::string_view raw) {
    const std::string text = normalizeBreaks(raw);
    std::vector<Item> items;
    auto skipSpace = [&text](size_t at) {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
            ++at;
        return at;
    };
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t sep = text.find(kSeparator, pos);
        const std::string_view segment(text.data() + pos,
                                       (sep == std::string::npos ? text.size() : sep) - pos);
        const int tag = tagNumber(segment);
        // Without a separator after it a segment has no value.
        if (tag >= 0)
            items.push_back({tag, sep == std::string::npos ? std::string() : std::string(segment.substr(4))});
        pos = sep == std::string::npos ? text.size() : skipSpace(sep + kSeparator.size());
    }
    ExchangeContent c = interpret(items, true);
    if (c.recipes.empty()) throw ExchangeError("El texto del portapapeles no es una receta.");
    return c;
}

}  // namespace exchange
