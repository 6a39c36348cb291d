/*
 * Shows recorded report pages in a window where the user can page through them, zoom, print a
 * range or save them as PDF. TPreview owns the page device and two PageView controls, which draw
 * pages with drawPage inside rectangles worked out by layoutPages. While zoomed, the scroll
 * position is kept as an origin in tenths of the scaled sheet: scroll bars and keys set it, and
 * PageView::sheetRect turns it into an offset. Printing goes through PrintRangeDialog and
 * pagesToPrint to printPages. RPREVIEW opens at most one preview, tracked by a guarded static
 * pointer, and for a modal device waits in a local event loop until the window is destroyed.
 */
#include "reports/preview.h"

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "reports/pdf.h"
#include "shell/application.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "ui/bitmaps.h"

// The preview's images live in the static library; they are registered before anything looks images
// up by name (the lookup indexes the compiled-in images once).
[[maybe_unused]] static const int reportImages = [] {
    Q_INIT_RESOURCE(reports);
    return 0;
}();

namespace reports {

namespace {

// One guarded pointer for the whole program: QPointer turns null when the window is deleted, so
// current() never returns a deleted preview.
QPointer<TPreview>& openPreview() {
    static QPointer<TPreview> w;
    return w;
}

QIcon toolImage(const QString& name) {
    return QIcon(QPixmap::fromImage(
        ui::resourceImage(name).scaled(36, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

QString withoutAmpersand(QString s) {
    return s.remove(QLatin1Char('&'));
}

// The magnifier cursor is the LUPA image at 32 pixels with its hot spot at (12, 12); a cross
// cursor is used when the image cannot be found.
QCursor lupa() {
    const QImage img = ui::resourceImage(QStringLiteral("LUPA"));
    if (img.isNull()) return QCursor(Qt::CrossCursor);
    return QCursor(QPixmap::fromImage(img.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)), 12,
                   12);
}

int& beepCount() {
    static int n = 0;
    return n;
}

}  // namespace

void beep() {
    ++beepCount();
    QApplication::beep();
}

int beeps() {
    return beepCount();
}

// --- layout --------------------------------------------------------------------------------------------

PreviewLayout layoutPages(int W, int H, bool zoomed, int factor, bool twoPages, bool landscape,
                          bool largeFonts) {
    PreviewLayout l;
    // Pixels kept free at the bottom of the area: 90, or 110 with large fonts.
    const int reserve = 10 + (largeFonts ? 100 : 80);
    if (!twoPages) {
        // Half-width factor: an unzoomed portrait page gets 0.4 of the usable height on each side
        // of the centre, so it is 0.8 as wide as high; a landscape page gets twice that; a zoomed
        // page spans 0.94 of the width.
        const double F = zoomed ? 0.47 : (landscape ? 0.8 : 0.4);
        const int U = zoomed ? W - 20 : W;
        // Zoomed above factor 1, which is when setRanges gives the horizontal bar a range, 20 more
        // pixels come off the bottom; zoomed, U likewise drops 20 pixels on the right.
        const int B = H - (zoomed && factor > 1 ? 20 : 0) - reserve;
        const double D = zoomed ? U * F : (B - 60) * F;
        const int left = std::max(int(U / 2 - D), 10);
        const int right = std::min(int(U / 2 + D), U - 20);
        // Example: W 1000, H 800, unzoomed portrait, normal fonts: B = 710 and D = 260, so the
        // page spans x 240 to 760 and y 60 to 710.
        l.first = QRect(QPoint(left, 60), QPoint(right, B));
    } else {
        const int B = H - reserve;
        // Each page is centred on a quarter of the width. Example: W 1000, H 800 gives D =
        // min(260, 235) = 235, so the pages lie at x 15 to 485 and 515 to 985.
        const double D = std::min((B - 60) * 0.4, (W - 60) / 4.0);
        l.first = QRect(QPoint(int(W / 4 - D), 60), QPoint(int(W / 4 + D), B));
        l.second = l.first.translated(W / 2, 0);
    }
    return l;
}

// choice follows the dialog's options: 2 is the current page, 3 is from..to clipped to 1..count,
// and anything else is every page. With 5 pages, choice 3 over 0..9 gives 0 to 4, and 4..2 gives
// nothing.
QVector<int> pagesToPrint(int choice, int current, int from, int to, int count) {
    QVector<int> pages;
    int first = 1, last = count;
    if (choice == 2) {
        first = last = current;
    } else if (choice == 3) {
        first = std::max(1, from);
        last = std::min(count, to);
    }
    for (int n = first; n <= last; ++n)
        if (n >= 1 && n <= count) pages.append(n - 1);
    return pages;
}

// --- page control --------------------------------------------------------------------------------------

PageView::PageView(TPreview* preview, int index, QWidget* parent)
    : QWidget(parent), preview_(preview), index_(index) {
    // Only index 1 is the zoomable page; any other index acts as the second of two pages.
    setObjectName(index == 1 ? QStringLiteral("page1") : QStringLiteral("page2"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(lupa());
}

void PageView::setPage(int page) {
    page_ = page;
    update();
}

void PageView::setZoom(bool on, int factor) {
    zoomed_ = on;
    // The factor is kept within 1..9, the choices of the menu and the list. Leaving zoom drops the
    // origin, so the next zoom starts at the top-left corner.
    factor_ = std::clamp(factor, 1, 9);
    if (!on) origin_ = QPointF();
    update();
}

// Tenths: 10 is a whole scaled sheet in each direction, so x 5 asks for the page from half its
// width onwards.
void PageView::setOrigin(QPointF tenths) {
    origin_ = tenths;
    update();
}

QRectF PageView::sheetRect() const {
    const Document& doc = preview_->document();
    if (page_ < 0 || page_ >= int(doc.pages.size())) return QRectF();
    const QSizeF paper = doc.pages[size_t(page_)].geometry.paper;
    if (paper.isEmpty()) return QRectF();
    const QRectF area = QRectF(rect()).adjusted(0, 0, -6, -6);  // room for the shadow
    if (!zoomed_) {
        // Unzoomed, the whole sheet fits the area, centred across and at the top. Example: an area
        // of 514 by 644 and a 4960 by 7016 sheet give s = min(0.104, 0.092) = 0.092, a page of 455
        // by 644, and a left edge at about 29.
        const qreal s = std::min(area.width() / paper.width(), area.height() / paper.height());
        const QSizeF size = paper * s;
        return QRectF(QPointF(area.left() + (area.width() - size.width()) / 2, area.top()), size);
    }
    const qreal s = area.width() * factor_ / paper.width();
    const QSizeF size = paper * s;
    // The origin moves the page; it never leaves empty room past the page's far edges.
    qreal x = -origin_.x() / 10.0 * size.width();
    qreal y = -origin_.y() / 10.0 * size.height();
    // Example: an area 500 wide at factor 2 makes the sheet 1000 wide. Origin x 5 gives -500;
    // origin 8 gives -800, which is clamped to -500 so the right edge meets the area's. A sheet no
    // larger than the area is not moved.
    x = size.width() > area.width() ? std::clamp(x, area.width() - size.width(), 0.0) : 0;
    y = size.height() > area.height() ? std::clamp(y, area.height() - size.height(), 0.0) : 0;
    return QRectF(QPointF(x, y), size);
}

void PageView::paintEvent(QPaintEvent*) {
    const Document& doc = preview_->document();
    if (page_ < 0 || page_ >= int(doc.pages.size())) return;
    QPainter p(this);
    const QRectF sheet = sheetRect();
    // The grey shadow is drawn 5 pixels down and right, then the page over it, then a one-pixel
    // black frame; the 6 pixels that sheetRect keeps free hold the shadow.
    p.fillRect(sheet.translated(5, 5), QColor(96, 96, 96));
    drawPage(p, doc.pages[size_t(page_)], sheet);
    p.setPen(Qt::black);
    p.drawRect(sheet.adjusted(0, 0, -1, -1));
}

// On the first page a double click toggles zoom. On the second, if it shows a page, that page
// becomes the current one and is shown zoomed on its own.
void PageView::mouseDoubleClickEvent(QMouseEvent*) {
    if (index_ == 1)
        preview_->ToggleZoom();
    else if (page_ >= 0)
        preview_->ShowSecond();
}

void PageView::keyPressEvent(QKeyEvent* e) {
    TPreview& w = *preview_;
    // Unzoomed, the keys move between pages; zoomed, they move the view over the page through the
    // scroll bars.
    if (!w.zoomed()) {
        switch (e->key()) {
            case Qt::Key_Home:
                w.First();
                return;
            case Qt::Key_End:
                w.Last();
                return;
            case Qt::Key_PageUp:
                w.Previous();
                return;
            case Qt::Key_PageDown:
                w.Next();
                return;
            default:
                break;
        }
    } else {
        switch (e->key()) {
            case Qt::Key_Up:
                w.scrollVertical(-1);
                return;
            case Qt::Key_Down:
                w.scrollVertical(1);
                return;
            case Qt::Key_PageUp:
                w.scrollVertical(-1, true);
                return;
            case Qt::Key_PageDown:
                w.scrollVertical(1, true);
                return;
            case Qt::Key_Left:
                w.scrollHorizontal(-1);
                return;
            case Qt::Key_Right:
                w.scrollHorizontal(1);
                return;
            case Qt::Key_Home:
                w.scrollHome();
                return;
            case Qt::Key_End:
                w.scrollEnd();
                return;
            default:
                break;
        }
    }
    QWidget::keyPressEvent(e);
}

void PageView::wheelEvent(QWheelEvent* e) {
    TPreview& w = *preview_;
    // Only the vertical wheel counts; a purely horizontal turn returns without accepting the
    // event.
    const int delta = e->angleDelta().y();
    if (delta == 0) return;
    // Holding the middle button makes the step big: to the first or last page when unzoomed, a
    // tenth of the bar's range when zoomed. A positive delta (the wheel turned away) goes back or
    // up.
    const bool big = e->buttons() & Qt::MiddleButton;
    const bool away = delta > 0;
    if (!w.zoomed()) {
        if (big)
            away ? w.First() : w.Last();
        else
            away ? w.Previous() : w.Next();
    } else {
        w.scrollVertical(away ? -1 : 1, big);
    }
    e->accept();
}

// --- the window ----------------------------------------------------------------------------------------

TPreview::TPreview(std::shared_ptr<PageDevice> device, const QString& pdfFile, QWidget* parent)
    : QMainWindow(parent), device_(std::move(device)), pdfFile_(pdfFile) {
    setObjectName(QStringLiteral("RPREVIEW"));
    setWindowTitle(device_->docName());
    if (TApplication* app = OAPP()) {
        setWindowIcon(app->oIcon);
        setFont(app->oFont);
    }
    // area_ is the grey surface under the toolbar that holds both page controls and both scroll
    // bars; relayout places all of them by hand.
    area_ = new QWidget(this);
    area_->setAutoFillBackground(true);
    QPalette pal = area_->palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    area_->setPalette(pal);
    setCentralWidget(area_);
    page1_ = new PageView(this, 1, area_);
    page2_ = new PageView(this, 2, area_);
    page2_->hide();
    vbar_ = new QScrollBar(Qt::Vertical, area_);
    hbar_ = new QScrollBar(Qt::Horizontal, area_);
    vbar_->setObjectName(QStringLiteral("vscroll"));
    hbar_->setObjectName(QStringLiteral("hscroll"));
    // A drag of the vertical bar becomes the vertical origin, because sliderPosition already holds
    // the dragged-to position when the action is reported. Position 1 is the top. With vertRes()
    // 7016 and a range of 1..20, step = 350, so position 11 gives offset 3500 and origin y of
    // about 5.
    connect(vbar_, &QScrollBar::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove) {
            const int res = std::max(1, device_->vertRes());
            const int step = res / std::max(1, vbar_->maximum());
            const int offset = std::clamp(step * (vbar_->sliderPosition() - 1), 0, res);
            QPointF o = page1_->origin();
            o.setY(double(offset) / res * 10);
            page1_->setOrigin(o);
        }
    });
    connect(hbar_, &QScrollBar::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove) {
            const int res = std::max(1, device_->horzRes());
            const int step = res / std::max(1, hbar_->maximum());
            const int offset = std::clamp(step * (hbar_->sliderPosition() - 1), 0, res);
            QPointF o = page1_->origin();
            o.setX(double(offset) / res * 10);
            page1_->setOrigin(o);
        }
    });

    // The menu and toolbar must exist before showPage, which writes the page label, and before the
    // factor actions and the list are set just below.
    buildMenu();
    buildToolbar();
    statusBar()->addWidget(new QLabel(QStringLiteral("  Previsualizar"), this));

    showPage(1);
    setRanges();
    // Factor 1 ticked, not zoomed.
    menuFactors_[0]->setChecked(true);
    combo_->setCurrentIndex(0);
    // Registered only once the window is fully built; RPREVIEW refuses a second preview while this
    // pointer is set.
    openPreview() = this;
}

TPreview::~TPreview() {
    if (openPreview() == this) openPreview() = nullptr;
}

TPreview* TPreview::current() {
    return openPreview().data();
}

// Judged by the first page alone; a square sheet counts as landscape.
bool TPreview::landscape() const {
    const Document& doc = document();
    if (doc.pages.empty()) return false;
    const QSizeF paper = doc.pages.front().geometry.paper;
    return paper.width() >= paper.height();
}

QString TPreview::pageLabel() const {
    return label_ ? label_->text() : QString();
}

void TPreview::buildMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Archivo"));
    QAction* print = file->addAction(QStringLiteral("&Imprimir"), this, &TPreview::Print);
    print->setStatusTip(QString::fromUtf8("Imprimir la página actual"));
    file->addSeparator();
    file->addAction(QStringLiteral("&Salir"), this, &QWidget::close)
        ->setStatusTip(QString::fromUtf8("Salir de la previsualización"));

