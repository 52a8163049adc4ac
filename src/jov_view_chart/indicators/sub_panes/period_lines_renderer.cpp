/*
 * Draws one line per configured period on a fixed 0 to 100 scale, leaving the formula to the
 * derived class through computeValues. periods_, colors_, enabled_ and series_ are matched by
 * index, and ensureCache keeps series_ in step with periods_. Updating, reading values and drawing
 * a stored list all go through that cache; without a list, draw computes temporary series from the
 * visible candles. Colours and enabled flags are applied on reading, so changing them needs no
 * recompute.
 */
#include "jov_view_chart/indicators/sub_panes/period_lines_renderer.h"

#include "foundation/number_format.h"
#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/math_utils.h"
#include "jov_view_chart/indicators/indicator_line_path.h"
#include "jov_view_chart/indicators/indicator_period.h"
#include "jov_view_chart/indicators/indicator_value_text.h"
#include "jov_view_chart/renderer/chart_paint.h"


#include <algorithm>
#include <cmath>

namespace kw {

// The defaults are copied from parameters that are moved from further down. Members are
// initialised in declaration order, so defaultPeriods_ and defaultColors_ must stay declared ahead
// of periods_ and colors_.
PeriodLinesRenderer::PeriodLinesRenderer(QString rendererType, QString displayName, std::vector<int> periods,
                                         std::vector<QColor> colors, std::vector<bool> enabled, bool keyOnVolume)
    : IndicatorRenderer(std::move(rendererType), false, 80, std::nullopt, std::move(displayName)),
      defaultPeriods_(periods),
      defaultColors_(colors),
      periods_(std::move(periods)),
      colors_(std::move(colors)),
      enabled_(std::move(enabled)),
      keyOnVolume_(keyOnVolume) {
  normalize();
}

std::vector<QColor> PeriodLinesRenderer::defaultLineColors() {
  return {QColor::fromRgba(0xFFFFEB3B), QColor::fromRgba(0xFF00BCD4), QColor::fromRgba(0xFF9C27B0)};
}

void PeriodLinesRenderer::normalize() {
  // The fallbacks come first because the sizes below depend on periods_ and the modulo needs a
  // non-empty colors_.
  if (periods_.empty()) periods_ = defaultPeriods_;
  if (colors_.empty()) colors_ = defaultColors_;
  // Missing flags become false and surplus ones are dropped: a single true with three periods
  // gives true, false, false.
  enabled_.resize(periods_.size(), false);
  if (colors_.size() < periods_.size()) {
    std::vector<QColor> repeated;
    // Colours repeat in order, so A and B over three periods become A, B, A. A list longer than
    // the periods is kept whole.
    for (size_t i = 0; i < periods_.size(); ++i) repeated.push_back(colors_[i % colors_.size()]);
    colors_ = std::move(repeated);
  }
}

// One invalid period rejects the whole list and keeps the old one; an empty list passes and leaves
// no lines. enabled_ and colors_ are not resized here, which is why readers compare the index with
// enabled_.size() and colorAt wraps around.
bool PeriodLinesRenderer::setPeriods(std::vector<int> periods) {
  if (!std::all_of(periods.begin(), periods.end(), IndicatorPeriod::isValid)) return false;
  periods_ = std::move(periods);
  return true;
}

QColor PeriodLinesRenderer::colorAt(size_t i) const {
  // With three colours, index 4 takes the one at index 1.
  return colors_.empty() ? QColor(Qt::white) : colors_[i % colors_.size()];
}

void PeriodLinesRenderer::updateData(const KLineList& candles) {
  candles_ = candles;
  ensureCache();
}

void PeriodLinesRenderer::markDirty() { cache_.invalidate(); }

void PeriodLinesRenderer::ensureCache() {
  // periods_ itself is part of the key, so a replaced list triggers a rebuild. Volume joins the
  // key when the constructor asked for it, which a formula that reads volume needs.
  if (!cache_.renew(candles_, keyOnVolume_, periods_)) return;
  series_.clear();
  // Disabled periods are computed too; this keeps series_[i] paired with periods_[i] and lets a
  // line be switched on without recomputing.
  for (const int period : periods_) series_.push_back(computeValues(*candles_, period));
}

std::vector<PeriodLineValue> PeriodLinesRenderer::valuesAt(qint64 index, const KLineList& candles) {
  if (!candles || candles->empty()) return {};
  candles_ = candles;
  ensureCache();
  const bool inList = index >= 0 && index < qint64(candles->size());
  // An index outside the list still yields the labels and colours of the enabled lines, with
  // absent values, so the decimals need a fallback.
  const int decimals = inList ? MathUtils::decimalPlacesForValue((*candles)[size_t(index)].close) : 2;
  std::vector<PeriodLineValue> values;
  for (size_t i = 0; i < periods_.size(); ++i) {
    // Skipped periods leave no gap in the result, so a position there is not a period index; each
    // entry carries its own label and colour.
    if (i >= enabled_.size() || !enabled_[i]) continue;
    PeriodLineValue value{QStringLiteral("(%1)").arg(periods_[i]), std::nullopt, colorAt(i)};
    if (i < series_.size() && index >= 0 && index < qint64(series_[i].size())) {
      value.value = IndicatorValueText::cut(series_[i][size_t(index)], decimals);
    }
    values.push_back(std::move(value));
  }
  return values;
}

std::vector<IndicatorBadgeValue> PeriodLinesRenderer::paneBadges(const KLineList& candles, qint64 index,
                                                                 bool visible, int pricePrecision) {
  if (!candles || candles->empty()) return {};
  updateData(candles);
  const double opacity = visible ? 1.0 : kHiddenOpacity;
  std::vector<IndicatorBadgeValue> badges;
  for (const PeriodLineValue& value : valuesAt(index, candles)) {
    badges.push_back({value.label + u' ' + IndicatorValueText::badge(value.value, pricePrecision),
                      chartColorAtOpacity(value.color, opacity)});
  }
  return badges;
}

std::optional<JovPriceBounds> PeriodLinesRenderer::computeBounds(std::span<const KLineEntity>) {
  // The scale is fixed, so it does not jump while scrolling and a line's height means the same in
  // any range.
  return JovPriceBounds{100, 0};
}

// The decimals passed in are ignored: the pane shows a 0 to 100 scale and not a price, so two
// places are always used.
std::optional<IndicatorCrosshairValue> PeriodLinesRenderer::crosshairValue(int, const JovPriceBounds& bounds,
                                                                           const QRectF& paneRect,
                                                                           double y) const {
  const std::optional<double> value = IndicatorLinePath::valueAtY(bounds, paneRect, y);
  if (!value) return std::nullopt;
  return IndicatorCrosshairValue{num::toStringAsFixed(*value, 2)};
}

void PeriodLinesRenderer::draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
                               const JovPriceBounds& bounds, qint64 startIndex, double candleWidth,
                               double scrollOffset) {
  if (visibleCandles.empty()) return;
  const bool hasSeries = candles_ && !candles_->empty();
  std::vector<Series> ownSeries;
  if (hasSeries) {
    ensureCache();
  } else {
    // A series built from the slice needs its own warm-up; for the money flow index with period
    // 14, the first 14 visible candles have no value.
    for (const int period : periods_) ownSeries.push_back(computeValues(visibleCandles, period));
  }
  const std::vector<Series>& lines = hasSeries ? series_ : ownSeries;
  // The stored series are addressed by list position, the temporary ones from 0.
  const qint64 firstIndex = hasSeries ? startIndex : 0;
  const double width = ChartCoordinateMapper::effectiveCandleWidth(candleWidth);
  const double offset = std::isfinite(scrollOffset) ? scrollOffset : 0.0;
  const auto mapY = [&](double v) { return IndicatorLinePath::mapY(rect, bounds.max, bounds.min, v); };

  std::vector<IndicatorLine> drawn;
  for (size_t i = 0; i < periods_.size() && i < lines.size(); ++i) {
    // The period test matters because the constructor takes periods unchecked, unlike setPeriods.
    // A line that is off is still pushed, with a false flag, so positions match periods_.
    drawn.push_back({i < enabled_.size() && enabled_[i] && periods_[i] > 0, lines[i], colorAt(i)});
  }
  IndicatorLinePath::strokeLines(painter, drawn, visibleCandles.size(), firstIndex, startIndex, rect, width, offset,
                                 mapY, kLineWidth);
}

}  // namespace kw
