#include "pages/window/debug/view/blue_prints_debug_timeline_ruler.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "kit/style/kit_font.h"
#include "kit/style/screen_colors.h"
#include "pages/window/backtest/view/back_test_figures.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kw {

namespace {

using namespace debug_timeline;

constexpr QRgb kRulerGround = back_test_colors::kGround;
constexpr QRgb kTrackLine = kDebugRulerTrack;
constexpr QRgb kTickGrey = back_test_colors::kGrey;
constexpr QRgb kAccent = back_test_colors::kAccent;
constexpr double kLineTop = 14;
constexpr double kLineHeight = 2;
constexpr double kTickTop = 10;
constexpr double kTickHeight = 6;
constexpr double kKnobTop = 9;
constexpr double kKnobSize = 12;
constexpr double kKnobBorder = 2;
constexpr double kLabelMarkHeight = 5;
constexpr double kLabelTextTop = 7;  // under the mark and 2 above the text
constexpr double kLabelInnerPadding = 6;
const QString kLabelFormat = QStringLiteral("MM-dd HH:mm");

QColor rgb(QRgb value) { return QColor::fromRgba(value); }

}  // namespace

BluePrintsDebugTimelineRuler::BluePrintsDebugTimelineRuler(BluePrintsDebugController& controller, QWidget* parent)
    : KitWidget(parent), controller_(controller) {
  setFixedHeight(kHeight);
  setMouseTracking(true);
  Lifetime& life = lifetime();
  const auto again = [this](auto&&...) {
    relayoutRuler();
    update();
  };
  controller_.debugUiSignal().changes(again, life);
  controller_.chartStyle().changes(again, life);
  controller_.chartController().viewChanged().subscribe(again, life);
  relayoutRuler();
}

BluePrintsDebugTimelineRuler::~BluePrintsDebugTimelineRuler() = default;

void BluePrintsDebugTimelineRuler::relayoutRuler() {
  if (controller_.isClosed()) return;
  Layout next;
  const double candleArea = controller_.chartController().viewportWidth().value_or(0);
  const std::shared_ptr<const JovChartStyle>& style = controller_.chartStyle().current();
  next.candleAreaWidth = candleArea;
  next.track = DebugTimelineTrack::resolve(width(), candleArea, style ? *style : JovChartStyle{});
  const DebugTimelineView timeline = controller_.playbackTimeline();
  next.empty = timeline.empty();
  next.entries = next.empty ? 1 : timeline.size();
  next.offset = std::clamp<qsizetype>(controller_.currentPlaybackOffset(), 0, std::max<qsizetype>(0, next.entries - 1));
  next.progress = next.entries >= 2 ? double(next.offset) / double(next.entries - 1) : 0.0;
  next.ticks = next.empty ? std::vector<qsizetype>{0} : timelineTickIndexes(next.entries);
  if (!next.empty) {
    // Ticks past the newest recorded step stay unlabelled: those bars have
    // not been replayed yet.
    const qsizetype recorded = controller_.recordedPlaybackLength();
    const auto labelled = std::vector<qsizetype>(
        next.ticks.begin(), std::find_if(next.ticks.begin(), next.ticks.end(), [&](qsizetype t) { return t >= recorded; }));
    const QFontMetricsF metrics(kitFont(kLabelTextSize, 400));
    std::vector<double> widths;
    for (const qsizetype t : labelled) {
      const qint64 ms = timeline.at(t);
      next.labels.push_back(ms > 0 ? GeneralUtils::formatTimestamp(Value(static_cast<long long>(ms)), kLabelFormat)
                                   : QStringLiteral("--"));
      widths.push_back(metrics.horizontalAdvance(next.labels.back()));
    }
    next.slots = placeTimelineLabelSlots(next.track, labelled, next.entries, widths);
  }
  layout_ = std::move(next);
}

void BluePrintsDebugTimelineRuler::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  relayoutRuler();
}

void BluePrintsDebugTimelineRuler::kitChanged(KitChange change) {
  KitWidget::kitChanged(change);
  relayoutRuler();
}