    QMenu* page = menuBar()->addMenu(QString::fromUtf8("&Página"));
    page->addAction(QStringLiteral("&Primera"), this, &TPreview::First)
        ->setStatusTip(QString::fromUtf8("Ir a la primera página"));
    page->addAction(QStringLiteral("&Anterior"), this, &TPreview::Previous)
        ->setStatusTip(QString::fromUtf8("Ir a la página anterior"));
    page->addAction(QStringLiteral("&Siguiente"), this, &TPreview::Next)
        ->setStatusTip(QString::fromUtf8("Ir a la página siguiente"));
    page->addAction(QStringLiteral("&Ultima"), this, &TPreview::Last)
        ->setStatusTip(QString::fromUtf8("Ir a la última página"));
    page->addSeparator();
    menuZoom_ = page->addAction(QStringLiteral("&Zoom"), this, &TPreview::ZoomIn);
    menuZoom_->setStatusTip(QStringLiteral("Hacer zoom"));
    menuNormal_ = page->addAction(QStringLiteral("&Normal"), this, &TPreview::ZoomOut);
    menuNormal_->setStatusTip(QStringLiteral("Deshacer zoom"));
    menuNormal_->setEnabled(false);
    QMenu* factors = page->addMenu(QStringLiteral("&Factor"));
    factors->menuAction()->setStatusTip(QStringLiteral("Ajustar el factor de zoom"));
    // The group makes the nine factor actions exclusive, so ticking one unticks the rest;
    // menuFactors_[n - 1] is factor n.
    auto* group = new QActionGroup(this);
    for (int n = 1; n <= 9; ++n) {
        QAction* a = factors->addAction(QStringLiteral("&%1").arg(n), this, [this, n] { SetFactor(n); });
        a->setCheckable(true);
        a->setStatusTip(QStringLiteral("Factor %1").arg(n));
        group->addAction(a);
        menuFactors_.append(a);
    }
    page->addSeparator();
    menuTwo_ = page->addAction(QString::fromUtf8("Dos &páginas"), this, &TPreview::TwoPages);
    menuTwo_->setStatusTip(QString::fromUtf8("Previsualización en dos páginas"));
    menuOne_ = page->addAction(QString::fromUtf8("Una &página"), this, &TPreview::OnePage);
    menuOne_->setStatusTip(QString::fromUtf8("Previsualización en una página"));
    menuOne_->setEnabled(false);
}

void TPreview::buildToolbar() {
    QToolBar* bar = addToolBar(QStringLiteral("Previsualizar"));
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    bar->setIconSize(QSize(36, 36));
    bar->setMinimumHeight(44);
    auto button = [&](const QString& image, const QString& tip, const QString& status, auto slot) {
        QAction* a = bar->addAction(toolImage(image), tip, this, slot);
        a->setObjectName(image);
        a->setStatusTip(status);
        if (QWidget* w = bar->widgetForAction(a)) w->setFixedSize(38, 40);
        return a;
    };
    button(QStringLiteral("REP_TOP"), QStringLiteral("Primera"), QString::fromUtf8("Ir a la primera página"),
           &TPreview::First);
    button(QStringLiteral("REP_PREVIOUS"), QStringLiteral("Anterior"),
           QString::fromUtf8("Ir a la página anterior"), &TPreview::Previous);
    button(QStringLiteral("REP_NEXT"), QStringLiteral("Siguiente"),
           QString::fromUtf8("Ir a la página siguiente"), &TPreview::Next);
    button(QStringLiteral("REP_BOTTOM"), QStringLiteral("Ultima"), QString::fromUtf8("Ir a la última página"),
           &TPreview::Last);
    bar->addSeparator();
    zoomButton_ = button(QStringLiteral("REP_ZOOM"), QStringLiteral("Zoom"), QStringLiteral("Hacer zoom"),
                         &TPreview::ToggleZoom);
    twoButton_ = button(QStringLiteral("REP_TWO_PAGES"), withoutAmpersand(QString::fromUtf8("Dos &páginas")),
                        QString::fromUtf8("Previsualización en dos páginas"), &TPreview::ToggleTwoPages);
    bar->addSeparator();
    button(QStringLiteral("REP_PRINTER"), QStringLiteral("Imprimir"),
           QString::fromUtf8("Imprimir la página actual"), &TPreview::Print);
    button(QStringLiteral("REP_PDF"), QStringLiteral("Generar PDF"), QString(), &TPreview::Pdf);
    bar->addSeparator();
    button(QStringLiteral("REP_EXIT"), QStringLiteral("Salir"),
           QString::fromUtf8("Salir de la previsualización"), &QWidget::close);
    bar->addSeparator();

    // Page label, factor label and factor list at their own places on the bar.
    // Places as on the original bar, widened where this font needs more room.
    label_ = new QLabel(bar);
    label_->setObjectName(QStringLiteral("pageLabel"));
    const QFontMetrics fm(label_->font());
    // Wide enough for four-digit page numbers with their total, and never narrower than 120.
    const int labelWidth =
        std::max(120, fm.horizontalAdvance(QString::fromUtf8("Página número: 9999 / 9999")));
    label_->setGeometry(440, 10, labelWidth, std::max(19, fm.height()));
    auto* factorLabel = new QLabel(QStringLiteral("Factor:"), bar);
    // The factor label starts at 600, or 20 pixels past the page label, whichever lies further
    // right.
    const int factorLeft = std::max(600, 440 + labelWidth + 20);
    factorLabel->setGeometry(factorLeft, 10, std::max(45, fm.horizontalAdvance(factorLabel->text()) + 5),
                             std::max(15, fm.height()));
    combo_ = new QComboBox(bar);
    combo_->setObjectName(QStringLiteral("factor"));
    for (int n = 1; n <= 9; ++n) combo_->addItem(QString::number(n));
    combo_->setGeometry(factorLabel->geometry().right() + 5, 6, std::max(45, combo_->sizeHint().width()),
                        combo_->sizeHint().height());
    // activated is sent only for the user's own choice, so the setCurrentIndex calls in ZoomOut
    // and SetFactor do not call SetFactor again.
    connect(combo_, &QComboBox::activated, this, [this](int i) { SetFactor(i + 1); });
}

void TPreview::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // The layout needs the real window size, which is known once the window is shown; the focus
    // goes to the first page so the keys work at once.
    relayout();
    page1_->setFocus();
}

