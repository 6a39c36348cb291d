/*
 * Tests of case folding over Windows-1252 letters, of the matcher `autoMatch`, and of the
 * `TAutoGet` field fed real key events, both on a plain list of items and on a `TAGet` holder
 * loaded from an authors table. The `Field` fixture shows a window holding the field and a second
 * line edit, so focus can leave the field. The `Authors` fixture fills the tables through
 * `AuthorsTable`, deletes one author and only then loads the holder, so every completion comes
 * from the stored, ordered names. Several tests also check that completing leaves the workspace's
 * current area, order and record as they were.
 */
#include "ui/autoget.h"

#include <gtest/gtest.h>
#include <optional>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include "dbf/workarea.h"
#include "ui/authors_table.h"

namespace {

// Both widgets are children of `dlg` through the layout and their parent, so they are destroyed
// with it; `other` exists only to take focus away from the field.
class Field : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&dlg);
        field = new TAutoGet(&dlg);
        other = new QLineEdit(&dlg);
        layout->addWidget(field);
        layout->addWidget(other);
        dlg.show();
        // Focus and key handling need a shown, active window; the assertion ends the test here
        // when the window never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        dlg.activateWindow();
        field->setFocus();
    }

    // Key presses with their text, as a keyboard with these letters sends them.
    void type(const QString& text) {
        for (QChar c : text) {
            // The key code is the upper-case letter and the text is the letter as typed: "p" sends
            // the code of 'P' with text "p". The events go straight to the field, whatever has
            // focus.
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
    // Items are searched from the end: all three begin with "P", so index 2 wins; the empty prefix
    // matches every item and also gives 2.
    EXPECT_EQ(autoMatch(items, "p"), 2);
    EXPECT_EQ(autoMatch(items, "Pe"), 1);
    EXPECT_EQ(autoMatch(items, "pera"), 0);
    EXPECT_EQ(autoMatch(items, ""), 2);
    EXPECT_EQ(autoMatch(items, "x"), -1);
    EXPECT_EQ(autoMatch(items, "perejil "), -1);  // the blank must be in the item
    // The prefix's blank matches the fifth character of the stored item, which is a blank.
    EXPECT_EQ(autoMatch({"PERA      "}, "pera "), 0);
    EXPECT_EQ(autoMatch({QString::fromUtf8("ÁRBOL")}, "a"), -1);
    EXPECT_EQ(autoMatch({QString::fromUtf8("ÑORA")}, QString::fromUtf8("ñ")), 0);
}

TEST_F(Field, TypingCompletesAndNarrows) {
    const QStringList items{"PERA", "PEREJIL", "PIMIENTA"};
    field->ReDefine(&items);
    type("p");
    EXPECT_EQ(field->text(), "PIMIENTA");
    // The untyped rest of the item is selected, so the next key replaces it rather than appending.
    EXPECT_EQ(selected(), "IMIENTA");
    type("e");
    EXPECT_EQ(field->text(), "PEREJIL");
    EXPECT_EQ(selected(), "REJIL");
    type("r");
    // "per" matches PERA and PEREJIL; searching from the end keeps PEREJIL. After "pera" only PERA
    // is left, nothing remains to select and the cursor stands at 4.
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
    // The item's trailing blanks are not put in the field: 12 characters are shown, not 16.
    EXPECT_EQ(field->text(), "ADRIA FERRAN");
    EXPECT_EQ(selected(), "RIA FERRAN");
    // The first Backspace deletes only the selection, and it does not complete again.
    QTest::keyClick(field, Qt::Key_Backspace);  // removes the completed part, no completion
    EXPECT_EQ(field->text(), "AD");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "A");
}

