#include "shell/workdialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/application.h"
#include "shell/helpers.h"
#include "shell/images.h"

WorkDialog::WorkDialog(const Look& look, const QString& fixedText, std::function<void(WorkDialog&)> work)
    : QDialog(OAPP() ? OAPP()->oWndMain.data() : nullptr), work_(std::move(work)) {
    setObjectName(look.name);
    setWindowTitle(look.title);
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
    if (TApplication* app = OAPP()) setFont(app->oFont);
    auto* layout = new QVBoxLayout(this);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("bitmap111"));
    image->setPixmap(images::pixmap(look.image, QSize(36, 36)));
    auto* fixed = new QLabel(fixedText, this);
    fixed->setObjectName(QStringLiteral("text99"));
    step_ = new QLabel(look.stepText, this);
    step_->setObjectName(look.stepName);
    meter_ = new QProgressBar(this);
    meter_->setObjectName(QStringLiteral("meter101"));
    meter_->setRange(0, 1);
    meter_->setValue(0);
    layout->addWidget(image, 0, Qt::AlignHCenter);
    layout->addWidget(fixed);
    layout->addWidget(step_);
    layout->addWidget(meter_);
    setMinimumWidth(360);
}

void WorkDialog::run() {
    adjustSize();
    if (TApplication* app = OAPP()) DLGCENTER(this, app->oWndMain);
    exec();
}

void WorkDialog::finish() {
    done_ = true;
    accept();
}

void WorkDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (started_ || !work_) return;
    started_ = true;
    QTimer::singleShot(0, this, [this] {
        QCoreApplication::processEvents();
        work_(*this);
        done_ = true;
        accept();
    });
}

void WorkDialog::reject() {
    if (done_) QDialog::reject();
}

void WorkDialog::closeEvent(QCloseEvent* event) {
    if (!done_) event->ignore();
}