void TPreview::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    relayout();
}

void TPreview::closeEvent(QCloseEvent* e) {
    // The pages go with the window; the device is ended (its sheet back in its first orientation).
    device_->end();
    // Also cleared here: with WA_DeleteOnClose the window is deleted only later, and this way
    // current() is null as soon as the window closes.
    if (openPreview() == this) openPreview() = nullptr;
    QMainWindow::closeEvent(e);
}

void TPreview::relayout() {
    if (!area_) return;
    // The layout is worked out for the whole client area under the menu, as the toolbar is part of it;
    // the page controls live in the area under the toolbar.
    const int top = menuBar()->isVisible() ? menuBar()->height() : 0;
    const int W = width();
    const int H = height() - top;
    // shift is where area_ starts within the client area under the menu; the layout's rectangles
    // are moved by it into area_'s coordinates.
    const QPoint shift = area_->mapTo(this, QPoint(0, 0)) - QPoint(0, top);
    const PreviewLayout l = layoutPages(W, H, zoomed_, factor_, two_, landscape());
    page1_->setGeometry(l.first.translated(-shift));
    if (two_) {
        page2_->setGeometry(l.second.translated(-shift));
        page2_->show();
    } else {
        page2_->hide();
    }
    // The bars sit along the right and bottom edges of area_ and are shown only when setRanges
    // gave them a range.
    const int sb = vbar_->sizeHint().width();
    const int hb = hbar_->sizeHint().height();
    vbar_->setGeometry(area_->width() - sb, 0, sb, area_->height() - hb);
    hbar_->setGeometry(0, area_->height() - hb, area_->width() - sb, hb);
    vbar_->setVisible(vbar_->maximum() > 0);
    hbar_->setVisible(hbar_->maximum() > 0);
    page1_->setFocus();
}

