// The catalogue screens and their own dialogs grabbed as a person sees them; saved as PNG files when
// COCOVAL_SHOTS_DIR names a folder.
#include <gtest/gtest.h>
#include <QDir>
#include <QTabWidget>
#include <QTreeView>

#include "catalogues/dishtypes.h"
#include "catalogues/frenchtree.h"
#include "catalogues/publications.h"
#include "screens_support.h"

using namespace catalogue;
using shelltest::NextModal;

namespace {

void save(QWidget* w, const QString& name) {
    const QPixmap shot = w->grab();
    EXPECT_FALSE(shot.isNull());
    const QString dir = qEnvironmentVariable("COCOVAL_SHOTS_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(QDir(dir).filePath(name + ".png")));
}

class ScreensShots : public cattest::ScreensTest {};

TEST_F(ScreensShots, Shots) {
    for (const auto& [category, name] : std::vector<std::pair<const char*, const char*>>{
             {"1", "Ensaladas"}, {"1", "Sopas frías"}, {"1", "Gazpachos"}, {"6", "Asado"}})
        addRow("PL", {{"PLPLATO", std::string(category)}, {"PLTIPO", std::string(name)}, {"PLRECETAS", 7.0}});
    addRow("PU", {{"PUNOMBRE", std::string("Cocina Fácil")},
                  {"PUPRECIO", 3.5},
                  {"PUSUSCRIP", true},
                  {"PUFCHCAD", dbf::Date{2025, 6, 30}}});
    const char* levels[] = {"FRN1", "FRN2", "FRN3", "FRN4", "FRN5"};
    const std::vector<std::pair<TreePosition, const char*>> nodes = {{{1, 0, 0, 0, 0}, "Entradas"},
                                                                     {{1, 1, 0, 0, 0}, "Sopas"},
                                                                     {{1, 1, 1, 0, 0}, "Consomé"},
                                                                     {{1, 2, 0, 0, 0}, "Ensaladas"},
                                                                     {{2, 0, 0, 0, 0}, "Pescados"}};
    for (const auto& [p, name] : nodes) {
        cattest::Fields f{{"FRTIPO", std::string(name)}, {"FRHOJA", p[2] != 0}};
        for (int i = 0; i < 5; ++i) f.emplace_back(levels[i], double(p[i]));
        addRow("FR", f);
    }
    app->oWndMain->resize(1000, 700);

    TableScreen* s = openScreen(PLATOS);
    ASSERT_TRUE(s);
    QTest::qWait(20);
    save(app->oWndMain, "dishtypes-screen");
    NextModal editor([](QWidget* w) {
        save(w, "dishtypes-editor");
        cattest::click(w, 2);
    });
    PLEDITA(s->grid(), kModify, s->counter(), s->window());
    closeScreen();

    s = openScreen(PUBLICACIONES);
    ASSERT_TRUE(s);
    QTest::qWait(20);
    save(app->oWndMain, "publications-screen");
    NextModal pubEditor([](QWidget* w) {
        auto* dlg = static_cast<PublicationEditor*>(w);
        for (int i = 0; i < dlg->folder()->count(); ++i) {
            dlg->folder()->setCurrentIndex(i);
            save(dlg, QStringLiteral("publications-editor-%1").arg(i + 1));
        }
        cattest::click(w, 2);
    });
    PUEDITA(s->grid(), kModify, s->counter(), s->window());
    closeScreen();

    closeFilledTables();
    FRANCESA();
    ASSERT_TRUE(FrenchScreen::current());
    QTest::qWait(20);
    save(app->oWndMain, "frenchtree-screen");
    QLineEdit field;
    QString key, name;
    NextModal picker([](QWidget* w) {
        save(w, "frenchtree-picker");
        cattest::click(w, 2);
    });
    FRSELECCION(&field, key, name, nullptr);
}

}  // namespace
