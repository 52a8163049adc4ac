#include "pages/window/chart/chart_window_chart_view.h"

#include "common/utils/general_utils.h"
#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "jov_view_chart/widget/trade_lines/trade_line_layer.h"
#include "kit/components/chart/image/chart_layer_image.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/text_widget.h"
#include "trading/chart_window/chart_window_model.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kw {
namespace {

// Above the time axis, clear of the title line and the quick-trade panel.
constexpr int kNoticeBottom = 34;

// A raised pill with one warning line; the pointer passes through it.
class HistoryNotice : public QWidget {
 public:
  explicit HistoryNotice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("older-candles-failed"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->addWidget(new TextWidget({.text = QStringLiteral("older_candles_failed"),
                                   .color = KitColorRole::signalWarning,
                                   .size = 12,
                                   .maxLines = 1,
                                   .softWrap = false},
                                  this));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), 4, 4);
    p.fillPath(pill, KitColor(KitColorRole::raised).resolve());
  }
};

}  // namespace

ChartWindowChartView::ChartWindowChartView(ChartWindowModel& model, QWidget* parent)
    : QWidget(parent), model_(model), chart_(new JovChartWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(chart_);
  // Seen before the chart lays out for a new size; installed first, so it
  // runs after every other filter of the chart.
  chart_->installEventFilter(this);
  model_.setChartBoundary(chart_);
  bindTradeLineLayer();
  historyNotice_ = new HistoryNotice(this);
  model_.olderHistoryFailed().value(
      [this](bool failed) {
        historyNotice_->setVisible(failed);
        placeHistoryNotice();
      },
      subscriptions_);

  const auto rebuildOnChange = [this](auto&&...) { rebuild(); };
  model_.klines().changes(rebuildOnChange, subscriptions_);
  model_.lastPrice().changes(rebuildOnChange, subscriptions_);
  model_.style().changes(rebuildOnChange, subscriptions_);
  model_.pointerMode().changes(rebuildOnChange, subscriptions_);
  model_.showTradeLines().changes(rebuildOnChange, subscriptions_);
  model_.tradeLines().changes(rebuildOnChange, subscriptions_);
  model_.focusedTradeLineGroupKey().changes(rebuildOnChange, subscriptions_);
  model_.indicators().changes(rebuildOnChange, subscriptions_);
  rebuild();
  // The panel opens with the chart; the flag closes it when it starts off.
  model_.quickTradeEnabled().value([this](bool enabled) { quickTradeChanged(enabled); }, subscriptions_);
}

ChartWindowChartView::~ChartWindowChartView() {
  subscriptions_.release();
  if (model_.chartBoundary() == chart_) model_.setChartBoundary(nullptr);
}

JovChartWidgetOptions ChartWindowChartView::options() {
  JovChartWidgetOptions o;
  o.controller = &model_.chartController();
  o.drawingController = &model_.drawingController();
  o.visualController = &model_.visualController();
  o.candles = model_.klines().current();
  o.currentPrice = model_.lastPrice().current();
  o.style = model_.style().current();
  o.pointerMode = model_.pointerMode().current();
  o.showTradeLines = model_.showTradeLines().current();
  o.tradeLines = model_.displayTradeLines();
  o.indicatorRenderers = indicators_.sync(model_.indicators().items());
  // An indicator removed on the chart leaves the model's list too, after the
  // chart's own notification: a rebuild inside it would replace its controller.
  o.onIndicatorRemoved = [this, guard = subscriptions_.guard()](const IndicatorInstancePtr& instance) {
    scheduler().post([this, guard, renderer = instance->renderer()] {
      if (!guard) return;
      if (const auto index = indicators_.indexOf(renderer)) model_.indicators().removeAt(*index);
    });
  };
  o.showSymbolTitle = true;
  o.symbolName = model_.symbol();
  o.symbolSuffix = model_.suffix();
  o.isFutures = model_.isFutures();
  o.intervalLabel = GeneralUtils::getIntervalName(model_.interval());
  // The panel can always open; the model's flag toggles it (quickTradeChanged).
  o.quickTradeEnabled = true;
  if (optionsHook_) optionsHook_(o);
  return o;
}

