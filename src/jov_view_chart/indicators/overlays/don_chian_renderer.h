#pragma once

#include "jov_view_chart/core/indicators/indicator_renderer.h"
#include "jov_view_chart/indicators/indicator_cache_key.h"
#include "jov_view_chart/indicators/indicator_line_value.h"

#include <QColor>

#include <optional>
#include <span>
#include <vector>

namespace kw {

using DonchianValue = IndicatorLineValue;

// The Donchian channel over the candles: the highest high and lowest low of
// each trailing window of `period` candles (shorter at the start, by
// monotonic deques) and their midpoint. Cached on the candle key (list,
// count, newest candle without its volume) and the period.
class DonChianRenderer final : public IndicatorRenderer {
 public:
  using Series = std::vector<std::optional<double>>;

  struct Channel {
    Series upper;
    Series middle;
    Series lower;
  };

  static constexpr int kDefaultPeriod = 20;
  static constexpr QRgb kDefaultUpperColor = 0xFFF44336;
  static constexpr QRgb kDefaultLowerColor = 0xFF4CAF50;
  static constexpr QRgb kDefaultMiddleColor = 0xFFFFEB3B;
  static constexpr double kLineWidth = 1.2;
  static constexpr double kHiddenOpacity = 0.45;

  DonChianRenderer();

  int period() const { return period_; }
  // Refuses (false, nothing changes) a period below 1.
  bool setPeriod(int period);
  QColor upperColor() const { return upperColor_; }
  QColor lowerColor() const { return lowerColor_; }
  QColor middleColor() const { return middleColor_; }
  void setUpperColor(QColor color) { upperColor_ = color; }
  void setLowerColor(QColor color) { lowerColor_ = color; }
  void setMiddleColor(QColor color) { middleColor_ = color; }
  double lineWidth() const { return kLineWidth; }

  const Channel& channel() const { return channel_; }
  // The channel over the candles; a window without a usable high or low has no values.
  static Channel computeChannel(std::span<const KLineEntity> candles, int period);

  void updateData(const KLineList& candles) override;
  void markDirty() override;
  // UP, MB and DN at the index, each cut to the decimals of that candle's
  // close; empty without candles or outside them.
  std::vector<DonchianValue> valuesAt(qint64 index);
  // "UP 41,980.00", "MB --" ... through MathUtils::formatPrice; 45 % opacity when hidden.
  std::vector<IndicatorBadgeValue> mainBadges(const KLineList& candles, qint64 index, bool visible,
                                              int pricePrecision) override;
  void draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
            const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) override;

 private:
  void ensureCache();

  int period_ = kDefaultPeriod;
  QColor upperColor_ = QColor::fromRgba(kDefaultUpperColor);
  QColor lowerColor_ = QColor::fromRgba(kDefaultLowerColor);
  QColor middleColor_ = QColor::fromRgba(kDefaultMiddleColor);
  KLineList candles_;
  IndicatorCacheGate cache_;
  Channel channel_;
};

}  // namespace kw
