#pragma once

#include "jov_view_chart/core/indicators/indicator_renderer.h"
#include "jov_view_chart/indicators/indicator_cache_key.h"

#include <QColor>

#include <optional>
#include <vector>

namespace kw {

// The SuperTrend line: an ATR band around the candle midpoints that
// ratchets with the trend and flips side when the close crosses it, green
// under price in an up-trend and red over it in a down-trend, with optional
// tints between the line and each close. Its ATR is its own: the running
// mean of the true ranges up to the period, Wilder-smoothed after, with no
// warm-up gap. Cached on the count, period, multiplier, candle signature and
// the list's identity. A candle whose high, low or close is not finite has
// no value, and the series starts afresh after it.
class SuperTrendRenderer final : public IndicatorRenderer {
 public:
  struct Result {
    std::vector<bool> trends;  // true = up
    std::vector<std::optional<double>> values;
  };

  static constexpr int kDefaultPeriod = 10;
  static constexpr double kDefaultMultiplier = 3.0;
  static constexpr QRgb kDefaultUpColor = 0xFF4CAF50;
  static constexpr QRgb kDefaultDownColor = 0xFFF44336;
  static constexpr QRgb kDefaultUpFillColor = 0x224CAF50;
  static constexpr QRgb kDefaultDownFillColor = 0x22F44336;
  static constexpr double kLineWidth = 1.2;

  SuperTrendRenderer();

  int period() const { return period_; }
  double multiplier() const { return multiplier_; }
  QColor upColor() const { return upColor_; }
  QColor downColor() const { return downColor_; }
  bool showUpFill() const { return showUpFill_; }
  bool showDownFill() const { return showDownFill_; }
  QColor upFillColor() const { return upFillColor_; }
  QColor downFillColor() const { return downFillColor_; }
  double lineWidth() const { return kLineWidth; }
  // Refuse (false) a period below 1 and a multiplier
  // that is not a finite positive number.
  bool setPeriod(int period);
  bool setMultiplier(double multiplier);
  void setUpColor(QColor color) { upColor_ = color; }
  void setDownColor(QColor color) { downColor_ = color; }
  void setShowUpFill(bool show) { showUpFill_ = show; }
  void setShowDownFill(bool show) { showDownFill_ = show; }
  void setUpFillColor(QColor color) { upFillColor_ = color; }
  void setDownFillColor(QColor color) { downFillColor_ = color; }

  const Result& cached() const { return cached_; }
  static std::vector<std::optional<double>> computeATR(std::span<const KLineEntity> candles, int period);
  static Result computeSuperTrend(std::span<const KLineEntity> candles, int period, double multiplier);

  void updateData(const KLineList& candles) override;
  void markDirty() override;
  // The value cut to the candle's close decimals; none outside the series.
  std::optional<double> valueAt(qint64 index, const KLineList& candles);
  // "(10,3.0) 41,234.60", coloured by the trend at the index (up outside it).
  std::vector<IndicatorBadgeValue> mainBadges(const KLineList& candles, qint64 index, bool visible,
                                              int pricePrecision) override;
  // (max, min) of the values computed over exactly these candles.
  std::optional<JovPriceBounds> computeBounds(std::span<const KLineEntity> visibleCandles) override;
  void draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
            const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) override;

 private:
  void ensureCache();

  int period_ = kDefaultPeriod;
  double multiplier_ = kDefaultMultiplier;
  QColor upColor_;
  QColor downColor_;
  bool showUpFill_ = true;
  bool showDownFill_ = true;
  QColor upFillColor_;
  QColor downFillColor_;
  KLineList data_;
  IndicatorCacheKey cachedKey_;
  int cachedPeriod_ = -1;
  double cachedMultiplier_ = 0;
  Result cached_;
};

}  // namespace kw
