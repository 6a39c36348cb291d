#include "shell/helpers.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>
#include <QUrl>

#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>
#include <cerrno>

#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/application.h"
#include "shell/desktopapps.h"
#include "shell/gridarray.h"
#include "shell/gridvalue.h"
#include "shell/msg.h"
#include "shell/pictures.h"

void DLGCENTER(QWidget* dlg, QWidget* wnd) {
    if (!dlg) return;
    if (!wnd) {
        if (TApplication* app = OAPP()) wnd = app->oWndMain;
    }
    QRect over;
    if (wnd) {
        over = wnd->frameGeometry();
    } else if (QScreen* screen = dlg->screen()) {
        over = screen->availableGeometry();
    } else {
        return;
    }
    // Before its first show a dialog has not taken its layout's size yet; centre it at that size.
    fitTitle(dlg);
    if (!dlg->isVisible() && !dlg->testAttribute(Qt::WA_Resized)) {
        dlg->ensurePolished();
        dlg->adjustSize();
        // adjustSize() keeps a window within two thirds of the screen: a dialog whose layout needs more
        // (a list showing every column whole) takes what it needs, up to the screen.
        QSize size = dlg->size().expandedTo(dlg->minimumSizeHint());
        if (const QScreen* screen = dlg->screen()) size = size.boundedTo(screen->availableGeometry().size());
        if (size != dlg->size()) dlg->resize(size);
    }
    QRect frame = dlg->frameGeometry();
    frame.moveCenter(over.center());
    dlg->move(frame.topLeft());
}

int titleWidth(const QString& title) {
    // Icon, the minimise, maximise and close buttons and the margins of a common title bar.
    constexpr int kTitleBarRoom = 120;
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarRoom;
}

void fitTitle(QWidget* window) {
    if (!window) return;
    const int wanted = std::min(titleWidth(window->windowTitle()), window->maximumWidth());
    if (window->minimumWidth() < wanted) window->setMinimumWidth(wanted);
    // A window not sized yet takes its layout's size, which keeps to the minimum, when it is.
    if (window->testAttribute(Qt::WA_Resized) && window->width() < wanted)
        window->resize(wanted, window->height());
}

void fitChars(QLineEdit* edit, int chars) {
    if (!edit) return;
    // As QLineEdit sizes its own hint: the text, its margins and the frame the style draws around it.
    const QMargins margins = edit->textMargins();
    const int text = edit->fontMetrics().horizontalAdvance(widestCapitals(chars)) + margins.left() +
                     margins.right() + 2 * 2 + 1;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth =
        edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QSize size = edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                       QSize(text, edit->fontMetrics().height()), edit);
    edit->setMinimumWidth(size.width());
}

QString counterTitle(long keyNo, long keyCount) {
    // seven characters as the screens have always shown them, nine from a million on
    const QString pic =
        std::max(keyNo, keyCount) > 999999 ? QStringLiteral("@E 9,999,999") : QStringLiteral("@E 999,999");
    return picture::format(static_cast<double>(keyNo), pic) + QStringLiteral(" / ") +
           picture::format(static_cast<double>(keyCount), pic);
}

void REFRESHCONT(QWidget* panel, dbf::WorkArea& area) {
    if (!panel) return;
    long keyNo = 0, keyCount = 0;
    try {
        keyNo = area.keyNo();
        keyCount = area.keyCount();
    } catch (const dbf::Error&) {
        // a damaged index shows zeros; the screen's own actions report it
    }
    panel->setProperty("cTitle", counterTitle(keyNo, keyCount));
    panel->update();
}

QPoint ADJUSTWND(QPoint bottomLeft, int width, int height, const QRect& screen) {
    int column = bottomLeft.x();
    int row = bottomLeft.y();
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();
    if (column + width > screenRight) column = screenRight - width;
    if (row + height > screenBottom) row = screenBottom - height;
    return QPoint(column, row);
}

QPoint ADJUSTWND(QWidget* ctrl, int width, int height) {
    if (!ctrl) return QPoint();
    const QPoint corner = ctrl->mapToGlobal(QPoint(0, ctrl->height()));
    QScreen* screen = ctrl->screen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    return ADJUSTWND(corner, width, height, area);
}

std::function<QString()> BTITULO(const QStringList& titles, int n) {
    const QString title = n >= 1 && n <= titles.size() ? titles[n - 1] : QString();
    return [title] { return title; };
}

