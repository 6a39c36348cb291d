#pragma once
// TTagEver: a cloud of short texts drawn as rounded tags that flow left to right and wrap onto more
// lines, each with a small close glyph ("16_TAGEVER") at its right end. Releasing the button over a
// close glyph removes that tag, and only that one: the pointer counts as over no tag until it moves,
// and the second release of a double click does nothing. Releasing it elsewhere on a tag makes it the
// current one. The current tag and the one under the pointer are drawn in the highlight colours. Tags
// beyond the control's lines are reached with a vertical scroll bar (and the wheel), shown only then.
//
// Tag numbers (nOption, nOver, the action's index) count from 1; nOver is -1 when the pointer is over
// no tag. nOption is not adjusted when a tag is removed: the tag that moves into its place is drawn as
// current. The owner reads aItems directly; AddItem does not repaint (the owner refreshes).
// Rectangles (aCoors, the close glyphs) are in the control's pixels as last painted, scroll included.

#include <QFont>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "ui/draw.h"

struct TTagEverOptions {
    std::optional<Color> nClrBorder;    // tag outline and control border, default (204, 214, 197)
    std::optional<Color> nClrBackTag;   // fill of a tag that is not highlighted, default (235, 245, 226)
    std::optional<Color> nClrPane;      // background, default white
    std::optional<Color> nClrPaneOver;  // fill of the highlighted tags, default (221, 221, 221)
    bool lBorder = false;               // a 1-pixel border around the control
};

class TTagEver : public QWidget {
    Q_OBJECT

  public:
    using Options = TTagEverOptions;

    struct Item {
        QString text;
        bool hidden = false;  // not drawn and not hit
        ARect close;          // the close glyph as last painted; empty before or without the glyph
    };

    // For a form that promotes a placeholder to this class; Redefine then sets it up.
    explicit TTagEver(QWidget* parent = nullptr);

    // Sets up the control that stands on a form: a promoted TTagEver is set up in place, any other
    // widget is replaced by a new TTagEver in its place (parent, geometry, layout slot, object name,
    // tab order). The texts become the tags in their order.
    static TTagEver* Redefine(QWidget* control, const QFont& oFont, const QStringList& aTexts,
                              const Options& options = {});

    int SetItems(const QStringList& aTexts);  // returns 0
    void AddItem(const QString& cText);       // no repaint, no duplicate check
    QStringList texts() const;                // the texts of the tags, in order

    // The pointer moved to (nRow, nCol) / the left button was released there; what the mouse events
    // call.
    void MouseMove(int nRow, int nCol);
    void LButtonUp();

    std::vector<Item> aItems;
    Color nClrTextOver = RGBCOLOR(255, 102, 0);
    Color nClrPaneOver = RGBCOLOR(221, 221, 221);
    int nHLine = 25;
    std::vector<ARect> aCoors;  // text box of each tag as last painted; empty for a hidden tag
    int nOver = -1;
    Color nClrBorder = RGBCOLOR(204, 214, 197);
    Color nClrBackTag = RGBCOLOR(235, 245, 226);
    std::function<void(int nIndex, const QString& cText)> bAction;  // a tag became current
    bool lOverClose = false;
    int nOption = 1;
    bool lBorder = false;
    Color nClrText = RGBCOLOR(0, 102, 227);
    Color nClrPane = CLR_WHITE;

    // The scroll bar of a cloud taller than the control (hidden otherwise).
    QScrollBar* scrollBar() const { return bar_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    struct Placed {
        ARect box;    // the tag's text box, from the cloud's top (unscrolled)
        ARect close;  // its glyph; empty without one
    };
    // Where each tag goes in a cloud `width` pixels wide; the height the cloud needs.
    std::vector<Placed> place(int width, int* height) const;
    // Shows the scroll bar when the tags need more lines than fit, with its range.
    void updateScrollBar();

    QScrollBar* bar_ = nullptr;
    bool doubleClick_ = false;  // the release that ends a double click does nothing more
};
