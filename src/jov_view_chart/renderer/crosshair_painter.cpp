#include "jov_view_chart/renderer/crosshair_painter.h"

#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/math_utils.h"
#include "jov_view_chart/core/time/time_utils.h"
#include "jov_view_chart/indicators/sub_panes/volume_renderer.h"
#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/chart_text_painter.h"
#include "jov_view_chart/renderer/dashed_line.h"

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDayMs = 24 * kHourMs;

JovTimeAxisUnit unitFor(qint64 intervalMs) {
  if (intervalMs >= 365 * kDayMs) return JovTimeAxisUnit::year;
  if (intervalMs >= 28 * kDayMs) return JovTimeAxisUnit::month;
  if (intervalMs >= 7 * kDayMs) return JovTimeAxisUnit::week;
  if (intervalMs >= kDayMs) return JovTimeAxisUnit::day;
  if (intervalMs >= kHourMs) return JovTimeAxisUnit::hour;
  return JovTimeAxisUnit::minute;
}

bool holds(const std::pair<double, double>& slot, double y) { return y >= slot.first && y <= slot.second; }

// The first pane whose slot holds y.
std::optional<size_t> paneAt(const ChartCoordinateMapper& mapper, double y) {
  for (size_t i = 0; i < mapper.panes().size(); ++i) {
    if (holds(CrosshairPainter::paneSlot(mapper, i), y)) return i;
  }
  return std::nullopt;
}

std::optional<QString> indicatorValue(const ChartCoordinateMapper& mapper, const CrosshairFrame& frame, double y) {
  const std::optional<size_t> pane = paneAt(mapper, y);
  if (!pane) return std::nullopt;
  const ChartPaneLayout& layout = mapper.panes()[*pane];
  if (!layout.instance || !layout.instance->visible() || !(layout.rect.height() > 0)) return std::nullopt;
  if (*pane >= frame.paneBounds.size() || !frame.paneBounds[*pane]) return std::nullopt;
  const double clamped = std::clamp(y, layout.rect.top(), layout.rect.bottom());
  const std::optional<IndicatorCrosshairValue> value = layout.instance->renderer()->crosshairValue(
      frame.mainAxisDecimals, *frame.paneBounds[*pane], layout.rect, clamped);
  if (!value) return std::nullopt;
  return value->text;
}

}  // namespace

std::pair<double, double> CrosshairPainter::paneSlot(const ChartCoordinateMapper& mapper, size_t i) {
  const std::vector<ChartPaneLayout>& panes = mapper.panes();
  const double upper = panes[i].header.top() + kSlotInset;
  const double lower = i + 1 < panes.size() ? panes[i + 1].header.top() - kSlotInset : panes[i].rect.bottom();
  return {upper, std::max(lower, upper)};
}

qint64 CrosshairPainter::crosshairTime(const ChartCoordinateMapper& mapper, qint64 index, qint64* intervalMs) {
  const std::span<const KLineEntity> candles = mapper.candles();
  qint64 minutes = 1;
  if (candles.size() >= 2) {
    const double gap = static_cast<double>(candles[1].timestamp) - static_cast<double>(candles[0].timestamp);
    minutes = static_cast<qint64>(std::clamp(std::round(gap / kMinuteMs), 1.0, 1e12));
  }
  const qint64 interval = minutes * kMinuteMs;
  if (intervalMs) *intervalMs = interval;
  if (candles.empty()) return 0;
  return TimeUtils::timestampForIndex(*mapper.candleList(), index, interval);
}

