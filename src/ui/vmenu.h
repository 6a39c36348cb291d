#pragma once
// TVMenu: the side panel of the table screens. It paints itself: an optional title bar (text, image,
// two-colour gradient band, open/close button) and under it a stack of TVItem lines (caption with a
// 16x16 image, or a separator). A release over an item runs its action, which receives the panel; a press
// on the title's button rolls the panel up to its title bar or down again, and the panels chained below it
// follow. Coordinates are pixels of the panel; item and selection numbers count from 1, 0 meaning none.

#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/draw.h"
#include "ui/imglist.h"

class TVItem;
class TVMenu;
class QMenu;

using TVMenuAction = std::function<void(TVMenu*)>;

// The optional arguments of New, in their order there (6 to 29).
struct TVMenuOptions {
    TVMenuAction bAction;           // run for an item with no action of its own
    std::optional<Color> nClrText;  // default white
    std::optional<Color> nClrPane;  // default (239, 243, 255)
    std::optional<QFont> oFont;     // default: the window's font
    bool lBorder = false;
    std::optional<Color> nClrBorder;  // default white
    int nHItem = 0;                   // minimum item height
    QString cTextAlign;               // "CENTER", "RIGHT", "MULTILINE", else left
    QString cTipoSel;                 // hover look: "UNDERLINE", "INSET", "SOLID", "XBOX", ...
    int nLeftMargen = 5;              // left of item text when the item gives none
    std::optional<Color> nClrPSel;    // selection fill, default the pane colour
    double nSpeed = 1;
    QString cModeSel;                 // "FILLED" paints the selected item's background
    TVMenuAction bChange;             // a click selected another item
    std::optional<Color> nClrTSel;    // selected text colour, default the text colour
    TVMenu* oAbove = nullptr;         // hang this panel below that one (it follows its rolling)
    std::optional<Color> nClrTOver;   // hover text colour, default the text colour
    std::optional<Color> nClrPOver;   // hover fill, default the pane colour
    std::optional<Color> nClrPOver2;  // second hover fill (gradient)
    std::optional<Color> nClrPSel2;   // second selection fill (gradient)
    bool lVGradSel = false;
    bool lMGradSel = false;
    std::optional<Color> nClrPane2;  // second background colour: gradient background
    QString cWaterMark;              // image drawn at the bottom right of that background
};

// The arguments of SetTitle after the text, in their order there (2 to 20).
struct TVMenuTitleOptions {
    int nHTitle = 22;                 // band height
    std::optional<QFont> oFontTitle;  // default: the panel's font when given, else the caption font
    Color nClrTextT = CLR_WHITE;
    Color nClrPaneT = RGBCOLOR(29, 87, 199);
    std::optional<Color> nClrPT2;  // gradient end
    int nSteps = 50;
    bool lVGrad = false;
    QString cBmpTitle;  // resource name, or file name when it has a point
    QString cAlign;
    QString cIconTitle;  // used when no bitmap is given
    QString cBmpUp;      // button while open
    QString cBmpDown;    // button while closed
    bool lOpenClose = false;
    int nHBtn = 17;  // button side when neither button image loads
    bool lRndSquare = false;
    bool lMirGrad = false;
    int nRadSqr = 2;
    std::optional<int> nLeftTText;
    std::optional<int> nLeftTImg;
};

class TVMenu : public QWidget {
    Q_OBJECT
    // Written by the record counter (the shell sets it through the property system and repaints).
    Q_PROPERTY(QString cTitle MEMBER cTitle NOTIFY titleChanged)

  public:
    using Action = TVMenuAction;

    using Options = TVMenuOptions;

    using TitleOptions = TVMenuTitleOptions;

    // A panel on oWnd at the given pixel position and size.
    static TVMenu* New(int nTop, int nLeft, int nWidth, int nHeight, QWidget* oWnd,
                       const Options& options = {});
    ~TVMenu() override;

    void SetTitle(const QString& cTitle, const TitleOptions& options = {});
    void SetTitleAlign(const QString& cAlign);
    void SetHTitle(int nHeight);

    // The screens' two kinds of line: a command (caption, 16x16 image, action; text left 10) and a
    // separator ("INSET", 10 high, unless told otherwise).
    TVItem* AddItem(const QString& cCaption, const QString& cBmp, Action bAction);
    TVItem* AddSeparator(int nHeight = 10, const QString& cStyle = QStringLiteral("INSET"));

