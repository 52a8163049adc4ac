#include "pages/window/chart/chart_window_view.h"

#include "common/utils/general_utils.h"
#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "jov_view_chart/core/jov_chart_localizations.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "jov_view_chart/widget/trade_lines/trade_line_layer.h"
#include "kit/components/chart/chart_context_menu.h"
#include "kit/components/chart/chart_history_loading_badge.h"
#include "kit/components/chart/chart_space_key_guard.h"
#include "kit/components/chart/chart_window_openers.h"
#include "kit/components/chart/tools_bar/chart_tools_bar_core.h"
#include "kit/components/chart/tools_bar/chart_tools_bar_options.h"
#include "kit/components/chart_indicator_option.h"
#include "kit/components/window_body.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/loaders/loading_bar.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_drop_target.h"
#include "pages/window/blueprint_trade_mount/chart_mounted_blueprint_badge.h"
#include "pages/window/chart/chart_window_chart_view.h"
#include "pages/window/chart/chart_window_panel.h"
#include "pages/window/chart/chart_window_title_bar.h"
#include "pages/window/indicators/indicators_window_page.h"
#include "services/settings/config_service.h"
#include "shell/shortcuts/app_shortcut_host.h"
#include "trading/chart_window/chart_window_model.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kw {
namespace {

// Runs an opener later; a window that is not built yet fails there visibly.
void open(QCoro::Task<void> opening) { spawn(std::move(opening)); }

ChartWindowCustomBarInfo barInfo(const ChartWindowModel& model, const QString& title, const QString& interval) {
  return {.title = title,
          .symbol = model.symbol(),
          .prefix = model.prefix(),
          .suffix = model.suffix(),
          .type = model.type(),
          .interval = interval};
}

}  // namespace

ChartWindowView::ChartWindowView(ChartWindowViewBinding binding, ChartWindowViewOptions options, QWidget* parent)
    : QWidget(parent), binding_(std::move(binding)), options_(std::move(options)), model_(*binding_.model) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  titleBar_ = new ChartWindowCustomBar(barInfo(model_, options_.title, interval()), [guard = lifetime_.guard(), this] {
    if (guard && options_.onClose) options_.onClose();
  }, this);
  mountBadge_ = new ChartMountedBlueprintBadge(model_.symbol(), model_.type(), interval(), QString());
  titleBar_->setCenterAccessory(mountBadge_);
  column->addWidget(titleBar_);
  body_ = buildBody();
  auto* shortcuts = new AppShortcutHost(new WindowBody(body_), {ShortcutScope::global(), chartShortcutScope()});
  column->addWidget(shortcuts, 1);
  if (binding_.setViewContext) binding_.setViewContext(body_);

  model_.loading().changes([this](const bool&) { syncChartArea(); }, lifetime_);
  model_.klines().changes([this](const KLineSeries&) { syncChartArea(); }, lifetime_);
  model_.loadingMore().value(
      [this](bool loading) {
        if (!historyBadge_) return;
        ChartHistoryLoadingBadgeOptions o = historyBadge_->options();
        o.isLoading = loading;
        historyBadge_->setOptions(o);
      },
      lifetime_);
  if (binding_.interval) binding_.interval->changes([this](const QString&) { syncInterval(); }, lifetime_);
  syncChartArea();
}

ChartWindowView::~ChartWindowView() { lifetime_.release(); }

QString ChartWindowView::interval() const {
  return binding_.interval ? binding_.interval->current() : model_.interval();
}

QWidget* ChartWindowView::buildBody() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const LifetimeGuard guard = lifetime_.guard();
  toolsBar_ = new ChartToolsBarCore(
      {.pointerMode = &model_.pointerMode(),
       .contextResolver = [this, guard]() -> std::optional<ChartToolsBarContext> {
         if (!guard) return std::nullopt;
         return toolsBarContext();
       },
       .openIndicators =
           [](QWidget* where, ObservableList<ChartIndicator>& list,
              std::function<void(const ChartIndicatorOption&)> toggle) {
             open(IndicatorsWindowPage::show(where, &list, std::move(toggle)));
           }},
      body);
  column->addWidget(toolsBar_);
  auto* divider = new QWidget(body);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette palette = divider->palette();
  palette.setColor(QPalette::Window, KitColor(KitColorRole::raised).resolve());
  divider->setPalette(palette);
  column->addWidget(divider);
  menuHost_ = new ContextMenuHost(buildChartArea(), ContextMenuHostOptions{.menuWidth = 230}, body);
  column->addWidget(menuHost_, 1);
  return body;
}

