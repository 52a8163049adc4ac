#include "jov_view_chart/indicators/overlays/moving_average_renderer.h"

#include "jov_view_chart/indicators/indicator_cache_key.h"
#include "jov_view_chart/indicators/overlays/overlay_badge.h"
#include "jov_view_chart/indicators/overlays/overlay_line_path.h"

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

const std::vector<QColor>& builtInColors() {
  static const std::vector<QColor> colors{
      QColor::fromRgba(0xFFFFEB3B), QColor::fromRgba(0xFF00BCD4), QColor::fromRgba(0xFF9C27B0),
      QColor::fromRgba(0xFFFF9800), QColor::fromRgba(0xFF4CAF50), QColor::fromRgba(0xFF2196F3),
      QColor::fromRgba(0xFFF44336), QColor::fromRgba(0xFF009688), QColor::fromRgba(0xFFE91E63),
      QColor::fromRgba(0xFF3F51B5)};
  return colors;
}

constexpr size_t kLineCount = 10;

// Running sums over the finite prices of a window; a non-finite price adds
// nothing and is counted, so the window knows it has no value.
struct WindowSums {
  double sum = 0;
  double weighted = 0;
  size_t unusable = 0;
};

// One price field of each candle, read in place (no copy of the prices).
// `Checked` is false while every price is taken to be finite: the loops then
// skip the bookkeeping of unusable prices, and each price read is checked on
// the way (`sawUnusable`), so a list that holds one is run again checked
// rather than scanned first.
template <double KLineEntity::*Field, bool Checked>
struct FieldPrices {
  static constexpr bool checked = Checked;
  std::span<const KLineEntity> candles;
  bool* sawUnusable = nullptr;

  double operator[](size_t i) const {
    const double x = candles[i].*Field;
    if constexpr (!Checked) *sawUnusable |= !std::isfinite(x);
    return x;
  }
  size_t size() const { return candles.size(); }
  static bool finite(double x) { return !Checked || std::isfinite(x); }
  static double usable(double x) { return finite(x) ? x : 0.0; }
};

// Every p candles (at i = p, 2p, ...) a full window is summed afresh, so the
// rounding of the rolled sums cannot build up over a long series or outlive
// a price that dwarfed the later ones. That window is the block of candles
// since the last such index, so its sums (the weighted one with weights
// 1 .. p) are taken on the way, in the window's own order, with no second
// pass over the candles.
template <bool Weighted>
class BlockSums {
 public:
  explicit BlockSums(size_t p) : p_(p) {}

  // Takes the usable price of candle i, after the rolled sums have taken it;
  // at a block's end the rolled sums are replaced by the block's own.
  void take(size_t i, double price, WindowSums& w) {
    sum_ += price;
    if constexpr (Weighted) weighted_ += double(++weight_) * price;
    if (i != end_) return;
    if (i > 0) {
      w.sum = sum_;
      if constexpr (Weighted) w.weighted = weighted_;
    }
    sum_ = weighted_ = 0;
    weight_ = 0;
    end_ += p_;
  }

 private:
  size_t p_;
  size_t end_ = 0;
  double sum_ = 0;
  double weighted_ = 0;
  size_t weight_ = 0;
};

template <typename Prices>
MovingAverageRenderer::Series simpleSeries(const Prices& x, size_t p) {
  MovingAverageRenderer::Series out(x.size());
  WindowSums w;
  BlockSums<false> block(p);
  for (size_t i = 0; i < x.size(); ++i) {
    w.sum += x.usable(x[i]);
    w.unusable += x.finite(x[i]) ? 0 : 1;
    if (i >= p) {
      w.sum -= x.usable(x[i - p]);
      w.unusable -= x.finite(x[i - p]) ? 0 : 1;
    }
    block.take(i, x.usable(x[i]), w);
    const size_t count = std::min(i + 1, p);
    if (w.unusable == 0) out[i] = w.sum / double(count);
  }
  return out;
}

