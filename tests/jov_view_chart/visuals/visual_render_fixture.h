#pragma once

#include "jov_view_chart/core/visuals/jov_visual_controller.h"
#include "jov_view_chart/visual_scene_fixtures.h"
#include "jov_view_chart/visuals/jov_visual_render_frame.h"
#include "jov_view_chart/visuals/jov_visual_renderer.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace kw::test {

// A transparent canvas as the chart paints into: premultiplied, ratio 1.
inline QImage blankCanvas(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(1.0);
  image.fill(Qt::transparent);
  return image;
}

inline int alphaAt(const QImage& image, double x, double y) { return qAlpha(image.pixel(int(x), int(y))); }

// The colour at a pixel, unpremultiplied, alpha forced opaque: for "which
// colour is drawn here" checks on opaque paints.
inline QRgb rgbAt(const QImage& image, double x, double y) {
  const QColor c = QColor::fromRgba(image.pixel(int(x), int(y)));
  return qRgb(c.red(), c.green(), c.blue());
}

inline bool isBlank(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) != 0) return false;
    }
  }
  return true;
}

// A marker on the candle at the value, with every other field its default.
inline JovVisualTextShapeItem markerAt(qint64 index, double value, JovVisualTextShape shape, quint32 color) {
  JovVisualTextShapeItem item;
  item.anchor = JovVisualAnchor::atIndex(index);
  item.value = value;
  item.shape = shape;
  item.color = color;
  return item;
}

inline constexpr quint32 kRed = 0xFFFF0000;
inline constexpr quint32 kBlue = 0xFF0000FF;
inline constexpr quint32 kGreen = 0xFF00FF00;

// A 200 x 160 chart, candles 10 px wide from index 0 at x 0: candle i's
// centre is at x = 10 i + 5. The main pane is (0, 0)-(200, 100) over the
// prices 110 (top) to 90, so y = 5 × (110 − price); indicator pane 0 is
// (0, 110)-(200, 150) over 1 to 0. Twenty candles, 100 to 104 (high 106,
// low 96), all visible.
class VisualRenderTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 160;

  VisualRenderTest() : candles(makeCandles(20)) {}

  static std::vector<KLineEntity> makeCandles(int count) {
    std::vector<KLineEntity> out;
    for (int i = 0; i < count; ++i) out.push_back(KLineEntity{100.0, 106.0, 96.0, 104.0, 10.0, 1000 + qint64(i) * 1000});
    return out;
  }

  JovVisualRenderFrame frame() const {
    JovVisualRenderFrame f;
    f.scrollOffset = 0.0;
    f.candleWidth = 10.0;
    f.contentWidth = kWidth;
    f.contentHeight = kHeight;
    f.candles = candles;
    f.startIndex = 0;
    f.endIndex = qint64(candles.size());
    f.mainRect = QRectF(0, 0, kWidth, 100);
    f.mainBounds = JovPriceBounds{110.0, 90.0};
    f.paneRects = {QRectF(0, 110, kWidth, 40)};
    f.paneBounds = {JovPriceBounds{1.0, 0.0}};
    return f;
  }

  static double yOf(double price) { return 5.0 * (110.0 - price); }
  static double centerOf(qint64 index) { return 10.0 * double(index) + 5.0; }

  void show(std::vector<JovVisualNodePtr> nodes) { controller.setScene(sceneOf(std::move(nodes))); }

  // The four passes in frame order.
  QImage render(const JovVisualRenderFrame& f) {
    QImage image = blankCanvas(kWidth, kHeight);
    QPainter canvas(&image);
    JovVisualRenderer renderer(controller, JovVisualStyle::standard(), f);
    for (const JovVisualRenderLayer layer : {JovVisualRenderLayer::background, JovVisualRenderLayer::underlay,
                                             JovVisualRenderLayer::overlay, JovVisualRenderLayer::annotation}) {
      renderer.paintLayer(canvas, layer);
    }
    return image;
  }
  QImage render() { return render(frame()); }

  std::vector<KLineEntity> candles;
  JovVisualController controller;
};

}  // namespace kw::test
