/*
 * Builds the backup and restore dialogs and runs both operations. ZIPBACKUP applies the
 * one-child-window rule and lists the data folder without the program's own files. It then shows
 * BackupDialog with a dated default archive in the zip folder and writes the archive through
 * DOMAKEZIP inside the progress dialog. ZIPRESTORE shows RestoreDialog, whose list loadArchive
 * fills from the "..." button, when the field is left, or at accept. After a successful
 * DOMAKEUNZIP it resets the screens' order and record in the settings and re-creates the tables.
 * Both operations use a datastore::Context built from the workspace, the folder, the feedback and
 * the recreate-and-rebuild callback.
 */
#include "shell/backupdialog.h"

#include <QCoreApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include "dbf/error.h"
#include "dbf/files.h"
#include "shell/application.h"
#include "shell/datafiles.h"
#include "shell/errorhandler.h"
#include "shell/fsdi.h"
#include "shell/gridarray.h"
#include "shell/gridlook.h"
#include "shell/helpers.h"
#include "shell/inifile.h"
#include "shell/msg.h"
#include "shell/pictures.h"

namespace {

namespace fs = std::filesystem;

// Given to oneChildRule, which shows them when it refuses to close the current screen.
const char* const kBackupRefused =
    "No puede hacer copias de seguridad hasta que no cierre las ventanas abiertas sobre el mantenimiento que "
    "está manejando.";
const char* const kRestoreRefused =
    "No puede restaurar copias de seguridad hasta que no cierre las ventanas abiertas sobre el mantenimiento "
    "que está manejando.";
const char* const kZipFilter = "ZipFile (*.zip)";

// What a cell of the file lists needs besides its text: the painter's 3 pixels on each side and the
// column divider.
constexpr int kCellMargins = 2 * 3 + 1;

// The screens whose order and record a restore resets.
const char* const kScreens[] = {"Re", "Pl", "Va", "Al", "Pr", "Gr", "Au", "Pu"};

// The explicit size means that views which are not null-terminated convert correctly.
QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Goes through QFile::encodeName so that a path round-trips in the local file-name encoding;
// fromPath reverses it.
fs::path toPath(const QString& file) {
    return fs::path(QFile::encodeName(file).toStdString());
}

QString fromPath(const fs::path& p) {
    return QFile::decodeName(QByteArray::fromStdString(p.string()));
}

// Only trailing spaces are removed: "copia.zip  " becomes "copia.zip", while tabs and leading
// blanks stay.
QString rtrimmed(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) --end;
    return text.left(end);
}

QDate qdate(const dbf::Date& d) {
    // A blank table date gives an invalid QDate, which the lists show as empty or as dashes.
    return d.blank() ? QDate() : QDate(d.year, d.month, d.day);
}

QWidget* mainWindow() {
    TApplication* app = OAPP();
    return app ? app->oWndMain.data() : nullptr;
}

// A folder of the settings, found whatever its letter case, with a final separator.
QString existingFolder(const QString& folder) {
    // An empty setting is returned as it is, without a separator added.
    if (folder.isEmpty()) return folder;
    fs::path p = toPath(folder);
    // A path ending in a separator has no filename, so its parent is resolved instead:
    // "c:/cocoval/ZIP/" is looked up as "c:/cocoval/ZIP". When resolveNoCase finds nothing, the
    // path stays as written.
    if (!p.has_filename()) p = p.parent_path();
    return withFinalSeparator(fromPath(dbf::resolveNoCase(p).value_or(p)));
}

QString zipFolder() {
    TApplication* app = OAPP();
    return existingFolder(app ? app->cZipPath : QString());
}

// The data folder as the tables are opened from it, absolute, with a final separator.
QString dataFolderText() {
    std::error_code ec;
    const fs::path folder = fs::absolute(datafiles::dataFolder(), ec).lexically_normal();
    // If the path cannot be made absolute, the folder is shown as datafiles gives it.
    return withFinalSeparator(fromPath(ec ? datafiles::dataFolder() : folder));
}

