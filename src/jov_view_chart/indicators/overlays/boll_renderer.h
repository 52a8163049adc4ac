#pragma once

#include "jov_view_chart/core/indicators/indicator_renderer.h"
#include "jov_view_chart/indicators/overlays/overlay_badge.h"
#include "jov_view_chart/indicators/indicator_cache_key.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace kw {

using BollValue = OverlayValue;

// Bollinger bands over the closes: the simple average of a window, bands a
// multiple of the population deviation above and below, and a translucent
// fill between them. Cached on the count, period, multiplier, candle
// signature and the list's identity. The start of the series uses shorter
// windows; a window holding a close that is not finite has no bands.
class BollRenderer final : public IndicatorRenderer {
 public:
  struct Bands {
    std::vector<std::optional<double>> upper;
    std::vector<std::optional<double>> middle;
    std::vector<std::optional<double>> lower;
  };

  static constexpr int kDefaultPeriod = 20;
  static constexpr double kDefaultMultiplier = 2.0;
  static constexpr QRgb kDefaultBandColor = 0xFFFF5714;
  static constexpr QRgb kDefaultMiddleColor = 0xFFFFEB3B;
  static constexpr QRgb kDefaultFillColor = 0x0CFF5814;
  static constexpr double kLineWidth = 1.0;
  static constexpr double kHiddenOpacity = 0.45;

  BollRenderer();

  int period() const { return period_; }
  double multiplier() const { return multiplier_; }
  QColor upperColor() const { return upperColor_; }
  QColor lowerColor() const { return lowerColor_; }
  QColor middleColor() const { return middleColor_; }
  QColor bandFillColor() const { return bandFillColor_; }
  // Refuse (false) a period below 1 and a multiplier
  // that is not a finite positive number.
  bool setPeriod(int period);
  bool setMultiplier(double multiplier);
  void setUpperColor(QColor color) { upperColor_ = color; }
  void setLowerColor(QColor color) { lowerColor_ = color; }
  void setMiddleColor(QColor color) { middleColor_ = color; }
  void setBandFillColor(QColor color) { bandFillColor_ = color; }

  const Bands& cachedBands() const { return cachedBands_; }
  static Bands computeBands(std::span<const KLineEntity> candles, int period, double multiplier);

  void updateData(const KLineList& candles) override;
  void markDirty() override;
  // UP, MB and DN at the index; empty outside the series.
  std::vector<BollValue> valuesAt(qint64 index);
  std::vector<IndicatorBadgeValue> mainBadges(const KLineList& candles, qint64 index, bool visible,
                                              int pricePrecision) override;
  void draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
            const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) override;

 private:
  void ensureCache();

  int period_ = kDefaultPeriod;
  double multiplier_ = kDefaultMultiplier;
  QColor upperColor_;
  QColor lowerColor_;
  QColor middleColor_;
  QColor bandFillColor_;
  KLineList data_;
  IndicatorCacheKey cachedKey_;
  int cachedPeriod_ = -1;
  double cachedMultiplier_ = 0;
  Bands cachedBands_;
};

}  // namespace kw
