#pragma once
// What the author field of a recipe editor offers: the program's completion holder (OAGET) read with
// the tables open as a screen opens them, typed into with real keys.

#include <QTest>
#include <QWidget>

#include "shell/application.h"
#include "shell/datafiles.h"
#include "ui/autoget.h"

namespace shelltest {

// The field's text after `keys` are typed into it, empty.
inline QString typedIntoAnAuthorField(const QString& keys) {
    if (!OAGET() || !DB_OPENALL()) return QStringLiteral("(sin tablas)");
    QString shown;
    {
        QWidget window;
        auto* field = new TAutoGet(&window);
        field->setMaxLength(50);
        field->ReDefine(&OAGET()->aAut);
        window.show();
        field->setFocus();
        QTest::keyClicks(field, keys);
        shown = field->text();
    }
    closeAllTables();
    return shown;
}

}  // namespace shelltest