// Read-only and unfocusable, but forced to white with black text whatever look the style gives
// read-only fields.
QLineEdit* readOnlyField(const QString& text, const char* name, QWidget* parent) {
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(QLatin1String(name));
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    field->setPalette(pal);
    return field;
}

QPushButton* newBrowseButton(const char* tip, QWidget* parent) {
    auto* b = new QPushButton(QStringLiteral("..."), parent);
    b->setObjectName(QStringLiteral("button105"));
    b->setToolTip(QLatin1String(tip));
    // Not auto-default, so pressing Enter in the dialog does not open a file dialog.
    b->setAutoDefault(false);
    b->setFixedWidth(32);
    return b;
}

QDialogButtonBox* okCancel(QDialog* dlg) {
    auto* buttons = new QDialogButtonBox(dlg);
    QPushButton* ok = buttons->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("button1"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("button2"));
    // Connected to the virtual accept and reject slots, so the dialogs' own accept overrides run
    // on "&Aceptar".
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return buttons;
}

// Field indexes 0, 1 and 2 match the order of the values in each row: name, size, date.
QVector<ArrayColumn> listColumns() {
    ArrayColumn name;
    name.header = QStringLiteral("Fichero");
    name.field = 0;
    name.alignment = Qt::AlignLeft;
    ArrayColumn size;
    size.header = QString::fromUtf8("Tamaño");
    size.field = 1;
    size.alignment = Qt::AlignRight;
    ArrayColumn date;
    date.header = QString::fromUtf8("Fecha modificación");
    date.field = 2;
    date.alignment = Qt::AlignRight;
    return {name, size, date};
}

QString dialogTitle(const char* what) {
    TApplication* app = OAPP();
    return (app ? app->cAppName + app->cVersion : msg::defaultTitle()) + QString::fromUtf8(what);
}

QString dialogName(const char* stem) {
    TApplication* app = OAPP();
    // Gives names such as "ZIPBACKUP_ES"; without an application the language is ES.
    return QLatin1String(stem) + (app ? app->cLanguage : QStringLiteral("ES"));
}

// The program's own files: never archived nor restored (they sit among the data when the data folder
// is the program folder).
std::vector<fs::path> programFiles() {
    // The executable, the settings file, error.log in the program folder and the error handler's
    // own log, when it has one.
    std::vector<fs::path> files{toPath(QCoreApplication::applicationFilePath())};
    if (TApplication* app = OAPP()) {
        files.push_back(toPath(app->cInifile));
        files.push_back(toPath(app->cExePath + QStringLiteral("error.log")));
    }
    if (!errorhandler::logFile().isEmpty()) files.push_back(toPath(errorhandler::logFile()));
    return files;
}

datastore::Context context(datastore::Feedback& feedback, const fs::path& folder) {
    // recreateAndRebuild is the same call ZIPRESTORE makes after a successful restore.
    return {datastore::workspace(), folder, feedback, datafiles::recreateAndRebuild};
}

}  // namespace

QTableView* newFileList(ArrayModel* model, QWidget* parent) {
    auto* list = new QTableView(parent);
    list->setObjectName(QStringLiteral("list102"));
    list->setModel(model);
    UT_BRWROWCONFIG(list);
    list->verticalHeader()->setVisible(false);
    list->verticalHeader()->setDefaultSectionSize(grid::kRowHeight);
    list->horizontalHeader()->setFixedHeight(grid::kRowHeight);
    // With the horizontal bar off, the list must be as wide as its columns, which fitFileList
    // ensures.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fitFileList(list);
    return list;
}

void fitFileList(QTableView* list) {
    QHeaderView* header = list->horizontalHeader();
    const QFontMetrics metrics(list->font());
    const QAbstractItemModel* model = list->model();
    int total = 0;
    for (int c = 0; c < model->columnCount(); ++c) {
        // Each column's width is the largest of 100, the header's hint, and each cell's text width
        // plus kCellMargins; a 180-pixel name gives 187.
        int width = std::max(100, header->sectionSizeHint(c));
        for (int r = 0; r < model->rowCount(); ++r)
            width = std::max(width,
                             metrics.horizontalAdvance(model->index(r, c).data().toString()) + kCellMargins);
        header->resizeSection(c, width);
        total += width;
    }
    // Adds both frame edges and the vertical scroll bar's width, so the bar never covers the last
    // column.
    list->setMinimumWidth(total + 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width());
}

