#pragma once
// The print preview (RPREVIEW): the recorded pages of a report in a maximised window with page
// navigation, zoom with a factor from 1 to 9, a view of two pages side by side, printing of every
// page, the current page or a range of pages, and the PDF file of the pages. One preview at a time.
//
// Zoom: the page is drawn `factor` times as wide as its control and moved by an origin given in tenths
// of the page; the window's scroll bars (ranges 1 to 20 x factor) move that origin.

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <memory>

#include "reports/device.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QToolButton;

// Opens the preview on the device's pages; cPdfFile is the name "Generar PDF" writes in the PDF folder.
// With the device's lPrvModal the main window hides and the call returns when the preview closes.
void RPREVIEW(std::shared_ptr<reports::PageDevice> oDevice, const QString& cPdfFile);

namespace reports {

class TPreview;

// Where the page controls go in a window of W x H pixels (rows from the window's top).
struct PreviewLayout {
    QRect first;
    QRect second;  // empty outside the two-page view
};
PreviewLayout layoutPages(int W, int H, bool zoomed, int factor, bool twoPages, bool landscape,
                          bool largeFonts = false);

// A page drawn scaled into its area with a shadow; zoomed, drawn `factor` times the area's width and
// moved by the origin (tenths of the page).
class PageView : public QWidget {
    Q_OBJECT
  public:
    PageView(TPreview* preview, int index, QWidget* parent);

    void setPage(int page);  // 0-based; -1 shows nothing
    int page() const { return page_; }
    void setZoom(bool on, int factor);
    bool zoomed() const { return zoomed_; }
    void setOrigin(QPointF tenths);
    QPointF origin() const { return origin_; }
    // The sheet's rectangle in the control, as last drawn.
    QRectF sheetRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    TPreview* preview_;
    int index_;  // 1: the first control, 2: the second
    int page_ = -1;
    bool zoomed_ = false;
    int factor_ = 1;
    QPointF origin_;
};

class TPreview : public QMainWindow {
    Q_OBJECT
  public:
    TPreview(std::shared_ptr<PageDevice> device, const QString& pdfFile, QWidget* parent = nullptr);
    ~TPreview() override;

    // The open preview, if any.
    static TPreview* current();

    const Document& document() const { return device_->document(); }
    int pageCount() const { return int(device_->document().pages.size()); }
    int currentPage() const { return page_; }  // 1-based, the page on the left
    int factor() const { return factor_; }
    bool zoomed() const { return zoomed_; }
    bool twoPages() const { return two_; }
    bool landscape() const;
    QString pageLabel() const;
    QString pdfFile() const { return pdfFile_; }
    PageView* firstPage() const { return page1_; }
    PageView* secondPage() const { return page2_; }
    QScrollBar* verticalBar() const { return vbar_; }
    QScrollBar* horizontalBar() const { return hbar_; }

    // The actions; false when refused (with a beep).
    bool First();
    bool Previous();
    bool Next();
    bool Last();
    void ZoomIn();
    void ZoomOut();
    void ToggleZoom();
    void SetFactor(int n);
    bool TwoPages();
    void OnePage();
    void ToggleTwoPages();
    void Print();  // one page at once; else the range dialog
    void Pdf();
    // Prints the pages the range dialog's choice gives (1 all, 2 the current page, 3 from..to).
    bool PrintRange(int choice, int from, int to);
    // Shows page n (1-based) of the second control zoomed (its double click).
    void ShowSecond();

    // Zoomed view: scroll by lines (1) or pages (10% of the range); the keys Home and End.
    void scrollVertical(int lines, bool pages = false);
    void scrollHorizontal(int lines, bool pages = false);
    void scrollHome();
    void scrollEnd();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    friend class PageView;
    void buildMenu();
    void buildToolbar();
    void relayout();
    void showPage(int n);
    void setRanges();
    void moveBar(QScrollBar* bar, int move, bool vertical);

    std::shared_ptr<PageDevice> device_;
    QString pdfFile_;
    int page_ = 1;
    int factor_ = 1;
    bool zoomed_ = false;
    bool two_ = false;

    QWidget* area_ = nullptr;
    PageView* page1_ = nullptr;
    PageView* page2_ = nullptr;
    QScrollBar* vbar_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    QLabel* label_ = nullptr;
    QComboBox* combo_ = nullptr;
    QAction* zoomButton_ = nullptr;
    QAction* twoButton_ = nullptr;
    QAction* menuZoom_ = nullptr;
    QAction* menuNormal_ = nullptr;
    QAction* menuTwo_ = nullptr;
    QAction* menuOne_ = nullptr;
    QList<QAction*> menuFactors_;
};

// RPT_PRINT_ES: all pages (103), the current page (104) or pages from (106) to (107) (105).
class PrintRangeDialog : public QDialog {
    Q_OBJECT
  public:
    PrintRangeDialog(int pages, QWidget* parent = nullptr);

    int choice() const;  // 1, 2 or 3
    int from() const;
    int to() const;
    QRadioButton* option(int n) const;  // 1 to 3
    QLineEdit* fromField() const { return from_; }
    QLineEdit* toField() const { return to_; }
    // Whether the field would take this value now.
    bool acceptsFrom(int n) const;
    bool acceptsTo(int n) const;

    // What is wrong with the range as it stands; empty when it can be printed.
    QString rangeError() const;

  public Q_SLOTS:
    // Prints nothing and says what is wrong while the range is refused.
    void accept() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool fieldAccepts(QLineEdit* field) const;
    // A field left with a refused value: one beep, and the focus goes back to it.
    void refuseLeaving(QLineEdit* field, bool byMouse);
    // The focus into the field, its text selected, without checking the field it leaves.
    void focusBack(QLineEdit* field);
    int pages_;
    QRadioButton* options_[3] = {};
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLineEdit* refused_ = nullptr;  // the field last refused, where Aceptar puts the focus back
    bool returning_ = false;        // the focus is being put back: the field it leaves is not checked
};

// The system beep of the preview and its range dialog. beeps() counts them, so that a refusal can be
// told from silence where no sound can be heard.
void beep();
int beeps();

// The 0-based pages to print: every page (1), the current one (2) or from..to (3); 1-based input.
QVector<int> pagesToPrint(int choice, int current, int from, int to, int count);

}  // namespace reports
