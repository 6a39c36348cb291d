// The publications: the editor of sixteen fields on four pages, the cascades into REPUBLICA, the
// search by expiry date, the report of the subscribed ones and the merge.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "catalogues/dialogs.h"
#include "catalogues/publications.h"
#include "screens_support.h"
#include "shell/commands.h"
#include "shell/dates.h"
#include "ui/calendar.h"
#include "ui/datepicker.h"
#include "ui/tabs.h"
#include "ui/vmenu.h"

using namespace catalogue;
using cattest::Fields;
using shelltest::NextModal;

namespace {

// This fixture fills three publications and opens the publications screen on them.
class Publications : public cattest::ScreensTest {
  protected:
    // "Cocina Fácil" and "Bocados" are subscribed and "Arguiñano" is not. The three expiry dates
    // are 2024-01-15, 2025-06-30 and 2026-03-01, and Bocados has no recipe count.
    void fill() {
        addRow("PU", {{"PUNOMBRE", std::string("Cocina Fácil")},
                      {"PUPAIS", std::string("España")},
                      {"PUPERIOD", std::string("Mensual")},
                      {"PUSUSCRIP", true},
                      {"PUFCHCAD", dbf::Date{2025, 6, 30}},
                      {"PURECETAS", 3.0}});
        addRow("PU", {{"PUNOMBRE", std::string("Arguiñano")},
                      {"PUPAIS", std::string("Argentina")},
                      {"PUPERIOD", std::string("Semanal")},
                      {"PUFCHCAD", dbf::Date{2024, 1, 15}},
                      {"PURECETAS", 2.0}});
        addRow("PU", {{"PUNOMBRE", std::string("Bocados")},
                      {"PUPAIS", std::string("Chile")},
                      {"PUSUSCRIP", true},
                      {"PUFCHCAD", dbf::Date{2026, 3, 1}}});
    }
    TableScreen* open() { return openScreen(PUBLICACIONES); }
    // standOn uses order 1 and seeks the name padded to 50 and upper-cased. It does not refresh
    // the grid, so callers call refreshAfter themselves.
    void standOn(const std::string& name) {
        dbf::WorkArea& pu = area("PU");
        pu.setOrder(1u);
        ASSERT_TRUE(pu.seek(dbf::upper1252(padded(ansi(name), 50))));
    }
};

TEST_F(Publications, TheEditorWritesEveryPageAndARenameReachesTheRecipes) {
    fill();
    // Two recipes name "Cocina Fácil" in other letter cases, and a third names a longer title that
    // begins with it; only the first two are meant to follow the rename.
    addRecipes({{{"REPUBLICA", std::string("COCINA FÁCIL")}},
                {{"REPUBLICA", std::string("cocina fácil")}},
                {{"REPUBLICA", std::string("Cocina Fácil Extra")}}});
    TableScreen* s = open();
    standOn("Cocina Fácil");
    refreshAfter(s->grid(), s->counter());
    QStringList pages;
    NextModal edit([&](QWidget* w) {
        auto* dlg = static_cast<PublicationEditor*>(w);
        EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Modificar publicación"));
        // The tab titles are collected inside the handler so that they can be compared once the
        // editor has closed.
        for (int i = 0; i < dlg->folder()->count(); ++i) pages << dlg->folder()->tabText(i);
        EXPECT_TRUE(dlg->subscribed()->isChecked());
        // The stored 2025-06-30 is shown as day-month-year with dashes.
        EXPECT_EQ(dlg->field(122)->text(), "30-06-2025");
        EXPECT_EQ(dlg->field(132)->maxLength(), 50);  // the table keeps no more
        dlg->nameEdit()->setText("Cocina Sana");
        // The comma is the decimal mark, so "4,50" is saved as 4.5.
        dlg->field(103)->setText("4,50");
        dlg->field(111)->setText("Ediciones Sur");
        dlg->field(116)->setText("Perú");
        dlg->subscribed()->setChecked(false);
        // The date is read day first, so "02-01-2024" is saved as 2 January 2024.
        dlg->field(121)->setText("02-01-2024");
        // An emptied date field is saved as a blank date.
        dlg->field(122)->setText("");
        // The dot groups thousands, so "1.234,50" is saved as 1234.5.
        dlg->field(123)->setText("1.234,50");
        dlg->field(131)->setText("sur@correo.es");
        dlg->field(132)->setText("www.cocinasana.es");
        // The single line break typed in the notes is stored as a carriage return followed by a
        // line feed.
        dlg->notes()->setPlainText("uno\ndos");
        cattest::click(dlg, 1);
    });
    EXPECT_EQ(PUEDITA(s->grid(), kModify, s->counter(), s->window()), true);
    EXPECT_EQ(pages, (QStringList{" &Editor", QString::fromUtf8(" &Suscripción"), " &Internet", " &Notas"}));
    dbf::WorkArea& pu = area("PU");
    EXPECT_EQ(current("PU", "PUNOMBRE"), "Cocina Sana");
    EXPECT_DOUBLE_EQ(pu.getNumber("PUPRECIO"), 4.5);
    EXPECT_DOUBLE_EQ(pu.getNumber("PUPRESUS"), 1234.5);
    EXPECT_EQ(current("PU", "PUEDITOR"), "Ediciones Sur");
    EXPECT_EQ(current("PU", "PUPAIS"), "Perú");
    EXPECT_FALSE(pu.getLogical("PUSUSCRIP"));
    EXPECT_EQ(pu.getDate("PUFCHPAGO"), (dbf::Date{2024, 1, 2}));
    EXPECT_TRUE(pu.getDate("PUFCHCAD").blank());
    EXPECT_EQ(current("PU", "PUURL"), "www.cocinasana.es");
    EXPECT_EQ(current("PU", "PUNOTAS"), "uno\r\ndos");
    EXPECT_EQ(pu.getNumber("PURECETAS"), 3);  // the counter is not the editor's
    EXPECT_EQ(texts("RE", "REPUBLICA"),
              (std::vector<std::string>{"Cocina Sana", "Cocina Sana", "Cocina Fácil Extra"}));
}

TEST_F(Publications, ADateThatIsNotOneKeepsTheEditorOpenAndTheDateButtonFillsIt) {
    fill();
    TableScreen* s = open();
    NextModal edit([&](QWidget* w) {
        auto* dlg = static_cast<PublicationEditor*>(w);
        dlg->nameEdit()->setText("Nueva");
        // 31 February is not a real date, so accepting shows a message and keeps the editor open
        // on page 1, the page that holds field 121.
        dlg->field(121)->setText("31-02-2024");
        cattest::click(dlg, 1);
        EXPECT_EQ(messages(), QStringList{"La fecha no es correcta."});
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(dlg->folder()->currentIndex(), 1);
        // The "..." button opens the date picker under the field.
        NextModal picker([](QWidget* p) {
            auto* picker = qobject_cast<DatePicker*>(p);
            ASSERT_NE(picker, nullptr);
            QTest::keyClick(picker->calendar(), Qt::Key_Return);
        });
        cattest::click(dlg, 124);
        EXPECT_TRUE(picker.seen());
        EXPECT_TRUE(dates::fromText(dlg->field(121)->text()).isValid());
        // Once the field holds a valid date, the second accept closes the editor.
        cattest::click(dlg, 1);
    });
    EXPECT_EQ(PUEDITA(s->grid(), kNew, s->counter(), s->window()), true);
    EXPECT_FALSE(area("PU").getDate("PUFCHPAGO").blank());
}

TEST_F(Publications, SearchingByExpiryDateStartsEmptyAndSeeksTheDate) {
    fill();
    TableScreen* s = open();
    // Option 4 is the expiry-date tab, which the test later confirms as work-area order 4.
    s->tabs()->SetOption(4);
    QString started;
    NextModal search([&](QWidget* w) {
        auto* dlg = static_cast<SearchDialog*>(w);
        started = dlg->field()->text();
        EXPECT_EQ(control<QLabel>(dlg, 21)->text(), "Fecha:");
        dlg->field()->setText("01-01-2025");
        cattest::click(dlg, 1);
    });
    // A letter key on the grid opens the search dialog.
    QTest::keyClick(s->grid(), Qt::Key_A);
    // Once the dashes of the date mask are removed, the starting text is empty, so the field opens
    // blank.
    EXPECT_EQ(started.remove('-').trimmed(), "");
    EXPECT_EQ(current("PU", "PUNOMBRE"), "Cocina Fácil");  // the first expiry from that day on
    EXPECT_EQ(area("PU").order(), 4u);
    // In expiry order (2024-01-15, 2025-06-30, 2026-03-01), the first date on or after 01-01-2025
    // is in the second row, which is index 1.
    EXPECT_EQ(gridRow(s), 1);
}

TEST_F(Publications, DeletionBlanksOnlyItsRecipesAndMergeEndsInNameOrder) {
    fill();
    // "bocados" is the deleted name in lower case, and "Bocados de cocina" only begins with it.
    addRecipes({{{"RETITULO", std::string("a")}, {"REPUBLICA", std::string("bocados")}},
                {{"RETITULO", std::string("b")}, {"REPUBLICA", std::string("Arguiñano")}},
                {{"RETITULO", std::string("c")}, {"REPUBLICA", std::string("Bocados de cocina")}}});
    TableScreen* s = open();
    standOn("Bocados");
    refreshAfter(s->grid(), s->counter());
    msg::queueAnswer(true);
    PUBORRA(s->grid(), s->counter());
    messages();
    // Only the recipe that named "bocados" is blanked, and the one with the longer title keeps it.
    EXPECT_EQ(texts("RE", "REPUBLICA"), (std::vector<std::string>{"", "Arguiñano", "Bocados de cocina"}));
    // In name order (Arguiñano, Bocados, Cocina Fácil), the record after the deleted Bocados is
    // Cocina Fácil.
    EXPECT_EQ(current("PU", "PUNOMBRE"), "Cocina Fácil");

    s->tabs()->SetOption(2);  // by country
    standOn("Arguiñano");
    // standOn leaves order 1 in place, so order 2 is set afterwards to start the merge under the
    // country order.
    area("PU").setOrder(2u);
    refreshAfter(s->grid(), s->counter());
    NextModal merge([](QWidget* w) {
        auto* dlg = static_cast<MergeDialog*>(w);
        EXPECT_EQ(dlg->windowTitle(), "Agrupar publicacione");
        EXPECT_EQ(control<QLabel>(dlg, 11)->text(), QString::fromUtf8("Publicación vieja:"));
        // The current publication, Arguiñano, is merged into the one chosen here.
        dlg->list()->setCurrentText(QString::fromUtf8("Cocina Fácil"));
        cattest::click(dlg, 1);
    });
    PUAGRUPA(s->grid(), s->counter(), s->window());
    // Arguiñano's recipe now names Cocina Fácil. One publication is left, and its recipe count is
    // 3 + 2 = 5. The work area goes back to order 1 while the tab stays on option 2.
    EXPECT_EQ(texts("RE", "REPUBLICA"), (std::vector<std::string>{"", "Cocina Fácil", "Bocados de cocina"}));
    EXPECT_EQ(area("PU").order(), 1u);
    EXPECT_EQ(area("PU").recCount(), 1u);
    EXPECT_EQ(area("PU").getNumber("PURECETAS"), 5);
    EXPECT_EQ(s->tabs()->option(), 2);
}

TEST_F(Publications, PrintOffersTheSubscribedOnesAsAKind) {
    fill();
    TableScreen* s = open();
    std::vector<std::string> subscribed;
    int columns = 0;
    commands::add(kPrintCommand, [&] {
        const PrintRequest* p = pendingPrint();
        columns = p->report->columns.size();
        ASSERT_EQ(p->report->kinds.size(), 3);
        // Each kind's condition tests the current row, so walking every row and keeping those it
        // accepts gives the publications that kind would print.
        const ReportKind& kind = p->report->kinds[2];
        EXPECT_EQ(kind.control, 302);
        dbf::WorkArea& pu = area("PU");
        for (pu.goTop(); !pu.eof(); pu.skip())
            if (kind.condition(pu)) subscribed.push_back(trim(pu.getString("PUNOMBRE")));
        // The second kind prints in order 2 and groups its rows.
        EXPECT_EQ(p->report->kinds[1].order, 2u);
        EXPECT_TRUE(p->report->kinds[1].groupBy);
        EXPECT_EQ(p->report->totalText, "Total Publicaciones: ");
    });
    s->runAction("Imprimir");
    commands::add(kPrintCommand, {});
    EXPECT_EQ(columns, 17);
    EXPECT_EQ(subscribed, (std::vector<std::string>{"Bocados", "Cocina Fácil"}));
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(Publications, LookupsAndPicker) {
    fill();
    QLineEdit field;
    // The lookup finds "Bocados" from its lower-case spelling.
    EXPECT_TRUE(PUCLAVE("bocados", &field, kLookup));
    field.setText("Nada");
    // The no answer declines the offer to create the publication, so the lookup returns false and
    // empties the field.
    msg::queueAnswer(false);
    EXPECT_FALSE(PUCLAVE("Nada", &field, kLookup));
    EXPECT_EQ(messages(),
              QStringList{QString::fromUtf8("Publicación inexistente. ¿ Desea darla de alta ahora? ")});
    EXPECT_EQ(field.text(), "");
    NextModal pick([](QWidget* w) {
        auto* dlg = static_cast<PickerDialog*>(w);
        EXPECT_EQ(dlg->grid()->model()->headerData(0, Qt::Horizontal).toString(),
                  QString::fromUtf8("Publicación"));
        EXPECT_EQ(dlg->grid()->currentIndex().row(), 1);  // sought as passed: the key is upper case
        cattest::click(dlg, 1);
    });
    // The picker opens on the upper-case key, and accepting it writes the stored spelling
    // "Bocados" into the field.
    PUSELECCION("BOCADOS", &field, nullptr);
    EXPECT_EQ(field.text(), "Bocados");
}

TEST_F(Publications, WebAndMailOpenOnlyTheirOwnKindOfAddress) {
    // The stored URL is not a web address, so visiting it opens nothing and shows a single
    // message. The e-mail address, by contrast, opens as a mailto link.
    addRow("PU", {{"PUNOMBRE", std::string("Red")},
                  {"PUURL", std::string("javascript:alert(1)")},
                  {"PUEMAIL", std::string("red@correo.es")}});
    // urls records every URL the code asks to open.
    cattest::Urls urls;
    TableScreen* s = open();
    s->runAction("Visitar sitio web");
    EXPECT_TRUE(urls.seen.empty());
    EXPECT_EQ(messages().size(), 1);
    s->runAction("Enviar e-mail");
    ASSERT_EQ(urls.seen.size(), 1u);
    EXPECT_EQ(urls.seen[0].toString(), "mailto:red@correo.es");
    NextModal edit([&](QWidget* w) {
        auto* dlg = static_cast<PublicationEditor*>(w);
        dlg->field(132)->setText("www.red.es");
        cattest::click(dlg, 134);
        cattest::click(dlg, 2);
    });
    PUEDITA(s->grid(), kModify, s->counter(), s->window());
    ASSERT_EQ(urls.seen.size(), 2u);
    EXPECT_EQ(urls.seen[1].toString(), "http://www.red.es");
    EXPECT_EQ(current("PU", "PUURL"), "javascript:alert(1)");  // cancelled
}

}  // namespace
