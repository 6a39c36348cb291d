#pragma once
// The autocompleting entry field and the holder of the completion lists.
//
// TAutoGet completes the text before the caret with an item of its list while the user types and selects
// the completed remainder, so the next character replaces it and narrows the match; leaving the field
// accepts what it shows. A field keeps a pointer to a list of the holder, so open fields offer new
// contents at once.
//
// TAGet holds one list and one reload flag per catalogue (a set flag: reload from the table). Only the
// authors' list has contents, and it is not a copy: the authors are read by prefix through their name
// order at each keystroke, so the start-up reads nothing in proportion to the catalogue and every
// field offers the table as it is now (after an edit, an import, a restore or a rebuild alike).

#include <QLineEdit>
#include <QStringList>
#include <optional>
#include <string>

namespace dbf {
class Workspace;
}

// Upper case as the program compares names: Windows-1252 upper-casing character by character, accents
// kept ("á" -> "Á", "ñ" -> "Ñ"). Characters outside Windows-1252 stay as they are.
QString TOUPPER(const QString& cText);

// The item completing cPrefix: walking the list from its last item to its first, the first whose upper
// case begins with the prefix's (blanks included; an empty prefix matches any item). -1 when none.
int autoMatch(const QStringList& aItems, const QString& cPrefix);

// The names of a catalogue read on demand from its table, open under `alias` with the upper-case name
// order `tag` over `field`, in the workspace the holder was last loaded from.
class CatalogueNames {
  public:
    CatalogueNames(std::string alias, std::string tag, std::string field);

    void bind(dbf::Workspace* ws) { ws_ = ws; }
    // The name completing cPrefix: the last in the name order whose upper case begins with the prefix's
    // (blanks included), as stored (trailing blanks kept). None when the table is not open, or when
    // reading it fails: the field then completes nothing, and the damage is told by the work that
    // next uses the table. The table is left on its order and record.
    std::optional<QString> complete(const QString& cPrefix) const;

  private:
    dbf::Workspace* ws_ = nullptr;
    std::string alias_, tag_, field_;
};

class TAutoGet : public QLineEdit {
    Q_OBJECT

  public:
    explicit TAutoGet(QWidget* parent = nullptr);

    // Takes the completion list (nullptr: nothing to complete). The field keeps the pointer.
    void ReDefine(const QStringList* aItems);
    void ReDefine(const CatalogueNames* names);
    void setItems(const QStringList* items) {
        aItems = items;
        names_ = nullptr;
    }

    // The completion step after a printable character: always true.
    bool AutoFill();

    // The value the field had when editing began (its text is taken as the value when it is left).
    QString Value() const { return m_value; }

    const QStringList* aItems = nullptr;
    bool lAuto = false;  // completion active: once the value was empty or the field was left

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    QString m_value;
    const CatalogueNames* names_ = nullptr;  // in place of aItems: a catalogue read on demand
};

class TAGet {
  public:
    TAGet();  // every list empty, every flag set; the authors read from the program's workspace

    // The lists whose flag is set and that have a source take the tables of `ws`: the authors' list reads
    // the authors table open there under "AU" from now on, and its flag is cleared. Nothing is read
    // here, so no table is moved.
    void Load(dbf::Workspace& ws);

    CatalogueNames aAut{"AU", "nombre", "AUNOMBRE"};
    bool lAut = true;
    QStringList aPub;
    bool lPub = true;
    QStringList aGru;
    bool lGru = true;
    QStringList aPro;
    bool lPro = true;
    QStringList aVal;
    bool lVal = true;
    QStringList aFra;
    bool lFra = true;
    bool lPla = true;  // the six dish-type lists
    QStringList aPl1;
    QStringList aPl2;
    QStringList aPl3;
    QStringList aPl4;
    QStringList aPl5;
    QStringList aPl6;
    bool lIng = true;
    QStringList aIng;
    bool lIPr = true;
    QStringList aIPr;
    bool lDie = true;
    QStringList aDie;
    bool lUb = true;
    QStringList aUb;
    bool lAc = true;
    QStringList aAc;
};