QString BPICTURE(const QStringList& pictures, int n) {
    return n >= 1 && n <= pictures.size() ? pictures[n - 1] : QString();
}

FieldBlock BCAMPO(dbf::Workspace& ws, const QStringList& fields, int n) {
    if (n < 1 || n > fields.size() || !ws.hasCurrent()) return {};
    const std::string name = fields[n - 1].trimmed().toStdString();
    if (ws.current().fieldPos(name) < 0) return {};
    dbf::Workspace* space = &ws;
    return [space, name](const QVariant* assign) -> QVariant {
        if (!space->hasCurrent()) return QVariant();
        dbf::WorkArea& area = space->current();
        if (area.fieldPos(name) < 0) return QVariant();
        if (assign) area.put(name, toFieldValue(*assign));
        return fieldValue(area.get(name));
    };
}

QStringList AGETFONT(QWidget*) {
    QStringList names = QFontDatabase::families();
    if (names.isEmpty()) {
        MSGALERT(
            QString::fromUtf8("Error al obtener las fuentes.\r\nSólo podrá usar las fuentes predefinidas."));
        return names;
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.toUpper() < b.toUpper(); });
    return names;
}

QString withFinalSeparator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith('/')) return folder;
    return folder + '/';
}

bool GETDIR(QLineEdit* edit) {
    const QString start = edit ? edit->text().trimmed() : QString();
    const QString dir = QFileDialog::getExistingDirectory(edit ? edit->window() : nullptr, QString(), start);
    if (dir.isEmpty()) return false;
    if (edit) edit->setText(withFinalSeparator(dir));
    return true;
}

int FT_NOOCCUR(const QString& part, const QString& text, bool ignoreCase) {
    if (part.isEmpty() || text.isEmpty()) return 0;
    QString p = part, t = text;
    if (ignoreCase) {
        p = picture::upper(p);
        t = picture::upper(t);
    }
    QString rest = t;
    rest.remove(p);
    return static_cast<int>((t.size() - rest.size()) / p.size());
}

QString systemErrorSince(const QString& otherwise) {
    const int err = errno;
    return err ? QString::fromStdString(dbf::systemErrorText(err)) : otherwise;
}

bool writeFileWhole(const QString& path, QByteArrayView bytes, QString* error) {
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    const QString incomplete = QStringLiteral("No se ha podido escribir el archivo completo.");
    // Each step starts with no error noted, so that what the system says after it is its cause.
    errno = 0;
    const auto fail = [&] {
        if (error) *error = systemErrorSince(incomplete);
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly)) return fail();
    // commit() alone may keep a short file when the last bytes could not be written: flush first.
    errno = 0;
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush()) return fail();
    errno = 0;
    if (!file.commit()) {
        if (error) *error = systemErrorSince(incomplete);
        return false;
    }
    return true;
}

namespace desktop {

namespace {
Opener& installed() {
    static Opener opener;
    return opener;
}
}  // namespace

void setOpener(Opener opener) {
    installed() = std::move(opener);
}

bool open(const QUrl& url) {
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("mailto"), QStringLiteral("file")};
    if (!url.isValid() || !schemes.contains(url.scheme())) return false;
    if (installed()) return installed()(url);
    return QDesktopServices::openUrl(url);
}

bool openFile(const QString& file) {
    const QUrl url = QUrl::fromLocalFile(file);
    if (installed()) return installed()(url);
    return hasProgramFor(file) && QDesktopServices::openUrl(url);
}

}  // namespace desktop

bool openWrittenFile(const QString& path, const QString& notOpened) {
    if (desktop::openFile(path)) return true;
    const QString where =
        QString::fromUtf8("\r\nEl fichero se ha guardado en:\r\n") + QDir::toNativeSeparators(path);
    // The file is written either way: a caller's own text keeps the weight it was given, while the
    // desktop merely lacking a program for it is a warning, not a failure.
    if (!notOpened.isEmpty())
        MSGSTOP(notOpened + where);
    else
        MSGALERT(QString::fromUtf8("No hay ningún programa en el escritorio que abra el fichero.") + where);
    return false;
}

bool openAddress(const QUrl& url) {
    if (desktop::open(url)) return true;
    MSGSTOP(QString::fromUtf8("No hay ningún programa en el escritorio que abra la dirección:\r\n") +
            url.toDisplayString());
    return false;
}

WaitCursor::WaitCursor() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}
WaitCursor::~WaitCursor() {
    QGuiApplication::restoreOverrideCursor();
}
