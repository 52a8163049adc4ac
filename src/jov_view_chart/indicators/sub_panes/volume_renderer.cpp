/*
 * Draws volume bars for the visible candles, lays moving averages of volume over them, and
 * supplies the matching scale and legend. updateData, valuesAt and paneBadges store the candle
 * list and refresh the averages through ensureCache. draw reuses that cache, or averages the
 * visible candles themselves when no list is stored. computeBounds and draw both take their scale
 * from largestVolume, which keeps the axis and the bars in step.
 */
#include "jov_view_chart/indicators/sub_panes/volume_renderer.h"

#include "foundation/number_format.h"
#include "jov_view_chart/core/candle_data_signature.h"
#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/chart_data_warnings.h"
#include "jov_view_chart/indicators/indicator_line_path.h"
#include "jov_view_chart/renderer/chart_batches.h"
#include "jov_view_chart/renderer/chart_paint.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

// Built once and shared by reference; the public default methods return copies, so a caller can
// edit its list without changing the defaults.
const std::vector<int>& builtInPeriods() {
  static const std::vector<int> periods{7, 14};
  return periods;
}

const std::vector<QColor>& builtInColors() {
  static const std::vector<QColor> colors{QColor::fromRgba(0xFFFF9800), QColor::fromRgba(0xFF2196F3)};
  return colors;
}

}  // namespace

VolumeRenderer::VolumeRenderer(QColor upColor, QColor downColor)
    : IndicatorRenderer(QString(indicator_kind::volume), false, 80, QStringLiteral("VOL")),
      upColor_(upColor),
      downColor_(downColor),
      maPeriods_(defaultMAPeriods()),
      maColors_(defaultMAColors()) {}

std::vector<int> VolumeRenderer::defaultMAPeriods() { return builtInPeriods(); }

std::vector<QColor> VolumeRenderer::defaultMAColors() { return builtInColors(); }

// With two colours the third average takes the first one again. The empty case comes first because
// a modulo by zero is undefined.
QColor VolumeRenderer::maColorAt(size_t i) const {
  return maColors_.empty() ? builtInColors().front() : maColors_[i % maColors_.size()];
}

void VolumeRenderer::updateData(const KLineList& candles) {
  candles_ = candles;
  ensureCache();
}

// No list has length -1, so the next ensureCache with candles recomputes whatever the signature
// says.
void VolumeRenderer::markDirty() { cachedLength_ = -1; }

void VolumeRenderer::ensureCache() {
  if (!candles_ || candles_->empty()) return;
  const qint64 length = qint64(candles_->size());
  const size_t signature = CandleDataSignature::of(*candles_);
  // Colours are not part of the key: they are looked up when drawing or building the legend, so a
  // colour change needs no new averages.
  if (cachedLength_ == length && cachedPeriods_ == maPeriods_ && cachedSignature_ == signature) return;
  maValues_.clear();
  for (const int period : maPeriods_) maValues_.push_back(computeMaValues(*candles_, period));
  cachedLength_ = length;
  cachedPeriods_ = maPeriods_;
  cachedSignature_ = signature;
  // Reached after a recomputation only, so repeated draws of unchanged data do not scan the
  // candles for bad values again.
  warnAboutVolumes(*candles_, signature);
}

// Slides a window over the volumes, adding the newest and removing the oldest, so the cost does
// not grow with the period. Volumes 1, 2, 3, 4 with period 2 give absent, 1.5, 2.5, 3.5.
VolumeRenderer::Series VolumeRenderer::computeMaValues(std::span<const KLineEntity> candles, int period) {
  Series out(candles.size());
  if (period <= 0) return out;
  const size_t window = size_t(period);
  // A volume that is not finite would poison the running sum for good: it is
  // counted instead, and a window holding one has no average.
  double sum = 0;
  size_t count = 0;
  size_t unusable = 0;
  for (size_t i = 0; i < candles.size(); ++i) {
    const double volume = candles[i].volume;
    if (std::isfinite(volume)) {
      sum += volume;
    } else {
      ++unusable;
    }
    ++count;
    // The window holds one candle too many at this point. The leaving volume must be undone on the
    // side it was booked on, sum or unusable, or the two would drift from the window's real
    // content.
    if (count > window) {
      const double leaving = candles[i - window].volume;
      if (std::isfinite(leaving)) {
        sum -= leaving;
      } else {
        --unusable;
      }
      count = window;
    }
    // After a single bad volume at index 10 with period 7, entries 10 to 16 stay absent and entry
    // 17 has an average again.
    if (count == window && unusable == 0) out[i] = sum / double(period);
  }
  return out;
}

