#include "pages/window/backtest/view/back_test_chart_area.h"

#include "foundation/service_registry.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "kit/components/chart/chart_space_key_guard.h"
#include "kit/widgets/loaders/loading_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/backtest/controller/back_test_controller.h"
#include "services/settings/config_service.h"

#include <QPainter>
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

QWidget* makeLoadingView(const QString& symbol) {
  auto* view = new QWidget;
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addStretch(1);
  column->addWidget(new TextWidget({.text = symbol,
                                    .literal = true,
                                    .color = KitColor::fixed(QColor(0xFF, 0x57, 0x14)),
                                    .size = 26,
                                    .weight = QFont::Bold,
                                    .maxLines = 1,
                                    .softWrap = false,
                                    .textAlign = TextAlign::center}),
                    0, Qt::AlignHCenter);
  column->addWidget(new TextWidget({.text = QStringLiteral("backtest_data_loading"),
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

QWidget* makeEmptyView() {
  auto* view = new QWidget;
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new TextWidget({.text = QStringLiteral("no_backtest_chart_data"),
                                    .color = KitColorRole::secondaryText,
                                    .size = 12,
                                    .maxLines = 1,
                                    .softWrap = false,
                                    .textAlign = TextAlign::center}),
                    0, Qt::AlignCenter);
  return view;
}

}  // namespace

BackTestChartArea::BackTestChartArea(BackTestController& controller, QWidget* parent)
    : KitWidget(parent), controller_(controller) {
  auto* inner = new QWidget;
  stack_ = new QStackedLayout(inner);
  loading_ = makeLoadingView(controller_.args().symbol);
  chartFrame_ = new FramedChart;
  auto* frame = new QVBoxLayout(chartFrame_);
  frame->setContentsMargins(0, 1, 0, 1);
  chart_ = new JovChartWidget(chartFrame_);
  frame->addWidget(chart_);
  empty_ = makeEmptyView();
  stack_->addWidget(loading_);
  stack_->addWidget(chartFrame_);
  stack_->addWidget(empty_);

  auto* guard = new ChartSpaceKeyGuard(inner, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(guard);

  Lifetime& life = lifetime();
  const auto again = [this](auto&&...) { rebuild(); };
  controller_.root().isBacktestReplayRunning().changes(again, life);
  controller_.chartUiSignal().changes(again, life);
  controller_.hasChartData().changes(again, life);
  controller_.chartStyle().changes(again, life);
  rebuild();
}

BackTestChartArea::~BackTestChartArea() = default;

JovChartWidgetOptions BackTestChartArea::chartOptions(std::vector<KLineEntity> candles) {
  JovChartWidgetOptions o;
  o.controller = &controller_.chartController();
  o.candles = std::make_shared<const std::vector<KLineEntity>>(std::move(candles));
  o.drawingController = &controller_.drawingController();
  o.visualController = &controller_.visualController();
  o.onLoadMore = [](ChartInteractionHandler::LoadMoreDone done) {
    if (done) done(false);
  };
  o.currentPrice = controller_.currentPrice();
  if (auto* config = tryFind<ConfigService>()) o.showOhlc = config->chartSettings().current().showOhlc;
  o.style = controller_.chartStyle().current();
  o.showDepthButton = false;
  o.showTradeButton = false;
  BackTestController* controller = &controller_;
  o.onViewportInteraction = [controller, guard = lifetime().guard()] {
    if (guard) controller->onChartViewportInteraction();
  };
  return o;
}

void BackTestChartArea::rebuild() {
  std::vector<KLineEntity> candles = controller_.chartData();
  const bool loading = controller_.root().isBacktestReplayRunning().current() && candles.empty();
  if (loading) {
    shown_ = Shown::loading;
  } else if (controller_.hasChartData().current() && !candles.empty()) {
    shown_ = Shown::chart;
    chart_->setOptions(chartOptions(std::move(candles)));
  } else {
    shown_ = Shown::empty;
  }
  stack_->setCurrentWidget(shown_ == Shown::loading ? loading_ : shown_ == Shown::chart ? chartFrame_ : empty_);
}

}  // namespace kw
