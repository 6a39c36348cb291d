/*
 * Qt commands over the exchange functions. REEXPORT and REEXPORT2 write the selected recipes to a
 * .cvl file through the scratch table MD. REIMPORT and REIMPORT2 load a .cvl file into MD, check
 * it, ask the user, and incorporate it. RECOPIAR and REPEGAR copy the current recipe to the
 * clipboard and paste one from it, and REWORD writes the current recipe as a document. MD is
 * opened by openScratch before a file command and closed by closeScratch at its end: REEXPORT2 and
 * REIMPORT2 only find it, so they depend on their callers having opened it, and REIMPORT2 also
 * depends on REIMPORT having loaded it.
 */
#include "recipes/exchangedialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "catalogues/cascade.h"
#include "catalogues/dialogs.h"
#include "catalogues/tables.h"
#include "datastore/store.h"
#include "dbf/caches.h"
#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/workarea.h"
#include "recipes/screen.h"
#include "recipes/wordexport.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/commands.h"
#include "shell/datafiles.h"
#include "shell/desktopapps.h"
#include "shell/fsdi.h"
#include "shell/gridtable.h"
#include "shell/helpers.h"
#include "shell/images.h"
#include "shell/msg.h"
#include "shell/workdialog.h"

namespace fs = std::filesystem;

