/*
 * Asks for the folder of an older installation and imports its data. UT_ACTANTERIOR1 applies the
 * one-child rule, shows ImportDialog, checks the chosen folder with datastore::holdsOlderData and
 * runs UT_ACTANTERIOR2 in the progress dialog. UT_ACTANTERIOR2 builds a datastore::Context and
 * calls datastore::importOlder. The dialog holds a read-only explanation, the folder field with a
 * browse button that fills it through GETDIR, and Aceptar and Cancelar.
 */
#include "shell/importdialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QtMath>

#include "shell/application.h"
#include "shell/datafiles.h"
#include "shell/fsdi.h"
#include "shell/helpers.h"
#include "shell/msg.h"

namespace {

const char* const kExplanation =
    "Para incorporar las recetas de versiones anteriores seleccione el directorio donde se encuentran "
    "dichas recetas.\r\nEstas recetas se incorporarán a la versión actual del programa sin borrar las que "
    "ya existen.";

// Encoded with QFile::encodeName, the system's file-name encoding, so non-ASCII folder names reach
// std::filesystem as the system's bytes.
std::filesystem::path toPath(const QString& file) {
    return std::filesystem::path(QFile::encodeName(file).toStdString());
}

// Only trailing spaces go; leading blanks and tabs stay, e.g. "C:/old   " gives "C:/old".
QString rtrimmed(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) --end;
    return text.left(end);
}

// The height a read-only text field of `width` pixels needs to show all its text.
int textHeight(const QTextEdit* field, int width) {
    // A separate document is measured with the field's font and margin, its width less the frame
    // on both sides. qCeil rounds a fractional height up so the last line is not cut.
    QTextDocument measure;
    measure.setDefaultFont(field->font());
    measure.setDocumentMargin(field->document()->documentMargin());
    measure.setPlainText(field->toPlainText());
    measure.setTextWidth(width - 2 * field->frameWidth());
    return qCeil(measure.size().height()) + 2 * field->frameWidth();
}

}  // namespace

ImportDialog::ImportDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("UT_UPDATEOLD"));
    setWindowTitle(QString::fromUtf8("Incorporación de recetas"));
    if (TApplication* app = OAPP()) setFont(app->oFont);

    text_ = new QTextEdit(this);
    text_->setObjectName(QStringLiteral("text102"));
    text_->setReadOnly(true);
    text_->setPlainText(
        QString::fromUtf8(kExplanation).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QPalette pal = text_->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, QColor(0, 0, 128));
    text_->setPalette(pal);
    text_->setFocusPolicy(Qt::NoFocus);

    auto* label = new QLabel(QString::fromUtf8("Directorio de datos de una versión anterior"), this);
    label->setObjectName(QStringLiteral("label103"));
    // Forty characters wide as the form has it, starting empty (its forty blanks, without the blanks a
    // typed path would follow); a longer path is taken whole.
    folder_ = new QLineEdit(this);
    folder_->setObjectName(QStringLiteral("field104"));
    folder_->setMinimumWidth(folder_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
    label->setBuddy(folder_);
    browse_ = new QPushButton(QStringLiteral("..."), this);
    browse_->setObjectName(QStringLiteral("button105"));
    browse_->setToolTip(QStringLiteral("seleccionar directorio"));
    // The browse button does not become the default button when it has focus, so Enter goes to the
    // dialog's default button.
    browse_->setAutoDefault(false);
    browse_->setFixedWidth(32);
    connect(browse_, &QPushButton::clicked, this, [this] { GETDIR(folder_); });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("button1"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("button2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    // The explanation as wide as the folder row and as high as its text needs at that width.
    const int width = folder_->minimumWidth() + browse_->width() + layout->horizontalSpacing();
    text_->setMinimumWidth(width);
    text_->setFixedHeight(textHeight(text_, width));
    layout->addWidget(text_, 0, 0, 1, 2);
    layout->addWidget(label, 1, 0, 1, 2);
    layout->addWidget(folder_, 2, 0);
    layout->addWidget(browse_, 2, 1);
    layout->addWidget(buttons, 3, 0, 1, 2);
}

QString ImportDialog::folder() const {
    // For example, "C:/old   " gives "C:/old/", while a blank field gives an empty string, which
    // UT_ACTANTERIOR1 refuses.
    return withFinalSeparator(rtrimmed(folder_->text()));
}

void UT_ACTANTERIOR1() {
    if (!oneChildRule()) return;
    TApplication* app = OAPP();
    ImportDialog dlg(app ? app->oWndMain.data() : nullptr);
    // Sized to its layout here, so DLGCENTER finds it already resized and only fits the title and
    // centres it.
    dlg.adjustSize();
    DLGCENTER(&dlg, app ? app->oWndMain.data() : nullptr);
    if (dlg.exec() != QDialog::Accepted) return;
    const QString dir = dlg.folder();
    // An empty folder or one without older data shows kImportNoData and imports nothing.
    if (dir.isEmpty() || !datastore::holdsOlderData(toPath(dir))) {
        MSGSTOP(
            QString::fromUtf8(datastore::kImportNoData.data(), qsizetype(datastore::kImportNoData.size())));
        return;
    }
    datafiles::runInProgressDialog(QStringLiteral("Incorporando datos ..."),
                                   [&](datastore::Feedback& feedback) { UT_ACTANTERIOR2(feedback, dir); });
}

datastore::ImportResult UT_ACTANTERIOR2(datastore::Feedback& feedback, const QString& cDir) {
    // The context hands importOlder the workspace, the data folder, the progress feedback and
    // recreateAndRebuild.
    datastore::Context c{datastore::workspace(), datafiles::dataFolder(), feedback,
                         datafiles::recreateAndRebuild};
    return datastore::importOlder(c, toPath(cDir));
}
