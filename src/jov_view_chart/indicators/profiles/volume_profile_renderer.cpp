/*
 * Spreads the volume of the visible candles over price rows and draws the result as bars, an
 * outlined area or both. draw and layoutFor share one path: planFor builds the profile and the
 * price-to-y map, then buildBinLayouts gives each row in view a rectangle and a tip. The bars use
 * the rectangles, the area joins the tips. The profile is built anew on each call, so nothing has
 * to be invalidated when candles or settings change.
 */
#include "jov_view_chart/indicators/profiles/volume_profile_renderer.h"

#include "jov_view_chart/renderer/chart_paint.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {
constexpr double kFlat = 1e-12;
}  // namespace

VolumeProfileRenderer::VolumeProfileRenderer(QColor up, QColor down)
    : IndicatorRenderer(QString(kKind), true, 0, QStringLiteral("VPVR"),
                        QStringLiteral("Visible Range Volume Profile")),
      upColor(up),
      downColor(down) {}

std::optional<VolumeProfileSnapshot> VolumeProfileRenderer::buildProfile(std::span<const KLineEntity> candles) const {
  const std::optional<PriceProfileFrame> frame = PriceProfileFrame::of(candles, std::clamp(rows, 8, 120));
  if (!frame) return std::nullopt;
  const int n = frame->rows;
  // Each candle adds the same amounts to total and to one of up or down, so the two sides make up
  // the total of a row, apart from rounding.
  std::vector<double> total(size_t(n), 0.0);
  std::vector<double> up(size_t(n), 0.0);
  std::vector<double> down(size_t(n), 0.0);
  for (const KLineEntity& c : candles) {
    const double v = c.volume;
    // The negated comparison also drops a NaN volume, which would otherwise spoil its rows and the
    // sum.
    if (!(v > 0) || !std::isfinite(v)) continue;
    const double lo = std::min(c.low, c.high);
    const double hi = std::max(c.low, c.high);
    // The whole candle goes to one side; a close equal to the open counts as up.
    std::vector<double>& side = c.close >= c.open ? up : down;
    const double span = hi - lo;
    // A candle without a range cannot be shared out, since the split below divides by the span;
    // its whole volume goes to the row of its close.
    if (std::abs(span) < kFlat) {
      // A flat candle without a finite close has no row to go to: dropped.
      if (!std::isfinite(c.close)) continue;
      const int r = frame->rowOf(c.close);
      total[size_t(r)] += v;
      side[size_t(r)] += v;
      continue;
    }
    for (int r = frame->rowOf(lo), last = frame->rowOf(hi); r <= last; ++r) {
      // Volume is spread evenly over the candle's range. With rows of 2 from 100, a candle from
      // 103 to 107 with volume 80 overlaps three rows by 1, 2 and 1 and gives them 20, 40 and 20.
      // A high exactly on a row's lower edge overlaps that row by 0 and adds nothing.
      const double overlap = std::max(0.0, std::min(hi, frame->rowHigh(r)) - std::max(lo, frame->rowLow(r)));
      if (overlap > 0) {
        total[size_t(r)] += v * overlap / span;
        side[size_t(r)] += v * overlap / span;
      }
    }
  }
  const int poc = PriceProfileFrame::pointOfControl(total);
  double sum = 0;
  for (const double t : total) sum += t;
  const double best = total[size_t(poc)];
  // Also guarantees that maxVolume is above zero, which buildBinLayouts needs because it divides
  // by it.
  if (!(best > 0) || !(sum > 0)) return std::nullopt;
  // NaN means the whole profile; left in the target it would keep the value area at the busiest
  // row.
  const double share = std::isnan(valueAreaPercent) ? 1.0 : std::clamp(valueAreaPercent, 0.1, 1.0);
  const auto [high, low] = PriceProfileFrame::valueAreaRange(total, poc, sum * share);
  VolumeProfileSnapshot snapshot;
  snapshot.bins.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    // Rows without volume are stored too, so that the value-area indices match positions in bins.
    snapshot.bins.push_back({frame->rowLow(i), frame->rowHigh(i), total[size_t(i)], up[size_t(i)], down[size_t(i)]});
  }
  snapshot.valueAreaLowIndex = low;
  snapshot.valueAreaHighIndex = high;
  snapshot.maxVolume = best;
  return snapshot;
}

// With a ratio of 0.3, a pane 1000 wide asks for 300 and gets the cap of 240; a pane 60 wide gets
// 27, because 0.45 x 60 lies below the lower limit of 40.
double VolumeProfileRenderer::maxBarWidth(double paneWidth) const {
  return PriceProfileFrame::maxRowLength(paneWidth, maxWidthRatio, 0.45, 240, 40);
}

std::vector<VolumeProfileRenderer::BinLayout> VolumeProfileRenderer::layoutFor(const QRectF& pane,
                                                                               std::span<const KLineEntity> candles,
                                                                               const JovPriceBounds& bounds) const {
  const std::optional<Paint> paint = planFor(pane, candles, bounds);
  if (!paint) return {};
  return buildBinLayouts(paint->snapshot, paint->yForPrice, paint->anchorX, paint->maxWidth);
}