// n is 1-based. The second control shows page n, 0-based, only in two-page mode and only when that
// page exists; -1 makes it draw nothing. The label reads "Página número: 3 / 7", or leaves out the
// total for a single page.
void TPreview::showPage(int n) {
    page_ = n;
    page1_->setPage(n - 1);
    page2_->setPage(two_ && n < pageCount() ? n : -1);
    const int count = pageCount();
    QString text = QString::fromUtf8("Página número: ") + QString::number(n);
    if (count > 1) text += QStringLiteral(" / ") + QString::number(count);
    label_->setText(text);
}

bool TPreview::First() {
    // At the first page the move is refused: the comma operator beeps, then returns false.
    if (page_ <= 1) return beep(), false;
    showPage(1);
    return true;
}

bool TPreview::Previous() {
    if (page_ <= 1) return beep(), false;
    showPage(page_ - 1);
    return true;
}

bool TPreview::Next() {
    if (page_ >= pageCount()) return beep(), false;
    showPage(page_ + 1);
    return true;
}

bool TPreview::Last() {
    if (page_ >= pageCount()) return beep(), false;
    showPage(pageCount());
    return true;
}

void TPreview::setRanges() {
    // Unzoomed, both bars get range 0 and hide. Zoomed, the vertical bar runs 1..20 times the
    // factor, so factor 3 gives 1..60. The horizontal bar gets a range only above factor 1, since
    // at factor 1 the sheet is exactly as wide as the area.
    if (!zoomed_) {
        vbar_->setRange(0, 0);
        hbar_->setRange(0, 0);
    } else {
        vbar_->setRange(1, 20 * factor_);
        if (factor_ > 1)
            hbar_->setRange(1, 20 * factor_);
        else
            hbar_->setRange(0, 0);
    }
    vbar_->setVisible(vbar_->maximum() > 0);
    hbar_->setVisible(hbar_->maximum() > 0);
}

