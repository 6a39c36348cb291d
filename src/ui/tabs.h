#pragma once
// TTabs: the strip of slanted tabs under a screen's grid. Tab n (from 1) is the screen's choice n; a press
// on a tab selects it and calls the action with its number, unless it was selected already. A "&" in a
// prompt makes Alt plus the next letter choose that tab.
//
// The strip may reach past the right edge of the window that holds it (its width is set when the screen
// opens). When its tabs do not fit in the part that shows, two arrow buttons at the right end of that
// part scroll the tabs by one, so every tab can be reached. A press chooses the tab painted under the
// pointer and moves nothing; a tab chosen otherwise (its hot key, SetOption) is brought into view, and
// so is the chosen tab when the strip opens or what shows of it changes.

#include <QFont>
#include <QPolygon>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "ui/draw.h"

// The arguments of New after the prompts, in their order there.
struct TTabsOptions {
    std::function<void(int)> bAction;  // none: choosing a tab only moves the selection
    int nOption = 1;
    Color nClrText = 0;
    Color nClrPane = CLR_WHITE;  // kept; the painting does not use it
    bool lPixel = false;         // nTop and nLeft in pixels (else rows of 15 and columns of 6)
    bool lDesign = false;
    int nWidth = 200;
    int nHeight = 29;
    QString cMsg;  // status-bar text
};

class TTabs : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int nOption READ option WRITE SetOption)

  public:
    using Action = std::function<void(int)>;

    using Options = TTabsOptions;

    static TTabs* New(int nTop, int nLeft, const QStringList& aPrompts, QWidget* oWnd,
                      const Options& options = {});

    void SetOption(int nOption);  // selects the tab and runs the action when it changes
    int option() const { return nOption; }
    int GetHotPos(QChar nKey) const;  // first tab whose "&" letter is nKey (any case), 0 when none
    void Default();                   // measures the prompts

    // Where tab n's text is painted, in the strip's coordinates; empty while the tab is scrolled out of
    // view or cut by the buttons.
    QRect tabRect(int n) const;
    // The arrow button that shows the previous (false) or next (true) tabs; empty when every tab fits.
    QRect scrollButton(bool next) const;
    int firstShown() const { return first() + 1; }
    // The tab a press at `at` chooses: the one painted under it (a press right of every tab, the last
    // one); 0 for none (below the tabs, or under the arrow buttons).
    int tabAt(QPoint at) const;

    QStringList aPrompts;
    std::vector<int> aSizes;  // text width of each prompt without "&"
    int nOption = 1;
    Action bAction;
    Color nClrText = 0;
    Color nClrPane = CLR_WHITE;
    bool lDesign = false;

  protected:
    explicit TTabs(QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void setupHotKeys();
    // The part of the strip inside its window.
    int shownWidth() const;
    // Right end of the tabs' area: before the buttons when they show.
    int tabsRight() const;
    // Left x of tab n as drawn with the current scrolling (tabs before the first shown have none).
    int tabLeft(int n) const;
    bool overflows() const;
    bool canScroll(bool next) const;
    void scrollTo(int first);
    void bringIntoView(int n);
    // Selects tab n and runs the action when it changes; the strip scrolls to show it when asked.
    void choose(int n, bool intoView);
    // Tab n's outline as painted: whole for the first one shown and the chosen one, else cut along its
    // left neighbour's slanted end.
    QPolygon tabShape(int n) const;
    // The opaque box under tab n's text, painted over the tab.
    QRect textBox(int n) const;

    // Tabs scrolled out at the left (none while every tab fits).
    int first() const { return overflows() ? first_ : 0; }
    int first_ = 0;
};
