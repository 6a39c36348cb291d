#pragma once
// Small helpers that many screens share: centring a dialog, moving an array element, the record
// counter text, placing a pop-up under a field, the report dialog's column callbacks, the sorted font
// names, choosing a folder, counting elements and occurrences, handing a file or an address to the
// desktop's programs. (Web and mail links live in weblinks.)

#include <QByteArrayView>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>

class QWidget;
class QLineEdit;
class QUrl;
class QVariant;
namespace dbf {
class Workspace;
class WorkArea;
}  // namespace dbf

// Centres dlg over wnd (the main window when wnd is null, else the screen), wide enough for its title.
void DLGCENTER(QWidget* dlg, QWidget* wnd = nullptr);

// The width a window needs for its title to show whole in the title bar: the title in the title font
// (bold, as window managers draw it), with room for the icon and the buttons beside it.
int titleWidth(const QString& title);
// Widens a window, where needed, to that width.
void fitTitle(QWidget* window);
// Makes a text field wide enough to show `chars` characters whole, however wide the letters typed.
void fitChars(QLineEdit* edit, int chars);

// Swaps elements n and n - 1 (1-based) when 1 < n <= size; n <= 0 means the last element.
template <typename Container>
void SWAPUPARRAY(Container& a, int n = 0) {
    const int size = static_cast<int>(a.size());
    if (n <= 0) n = size;
    if (n > 1 && n <= size) std::swap(a[n - 1], a[n - 2]);
}

// Swaps elements n and n + 1 (1-based) when 0 < n < size; n <= 0 means the last element.
template <typename Container>
void SWAPDWARRAY(Container& a, int n = 0) {
    const int size = static_cast<int>(a.size());
    if (n <= 0) n = size;
    if (n > 0 && n < size) std::swap(a[n - 1], a[n]);
}

// The record counter of a screen's counter panel: key number and key count, each "@E 999,999" (from a
// million on "@E 9,999,999"), joined by " / ".
QString counterTitle(long keyNo, long keyCount);
// Sets the counter panel's title (its "cTitle" property) to the counter of the area's current record
// in its current order, and repaints the panel.
void REFRESHCONT(QWidget* panel, dbf::WorkArea& area);

// Where a pop-up of width x height goes under a control: the point under its bottom-left corner (in
// screen coordinates), moved left and up so that the pop-up stays inside `screen`. Returned as
// QPoint(column, row).
QPoint ADJUSTWND(QPoint bottomLeft, int width, int height, const QRect& screen);
QPoint ADJUSTWND(QWidget* ctrl, int width, int height);

// The report dialog's column callbacks (1-based n, as the report layouts number their columns).
std::function<QString()> BTITULO(const QStringList& titles, int n);
QString BPICTURE(const QStringList& pictures, int n);
// Reads the field fields[n] of the table current in ws when the callback runs; given a value, writes
// it first. Empty (no callback) when the current table has no such field.
using FieldBlock = std::function<QVariant(const QVariant* assign)>;
FieldBlock BCAMPO(dbf::Workspace& ws, const QStringList& fields, int n);

// The names of the installed font families, sorted by their upper-cased form. An empty list is said
// with a message; the caller then keeps to its predefined fonts.
QStringList AGETFONT(QWidget* wnd = nullptr);

// The folder dialog; when a folder is chosen, edit's text becomes that folder with a final separator.
// Returns whether a folder was chosen.
bool GETDIR(QLineEdit* edit);

// A folder as the program keeps it: with a final "/" (file names are appended directly). Empty stays
// empty.
QString withFinalSeparator(const QString& folder);

// The wait cursor while a piece of work runs: shown when made, the previous cursor back when it goes
// out of scope, on every path.
class WaitCursor {
  public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The system's reason for the failure of the file operation just made, in Spanish (errno, which the
// caller set to 0 before it); `otherwise` when the system noted none.
QString systemErrorSince(const QString& otherwise);

// Writes `bytes` to `path` through a temporary file that replaces the old one only when completely
// written: a full disk or any other failure leaves the old file as it was. On failure `error` says why.
bool writeFileWhole(const QString& path, QByteArrayView bytes, QString* error = nullptr);

// Files and addresses go to the desktop's programs through QDesktopServices only (web, mail and local
// files; never a shell or a command line). Tests put their own opener in place (nullptr: the desktop's).
namespace desktop {
using Opener = std::function<bool(const QUrl& url)>;
void setOpener(Opener opener);
// Hands url to the desktop; true when a program took it. Other schemes than http, https, mailto and
// file are never handed over.
bool open(const QUrl& url);
}  // namespace desktop

// Opens a file the program has just written for the user with the desktop's program for its type.
// When nothing opens it, one message says so (`notOpened`, or a general text) and where the file was
// written. Returns whether it was opened.
bool openWrittenFile(const QString& path, const QString& notOpened = QString());

// Opens a web or mail address with the desktop's program; when nothing opens it, one message says so
// with the address. Returns whether it was opened.
bool openAddress(const QUrl& url);

// How many elements equal value.
template <typename Container, typename T>
int ASCANN(const Container& a, const T& value) {
    return static_cast<int>(std::count(a.begin(), a.end(), value));
}

// Occurrences of part in text without overlap; both upper-cased first unless ignoreCase is false.
int FT_NOOCCUR(const QString& part, const QString& text, bool ignoreCase = true);

// The GUI kit asks for it; there is nothing to report.
inline int GETFREESYSTEMRESOURCES() {
    return 0;
}
