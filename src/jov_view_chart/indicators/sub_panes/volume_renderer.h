#pragma once

#include "jov_view_chart/core/indicators/indicator_renderer.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace kw {

// One moving average of volume at one candle: "(7)", its value (absent
// before the period fills or outside the series) and its colour.
struct VolumeMAValue {
  QString label;
  std::optional<double> value{};
  QColor color;

  bool operator==(const VolumeMAValue&) const = default;
};

// Volume bars coloured by the candle's direction, with simple moving
// averages of volume over them, in a sub pane of its own. The pane has one
// scale: (largest visible volume / 0.85, 0), so the tallest bar reaches 85 %
// of the pane and the axis, read-out and strategy visuals that use
// computeBounds match the bars. The averages are cached on the series
// length, the periods and the candle signature, so a live change of the
// newest candle's volume shows in its average at once. Candles whose volume
// is not finite are left out of bars and averages, with one warning per
// data signature.
class VolumeRenderer final : public IndicatorRenderer {
 public:
  static constexpr double kBarShare = 0.6;
  static constexpr double kMinBarWidth = 1;
  static constexpr double kMaxBarWidth = 50;
  // Share of the pane height the largest visible volume reaches.
  static constexpr double kHeightShare = 0.85;
  static constexpr double kHiddenOpacity = 0.45;

  VolumeRenderer(QColor upColor, QColor downColor);

  // Fresh lists each call: 7 and 14; orange 0xFFFF9800 and blue 0xFF2196F3.
  static std::vector<int> defaultMAPeriods();
  static std::vector<QColor> defaultMAColors();

  QColor upColor() const { return upColor_; }
  QColor downColor() const { return downColor_; }
  // Bars of rising (close >= open) and falling candles filled, else outlined.
  bool longFilled() const { return longFilled_; }
  bool shortFilled() const { return shortFilled_; }
  const std::vector<int>& maPeriods() const { return maPeriods_; }
  // Average i takes colour i modulo the count.
  const std::vector<QColor>& maColors() const { return maColors_; }
  void setUpColor(QColor color) { upColor_ = color; }
  void setDownColor(QColor color) { downColor_ = color; }
  void setLongFilled(bool filled) { longFilled_ = filled; }
  void setShortFilled(bool filled) { shortFilled_ = filled; }
  void setMaPeriods(std::vector<int> periods) { maPeriods_ = std::move(periods); }
  // An empty list draws the averages in the first default colour.
  void setMaColors(std::vector<QColor> colors) { maColors_ = std::move(colors); }

  // One list per period, one entry per candle of the series last handed over.
  const std::vector<std::vector<std::optional<double>>>& maValues() const { return maValues_; }

  void updateData(const KLineList& candles) override;
  void markDirty() override;
  // One value per period at the index; hands the series over. Empty for no candles.
  std::vector<VolumeMAValue> valuesAt(qint64 index, const KLineList& candles);
  // "(7) 1.23M" per period, "(14) --" without a value; colours at 45 %
  // opacity for a hidden instance. The precision is not used.
  std::vector<IndicatorBadgeValue> paneBadges(const KLineList& candles, qint64 index, bool visible,
                                              int pricePrecision) override;
  // "1.50B", "2.50M", "1.23K", "0", else whole units ("-5").
  static QString formatVolumeValue(double x);
  // The largest finite volume of the candles; 0 for none.
  static double largestVolume(std::span<const KLineEntity> candles);
  // (largest finite visible volume / 0.85, 0); none when it is not above 0.
  std::optional<JovPriceBounds> computeBounds(std::span<const KLineEntity> visibleCandles) override;
  // Bars stand on the rectangle's bottom; candle i is centred at
  // rect.left() + (i - scrollOffset + 0.5) * candleWidth. The bounds are not
  // read: the bars follow the visible volumes, the same scale computeBounds gives.
  void draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
            const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) override;

 private:
  using Series = std::vector<std::optional<double>>;

  void ensureCache();
  static Series computeMaValues(std::span<const KLineEntity> candles, int period);
  static void warnAboutVolumes(std::span<const KLineEntity> candles, size_t signature);
  QColor maColorAt(size_t i) const;

  QColor upColor_;
  QColor downColor_;
  bool longFilled_ = true;
  bool shortFilled_ = true;
  std::vector<int> maPeriods_;
  std::vector<QColor> maColors_;
  KLineList candles_;
  qint64 cachedLength_ = -1;
  std::vector<int> cachedPeriods_;
  size_t cachedSignature_ = 0;
  std::vector<Series> maValues_;
};

}  // namespace kw