// --- backup ----------------------------------------------------------------------------------------

BackupDialog::BackupDialog(const QString& folder, const datastore::FolderFiles& files, const QString& archive,
                           QWidget* parent)
    : QDialog(parent) {
    setObjectName(dialogName("ZIPBACKUP_"));
    setWindowTitle(dialogTitle(" - hacer copia de seguridad"));
    if (TApplication* app = OAPP()) setFont(app->oFont);

    auto* folderLabel = new QLabel(QStringLiteral("Directorio a copiar:"), this);
    folderLabel->setObjectName(QStringLiteral("label100"));
    folder_ = readOnlyField(folder, "field101", this);

    model_ = new ArrayModel(listColumns(), this);
    QVector<QVariantList> rows;
    for (const datastore::FileRow& r : files.rows)
        rows.push_back({QString::fromStdString(r.name), static_cast<double>(r.size), qdate(r.date)});
    model_->setRows(std::move(rows));
    list_ = newFileList(model_, this);

    auto* archiveLabel = new QLabel(QStringLiteral("Ruta y Fichero ZIP de copia de seguridad:"), this);
    archiveLabel->setObjectName(QStringLiteral("label103"));
    archive_ = new QLineEdit(archive, this);
    archive_->setObjectName(QStringLiteral("field104"));
    // Room for the default name plus 20 characters: a 40-character name gives 60 widths of "x".
    archive_->setMinimumWidth(archive_->fontMetrics().horizontalAdvance(QLatin1Char('x')) *
                              static_cast<int>(archive.size() + 20));
    archiveLabel->setBuddy(archive_);
    browse_ = newBrowseButton("seleccionar fichero de destino", this);
    // The name chosen in the save dialog is written back into the archive field.
    connect(browse_, &QPushButton::clicked, this, [this] { SETFILEZIP(archive_); });

    auto* layout = new QGridLayout(this);
    layout->addWidget(folderLabel, 0, 0, 1, 2);
    layout->addWidget(folder_, 1, 0, 1, 2);
    layout->addWidget(list_, 2, 0, 1, 2);
    layout->addWidget(archiveLabel, 3, 0, 1, 2);
    layout->addWidget(archive_, 4, 0);
    layout->addWidget(browse_, 4, 1);
    layout->addWidget(okCancel(this), 5, 0, 1, 2);
    resize(520, 420);
}

QString BackupDialog::archive() const {
    return rtrimmed(archive_->text());
}

void BackupDialog::accept() {
    // The overwrite question is asked only here, once, which is why SETFILEZIP turns off the save
    // dialog's own confirmation. Declining leaves the dialog open.
    if (QFileInfo::exists(archive())) {
        if (!confirmDataLoss(QString::fromUtf8(
                "El fichero de destino especificado ya exite.\r\n\r\n¿Desea reemplazarlo?"))) {
            archive_->setFocus();
            return;
        }
    }
    QDialog::accept();
}

QString backupArchiveName(const QString& chosen) {
    QString name = rtrimmed(chosen);
    // "copia" becomes "copia.zip" and "copia.bak" is kept; an empty name stays empty.
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".zip");
    return name;
}

void SETFILEZIP(QLineEdit* oGet) {
    const QString chosen = QFileDialog::getSaveFileName(
        oGet ? oGet->window() : nullptr,
        QStringLiteral("Nombre de archivo de copia de seguridad en Disco Duro"), zipFolder(),
        QLatin1String(kZipFilter), nullptr, QFileDialog::DontConfirmOverwrite);
    // Cancelling the file dialog returns an empty name and leaves the field as it was.
    if (chosen.isEmpty() || !oGet) return;
    // Only names chosen with "..." get ".zip"; a name typed in the field is used as typed.
    oGet->setText(backupArchiveName(chosen));
}

