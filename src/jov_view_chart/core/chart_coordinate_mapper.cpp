#include "jov_view_chart/core/chart_coordinate_mapper.h"

#include "jov_view_chart/core/candle_data_signature.h"
#include "jov_view_chart/core/chart_data_warnings.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/visuals/jov_visual_controller.h"

#include <cmath>
#include <limits>

namespace kw {
namespace {

constexpr double kMinCandleWidth = 1e-6;
constexpr double kZeroSpan = 1e-9;

// A size from the view: not finite or negative counts as 0.
double extent(double value) { return std::isfinite(value) && value > 0 ? value : 0.0; }

const std::shared_ptr<const JovChartStyle>& defaultStyle() {
  static const auto style = std::make_shared<const JovChartStyle>();
  return style;
}

qint64 saturatingProduct(qint64 a, qint64 b) {
  qint64 product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return (a < 0) != (b < 0) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

}  // namespace

ChartCoordinateMapper::ChartCoordinateMapper(const JovChartController& controller, Inputs inputs)
    : controller_(&controller),
      candleList_(std::move(inputs.candles)),
      candles_(candleList_ ? std::span<const KLineEntity>(*candleList_) : std::span<const KLineEntity>()),
      priceBoundsOverride_(inputs.priceBoundsOverride),
      style_(inputs.style ? std::move(inputs.style) : defaultStyle()),
      visuals_(inputs.visuals),
      dataSignature_(CandleDataSignature::of(candles_)),
      viewSize_(inputs.viewSize) {
  for (IndicatorInstancePtr& instance : inputs.instances) {
    if (instance) instances_.push_back(std::move(instance));
  }
  if (instances_.empty()) {
    for (const IndicatorRendererPtr& renderer : inputs.renderers) {
      if (IndicatorInstancePtr made = IndicatorInstance::fromRenderer(renderer)) instances_.push_back(std::move(made));
    }
  }
  layOut();
}

double ChartCoordinateMapper::effectiveCandleWidth(double candleWidth) {
  return std::isfinite(candleWidth) && candleWidth > kMinCandleWidth ? candleWidth : 1.0;
}

ChartVisibleRange ChartCoordinateMapper::visibleRange(qint64 count, double plotWidth, double scrollOffset,
                                                      double candleWidth) {
  const qint64 n = std::max<qint64>(count, 0);
  const double nd = double(n);
  const double w = effectiveCandleWidth(candleWidth);
  const double offset = std::isnan(scrollOffset) ? 0.0 : scrollOffset;
  // Clamped while still doubles: a huge offset never meets an integer cast.
  const auto clampToCount = [nd](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, nd); };
  qint64 start = qint64(clampToCount(std::floor(offset)));
  qint64 end = qint64(clampToCount(std::ceil(extent(plotWidth) / w + offset)));
  if (end - start < 2) {
    end = std::min(n, start + 2);
    start = std::max<qint64>(end - 2, 0);
  }
  // Scrolled past the data: the last two candles stay in view.
  if (offset > nd - 2) {
    start = std::max<qint64>(n - 2, 0);
    end = n;
  }
  return {end, start};
}

void ChartCoordinateMapper::layOut() {
  const JovChartStyle& st = *style_;
  const double viewWidth = extent(viewSize_.width());
  const double viewHeight = extent(viewSize_.height());
  const bool axisStrip = st.showPriceAxis && st.priceAxisAlignment != PriceAxisAlignment::none;
  const double axisWidth = axisStrip ? std::min(extent(st.priceAxisWidth), viewWidth) : 0.0;
  chartContentWidth_ = viewWidth - axisWidth;
  plotLeft_ = st.priceAxisAlignment == PriceAxisAlignment::left ? axisWidth : 0.0;
  if (axisWidth > 0) {
    const double axisLeft = st.priceAxisAlignment == PriceAxisAlignment::left ? 0.0 : chartContentWidth_;
    priceAxisRect_ = QRectF(axisLeft, 0, axisWidth, viewHeight);
  }
  chartContentHeight_ = st.showTimeAxis ? viewHeight - kTimeAxisHeight : viewHeight;
  const double available = std::max(chartContentHeight_, 0.0);
  if (st.showTimeAxis) {
    timeAxisRect_ = QRectF(plotLeft_, available, chartContentWidth_, viewHeight - available);
  }
  const double left = plotLeft_;
  const double right = plotLeft_ + chartContentWidth_;
  const auto band = [left, right](double top, double bottom) { return QRectF(QPointF(left, top), QPointF(right, bottom)); };

  std::vector<IndicatorInstancePtr> subPanes;
  for (const IndicatorInstancePtr& instance : instances_) {
    if (!instance->isMain()) subPanes.push_back(instance);
  }
  const size_t indicatorPanes = subPanes.size();
  const size_t paneCount =
      std::max(indicatorPanes, size_t(std::max(visuals_ ? visuals_->requiredIndicatorPaneCount() : 0, 0)));
  for (size_t i = 0; i < indicatorPanes; ++i) {
    if (subPanes[i]->maximized()) {
      maximizedPane_ = int(i);
      break;
    }
  }

  std::vector<double> bodies(paneCount, 0.0);
  double bodyDemand = 0;
  for (size_t i = 0; i < paneCount; ++i) {
    if (i < indicatorPanes) {
      const double height = subPanes[i]->paneHeight();
      bodies[i] = subPanes[i]->visible() ? extent(height) : 0.0;
    } else {
      bodies[i] = kVisualPaneHeight;
    }
    bodyDemand += bodies[i];
  }
  const double headers = kPaneHeaderHeight * double(paneCount);
  const double demand = maximizedPane_ ? 0.0 : headers + bodyDemand;

  mainRectHeight_ = maximizedPane_ ? available : std::min(std::max(available - demand, kMinMainHeight), available);
  mainRect_ = band(0, mainRectHeight_);
  volRect_ = band(mainRectHeight_, mainRectHeight_);

  const double room = std::clamp(available - mainRectHeight_, 0.0, available);
  const double bodyRoom = std::clamp(room - headers, 0.0, room);
  const double scale = bodyDemand > 0 && bodyDemand > bodyRoom ? bodyRoom / bodyDemand : 1.0;

  double cursor = maximizedPane_ ? 0.0 : mainRect_.bottom();
  panes_.reserve(paneCount);
  for (size_t i = 0; i < paneCount; ++i) {
    double total = 0;
    if (maximizedPane_) {
      total = int(i) == *maximizedPane_ ? available : 0.0;
    } else {
      total = std::clamp(kPaneHeaderHeight + bodies[i] * scale, 0.0, room);
    }
    // The painter's cut: headers that do not fit end the stack at the bottom.
    total = std::clamp(total, 0.0, std::max(available - cursor, 0.0));

    ChartPaneLayout pane;
    pane.instance = i < indicatorPanes ? subPanes[i] : nullptr;
    pane.volume = pane.instance && pane.instance->renderer()->isKind(indicator_kind::volume);
    const double header = std::min(total, kPaneHeaderHeight);
    const double body = std::max(total - header, 0.0);
    const double inset = pane.volume ? 0.0 : kPaneInset;
    const double inner = (1 - 2 * inset) * body;
    double top = cursor + header;
    double bottom = top;
    if (inner > 0) {
      top = cursor + header + body * inset;
      bottom = top + inner;
    }
    pane.slot = band(cursor, cursor + total);
    pane.header = band(cursor, cursor + header);
    pane.rect = band(top, bottom);
    panes_.push_back(std::move(pane));
    cursor += total;
  }
  if (indicatorPanes == 0) cursor = volRect_.bottom();
  chartRect_ = band(0, cursor);
}

std::vector<QRectF> ChartCoordinateMapper::paneRects() const {
  std::vector<QRectF> rects;
  rects.reserve(panes_.size());
  for (const ChartPaneLayout& pane : panes_) rects.push_back(pane.rect);
  return rects;
}

std::vector<QRectF> ChartCoordinateMapper::paneHeaderRects() const {
  std::vector<QRectF> rects;
  rects.reserve(panes_.size());
  for (const ChartPaneLayout& pane : panes_) rects.push_back(pane.header);
  return rects;
}

std::optional<int> ChartCoordinateMapper::volumePaneIndex() const {
  for (size_t i = 0; i < panes_.size(); ++i) {
    if (panes_[i].volume) return int(i);
  }
  return std::nullopt;
}

double ChartCoordinateMapper::scrollOffsetNow() const { return controller_->scrollOffset(); }

double ChartCoordinateMapper::candleWidthNow() const { return controller_->candleWidth(); }

ChartVisibleRange ChartCoordinateMapper::calculateVisibleRange(double width) const {
  return visibleRange(qint64(candles_.size()), width, scrollOffsetNow(), candleWidthNow());
}

std::span<const KLineEntity> ChartCoordinateMapper::visibleCandles() const {
  const ChartVisibleRange range = visibleRange();
  return candles_.subspan(size_t(range.start), size_t(range.count()));
}

JovPriceBounds ChartCoordinateMapper::getBaseVisiblePriceBounds() const {
  if (candles_.empty()) return {1, 0};
  const double offset = scrollOffsetNow();
  const double width = candleWidthNow();
  const qint64 revision = visuals_ ? visuals_->revision() : 0;
  PriceCache& cache = priceCache_;
  if (cache.bounds && cache.scrollOffset == offset && cache.candleWidth == width &&
      cache.signature == dataSignature_ && cache.revision == revision) {
    return *cache.bounds;
  }
  const ChartVisibleRange range = visibleRange();
  if (range.empty()) return {1, 0};
  cache = PriceCache{offset, width, dataSignature_, revision, boundsOf(range)};
  return *cache.bounds;
}

JovPriceBounds ChartCoordinateMapper::boundsOf(ChartVisibleRange range) const {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  bool found = false;
  qint64 firstSkipped = -1;
  for (qint64 i = range.start; i < range.end; ++i) {
    const KLineEntity& candle = candles_[size_t(i)];
    if (!std::isfinite(candle.low) || !std::isfinite(candle.high)) {
      if (firstSkipped < 0) firstSkipped = i;
      continue;
    }
    low = std::min(low, candle.low);
    high = std::max(high, candle.high);
    found = true;
  }
  if (firstSkipped >= 0) {
    ChartDataWarnings::warnOnce(u"prices", dataSignature_,
                                QStringLiteral("[chart][prices] candles whose low or high is not finite are left out "
                                               "of the price range (first at index %1 of %2 candles)")
                                    .arg(firstSkipped)
                                    .arg(candles_.size()));
  }
  if (visuals_) {
    const std::optional<JovPriceBounds> scene = visuals_->priceBoundsForVisibleRange(candles_, range.start, range.end);
    if (scene && std::isfinite(scene->min) && std::isfinite(scene->max)) {
      low = std::min(low, scene->min);
      high = std::max(high, scene->max);
      found = true;
    }
  }
  if (!found) return {1, 0};
  double margin = (high - low) * kRangeMargin;
  // A span past the largest double still has a finite margin.
  if (!std::isfinite(margin)) margin = high * kRangeMargin - low * kRangeMargin;
  if (margin == 0) margin = std::max(std::abs(high), 1.0) * kFlatRangeMargin;
  const double max = high + margin;
  const double min = low - margin;
  return {std::isfinite(max) ? max : high, std::isfinite(min) ? min : low};
}

JovPriceBounds ChartCoordinateMapper::getVisiblePriceBounds() const {
  JovPriceBounds bounds = getBaseVisiblePriceBounds();
  if (priceBoundsOverride_) {
    if (std::isfinite(priceBoundsOverride_->max)) bounds.max = std::max(bounds.max, priceBoundsOverride_->max);
    if (std::isfinite(priceBoundsOverride_->min)) bounds.min = std::min(bounds.min, priceBoundsOverride_->min);
  }
  return bounds;
}

double ChartCoordinateMapper::priceSpan(const JovPriceBounds& bounds) const {
  const double span = bounds.max - bounds.min;
  return span == 0 ? kZeroSpan : span;
}

double ChartCoordinateMapper::indexToScreenX(double index) const {
  return (index - scrollOffsetNow()) * effectiveCandleWidth(candleWidthNow()) + plotLeft_;
}

double ChartCoordinateMapper::candleCenterX(double index) const {
  return indexToScreenX(index) + 0.5 * effectiveCandleWidth(candleWidthNow());
}

double ChartCoordinateMapper::screenXToIndex(double x) const {
  return scrollOffsetNow() + (x - plotLeft_) / effectiveCandleWidth(candleWidthNow());
}

double ChartCoordinateMapper::priceToScreenY(double price) const {
  const JovPriceBounds bounds = getVisiblePriceBounds();
  return mainRect_.top() + (bounds.max - price) / priceSpan(bounds) * mainRect_.height();
}

double ChartCoordinateMapper::screenYToPrice(double y) const {
  return screenYToPriceUnclamped(std::clamp(y, mainRect_.top(), mainRect_.bottom()));
}

double ChartCoordinateMapper::screenYToPriceUnclamped(double y) const {
  const JovPriceBounds bounds = getVisiblePriceBounds();
  const double height = mainRect_.height();
  if (!(height > 0)) return bounds.max;
  return bounds.max - (y - mainRect_.top()) / height * priceSpan(bounds);
}

QPointF ChartCoordinateMapper::dataToScreen(double index, double price) const {
  return {candleCenterX(index), priceToScreenY(price)};
}

ChartDataPoint ChartCoordinateMapper::localToData(QPointF point) const {
  return {screenXToIndex(point.x()) - 0.5, screenYToPrice(point.y())};
}

qint64 ChartCoordinateMapper::getDurationForIndexCount(qint64 n) const {
  if (candles_.size() < 2) return 0;
  qint64 step = 0;
  if (__builtin_sub_overflow(candles_[1].timestamp, candles_[0].timestamp, &step)) {
    step = candles_[1].timestamp > candles_[0].timestamp ? std::numeric_limits<qint64>::max()
                                                         : std::numeric_limits<qint64>::min();
  }
  return saturatingProduct(n, step);
}

qint64 ChartCoordinateMapper::crosshairIndexForPointer(double x) const {
  const double index = std::round(screenXToIndex(x) - 0.5);
  if (!(index > 0)) return 0;
  return qint64(std::min(index, kMaxIndex));
}

ChartCrosshairTarget ChartCoordinateMapper::resolveCrosshairTarget(QPointF pointer, bool snap) const {
  if (candles_.empty()) return {-1, pointer, false};
  const qint64 index = crosshairIndexForPointer(pointer.x());
  if (!snap) return {index, pointer, false};
  return {index, QPointF(candleCenterX(double(index)), pointer.y()), true};
}

}  // namespace kw