std::optional<VolumeProfileRenderer::Paint> VolumeProfileRenderer::planFor(const QRectF& pane,
                                                                           std::span<const KLineEntity> candles,
                                                                           const JovPriceBounds& bounds) const {
  return Paint::plan(pane, candles, bounds, heightMode == VolumeProfileHeightMode::fullChart, alignRight,
                     maxBarWidth(pane.width()), [this](std::span<const KLineEntity> c) { return buildProfile(c); });
}

std::vector<VolumeProfileRenderer::BinLayout> VolumeProfileRenderer::buildBinLayouts(
    const VolumeProfileSnapshot& snapshot, const PriceProfileYMap& yForPrice, double anchorX, double maxWidth) const {
  const double ratio = std::isnan(barHeightRatio) ? 1.0 : std::clamp(barHeightRatio, 0.2, 1.0);
  std::vector<BinLayout> layouts;
  layouts.reserve(snapshot.bins.size());
  for (const VolumeProfileBin& bin : snapshot.bins) {
    const auto span = yForPrice.rowSpan(bin.low, bin.high);
    if (!span) continue;
    const auto [y1, y2] = *span;
    // Thins the bar around the row's centre: a row 10 high at ratio 0.8 gives a bar of 8 with 1
    // free on each side. The minimum of 1 keeps bars of very thin rows from vanishing.
    const double thickness = std::max(1.0, (y2 - y1) * ratio);
    const double centre = (y1 + y2) / 2;
    // The busiest row takes the full width and the others scale with it: volume 30 against a
    // maximum of 120 in a width of 200 gives 50.
    const double barWidth = bin.volume * maxWidth / snapshot.maxVolume;
    const double left = alignRight ? anchorX - barWidth : anchorX;
    const QRectF rect(left, centre - thickness / 2, barWidth, thickness);
    // The tip is the bar's end away from the anchor. For a row without volume it lies on the
    // anchor itself.
    layouts.push_back({bin, rect, barWidth, QPointF(alignRight ? rect.left() : rect.right(), centre)});
  }
  return layouts;
}

void VolumeProfileRenderer::draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
                                 const JovPriceBounds& bounds, qint64, double, double) {
  const std::optional<Paint> paint = planFor(rect, visibleCandles, bounds);
  if (!paint) return;
  painter.save();
  painter.setClipRect(rect);
  paint->drawBand(painter, showValueArea, alignRight, valueAreaColor);
  const std::vector<BinLayout> layouts =
      buildBinLayouts(paint->snapshot, paint->yForPrice, paint->anchorX, paint->maxWidth);
  // Two exclusions rather than two matches: a style that is neither bars nor area draws both, with
  // the bars on top.
  if (graphStyle != VolumeProfileGraphStyle::bars) drawArea(painter, layouts, paint->anchorX);
  if (graphStyle != VolumeProfileGraphStyle::area) drawBars(painter, layouts);
  painter.restore();
}

void VolumeProfileRenderer::drawArea(QPainter& painter, const std::vector<BinLayout>& layouts, double anchorX) const {
  if (layouts.empty()) return;
  // Starts on the anchor level with the first row's tip, follows the tips in row order and returns
  // to the anchor, so empty rows pull the outline back to the edge.
  QPainterPath path(QPointF(anchorX, layouts.front().tip.y()));
  for (const BinLayout& layout : layouts) path.lineTo(layout.tip);
  path.lineTo(anchorX, layouts.back().tip.y());
  path.closeSubpath();
  // Not undone here; it stays on for bars drawn afterwards, until draw restores the painter.
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillPath(path, chartColorAtOpacity(areaColor, opacity * 0.58));
  painter.strokePath(path, chartPen(chartColorAtOpacity(areaColor, opacity), 1.0));
}

void VolumeProfileRenderer::drawBars(QPainter& painter, const std::vector<BinLayout>& layouts) const {
  const QColor up = chartColorAtOpacity(upColor, opacity);
  const QColor down = chartColorAtOpacity(downColor, opacity);
  for (const BinLayout& layout : layouts) {
    // Skips rows without volume, which would make the share below 0 / 0.
    if (!(layout.bin.volume > 0)) continue;
    const QRectF& r = layout.rect;
    if (!splitBullBear) {
      // Without the split the larger side colours the whole bar, and a tie counts as up.
      painter.fillRect(r, layout.bin.upVolume >= layout.bin.downVolume ? up : down);
      continue;
    }
    // Rounding in the separate sums can push the share slightly above 1, which would make the down
    // length negative. A bar of 100 with 30 of 40 volume up splits into 75 and 25.
    const double upShare = std::clamp(layout.bin.upVolume / layout.bin.volume, 0.0, 1.0);
    const double upLength = upShare * layout.barWidth;
    const double downLength = layout.barWidth - upLength;
    // The up part always starts at the anchor and the down part ends at the tip, so the two swap
    // sides with the alignment.
    const QRectF downRect = alignRight ? QRectF(r.left(), r.top(), downLength, r.height())
                                       : QRectF(r.right() - downLength, r.top(), downLength, r.height());
    const QRectF upRect = alignRight ? QRectF(r.right() - upLength, r.top(), upLength, r.height())
                                     : QRectF(r.left(), r.top(), upLength, r.height());
    painter.fillRect(downRect, down);
    painter.fillRect(upRect, up);
  }
}

}  // namespace kw
