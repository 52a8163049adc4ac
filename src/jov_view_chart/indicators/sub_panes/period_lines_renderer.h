#pragma once

#include "jov_view_chart/core/indicators/indicator_renderer.h"
#include "jov_view_chart/indicators/indicator_cache_key.h"
#include "jov_view_chart/indicators/indicator_line_value.h"

#include <QColor>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace kw {

using PeriodLineValue = IndicatorLineValue;

// An oscillator between 0 and 100 drawn as one line per period in a sub pane
// of its own: the shared body of RSI and MFI, which differ only in the
// series and whether the newest candle's volume is part of the cache key.
// The series of every period (enabled or not) are cached on the candle
// count, the list's identity, the periods and the candle signature, so a
// live change of the newest candle or a new list of the same length
// recomputes them.
class PeriodLinesRenderer : public IndicatorRenderer {
 public:
  using Series = std::vector<std::optional<double>>;

  static constexpr double kLineWidth = 1.2;
  static constexpr double kHiddenOpacity = 0.45;

  const std::vector<int>& periods() const { return periods_; }
  // Line i takes colour i modulo the count.
  const std::vector<QColor>& colors() const { return colors_; }
  const std::vector<bool>& enabled() const { return enabled_; }
  // Refuses the list (false, nothing changes) when a period is below 1
  // (IndicatorPeriod). The lists are used as given, without the
  // constructor's normalisation.
  bool setPeriods(std::vector<int> periods);
  void setColors(std::vector<QColor> colors) { colors_ = std::move(colors); }
  void setEnabled(std::vector<bool> enabled) { enabled_ = std::move(enabled); }
  // Brings the lists into agreement, as the constructor does: empty periods
  // or colours take the kind's defaults, the flags are cut or padded with
  // false to the periods' count, short colours repeat to that count.
  void normalize();

  // One series per period, one entry per candle of the list last handed over.
  const std::vector<Series>& series() const { return series_; }

  void updateData(const KLineList& candles) override;
  void markDirty() override;
  // The enabled lines at the index, each value cut to the decimals of that
  // candle's close (2 outside the list); hands the series over. Empty for
  // no candles.
  std::vector<PeriodLineValue> valuesAt(qint64 index, const KLineList& candles);
  // "(6) 54.21" per enabled line through MathUtils::formatPrice, "(6) --"
  // without a value; colours at 45 % opacity for a hidden instance.
  std::vector<IndicatorBadgeValue> paneBadges(const KLineList& candles, qint64 index, bool visible,
                                              int pricePrecision) override;
  // Always (100, 0).
  std::optional<JovPriceBounds> computeBounds(std::span<const KLineEntity> visibleCandles) override;
  // The pane value at y with 2 decimals, whatever decimals are passed; no number attached.
  std::optional<IndicatorCrosshairValue> crosshairValue(int decimals, const JovPriceBounds& bounds,
                                                        const QRectF& paneRect, double y) const override;
  void draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
            const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) override;

 protected:
  // Starts from the kind's defaults, normalised.
  PeriodLinesRenderer(QString rendererType, QString displayName, std::vector<int> periods,
                      std::vector<QColor> colors, std::vector<bool> enabled, bool keyOnVolume);

  // Yellow, cyan and purple: the default colours of both kinds.
  static std::vector<QColor> defaultLineColors();

  // The line of one period over the candles; not-finite results are absent.
  virtual Series computeValues(std::span<const KLineEntity> candles, int period) const = 0;


 private:
  void ensureCache();
  QColor colorAt(size_t i) const;

  std::vector<int> defaultPeriods_;
  std::vector<QColor> defaultColors_;
  std::vector<int> periods_;
  std::vector<QColor> colors_;
  std::vector<bool> enabled_;
  bool keyOnVolume_;
  KLineList candles_;
  IndicatorCacheGate cache_;
  std::vector<Series> series_;
};

}  // namespace kw