bool ChartWindowChartView::showsNewestCandles() const {
  const JovChartController& chart = model_.chartController();
  const KLineSeries series = model_.klines().current();
  const qint64 length = series ? qint64(series->size()) : 0;
  return length > 0 && chart.viewportWidth() && chart.isNearEnd(length);
}

bool ChartWindowChartView::eventFilter(QObject* watched, QEvent* event) {
  // The width the chart laid out for is still the old one here.
  if (watched == chart_ && event->type() == QEvent::Resize) followingBeforeResize_ = showsNewestCandles();
  return QWidget::eventFilter(watched, event);
}

void ChartWindowChartView::placeHistoryNotice() {
  if (historyNotice_->isHidden()) return;
  historyNotice_->adjustSize();
  historyNotice_->move(std::max(0, (width() - historyNotice_->width()) / 2),
                       std::max(0, height() - kNoticeBottom - historyNotice_->height()));
  historyNotice_->raise();
}

void ChartWindowChartView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeHistoryNotice();
  if (model_.disposed()) return;
  // A hidden chart (a panel's chart behind its loading view) takes its new
  // size only when it is shown; it lays out for that size now, so the
  // newest candles are placed for the width it will show, not for the size
  // it had before.
  if (chart_->testAttribute(Qt::WA_PendingResizeEvent)) {
    followingBeforeResize_ = showsNewestCandles();
    rebuild();
  }
  // The chart has its new width now. One that showed the newest candles
  // keeps them in view (a maximised window is not left half empty, a
  // narrowed one does not lose them past its edge); one scrolled back into
  // history stays where it is.
  if (!std::exchange(followingBeforeResize_, false)) return;
  const KLineSeries series = model_.klines().current();
  if (series && !series->empty()) model_.chartController().followLatest(qint64(series->size()));
}

void ChartWindowChartView::setOptionsHook(std::function<void(JovChartWidgetOptions&)> hook) {
  optionsHook_ = std::move(hook);
  rebuild();
}

void ChartWindowChartView::bindTradeLineLayer() {
  tradeLineLayer_ = new TradeLineLayer(chart_);
  TradeLineLayer::Callbacks callbacks;
  const LifetimeGuard guard = subscriptions_.guard();
  callbacks.onTradeLineTap = [this, guard](const JovTradeLineTapDetails& details) {
    if (guard) model_.handleTradeLineTap(details);
  };
  callbacks.onTradeLineChanged = [this, guard](const JovTradeLineChangeDetails& details) {
    if (guard) model_.updateTradeLine(details);
  };
  // The order change runs on without the view: the model's own lifetime
  // guards what it does afterwards.
  callbacks.onTradeLineChangeEnd = [this, guard](const JovTradeLineChangeDetails& details) {
    if (guard && !model_.disposed()) spawn(model_.commitTradeLine(details));
  };
  callbacks.onTradeLineRemoveRequested = [this, guard](const JovTradeLineRemoveDetails& details) {
    if (guard && !model_.disposed()) spawn(model_.removeTradeLine(details));
  };
  tradeLineLayer_->setCallbacks(std::move(callbacks));
}

void ChartWindowChartView::rebuild() {
  if (model_.disposed()) return;
  chart_->setOptions(options());
}

void ChartWindowChartView::quickTradeChanged(bool enabled) {
  // Each flip of the flag is one press of the panel's button, so the
  // command toggles what is shown even after the user closed the panel.
  if (enabled == quickTrade_) return;
  quickTrade_ = enabled;
  chart_->toggleQuickTradePanel();
}

QImage ChartWindowChartView::chartImage(const ChartWindowModel& model) {
  auto* boundary = qobject_cast<QWidget*>(model.chartBoundary());
  if (!boundary) return QImage();
  return renderChartLayer(*boundary, boundary->devicePixelRatioF());
}

}  // namespace kw
