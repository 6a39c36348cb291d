#pragma once
// Helpers for the catalogue screens beyond the authors': rows of any table from field lists, a field
// of every row read back, the messages said, and the screen's child window closed.

#include <QStringList>
#include <string>
#include <utility>
#include <vector>

#include "catalogues/tablescreen.h"
#include "support.h"
#include "ui/vmenu.h"

namespace cattest {

// Field values of a row; texts in UTF-8.
using Fields = std::vector<std::pair<std::string, dbf::Value>>;

class ScreensTest : public CatalogueTest {
  protected:
    dbf::WorkArea& area(const std::string& alias) { return *ws().find(alias); }

    uint32_t addRow(const std::string& alias, const Fields& fields) {
        dbf::WorkArea& a = area(alias);
        a.appendBlank();
        for (const auto& [field, value] : fields) {
            if (const auto* text = std::get_if<std::string>(&value))
                a.put(field, ansi(*text));
            else
                a.put(field, value);
        }
        a.commit();
        return a.recNo();
    }
    void addRecipes(const std::vector<Fields>& recipes) {
        for (const Fields& r : recipes) addRow("RE", r);
    }

    // A text field of every visible row in record order, trimmed, as UTF-8.
    std::vector<std::string> texts(const std::string& alias, const char* field) {
        std::vector<std::string> out;
        dbf::WorkArea& a = area(alias);
        catalogue::KeepPlace keep(a);
        a.setOrder(0u);
        for (a.goTop(); !a.eof(); a.skip()) out.push_back(trim(a.getString(field)));
        return out;
    }
    std::vector<int> numbers(const std::string& alias, const char* field) {
        std::vector<int> out;
        dbf::WorkArea& a = area(alias);
        catalogue::KeepPlace keep(a);
        a.setOrder(0u);
        for (a.goTop(); !a.eof(); a.skip()) out.push_back(static_cast<int>(a.getNumber(field)));
        return out;
    }
    // Names of the rows in the current order.
    std::vector<std::string> inOrder(const std::string& alias, const char* field) {
        std::vector<std::string> out;
        dbf::WorkArea& a = area(alias);
        catalogue::KeepPlace keep(a);
        for (a.goTop(); !a.eof(); a.skip()) out.push_back(trim(a.getString(field)));
        return out;
    }
    std::string current(const std::string& alias, const char* field) {
        return trim(area(alias).getString(field));
    }

    catalogue::TableScreen* openScreen(void (*command)()) {
        closeFilledTables();
        command();
        return catalogue::TableScreen::current();
    }
    void closeScreen() {
        if (app->oDlg) app->oDlg->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QStringList messages() {
        QStringList out;
        for (const msg::Message& m : msg::takeMessages()) out << m.text;
        return out;
    }
    static int gridRow(catalogue::TableScreen* s) { return s->grid()->currentIndex().row(); }
    static QString counterText(QWidget* panel) { return panel->property("cTitle").toString(); }
};

}  // namespace cattest
