/*
 * Builds and checks the settings dialog. One table of folder rows drives both the first tab's
 * construction and accept, which reads each field, checks it with folderProblem, and writes it
 * through a member pointer into the application and under its key in section Config. The
 * multiplier is stored in hundredths under Multip. storedMultiplier reads it back for the dialog
 * and clamps it to what the recipes' REMULTIP field holds. Config opens the dialog modally over
 * the main window, and only when oneChildRule lets it.
 */
#include "shell/config_dialog.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "datastore/schema.h"
#include "dbf/error.h"
#include "dbf/files.h"
#include "shell/application.h"
#include "shell/fsdi.h"
#include "shell/helpers.h"
#include "shell/inifile.h"
#include "shell/msg.h"
#include "shell/pictures.h"

namespace {

// Shared by the display and the parsing of the multiplier, so what is shown is what accept reads
// back.
const char* const kMultiplierPicture = "@E 99.99";

// One folder setting: its label, its key in section Config, and a pointer to the application
// member it sets, so one loop serves all five.
struct FolderRow {
    const char* label;
    const char* key;
    QString TApplication::*folder;
};

// Row order fixes the widget names and the indexes folderField takes: 0 is Dbf and 4 is Pdf.
const FolderRow kFolders[5] = {
    {"Directorio de recetas:", "Dbf", &TApplication::cDbfPath},
    {"Directorio de archivos CVL:", "Cvl", &TApplication::cCvlPath},
    {"Directorio de archivos ZIP de copia de seguridad:", "Zip", &TApplication::cZipPath},
    {"Directorio de archivos DOC de Word generados por el Cocoval:", "Doc", &TApplication::cDocPath},
    {"Directorio de archivos PDF de listados:", "Pdf", &TApplication::cPdfPath},
};

namespace fs = std::filesystem;

// Why `folder` cannot be a working folder, empty when it can. A folder that does not exist yet is
// created here (as the folder check would); its name is found whatever its letter case.
QString folderProblem(const QString& folder) {
    if (folder.isEmpty()) return QString::fromUtf8("No se ha indicado ninguna carpeta.");
    fs::path p(QFile::encodeName(folder).toStdString());
    // A trailing separator leaves no filename: "/data/rec/" becomes "/data/rec", so status and
    // creation see the folder itself.
    if (!p.has_filename()) p = p.parent_path();
    // Falls back to the path as typed when no case-insensitive match exists.
    p = dbf::resolveNoCase(p).value_or(p);
    std::error_code ec;
    const fs::file_status status = fs::status(p, ec);
    if (fs::exists(status) && !fs::is_directory(status))
        return QString::fromUtf8("Es un fichero, no una carpeta.");
    // create_directories also returns false when the folder already exists, so is_directory
    // settles whether the folder is there now.
    if (!fs::exists(status) && !fs::create_directories(p, ec) && !fs::is_directory(p))
        return QString::fromUtf8("La carpeta no existe y no se ha podido crear: ") +
               QString::fromStdString(dbf::systemErrorText(ec));
    // Written to for real: the permission bits do not tell about a read-only disk.
    std::string probe = (p / ".cocoval-XXXXXX").string();
    // mkstemp replaces the XXXXXX with a unique name and creates that file, so no existing file is
    // touched.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return QString::fromUtf8("No se puede escribir en la carpeta: ") +
               QString::fromStdString(dbf::systemErrorText(errno));
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

}  // namespace

// Multip holds hundredths: the default 299 reads as 2.99.
double ConfigDialog::storedMultiplier(const QString& iniFile) {
    const double stored =
        IniFile(iniFile).readNumber(QStringLiteral("Config"), QStringLiteral("Multip"), 299) / 100.0;
    // New recipes take it into their multiplier field (REMULTIP, two decimals), and this dialog shows it
    // in its picture: a value beyond them is read as the nearest one they hold.
    double highest = 99.99;
    // One place of the width goes to the decimal point. With REMULTIP of width 5 and 2 decimals,
    // the limit is 10^(5-2-1) - 10^-2 = 99.99. Without that field, the picture's 99.99 stands.
    if (const schema::TableDef* t = schema::find("RECETAS"))
        for (const dbf::FieldDef& f : t->fields)
            if (f.name == "REMULTIP" && f.width > f.decimals + 1)
                highest = std::pow(10.0, f.width - f.decimals - 1) - std::pow(10.0, -f.decimals);
    // Rounds to hundredths, then clamps. A stored 12345 reads as 123.45 and comes back as 99.99,
    // and a negative value comes back as 0.
    return std::clamp(std::round(stored * 100) / 100, 0.0, highest);
}

ConfigDialog::ConfigDialog(TApplication* app, QWidget* parent) : QDialog(parent), app_(app) {
    setObjectName(QStringLiteral("CONFIGAPP"));
    setWindowTitle(app->cAppName + app->cVersion + QString::fromUtf8(" - Configuración de la aplicación"));
    setFont(app->oFont);

    auto* tabs = tabs_ = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("folder110"));