TEST_F(Field, AccentsAreLettersOfTheirOwn) {
    const QStringList items{QString::fromUtf8("ÁRBOL"), QString::fromUtf8("ÑORA")};
    field->ReDefine(&items);
    type("a");
    // No item begins with a plain "A", so the key stays as typed, lower case.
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
    // With `lAuto` false and the cursor at the end, typing appends without completing.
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

namespace {

// The authors of the completion tests, the holder loaded from their tables.
class Authors : public ::testing::Test {
  protected:
    void SetUp() override {
        // The names are Windows-1252 bytes, as the table stores them. "ESPA\xD1" "A" is split
        // because a hex escape runs on through following hex digits, and 'A' is one.
        for (const char* n : {"zubiri", "Adria", "\xD1ORA", "Berasategui", "borrado", "Arzak", "Pera",
                              "PEREJIL", "PIMIENTA", "ana", "ANA", "ANA MARIA", "ANDR\xC9S"})
            t.add(n, n[0] == 'B' ? "ESPA\xD1"
                                   "A"
                                 : "FRANCIA");
        au().setOrder("nombre");
        au().seek(std::string("BORRADO"));
        au().deleteRecord();  // a deleted author is never offered
        au().commit();
        holder.Load(ws);
    }

    dbf::WorkArea& au() { return t.au(); }
    void add(const std::string& name) { t.add(name); }
    // `complete` returns the name at the stored width; its length is checked, then it is trimmed
    // so the cases compare with the bare names.
    std::optional<QString> completed(const QString& prefix) const {
        const std::optional<QString> name = holder.aAut.complete(prefix);
        if (!name) return name;
        EXPECT_EQ(name->size(), 50);  // as stored, trailing blanks kept
        return name->trimmed();
    }

    AuthorsTable t;
    dbf::Workspace& ws = t.ws;
    TAGet holder;
};

}  // namespace

TEST_F(Authors, TheLastNameOfTheOrderThatBeginsWithThePrefixCompletes) {
    // Example: "a" matches ADRIA, ANA, ana, ANA MARIA, ANDRÉS and ARZAK, and the last of these in
    // name order, Arzak, completes.
    const struct {
        const char* prefix;
        const char* name;  // nullptr: none
    } cases[] = {
        {"p", "PIMIENTA"},       {"Pe", "PEREJIL"},    {"pera", "Pera"},     {"x", nullptr},
        {"perejil ", "PEREJIL"},                        // the stored name's blanks count
        {"pere jil", nullptr},   {"b", "Berasategui"},  // not the deleted "borrado"
        {"a", "Arzak"},          {"an", "ANDRÉS"},     {"ana", "ANA MARIA"}, {"ana ", "ANA MARIA"},
        {"andrés", "ANDRÉS"},    {"andres", nullptr},                   // accents are letters of their own
        {"á", nullptr},          {"ñ", "ÑORA"},        {"ŝ", nullptr},  // no stored name holds a letter
                                                                        // outside Windows-1252
        {"zubiri", "zubiri"},
    };
    for (const auto& c : cases) {
        const std::optional<QString> got = completed(QString::fromUtf8(c.prefix));
        if (c.name)
            EXPECT_EQ(got, QString::fromUtf8(c.name)) << c.prefix;
        else
            EXPECT_EQ(got, std::nullopt) << c.prefix;
    }
    // A whole name, blanks to the field's width: the last of the names equal to it in the order.
    EXPECT_EQ(completed(QStringLiteral("ana").leftJustified(50)), QStringLiteral("ANA"));
    EXPECT_EQ(completed(QStringLiteral("ana").leftJustified(51)), std::nullopt);
}

TEST_F(Authors, CompletionLeavesTheTablesAsTheyWere) {
    // `pais` must be the table's second order (checked as 2 below). The area is left on its second
    // record, with another table current, to see that completing restores all three.
    au().setOrder("pais");
    au().goTop();
    au().skip();
    const uint32_t recno = au().recNo();
    ws.select("GR");
    EXPECT_EQ(completed("ar"), QStringLiteral("Arzak"));
    EXPECT_EQ(ws.current().alias(), "GR");
    EXPECT_EQ(au().order(), 2u);
    EXPECT_EQ(au().recNo(), recno);

    // Stepping past the last record leaves the area at its end; that end state must also survive a
    // completion.
    au().goBottom();
    au().skip();
    ASSERT_TRUE(au().eof());
    EXPECT_EQ(completed("zu"), QStringLiteral("zubiri"));
    EXPECT_TRUE(au().eof());

    // No authors table open: nothing completes, until the holder is loaded from tables that have one.
    dbf::Workspace other;
    // Loading from a workspace without an authors table clears `lAut`, so it is set again before
    // loading from `ws`.
    holder.lAut = true;
    holder.Load(other);
    EXPECT_FALSE(holder.lAut);
    EXPECT_EQ(completed("zu"), std::nullopt);
    holder.lAut = true;
    holder.Load(ws);
    EXPECT_EQ(completed("zu"), QStringLiteral("zubiri"));
}

TEST_F(Authors, AFieldOffersWhatTheTableHoldsNowWithoutBeingMadeAgain) {
    QWidget dlg;
    auto* layout = new QVBoxLayout(&dlg);
    auto* field = new TAutoGet(&dlg);
    layout->addWidget(field);
    // The field keeps a pointer to the holder's list, so later changes to the table are offered
    // without calling `ReDefine` again.
    field->ReDefine(&holder.aAut);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.activateWindow();
    field->setFocus();
    QTest::keyClicks(field, "zu");
    EXPECT_EQ(field->text(), QStringLiteral("zubiri"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("biri"));

    add("ZURITA");  // as an author editor, an import, a restore or a rebuild adds one
    field->clear();
    QTest::keyClicks(field, "zu");
    // ZURITA comes after zubiri in name order, so "zu" now completes to ZURITA. The "b" then
    // replaces the selected rest and narrows to zubiri.
    EXPECT_EQ(field->text(), QStringLiteral("ZURITA"));
    QTest::keyClicks(field, "b");
    EXPECT_EQ(field->text(), QStringLiteral("zubiri"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("iri"));

    // Once the authors table is closed, nothing completes and the field keeps what is typed.
    ws.close("AU");  // no table: a plain field
    field->clear();
    QTest::keyClicks(field, "zu");
    EXPECT_EQ(field->text(), QStringLiteral("zu"));
}
