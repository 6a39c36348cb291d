/*
 * Shows one tip from an INI tips file on each call and advances a stored counter, wrapping past
 * the total, so the next call shows the following tip. tipsFile finds the file, copying the
 * installed one into the current folder when there is none there. TIPOFDAY reads ShowTip, the
 * total and the next number, writes the advanced number before the dialog opens, and writes it
 * again when the dialog closes. The check box writes ShowTip at once, and the next button reads
 * and advances the same counter, so the file is the single record of the user's place.
 */
#include "shell/tips.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/application.h"
#include "shell/helpers.h"
#include "shell/images.h"
#include "shell/inifile.h"
#include "shell/msg.h"

namespace {

const QString kTips = QStringLiteral("Tips");
const QString kTotal = QStringLiteral("Total Tips");
const QString kNext = QStringLiteral("Next Tip");
const QString kTipNo = QStringLiteral("TipNo");
const QString kOptions = QStringLiteral("Options");
const QString kShowTip = QStringLiteral("ShowTip");

// Gives the key of tip n in section Tips; for example, 3 gives "Tip3".
QString tipKey(int n) {
    return QStringLiteral("Tip") + QString::number(n);
}

// The number after n, back to 1 past the last tip (n as large as an int holds included).
int following(int n, int total) {
    // With total 5, n 4 gives 5 and n 5 gives 1. With a total of 0 or less, every n gives 1.
    return n >= total ? 1 : n + 1;
}

}  // namespace

QString tipsFile(const QString& installedFolder) {
    // A tips file already in the current folder is preferred to the installed one.
    if (QFileInfo(kTipsFile).isFile()) return kTipsFile;
    const QString installed = QDir(installedFolder).filePath(QStringLiteral("tips.ini"));
    if (!QFileInfo(installed).isFile()) return QString();
    // When the copy fails, the installed file is used directly, and the counter is then written
    // there.
    return QFile::copy(installed, kTipsFile) ? kTipsFile : installed;
}

void TIPOFDAY(const QString& cFile, bool lStartup) {
    // An empty name or a missing file shows nothing.
    if (cFile.isEmpty() || !QFileInfo(cFile).isFile()) return;
    const IniFile tips(cFile);
    bool show = tips.readInt(kOptions, kShowTip, 1) != 0;
    // At start-up, a ShowTip of 0 suppresses the dialog; a call that is not at start-up shows it
    // anyway.
    if (lStartup && !show) return;

    const int total = tips.readInt(kTotal, kTotal, 0);
    int n = tips.readInt(kNext, kTipNo, 0);
    // A missing tip shows "Error" rather than an empty field.
    const QString text = tips.read(kTips, tipKey(n), QStringLiteral("Error"));
    n = following(n, total);
    // The advanced number is stored before the dialog opens, so the counter has already moved
    // while the first tip is shown.
    tips.write(kNext, kTipNo, n);

    TApplication* app = OAPP();
    QDialog dlg(QApplication::activeWindow());
    dlg.setObjectName(QStringLiteral("TIP"));
    dlg.setWindowTitle(app ? app->cAppName + app->cVersion : msg::defaultTitle());
    if (app) dlg.setFont(app->oFont);

    auto* bitmap = new QLabel(&dlg);
    bitmap->setObjectName(QStringLiteral("bitmap100"));
    bitmap->setPixmap(images::pixmap(QStringLiteral("TIP"), QSize(48, 48)));
    bitmap->setFixedSize(48, 48);

    auto* heading = new QLabel(QStringLiteral("Truco del día"), &dlg);
    heading->setObjectName(QStringLiteral("label101"));
    QFont big = dlg.font();
    big.setBold(true);
    // A font set in pixels is enlarged in pixels, otherwise in points, by a factor of 1.4 in both
    // cases.
    if (big.pixelSize() > 0) {
        big.setPixelSize(qRound(big.pixelSize() * 1.4));
    } else {
        big.setPointSizeF(big.pointSizeF() * 1.4);
    }
    heading->setFont(big);

    auto* field = new QPlainTextEdit(text, &dlg);
    field->setObjectName(QStringLiteral("text103"));
    field->setReadOnly(true);
    field->setMinimumWidth(380);
    field->setFixedHeight(120);
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, QColor(0, 0, 128));
    field->setPalette(pal);

    auto* check = new QCheckBox(QStringLiteral("Mostrar la próxima vez que arranque el programa"), &dlg);
    check->setObjectName(QStringLiteral("check104"));
    check->setChecked(show);
    // The lambda captures tips and show by reference. Both are locals of TIPOFDAY and live until
    // after exec returns, so they outlast every signal the dialog can send.
    QObject::connect(check, &QCheckBox::toggled, &dlg, [&tips, &show](bool on) {
        show = on;
        tips.write(kOptions, kShowTip, on ? QStringLiteral("1") : QStringLiteral("0"));
    });

    auto* next = new QPushButton(QStringLiteral("S&iguiente"), &dlg);
    next->setObjectName(QStringLiteral("button105"));
    QObject::connect(next, &QPushButton::clicked, &dlg, [&tips, &n, field] {
        // Reads the counter from the file rather than n, shows the tip it points to, then stores
        // the following number both in n and in the file.
        const int current = tips.readInt(kNext, kTipNo, 0);
        QString shown = tips.read(kTips, tipKey(current));
        if (shown.isEmpty()) shown = QStringLiteral("error al leer el truco #Tips-121");
        field->setPlainText(shown);
        n = following(current, tips.readInt(kTotal, kTotal, 0));
        tips.write(kNext, kTipNo, n);
    });

    auto* quit = new QPushButton(QStringLiteral("&Salir"), &dlg);
    quit->setObjectName(QStringLiteral("button106"));
    quit->setDefault(true);
    QObject::connect(quit, &QPushButton::clicked, &dlg, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(bitmap, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->addWidget(heading);
    right->addWidget(field, 1);
    top->addLayout(right, 1);
    auto* line = new QFrame(&dlg);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(check, 1);
    bottom->addWidget(next);
    bottom->addWidget(quit);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addLayout(top, 1);
    layout->addWidget(line);
    layout->addLayout(bottom);

    dlg.adjustSize();
    DLGCENTER(&dlg);
    dlg.exec();

    // n is written once more on close, and only this write is checked for failure.
    if (!tips.write(kNext, kTipNo, n))
        MSGSTOP(QStringLiteral("Escribiendo al fichero de trucos"), QStringLiteral("error Tips-111"));
}
