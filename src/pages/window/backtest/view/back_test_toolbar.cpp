#include "pages/window/backtest/view/back_test_toolbar.h"

#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/backtest/controller/back_test_controller.h"
#include "pages/window/backtest/view/back_test_cards.h"
#include "pages/window/backtest/view/strategy_run_toolbar_parts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace kw {

namespace {

constexpr double kIconSize = 16;
constexpr int kControlGap = 4;
constexpr int kMetricGap = 8;
constexpr int kButtonHeight = 28;

QString svg(const char* name) { return strategyRunSvg(name); }

KitAction<> act(std::function<void()> f) { return KitAction<>(std::move(f)); }

// An icon-only button with its tooltip.
ButtonWidgetOptions iconButton(const char* icon, const char* tooltip, std::function<void()> onTap) {
  ButtonWidgetOptions o;
  o.type = ButtonWidgetType::icon;
  o.icon = IconWidget::svg(svg(icon), {.size = kIconSize});
  o.tooltip = QString::fromLatin1(tooltip);
  o.onTap = act(std::move(onTap));
  o.width = kButtonHeight;
  o.height = kButtonHeight;
  return o;
}

ButtonWidgetOptions actionButton(const QString& icon, const QString& label, const QString& tooltip,
                                 std::function<void()> onTap, double width, bool enabled,
                                 bool showDisabledOverlay = true) {
  return strategyRunActionButton(icon, label, tooltip, std::move(onTap), width, enabled, showDisabledOverlay);
}

QWidget* divider() { return strategyRunToolbarDivider(); }

QScrollArea* strip(QWidget* content) {
  auto* area = new QScrollArea();
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidget(content);
  area->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  return area;
}

}  // namespace

BackTestToolbarState BackTestToolbarState::of(BackTestController& controller) {
  auto& c = controller;
  const double base = BackTestFigures::resolveEquityBase(controller.playbackEquityBase(), controller.isFuturesMarket(),
                                                         c.selectedInitialCapital().current(),
                                                         c.selectedMargin().current(), c.selectedLeverage().current());
  BackTestToolbarState state;
  state.metrics = BackTestFigures::toolbarMetrics(controller.playbackSummary(), base);
  state.metrics.front().width =
      BackTestFigures::measureMetricWidth(kw::tr(state.metrics.front().label), state.metrics.front().value);
  state.playing = controller.isPlaybackRunning();
  state.canRestart = controller.canRestartBacktest();
  state.progress = controller.playbackProgress();
  state.canSeek = controller.playbackFrames().size() > 1;
  return state;
}

