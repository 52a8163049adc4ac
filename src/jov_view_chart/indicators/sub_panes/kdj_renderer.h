#pragma once

#include "jov_view_chart/core/indicators/indicator_renderer.h"
#include "jov_view_chart/indicators/indicator_cache_key.h"

#include <QColor>

#include <optional>
#include <span>
#include <vector>

namespace kw {

// The values at one candle.
struct KDJPoint {
  std::optional<double> k{};
  std::optional<double> d{};
  std::optional<double> j{};

  bool operator==(const KDJPoint&) const = default;
};

// The stochastic KDJ oscillator in a sub pane of its own: K smooths the raw
// stochastic value of each trailing window (its extremes by monotonic
// deques), D smooths K, J = 3K - 2D. Both start from 50, so every candle has
// values. Cached on the candle key (list, count, newest candle without its
// volume) and the three periods.
class KDJRenderer final : public IndicatorRenderer {
 public:
  using Series = std::vector<std::optional<double>>;

  struct Lines {
    Series k;
    Series d;
    Series j;
  };

  static constexpr int kDefaultPeriod = 9;
  static constexpr int kDefaultMa1 = 3;
  static constexpr int kDefaultMa2 = 3;
  static constexpr QRgb kDefaultKColor = 0xFFFFEB3B;
  static constexpr QRgb kDefaultDColor = 0xFF00BCD4;
  static constexpr QRgb kDefaultJColor = 0xFFFF9800;
  static constexpr double kLineWidth = 1.2;
  static constexpr double kHiddenOpacity = 0.45;

  KDJRenderer();

  int period() const { return period_; }
  int ma1() const { return ma1_; }
  int ma2() const { return ma2_; }
  // Each refuses (false, nothing changes) a value below 1.
  bool setPeriod(int period);
  bool setMa1(int period);
  bool setMa2(int period);
  bool showK() const { return showK_; }
  bool showD() const { return showD_; }
  bool showJ() const { return showJ_; }
  void setShowK(bool show) { showK_ = show; }
  void setShowD(bool show) { showD_ = show; }
  void setShowJ(bool show) { showJ_ = show; }
  QColor kColor() const { return kColor_; }
  QColor dColor() const { return dColor_; }
  QColor jColor() const { return jColor_; }
  void setKColor(QColor color) { kColor_ = color; }
  void setDColor(QColor color) { dColor_ = color; }
  void setJColor(QColor color) { jColor_ = color; }

  const Lines& lines() const { return lines_; }
  // The three series over the candles; a value that is not finite is absent.
  static Lines computeLines(std::span<const KLineEntity> candles, int period, int ma1, int ma2);

  void updateData(const KLineList& candles) override;
  void markDirty() override;
  // The shown lines' extent over [start, start + count), widened to cover 0 to 100.
  std::optional<JovPriceBounds> boundsForRange(qint64 start, qint64 count) override;
  std::optional<JovPriceBounds> computeBounds(std::span<const KLineEntity> visibleCandles) override;
  // Unrounded values at the index; none outside the series.
  std::optional<KDJPoint> valuesAt(qint64 index);
  // "K 12.34", "D --" ... for the shown lines, 2 decimals; the precision is not used.
  std::vector<IndicatorBadgeValue> paneBadges(const KLineList& candles, qint64 index, bool visible,
                                              int pricePrecision) override;
  // The pane value at y with 2 decimals, whatever decimals are passed.
  std::optional<IndicatorCrosshairValue> crosshairValue(int decimals, const JovPriceBounds& bounds,
                                                        const QRectF& paneRect, double y) const override;
  void draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
            const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) override;

 private:
  void ensureCache();
  std::optional<JovPriceBounds> boundsOf(const Lines& lines, size_t begin, size_t end) const;

  int period_ = kDefaultPeriod;
  int ma1_ = kDefaultMa1;
  int ma2_ = kDefaultMa2;
  bool showK_ = true;
  bool showD_ = true;
  bool showJ_ = true;
  QColor kColor_ = QColor::fromRgba(kDefaultKColor);
  QColor dColor_ = QColor::fromRgba(kDefaultDColor);
  QColor jColor_ = QColor::fromRgba(kDefaultJColor);
  KLineList candles_;
  IndicatorCacheGate cache_;
  Lines lines_;
};

}  // namespace kw
