#pragma once

#include "jov_view_chart/core/indicators/indicator_renderer.h"
#include "jov_view_chart/indicators/overlays/overlay_badge.h"
#include "jov_view_chart/indicators/indicator_cache_key.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace kw {

using VWAPValue = OverlayValue;

// A rolling volume-weighted average of the typical price (high + low +
// close) / 3 over the last `period` candles, not anchored to a session.
// Cached on the count, period, candle signature (the newest volume
// included) and the list's identity. A window whose volume sum is not above
// zero, or that holds a candle whose price or volume is not finite, has no
// value and leaves a gap.
class VWAPRenderer final : public IndicatorRenderer {
 public:
  static constexpr int kDefaultPeriod = 14;
  static constexpr QRgb kDefaultColor = 0xFFFF9800;
  static constexpr double kLineWidth = 1.2;

  VWAPRenderer();

  int period() const { return period_; }
  QColor color() const { return color_; }
  double lineWidth() const { return kLineWidth; }
  // Refuses (false) a period below 1.
  bool setPeriod(int period);
  void setColor(QColor color) { color_ = color; }

  const std::vector<std::optional<double>>& values() const { return values_; }
  static std::vector<std::optional<double>> computeValues(std::span<const KLineEntity> candles, int period);

  void updateData(const KLineList& candles) override;
  void markDirty() override;
  // One record, or none without candles.
  std::vector<VWAPValue> valuesAt(qint64 index);
  std::vector<IndicatorBadgeValue> mainBadges(const KLineList& candles, qint64 index, bool visible,
                                              int pricePrecision) override;
  void draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
            const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) override;

 private:
  void ensureCache();

  int period_ = kDefaultPeriod;
  QColor color_;
  KLineList data_;
  IndicatorCacheKey cachedKey_;
  int cachedPeriod_ = -1;
  std::vector<std::optional<double>> values_;
};

}  // namespace kw