    void Switch();  // roll up or down (only with the title's button)
    void SetAttach(TVMenu* oLower);
    void AdjustAttach();
    void ResizeItems();
    ARect GetaBtn();
    int GetOption(int nRow, int nCol);  // item under the point; -1 title or below the items, 0 none
    int nGetLastBottom() const;
    // The width the panel needs for every item's caption to show whole.
    int nNeededWidth() const;
    bool lTitle() const { return !cTitle.isEmpty() || !hImageTitle.isNull(); }
    void RefreshSel(int nOld);
    void EvalAction(int nOld);
    void Refresh() { update(); }
    void End() { deleteLater(); }

    QFont GetBold(std::optional<QFont> font = std::nullopt, bool lUnder = false) const;
    QFont GetUnderline(std::optional<QFont> font = std::nullopt, bool lUnder = true) const;

    bool lRndSquare() const { return lxRndSquare; }
    void setLRndSquare(bool on) { lxRndSquare = on; }

    // State (names as the screens and items know them).
    std::vector<std::unique_ptr<TVItem>> aItems;
    ARect aBtn;
    Action bAction;
    Action bChange;
    QString cWaterMark;
    QString cTitle;
    QImage hBmpDown;
    QImage hBmpUp;
    QImage hImageTitle;
    QImage hIconTitle;
    QImage hFondo;
    QImage hWater;
    bool lBorder = false;
    bool lOpenClose = false;
    bool lOpened = true;
    bool lxRndSquare = false;
    bool lVGrad = false;
    // A one-line title wider than its band is drawn in a smaller font instead of being cut (the record
    // counters, whose numbers must be read whole).
    bool lFitTitle = false;
    bool lMirGrad = false;
    bool lVGradSel = false;
    bool lMGradSel = false;
    Color nClrText = CLR_WHITE;
    Color nClrPane = RGBCOLOR(239, 243, 255);
    Color nClrBorder = CLR_WHITE;
    std::optional<Color> nClrBox;
    Color nClrPOver = 0;
    std::optional<Color> nClrPOver2;
    Color nClrPSel = 0;
    std::optional<Color> nClrPSel2;
    std::optional<Color> nClrPT2;
    Color nClrPaneT = 0;
    std::optional<Color> nClrPane2;
    Color nClrTOver = 0;
    Color nClrTSel = 0;
    Color nClrTextT = 0;
    int nHBig = 0;
    int nHBtn = 17;
    int nHImage = 0;
    int nHItem = 0;
    int nHSmall = 0;
    int nHTitle = 0;
    int nHTitleAux = 0;
    int nLeftMargen = 5;
    std::optional<int> nLeftTText;
    std::optional<int> nLeftTImg;
    int nMCol = 0;
    int nMRow = 0;
    int nMargen = 0;
    int nModeSel = 1;
    int nOption = 0;
    int nOverOption = 0;
    double nSpeed = 0.01;
    int nSteps = 50;
    int nTextAlign = DT_SINGLELINE | DT_VCENTER;
    int nTAlign = DT_SINGLELINE | DT_VCENTER;
    int nTipoSel = 0;
    int nWBig = 0;
    int nWImage = 0;
    int nWSmall = 0;
    std::optional<QFont> oFontTitle;
    TC5ImgList oImageList;
    TVMenu* oAttach = nullptr;
    TVMenu* oRef = nullptr;
    int nDifH = 0;
    int nRadSqr = 2;

    // Hover looks and selection modes.
    enum {
        SEL_NONE = 0,
        SEL_UNDERLINE = 1,
        SEL_INSET = 2,
        SEL_SOLID = 3,
        SEL_XBOX = 4,
        SEL_SOLIDUNDERLINE = 5,
        SEL_BUMP = 6,
        SEL_ETCHED = 7,
        SEL_RAISED = 8
    };
    enum {
        MODE_NONE = 0,
        MODE_DEFAULT = 1,
        MODE_LFILLED = 2,
        MODE_RFILLED = 3,
        MODE_FILLED = 4,
        MODE_LFOLDER = 5,
        MODE_RFOLDER = 6
    };
    static int alignFlags(const QString& cAlign);
    static int tipoSel(const QString& cTipo);
    static int modeSel(const QString& cMode);

  Q_SIGNALS:
    void titleChanged();

  protected:
    explicit TVMenu(QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    friend class TVItem;
    bool m_hasFont = false;  // a font was given to New (else the window's font is used)
    void PaintTitle(QPainter& p);
    void PaintItem(QPainter& p, int n);
    void MakeFondo();
    void updateItem(int n);
    bool overButton(int nRow, int nCol);
    QFont titleFont() const;
    void setHoverCursor();
    void showToolTip();
};
