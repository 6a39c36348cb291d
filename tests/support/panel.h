#pragma once
// Clicking an item of a side panel as the mouse does: the pointer moves over the item, then clicks it.

#include <QTest>

#include <gtest/gtest.h>

#include "ui/vitem.h"
#include "ui/vmenu.h"

namespace paneltest {

// Clicks the item of `panel` that has this caption; a failure when it has none.
inline void clickItem(TVMenu* panel, const QString& caption) {
    for (auto& i : panel->aItems)
        if (i->cCaption == caption) {
            const QPoint at(40, i->nTop() + i->nHeight() / 2);
            QTest::mouseMove(panel, at);
            QTest::mouseClick(panel, Qt::LeftButton, {}, at);
            return;
        }
    ADD_FAILURE() << "no item " << caption.toStdString();
}

}  // namespace paneltest
