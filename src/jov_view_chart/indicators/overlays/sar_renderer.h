#pragma once

#include "jov_view_chart/core/indicators/indicator_renderer.h"
#include "jov_view_chart/indicators/indicator_cache_key.h"

#include <QColor>

#include <optional>
#include <vector>

namespace kw {

// Wilder's parabolic stop-and-reverse, one dot per candle below price in an
// up-trend and above it in a down-trend. Cached on the count, step, maximum
// step, candle signature and the list's identity. A candle whose high, low
// or close is not finite has no dot, and the series starts afresh after it.
class SARRenderer final : public IndicatorRenderer {
 public:
  static constexpr double kDefaultStep = 0.02;
  static constexpr double kDefaultMaxStep = 0.2;
  static constexpr QRgb kDefaultColor = 0xFFFF9800;
  static constexpr double kDotRadius = 2.5;

  SARRenderer();

  double step() const { return step_; }
  double maxStep() const { return maxStep_; }
  QColor color() const { return color_; }
  double dotRadius() const { return kDotRadius; }
  // Refuse (false) a value that is not a finite positive number.
  bool setStep(double step);
  bool setMaxStep(double maxStep);
  void setColor(QColor color) { color_ = color; }

  const std::vector<std::optional<double>>& values() const { return values_; }
  static std::vector<std::optional<double>> computeSarValues(std::span<const KLineEntity> candles, double step,
                                                             double maxStep);

  void updateData(const KLineList& candles) override;
  void markDirty() override;
  // The value cut to the candle's close decimals; none outside the series.
  std::optional<double> valueAt(qint64 index, const KLineList& candles);
  // One badge, the bare value or "--".
  std::vector<IndicatorBadgeValue> mainBadges(const KLineList& candles, qint64 index, bool visible,
                                              int pricePrecision) override;
  // (max, min) of the values computed over exactly these candles.
  std::optional<JovPriceBounds> computeBounds(std::span<const KLineEntity> visibleCandles) override;
  void draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
            const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) override;

 private:
  void ensureCache();

  double step_ = kDefaultStep;
  double maxStep_ = kDefaultMaxStep;
  QColor color_;
  KLineList data_;
  IndicatorCacheKey cachedKey_;
  double cachedStep_ = 0;
  double cachedMaxStep_ = 0;
  std::vector<std::optional<double>> values_;
};

}  // namespace kw
