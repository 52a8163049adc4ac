#include "pages/window/debug/view/blue_prints_debug_toolbar.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "foundation/async.h"
#include "kit/widgets/buttons/button_widget.h"
#include "pages/window/backtest/view/back_test_cards.h"
#include "pages/window/backtest/view/strategy_run_toolbar_parts.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"

#include <QHBoxLayout>
#include <QPainter>

#include <iterator>

namespace kw {

namespace {

constexpr double kStartWidth = 84;
constexpr double kStopWidth = 74;
constexpr double kReplayWidth = 118;
constexpr double kMetricWidths[] = {80, 80, 150};
const QString kMetricKeys[] = {QStringLiteral("running_status"), QStringLiteral("current_bar"),
                               QStringLiteral("current_time")};

}  // namespace

BluePrintsDebugToolbarState BluePrintsDebugToolbarState::of(BluePrintsDebugController& controller) {
  BluePrintsDebugToolbarState s;
  s.running = controller.root().isDebugReplayRunning().current();
  s.paused = controller.isRunningPaused();
  s.canStart = controller.canStartReplay();
  s.canStop = controller.canStopReplay();
  s.runningStatus = s.running ? QStringLiteral("replaying_label") : QStringLiteral("idle_label");
  const qint64 bar = controller.playbackCursorBarIndex();
  if (bar >= 0) {
    s.currentBar = QString::number(bar);
  } else if (const BlueprintBacktestDebugFrame* frame = controller.currentPlaybackFrame()) {
    s.currentBar = QString::number(frame->barIndex);
  } else {
    s.currentBar = QStringLiteral("--");
  }
  s.currentTime = BluePrintsDebugToolbar::formatDateTime(controller.currentPlaybackDisplayTimeMs());
  return s;
}

QString BluePrintsDebugToolbar::formatDateTime(qint64 ms) {
  if (ms <= 0) return QStringLiteral("--");
  return GeneralUtils::formatTimestamp(Value(static_cast<long long>(ms)), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

BluePrintsDebugToolbar::BluePrintsDebugToolbar(BluePrintsDebugController& controller, QWidget* chartStyleControls,
                                               QWidget* parent)
    : KitWidget(parent), controller_(controller) {
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(8);
  if (chartStyleControls != nullptr) row->addWidget(chartStyleControls);
  row->addWidget(strategyRunToolbarDivider());
  start_ = new ButtonWidget({});
  stop_ = new ButtonWidget({});
  replay_ = new ButtonWidget({});
  row->addWidget(start_);
  row->addWidget(stop_);
  row->addWidget(replay_);
  row->addStretch(1);
  for (size_t i = 0; i < std::size(kMetricWidths); ++i) {
    if (i > 0) row->addSpacing(kMetricGap - row->spacing());
    metrics_.push_back(new detail::MetricCard(
        {.label = kMetricKeys[i], .value = {}, .valueColor = {}, .width = kMetricWidths[i], .elide = true}));
    row->addWidget(metrics_.back());
  }

  const auto listen = [this](auto& observable) { observable.changes([this](const auto&) { rebuild(); }, lifetime()); };
  listen(controller_.debugUiSignal());
  listen(controller_.isPaused());
  listen(controller_.isStartingReplay());
  listen(controller_.followRuntimeBar());
  listen(controller_.pinnedBarIndex());
  listen(controller_.selectedFrameIndex());
  listen(controller_.root().isDebugReplayRunning());
  listen(controller_.root().isBacktestReplayRunning());
  listen(controller_.root().runtimeStateRevision());
  rebuild();
}

BluePrintsDebugToolbar::~BluePrintsDebugToolbar() = default;

void BluePrintsDebugToolbar::rebuild() {
  if (controller_.isClosed()) return;
  const BluePrintsDebugToolbarState next = BluePrintsDebugToolbarState::of(controller_);
  if (built_ && next == state_) return;
  const BluePrintsDebugToolbarState was = state_;
  const bool first = !built_;
  state_ = next;
  built_ = true;
  BluePrintsDebugController* c = &controller_;
  const bool showsPause = next.running && !next.paused;
  if (first || showsPause != (was.running && !was.paused) || next.running != was.running ||
      next.canStart != was.canStart) {
    const QString label = showsPause ? QStringLiteral("pause_label") : QStringLiteral("start_label");
    start_->setOptions(strategyRunActionButton(
        strategyRunSvg(showsPause ? "pause" : "play"), label, label, [c] { c->toggleReplayPlayback(); }, kStartWidth,
        next.running || next.canStart));
  }
  if (first || next.canStop != was.canStop) {
    stop_->setOptions(strategyRunActionButton(
        strategyRunSvg("stop"), QStringLiteral("stop"), QStringLiteral("stop"), [c] { spawn(c->stopDebugReplay()); },
        kStopWidth, next.canStop));
  }
  if (first || next.canStart != was.canStart) {
    replay_->setOptions(strategyRunActionButton(
        strategyRunSvg("for"), QStringLiteral("replay_or_reload"), QStringLiteral("replay_or_reload"),
        [c] { spawn(c->startDebugReplay()); }, kReplayWidth, next.canStart));
  }
  const QString values[] = {next.runningStatus, next.currentBar, next.currentTime};
  for (size_t i = 0; i < metrics_.size(); ++i) {
    detail::MetricCard::Options o = metrics_[i]->options();
    o.value = i == 0 ? kw::tr(values[i]) : values[i];
    metrics_[i]->setOptions(std::move(o));
  }
}

void BluePrintsDebugToolbar::kitChanged(KitChange change) {
  KitWidget::kitChanged(change);
  if (change == KitChange::locale && built_) {
    built_ = false;
    rebuild();
  }
}

void BluePrintsDebugToolbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintStrategyRunToolbarGround(p, rect());
}

}  // namespace kw
