#pragma once

#include "jov_view_chart/core/indicators/indicator_renderer.h"
#include "jov_view_chart/indicators/indicator_cache_key.h"

#include <QColor>

#include <optional>
#include <span>
#include <vector>

namespace kw {

// The values at one candle.
struct OBVPoint {
  std::optional<double> obv{};
  std::optional<double> ma{};
  std::optional<double> ema{};

  bool operator==(const OBVPoint&) const = default;
};

// On-balance volume in a sub pane: a running total that adds a candle's
// volume when its close rose and subtracts it when it fell, with a simple
// and an SMA-seeded exponential average of it (both off by default). All
// three are cached on the candle key (list, count, newest candle with its
// volume) and the two periods, shown or not.
class OBVRenderer final : public IndicatorRenderer {
 public:
  using Series = std::vector<std::optional<double>>;

  struct Lines {
    Series obv;
    Series ma;
    Series ema;
  };

  static constexpr QRgb kDefaultObvColor = 0xFF00BCD4;
  static constexpr QRgb kDefaultMaColor = 0xFFFF9800;
  static constexpr QRgb kDefaultEmaColor = 0xFF9C27B0;
  static constexpr int kDefaultPeriod = 7;
  static constexpr double kLineWidth = 1.2;
  static constexpr double kHiddenOpacity = 0.45;
  // Share of the value range added above and below the bounds.
  static constexpr double kMargin = 0.05;

  OBVRenderer();

  QColor obvColor() const { return obvColor_; }
  void setObvColor(QColor color) { obvColor_ = color; }
  bool showMA() const { return showMA_; }
  void setShowMA(bool show) { showMA_ = show; }
  int maPeriod() const { return maPeriod_; }
  // Each refuses (false, nothing changes) a period below 1.
  bool setMaPeriod(int period);
  QColor maColor() const { return maColor_; }
  void setMaColor(QColor color) { maColor_ = color; }
  bool showEMA() const { return showEMA_; }
  void setShowEMA(bool show) { showEMA_ = show; }
  int emaPeriod() const { return emaPeriod_; }
  bool setEmaPeriod(int period);
  QColor emaColor() const { return emaColor_; }
  void setEmaColor(QColor color) { emaColor_ = color; }

  const Lines& lines() const { return lines_; }
  // OBV from 0 at the first candle; a volume that is not finite adds nothing.
  static Series computeObv(std::span<const KLineEntity> candles);
  static Lines computeLines(std::span<const KLineEntity> candles, int maPeriod, int emaPeriod);

  void updateData(const KLineList& candles) override;
  void markDirty() override;
  std::optional<OBVPoint> valuesAt(qint64 index);
  // The OBV value alone, "MA ..." and "EMA ..." when shown and present, 2 decimals.
  std::vector<IndicatorBadgeValue> paneBadges(const KLineList& candles, qint64 index, bool visible,
                                              int pricePrecision) override;
  // The extent of OBV and the shown averages with a 5 % margin (1 when flat).
  std::optional<JovPriceBounds> boundsForRange(qint64 start, qint64 count) override;
  std::optional<JovPriceBounds> computeBounds(std::span<const KLineEntity> visibleCandles) override;
  void draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
            const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) override;

 private:
  void ensureCache();
  std::optional<JovPriceBounds> boundsOf(const Lines& lines, size_t begin, size_t end) const;

  QColor obvColor_ = QColor::fromRgba(kDefaultObvColor);
  bool showMA_ = false;
  int maPeriod_ = kDefaultPeriod;
  QColor maColor_ = QColor::fromRgba(kDefaultMaColor);
  bool showEMA_ = false;
  int emaPeriod_ = kDefaultPeriod;
  QColor emaColor_ = QColor::fromRgba(kDefaultEmaColor);
  KLineList candles_;
  IndicatorCacheGate cache_;
  Lines lines_;
};

}  // namespace kw
