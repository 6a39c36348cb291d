// The clipboard recipe text: the title as stored, then "***" CR LF before every tagged value, and
// "***" CR LF "***" CR LF at the end; written from the current recipe and read from what was pasted.
#include <cstdio>
#include <map>
#include <string>

#include "dbf/workarea.h"
#include "recipes/exchange.h"
#include "recipes/exchangeinternal.h"

namespace exchange {

using catalogue::rtrim;
using namespace internal;

namespace {

// What a pasted recipe brings past the limits of an incorporated one (the file's load says the same of
// a file, with its lines): a number its field cannot hold, a memo longer than the editors show at
// once, more cost-sheet lines than they list at once. Empty when nothing.
std::string beyondLimits(const ImportedRecipe& r) {
    static const std::map<std::string, const TagField*> byField = [] {
        std::map<std::string, const TagField*> out;
        for (const auto* list : {&recipeTags(), &costLineTags(), &ingredientTags(), &lastTags()})
            for (const TagField& t : *list) out[t.field] = &t;
        return out;
    }();
    if (r.lines.size() > kMaxRecipeLines)
        return "trae " + countText(r.lines.size()) + " líneas de escandallo; una receta puede tener " +
               countText(kMaxRecipeLines) + " como mucho.";
    std::string why;
    auto look = [&](const FieldValues& fields) {
        for (const auto& [field, v] : fields) {
            const TagField* t = byField.at(field);
            if (const double* n = std::get_if<double>(&v); n && !fitsField(*t, *n)) {
                char text[64];
                std::snprintf(text, sizeof text, "%.10g", *n);
                const dbf::FieldDef& f = fieldOf(*t);
                why = "trae en " + tagText(t->tag) + " el valor " + text + ", que no cabe en el campo " +
                      f.name + " (" + std::to_string(f.width) + " posiciones).";
            } else if (const std::string* s = std::get_if<std::string>(&v);
                       s && t->form == Form::Memo && s->size() > kMaxMemoBytes) {
                why = "trae un texto " + tagText(t->tag) + " de " + countText(s->size()) +
                      " caracteres; un texto de una receta puede tener " + countText(kMaxMemoBytes) +
                      " como mucho.";
            }
            if (!why.empty()) return;
        }
    };
    look(r.fields);
    for (const ImportedLine& l : r.lines) {
        if (why.empty()) look(l.fields);
        if (why.empty()) look(l.ingredient);
    }
    return why;
}

}  // namespace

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
    for (const ImportedRecipe& r : c.recipes)
        if (const std::string why = beyondLimits(r); !why.empty())
            throw ExchangeError("El texto del portapapeles no se puede incorporar: la receta " +
                                shownRecipe(r.code, r.title) + " " + why);
    return c;
}

}  // namespace exchange