void VolumeRenderer::warnAboutVolumes(std::span<const KLineEntity> candles, size_t signature) {
  const auto bad = std::find_if(candles.begin(), candles.end(), [](const KLineEntity& candle) {
    return !std::isfinite(candle.volume) || !std::isfinite(candle.open) || !std::isfinite(candle.close);
  });
  if (bad == candles.end()) return;
  ChartDataWarnings::warnOnce(u"volumes", signature,
                              QStringLiteral("[chart][volume] candles with a volume, open or close that is not finite "
                                             "draw no volume bar, and a volume that is not finite no average (first "
                                             "at index %1 of %2 candles)")
                                  .arg(bad - candles.begin())
                                  .arg(candles.size()));
}

std::vector<VolumeMAValue> VolumeRenderer::valuesAt(qint64 index, const KLineList& candles) {
  if (!candles || candles->empty()) return {};
  candles_ = candles;
  ensureCache();
  std::vector<VolumeMAValue> values;
  for (size_t i = 0; i < maPeriods_.size(); ++i) {
    VolumeMAValue value{QStringLiteral("(%1)").arg(maPeriods_[i]), std::nullopt, maColorAt(i)};
    // An index outside the series, such as a cursor beyond the last candle, keeps its label and
    // colour and just lacks a value, so the legend does not lose entries.
    if (i < maValues_.size() && index >= 0 && index < qint64(maValues_[i].size())) {
      value.value = maValues_[i][size_t(index)];
    }
    values.push_back(std::move(value));
  }
  return values;
}

std::vector<IndicatorBadgeValue> VolumeRenderer::paneBadges(const KLineList& candles, qint64 index, bool visible,
                                                            int) {
  // valuesAt stores the list and refreshes the averages, so the legend is right even when
  // updateData was not called first.
  const std::vector<VolumeMAValue> values = valuesAt(index, candles);
  const double opacity = visible ? 1.0 : kHiddenOpacity;
  std::vector<IndicatorBadgeValue> badges;
  for (const VolumeMAValue& value : values) {
    const QString shown = value.value ? formatVolumeValue(*value.value) : QStringLiteral("--");
    badges.push_back({value.label + u' ' + shown, chartColorAtOpacity(value.color, opacity)});
  }
  return badges;
}

double VolumeRenderer::largestVolume(std::span<const KLineEntity> candles) {
  // Starting from 0 means negative volumes cannot win, and a list of them counts as having no
  // volume.
  double largest = 0;
  for (const KLineEntity& candle : candles) {
    if (std::isfinite(candle.volume)) largest = std::max(largest, candle.volume);
  }
  return largest;
}

QString VolumeRenderer::formatVolumeValue(double x) {
  // The thresholds compare the signed value, so 1234 reads 1.23K while -1234 falls through to
  // whole units and reads -1234.
  if (x >= 1e9) return num::toStringAsFixed(x / 1e9, 2) + u'B';
  if (x >= 1e6) return num::toStringAsFixed(x / 1e6, 2) + u'M';
  if (x >= 1e3) return num::toStringAsFixed(x / 1e3, 2) + u'K';
  if (x == 0) return QStringLiteral("0");
  return num::toStringAsFixed(x, 0);
}

std::optional<JovPriceBounds> VolumeRenderer::computeBounds(std::span<const KLineEntity> visibleCandles) {
  const double largest = largestVolume(visibleCandles);
  if (!(largest > 0)) return std::nullopt;
  // A largest volume of 850 gives a top of 1000, which leaves the upper 15 % of the pane free.
  return JovPriceBounds{largest / kHeightShare, 0};
}