void BluePrintsDebugTimelineRuler::paintEvent(QPaintEvent*) {
  // The chart records its candle area when it lays out, telling no one: a
  // ruler laid out before it catches up here.
  if (!controller_.isClosed() && controller_.chartController().viewportWidth().value_or(0) != layout_.candleAreaWidth) {
    relayoutRuler();
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), rgb(kRulerGround));
  const Layout& l = layout_;
  const DebugTimelineTrack& track = l.track;
  const double n = double(l.entries);
  const auto tickPosition = [&](qsizetype t) { return track.position(l.entries >= 2 ? double(t) / (n - 1) : 0.0); };

  // Track row.
  p.translate(0, kTrackTop);
  p.fillRect(QRectF(track.left, kLineTop, track.trackWidth, kLineHeight), rgb(kTrackLine));
  const double cursorX = track.position(l.progress);
  if (l.entries > 1) {
    const double progressWidth = std::clamp(cursorX - track.left, 0.0, track.trackWidth);
    p.fillRect(QRectF(track.left, kLineTop, progressWidth, kLineHeight), rgb(kAccent));
  }
  for (const qsizetype t : l.ticks) {
    p.fillRect(QRectF(tickPosition(t) - 0.5, kTickTop, 1, kTickHeight), rgb(t == l.offset ? kAccent : kTickGrey));
  }
  if (l.entries > 1) {
    const double knobLeft =
        kitClamp(cursorX - kKnobSize / 2, track.left, std::max(track.left, track.left + track.trackWidth - kKnobSize));
    p.setPen(QPen(rgb(kRulerGround), kKnobBorder));
    p.setBrush(rgb(kAccent));
    p.drawEllipse(QRectF(knobLeft + kKnobBorder / 2, kKnobTop + kKnobBorder / 2, kKnobSize - kKnobBorder,
                         kKnobSize - kKnobBorder));
  }

  // Label row.
  p.translate(0, kRowHeight);
  const QFont font = kitFont(kLabelTextSize, 400);
  p.setFont(font);
  p.setPen(rgb(kTickGrey));
  if (l.empty) {
    p.drawText(QRectF(0, 0, width(), kRowHeight), Qt::AlignCenter, kw::tr(QStringLiteral("no_timeline_data")));
    return;
  }
  const QFontMetricsF metrics(font);
  for (size_t i = 0; i < l.slots.size(); ++i) {
    const TimelineLabelSlot& slot = l.slots[i];
    const QColor tint = rgb(l.ticks[i] == l.offset ? kAccent : kTickGrey);
    p.fillRect(QRectF(slot.left + slot.width / 2 - 0.5, 0, 1, kLabelMarkHeight), tint);
    const double room = std::max(0.0, slot.width - 2 * kLabelInnerPadding);
    p.setPen(tint);
    p.drawText(QRectF(slot.left + kLabelInnerPadding, kLabelTextTop, room, kRowHeight - kLabelTextTop),
               Qt::AlignHCenter | Qt::AlignTop, metrics.elidedText(l.labels[i], Qt::ElideRight, room));
  }
}

void BluePrintsDebugTimelineRuler::seekByLocalPosition(double x) {
  if (layout_.entries <= 1) return;
  const double ratio = layout_.track.ratioAt(x);
  const qsizetype offset = seekOffsetFor(ratio, layout_.entries);
  controller_.setTimelineHover(ratio);
  controller_.seekToPlaybackOffset(offset);
}

std::optional<size_t> BluePrintsDebugTimelineRuler::labelAt(QPointF position) const {
  if (position.y() < kLabelTop || position.y() >= kLabelTop + kRowHeight) return std::nullopt;
  // Overlapping slots: the one painted last is on top.
  for (size_t i = layout_.slots.size(); i-- > 0;) {
    const TimelineLabelSlot& slot = layout_.slots[i];
    if (position.x() >= slot.left && position.x() < slot.right()) return i;
  }
  return std::nullopt;
}

void BluePrintsDebugTimelineRuler::mousePressEvent(QMouseEvent* event) {
  if (controller_.isClosed() || event->button() != Qt::LeftButton) return;
  const QPointF at = event->position();
  pressedLabel_.reset();
  if (inTrackRow(at.y())) {
    if (layout_.entries <= 1) return;
    dragging_ = true;
    controller_.startTimelineDrag();
    seekByLocalPosition(at.x());
    return;
  }
  pressedLabel_ = labelAt(at);
}

void BluePrintsDebugTimelineRuler::mouseMoveEvent(QMouseEvent* event) {
  if (controller_.isClosed()) return;
  const QPointF at = event->position();
  if (dragging_) {
    seekByLocalPosition(at.x());
    return;
  }
  if (event->buttons() != Qt::NoButton) return;
  if (inTrackRow(at.y()) && rect().contains(at.toPoint())) {
    if (layout_.entries <= 1) return;
    hovering_ = true;
    controller_.setTimelineHover(layout_.track.ratioAt(at.x()));
  } else if (hovering_) {
    leaveTrack();
  }
}

void BluePrintsDebugTimelineRuler::mouseReleaseEvent(QMouseEvent* event) {
  if (controller_.isClosed() || event->button() != Qt::LeftButton) return;
  if (dragging_) {
    dragging_ = false;
    controller_.endTimelineDrag();
    return;
  }
  const std::optional<size_t> label = labelAt(event->position());
  if (label && label == pressedLabel_ && *label < layout_.ticks.size()) {
    controller_.seekToPlaybackOffset(layout_.ticks[*label]);
  }
  pressedLabel_.reset();
}

void BluePrintsDebugTimelineRuler::leaveEvent(QEvent* event) {
  KitWidget::leaveEvent(event);
  if (!controller_.isClosed()) leaveTrack();
}

void BluePrintsDebugTimelineRuler::leaveTrack() {
  hovering_ = false;
  if (!controller_.isTimelineDragging()) controller_.setTimelineHover(std::nullopt);
}

}  // namespace kw
