/*
 * Maps the screen's tabs and its search onto the recipe table's orders. Tabs pick orders 1 to 11
 * by number, and the search swaps two orders for ones keyed on names. searchRecipe soft-seeks the
 * typed text and, when nothing matches, puts the area back on its old record; either way it leaves
 * the order as it found it. Prompts, labels and field widths come from a fixed table indexed by
 * order.
 */
#include "recipes/rules.h"

#include <algorithm>
#include <cmath>

#include "catalogues/cascade.h"
#include "catalogues/diets.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/codec.h"

namespace recipes {

namespace {

// On an empty or all-blank string, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
// whole string is erased.
std::string trimRight(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

}  // namespace

// --- orders ----------------------------------------------------------------------------------------

const QStringList& tabPrompts() {
    static const QStringList prompts = {
        QStringLiteral(" Receta "),     QStringLiteral(" Código "),         QStringLiteral(" Tipo de plato "),
        QStringLiteral(" Cocinado "),   QStringLiteral(" C.Francesa "),     QStringLiteral("I.Principal "),
        QStringLiteral(" Autor "),      QStringLiteral(" Publicación "),    QStringLiteral(" Valoración "),
        QStringLiteral(" Referencia "), QStringLiteral(" R.Seleccionadas ")};
    return prompts;
}

unsigned tabOrder(int tab) {
    // Out-of-range tabs are pulled into 1..kTabs: tab 0 or a negative tab gives order 1, and tab
    // 12 gives order 11.
    return static_cast<unsigned>(std::clamp(tab, 1, kTabs));
}

bool tabGoesTop(int tab, bool pastEnd) {
    return tab == kTabs || pastEnd;
}

unsigned searchOrder(unsigned order) {
    if (order == 3) return 12;
    if (order == 9) return 13;
    return order;
}

SearchPrompt searchPrompt(unsigned order) {
    static const SearchPrompt prompts[] = {
        {QStringLiteral(" Introduzca el nombre de la receta"), QStringLiteral("Receta:"), 60},
        {QStringLiteral(" Introduzca el código de la receta"), QStringLiteral("Código:"), 10},
        {QStringLiteral(" Introduzca el tipo de plato"), QStringLiteral("Tipo de plato:"), 30},
        {QStringLiteral(" Introduzca el tipo de cocinado"), QStringLiteral("Tipo de cocinado:"), 30},
        {QStringLiteral(" Introduzca la clasificación francesa"), QStringLiteral("C. Francesa:"), 30},
        {QStringLiteral(" Introduzca el ingrediente principal"), QStringLiteral("Ingrediente principal:"),
         20},
        {QStringLiteral(" Introduzca el autor de la receta"), QStringLiteral("Autor de la receta:"), 50},
        {QStringLiteral(" Introduzca la publicación de la receta"), QStringLiteral("Publicación:"), 50},
        {QStringLiteral(" Introduzca la valoración de la receta"), QStringLiteral("Valoración:"), 20},
        {QStringLiteral(" Introduzca la referencia de la receta"), QStringLiteral("Referencia:"), 20},
        {QStringLiteral(" Introduzca el nombre de la receta"), QStringLiteral("Receta:"), 60},
    };
    // Entries are in screen order 1..11, so order n reads entry n - 1. Any other order, such as 0,
    // 12 or 13, gets the recipe-name prompt at index 0.
    return prompts[order >= 1 && order <= 11 ? order - 1 : 0];
}

bool searchRecipe(dbf::WorkArea& re, unsigned order, const QString& text) {
    // The past-end state and the record are taken before the order changes, because setOrder and
    // seek move the cursor.
    const bool eof = re.eof();
    const uint32_t recno = re.recNo();
    // The key is built the way the index keys are: converted to ANSI, upper-cased and stripped of
    // trailing blanks. So "paella  " seeks as "PAELLA".
    const std::string key = trimRight(dbf::upper1252(codec::toAnsi(text)));
    bool found = false;
    try {
        re.setOrder(searchOrder(order));
        found = re.seek(dbf::Value(key), true);
        if (!found) {
            // An area that was past its end goes back past the end (recCount() + 1) rather than
            // onto a record.
            if (eof)
                re.goTo(re.recCount() + 1);
            else
                re.goTo(recno);
        }
        re.setOrder(order);
    } catch (...) {
        // The screen order is restored before rethrowing, so an error in setOrder or seek never
        // leaves the area in order 12 or 13.
        re.setOrder(order);
        throw;
    }
    return found;
}

}  // namespace recipes