QWidget* ChartWindowView::buildChartArea() {
  auto* stackHolder = new QWidget;
  areaStack_ = new QStackedLayout(stackHolder);
  areaStack_->setContentsMargins(0, 0, 0, 0);

  loadingView_ = new QWidget(stackHolder);
  auto* loading = new QVBoxLayout(loadingView_);
  loading->addStretch(1);
  loading->addWidget(new TextWidget({.text = model_.prefix() + model_.suffix(),
                                     .literal = true,
                                     .color = KitColorRole::accent,
                                     .size = 42,
                                     .weight = QFont::Bold,
                                     .textAlign = TextAlign::center},
                                    loadingView_));
  loading->addSpacing(20);
  auto* bar = new LoadingBar({}, loadingView_);
  bar->setFixedWidth(kLoadingBarWidth);
  loading->addWidget(bar, 0, Qt::AlignHCenter);
  loading->addStretch(1);
  areaStack_->addWidget(loadingView_);

  emptyView_ = new QWidget(stackHolder);
  auto* empty = new QVBoxLayout(emptyView_);
  empty->addStretch(1);
  empty->addWidget(new TextWidget({.text = QStringLiteral("no_candlestick_data"),
                                   .color = KitColorRole::secondaryText,
                                   .textAlign = TextAlign::center},
                                  emptyView_),
                   0, Qt::AlignHCenter);
  empty->addSpacing(10);
  const LifetimeGuard guard = lifetime_.guard();
  refreshButton_ = new ButtonWidget({.type = ButtonWidgetType::secondary,
                                     .text = QStringLiteral("refresh"),
                                     .onTap = KitAction<>([this, guard] {
                                       if (guard && binding_.refreshChartData) binding_.refreshChartData();
                                     }),
                                     .width = kRefreshWidth,
                                     .height = kRefreshHeight},
                                    emptyView_);
  empty->addWidget(refreshButton_, 0, Qt::AlignHCenter);
  empty->addStretch(1);
  areaStack_->addWidget(emptyView_);

  // The badges over the chart's top bar: the history badge while older
  // candles load. It lets the pointer through to the chart.
  auto* overlay = new QWidget(this);
  overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* overlayRow = new QHBoxLayout(overlay);
  overlayRow->setContentsMargins(0, 0, 0, 0);
  overlayRow->setSpacing(8);
  const std::shared_ptr<const JovChartStyle>& style = model_.style().current();
  const QString label = style && style->localizations ? style->localizations->loadingHistory : QString();
  historyBadge_ = new ChartHistoryLoadingBadge({.isLoading = model_.loadingMore().current(), .label = label}, overlay);
  overlayRow->addWidget(historyBadge_);
  overlay->hide();
  topRightOverlay_ = overlay;

  chartView_ = new ChartWindowChartView(model_, stackHolder);
  // The chart's top bar lays the window body's ground under its row.
  QPalette ground = chartView_->palette();
  ground.setColor(QPalette::Window, KitColor(WindowBody::kBackground).resolve());
  chartView_->setPalette(ground);
  chartView_->setOptionsHook([this](JovChartWidgetOptions& o) { decorateChart(o); });
  if (binding_.commitTradeLine || binding_.removeTradeLine) {
    // The window's own hand-over of drops and close marks; taps and drag
    // steps stay the model's.
    TradeLineLayer::Callbacks callbacks;
    ChartWindowModel* model = &model_;
    callbacks.onTradeLineTap = [model, guard](const JovTradeLineTapDetails& d) {
      if (guard && !model->disposed()) model->handleTradeLineTap(d);
    };
    callbacks.onTradeLineChanged = [model, guard](const JovTradeLineChangeDetails& d) {
      if (guard && !model->disposed()) model->updateTradeLine(d);
    };
    callbacks.onTradeLineChangeEnd = [this, model, guard](const JovTradeLineChangeDetails& d) {
      if (!guard || model->disposed()) return;
      if (binding_.commitTradeLine) {
        binding_.commitTradeLine(d);
      } else {
        spawn(model->commitTradeLine(d));
      }
    };
    callbacks.onTradeLineRemoveRequested = [this, model, guard](const JovTradeLineRemoveDetails& d) {
      if (!guard || model->disposed()) return;
      if (binding_.removeTradeLine) {
        binding_.removeTradeLine(d);
      } else {
        spawn(model->removeTradeLine(d));
      }
    };
    chartView_->tradeLineLayer()->setCallbacks(std::move(callbacks));
  }
  areaStack_->addWidget(chartView_);
  watchPresses(chartView_);

  dropHolder_ = new QWidget;
  auto* holder = new QVBoxLayout(dropHolder_);
  holder->setContentsMargins(0, 0, 0, 0);
  dropTarget_ = new BlueprintTradeMountDropTarget(model_.symbol(), model_.type(), interval(), QString(), stackHolder);
  holder->addWidget(dropTarget_);
  return new ChartSpaceKeyGuard(dropHolder_);
}

