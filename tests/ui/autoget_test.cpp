#include "ui/autoget.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <filesystem>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include "datastore/schema.h"
#include "dbf/fake_index.h"
#include "dbf/workarea.h"

namespace {

class Field : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&dlg);
        field = new TAutoGet(&dlg);
        other = new QLineEdit(&dlg);
        layout->addWidget(field);
        layout->addWidget(other);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        dlg.activateWindow();
        field->setFocus();
    }

    // Key presses with their text, as a keyboard with these letters sends them.
    void type(const QString& text) {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &release);
        }
    }
    QString selected() const { return field->selectedText(); }

    QWidget dlg;
    TAutoGet* field = nullptr;
    QLineEdit* other = nullptr;
};

}  // namespace

TEST(Upper, WindowsCodePageLetters) {
    EXPECT_EQ(TOUPPER(QString::fromUtf8("ñora áéíóú àãâêõô ç")), QString::fromUtf8("ÑORA ÁÉÍÓÚ ÀÃÂÊÕÔ Ç"));
    EXPECT_EQ(TOUPPER(QString::fromUtf8("šœžÿ")), QString::fromUtf8("ŠŒŽŸ"));
    EXPECT_EQ(TOUPPER(QString::fromUtf8("ß µ €")), QString::fromUtf8("ß µ €"));
    EXPECT_EQ(TOUPPER(QString::fromUtf8("ŝ")), QString::fromUtf8("ŝ"));  // not a code-page letter: kept
}

TEST(Upper, MatchWalksFromTheEndAndKeepsAccents) {
    const QStringList items{"PERA", "PEREJIL", "PIMIENTA"};
    EXPECT_EQ(autoMatch(items, "p"), 2);
    EXPECT_EQ(autoMatch(items, "Pe"), 1);
    EXPECT_EQ(autoMatch(items, "pera"), 0);
    EXPECT_EQ(autoMatch(items, ""), 2);
    EXPECT_EQ(autoMatch(items, "x"), -1);
    EXPECT_EQ(autoMatch(items, "perejil "), -1);  // the blank must be in the item
    EXPECT_EQ(autoMatch({"PERA      "}, "pera "), 0);
    EXPECT_EQ(autoMatch({QString::fromUtf8("ÁRBOL")}, "a"), -1);
    EXPECT_EQ(autoMatch({QString::fromUtf8("ÑORA")}, QString::fromUtf8("ñ")), 0);
}

TEST_F(Field, TypingCompletesAndNarrows) {
    const QStringList items{"PERA", "PEREJIL", "PIMIENTA"};
    field->ReDefine(&items);
    type("p");
    EXPECT_EQ(field->text(), "PIMIENTA");
    EXPECT_EQ(selected(), "IMIENTA");
    type("e");
    EXPECT_EQ(field->text(), "PEREJIL");
    EXPECT_EQ(selected(), "REJIL");
    type("r");
    EXPECT_EQ(field->text(), "PEREJIL");
    EXPECT_EQ(selected(), "EJIL");
    type("a");
    EXPECT_EQ(field->text(), "PERA");
    EXPECT_EQ(selected(), "");
    EXPECT_EQ(field->cursorPosition(), 4);
}

TEST_F(Field, StoredNamesKeepTheirBlanksOutOfTheField) {
    const QStringList items{"ADRIA FERRAN    ", "ARGUIÑANO KARLOS"};
    field->ReDefine(&items);
    type("ad");
    EXPECT_EQ(field->text(), "ADRIA FERRAN");
    EXPECT_EQ(selected(), "RIA FERRAN");
    QTest::keyClick(field, Qt::Key_Backspace);  // removes the completed part, no completion
    EXPECT_EQ(field->text(), "AD");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "A");
}

TEST_F(Field, AccentsAreLettersOfTheirOwn) {
    const QStringList items{QString::fromUtf8("ÁRBOL"), QString::fromUtf8("ÑORA")};
    field->ReDefine(&items);
    type("a");
    EXPECT_EQ(field->text(), "a");
    field->clear();
    type(QString::fromUtf8("ñ"));
    EXPECT_EQ(field->text(), QString::fromUtf8("ÑORA"));
}

TEST_F(Field, EmptyOrMissingListIsAPlainField) {
    type("pera");
    EXPECT_EQ(field->text(), "pera");
    const QStringList empty;
    field->ReDefine(&empty);
    type("s");
    EXPECT_EQ(field->text(), "peras");
}

TEST_F(Field, FieldOpenedWithAValueCompletesOnlyAfterBeingLeft) {
    const QStringList items{"PERA", "PEREJIL"};
    field->ReDefine(&items);
    field->clearFocus();
    field->setText("PER");
    field->setFocus();
    field->lAuto = false;
    field->end(false);
    type("e");
    EXPECT_EQ(field->text(), "PERe");
    EXPECT_FALSE(field->lAuto);

    other->setFocus();  // leaving the field turns completion on
    EXPECT_TRUE(field->lAuto);
    EXPECT_EQ(field->cursorPosition(), 0);
    field->setFocus();
    field->setText("P");
    field->end(false);
    type("e");
    EXPECT_EQ(field->text(), "PEREJIL");
}

