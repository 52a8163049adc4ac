#include "pages/window/backtest/view/strategy_run_chart_area.h"

#include "foundation/service_registry.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "kit/components/chart/chart_space_key_guard.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/loaders/loading_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/backtest/playback/strategy_run_chart.h"
#include "services/settings/config_service.h"

#include <QPainter>
#include <QPalette>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kw {
namespace {

constexpr int kLoadingBarWidth = 280;

// The chart between a 1-pixel line above and one below.
class FramedChart : public KitWidget {
 public:
  using KitWidget::KitWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QColor line = color(KitColorRole::raised);
    painter.fillRect(QRect(0, 0, width(), 1), line);
    painter.fillRect(QRect(0, height() - 1, width(), 1), line);
  }
};

QWidget* makeLoadingView(const QString& symbol, const QString& textKey) {
  auto* view = new QWidget;
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addStretch(1);
  column->addWidget(new TextWidget({.text = symbol,
                                    .literal = true,
                                    .color = KitColorRole::accent,
                                    .size = 26,
                                    .weight = QFont::Bold,
                                    .maxLines = 1,
                                    .softWrap = false,
                                    .textAlign = TextAlign::center}),
                    0, Qt::AlignHCenter);
  column->addWidget(new TextWidget({.text = textKey,
                                    .color = KitColorRole::bodyText,
                                    .size = 12,
                                    .maxLines = 1,
                                    .softWrap = false,
                                    .textAlign = TextAlign::center}),
                    0, Qt::AlignHCenter);
  column->addSpacing(14);
  auto* bar = new QWidget;
  bar->setFixedSize(kLoadingBarWidth, 2);
  new LoadingBar({}, bar);
  column->addWidget(bar, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return view;
}

QWidget* makeEmptyView(const QString& textKey) {
  auto* view = new QWidget;
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new TextWidget({.text = textKey,
                                    .color = KitColorRole::secondaryText,
                                    .size = 12,
                                    .maxLines = 1,
                                    .softWrap = false,
                                    .textAlign = TextAlign::center}),
                    0, Qt::AlignCenter);
  return view;
}

}  // namespace

StrategyRunChartArea::StrategyRunChartArea(const QString& symbol, const QString& loadingKey, const QString& emptyKey,
                                           QWidget* parent)
    : KitWidget(parent) {
  auto* inner = new QWidget;
  stack_ = new QStackedLayout(inner);
  loading_ = makeLoadingView(symbol, loadingKey);
  chartFrame_ = new FramedChart;
  auto* frame = new QVBoxLayout(chartFrame_);
  frame->setContentsMargins(0, 1, 0, 1);
  chart_ = new JovChartWidget(chartFrame_);
  // The chart's top bar lays the window's ground under its row.
  QPalette ground = chart_->palette();
  ground.setColor(QPalette::Window, KitColor(KitColorRole::pageBackground).resolve());
  chart_->setPalette(ground);
  frame->addWidget(chart_);
  empty_ = makeEmptyView(emptyKey);
  stack_->addWidget(loading_);
  stack_->addWidget(chartFrame_);
  stack_->addWidget(empty_);
  stack_->setCurrentWidget(empty_);

  auto* guard = new ChartSpaceKeyGuard(inner, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(guard);
}

StrategyRunChartArea::~StrategyRunChartArea() = default;

void StrategyRunChartArea::showLoading() { show(Shown::loading); }
void StrategyRunChartArea::showEmpty() { show(Shown::empty); }

void StrategyRunChartArea::showChart(JovChartWidgetOptions options) {
  chart_->setOptions(std::move(options));
  show(Shown::chart);
}

void StrategyRunChartArea::show(Shown shown) {
  shown_ = shown;
  stack_->setCurrentWidget(shown == Shown::loading ? loading_ : shown == Shown::chart ? chartFrame_ : empty_);
}

JovChartWidgetOptions StrategyRunChartArea::chartOptions(StrategyRunChart& chart, std::vector<KLineEntity> candles,
                                                         double currentPrice,
                                                         std::shared_ptr<const JovChartStyle> style,
                                                         std::function<void()> onViewportInteraction) {
  JovChartWidgetOptions o;
  o.controller = &chart.chartController();
  o.candles = std::make_shared<const std::vector<KLineEntity>>(std::move(candles));
  o.drawingController = &chart.drawingController();
  o.visualController = &chart.visualController();
  o.onLoadMore = [](ChartInteractionHandler::LoadMoreDone done) {
    if (done) done(false);
  };
  o.currentPrice = currentPrice;
  if (auto* config = tryFind<ConfigService>()) o.showOhlc = config->chartSettings().current().showOhlc;
  o.style = std::move(style);
  o.showDepthButton = false;
  o.showTradeButton = false;
  o.onViewportInteraction = [interact = std::move(onViewportInteraction), guard = lifetime().guard()] {
    if (guard && interact) interact();
  };
  return o;
}

}  // namespace kw