void ChartWindowView::syncDropTarget() {
  if (dropTarget_->mountTarget().interval == interval()) return;
  // A blueprint dropped after an interval change mounts on the new one.
  QWidget* area = dropTarget_->child();
  BlueprintTradeMountDropTarget* old = dropTarget_;
  dropTarget_ = new BlueprintTradeMountDropTarget(model_.symbol(), model_.type(), interval(), QString(), area);
  dropHolder_->layout()->addWidget(dropTarget_);
  delete old;
  // A widget moved to another parent stays hidden until shown again.
  area->show();
  dropTarget_->show();
}

void ChartWindowView::decorateChart(JovChartWidgetOptions& o) {
  o.showSymbolTitle = true;
  o.symbolName = model_.prefix() + model_.suffix();
  o.symbolSuffix = model_.suffix();
  o.isFutures = model_.isFutures();
  o.intervalLabel = GeneralUtils::getIntervalName(interval());
  if (auto* config = tryFind<ConfigService>()) o.showOhlc = config->defaultShowOhlc();
  o.topRightOverlay = topRightOverlay_;
  const LifetimeGuard guard = lifetime_.guard();
  o.onLoadMore = [this, guard](ChartInteractionHandler::LoadMoreDone done) {
    if (!guard || !binding_.loadMoreHistory) {
      if (done) done(false);
      return;
    }
    const KLineSeries& series = model_.klines().current();
    const size_t before = series ? series->size() : 0;
    spawn([](ChartWindowView* self, LifetimeGuard alive, size_t count,
             ChartInteractionHandler::LoadMoreDone finished) -> QCoro::Task<void> {
      auto load = self->binding_.loadMoreHistory();
      co_await std::move(load);
      if (!alive) co_return;
      const KLineSeries& now = self->model_.klines().current();
      if (finished) finished(now && now->size() > count);
    }(this, guard, before, std::move(done)));
  };
  // A side without a trade yet shows the price the order would start from.
  double reference = model_.lastPrice().current();
  const KLineSeries& candles = model_.klines().current();
  if (!(reference > 0) && candles && !candles->empty()) reference = candles->back().close;
  o.quickBuyPrice = model_.quickBuyPrice().current().value_or(reference);
  o.quickSellPrice = model_.quickSellPrice().current().value_or(reference);
  o.quickTradeAmount = model_.quickTradeAmount().current();
  o.onQuickAmountChanged = [this, guard](double amount) {
    if (guard) model_.quickTradeAmount().set(amount);
  };
  // The window places no order itself: the order window completes it.
  o.onQuickBuyTap = [this, guard] {
    if (guard) openCreateOrder();
  };
  o.onQuickSellTap = [this, guard] {
    if (guard) openCreateOrder();
  };
  o.onDepthTap = [this, guard] {
    if (guard) openDepth();
  };
}

QWidget* ChartWindowView::currentChartAreaView() const { return areaStack_->currentWidget(); }

ChartHistoryLoadingBadge* ChartWindowView::historyBadge() const { return historyBadge_.data(); }

void ChartWindowView::syncChartArea() {
  if (model_.disposed()) return;
  const KLineSeries& candles = model_.klines().current();
  const bool none = !candles || candles->empty();
  if (none && model_.loading().current()) {
    areaStack_->setCurrentWidget(loadingView_);
  } else if (none) {
    areaStack_->setCurrentWidget(emptyView_);
  } else {
    areaStack_->setCurrentWidget(chartView_);
  }
}

void ChartWindowView::syncInterval() {
  titleBar_->setInfo(barInfo(model_, options_.title, interval()));
  mountBadge_->setInterval(interval());
  syncDropTarget();
  if (!model_.disposed()) chartView_->rebuildNow();
}

// ---- Windows -------------------------------------------------------------------

void ChartWindowView::openCreateOrder() {
  open(ChartWindowOpeners::current()->showCreateOrder(body_, &model_.lastPrice(), chartWindowOpenerSymbol(model_)));
}

void ChartWindowView::openDepth() {
  open(ChartWindowOpeners::current()->showDepth(body_, chartWindowOpenerSymbol(model_)));
}

void ChartWindowView::openMountBlueprint() {
  open(ChartWindowOpeners::current()->showMountBlueprint(body_, chartWindowOpenerSymbol(model_), interval(),
                                                         std::nullopt, std::nullopt));
}