TEST_F(Field, HolderRefillsTheListTheFieldHolds) {
    TAGet holder;
    EXPECT_TRUE(holder.lAut && holder.lPub && holder.lPla && holder.lDie && holder.lAc);
    field->ReDefine(&holder.aAut);
    type("z");
    EXPECT_EQ(field->text(), "z");

    const std::string nunez = std::string(
                                  "N\xDA\xD1"
                                  "EZ ANA") +
                              std::string(41, ' ');
    holder.LoadAuthors({std::string("ZUBIRI") + std::string(44, ' '), nunez, "ADRIA" + std::string(45, ' ')});
    EXPECT_FALSE(holder.lAut);
    ASSERT_EQ(holder.aAut.size(), 3);
    EXPECT_EQ(holder.aAut[0].left(5), "ADRIA");
    EXPECT_EQ(holder.aAut[1], QString::fromUtf8("NÚÑEZ ANA") + QString(41, ' '));
    EXPECT_EQ(holder.aAut[2].size(), 50);

    field->clear();
    type("z");  // the field sees the new author without being made again
    EXPECT_EQ(field->text(), "ZUBIRI");
    EXPECT_TRUE(holder.lPub);  // no other list is touched
    EXPECT_TRUE(holder.aPub.isEmpty());
}

TEST(Holder, AuthorsSortByTheirStoredBytes) {
    TAGet holder;
    holder.LoadAuthors({"\xC1LVAREZ", "ZAPATA", "ALVAREZ", "\xD1OR"});
    EXPECT_EQ(holder.aAut,
              QStringList({"ALVAREZ", "ZAPATA", QString::fromUtf8("ÁLVAREZ"), QString::fromUtf8("ÑOR")}));
    holder.lAut = true;
    holder.LoadAuthors({});
    EXPECT_TRUE(holder.aAut.isEmpty());
    EXPECT_FALSE(holder.lAut);
}

namespace {

// The authors table of the data store, with a second table to be current.
class AuthorsTable : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"AUTORES", "GRUPOS"}) {
            const schema::TableDef* t = schema::find(name);
            const auto path = std::filesystem::path(dir.path().toStdString()) / t->fileName(".dbf");
            dbf::createTable(path, t->fields);
            ws.open(path, t->alias, false).createIndex(t->tags);
        }
        dbf::WorkArea& au = *ws.find("AU");
        for (const char* n : {"zubiri", "Adria",
                              "\xD1"
                              "ORA",
                              "Berasategui", "borrado"}) {
            au.appendBlank();
            au.put("AUNOMBRE", dbf::Value(std::string(n)));
            au.put("AUPAIS", dbf::Value(std::string(n[0] == 'B' ? "ESPA\xD1"
                                                                  "A"
                                                                : "FRANCIA")));
        }
        au.commit();
        au.setOrder("nombre");
        au.goTop();
        au.skip();  // the deleted one goes
        au.skip();
        au.deleteRecord();
        au.commit();
    }

    QTemporaryDir dir;
    dbf::Workspace ws{fakeidx::factory()};  // the index files of these tests need no CDX format
};

}  // namespace

TEST_F(AuthorsTable, LoadFillsTheAuthorsInPlaceAndPutsTheTablesBack) {
    dbf::WorkArea& au = *ws.find("AU");
    au.setOrder("pais");
    au.goTop();
    au.skip();
    const uint32_t recno = au.recNo();
    ws.select("GR");

    TAGet holder;
    const QStringList* held = &holder.aAut;
    holder.lPub = true;
    holder.Load(ws);
    EXPECT_FALSE(holder.lAut);
    EXPECT_EQ(&holder.aAut, held);
    QStringList trimmed;
    for (const QString& s : holder.aAut) trimmed << s.trimmed();
    EXPECT_EQ(trimmed, QStringList({"Adria", "Berasategui", "zubiri", QString::fromUtf8("ÑORA")}));
    EXPECT_EQ(holder.aAut[0].size(), 50);  // trailing blanks kept, as stored
    EXPECT_TRUE(holder.lPub);

    EXPECT_EQ(ws.current().alias(), "GR");
    EXPECT_EQ(au.order(), 2u);
    EXPECT_EQ(au.recNo(), recno);

    // A second load without the flag does nothing; a set flag loads the table as it is now.
    au.appendBlank();
    au.put("AUNOMBRE", dbf::Value(std::string("Arzak")));
    au.commit();
    holder.Load(ws);
    EXPECT_EQ(holder.aAut.size(), 4);
    holder.lAut = true;
    holder.Load(ws);
    EXPECT_EQ(holder.aAut.size(), 5);
    EXPECT_EQ(holder.aAut[1].trimmed(), "Arzak");
}

TEST_F(AuthorsTable, LoadAtTheEndOfTheTableStaysThere) {
    dbf::WorkArea& au = *ws.find("AU");
    au.goBottom();
    au.skip();
    ASSERT_TRUE(au.eof());
    ws.select("AU");
    TAGet holder;
    holder.Load(ws);
    EXPECT_TRUE(au.eof());
    EXPECT_EQ(ws.current().alias(), "AU");
    ws.close("AU");
    holder.lAut = true;
    holder.Load(ws);  // no authors table open: the list stays
    EXPECT_TRUE(holder.lAut);
    EXPECT_EQ(holder.aAut.size(), 4);
}
