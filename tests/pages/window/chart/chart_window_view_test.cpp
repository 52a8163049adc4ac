#include "pages/window/chart/chart_window_view.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/utility_service_bridge.h"
#include "exchanges/binance/binance_service.h"
#include "services/platform/landed_exchanges.h"
#include "services/switching/trade_platform_bindings.h"
#include "jov_view_chart/paint_fixtures.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "jov_view_chart/core/jov_chart_localizations.h"
#include "kit/components/chart/chart_history_loading_badge.h"
#include "kit/components/chart/recording_chart_window_openers.h"
#include "shell/shortcuts/app_shortcut_host.h"
#include "kit/components/window_chart_style_bar.h"
#include "kit/components/chart/tools_bar/chart_toolbar_slot.h"
#include "kit/components/chart/tools_bar/chart_tools_bar_core.h"
#include "kit/components/chart_indicator_option.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/menus/context_menu_panel.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_drop_target.h"
#include "pages/window/chart/chart_window_chart_view.h"
#include "pages/window/chart/chart_window_controller.h"
#include "pages/window/chart/chart_window_title_bar.h"
#include "trading/chart_window/chart_window_model_test_support.h"

#include "foundation/service_registry.h"
#include "kit/components/chart/image/chart_image_platform.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <ostream>

namespace kw {
namespace {

using testing::RecordingChartWindowOpeners;

// A chart window page over a futures panel model, with openers and the
// window's own actions recorded.
class ChartWindowViewTest : public test::ChartWindowModelTest {
 public:
  void SetUp() override {
    ChartWindowModelTest::SetUp();
    ChartWindowOpeners::install(openers);
    model = panel();
    interval.set(QStringLiteral("15m"));
  }
  void TearDown() override {
    if (page && page->menuHost()) page->menuHost()->close();
    window.reset();
    model.reset();
    ChartWindowOpeners::install(nullptr);
    ChartWindowModelTest::TearDown();
  }

