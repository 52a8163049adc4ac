#pragma once

#include "jov_view_chart/core/indicators/indicator_renderer.h"
#include "jov_view_chart/indicators/indicator_cache_key.h"

#include <QColor>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace kw {

// The price MACD takes from each candle, in the settings list's order.
enum class MACDInputSource { close, open, high, low };

// The values at one candle; the histogram is DIF - DEA, not doubled.
struct MACDPoint {
  std::optional<double> dif{};
  std::optional<double> dea{};
  std::optional<double> macd{};

  bool operator==(const MACDPoint&) const = default;
};

// DIF (fast minus slow exponential average of one price), DEA (exponential
// average of DIF) and their difference as bars coloured by sign, in a sub
// pane of its own. Every average is seeded with the plain mean of its first
// period values. The series are cached on the candle key (list, count,
// newest candle), the periods and the source, so a live tick, another
// symbol's list of the same length and markDirty all recompute.
class MACDRenderer final : public IndicatorRenderer {
 public:
  using Series = std::vector<std::optional<double>>;

  struct Lines {
    Series dif;
    Series dea;
    Series macd;
  };

  static constexpr int kDefaultShortPeriod = 12;
  static constexpr int kDefaultLongPeriod = 26;
  static constexpr int kDefaultSignalPeriod = 9;
  static constexpr QRgb kDefaultDifColor = 0xFF2196F3;
  static constexpr QRgb kDefaultDeaColor = 0xFFFF9800;
  static constexpr double kLineWidth = 1.2;
  static constexpr double kBarShare = 0.6;
  static constexpr double kMinBarWidth = 1;
  static constexpr double kMaxBarWidth = 50;
  static constexpr double kHiddenOpacity = 0.45;

  MACDRenderer(QColor upColor, QColor downColor);

  int shortPeriod() const { return shortPeriod_; }
  int longPeriod() const { return longPeriod_; }
  int signalPeriod() const { return signalPeriod_; }
  // Each refuses (false, nothing changes) a period below 1.
  bool setShortPeriod(int period);
  bool setLongPeriod(int period);
  bool setSignalPeriod(int period);
  MACDInputSource inputSource() const { return inputSource_; }
  void setInputSource(MACDInputSource source) { inputSource_ = source; }
  bool showDIF() const { return showDIF_; }
  bool showDEA() const { return showDEA_; }
  void setShowDIF(bool show) { showDIF_ = show; }
  void setShowDEA(bool show) { showDEA_ = show; }
  QColor difColor() const { return difColor_; }
  QColor deaColor() const { return deaColor_; }
  QColor upColor() const { return upColor_; }
  QColor downColor() const { return downColor_; }
  void setDifColor(QColor color) { difColor_ = color; }
  void setDeaColor(QColor color) { deaColor_ = color; }
  void setUpColor(QColor color) { upColor_ = color; }
  void setDownColor(QColor color) { downColor_ = color; }

  // The cached series, one entry per candle of the list last handed over.
  const Lines& lines() const { return lines_; }
  // The three series over the candles with these settings; not-finite values are absent.
  static Lines computeLines(std::span<const KLineEntity> candles, int shortPeriod, int longPeriod, int signalPeriod,
                            MACDInputSource source);
  // The average seeded with the mean of the first `period` present values,
  // then value * a + previous * (1 - a), a = 2 / (period + 1); absent entries
  // stay absent and are skipped. A period of 1 or less copies the values.
  static Series seededEma(const Series& values, int period);
  static double priceOf(const KLineEntity& candle, MACDInputSource source);

  void updateData(const KLineList& candles) override;
  void markDirty() override;
  // (max, min) of the histogram and the shown lines over [start, start + count); none without a value.
  std::optional<JovPriceBounds> boundsForRange(qint64 start, qint64 count) override;
  std::optional<JovPriceBounds> computeBounds(std::span<const KLineEntity> visibleCandles) override;
  // The point at the index, each value cut to the decimals of that candle's price; hands the list over.
  std::optional<MACDPoint> valuesAt(qint64 index, const KLineList& candles);
  // "(12,26,9)" without a colour, then DIF and DEA when shown ("--" when
  // absent) and the histogram when present, through MathUtils::formatPrice.
  std::vector<IndicatorBadgeValue> paneBadges(const KLineList& candles, qint64 index, bool visible,
                                              int pricePrecision) override;
  std::optional<IndicatorCrosshairValue> crosshairValue(int decimals, const JovPriceBounds& bounds,
                                                        const QRectF& paneRect, double y) const override;
  // Bars from 0 and the two lines; the painter clips the pane.
  void draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
            const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) override;

 private:
  void ensureCache();
  std::optional<JovPriceBounds> boundsOf(const Lines& lines, size_t begin, size_t end) const;

  int shortPeriod_ = kDefaultShortPeriod;
  int longPeriod_ = kDefaultLongPeriod;
  int signalPeriod_ = kDefaultSignalPeriod;
  MACDInputSource inputSource_ = MACDInputSource::close;
  bool showDIF_ = true;
  bool showDEA_ = true;
  QColor difColor_ = QColor::fromRgba(kDefaultDifColor);
  QColor deaColor_ = QColor::fromRgba(kDefaultDeaColor);
  QColor upColor_;
  QColor downColor_;
  KLineList candles_;
  IndicatorCacheGate cache_;
  Lines lines_;
};

}  // namespace kw
