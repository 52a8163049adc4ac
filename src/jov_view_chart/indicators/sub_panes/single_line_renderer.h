#pragma once

#include "jov_view_chart/core/indicators/indicator_renderer.h"
#include "jov_view_chart/indicators/indicator_cache_key.h"

#include <QColor>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace kw {

// A sub-pane indicator of one line with one period and one colour: the
// shared body of ATR and CCI, which differ in the series and the legend.
// The series is cached on the candle key (list, count, newest candle
// without its volume) and the period. Flat bounds widen by 1 either side.
class SingleLineRenderer : public IndicatorRenderer {
 public:
  using Series = std::vector<std::optional<double>>;

  static constexpr QRgb kDefaultLineColor = 0xFFFF9800;
  static constexpr double kLineWidth = 1.2;
  static constexpr double kHiddenOpacity = 0.45;

  int period() const { return period_; }
  // Refuses (false, nothing changes) a period below 1.
  bool setPeriod(int period);
  QColor lineColor() const { return lineColor_; }
  void setLineColor(QColor color) { lineColor_ = color; }
  const Series& values() const { return values_; }

  void updateData(const KLineList& candles) override;
  void markDirty() override;
  std::optional<JovPriceBounds> boundsForRange(qint64 start, qint64 count) override;
  std::optional<JovPriceBounds> computeBounds(std::span<const KLineEntity> visibleCandles) override;
  // One entry at an index inside the series, none elsewhere.
  std::vector<IndicatorBadgeValue> paneBadges(const KLineList& candles, qint64 index, bool visible,
                                              int pricePrecision) override;
  void draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
            const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) override;

  // (max, min) of the present values, widened to (max + 1, min - 1) when flat.
  static std::optional<JovPriceBounds> boundsOf(const Series& values, size_t begin, size_t end);

 protected:
  SingleLineRenderer(QString rendererType, QString displayName, int defaultPeriod);

  virtual Series computeValues(std::span<const KLineEntity> candles, int period) const = 0;
  // The legend entry of a value (absent: none yet) in the line colour at this opacity.
  virtual IndicatorBadgeValue badgeFor(const std::optional<double>& value, QColor color, int pricePrecision) const = 0;

 private:
  void ensureCache();

  int period_;
  QColor lineColor_ = QColor::fromRgba(kDefaultLineColor);
  KLineList candles_;
  IndicatorCacheGate cache_;
  Series values_;
};

}  // namespace kw