void VolumeRenderer::draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
                          const JovPriceBounds&, qint64 startIndex, double candleWidth, double scrollOffset) {
  const double height = rect.height();
  if (visibleCandles.empty() || !(height > 0)) return;
  // Picks up periods changed since the last update; the length and signature checks make it a
  // quick return otherwise.
  ensureCache();
  // Without a series the averages are taken over the visible candles, so
  // they still line up with their bars.
  std::vector<Series> ownSeries;
  const bool hasSeries = candles_ && !candles_->empty();
  if (!hasSeries) {
    for (const int period : maPeriods_) ownSeries.push_back(computeMaValues(visibleCandles, period));
    warnAboutVolumes(visibleCandles, CandleDataSignature::of(visibleCandles));
  }
  const std::vector<Series>& averages = hasSeries ? maValues_ : ownSeries;
  // Averages taken over the visible candles begin at entry 0, while the stored series is indexed
  // by absolute candle position. Only the lookup differs: x positions use startIndex in both
  // cases.
  const qint64 firstIndex = hasSeries ? startIndex : 0;

  const double largest = largestVolume(visibleCandles);
  // Every level below divides by this volume. Leaving here also skips the averages, and it comes
  // before painter.save, so no restore is owed.
  if (!(largest > 0)) return;
  const double width = ChartCoordinateMapper::effectiveCandleWidth(candleWidth);
  // A candle width of 10 gives a bar of 6. The limits keep bars visible when zoomed far out and
  // stop them growing past 50 when zoomed in.
  const double barWidth = std::clamp(kBarShare * width, kMinBarWidth, kMaxBarWidth);
  const double half = barWidth / 2;
  const auto centreX = [&](qint64 index) { return IndicatorLinePath::candleX(rect, index, width, scrollOffset); };
  // In a pane 100 high, half the largest volume lies 42.5 above the bottom. An average can exceed
  // the largest visible volume, since its window may reach back to candles off screen; the clamp
  // then holds it at the height of the tallest bar.
  const auto levelY = [&](double volume) {
    return rect.bottom() - std::clamp(volume / largest, 0.0, 1.0) * height * kHeightShare;
  };

  painter.save();
  // All bars filled (the usual look): gathered and drawn as one batch.
  const bool allFilled = longFilled_ && shortFilled_;
  ChartSlotBatch bars(half);
  if (allFilled) bars.reserve(visibleCandles.size());
  for (size_t k = 0; k < visibleCandles.size(); ++k) {
    const KLineEntity& candle = visibleCandles[k];
    if (!std::isfinite(candle.volume) || !std::isfinite(candle.open) || !std::isfinite(candle.close)) continue;
    const double x = centreX(startIndex + qint64(k));
    // A bar is skipped only when it lies wholly outside, so one cut by the pane's edge is still
    // drawn.
    if (x + half < rect.left() || x - half > rect.right()) continue;
    // The lower limit flattens a negative volume to a bar of no height instead of letting it hang
    // below the pane.
    const double barHeight = std::clamp(candle.volume / largest * height * kHeightShare, 0.0, height);
    const QRectF bar(QPointF(x - half, rect.bottom() - barHeight), QPointF(x + half, rect.bottom()));
    const bool rising = candle.close >= candle.open;
    const QColor color = chartColorAtOpacity(rising ? upColor_ : downColor_, 1.0);
    if (allFilled) {
      bars.beginSlot(x);
      bars.addRect(color, bar);
    } else if (rising ? longFilled_ : shortFilled_) {
      painter.fillRect(bar, color);
    } else {
      painter.setPen(QPen(color, 1.0));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(bar);
    }
  }
  if (allFilled) {
    ChartPenCache strokes(1);  // the bars have none
    bars.draw(painter, strokes);
  }

  // Points this far outside the pane only carry segments that the clip
  // hides; leaving them out keeps huge coordinates away from the rasteriser.
  const double reach = 2 * width + 2;
  // Each unbroken stretch of an average is one polyline: the stroker sees
  // the segments a path of them would give it, with no path built.
  std::vector<QPointF> stretch;
  stretch.reserve(visibleCandles.size());
  for (size_t i = 0; i < averages.size(); ++i) {
    const Series& series = averages[i];
    painter.setPen(QPen(maColorAt(i), 1.0));
    painter.setBrush(Qt::NoBrush);
    const auto strokeStretch = [&] {
      if (stretch.size() > 1) {
        painter.drawPolyline(stretch.data(), int(stretch.size()));
      } else if (stretch.size() == 1) {
        QPainterPath point;
        point.moveTo(stretch.front());
        painter.drawPath(point);
      }
      stretch.clear();
    };
    for (size_t k = 0; k < visibleCandles.size(); ++k) {
      const qint64 index = firstIndex + qint64(k);
      // Skipping without ending the stretch is enough: indices rise by one, so those outside the
      // series lie before its first or after its last entry and cannot split a line.
      if (index < 0 || index >= qint64(series.size())) continue;
      const std::optional<double>& value = series[size_t(index)];
      const double x = centreX(startIndex + qint64(k));
      // An absent value ends the polyline, so the line shows a gap rather than a straight bridge
      // across it.
      if (!value || !std::isfinite(*value) || x < rect.left() - reach || x > rect.right() + reach) {
        strokeStretch();
        continue;
      }
      stretch.emplace_back(x, levelY(*value));
    }
    // The last stretch has no gap after it to trigger its stroke, and the buffer must be empty
    // before the next average starts.
    strokeStretch();
  }
  painter.restore();
}

}  // namespace kw