namespace {

// Shared by the export dialog's introduction and the clipboard dialog's text view.
const QString kBlackOnWhite = QStringLiteral("color: black; background: white;");

// Null when there is no application object; dialogs fall back to this as their parent, and
// DLGCENTER centres on it.
QWidget* mainWindow() {
    TApplication* app = OAPP();
    return app ? app->oWndMain.data() : nullptr;
}

// The exchange functions report in UTF-8 std::string, while the message boxes take QString.
QString utf8(const std::string& text) {
    return QString::fromStdString(text);
}

using datafiles::folderPath;
using datafiles::toPath;

// The exchange file's scratch lines, INTERMED under MD, without index. Opened beside the screen's
// tables: a failed open says so with the data store's messages and leaves the other tables open (the
// screen works on them).
dbf::WorkArea* openScratch(dbf::Workspace& ws) {
    // An MD that is already open is returned as it is, without checking its structure again.
    if (dbf::WorkArea* md = ws.find("MD")) return md;
    const fs::path folder = datafiles::dataFolder();
    // The table is looked for in the data folder; when it is missing, the message names the
    // lower-case file name.
    const auto path = datastore::findTableFile(folder, "INTERMED", ".dbf");
    if (!path) {
        MSGSTOP(utf8(datastore::notFoundText(folder / "intermed.dbf")));
        return nullptr;
    }
    // Held across every return below, including the early ones on a file problem or a refused
    // structure.
    catalogue::KeepCurrent keep(ws);
    try {
        // A problem found in the file before it is opened is reported, and nothing is opened.
        if (const auto problem = datastore::fileProblem(*path)) {
            MSGSTOP(utf8(*problem));
            return nullptr;
        }
        dbf::WorkArea& md = ws.open(*path, "MD", false);
        const auto& f = md.structure();
        // The exchange lines are 81 characters each, so only one Character field LINEA of width 81
        // at position 0 is taken; a table whose LINEA is 80 wide, or one with a second field, is
        // closed again and refused.
        if (f.size() == 1 && f[0].type == dbf::FieldType::Character && f[0].width == 81 &&
            md.fieldPos("LINEA") == 0)
            return &md;
        // Closed before the message, so that a table of the wrong shape does not stay open under
        // MD for later commands.
        ws.close("MD");
        MSGSTOP(utf8(datastore::openFailureText(
            *path,
            dbf::Error(dbf::ErrorCode::Unsupported, "su estructura no es la del fichero intermedio."))));
    } catch (const dbf::Error& e) {
        MSGSTOP(utf8(datastore::openFailureText(*path, e)));
    }
    return nullptr;
}

// Close errors are shown rather than thrown, because callers close the scratch table as the last
// step of a command.
void closeScratch(dbf::Workspace& ws) {
    try {
        if (ws.find("MD")) ws.close("MD");
    } catch (const dbf::Error& e) {
        MSGSTOP(utf8(e.what()));
    }
}

dbf::WorkArea* recipeArea() {
    return catalogue::workspace().find("RE");
}

// The grid shows the recipe table again, standing on the record the table stands on.
void refreshGrid(QTableView* grid) {
    // Only grids whose model is a TableModel are refreshed; any other grid is left untouched.
    auto* model = grid ? qobject_cast<TableModel*>(grid->model()) : nullptr;
    if (!model) return;
    if (dbf::WorkArea* a = model->area()) {
        // The position is taken before refresh, because the view may move the area's cursor;
        // afterwards the area goes back to that record unless it stood at end of file, and a
        // failed goTo is ignored so the grid then follows wherever the area is.
        const bool eof = a->eof();
        const uint32_t recno = a->recNo();
        model->refresh();  // the view may move its cursor meanwhile
        try {
            if (!eof) a->goTo(recno);
        } catch (const dbf::Error&) {
        }
    }
    // The view's current row is then set to the area's record, and the grid is repainted and
    // focused.
    syncGridToArea(grid);
    grid->viewport()->update();
    grid->setFocus();
}

// A message's list of cases: one a line, the first fifteen of them, and how many more there are, so that
// the message stays readable (and its buttons on the screen) however many there are.
constexpr size_t kListedCases = 15;

template <typename T, typename F>
QString listed(const std::vector<T>& cases, F&& line) {
    // Each case line starts with CR LF, so the list begins on the line after the heading it is
    // appended to.
    QString text;
    const size_t shown = std::min(cases.size(), kListedCases);
    for (size_t i = 0; i < shown; ++i) text += QStringLiteral("\r\n") + line(cases[i]);
    // For example, 20 cases give 15 lines and then "… y 5 más".
    if (cases.size() > shown) text += QStringLiteral("\r\n… y %1 más").arg(cases.size() - shown);
    return text;
}

void warnOverflows(const std::vector<exchange::Overflow>& overflows) {
    if (overflows.empty()) return;
    MSGALERT(QStringLiteral("Algunos números no caben en el formato de intercambio y se han escrito como "
                            "asteriscos; al incorporarlos valdrán 0:") +
             listed(overflows, [](const exchange::Overflow& o) {
                 // The tag is written with two digits, zero-padded: tag 7 shows as "[07]".
                 return QStringLiteral("Receta %1, etiqueta [%2]")
                     .arg(codec::fromAnsi(o.code))
                     .arg(o.tag, 2, 10, QLatin1Char('0'));
             }));
}

void tellRenamed(const std::vector<std::pair<std::string, std::string>>& renamed) {
    if (renamed.empty()) return;
    MSGINFO(QStringLiteral("Estas recetas traían el código de otra receta que ya existe y se han incorporado "
                           "con uno nuevo:") +
            listed(renamed, [](const std::pair<std::string, std::string>& r) {
                // The old code goes through shownCode, which is already UTF-8 and gives "(sin
                // código)" when empty; the new code is stored Windows-1252 and is converted.
                return QStringLiteral("%1  ->  %2")
                    .arg(QString::fromStdString(exchange::shownCode(r.first)), codec::fromAnsi(r.second));
            }));
}

// Values the tables keep cut, said before the question whether to incorporate the recipes.
void warnCuts(const std::vector<exchange::CutValue>& cuts) {
    if (cuts.empty()) return;
    MSGALERT(QStringLiteral("Estos valores son más largos que sus campos; se incorporarán cortados:") +
             listed(cuts, [](const exchange::CutValue& c) { return utf8(exchange::cutValueText(c)); }));
}

// The progress dialog of the exchange file (UT_PROGRESS): the recipes' image, a fixed text, a text
// that follows the work and the bar.
class ProgressDialog : public WorkDialog {
  public:
    // The work function is wrapped so that it receives a ProgressDialog; the static_cast assumes
    // the WorkDialog handed to the work is this dialog.
    ProgressDialog(const QString& fixedText, std::function<void(ProgressDialog&)> work)
        : WorkDialog({QStringLiteral("UT_PROGRESS"), QStringLiteral("Un momento por favor ..."),
                      QStringLiteral("BB_RECETAS"), QStringLiteral("text100"), QStringLiteral(" ")},
                     fixedText,
                     [work = std::move(work)](WorkDialog& d) { work(static_cast<ProgressDialog&>(d)); }) {}
    // The label that follows the work; Meter writes recipe titles into it.
    QLabel* text() const { return step(); }
};

// Moves a bar one step per tick, with the title of the latest recipe written; the dialog shows them and
// repaints now and then (every few hundredths of a second: a million ticks must not cost a million
// repaints).
class Meter {
  public:
    // The maximum is at least 1, because a QProgressBar with range 0..0 shows a busy indicator
    // instead of a bar; an empty table would otherwise give one.
    Meter(QProgressBar* bar, QLabel* text, int max) : bar_(bar), text_(text) {
        if (bar_) {
            bar_->setRange(0, std::max(max, 1));
            bar_->setValue(0);
        }
        shown_.start();
    }
    // Every tick is counted, but the label and bar are updated, and events processed, at most once
    // every 40 ms; for example, a million ticks over four seconds give about a hundred repaints.
    void tick(const std::string& title) {
        ++count_;
        // A tick without a title keeps the last title, so the label never blanks out between
        // recipes.
        if (!title.empty()) title_ = title;
        if (shown_.elapsed() < kEveryMs) return;
        shown_.start();
        if (text_ && !title_.empty()) text_->setText(codec::fromAnsi(title_));
        // Clamped, because the ticks can exceed the range given (export ticks once per recipe
        // looked at, and the range is RE's record count).
        if (bar_) bar_->setValue(std::min(count_, bar_->maximum()));
        // Lets the progress dialog repaint and answer the user while the work runs in this same
        // thread.
        QCoreApplication::processEvents();
    }
    exchange::Tick callback() {
        // The callback captures this, so the Meter must outlive every call made through it; both
        // callers keep it on the stack around the exchange call.
        return [this](const std::string& title) { tick(title); };
    }