template <typename Prices>
MovingAverageRenderer::Series exponentialSeries(const Prices& x, size_t p) {
  MovingAverageRenderer::Series out(x.size());
  const double alpha = 2.0 / (double(p) + 1.0);
  if constexpr (!Prices::checked) {
    double previous = x[0];
    for (size_t i = 0; i < x.size(); ++i) out[i] = previous = i == 0 ? previous : x[i] * alpha + previous * (1 - alpha);
    return out;
  }
  std::optional<double> previous;
  for (size_t i = 0; i < x.size(); ++i) {
    if (!x.finite(x[i])) continue;
    previous = previous ? x[i] * alpha + *previous * (1 - alpha) : x[i];
    out[i] = previous;
  }
  return out;
}

// The window [s, i] weighs its prices 1 .. length. Sliding a full window on
// by one takes the plain sum off the weighted sum (every weight drops by one)
// and adds the new price at weight p.
template <typename Prices>
MovingAverageRenderer::Series weightedSeries(const Prices& x, size_t p) {
  MovingAverageRenderer::Series out(x.size());
  WindowSums w;
  BlockSums<true> block(p);
  for (size_t i = 0; i < x.size(); ++i) {
    const double in = x.usable(x[i]);
    const size_t length = std::min(i + 1, p);
    if (i < p) {
      w.weighted += double(i + 1) * in;
    } else {
      w.weighted += double(p) * in - w.sum;
    }
    w.sum += in;
    w.unusable += x.finite(x[i]) ? 0 : 1;
    if (i >= p) {
      w.sum -= x.usable(x[i - p]);
      w.unusable -= x.finite(x[i - p]) ? 0 : 1;
    }
    block.take(i, in, w);
    const double weights = double(length) * double(length + 1) / 2;
    if (w.unusable == 0) out[i] = w.weighted / weights;
  }
  return out;
}

}  // namespace

MovingAverageRenderer::MovingAverageRenderer(QLatin1String kind, QString displayName, Formula formula,
                                             std::vector<int> defaultPeriods)
    : IndicatorRenderer(QString(kind), true, 0, std::nullopt, std::move(displayName)),
      formula_(formula),
      defaultPeriods_(std::move(defaultPeriods)),
      periods_(defaultPeriods_),
      colors_(defaultColors()),
      enabled_(defaultEnabled()),
      sources_(defaultSources()) {
  normalize();
}

std::vector<int> MovingAverageRenderer::kindDefaultPeriods() const { return defaultPeriods_; }

std::vector<QColor> MovingAverageRenderer::defaultColors() { return builtInColors(); }

std::vector<bool> MovingAverageRenderer::defaultEnabled() {
  std::vector<bool> enabled(kLineCount, false);
  std::fill_n(enabled.begin(), 3, true);
  return enabled;
}

std::vector<MAInputSource> MovingAverageRenderer::defaultSources() {
  return std::vector<MAInputSource>(kLineCount, MAInputSource::close);
}

QString MovingAverageRenderer::sourceName(MAInputSource source) const {
  static const char* const names[] = {"close", "open", "high", "low"};
  QString prefix = rendererType();
  prefix.chop(int(QLatin1String("Renderer").size()));
  return prefix + QStringLiteral("InputSource.") + QLatin1String(names[int(source)]);
}

double MovingAverageRenderer::priceFor(const KLineEntity& candle, MAInputSource source) {
  switch (source) {
    case MAInputSource::open:
      return candle.open;
    case MAInputSource::high:
      return candle.high;
    case MAInputSource::low:
      return candle.low;
    case MAInputSource::close:
      break;
  }
  return candle.close;
}

void MovingAverageRenderer::setPeriods(std::vector<int> periods) {
  periods_ = std::move(periods);
  normalize();
}

void MovingAverageRenderer::setColors(std::vector<QColor> colors) {
  colors_ = std::move(colors);
  normalize();
}

void MovingAverageRenderer::setEnabled(std::vector<bool> enabled) {
  enabled_ = std::move(enabled);
  normalize();
}

void MovingAverageRenderer::setSources(std::vector<MAInputSource> sources) {
  sources_ = std::move(sources);
  normalize();
}

void MovingAverageRenderer::normalize() {
  if (periods_.empty()) periods_ = defaultPeriods_;
  if (colors_.empty()) colors_ = defaultColors();
  const size_t n = periods_.size();
  enabled_.resize(n, false);
  sources_.resize(n, MAInputSource::close);
  if (colors_.size() < n) {
    const size_t old = colors_.size();
    for (size_t i = old; i < n; ++i) colors_.push_back(colors_[i % old]);
  }
}