void TPreview::ZoomIn() {
    // Zoom shows the first control alone, so two-page mode ends first.
    if (two_) OnePage();
    zoomed_ = true;
    zoomButton_->setIcon(toolImage(QStringLiteral("REP_UNZOOM")));
    zoomButton_->setToolTip(QStringLiteral("Normal"));
    zoomButton_->setStatusTip(QStringLiteral("Deshacer zoom"));
    menuZoom_->setEnabled(false);
    menuNormal_->setEnabled(true);
    setRanges();
    // Bars and origin start at the top-left corner; relayout then gives the page control its
    // zoomed rectangle.
    vbar_->setValue(vbar_->minimum());
    hbar_->setValue(hbar_->minimum());
    page1_->setZoom(true, factor_);
    page1_->setOrigin(QPointF(0, 0));
    relayout();
}

void TPreview::ZoomOut() {
    zoomed_ = false;
    zoomButton_->setIcon(toolImage(QStringLiteral("REP_ZOOM")));
    zoomButton_->setToolTip(QStringLiteral("Zoom"));
    zoomButton_->setStatusTip(QStringLiteral("Hacer zoom"));
    menuZoom_->setEnabled(true);
    menuNormal_->setEnabled(false);
    page1_->setZoom(false, 1);
    factor_ = 1;
    menuFactors_[0]->setChecked(true);
    combo_->setCurrentIndex(0);
    setRanges();
    relayout();
}