bool DOMAKEZIP(datastore::Feedback& feedback, const QString& cZipFile, const std::vector<fs::path>& aFiles) {
    datastore::Context c = context(feedback, datafiles::dataFolder());
    return datastore::makeBackup(c, toPath(cZipFile), aFiles);
}

void ZIPBACKUP() {
    // The screen closes first, so that the list shows the files as they are copied.
    if (!oneChildRule(QString::fromUtf8(kBackupRefused))) return;
    const fs::path folder = datafiles::dataFolder();
    datastore::FolderFiles files;
    try {
        // If listing fails, the message is shown and the dialog never opens.
        files = datastore::listDataFiles(folder, programFiles());
    } catch (const std::exception& e) {
        MSGSTOP(QString::fromStdString(dbf::errorText(e)));
        return;
    }
    const QString archive =
        zipFolder() + QString::fromStdString(datastore::backupFileName(dbf::Date::today()));
    BackupDialog dlg(dataFolderText(), files, archive, mainWindow());
    dlg.adjustSize();
    DLGCENTER(&dlg, mainWindow());
    if (dlg.exec() != QDialog::Accepted) return;
    const QString zipFile = dlg.archive();
    datafiles::runInProgressDialog(
        QStringLiteral("Realizando copia de seguridad..."),
        [&](datastore::Feedback& feedback) { DOMAKEZIP(feedback, zipFile, files.paths); },
        QStringLiteral("UT_PROGRESS"), QStringLiteral("ICON1"));
}

// --- restore ---------------------------------------------------------------------------------------

void resetScreenKeys() {
    TApplication* app = OAPP();
    if (!app) return;
    IniFile ini(app->cInifile);
    // The write comes before "&& written", so every key is still attempted after a failure, and
    // one message covers them all. Eight screens give 16 keys, such as ReOrder=1 and ReRecno=0.
    bool written = true;
    for (const char* screen : kScreens) {
        written = ini.write(QStringLiteral("Browse"), QLatin1String(screen) + QStringLiteral("Order"),
                            QStringLiteral("1")) &&
                  written;
        written = ini.write(QStringLiteral("Browse"), QLatin1String(screen) + QStringLiteral("Recno"),
                            QStringLiteral("0")) &&
                  written;
    }
    if (!written) tellSettingsNotWritten(app->cInifile);
}

RestoreDialog::RestoreDialog(const QString& target, QWidget* parent) : QDialog(parent) {
    setObjectName(dialogName("ZIPRESTORE_"));
    setWindowTitle(dialogTitle(" - restaurar copia de seguridad"));
    if (TApplication* app = OAPP()) setFont(app->oFont);

    auto* archiveLabel = new QLabel(QStringLiteral("Fichero ZIP con la copia de seguridad:"), this);
    archiveLabel->setObjectName(QStringLiteral("label100"));
    archive_ = new QLineEdit(this);
    archive_->setObjectName(QStringLiteral("field101"));
    archiveLabel->setBuddy(archive_);
    browse_ = newBrowseButton("seleccionar fichero con la copia de seguridad", this);
    connect(browse_, &QPushButton::clicked, this, [this] { GETFILETOUNZIP(this); });
    // A path typed in the field is listed when the field is left, as one chosen with "..."; a file that
    // is not an archive is said at "&Aceptar" (the field may be left on the way to "...").
    connect(archive_, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also fires when focus moves to "...". The listed_ check keeps one
        // archive from being read twice, and paths that are not files are skipped.
        if (archive() == listed_ || !QFileInfo(archive()).isFile()) return;
        if (datastore::archiveEntries(toPath(archive()))) {
            loadArchive(archive());
        } else {
            // A file that is not an archive is only recorded here, not reported; accept reads it
            // again and shows the message.
            listed_ = archive();
            listedOk_ = false;
        }
    });

    model_ = new ArrayModel(listColumns(), this);
    // One blank row, so the list shows a row before any archive is chosen.
    model_->setRows({QVariantList{QString(), QString(), QString()}});
    list_ = newFileList(model_, this);

    auto* targetLabel = new QLabel(QStringLiteral("Directorio de destino de los datos:"), this);
    targetLabel->setObjectName(QStringLiteral("label103"));
    target_ = readOnlyField(target, "field104", this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(archiveLabel, 0, 0, 1, 2);
    layout->addWidget(archive_, 1, 0);
    layout->addWidget(browse_, 1, 1);
    layout->addWidget(list_, 2, 0, 1, 2);
    layout->addWidget(targetLabel, 3, 0, 1, 2);
    layout->addWidget(target_, 4, 0, 1, 2);
    layout->addWidget(okCancel(this), 5, 0, 1, 2);
    resize(520, 420);
}

