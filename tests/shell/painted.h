#pragma once
// What a widget paints as text, for tests that check the numbers a person reads: the widget is rendered
// into a device whose paint engine keeps every text drawn, with the rectangle it was drawn at, instead
// of pixels.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QString>
#include <QTextItem>
#include <QWidget>
#include <memory>
#include <vector>

namespace shelltest {

struct PaintedText {
    QString text;
    QPointF at;  // the baseline's start, in the widget's coordinates
};

class TextRecorder : public QPaintDevice {
  public:
    explicit TextRecorder(QSize size) : size_(size), engine_(std::make_unique<Engine>(this)) {}
    QPaintEngine* paintEngine() const override { return engine_.get(); }
    const std::vector<PaintedText>& texts() const { return texts_; }

  protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmWidthMM:
                return size_.width() * 254 / 960;
            case PdmHeightMM:
                return size_.height() * 254 / 960;
            case PdmNumColors:
                return 1 << 24;
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(QPaintDevice::devicePixelRatioFScale());
            default:
                return 0;
        }
    }

  private:
    class Engine : public QPaintEngine {
      public:
        explicit Engine(TextRecorder* owner) : QPaintEngine(AllFeatures), owner_(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override {
            if (state.state() & DirtyTransform) transform_ = state.transform();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override {
            owner_->texts_.push_back({item.text(), transform_.map(p)});
        }
        Type type() const override { return User; }

      private:
        TextRecorder* owner_;
        QTransform transform_;
    };
    QSize size_;
    std::unique_ptr<Engine> engine_;
    std::vector<PaintedText> texts_;
};

// The texts a widget paints (itself and its children), in painting order.
inline std::vector<PaintedText> paintedTexts(QWidget* w) {
    TextRecorder recorder(w->size());
    w->render(&recorder, QPoint(), QRegion(), QWidget::DrawChildren);
    return recorder.texts();
}

// The text painted whose start lies inside `area` (widget coordinates), joined when there are several.
inline QString paintedIn(QWidget* w, const QRect& area) {
    QString out;
    for (const PaintedText& t : paintedTexts(w))
        if (area.contains(t.at.toPoint())) out += t.text;
    return out;
}

}  // namespace shelltest