  ChartWindowView* show(bool withCandles = true) {
    if (withCandles) {
      model->klines().set(std::make_shared<const std::vector<KLineEntity>>(test::wavingCandles(200)));
      model->lastPrice().set(42);
    }
    window = std::make_unique<QWidget>();
    ChartWindowViewBinding binding{
        .model = model.get(),
        .interval = &interval,
        .refreshChartData = [this] { actions << QStringLiteral("refresh"); },
        .changeInterval = [this](const QString& value) { actions << QStringLiteral("interval ") + value; },
        .setViewContext = [this](QWidget* context) { viewContext = context; }};
    page = new ChartWindowView(std::move(binding), {.title = QStringLiteral("BTCUSDT"), .onClose = [this] {
                                                      actions << QStringLiteral("close");
                                                    }},
                               window.get());
    page->resize(1000, 640);
    window->resize(1000, 640);
    window->show();
    time->runPending();
    return page;
  }
  void settle() {
    time->runPending();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  JovChartWidget& chart() { return *page->chartView()->chart(); }
  QPoint chartPoint() const { return QPoint(400, 300); }

  // Opens the menu with a right press on the chart; the rows by id.
  const ContextMenuItem* menuRow(const QString& id) {
    if (!page->menuHost()->isOpen()) {
      QTest::mousePress(&chart(), Qt::RightButton, {}, chartPoint());
      time->advance(ContextMenuHost::kActivationSettleMs);
    }
    if (!page->menuHost()->isOpen()) return nullptr;
    for (const ContextMenuItem& item : page->menuHost()->menu()->items()) {
      if (item.id == id) return &item;
      for (const ContextMenuItem& child : item.children) {
        if (child.id == id) return &child;
      }
    }
    return nullptr;
  }
  void chooseRow(const QString& id) {
    const ContextMenuItem* row = menuRow(id);
    ASSERT_NE(row, nullptr) << id.toStdString();
    row->onTap();
    settle();
  }
  void tapSlot(const QString& name) {
    ChartToolbarSlot* slot = page->toolsBar()->slotNamed(name);
    ASSERT_NE(slot, nullptr) << name.toStdString();
    auto* button = slot->findChild<ButtonWidget*>();
    ASSERT_NE(button, nullptr) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    settle();
  }

  std::shared_ptr<RecordingChartWindowOpeners> openers = std::make_shared<RecordingChartWindowOpeners>();
  std::unique_ptr<ChartWindowModel> model;
  ObservableValue<QString> interval;
  std::unique_ptr<QWidget> window;
  ChartWindowView* page = nullptr;
  QWidget* viewContext = nullptr;
  QStringList actions;
};

const QString kOrder = QStringLiteral("order BTCUSDT Futures USDT BTC/USDT @42");
const QString kDepth = QStringLiteral("depth BTCUSDT Futures USDT BTC/USDT");

TEST_F(ChartWindowViewTest, TheBodyIsTheWindowsDialogContext) {
  show();
  ASSERT_NE(viewContext, nullptr);
  EXPECT_EQ(viewContext, page->body());
  EXPECT_TRUE(page->titleBar()->isVisible());
  EXPECT_EQ(page->titleBar()->centerTexts().last(), "M15");
  interval.set(QStringLiteral("4h"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(page->titleBar()->centerTexts().last(), "H4");
  EXPECT_EQ(chart().options().intervalLabel, GeneralUtils::getIntervalName(QStringLiteral("4h")));
  // A blueprint dropped now mounts on the new interval, over the same chart.
  ASSERT_NE(page->dropTarget(), nullptr);
  EXPECT_EQ(page->dropTarget()->mountTarget().interval, "4h");
  EXPECT_EQ(page->dropTarget()->mountTarget().symbol, "BTCUSDT");
  EXPECT_TRUE(page->dropTarget()->isAncestorOf(page->chartView()));
  EXPECT_TRUE(page->chartView()->isVisible());
}

TEST_F(ChartWindowViewTest, TheChartCarriesTheHistoryBadgeAndTheBodyTheChartShortcuts) {
  show();
  ChartHistoryLoadingBadge* badge = page->historyBadge();
  ASSERT_NE(badge, nullptr);
  ASSERT_NE(chart().options().topRightOverlay, nullptr);
  EXPECT_TRUE(chart().options().topRightOverlay->isAncestorOf(badge));
  EXPECT_EQ(badge->options().label, model->style().current()->localizations->loadingHistory);
  EXPECT_FALSE(badge->options().isLoading);
  model->loadingMore().set(true);
  EXPECT_TRUE(badge->options().isLoading);
  model->loadingMore().set(false);
  EXPECT_FALSE(badge->options().isLoading);

  auto* shortcuts = page->findChild<AppShortcutHost*>();
  ASSERT_NE(shortcuts, nullptr);
  ASSERT_EQ(shortcuts->scopes().size(), 2u);
  EXPECT_EQ(shortcuts->scopes()[0].id, "global");
  EXPECT_EQ(shortcuts->scopes()[1].id, "chart");
  EXPECT_EQ(shortcuts->scopes()[1].priority, 20);
  EXPECT_TRUE(shortcuts->isAncestorOf(page->body()));
}

TEST_F(ChartWindowViewTest, TheChartAreaFollowsLoadingAndCandles) {
  show(false);
  model->loading().set(true);
  EXPECT_EQ(page->currentChartAreaView(), page->loadingView());
  model->loading().set(false);
  EXPECT_EQ(page->currentChartAreaView(), page->emptyView());

  QTest::mouseClick(page->refreshButton(), Qt::LeftButton, {}, page->refreshButton()->rect().center());
  EXPECT_EQ(actions, QStringList{"refresh"});
  EXPECT_EQ(page->refreshButton()->size(), QSize(ChartWindowView::kRefreshWidth, ChartWindowView::kRefreshHeight));

  // A candle arriving later replaces the notice with the chart, even while
  // another load runs.
  model->loading().set(true);
  model->klines().set(std::make_shared<const std::vector<KLineEntity>>(test::wavingCandles(3)));
  EXPECT_EQ(page->currentChartAreaView(), page->chartView());
}

TEST_F(ChartWindowViewTest, OnlyASecondaryPressOnTheChartOpensTheMenuAtThePress) {
  show();
  QTest::mousePress(&chart(), Qt::LeftButton, {}, chartPoint());
  QTest::mouseRelease(&chart(), Qt::LeftButton, {}, chartPoint());
  time->advance(ContextMenuHost::kActivationSettleMs);
  EXPECT_FALSE(page->menuHost()->isOpen());

  QTest::mousePress(&chart(), Qt::RightButton, {}, chartPoint());
  time->advance(ContextMenuHost::kActivationSettleMs);
  ASSERT_TRUE(page->menuHost()->isOpen());
  ASSERT_TRUE(page->menuHost()->menuOrigin());
  EXPECT_EQ(page->menuHost()->menuOrigin()->x(), chart().mapTo(window.get(), chartPoint()).x());
}

struct MenuRow {
  const char* id;
  QStringList opened;   // by the openers
  QStringList actions;  // the window's own
  std::function<void(ChartWindowModel&)> check;
};

void PrintTo(const MenuRow& row, std::ostream* out) { *out << row.id; }

class ChartWindowMenuRowTest : public ChartWindowViewTest, public ::testing::WithParamInterface<MenuRow> {};

TEST_P(ChartWindowMenuRowTest, ReachesItsOpenerOrTheWindow) {
  show();
  const bool quickTrade = model->quickTradeEnabled().current();
  const bool lines = model->showTradeLines().current();
  const bool grid = model->style().current()->showGrid;
  chooseRow(QString::fromLatin1(GetParam().id));
  EXPECT_EQ(openers->opened, GetParam().opened);
  EXPECT_EQ(actions, GetParam().actions);
  for (QObject* context : openers->contexts) EXPECT_EQ(context, page->body());
  if (GetParam().check) GetParam().check(*model);
  // Rows of other kinds leave the toggles alone.
  const QString id = QString::fromLatin1(GetParam().id);
  if (id != "check_trading") {
    EXPECT_EQ(model->quickTradeEnabled().current(), quickTrade);
  }
  if (id != "order_line") {
    EXPECT_EQ(model->showTradeLines().current(), lines);
  }
  if (id != "grid") {
    EXPECT_EQ(model->style().current()->showGrid, grid);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ChartWindowMenuRowTest,
    ::testing::Values(
        MenuRow{"market_depth", {kDepth}, {}, nullptr},
        MenuRow{"new_order", {kOrder}, {}, nullptr},
        MenuRow{"mount_blueprint", {"mount BTCUSDT Futures USDT BTC/USDT 15m - -"}, {}, nullptr},
        MenuRow{"refresh", {}, {"refresh"}, nullptr},
        MenuRow{"check_trading", {}, {}, [](ChartWindowModel& m) { EXPECT_FALSE(m.quickTradeEnabled().current()); }},
        MenuRow{"grid", {}, {}, [](ChartWindowModel& m) { EXPECT_FALSE(m.style().current()->showGrid); }},
        MenuRow{"style_ChartStyle.line", {}, {},
                [](ChartWindowModel& m) { EXPECT_EQ(m.chartStyle().current(), ChartStyle::line); }}),
    [](const auto& info) {
      std::string name = info.param.id;
      std::replace(name.begin(), name.end(), '.', '_');
      return name;
    });

TEST_F(ChartWindowViewTest, TheOrderLinesRowFlipsTheLines) {
  show();
  const bool before = model->showTradeLines().current();
  chooseRow(QStringLiteral("order_line"));
  EXPECT_NE(model->showTradeLines().current(), before);
}

// Answers the folder question with a scratch folder.
class ScratchFolderPlatform : public ChartImagePlatform {
 public:
  QCoro::Task<std::optional<QString>> chooseFolder(QWidget*, QString) override { co_return folder; }
  QString folder;
};

TEST_F(ChartWindowViewTest, SaveImageWritesTheChartOfThisWindow) {
  QTemporaryDir folder;
  auto platform = std::make_shared<ScratchFolderPlatform>();
  platform->folder = folder.path();
  ChartImagePlatform::install(platform);
  show();
  ServiceRegistry::instance().setNavigatorContext(window.get());
  chooseRow(QStringLiteral("save_image"));
  const QStringList files = QDir(folder.path()).entryList({QStringLiteral("chart_BTCUSDT_*.png")}, QDir::Files);
  EXPECT_EQ(files.size(), 1) << files.join(u',').toStdString();
  ServiceRegistry::instance().setNavigatorContext(nullptr);
  ChartImagePlatform::install(nullptr);
}

TEST_F(ChartWindowViewTest, QuickBuySellAndDepthOnTheChartOpenTheirWindows) {
  show();
  const JovChartWidgetOptions& o = chart().options();
  ASSERT_TRUE(o.onQuickBuyTap && o.onQuickSellTap && o.onDepthTap);
  o.onQuickBuyTap();
  o.onQuickSellTap();
  o.onDepthTap();
  settle();
  EXPECT_EQ(openers->opened, (QStringList{kOrder, kOrder, kDepth}));
  EXPECT_TRUE(actions.isEmpty());
}

TEST_F(ChartWindowViewTest, TheToolsBarReachesTheWindow) {
  show();
  tapSlot(QStringLiteral("slotNewOrder"));
  tapSlot(QStringLiteral("slotRefresh"));
  EXPECT_EQ(openers->opened, QStringList{kOrder});
  EXPECT_EQ(actions, QStringList{"refresh"});
  const std::optional<ChartToolsBarContext> context = page->toolsBarContext();
  ASSERT_TRUE(context);
  EXPECT_EQ(context->getInterval(), "15m");
  context->onIntervalChanged(QStringLiteral("1d"));
  EXPECT_EQ(actions.last(), "interval 1d");
  EXPECT_EQ(context->indicators, &model->indicators());
}

TEST_F(ChartWindowViewTest, AFifthIndicatorWarnsAndLeavesFour) {
  show();
  std::optional<ChartToolsBarContext> context = page->toolsBarContext();
  ASSERT_TRUE(context);
  const std::vector<ChartIndicatorOption>& options = chartIndicatorOptions();
  ASSERT_GE(options.size(), 6u);
  model->indicators().clear();
  for (size_t i = 1; i <= 4; ++i) context->onToggleIndicator(options[i]);
  ASSERT_EQ(model->indicators().size(), 4u);
  EXPECT_TRUE(alerts->shown.empty());
  context->onToggleIndicator(options[5]);
  settle();
  EXPECT_EQ(model->indicators().size(), 4u);
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].alert.message, "max_four_indicators");
  EXPECT_EQ(alerts->shown[0].context, page->body());
  // Choosing a shown one again removes it.
  context->onToggleIndicator(options[2]);
  EXPECT_EQ(model->indicators().size(), 3u);
}

TEST_F(ChartWindowViewTest, TheCloseLightRunsThePagesClose) {
  show();
  QTest::mouseClick(page->titleBar()->closeButton(), Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_EQ(actions, QStringList{"close"});
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST_F(ChartWindowViewTest, ForTagBindsTheRegisteredController) {
  window = std::make_unique<QWidget>();
  const QString tag = ChartWindowController::tagFor(QStringLiteral("w1"));
  EXPECT_EQ(ChartWindowView::forTag(tag, {}, window.get()), nullptr);

  auto& controller = ServiceRegistry::instance().put(
      std::make_unique<ChartWindowController>(ChartWindowControllerArgs{.interval = QStringLiteral("1h"),
                                                                        .mode = QStringLiteral("USDT"),
                                                                        .prefix = QStringLiteral("ETH"),
                                                                        .suffix = QStringLiteral("USDT"),
                                                                        .symbol = QStringLiteral("ETHUSDT"),
                                                                        .type = QStringLiteral("Futures")}),
      {.tag = tag});
  ChartWindowView* view = ChartWindowView::forTag(tag, {.title = QStringLiteral("ETH")}, window.get());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(controller.viewContext(), view->body());
  EXPECT_EQ(view->titleBar()->centerTexts().first(), "ETHUSDT");
  EXPECT_EQ(view->titleBar()->centerTexts().last(), "H1");
  EXPECT_EQ(view->toolsBarContext()->getInterval(), "1h");
  delete view;
  ServiceRegistry::instance().remove<ChartWindowController>(tag, true);
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST_F(ChartWindowViewTest, OnlyAFuturesWindowShowsTheContractTag) {
  Translation::ensureRegistered();
  ServiceRegistry::instance().put(std::make_unique<BinanceService>());
  installTradePlatformBindings();
  test::installLandedExchanges();
  config->defaultDataSource().set(QStringLiteral("Binance"));
  show();
  EXPECT_EQ(page->titleBar()->centerTexts(), (QStringList{"BTCUSDT", "Perpetual", "M15"}));
  ChartWindowCustomBarInfo spot = page->titleBar()->info();
  spot.type = QStringLiteral("Spot");
  page->titleBar()->setInfo(spot);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(page->titleBar()->centerTexts(), (QStringList{"BTCUSDT", "M15"}));
  UtilityServiceBridge::reset();
}

}  // namespace
}  // namespace kw