QString RestoreDialog::archive() const {
    return rtrimmed(archive_->text());
}

void RestoreDialog::accept() {
    // A typed archive not listed yet is listed first; one that cannot be read is said and keeps the
    // dialog open.
    if (!archive().isEmpty() && (archive() != listed_ || !listedOk_) && QFileInfo(archive()).isFile() &&
        !loadArchive(archive())) {
        archive_->setFocus();
        return;
    }
    QDialog::accept();
}

bool RestoreDialog::loadArchive(const QString& file) {
    archive_->setText(file);
    // listed_ is set before reading, so leaving the field afterwards does not read the same file
    // again, whether or not it is an archive.
    listed_ = rtrimmed(file);
    const auto entries = datastore::archiveEntries(toPath(file));
    listedOk_ = entries.has_value();
    if (!entries) {
        // On failure the rows and count_ keep their earlier values.
        MSGSTOP(q(datastore::kNotAZip));
        return false;
    }
    // Sizes are shown in thousands of bytes: a 2,500,000-byte entry is formatted from 2500.0 with
    // this picture and given " KB".
    const QString sizePicture = QStringLiteral("@E 999,999,999 ");
    QVector<QVariantList> rows;
    for (const datastore::FileRow& e : *entries) {
        const QDate date = qdate(e.date);
        rows.push_back(
            {QStringLiteral(" ") + QString::fromStdString(e.name),
             picture::format(static_cast<double>(e.size) / 1000.0, sizePicture) + QStringLiteral(" KB"),
             QStringLiteral(" ") + (date.isValid() ? date.toString(QStringLiteral("dd-MM-yyyy"))
                                                   : QStringLiteral("  -  -    "))});
    }
    model_->setRows(std::move(rows));
    fitFileList(list_);
    // count_ changes only when an archive is listed successfully.
    count_ = static_cast<int>(entries->size());
    return true;
}

void GETFILETOUNZIP(RestoreDialog* dlg) {
    const QString chosen = QFileDialog::getOpenFileName(
        dlg, QStringLiteral("Nombre de archivo de copia de seguridad a restaurar"), zipFolder(),
        QLatin1String(kZipFilter));
    if (chosen.isEmpty() || !dlg) return;
    dlg->loadArchive(chosen);
}

bool DOMAKEUNZIP(datastore::Feedback& feedback, const QString& cZipFile, const QString& cPath) {
    datastore::Context c = context(feedback, toPath(cPath));
    return datastore::restoreBackup(c, toPath(cZipFile), programFiles());
}

void ZIPRESTORE() {
    // The target is the same data folder the backup lists, taken as an absolute path.
    const QString target = dataFolderText();
    if (!oneChildRule(QString::fromUtf8(kRestoreRefused))) return;
    RestoreDialog dlg(target, mainWindow());
    dlg.adjustSize();
    DLGCENTER(&dlg, mainWindow());
    if (dlg.exec() != QDialog::Accepted) return;
    const QString zipFile = dlg.archive();
    bool restored = false;
    datafiles::runInProgressDialog(
        QStringLiteral("Restaurando copia de seguridad..."),
        [&](datastore::Feedback& feedback) { restored = DOMAKEUNZIP(feedback, zipFile, target); },
        QStringLiteral("UT_PROGRESS"), QStringLiteral("ICON1"));
    // After a failed restore the settings are not reset and the tables are not rebuilt.
    if (!restored) return;
    // The screen keys are reset before the rebuild, so the screens open from their first order on
    // their first record.
    resetScreenKeys();
    datafiles::recreateAndRebuild();
}
