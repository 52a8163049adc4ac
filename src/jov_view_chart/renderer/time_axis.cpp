#include "jov_view_chart/renderer/time_axis.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/time/time_utils.h"
#include "jov_view_chart/renderer/chart_grid.h"
#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/chart_text_painter.h"
#include "jov_view_chart/renderer/painter_save.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kw {
namespace {

// Candle slots counted for the last tick; wider plots of thinner candles
// than this stop there.
constexpr double kMaxVisibleSlots = 1e9;

bool drawableFrame(const TimeAxisFrame& frame) {
  return frame.candles && !frame.candles->empty() && frame.plotWidth > 0 && std::isfinite(frame.plotWidth) &&
         frame.candleWidth > 0 && std::isfinite(frame.candleWidth) && std::isfinite(frame.scrollOffset) &&
         std::isfinite(frame.plotLeft);
}

}  // namespace

std::vector<TimeAxisLabel> TimeAxis::layout(const ChartTextPainter& text, const TimeAxisFrame& frame,
                                            const JovChartStyle& style) {
  std::vector<TimeAxisLabel> labels;
  if (!drawableFrame(frame)) return labels;
  const std::vector<KLineEntity>& candles = *frame.candles;
  const qint64 interval = TimeUtils::resolveCandleIntervalMs(candles);
  const auto slots = static_cast<qint64>(std::min(std::ceil(frame.plotWidth / frame.candleWidth), kMaxVisibleSlots));
  const qint64 t0 = TimeUtils::timestampForIndex(candles, frame.start, interval);
  const qint64 t1 = TimeUtils::timestampForIndex(candles, frame.start + slots, interval);
  const JovTimeAxisTickSpec spec =
      TimeUtils::resolveTimeTickSpec(interval, std::max(interval, t1 - t0), frame.candleWidth);
  const double plotRight = frame.plotLeft + frame.plotWidth;
  const double firstTime = static_cast<double>(candles.front().timestamp);

  std::optional<double> lastEnd;
  for (const JovTimeLabelContext& tick : TimeUtils::axisTicks(t0, t1, interval, spec, style.timeZone)) {
    const double x =
        frame.plotLeft +
        ((static_cast<double>(tick.timestamp) - firstTime) / static_cast<double>(interval) - frame.scrollOffset + 0.5) *
            frame.candleWidth;
    if (x + kReach < frame.plotLeft || x - kReach > plotRight) continue;
    TimeAxisLabel label;
    label.timestamp = tick.timestamp;
    label.x = x;
    label.major = tick.isMajor;
    label.text = style.formatTimeAxisLabel(tick);
    label.width = text.layout(label.text, kFontSize, style.axisTextColor,
                              label.major ? ChartTextPainter::kSemiBold : ChartTextPainter::kNormal)
                      .width();
    label.left = x - label.width / 2;
    const bool overlapsPlot = label.left < plotRight && label.left + label.width > frame.plotLeft;
    label.drawn = overlapsPlot && (label.major || !lastEnd || label.left >= *lastEnd + kMinGap);
    if (label.drawn) lastEnd = label.left + label.width;
    labels.push_back(std::move(label));
  }
  return labels;
}

void TimeAxis::paint(QPainter& painter, const ChartTextPainter& text, const TimeAxisFrame& frame,
                     const JovChartStyle& style) {
  if (!drawableFrame(frame)) return;
  const double bandTop = frame.height - kBandHeight;
  const std::vector<TimeAxisLabel> labels = layout(text, frame, style);
  PainterSave saved(painter);
  const QLineF axisLine(QPointF(frame.plotLeft, bandTop), QPointF(frame.plotLeft + frame.plotWidth, bandTop));
  ChartGrid::paintLines(painter, chartPen(style.gridColor, 0.6), {&axisLine, 1});
  // The tick marks stand on the axis line, just above the band.
  painter.setClipRect(QRectF(frame.plotLeft, bandTop - kTickMarkLength, frame.plotWidth, kBandHeight + kTickMarkLength),
                      Qt::IntersectClip);
  painter.setPen(chartPen(QColor::fromRgba(kTickMarkColor), 0.6));
  for (const TimeAxisLabel& label : labels) {
    if (label.drawn && label.major) {
      painter.drawLine(QPointF(label.x, bandTop - kTickMarkLength), QPointF(label.x, bandTop));
    }
  }
  for (const TimeAxisLabel& label : labels) {
    if (!label.drawn) continue;
    const ChartTextLayout laid = text.layout(label.text, kFontSize, style.axisTextColor,
                                             label.major ? ChartTextPainter::kSemiBold : ChartTextPainter::kNormal);
    ChartTextPainter::paint(painter, laid, QPointF(label.left, bandTop + (kBandHeight - laid.height()) / 2));
  }
}

}  // namespace kw