void TPreview::ToggleZoom() {
    zoomed_ ? ZoomOut() : ZoomIn();
}

void TPreview::SetFactor(int n) {
    n = std::clamp(n, 1, 9);
    factor_ = n;
    menuFactors_[n - 1]->setChecked(true);
    combo_->setCurrentIndex(n - 1);
    page1_->setZoom(page1_->zoomed(), n);
    if (!zoomed_) {  // any factor zooms in, 1 too
        ZoomIn();
        return;
    }
    if (zoomed_) setRanges();
    relayout();
}

bool TPreview::TwoPages() {
    if (two_) return true;
    // Two pages are refused with a beep for a one-page or landscape report. Zoom ends first, as
    // two pages are never shown zoomed.
    if (pageCount() <= 1 || landscape()) return beep(), false;
    if (zoomed_) ZoomOut();
    two_ = true;
    twoButton_->setIcon(toolImage(QStringLiteral("REP_ONE_PAGE")));
    twoButton_->setToolTip(withoutAmpersand(QString::fromUtf8("Una &página")));
    twoButton_->setStatusTip(QString::fromUtf8("Previsualización en una página"));
    menuTwo_->setEnabled(false);
    menuOne_->setEnabled(true);
    showPage(page_);
    update();
    relayout();
    return true;
}

void TPreview::OnePage() {
    two_ = false;
    twoButton_->setIcon(toolImage(QStringLiteral("REP_TWO_PAGES")));
    twoButton_->setToolTip(withoutAmpersand(QString::fromUtf8("Dos &páginas")));
    twoButton_->setStatusTip(QString::fromUtf8("Previsualización en dos páginas"));
    menuTwo_->setEnabled(true);
    menuOne_->setEnabled(false);
    showPage(page_);
    update();
    relayout();
}

void TPreview::ToggleTwoPages() {
    two_ ? OnePage() : void(TwoPages());
}

void TPreview::ShowSecond() {
    // Acts only when the second control shows a page. The order matters: ZoomIn then leaves
    // two-page mode and zooms the new current page.
    const int page = page2_->page();
    if (page < 0) return;
    showPage(page + 1);
    ZoomIn();
}

// Nothing happens when the bar has no range or is already at its end in that direction. setValue
// is no user action and sends no actionTriggered, so the origin is set here. Example: horzRes()
// 4960 and a range of 1..40 give step 124; from position 1 by +1, the offset is 124 and origin x
// is 0.25.
void TPreview::moveBar(QScrollBar* bar, int move, bool vertical) {
    if (bar->maximum() == 0) return;
    const int pos = bar->value();
    if (move < 0 && pos <= bar->minimum()) return;
    if (move > 0 && pos >= bar->maximum()) return;
    const int res = std::max(1, vertical ? device_->vertRes() : device_->horzRes());
    const int step = res / bar->maximum();
    const int offset = std::clamp(step * (pos + move - 1), 0, res);
    bar->setValue(std::clamp(pos + move, bar->minimum(), bar->maximum()));
    QPointF o = page1_->origin();
    (vertical ? o.ry() : o.rx()) = double(offset) / res * 10;
    page1_->setOrigin(o);
}

void TPreview::scrollVertical(int lines, bool pages) {
    // A page step is a tenth of the range, at least 1: 2 steps at factor 1, 6 at factor 3.
    const int move = pages ? lines * std::max(1, vbar_->maximum() / 10) : lines;
    moveBar(vbar_, move, true);
}

void TPreview::scrollHorizontal(int lines, bool pages) {
    const int move = pages ? lines * std::max(1, hbar_->maximum() / 10) : lines;
    moveBar(hbar_, move, false);
}

void TPreview::scrollHome() {
    vbar_->setValue(vbar_->minimum());
    hbar_->setValue(hbar_->minimum());
    page1_->setOrigin(QPointF(0, 0));
}

