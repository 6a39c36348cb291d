#pragma once
// What a widget paints, read back as text: the widget is rendered onto a paint device whose engine
// records every text item it is asked to draw with the rectangle the text covers, in the widget's
// coordinates. A test then asks what stands in a place (a grid cell): a text whose rectangle lies
// inside the cell shows whole there, since cells clip what they paint to themselves.

#include <QHeaderView>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>
#include <QTest>
#include <QTextItem>
#include <QTransform>
#include <QWidget>
#include <memory>
#include <vector>

namespace painted {

struct Text {
    QString text;
    QRectF rect;  // what the text covers
};

class Recorder : public QPaintEngine {
  public:
    Recorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & DirtyTransform) transform_ = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        const QRectF local(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        Text t;
        t.text = item.text();
        t.rect = transform_.mapRect(local);
        texts.push_back(t);
    }

    std::vector<Text> texts;

  private:
    QTransform transform_;
};

class Device : public QPaintDevice {
  public:
    explicit Device(const QWidget* like)
        : size_(like->size()), dpiX_(like->logicalDpiX()), dpiY_(like->logicalDpiY()) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    Recorder& recorder() { return engine_; }

  protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmWidthMM:
                return size_.width() * 254 / (10 * dpiX_);
            case PdmHeightMM:
                return size_.height() * 254 / (10 * dpiY_);
            case PdmDpiX:
            case PdmPhysicalDpiX:
                return dpiX_;
            case PdmDpiY:
            case PdmPhysicalDpiY:
                return dpiY_;
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return INT_MAX;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
            default:
                return 0;
        }
    }

  private:
    QSize size_;
    int dpiX_, dpiY_;
    mutable Recorder engine_;
};

// Every text `widget` paints (its children included), in its coordinates.
inline std::vector<Text> texts(QWidget* widget) {
    Device device(widget);
    widget->render(&device);
    return device.recorder().texts;
}

// The texts painted inside `area` (their centre in it), in painting order.
inline std::vector<Text> textsIn(const std::vector<Text>& all, const QRectF& area) {
    std::vector<Text> out;
    for (const Text& t : all)
        if (area.contains(t.rect.center())) out.push_back(t);
    return out;
}

// The one text painted inside `area`, joined when drawn in pieces; empty when none.
inline QString textIn(const std::vector<Text>& all, const QRectF& area) {
    QString out;
    for (const Text& t : textsIn(all, area)) out += t.text;
    return out;
}

// Where a cell of a grid stands, in the coordinates of `ancestor` (the grid itself when none).
inline QRect cellIn(QTableView* view, int row, int column, QWidget* ancestor = nullptr) {
    const QRect r = view->visualRect(view->model()->index(row, column));
    return QRect(view->viewport()->mapTo(ancestor ? ancestor : view, r.topLeft()), r.size());
}

// A person narrows (dx < 0) or widens a grid's column by dragging the right edge of its header.
inline void dragColumnEdge(QTableView* view, int column, int dx) {
    QHeaderView* header = view->horizontalHeader();
    const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
    const QPoint from(edge, header->height() / 2);
    QWidget* target = header->viewport();
    QTest::mouseMove(target, from);
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, from);
    const int steps = 6;
    for (int i = 1; i <= steps; ++i) QTest::mouseMove(target, from + QPoint(dx * i / steps, 0));
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, from + QPoint(dx, 0));
}

// Whether a text is the mark of a number that does not fit: "#" and nothing else.
inline bool overflowMark(const QString& text) {
    return !text.isEmpty() && text.count(QLatin1Char('#')) == text.size();
}

}  // namespace painted