void ChartWindowView::saveImage() {
  open(ChartContextMenuService::saveChartAsImageByContext(model_.chartBoundary(), model_.symbol()));
}

// ---- Tools bar and menu ----------------------------------------------------------

std::optional<ChartToolsBarContext> ChartWindowView::toolsBarContext() {
  if (model_.disposed()) return std::nullopt;
  ChartWindowModel* model = &model_;
  const LifetimeGuard guard = lifetime_.guard();
  ChartToolsBarContext context{.activeToolName = &model->activeToolName(),
                               .lastToolByGroup = &model->lastToolByGroup(),
                               .chartController = &model->chartController(),
                               .drawingController = &model->drawingController(),
                               .indicators = &model->indicators(),
                               .chartStyle = &model->chartStyle()};
  context.getChartStyle = [model] { return model->chartStyle().current(); };
  context.onChartStyleChanged = [model](ChartStyle style) {
    if (!model->disposed()) setChartWindowStyle(*model, style);
  };
  context.onRefresh = [this, guard] {
    if (guard && binding_.refreshChartData) binding_.refreshChartData();
  };
  context.onCreateOrder = [this, guard] {
    if (guard) openCreateOrder();
  };
  context.getInterval = [this, guard] { return guard ? interval() : QString(); };
  context.onIntervalChanged = [this, guard](const QString& value) {
    if (guard && binding_.changeInterval) binding_.changeInterval(value);
  };
  context.onToggleIndicator = [this, guard, model](const ChartIndicatorOption& option) {
    if (!guard || model->disposed()) return;
    toggleChartIndicator(*model, chartIndicatorLimitAlert(body_), option);
  };
  return context;
}

void ChartWindowView::showChartContextMenu(QPoint globalPosition) {
  if (model_.disposed()) return;
  const LifetimeGuard guard = lifetime_.guard();
  const auto act = [this, guard](void (ChartWindowView::*action)()) {
    return [this, guard, action] {
      if (guard && !model_.disposed()) (this->*action)();
    };
  };
  const auto onModel = [this, guard](std::function<void(ChartWindowModel&)> action) {
    return [this, guard, action = std::move(action)] {
      if (guard && !model_.disposed()) action(model_);
    };
  };
  StandaloneChartMenuArgs args;
  args.host = menuHost_;
  args.symbol = model_.symbol();
  args.marketType = model_.type();
  args.prefix = model_.prefix();
  args.suffix = model_.suffix();
  args.mode = model_.mode().value_or(QString());
  args.showTradeLines = model_.showTradeLines().current();
  const std::shared_ptr<const JovChartStyle>& style = model_.style().current();
  args.showGrid = style ? style->showGrid : true;
  args.openDepth = act(&ChartWindowView::openDepth);
  args.mountBlueprint = act(&ChartWindowView::openMountBlueprint);
  args.toggleQuickTrade = onModel([](ChartWindowModel& m) { m.toggleQuickTrade(); });
  args.toggleTradeLines = onModel([](ChartWindowModel& m) { m.toggleTradeLines(); });
  args.toggleGrid = onModel([](ChartWindowModel& m) { m.toggleGrid(); });
  args.zoomIn = onModel([](ChartWindowModel& m) { m.chartController().zoomIn(); });
  args.zoomOut = onModel([](ChartWindowModel& m) { m.chartController().zoomOut(); });
  args.scrollToEnd = onModel([](ChartWindowModel& m) { m.chartController().resetToEnd(); });
  args.refresh = [this, guard] {
    if (guard && binding_.refreshChartData) binding_.refreshChartData();
  };
  args.selectInterval = [this, guard](const QString& value) {
    if (guard && binding_.changeInterval) binding_.changeInterval(value);
  };
  args.selectChartStyle = [this, guard](ChartStyle chartStyle) {
    if (guard && !model_.disposed()) setChartWindowStyle(model_, chartStyle);
  };
  args.saveImage = act(&ChartWindowView::saveImage);
  ChartContextMenuService::showForStandaloneChart(model_.chartStyle().current(), body_, &model_.lastPrice(),
                                                  globalPosition, model_.indicators(), interval(), std::move(args));
}

// A secondary press anywhere on the chart opens the menu at the press.
void ChartWindowView::watchPresses(QWidget* root) {
  root->installEventFilter(this);
  for (QWidget* child : root->findChildren<QWidget*>()) child->installEventFilter(this);
}

bool ChartWindowView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ChildAdded) {
    if (auto* added = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watchPresses(added);
  }
  if (event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->buttons().testFlag(Qt::RightButton)) {
      showChartContextMenu(press->globalPosition().toPoint());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kw