void TPreview::scrollEnd() {
    vbar_->setValue(vbar_->maximum());
    hbar_->setValue(hbar_->maximum());
    // 8 tenths in both directions; sheetRect clamps the offset so no room is left past the sheet's
    // far edges.
    page1_->setOrigin(QPointF(8, 8));
}

bool TPreview::PrintRange(int choice, int from, int to) {
    QPrinter* printer = device_->printer();
    // Stops with the no-printer message when the device has no printer or printing can go nowhere.
    if (!printer || !printerReady(*printer)) {
        MSGSTOP(noPrinterText());
        return false;
    }
    const QVector<int> pages = pagesToPrint(choice, page_, from, to, pageCount());
    // The wait cursor lives only inside the lambda, so it is gone before any message box appears.
    const bool ok = [&] {
        WaitCursor wait;
        return printPages(document(), *printer, pages);
    }();
    if (!ok) MSGSTOP(QStringLiteral("No se ha podido imprimir el informe."));
    return ok;
}

void TPreview::Print() {
    // A one-page report prints without the dialog; choice 1 means every page, here the only one.
    if (pageCount() <= 1) {
        PrintRange(1, 1, 1);
        return;
    }
    PrintRangeDialog dlg(pageCount(), this);
    DLGCENTER(&dlg, this);
    if (dlg.exec() == QDialog::Accepted) PrintRange(dlg.choice(), dlg.from(), dlg.to());
}

void TPreview::Pdf() {
    SAVEASPDF(pdfFile_, document());
}

// --- the range dialog ----------------------------------------------------------------------------------

