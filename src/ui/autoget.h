#pragma once
// The autocompleting entry field and the holder of the completion lists.
//
// TAutoGet completes the text before the caret with an item of its list while the user types and selects
// the completed remainder, so the next character replaces it and narrows the match; leaving the field
// accepts what it shows. A field keeps a pointer to a list of the holder, and the holder refills its lists
// in place, so open fields offer new contents at once.
//
// TAGet holds one list and one reload flag per catalogue (a set flag: reload from the table). Only the
// authors' list is filled.

#include <QLineEdit>
#include <QStringList>
#include <string>
#include <vector>

namespace dbf {
class Workspace;
}

// Upper case as the program compares names: Windows-1252 upper-casing character by character, accents
// kept ("á" -> "Á", "ñ" -> "Ñ"). Characters outside Windows-1252 stay as they are.
QString TOUPPER(const QString& cText);

// The item completing cPrefix: walking the list from its last item to its first, the first whose upper
// case begins with the prefix's (blanks included; an empty prefix matches any item). -1 when none.
int autoMatch(const QStringList& aItems, const QString& cPrefix);

class TAutoGet : public QLineEdit {
    Q_OBJECT

  public:
    explicit TAutoGet(QWidget* parent = nullptr);

    // Takes the completion list (nullptr: nothing to complete). The field keeps the pointer.
    void ReDefine(const QStringList* aItems);
    void setItems(const QStringList* items) { aItems = items; }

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
};

class TAGet {
  public:
    TAGet();  // every list empty, every flag set

    // Reloads the lists whose flag is set and that have a source: the authors' list, from the names of the
    // authors table open under "AU" in name order (nothing when it is not open). The authors table is left
    // on its order and record, and the current table stays current. Lists refill in place and their flag
    // is cleared. Errors of the table engine reach the caller.
    void Load(dbf::Workspace& ws);

    // The authors' list from the stored names (Windows-1252, as the table holds them, trailing blanks
    // kept): sorted ascending by their bytes, refilled in place; clears lAut.
    void LoadAuthors(const std::vector<std::string>& names);

    QStringList aAut;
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