    auto* pageA = new QWidget(tabs);
    pageA->setObjectName(QStringLiteral("CONFIGAPPA"));
    auto* gridA = new QGridLayout(pageA);
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(QString::fromUtf8(kFolders[i].label), pageA);
        // Labels take even numbers from 100, fields the odd ones from 101, and browse buttons odd
        // ones from 111.
        label->setObjectName(QStringLiteral("label%1").arg(100 + 2 * i));
        // Fields start from the application's current folders; nothing changes there until accept.
        auto* field = new QLineEdit(app->*kFolders[i].folder, pageA);
        field->setObjectName(QStringLiteral("field%1").arg(101 + 2 * i));
        auto* browse = new QToolButton(pageA);
        browse->setObjectName(QStringLiteral("button%1").arg(111 + 2 * i));
        browse->setText(QStringLiteral("..."));
        browse->setToolTip(QStringLiteral("seleccionar directorio"));
        // The lambda captures its own field, so each button passes its row's field to GETDIR.
        connect(browse, &QToolButton::clicked, this, [field] { GETDIR(field); });
        gridA->addWidget(label, 2 * i, 0, 1, 2);
        gridA->addWidget(field, 2 * i + 1, 0);
        gridA->addWidget(browse, 2 * i + 1, 1);
        label->setBuddy(field);
        folders_[i] = field;
    }
    tabs->addTab(pageA, QStringLiteral("  &Directorios "));

    auto* pageB = new QWidget(tabs);
    pageB->setObjectName(QStringLiteral("CONFIGAPPB"));
    auto* gridB = new QGridLayout(pageB);
    auto* multLabel = new QLabel(QStringLiteral("Multiplicador del precio de recetas:"), pageB);
    multLabel->setObjectName(QStringLiteral("label100"));
    multiplier_ = new QLineEdit(pageB);
    multiplier_->setObjectName(QStringLiteral("field101"));
    picture::bind(multiplier_, kMultiplierPicture);
    // Shown through the same picture that accept parses with, trimmed of surrounding spaces.
    multiplier_->setText(picture::format(storedMultiplier(app->cInifile), kMultiplierPicture).trimmed());
    multiplier_->setMaximumWidth(80);
    gridB->addWidget(multLabel, 0, 0);
    gridB->addWidget(multiplier_, 0, 1);
    gridB->setRowStretch(1, 1);
    gridB->setColumnStretch(2, 1);
    tabs->addTab(pageB, QStringLiteral(" &Valores por defecto "));
    tabs->setCurrentIndex(0);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("button1"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("button2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ConfigDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConfigDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    resize(520, 360);
}

void ConfigDialog::accept() {
    // Nothing is taken while a field is wrong: the message, then that field to mend.
    auto refuse = [this](QLineEdit* field, const QString& text) {
        MSGSTOP(text);
        tabs_->setCurrentWidget(field->parentWidget());
        field->setFocus();
        field->selectAll();
    };
    QString folders[5];
    for (int i = 0; i < 5; ++i) {
        // The separator is added before the check, so the value checked is the value stored.
        folders[i] = withFinalSeparator(folders_[i]->text().trimmed());
        const QString problem = folderProblem(folders[i]);
        if (!problem.isEmpty())
            return refuse(folders_[i], QString::fromUtf8(kFolders[i].label) + QStringLiteral("\r\n") +
                                           folders[i] + QStringLiteral("\r\n") + problem);
    }
    // A positive number its picture holds: a zero or negative multiplier prices every new recipe at
    // nothing or less.
    const std::optional<double> multiplier = picture::parseNumber(multiplier_->text(), kMultiplierPicture);
    // A text that does not parse counts as 0 hundredths and is refused; a value of 2.99 gives 299.
    const long hundredths = multiplier ? std::lround(*multiplier * 100) : 0;
    // 9999 hundredths is the 99,99 that the picture holds.
    if (multiplier_->text().trimmed().isEmpty() || hundredths <= 0 || hundredths > 9999)
        return refuse(multiplier_,
                      QString::fromUtf8("El multiplicador del precio de recetas debe ser un número "
                                        "mayor que 0 y no mayor que 99,99."));

    IniFile ini(app_->cInifile);
    const QString section = QStringLiteral("Config");
    bool written = true;
    // The application takes the new folders even when the file cannot be written; the message
    // below says they last only until the program closes.
    for (int i = 0; i < 5; ++i) {
        app_->*kFolders[i].folder = folders[i];
        // The write comes before "&& written", so every key is still attempted after one write
        // fails.
        written = ini.write(section, QString::fromLatin1(kFolders[i].key), folders[i]) && written;
    }
    // Stored as integer hundredths, the form that storedMultiplier divides by 100.
    written = ini.write(section, QStringLiteral("Multip"), static_cast<int>(hundredths)) && written;
    if (!written) {
        MSGSTOP(QString::fromUtf8("No se ha podido guardar la configuración en el fichero ") +
                app_->cInifile +
                QString::fromUtf8(".\r\nLos cambios sólo valdrán hasta que se cierre el programa."));
    }
    // Reached only when every field passed; a refusal returns earlier and keeps the dialog open.
    QDialog::accept();
}

void TApplication::Config(QWidget* parent) {
    if (!oneChildRule()) return;
    // Without a parent, the dialog is owned by the main window and centred on it.
    ConfigDialog dlg(this, parent ? parent : oWndMain.data());
    dlg.adjustSize();
    DLGCENTER(&dlg, oWndMain);
    dlg.exec();
}
