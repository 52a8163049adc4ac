#pragma once

#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/visuals/jov_visual_controller.h"
#include "jov_view_chart/paint_fixtures.h"
#include "jov_view_chart/renderer/painter.h"

#include <QImage>
#include <QPainter>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kw::test {

// A renderer of any kind that answers a fixed range and writes every call
// it gets into a log shared by the frame's renderers ("MACD:updateData").
class CountingRenderer final : public IndicatorRenderer {
 public:
  CountingRenderer(QLatin1String kind, bool isMain, QStringList* log = nullptr,
                   std::optional<JovPriceBounds> answer = std::nullopt)
      : IndicatorRenderer(QString(kind), isMain, isMain ? 0 : 60), log_(log), answer_(answer) {}

  void updateData(const KLineList& candles) override {
    handed = candles;
    note(u"updateData");
  }
  std::optional<JovPriceBounds> boundsForRange(qint64 start, qint64 count) override {
    rangeAsked = {start, count};
    note(u"boundsForRange");
    return answer_;
  }
  std::optional<JovPriceBounds> computeBounds(std::span<const KLineEntity> visible) override {
    visibleAsked = qint64(visible.size());
    note(u"computeBounds");
    return answer_;
  }
  void draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity>, const JovPriceBounds& bounds, qint64,
            double, double) override {
    drawnBounds = bounds;
    note(u"draw");
    if (!throwMessage.isEmpty()) throw std::runtime_error(throwMessage.toStdString());
    if (fill) painter.fillRect(rect, *fill);
  }

  // Calls other than the crosshair's.
  int calls() const { return calls_; }

  KLineList handed{};
  std::optional<std::pair<qint64, qint64>> rangeAsked{};
  std::optional<qint64> visibleAsked{};
  std::optional<JovPriceBounds> drawnBounds{};
  QString throwMessage{};
  std::optional<QColor> fill{};

 private:
  void note(QStringView call) {
    ++calls_;
    if (log_) log_->append(QString(rendererType()).remove(QStringLiteral("Renderer")) + u':' + call.toString());
  }

  QStringList* log_;
  std::optional<JovPriceBounds> answer_;
  int calls_ = 0;
};

inline std::shared_ptr<CountingRenderer> counting(QLatin1String kind, bool isMain, QStringList* log = nullptr,
                                                  std::optional<JovPriceBounds> answer = std::nullopt) {
  return std::make_shared<CountingRenderer>(kind, isMain, log, answer);
}

// One chart: a controller, its candles, indicators, style and scene, and
// the painters a chart view would make for a view of `view` pixels.
class PainterFixture : public ::testing::Test {
 public:
  static constexpr int kWidth = 480;
  static constexpr int kHeight = 320;

  PainterFixture() {
    JovChartStyle plain;
    plain.timeZone = JovChartTimeZone::utc();
    style = std::make_shared<const JovChartStyle>(plain);
    setCandles(wavingCandles(60));
    viewport(8, 0);
  }

  void setCandles(std::vector<KLineEntity> list) {
    candles = std::make_shared<const std::vector<KLineEntity>>(std::move(list));
  }
  void viewport(double candleWidth, double offset) {
    controller.setScale(qint64(candles->size()), candleWidth, 0);
    controller.setInitialScrollOffset(offset);
  }
  IndicatorInstancePtr add(const IndicatorRendererPtr& renderer) {
    IndicatorInstancePtr instance = IndicatorInstance::fromRenderer(renderer);
    instances.push_back(instance);
    return instance;
  }

  std::shared_ptr<const ChartCoordinateMapper> mapper() {
    ChartCoordinateMapper::Inputs in;
    in.viewSize = QSizeF(view);
    in.candles = candles;
    in.instances = instances;
    in.style = style;
    in.visuals = &visuals;
    return std::make_shared<const ChartCoordinateMapper>(controller, std::move(in));
  }

  Painter::Inputs mainInputs() {
    Painter::Inputs in;
    in.controller = &controller;
    in.mapper = mapper();
    // A price as an exchange sends it: the decimals it shows stay for the chart's life.
    in.currentPrice = candles->empty() ? 0 : std::round(candles->back().close * 100) / 100;
    in.tradeLines = tradeLines;
    in.kLineRenderers = kLineRenderers;
    return in;
  }
  Painter::Inputs overlayInputs() {
    Painter::Inputs in = mainInputs();
    in.drawMain = false;
    in.drawCrosshair = true;
    return in;
  }

  QImage paint(Painter::Inputs in) {
    QImage image = chartImage(view.width(), view.height());
    QPainter canvas(&image);
    Painter painter(std::move(in));
    painter.paint(canvas);
    return image;
  }
  QImage paintMain() { return paint(mainInputs()); }
  QImage paintOverlay() { return paint(overlayInputs()); }

  // The crosshair over candle `index` at height y.
  void crosshairAt(qint64 index, double y) {
    const auto m = mapper();
    controller.showCrosshair(QPointF(m->candleCenterX(double(index)), y), index, qint64(candles->size()));
  }

  QSize view{kWidth, kHeight};
  JovChartController controller;
  JovVisualController visuals;
  KLineList candles;
  std::vector<IndicatorInstancePtr> instances;
  std::shared_ptr<const JovChartStyle> style;
  std::vector<JovTradeLine> tradeLines;
  Painter::KLineRendererFactory kLineRenderers;
};

}  // namespace kw::test
