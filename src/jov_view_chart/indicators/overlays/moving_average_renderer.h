#pragma once

#include "jov_view_chart/core/indicators/indicator_renderer.h"
#include "jov_view_chart/indicators/overlays/overlay_badge.h"
#include "jov_view_chart/indicators/indicator_cache_key.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace kw {

// The price a moving-average line averages.
enum class MAInputSource { close, open, high, low };
using EMAInputSource = MAInputSource;
using WMAInputSource = MAInputSource;

using MovingAverageValue = OverlayValue;
using MAValue = MovingAverageValue;
using EMAValue = MovingAverageValue;
using WMAValue = MovingAverageValue;

// The shared body of the MA, EMA and WMA overlays: ten lines, each with a
// period, colour, on/off flag and price source, computed over the whole
// candle list and cached on the count, the periods, the sources, the candle
// signature and the list's identity (a new list of the same length, such as
// another symbol's, recomputes). Every line gets a value from the first
// candle on (shorter windows at the start). Prices that are not finite are
// left out: a window holding one has no value, and the exponential line
// carries its last value over them.
class MovingAverageRenderer : public IndicatorRenderer {
 public:
  enum class Formula { simple, exponential, weighted };
  using Series = std::vector<std::optional<double>>;

  static constexpr double kLineWidth = 1.2;

  Formula formula() const { return formula_; }
  const std::vector<int>& periods() const { return periods_; }
  const std::vector<QColor>& colors() const { return colors_; }
  const std::vector<bool>& enabled() const { return enabled_; }
  const std::vector<MAInputSource>& sources() const { return sources_; }
  // A period of 0 or less leaves its line out. Each setter brings the lists
  // back to one length.
  void setPeriods(std::vector<int> periods);
  void setColors(std::vector<QColor> colors);
  void setEnabled(std::vector<bool> enabled);
  void setSources(std::vector<MAInputSource> sources);

  // The defaults of this renderer's kind, fresh lists each call.
  std::vector<int> kindDefaultPeriods() const;
  static std::vector<QColor> defaultColors();
  static std::vector<bool> defaultEnabled();
  static std::vector<MAInputSource> defaultSources();
  // "MAInputSource.close", with this kind's prefix ("EMAInputSource.high").
  QString sourceName(MAInputSource source) const;
  static double priceFor(const KLineEntity& candle, MAInputSource source);

  // One series per line, enabled or not, index-aligned with the candles.
  const std::vector<Series>& cachedValues() const { return cachedValues_; }
  // The literal formula over a price list, as the cache computes it.
  static Series computeValues(Formula formula, std::span<const KLineEntity> candles, int period,
                              MAInputSource source);

  void updateData(const KLineList& candles) override;
  void markDirty() override;
  // One record per enabled line, in line order.
  std::vector<MovingAverageValue> valuesAt(qint64 index);
  // "(7) 65,401.30" per enabled line, "(7) --" without a value.
  std::vector<IndicatorBadgeValue> mainBadges(const KLineList& candles, qint64 index, bool visible,
                                              int pricePrecision) override;
  void draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
            const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) override;

 protected:
  MovingAverageRenderer(QLatin1String kind, QString displayName, Formula formula, std::vector<int> defaultPeriods);

 private:
  void normalize();
  void ensureCache();
  QColor colorAt(size_t i) const;

  Formula formula_;
  std::vector<int> defaultPeriods_;
  std::vector<int> periods_;
  std::vector<QColor> colors_;
  std::vector<bool> enabled_;
  std::vector<MAInputSource> sources_;
  KLineList data_;
  IndicatorCacheKey cachedKey_;
  std::vector<int> cachedPeriods_;
  std::vector<MAInputSource> cachedSources_;
  std::vector<Series> cachedValues_;
};

}  // namespace kw
