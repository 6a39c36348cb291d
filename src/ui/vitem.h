#pragma once
// TVItem: one line of a side panel (TVMenu): a command with caption, image and an action or pop-up menu,
// a group header, or a separator. Not a window: it measures itself and paints into the panel's painter at
// its own position. Creating one appends it to its panel.

#include <QString>
#include <functional>
#include <optional>

#include "ui/draw.h"
#include "ui/vmenu.h"

class QMenu;
class TVItem;

// The optional arguments of New after the image, in their order there (5 to 29).
struct TVItemOptions {
    bool lGroup = false;
    std::optional<Color> nClrText;  // default the panel's
    std::optional<Color> nClrPane;  // default the panel's
    QString cTextAlign;             // "CENTER", "RIGHT", "MULTILINE", else the panel's
    QString cImgAlign;              // "IMAGECENTER", "IMAGERIGHT", else left
    std::optional<int> nFixHeight;  // a fixed height instead of the measured one
    int nLString = 0;               // left of the caption; 0: the panel's nLeftMargen
    QString cSeparator;             // "SEPARADOR", "LINE", "INSET", "DOTDOT"; empty: a command
    int nWString = 0;
    bool lUnder = false;             // caption always underlined
    std::optional<int> nLeftImg;     // column of the image; default the caption's left
    std::optional<Color> nClrPane2;  // gradient background
    bool lVGrad = false;
    TVMenuAction bAction;
    QMenu* oPopup = nullptr;  // opened instead of an action (the panel takes it over)
    std::optional<Color> nClrPSel;
    std::optional<Color> nClrTSel;
    bool lMirGrad = false;
    int nSteps = 50;
    QString cToolTip;
    Color nColorSep = 0;
    bool lIcon = false;
    std::optional<int> nTString;         // vertical offset of the caption
    std::function<bool(TVItem*)> bWhen;  // false disables the item
    std::optional<Color> nClrPSel2;
};

class TVItem {
  public:
    using Options = TVItemOptions;

    static TVItem* New(TVMenu* oParent, const QString& cCaption = {}, const QString& cImage = {},
                       const Options& options = {});

    int nCalcSize();
    // The width the item needs to show its caption whole on one line (0 for a separator, an item
    // without caption or a wrapping one): its left, the image's room, the text, the pop-up arrow's
    // room and a little for the hover frame.
    int nCaptionWidth() const;
    // Paints at the painter's origin (the panel has moved it to the item's corner).
    void Paint(QPainter& p, bool lOver);
    void PaintSel(QPainter& p, const ARect& aRect, bool lOver);
    void PaintFondo(QPainter& p, const ARect& aRect, bool lOver);
    void ArrowPopup(QPainter& p, const ARect& aRect, std::optional<Color> nColor);
    bool lOption() const;
    void SetImage(const QString& xImage, bool lIcon);
    bool EvalWhen(bool lNoRefresh);

    int nTop() const { return aPos[0]; }
    int nLeft() const;
    int nHeight() const { return aSize[1]; }
    int nWidth() const;
    int nBottom() const { return nTop() + nHeight(); }
    int nRight() const { return aPos[1] + nWidth(); }
    ARect xGetRect() const { return {nTop(), nLeft(), nBottom(), nRight()}; }

    TVMenu* oParent;
    int aPos[2] = {0, 0};   // row, column
    int aSize[2] = {0, 0};  // width, height
    TVMenu::Action bAction;
    std::function<bool(TVItem*)> bWhen;
    QString cCaption;
    QString cToolTip;
    bool lDisable = false;
    bool lFixHeight = false;
    bool lGroup = false;
    bool lIcon = false;
    bool lMirGrad = false;
    bool lSetBold = false;
    bool lUnder = false;
    bool lVGrad = false;
    std::optional<Color> nClrPSel;
    std::optional<Color> nClrPSel2;
    std::optional<Color> nClrPane;
    std::optional<Color> nClrPane2;
    std::optional<Color> nClrTSel;
    std::optional<Color> nClrText;
    Color nColorSep = 0;
    int nHString = 0;
    int nImage = -1;  // number in the panel's strip; -1 no image, 0 one that did not load
    int nImgAlign = 0;
    int nLString = 0;
    std::optional<int> nLeftImg;
    int nSeparator = 0;  // 0 command; 1 "SEPARADOR", 2 "LINE", 3 "INSET", 4 "DOTDOT"
    int nSteps = 50;
    std::optional<int> nTString;
    std::optional<int> nTextAlign;
    int nWString = 0;
    QMenu* oPopup = nullptr;

  private:
    explicit TVItem(TVMenu* parent) : oParent(parent) {}
    int textAlign() const;
};
