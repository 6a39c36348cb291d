#pragma once
// TC5Tip: a small window without caption, with a thin black border, that shows a text of one or more
// lines next to a point of its owner and hides itself nTimer milliseconds after it was last painted.
// It never takes the focus. Near the right or bottom screen edge it is moved back so that 10 pixels
// stay free there; at the left and top edges it is left where it was asked to be.

#include <QFont>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "ui/draw.h"

class TC5Tip : public QWidget {
    Q_OBJECT

  public:
    // Without a font the tip makes its own ("MS Sans Serif", 12 pixels, or what the system puts for it).
    explicit TC5Tip(QWidget* oWnd, Color nClrText = CLR_BLACK, Color nClrPane = RGBCOLOR(255, 255, 128),
                    const std::optional<QFont>& oFont = std::nullopt);

    // Shows cText with its top-left corner at (nRow, nCol) of oWnd's client area.
    void Show(int nRow, int nCol, const QString& cText, QWidget* oWnd);
    void Hide();

    struct Size {
        int nWidth;  // pixels the widest line needs, 8 included
        int nLines;
    };
    Size MaxLen(const QString& cText) const;

    // The text cut into lines of at most nWidth characters: at CR LF (or LF), and where a line would be
    // longer, at its last blank (a word longer than the line is cut).
    static QStringList memoLines(const QString& cText, int nWidth = 79);

    bool lMakeFont = false;
    int nHRow = 0;  // one text line: the font's height + 3
    int nTimer = 2000;
    QString cPrompt;
    Color nClrText;
    Color nClrPane;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QTimer oTimer;
    QStringList lines_;  // cPrompt as measured
};