BackTestToolbar::BackTestToolbar(BackTestController& controller, QWidget* chartStyleControls, QWidget* parent)
    : KitWidget(parent), controller_(controller) {
  setFixedHeight(kHeight);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 0, 8, 0);
  layout->setSpacing(12);

  auto* controls = new QWidget();
  auto* row = new QHBoxLayout(controls);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kControlGap);
  if (chartStyleControls != nullptr) {
    row->addWidget(chartStyleControls);
    row->addWidget(divider());
  }
  BackTestController* c = &controller_;
  zoomIn_ = new ButtonWidget(iconButton("zoom", "zoom_in", [c] {
    c->onChartViewportInteraction();
    c->chartController().zoomIn();
  }));
  zoomOut_ = new ButtonWidget(iconButton("shrink", "zoom_out", [c] {
    c->onChartViewportInteraction();
    c->chartController().zoomOut();
  }));
  row->addWidget(zoomIn_);
  row->addWidget(zoomOut_);
  row->addWidget(divider());
  play_ = new ButtonWidget(actionButton(
      svg("play"), QStringLiteral("play_label"), QStringLiteral("play_label"), [c] { c->togglePlayback(); }, 74, true));
  stop_ = new ButtonWidget(actionButton(
      svg("stop"), QStringLiteral("stop"), QStringLiteral("stop"), [c] { spawn(c->stopBacktest()); }, 74, true));
  replay_ = new ButtonWidget(actionButton(
      svg("for"), QStringLiteral("replay_or_reload"), QStringLiteral("replay_reload_label"),
      [c] { spawn(c->startBacktest()); }, 118, false, false));
  rewind_ = new ButtonWidget(iconButton("rewind", "fast_backward_label", [c] { c->rewindPlayback(); }));
  slider_ = new BackTestProgressSlider({});
  forward_ = new ButtonWidget(iconButton("fast_forward", "fast_forward_label", [c] { c->fastForwardPlayback(); }));
  end_ = new ButtonWidget(iconButton("end", "end_label", [c] { c->jumpToEnd(); }));
  for (QWidget* w : std::initializer_list<QWidget*>{play_, stop_, replay_, rewind_, slider_, forward_, end_}) {
    row->addWidget(w);
  }
  row->addStretch(1);
  layout->addWidget(strip(controls), 1);

  auto* metrics = new QWidget();
  auto* metricRow = new QHBoxLayout(metrics);
  metricRow->setContentsMargins(0, 0, 0, 0);
  metricRow->setSpacing(kMetricGap);
  metricRow->addStretch(1);
  for (int i = 0; i < 5; ++i) {
    cards_.push_back(new detail::MetricCard({}));
    metricRow->addWidget(cards_.back());
  }
  metricsArea_ = strip(metrics);
  metricsArea_->setFixedWidth(metricsWidthFor(width()));
  layout->addWidget(metricsArea_, 0);

  const auto listen = [this](auto& observable) { observable.changes([this](const auto&) { rebuild(); }, lifetime()); };
  listen(controller_.playbackSignal());
  listen(controller_.playbackCursor());
  listen(controller_.isPlaybackPaused());
  listen(controller_.isLaunchPending());
  listen(controller_.hasCompletedRun());
  listen(controller_.selectedMarketType());
  listen(controller_.selectedInitialCapital());
  listen(controller_.selectedMargin());
  listen(controller_.selectedLeverage());
  listen(controller_.root().backtestSummary());
  listen(controller_.root().isBacktestReplayRunning());
  listen(controller_.root().isBacktestReplayPaused());
  rebuild();
}

BackTestToolbar::~BackTestToolbar() = default;

int BackTestToolbar::metricsWidthFor(int toolbarWidth) {
  return static_cast<int>(std::clamp(0.4 * toolbarWidth, 220.0, 560.0));
}

void BackTestToolbar::rebuild() {
  if (controller_.isClosed()) return;
  applyState(BackTestToolbarState::of(controller_));
}

void BackTestToolbar::applyState(const BackTestToolbarState& state) {
  if (built_ && state == state_) return;
  const bool playingChanged = !built_ || state.playing != state_.playing;
  const bool restartChanged = !built_ || state.canRestart != state_.canRestart;
  state_ = state;
  built_ = true;
  BackTestController* c = &controller_;
  if (playingChanged) {
    const QString key = state.playing ? QStringLiteral("pause_label") : QStringLiteral("play_label");
    play_->setOptions(actionButton(
        svg(state.playing ? "pause" : "play"), key, key, [c] { c->togglePlayback(); }, 74, true));
  }
  if (restartChanged) {
    replay_->setOptions(actionButton(
        svg("for"), QStringLiteral("replay_or_reload"), QStringLiteral("replay_reload_label"),
        [c] { spawn(c->startBacktest()); }, 118, state.canRestart, false));
  }
  slider_->setOptions({.value = state.progress,
                       .enabled = state.canSeek,
                       .onChanged = KitAction<double>([c](double fraction) { c->seekPlaybackProgress(fraction); })});
  for (size_t i = 0; i < cards_.size() && i < state.metrics.size(); ++i) {
    const BackTestMetric& m = state.metrics[i];
    cards_[i]->setOptions({.label = m.label, .value = m.value, .valueColor = m.color, .width = m.width.value_or(70)});
  }
  scrollMetricsToEnd();
}

void BackTestToolbar::scrollMetricsToEnd() {
  metricsArea_->widget()->adjustSize();
  QScrollBar* bar = metricsArea_->horizontalScrollBar();
  bar->setValue(bar->maximum());
}

void BackTestToolbar::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  metricsArea_->setFixedWidth(metricsWidthFor(width() - 16));
  scrollMetricsToEnd();
}

void BackTestToolbar::kitChanged(KitChange change) {
  KitWidget::kitChanged(change);
  if (change == KitChange::locale) rebuild();
}

void BackTestToolbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintStrategyRunToolbarGround(p, rect());
}

}  // namespace kw