PrintRangeDialog::PrintRangeDialog(int pages, QWidget* parent) : QDialog(parent), pages_(pages) {
    setObjectName(QStringLiteral("RPT_PRINT_ES"));
    setWindowTitle(QString::fromUtf8("Impresión"));
    auto* box = new QGroupBox(QString::fromUtf8("Rango de Impresión"), this);
    auto* grid = new QGridLayout(box);
    const char* captions[3] = {"&Todas las páginas", "&Página actual", "&Indicar páginas"};
    for (int i = 0; i < 3; ++i) {
        options_[i] = new QRadioButton(QString::fromUtf8(captions[i]), box);
        options_[i]->setObjectName(QString::number(103 + i));
        grid->addWidget(options_[i], i, 0, 1, 4);
    }
    options_[0]->setChecked(true);
    from_ = new QLineEdit(box);
    to_ = new QLineEdit(box);
    from_->setObjectName(QStringLiteral("106"));
    to_->setObjectName(QStringLiteral("107"));
    picture::bind(from_, QStringLiteral("@K 99999"));
    picture::bind(to_, QStringLiteral("@K 99999"));
    from_->setText(QStringLiteral("1"));
    to_->setText(QString::number(pages));
    auto* fromLabel = new QLabel(QStringLiteral("&Desde:"), box);
    auto* toLabel = new QLabel(QStringLiteral("&Hasta:"), box);
    fromLabel->setBuddy(from_);
    toLabel->setBuddy(to_);
    grid->addWidget(fromLabel, 3, 0);
    grid->addWidget(from_, 3, 1);
    grid->addWidget(toLabel, 3, 2);
    grid->addWidget(to_, 3, 3);
    // The fields can be edited only while the third option is chosen; every option's toggle checks
    // this again.
    auto enable = [this] {
        const bool on = options_[2]->isChecked();
        from_->setEnabled(on);
        to_->setEnabled(on);
    };
    for (QRadioButton* r : options_) connect(r, &QRadioButton::toggled, this, enable);
    enable();
    // The filter watches focus leaving the fields, so the focus can be kept in a field whose value
    // is refused.
    from_->installEventFilter(this);
    to_->installEventFilter(this);

    auto* ok = ok_ = new QPushButton(QStringLiteral("&Aceptar"), this);
    auto* cancel = cancel_ = new QPushButton(QStringLiteral("&Cancelar"), this);
    ok->setObjectName(QStringLiteral("101"));
    cancel->setObjectName(QStringLiteral("102"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &PrintRangeDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(buttons);
}

QRadioButton* PrintRangeDialog::option(int n) const {
    return n >= 1 && n <= 3 ? options_[n - 1] : nullptr;
}

int PrintRangeDialog::choice() const {
    for (int i = 0; i < 3; ++i)
        if (options_[i]->isChecked()) return i + 1;
    return 1;
}

int PrintRangeDialog::from() const {
    // Text that is not a number reads as 0, which acceptsFrom and rangeError refuse.
    return from_->text().trimmed().toInt();
}

int PrintRangeDialog::to() const {
    return to_->text().trimmed().toInt();
}

// Each field is judged against the other's current value. With 10 pages, from 4 and to 2 are both
// refused, while from 4 and to 12 refuse only the second.
bool PrintRangeDialog::acceptsFrom(int n) const {
    return n >= 1 && n <= to();
}

bool PrintRangeDialog::acceptsTo(int n) const {
    return n >= from() && n <= pages_;
}

bool PrintRangeDialog::fieldAccepts(QLineEdit* field) const {
    const int n = field->text().trimmed().toInt();
    return field == from_ ? acceptsFrom(n) : acceptsTo(n);
}

QString PrintRangeDialog::rangeError() const {
    // Checked only for the third option, in this order: from below 1, from above to, to above the
    // page count. Example: from 3 and to 12 with 10 pages gives the third message.
    if (choice() != 3) return QString();
    const int a = from(), b = to();
    if (a < 1) return QString::fromUtf8("La página \"Desde\" tiene que ser 1 o mayor.");
    if (a > b)
        return QString::fromUtf8("La página \"Desde\" (%1) es mayor que la página \"Hasta\" (%2).")
            .arg(a)
            .arg(b);
    if (b > pages_)
        return QString::fromUtf8(
                   "La página \"Hasta\" (%1) es mayor que el número de páginas del informe (%2).")
            .arg(b)
            .arg(pages_);
    return QString();
}

void PrintRangeDialog::refuseLeaving(QLineEdit* field, bool byMouse) {
    // Runs once the focus has moved. Nothing happens when the dialog is hidden, the field is
    // disabled or its value is accepted.
    if (!isVisible() || !field->isEnabled() || fieldAccepts(field)) return;
    // A click on Aceptar or Cancelar is theirs to answer (Aceptar says what is wrong).
    QWidget* now = QApplication::focusWidget();
    if (now == field || (byMouse && (now == ok_ || now == cancel_))) return;
    beep();
    // refused_ remembers the last refused field so that accept() can send the focus back to it.
    refused_ = field;
    focusBack(field);
}

void PrintRangeDialog::focusBack(QLineEdit* field) {
    // returning_ is set only around the focus move, so the FocusOut this causes on another field
    // is not judged.
    returning_ = true;
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    returning_ = false;
}

bool PrintRangeDialog::eventFilter(QObject* watched, QEvent* event) {
    // Only the two fields' FocusOut counts, and not while focusBack is moving the focus.
    if ((watched == from_ || watched == to_) && event->type() == QEvent::FocusOut && !returning_) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // The focus leaving with the window (a message on top, another program) is no refusal.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            auto* field = static_cast<QLineEdit*>(watched);
            // Judged once the focus has arrived where it was going. Putting it back does not check
            // the field it leaves then: two refused fields would send it to and fro for ever.
            const bool byMouse = reason == Qt::MouseFocusReason;
            QMetaObject::invokeMethod(
                this, [this, field, byMouse] { refuseLeaving(field, byMouse); }, Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PrintRangeDialog::accept() {
    // On an error the dialog stays open. The message is shown, and the focus goes to the last
    // refused field if it is still refused, else to from if from is refused, else to to. Example:
    // with from 5 and to 3, from is refused, so it gets the focus.
    const QString error = rangeError();
    if (error.isEmpty()) {
        QDialog::accept();
        return;
    }
    MSGSTOP(error);
    focusBack(refused_ && !fieldAccepts(refused_) ? refused_ : !fieldAccepts(from_) ? from_ : to_);
}

}  // namespace reports

// Does nothing without a device, and only one preview may be open at a time.
void RPREVIEW(std::shared_ptr<reports::PageDevice> oDevice, const QString& cPdfFile) {
    using reports::TPreview;
    if (!oDevice) return;
    if (TPreview::current()) {
        MSGSTOP(QString::fromUtf8("Ya se está ejecutando una ventana de previsualización"));
        return;
    }
    const bool modal = oDevice->lPrvModal;
    // WA_DeleteOnClose deletes the window after it closes; when modal, that deletion sends
    // destroyed and ends the waiting loop below.
    auto* w = new TPreview(oDevice, cPdfFile);
    w->setAttribute(Qt::WA_DeleteOnClose);
    QWidget* main = OAPP() ? static_cast<QWidget*>(OAPP()->oWndMain.data()) : nullptr;
    DLGCENTER(w, main);
    // Opened from a modal dialog (the shopping list, the listing after an import), a plain window would
    // be blocked by it and take no input at all: the preview goes modal over whatever is modal now.
    // A preview that waits for its closing is modal anyway, as nothing else may be used meanwhile.
    if (modal || QApplication::activeModalWidget()) w->setWindowModality(Qt::ApplicationModal);
    if (!modal) {
        w->showMaximized();
        return;
    }
    // The main window hides while the preview is open; closing the preview, then the only window
    // shown, must not end the program.
    const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const bool mainShown = main && main->isVisible();
    if (mainShown) main->hide();
    QEventLoop loop;
    // The loop ends when the window is destroyed, not merely closed, so the window is gone by the
    // time RPREVIEW returns.
    QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    w->showMaximized();
    loop.exec();
    // The main window comes back only if it was hidden here, and the quit setting returns to what
    // it was.
    if (mainShown) main->show();
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
}