CrosshairLayout CrosshairPainter::layout(const ChartTextPainter& text, const ChartCoordinateMapper& mapper,
                                         const CrosshairFrame& frame, const StableAxisDecimals& stable) {
  CrosshairLayout result;
  const JovChartStyle& style = mapper.style();
  const QRectF main = mapper.mainRect();
  const std::vector<ChartPaneLayout>& panes = mapper.panes();
  const double viewHeight = mapper.viewSize().height();
  const double x = frame.position.x();
  const double y = frame.position.y();

  double bottom = panes.empty() ? main.bottom() : panes.back().rect.bottom();
  if (style.showTimeAxis) bottom = std::min(bottom, viewHeight - ChartCoordinateMapper::kTimeAxisHeight);
  if (frame.drawLines) {
    if (bottom > 0) result.vertical = QLineF(x, 0, x, bottom);
    if (y >= main.top() && y <= main.bottom()) result.horizontal.emplace_back(main.left(), y, main.right(), y);
    for (size_t i = 0; i < panes.size(); ++i) {
      if (holds(paneSlot(mapper, i), y))
        result.horizontal.emplace_back(panes[i].rect.left(), y, panes[i].rect.right(), y);
    }
  }

  qint64 interval = kMinuteMs;
  const qint64 time = crosshairTime(mapper, frame.index, &interval);
  result.timeText = style.formatCrosshairTimeLabel({time, interval, unitFor(interval), true, style.timeZone});
  const ChartTextLayout timeText = text.layout(result.timeText, kTimeFontSize, Qt::white);
  result.timePill = ChartLabelPill::timeBand(x, main.left(), main.right(),
                                             viewHeight - ChartCoordinateMapper::kTimeAxisHeight, timeText.size);

  const PriceAxisAlignment side = style.priceAxisAlignment;
  if (side == PriceAxisAlignment::none) return result;
  const double viewWidth = mapper.viewSize().width();
  if (y >= main.top() && y <= main.bottom()) {
    const JovPriceBounds& bounds = frame.mainBounds;
    const double range = bounds.max - bounds.min;
    double price = mapper.screenYToPrice(y);
    if (range > 0 && main.height() > 0) {
      const double t = std::clamp((std::clamp(y, main.top(), main.bottom()) - main.top()) / main.height(), 0.0, 1.0);
      price = bounds.max - t * range;
    }
    const int wanted = ChartAxisFormat::resolvePriceDecimals(std::max(style.pricePrecision, 2), frame.currentPrice);
    result.valueKind = CrosshairValueKind::price;
    result.valueText = MathUtils::groupedDecimal(stable ? stable(wanted) : wanted, price);
    const QSizeF size = text.layout(result.valueText, kValueFontSize, Qt::white).size;
    result.valuePill = ChartLabelPill::besidePane(main, side, frame.columnWidth, size, y, 6, true);
    return result;
  }
  if (frame.volumePane && frame.volumeScale && y >= frame.volumePane->top() && y <= frame.volumePane->bottom() &&
      frame.volumePane->height() > 0) {
    const QRectF& pane = *frame.volumePane;
    const double top = frame.volumeScale->max;
    const double volume = std::clamp(top * (pane.bottom() - y) / pane.height(), 0.0, top);
    result.valueKind = CrosshairValueKind::volume;
    result.valueText = VolumeRenderer::formatVolumeValue(volume);
    const QSizeF size = text.layout(result.valueText, kValueFontSize, Qt::white).size;
    result.valuePill = ChartLabelPill::besideSubPane(pane, side, frame.columnWidth, size, y, 10, viewWidth);
    return result;
  }
  const std::optional<size_t> pane = paneAt(mapper, y);
  const std::optional<QString> value = indicatorValue(mapper, frame, y);
  if (!pane || !value) return result;
  result.valueKind = CrosshairValueKind::indicator;
  result.valueText = *value;
  const QSizeF size = text.layout(result.valueText, kValueFontSize, Qt::white).size;
  result.valuePill = ChartLabelPill::besideSubPane(panes[*pane].rect, side, frame.columnWidth, size, y, 6, viewWidth);
  return result;
}

void CrosshairPainter::paint(QPainter& painter, const ChartTextPainter& text, const ChartCoordinateMapper& mapper,
                             const CrosshairFrame& frame, const StableAxisDecimals& stable) {
  const CrosshairLayout laid = layout(text, mapper, frame, stable);
  const QPen pen = chartPen(Qt::white, kLineWidth);
  if (laid.vertical) DashedLine::draw(painter, laid.vertical->p1(), laid.vertical->p2(), pen, kDash, kGap);
  for (const QLineF& line : laid.horizontal) DashedLine::draw(painter, line.p1(), line.p2(), pen, kDash, kGap);
  laid.timePill.paint(painter, Qt::black, text.layout(laid.timeText, kTimeFontSize, Qt::white));
  if (laid.valueKind) laid.valuePill.paint(painter, Qt::black, text.layout(laid.valueText, kValueFontSize, Qt::white));
}

}  // namespace kw