QColor MovingAverageRenderer::colorAt(size_t i) const { return colors_[i % colors_.size()]; }

MovingAverageRenderer::Series MovingAverageRenderer::computeValues(Formula formula,
                                                                   std::span<const KLineEntity> candles, int period,
                                                                   MAInputSource source) {
  if (period <= 0 || candles.empty()) return Series(candles.size());
  const size_t p = size_t(period);
  const auto run = [&](const auto& x) {
    switch (formula) {
      case Formula::exponential:
        return exponentialSeries(x, p);
      case Formula::weighted:
        return weightedSeries(x, p);
      case Formula::simple:
        break;
    }
    return simpleSeries(x, p);
  };
  const auto field = [&]<double KLineEntity::*Field>() {
    bool sawUnusable = false;
    Series series = run(FieldPrices<Field, false>{candles, &sawUnusable});
    if (sawUnusable) return run(FieldPrices<Field, true>{candles});
    return series;
  };
  switch (source) {
    case MAInputSource::open:
      return field.template operator()<&KLineEntity::open>();
    case MAInputSource::high:
      return field.template operator()<&KLineEntity::high>();
    case MAInputSource::low:
      return field.template operator()<&KLineEntity::low>();
    case MAInputSource::close:
      break;
  }
  return field.template operator()<&KLineEntity::close>();
}

void MovingAverageRenderer::updateData(const KLineList& candles) {
  data_ = candles;
  ensureCache();
}

void MovingAverageRenderer::markDirty() { cachedKey_ = {}; }

void MovingAverageRenderer::ensureCache() {
  if (!data_) return;
  const IndicatorCacheKey key = IndicatorCacheKey::of(data_, false);
  if (cachedKey_ == key && cachedPeriods_ == periods_ && cachedSources_ == sources_) return;
  cachedValues_.clear();
  for (size_t i = 0; i < periods_.size(); ++i) {
    cachedValues_.push_back(computeValues(formula_, *data_, periods_[i], sources_[i]));
  }
  cachedKey_ = key;
  cachedPeriods_ = periods_;
  cachedSources_ = sources_;
}

std::vector<MovingAverageValue> MovingAverageRenderer::valuesAt(qint64 index) {
  if (!data_ || data_->empty()) return {};
  ensureCache();
  std::vector<MovingAverageValue> values;
  for (size_t i = 0; i < periods_.size(); ++i) {
    if (!enabled_[i]) continue;
    MovingAverageValue value{QStringLiteral("(%1)").arg(periods_[i]), std::nullopt, colorAt(i)};
    if (index >= 0 && i < cachedValues_.size() && index < qint64(cachedValues_[i].size())) {
      value.value = OverlayBadge::cutToDecimalsOf(cachedValues_[i][size_t(index)],
                                                  priceFor((*data_)[size_t(index)], sources_[i]));
    }
    values.push_back(std::move(value));
  }
  return values;
}

std::vector<IndicatorBadgeValue> MovingAverageRenderer::mainBadges(const KLineList& candles, qint64 index,
                                                                   bool visible, int pricePrecision) {
  if (!candles || candles->empty()) return {};
  updateData(candles);
  return OverlayBadge::makeAll(valuesAt(index), pricePrecision, visible);
}

void MovingAverageRenderer::draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
                                 const JovPriceBounds& bounds, qint64 startIndex, double candleWidth,
                                 double scrollOffset) {
  if (visibleCandles.empty()) return;
  const bool held = data_ && !data_->empty();
  if (held) ensureCache();
  for (size_t i = 0; i < periods_.size(); ++i) {
    if (!enabled_[i] || periods_[i] <= 0) continue;
    const Series own = held ? Series{} : computeValues(formula_, visibleCandles, periods_[i], sources_[i]);
    const Series& series = held && i < cachedValues_.size() ? cachedValues_[i] : own;
    OverlayLinePath::stroke(painter, rect, series, held, startIndex, qint64(visibleCandles.size()), candleWidth,
                            scrollOffset, bounds, {colorAt(i), kLineWidth});
  }
}

}  // namespace kw