  private:
    static constexpr int kEveryMs = 40;
    QProgressBar* bar_;
    QLabel* text_;
    int count_ = 0;
    std::string title_;
    QElapsedTimer shown_;
};

// The wait window of an import's preparation, with the bytes of the file read so far: the file is read
// once for its encoding, once to check and load it.
class WaitWindow {
  public:
    // The members are built in declaration order, so the wait cursor is on before the progress
    // window appears; they are destroyed in reverse, so the window closes before the cursor is
    // restored.
    WaitWindow()
        : progress_({QStringLiteral("waitWindow"), QStringLiteral("el Cocoval"), QString(),
                     QStringLiteral("text100"), QString()},
                    QStringLiteral("Preparando la incorporación de recetas. Espere un momento...")) {}
    exchange::ReadProgress reading() {
        // Captures this, so it is valid only while the WaitWindow lives; REIMPORT uses it only
        // inside the block that holds the window.
        return [this](uint64_t done, uint64_t total) {
            progress_.report(static_cast<qint64>(done), static_cast<qint64>(total));
        };
    }

  private:
    WaitCursor wait_;
    WorkProgress progress_;
};

// RE_SEL_3_ES: the description and the file name of an export.
class ExportDialog : public QDialog {
  public:
    // Without a parent, the dialog belongs to the main window.
    explicit ExportDialog(QWidget* parent) : QDialog(parent ? parent : mainWindow()) {
        setObjectName(QStringLiteral("RE_SEL_3_ES"));
        setWindowTitle(QStringLiteral("Exportar recetas de cocina"));
        if (TApplication* app = OAPP()) setFont(app->oFont);
        auto* grid = new QGridLayout(this);
        auto* intro = new QLabel(
            QStringLiteral(
                "Indique un nombre de fichero de sin extensión para almacenar las recetas "
                "seleccionadas.\r\nEl fichero se creará en la carpeta de archivos CVL definido en la "
                "configuración del programa y tendrá extensión .CVL"),
            this);
        intro->setObjectName(QStringLiteral("label100"));
        intro->setStyleSheet(kBlackOnWhite);
        intro->setWordWrap(true);
        intro->setMargin(6);
        auto* heading = new QLabel(QStringLiteral("Datos identificativos y fichero de destino:"), this);
        heading->setObjectName(QStringLiteral("label101"));
        auto* descLabel = new QLabel(QStringLiteral("Descripción:"), this);
        descLabel->setObjectName(QStringLiteral("label102"));
        auto* fileLabel = new QLabel(QStringLiteral("Fichero"), this);
        fileLabel->setObjectName(QStringLiteral("label103"));
        description_ = new QLineEdit(this);
        description_->setObjectName(QStringLiteral("get201"));
        // The description and the name are both limited to 40 characters here; whether the name
        // can be used is left to checkExportName.
        description_->setMaxLength(40);
        name_ = new QLineEdit(this);
        name_->setObjectName(QStringLiteral("get202"));
        name_->setMaxLength(40);
        descLabel->setBuddy(description_);
        fileLabel->setBuddy(name_);
        auto* ok = new QPushButton(QStringLiteral("&Aceptar"), this);
        ok->setObjectName(QStringLiteral("button1"));
        ok->setDefault(true);
        auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
        cancel->setObjectName(QStringLiteral("button2"));
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        grid->addWidget(intro, 0, 0, 1, 2);
        grid->addWidget(heading, 1, 0, 1, 2);
        grid->addWidget(descLabel, 2, 0);
        grid->addWidget(description_, 2, 1);
        grid->addWidget(fileLabel, 3, 0);
        grid->addWidget(name_, 3, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        grid->addLayout(buttons, 4, 0, 1, 2);
        setMinimumWidth(460);
    }

    QString description() const { return description_->text(); }
    QString fileName() const { return name_->text().trimmed(); }

    // The typed name is checked as Windows-1252 bytes; a refused name shows the reason and keeps
    // the dialog open, with the focus on the name field.
    void accept() override {
        const std::string why = exchange::checkExportName(codec::toAnsi(name_->text()));
        if (!why.empty()) {
            MSGALERT(utf8(why));
            name_->setFocus();
            return;
        }
        QDialog::accept();
    }

  private:
    QLineEdit* description_;
    QLineEdit* name_;
};

// RE_CLIPB1_ES and RE_CLIPB2_ES: a clipboard text shown black on white, not editable; the paste
// asks whether to incorporate it.
class ClipboardDialog : public QDialog {
  public:
    ClipboardDialog(const QString& text, bool paste, QWidget* parent)
        : QDialog(parent ? parent : mainWindow()) {
        // The object name tells the copy layout from the paste layout.
        setObjectName(paste ? QStringLiteral("RE_CLIPB2_ES") : QStringLiteral("RE_CLIPB1_ES"));
        setWindowTitle(QStringLiteral("Portapapeles"));
        if (TApplication* app = OAPP()) setFont(app->oFont);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(paste ? QStringLiteral("Texto pegado desde el portapapeles")
                                       : QStringLiteral("Texto copiado al portapapeles"),
                                 this);
        label->setObjectName(QStringLiteral("label10"));
        auto* view = new QPlainTextEdit(text, this);
        view->setObjectName(QStringLiteral("text101"));
        view->setReadOnly(true);
        view->setFocusPolicy(Qt::NoFocus);  // the focus goes on to the button
        view->setStyleSheet(kBlackOnWhite);
        view->setMinimumSize(520, 320);
        layout->addWidget(label);
        layout->addWidget(view);
        // Only the paste shows the hint and a Cancel button, because only its answer matters:
        // REPEGAR incorporates on Accept, while RECOPIAR ignores how the dialog ends.
        if (paste) {
            auto* hint = new QLabel(QStringLiteral("Pulse [Aceptar] para incorporar la receta al programa o "
                                                   "[Calcelar] para salir"),
                                    this);
            hint->setObjectName(QStringLiteral("label11"));
            layout->addWidget(hint);
        }
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        // The mnemonic is given only in the paste dialog, which has a second button to tell it
        // from.
        auto* ok = new QPushButton(paste ? QStringLiteral("&Aceptar") : QStringLiteral("Aceptar"), this);
        ok->setObjectName(QStringLiteral("button1"));
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(ok);
        if (paste) {
            auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
            cancel->setObjectName(QStringLiteral("button2"));
            connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
            buttons->addWidget(cancel);
        }
        layout->addLayout(buttons);
        // The text view takes no focus, so Enter goes to the default button straight away.
        ok->setFocus();
    }
};

// The encoding of a file whose evidence leaves a doubt (UTF-8 with bytes that are not): the user
// sees a line read both ways and chooses.
exchange::Encoding askEncoding(const exchange::EncodingEvidence& e) {
    // The sample line is decoded in the given encoding, trailing blanks dropped, and indented four
    // spaces, so the two readings line up under each other in the message.
    auto shown = [&](exchange::Encoding encoding) {
        QString line = exchange::decodeText(e.letterText, encoding);
        while (line.endsWith(' ')) line.chop(1);
        return QStringLiteral("    ") + line;
    };
    // Singular and plural wordings: one stray byte names its line, while several give their count
    // and the line of the first.
    const QString stray = e.stray == 1
                              ? QStringLiteral("un byte que no es UTF-8 (en la línea %1)").arg(e.strayLine)
                              : QStringLiteral("%1 bytes que no son UTF-8 (el primero en la línea %2)")
                                    .arg(e.stray)
                                    .arg(e.strayLine);
    // Yes reads the file as UTF-8; No reads it as Windows-1252. The line shown is the first that
    // holds a letter, read both ways.
    const bool utf8 =
        MSGYESNO(QStringLiteral("El texto del archivo parece escrito en UTF-8, pero tiene %1.\r\n\r\n"
                                "La línea %2 leída como UTF-8:\r\n%3\r\ny leída como "
                                "Windows-1252:\r\n%4\r\n\r\n¿ Desea leer el archivo como UTF-8 ?")
                     .arg(stray)
                     .arg(e.letterLine)
                     .arg(shown(exchange::Encoding::Utf8), shown(exchange::Encoding::Windows1252)));
    return utf8 ? exchange::Encoding::Utf8 : exchange::Encoding::Windows1252;
}

// What the tables cannot keep of a text that comes in, said before it is taken (the first of them, in
// a text of another alphabet).
void warnUnstorable(const QString& what, const QString& lost) {
    // Nothing is said when every character can be stored.
    if (lost.isEmpty()) return;
    constexpr qsizetype kShown = 60;
    // Counted as UCS-4, so a character written as two UTF-16 units counts once and is not split at
    // the cut. For example, 75 lost characters show 60 and then "… y 15 más".
    const QList<uint> each = lost.toUcs4();
    QString shown = catalogue::spacedCharacters(QString::fromUcs4(
        reinterpret_cast<const char32_t*>(each.constData()), std::min<qsizetype>(each.size(), kShown)));
    if (each.size() > kShown) shown += QStringLiteral(" … y %1 más").arg(each.size() - kShown);
    MSGALERT(
        what +
        QStringLiteral(" tiene caracteres que las tablas no pueden guardar; se incorporarán como \"?\": ") +
        shown);
}

// A function-local static pointer, returned by reference so that REIMPORT2 can set it and clear
// it; it is non-null only while the listing command runs, and then points at REIMPORT2's local
// list.
QStringList*& listing() {
    static QStringList* titles = nullptr;
    return titles;
}

}  // namespace

namespace exchange {

// What the listing command reads for the titles of the recipes just incorporated; null at any
// other time.
const QStringList* pendingListing() {
    return listing();
}

}  // namespace exchange

// --- export ------------------------------------------------------------------------------------------

void REEXPORT(QTableView* grid, QWidget* parent) {
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea* re = ws.find("RE");
    if (!re) return;
    catalogue::KeepCurrent keepCurrent(ws);
    {
        // The inner block ends, and with it the KeepPlace, before refreshGrid reads RE.
        catalogue::KeepPlace keep(*re);
        // Without a usable scratch table, the command ends before the dialog opens; openScratch
        // has already said why.
        if (!openScratch(ws)) return;
        EditGuard guard;
        ExportDialog dlg(parent);
        dlg.adjustSize();
        DLGCENTER(&dlg, mainWindow());
        if (dlg.exec() == QDialog::Accepted) {
            std::optional<exchange::ExportResult> result;
            // result is set only when REEXPORT2 succeeds; on an ExchangeError it has already shown
            // the message and returns nullopt.
            ProgressDialog progress(QStringLiteral("Exportando recetas"), [&](ProgressDialog& d) {
                result = REEXPORT2(d.meter(), dlg.description(), dlg.fileName(), d.text());
            });
            progress.run();
            if (result) {
                TApplication* app = OAPP();
                // The path shown is built from the same folder setting and name that REEXPORT2
                // used.
                MSGINFO(
                    QStringLiteral("La exportación se realizó correctamente.\r\nEl fichero generado es ") +
                    (app ? app->cCvlPath : QString()) + dlg.fileName() + QStringLiteral(".cvl"));
                // Overflow warnings come after the success message, since the file was still
                // written, with asterisks in those numbers.
                warnOverflows(result->overflows);
            }
        }
        // Runs also when the dialog was cancelled, so MD never stays open after the command.
        closeScratch(ws);
    }
    refreshGrid(grid);
}

std::optional<exchange::ExportResult> REEXPORT2(QProgressBar* meter, const QString& description,
                                                const QString& fileName, QLabel* text) {
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea* re = ws.find("RE");
    dbf::WorkArea* md = ws.find("MD");
    // Both RE and MD must already be open; REEXPORT opened MD.
    if (!re || !md) return std::nullopt;
    TApplication* app = OAPP();
    // The typed name plus ".cvl" in the folder of the CVL setting; for example "postres" becomes
    // postres.cvl in that folder.
    const fs::path file =
        folderPath(app ? app->cCvlPath : QString()) / toPath(fileName + QStringLiteral(".cvl"));
    WaitCursor wait;
    // The range is RE's record count, because exportRecipes ticks once for every recipe it looks
    // at, not only the selected ones.
    Meter progress(meter, text, static_cast<int>(re->recCount()));
    try {
        // Only ExchangeError is caught here and shown; any other exception passes to the caller.
        return exchange::exportRecipes(ws, *md, codec::toAnsi(description), file, progress.callback());
    } catch (const exchange::ExchangeError& e) {
        MSGSTOP(utf8(e.what()));
    }
    return std::nullopt;
}

// --- import ------------------------------------------------------------------------------------------

void REIMPORT(QTableView* grid, QWidget* counter, QWidget* parent) {
    TApplication* app = OAPP();
    const QString path = QFileDialog::getOpenFileName(
        parent ? parent : mainWindow(), QStringLiteral("Indica la ubicación del archivo de recetas"),
        app ? app->cCvlPath : QString(),
        // names are matched with their letter case here; files from other
        // systems often come upper-cased
        QStringLiteral("*.cvl *.CVL"));
    // A cancelled file dialog also returns an empty path, so cancelling shows this message too.
    if (path.isEmpty()) {
        MSGALERT(QStringLiteral("Debe especificar un archivo de recetas válido."));
        return;
    }
    dbf::Workspace& ws = catalogue::workspace();
    if (!ws.find("RE")) return;
    dbf::WorkArea* md = nullptr;
    {
        // Held only around the open, so the scratch table is opened without leaving the current
        // area changed for what follows.
        catalogue::KeepCurrent keepCurrent(ws);
        md = openScratch(ws);
    }
    if (!md) return;
    EditGuard guard;
    // What the import reads and the tables' caches take meanwhile goes back when it ends.
    const dbf::CacheMark memory;

    // Nothing is loaded from a file that is not a whole exchange file.
    std::string why;
    // lost and cuts are filled by the load and shown only when the file is accepted; askEncoding
    // answers when the encoding is in doubt.
    QString lost;
    std::vector<exchange::CutValue> cuts;
    exchange::LoadOptions options;
    options.lost = &lost;
    options.cuts = &cuts;
    options.choose = askEncoding;
    {
        // The wait window lives only while the file is read and loaded, so it is gone before any
        // message box opens.
        WaitWindow wait;
        options.progress = wait.reading();
        try {
            // A refusal comes back as text and a failed write to MD as ExchangeError; both end up
            // in why, and the file is then not incorporated.
            why = exchange::loadExchangeFile(toPath(path), *md, options);
        } catch (const exchange::ExchangeError& e) {
            why = e.what();
        }
    }
    const bool loaded = why.empty();
    if (!loaded) {
        MSGSTOP(QStringLiteral("No se puede incorporar el archivo ") + QDir::toNativeSeparators(path) +
                QStringLiteral("\r\n") + utf8(why));
    } else {
        // Both warnings come before the question, so the user knows what will be lost or cut
        // before agreeing.
        warnUnstorable(QStringLiteral("El archivo"), lost);
        warnCuts(cuts);
    }
    bool imported = false;
    if (loaded) {
        std::string description;
        try {
            // The description is read from MD's first row in natural order: the 4-character tag is
            // dropped and trailing blanks are cut, so "[00]Postres   " gives "Postres". A read
            // error leaves it empty.
            md->setOrder(0u);
            md->goTop();
            const std::string first = md->eof() ? std::string() : md->getString("LINEA");
            if (first.size() > 4) description = catalogue::rtrim(first.substr(4));
        } catch (const dbf::Error&) {
        }
        // Saying no ends the command, but MD is still emptied and closed below.
        if (MSGYESNO(QStringLiteral("¿ Desea incorporar estas recetas ?\r\n") +
                     codec::fromAnsi(description))) {
            ProgressDialog progress(QStringLiteral("Importando recetas"), [&](ProgressDialog& d) {
                imported = REIMPORT2(d.meter(), d.text(), path);
            });
            progress.run();
        }
    }
    try {
        // MD is emptied whatever happened, so no loaded lines remain in INTERMED; an error here is
        // ignored and the table is closed anyway.
        md->zap();
    } catch (const dbf::Error&) {
    }
    closeScratch(ws);
    // The tables' caches and the import's memory are given back only after MD is closed.
    memory.giveBack();
    if (imported) MSGALERT(QStringLiteral("Es aconsejable que reindexe los ficheros de la aplicación"));
    // RE is made current again, since the scratch table was opened beside it, and the counter
    // shows its new record count.
    if (dbf::WorkArea* re = ws.find("RE")) {
        ws.select("RE");
        if (counter) REFRESHCONT(counter, *re);
    }
    refreshGrid(grid);
}

bool REIMPORT2(QProgressBar* meter, QLabel* text, const QString& path) {
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea* md = ws.find("MD");
    if (!md) return false;
    WaitCursor wait;
    exchange::ImportResult result;
    exchange::ExchangeContent content;
    try {
        // Two meters share one bar and label: the first counts MD's rows as they are read, and the
        // second resets the range to the number of recipes written.
        Meter rows(meter, text, static_cast<int>(md->recCount()));
        content = exchange::readExchangeRows(*md, rows.callback());
        exchange::ImportOptions options;
        options.fileName = exchange::originName(toPath(path));
        options.today = dbf::Date::today();
        // Asked once for each title already incorporated from a file of the same name; yes imports
        // that recipe again.
        options.askDuplicate = [](const std::string& key) {
            return MSGYESNO(QStringLiteral("La receta ") + codec::fromAnsi(key) +
                            QStringLiteral(" ya existe.\r\n¿ Desea incorporarla de nuevo ?"));
        };
        Meter recipes(meter, text, static_cast<int>(content.recipes.size()));
        result = exchange::importRecipes(ws, content, options, recipes.callback());
    } catch (const exchange::ExchangeError& e) {
        MSGSTOP(utf8(e.what()));
        return false;
    }
    MSGINFO(QStringLiteral("La importación se realizó correctamente."));
    tellRenamed(result.renamed);
    // The listing is offered only when its command exists; the titles are every [02] value in file
    // order, and the pointer is set only while the command runs, because the list is local.
    if (commands::has(exchange::kListingCommand) &&
        MSGYESNO(QStringLiteral("¿ Desea realizar un listado de las recetas incorporadas ?"))) {
        QStringList titles;
        for (const std::string& t : content.titles) titles << codec::fromAnsi(t);
        listing() = &titles;
        commands::run(exchange::kListingCommand);
        listing() = nullptr;
    }
    return true;
}

// --- clipboard ---------------------------------------------------------------------------------------

void RECOPIAR(QWidget* parent) {
    dbf::WorkArea* re = recipeArea();
    // Nothing is copied when RE stands at end of file.
    if (!re || re->eof()) return;
    EditGuard guard;
    std::vector<exchange::Overflow> overflows;
    QString text;
    // Both the exchange and the table errors are shown, and the clipboard is left untouched.
    try {
        text = codec::fromAnsi(exchange::clipboardText(catalogue::workspace(), &overflows));
    } catch (const exchange::ExchangeError& e) {
        MSGSTOP(utf8(e.what()));
        return;
    } catch (const dbf::Error& e) {
        MSGSTOP(utf8(e.what()));
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Cleared first, so the clipboard ends up holding only the new text.
    clipboard->clear();
    clipboard->setText(text);
    ClipboardDialog dlg(text, false, parent);
    dlg.adjustSize();
    DLGCENTER(&dlg, mainWindow());
    dlg.exec();
    // Warned after the dialog; the text was still copied, with asterisks in those numbers.
    warnOverflows(overflows);
}

void REPEGAR(QTableView* grid, QWidget* counter, QWidget* parent) {
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea* re = ws.find("RE");
    if (!re) return;
    EditGuard guard;
    const QString text = QGuiApplication::clipboard()->text();
    exchange::ExchangeContent content;
    try {
        // Characters the tables cannot store become "?" before the text is read; a text with no
        // recipe, or one past the limits, stops here before any dialog.
        content = exchange::readClipboardText(exchange::storedText(text));
    } catch (const exchange::ExchangeError& e) {
        MSGSTOP(utf8(e.what()));
        return;
    }
    // Said only for a text that reads as a recipe, and before the user is asked to incorporate it.
    warnUnstorable(QStringLiteral("El texto"), codec::unstorable(text));
    ClipboardDialog dlg(text, true, parent);
    dlg.adjustSize();
    DLGCENTER(&dlg, mainWindow());
    if (dlg.exec() != QDialog::Accepted) return;
    exchange::ImportResult result;
    try {
        exchange::ImportOptions options;
        options.today = dbf::Date::today();
        options.clipboardDefaults = true;
        // From the clipboard there is no file name and no duplicate question, so every recipe is
        // taken, with the clipboard defaults before its own values.
        result = exchange::importRecipes(ws, content, options);
    } catch (const exchange::ExchangeError& e) {
        MSGSTOP(utf8(e.what()));
        // The grid is refreshed on failure too, because RE may have moved.
        refreshGrid(grid);
        return;
    }
    tellRenamed(result.renamed);
    if (counter) REFRESHCONT(counter, *re);
    refreshGrid(grid);
    // importRecipes leaves RE on the last recipe appended, so the editor opens on the pasted
    // recipe.
    recipes::runAction({QStringLiteral("REEDITA"), grid, 2, counter, parent});
}

// --- word processor ------------------------------------------------------------------------------

void REWORD(QTableView* grid, QWidget* counter) {
    Q_UNUSED(counter);
    dbf::WorkArea* re = recipeArea();
    if (!re || re->eof()) return;
    TApplication* app = OAPP();
    // The document's name is derived from the recipe's code, converted from the stored
    // Windows-1252.
    const QString code = codec::fromAnsi(re->getString("RECODIGO"));
    const QString name = wordexport::documentName(code);
    std::string document;
    try {
        document = wordexport::recipeDocument(*re);
    } catch (const dbf::Error& e) {
        MSGSTOP(utf8(e.what()));
        return;
    }
    const QString folder = app ? app->cDocPath : QString();
    const QString path =
        QFile::decodeName(QByteArray::fromStdString((folderPath(folder) / toPath(name)).string()));
    QString why;
    // When the document cannot be saved in the documents folder, a copy is written to the
    // temporary folder and opened in its place; the message says which of the two happened.
    if (!writeFileWhole(path, document, &why)) {
        // The document is kept where it can be: a copy in the temporary folder, opened as the saved one
        // would have been.
        const QString copy =
            QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath(name);
        const bool copied = writeFileWhole(copy, document);
        MSGSTOP(QStringLiteral("No se ha podido guardar el documento en la ruta ") +
                QDir::toNativeSeparators(path) + QStringLiteral(":\r\n") + why +
                (copied ? QStringLiteral("\r\nSe ha guardado en su lugar en:\r\n") +
                              QDir::toNativeSeparators(copy)
                        : QStringLiteral("\r\nTampoco se ha podido guardar en la carpeta temporal.")));
        if (copied) desktop::openFile(copy);
    } else {
        // Only a document saved in its folder is opened through openWrittenFile, which is given
        // the text about the missing word processor.
        openWrittenFile(path,
                        QStringLiteral("El programa no encuentra la aplicación Microsoft Word en su equipo. "
                                       "Para exportar una receta a formato de Microsoft Word es necesario "
                                       "que dicha aplicación esté instalada."));
    }
    // The grid gets the focus back on both paths, including the early returns' absence: only a
    // document that was built reaches this line.
    if (grid) grid->setFocus();
}
