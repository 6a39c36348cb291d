#pragma once
// The screens of a list of names that ingredients carry and nothing else: the storage places and the
// actions. One name field, the counter of the ingredients that carry it, one tab, no merge, a picker
// that opens at the top, and a list of uses over the ingredients. A screen is its texts, its fields and
// what its changes carry into the ingredients.

#include <QString>
#include <string>

#include "catalogues/tablescreen.h"

class TAGet;

namespace ingredients {

struct NamedList {
    QString prefix;  // of the INI keys
    std::string alias;
    std::string nameField;
    int nameWidth = 0;
    std::string counterField;
    std::string ingredientField;  // the ingredients' copy of the name
    bool TAGet::*reload = nullptr;

    // The noun, feminine in both screens ("esta ubicación", "esta acción"): singular and plural in lower
    // case, and the singular as a column header.
    QString singular;
    QString plural;
    QString header;
    QString windowTitle;
    QString panelTitle;
    QString counterBitmap;
    QString editorResource;
    QString usesTitle;  // before the name: "Alimentos en: "
};

catalogue::ScreenDef namedListScreen(const NamedList& list);

}  // namespace ingredients
