#include "kit/components/chart/chart_context_menu.h"

#include "common/utils/chart_toolbar_settings.h"
#include "jov_view_chart/paint_fixtures.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "kit/components/chart/recording_chart_window_openers.h"
#include "kit/components/chart/tools_bar/chart_style_menu_icon.h"
#include "kit/components/chart/tools_bar/chart_tools_bar_test_host.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/menus/context_menu_panel.h"
#include "pages/window/chart/chart_window_chart_view.h"
#include "pages/window/chart/chart_window_panel.h"
#include "pages/window/shortcuts/window_shortcuts.h"
#include "shell/shortcuts/app_shortcut_platform.h"
#include "shell/shortcuts/command_service.h"
#include "shell/shortcuts/shortcut_service.h"
#include "support/scoped_locale.h"
#include "trading/chart_window/chart_window_model_test_support.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace kw {
namespace {

using testing::RecordingChartWindowOpeners;

// A row as one line: "id|label|icon|shortcut", "---" for a divider; the
// icon of a check row is the one its state shows, a sub-menu adds "/n".
QString describe(const ContextMenuItem& item) {
  if (item.isDivider) return QStringLiteral("---");
  const std::optional<IconWidgetOptions>& icon = item.isChecked ? item.checkedIcon : item.icon;
  QString line =
      item.id + u'|' + item.label + u'|' + (icon ? icon->assetPath : QStringLiteral("-")) + u'|' + item.shortcut;
  if (icon && icon->size != 13) line += QStringLiteral("|size %1").arg(icon->size);
  if (item.hasSubMenu()) line += QStringLiteral("/%1").arg(item.children.size());
  return line;
}

QStringList describe(const std::vector<ContextMenuItem>& items) {
  QStringList out;
  for (const ContextMenuItem& item : items) out << describe(item);
  return out;
}

const ContextMenuItem* find(const std::vector<ContextMenuItem>& items, const QString& id) {
  for (const ContextMenuItem& item : items) {
    if (item.id == id) return &item;
    if (const ContextMenuItem* child = find(item.children, id)) return child;
  }
  return nullptr;
}

// The menu rows' texts in English, the window shortcuts on Linux, Binance
// as the data source, a home panel with candles laid out in a shown window
// (the navigation context), and openers that record.
class ChartContextMenuTest : public test::ChartWindowModelTest {
 public:
  using ChartWindowModelTest::alerts;
  using ChartWindowModelTest::config;

  void SetUp() override {
    ChartWindowModelTest::SetUp();
    ServiceRegistry& registry = ServiceRegistry::instance();
    registry.put(std::make_unique<CommandService>());
    registry.put(std::make_unique<ShortcutService>(AppShortcutPlatform::linux));
    registerWindowShortcuts();
    registry.setNavigatorContext(&window);
    ChartWindowOpeners::install(openers);
    previousSettings = ChartToolbarSettings::install(settings);
    model = panel();
    model->klines().set(std::make_shared<const std::vector<KLineEntity>>(test::wavingCandles(100)));
    model->chartController().updateViewport(100, 800);
    window.resize(800, 500);
    window.show();
  }
  void TearDown() override {
    ChartWindowOpeners::install(nullptr);
    ChartToolbarSettings::install(previousSettings);
    ServiceRegistry::instance().setNavigatorContext(nullptr);
    model.reset();
    ChartWindowModelTest::TearDown();
  }

  // The panel as the board hands it to the menu, the board's actions noted.
  ChartPanel boardPanel() {
    ChartPanel panel = chartWindowPanel(*model);
    ChartWindowModel* m = model.get();
    panel.actions.changeInterval = [this, m](const QString& value) {
      board << "interval " + m->symbol() + " " + value;
    };
    panel.actions.mountBlueprint = [this] { board << "mount"; };
    panel.actions.refresh = [this, m] { board << "refresh " + m->symbol(); };
    return panel;
  }
  std::vector<ContextMenuItem> boardItems() { return ChartContextMenuService::boardMenuItems(boardPanel()); }
  void tapOnBoard(const QString& id) {
    const std::vector<ContextMenuItem> items = boardItems();
    const ContextMenuItem* item = find(items, id);
    ASSERT_TRUE(item) << id.toStdString();
    item->onTap();
    time->runPending();
  }

  StandaloneChartMenuArgs windowArgs() {
    const auto note = [this](const char* what) { return [this, what] { window_ << what; }; };
    return {.symbol = "ETHUSDT",
            .marketType = "Spot",
            .prefix = "ETH",
            .suffix = "USDT",
            .showTradeLines = true,
            .showGrid = false,
            .openDepth = note("depth"),
            .mountBlueprint = note("mount"),
            .toggleQuickTrade = note("quick trade"),
            .refresh = note("refresh"),
            .toggleGrid = note("grid"),
            .toggleTradeLines = note("order lines"),
            .zoomIn = note("zoom in"),
            .zoomOut = note("zoom out"),
            .scrollToEnd = note("scroll to end"),
            .saveImage = note("save image"),
            .selectInterval = [this](const QString& value) { window_ << "interval " + value; },
            .selectChartStyle = [this](ChartStyle style) { window_ << "style " + enumName(style); }};
  }
  std::vector<ContextMenuItem> windowItems(ChartStyle style = ChartStyle::line) {
    return ChartContextMenuService::standaloneMenuItems(style, &windowContext, &windowPrice, windowIndicators,
                                                        QStringLiteral("1h"), windowArgs());
  }

  test::ScopedLocale locale{kLocaleEnUs};
  QWidget window;
  QWidget windowContext;
  std::unique_ptr<ChartWindowModel> model;
  std::shared_ptr<RecordingChartWindowOpeners> openers = std::make_shared<RecordingChartWindowOpeners>();
  std::shared_ptr<test::MemoryChartToolbarSettings> settings = std::make_shared<test::MemoryChartToolbarSettings>();
  std::shared_ptr<ChartToolbarSettings> previousSettings;
  QStringList board;
  QStringList window_;
  ObservableValue<double> windowPrice{2500.5};
  ObservableList<ChartIndicator> windowIndicators;
};

const QStringList kHeadRows{
    "new_order|new_order|assets/svg/new_order.svg|Ctrl+N",
    "market_depth|trading_depth|assets/svg/depth.svg|Ctrl+D",
    "mount_blueprint|mount_blueprint|assets/svg/blueprint.svg|Ctrl+Shift+B",
    "check_trading|click_trading|assets/svg/order.svg|Ctrl+Shift+T",
    "indicators|indicator|assets/svg/indicators.svg|Ctrl+I",
    "---",
};
const QStringList kTailRows{
    "---",
    "zoom|zoom_in|assets/svg/zoom.svg|Ctrl+=",
    "shrink|zoom_out|assets/svg/shrink.svg|Ctrl+-",
    "move_beginning|scroll_to_end|assets/svg/move_beginning.svg|Ctrl+Shift+L",
    "---",
    "save_image|save_as_image|assets/svg/images.svg|Ctrl+S",
    "settings|settings|assets/svg/settings.svg|Ctrl+,",
};

TEST_F(ChartContextMenuTest, TheBoardMenuGroupsRefreshWithChartTypeAndInterval) {
  model->chartStyle().set(ChartStyle::hollowCandles);
  EXPECT_EQ(describe(boardItems()), (kHeadRows +
                                     QStringList{
                                         "chart_style|Hollow candles|assets/svg/hollow_candles.svg|/10",
                                         "time|timeframe|assets/svg/time.svg|/15",
                                         "refresh|refresh|assets/svg/refresh.svg|Ctrl+R",
                                         "---",
                                         "grid|grid|assets/svg/checked.svg|Ctrl+G",
                                         "volume|trading_volume|assets/svg/check.svg|Ctrl+Shift+V",
                                         "order_line|order_horizontal_line|assets/svg/check.svg|Ctrl+Shift+O",
                                     } +
                                     kTailRows));
}

TEST_F(ChartContextMenuTest, TheWindowMenuOpensTheGridGroupWithRefresh) {
  windowIndicators.assign({{"VolumeRenderer", "Volume"}});
  EXPECT_EQ(describe(windowItems()), (kHeadRows +
                                      QStringList{
                                          "chart_style|Line|assets/svg/line.svg|/10",
                                          "time|timeframe|assets/svg/time.svg|/15",
                                          "---",
                                          "refresh|refresh|assets/svg/refresh.svg|Ctrl+R",
                                          "grid|grid|assets/svg/check.svg|Ctrl+G",
                                          "volume|trading_volume|assets/svg/checked.svg|Ctrl+Shift+V",
                                          "order_line|order_horizontal_line|assets/svg/checked.svg|Ctrl+Shift+O",
                                      } +
                                      kTailRows));
}

TEST_F(ChartContextMenuTest, SubMenusMarkTheCurrentTypeAndInterval) {
  model->chartStyle().set(ChartStyle::area);
  const std::vector<ContextMenuItem> items = boardItems();
  const ContextMenuItem* styles = find(items, "chart_style");
  ASSERT_TRUE(styles);
  QStringList ids;
  QStringList badged;
  for (const ContextMenuItem& row : styles->children) {
    ids << row.id;
    std::unique_ptr<QWidget> leading(row.leading());
    auto* box = qobject_cast<ChartStyleMenuIcon*>(leading.get());
    ASSERT_TRUE(box) << row.id.toStdString();
    EXPECT_EQ(box->size(), QSize(16, 16));
    if (box->badge()) badged << row.id + " " + box->badge()->assetPath();
  }
  EXPECT_EQ(ids, (QStringList{"style_ChartStyle.bars", "style_ChartStyle.candles", "style_ChartStyle.hollowCandles",
                              "style_ChartStyle.volumeCandles", "style_ChartStyle.line",
                              "style_ChartStyle.lineWithMarkers", "style_ChartStyle.stepLine", "style_ChartStyle.area",
                              "style_ChartStyle.hlcArea", "style_ChartStyle.baseline"}));
  EXPECT_EQ(badged, QStringList{"style_ChartStyle.area assets/svg/checked.svg"});

  const ContextMenuItem* intervals = find(items, "time");
  ASSERT_TRUE(intervals);
  QStringList checked;
  for (const ContextMenuItem& row : intervals->children) {
    if (row.isChecked) checked << describe(row);
  }
  EXPECT_EQ(intervals->children.front().id, "interval_1m");
  EXPECT_EQ(intervals->children.back().id, "interval_1M");
  EXPECT_EQ(checked, QStringList{"interval_15m|M15|assets/svg/checked.svg|"});
}

struct BoardActionRow {
  const char* id;
  std::function<void(ChartContextMenuTest&)> expect;
};

void PrintTo(const BoardActionRow& row, std::ostream* out) { *out << row.id; }

class ChartBoardMenuActionTest : public ChartContextMenuTest, public ::testing::WithParamInterface<BoardActionRow> {};

TEST_P(ChartBoardMenuActionTest, ActsOnThePanel) {
  int candleNotices = 0;
  Lifetime watch;
  model->klines().changes([&](auto&&) { ++candleNotices; }, watch);
  tapOnBoard(GetParam().id);
  GetParam().expect(*this);
  if (QString(GetParam().id).startsWith("style_") || QString(GetParam().id) == "grid") {
    EXPECT_EQ(candleNotices, 1) << "the chart redraws";
  }
  EXPECT_TRUE(alerts->shown.empty() || QString(GetParam().id) == "save_image");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ChartBoardMenuActionTest,
    ::testing::Values(
        BoardActionRow{"new_order",
                       [](ChartContextMenuTest& t) {
                         EXPECT_EQ(t.openers->opened, QStringList{"order BTCUSDT Futures USDT BTC/USDT @0"});
                         EXPECT_EQ(t.openers->contexts.at(0), &t.window);
                       }},
        BoardActionRow{"market_depth",
                       [](ChartContextMenuTest& t) {
                         EXPECT_EQ(t.openers->opened, QStringList{"depth BTCUSDT Futures USDT BTC/USDT"});
                       }},
        BoardActionRow{"mount_blueprint", [](ChartContextMenuTest& t) { EXPECT_EQ(t.board, QStringList{"mount"}); }},
        BoardActionRow{"check_trading",
                       [](ChartContextMenuTest& t) { EXPECT_FALSE(t.model->quickTradeEnabled().current()); }},
        BoardActionRow{"indicators",
                       [](ChartContextMenuTest& t) {
                         EXPECT_EQ(t.openers->opened, QStringList{"indicators"});
                         EXPECT_EQ(t.openers->pickerList, &t.model->indicators());
                       }},
        BoardActionRow{"style_ChartStyle.stepLine",
                       [](ChartContextMenuTest& t) {
                         EXPECT_EQ(t.model->chartStyle().current(), ChartStyle::stepLine);
                         EXPECT_EQ(t.model->style().current()->chartStyle, ChartStyle::stepLine);
                       }},
        BoardActionRow{"interval_4h",
                       [](ChartContextMenuTest& t) { EXPECT_EQ(t.board, QStringList{"interval BTCUSDT 4h"}); }},
        BoardActionRow{"refresh", [](ChartContextMenuTest& t) { EXPECT_EQ(t.board, QStringList{"refresh BTCUSDT"}); }},
        BoardActionRow{"grid", [](ChartContextMenuTest& t) { EXPECT_FALSE(t.model->style().current()->showGrid); }},
        BoardActionRow{"volume",
                       [](ChartContextMenuTest& t) {
                         EXPECT_EQ(t.model->indicators().items().back(), (ChartIndicator{"VolumeRenderer", "Volume"}));
                       }},
        BoardActionRow{"order_line",
                       [](ChartContextMenuTest& t) {
                         EXPECT_TRUE(t.model->showTradeLines().current());
                         EXPECT_TRUE(t.config->chartSettings().current().showTradeLines) << "stored";
                       }},
        BoardActionRow{"zoom",
                       [](ChartContextMenuTest& t) {
                         EXPECT_DOUBLE_EQ(t.model->chartController().candleWidth(),
                                          JovChartController::kDefaultCandleWidth * 1.1);
                       }},
        BoardActionRow{"shrink",
                       [](ChartContextMenuTest& t) {
                         EXPECT_DOUBLE_EQ(t.model->chartController().candleWidth(),
                                          JovChartController::kDefaultCandleWidth / 1.1);
                       }},
        BoardActionRow{"move_beginning",
                       [](ChartContextMenuTest& t) { EXPECT_GT(t.model->chartController().scrollOffset(), 0); }},
        BoardActionRow{"save_image",
                       [](ChartContextMenuTest& t) {
                         // The panel's chart is not shown: the export says so.
                         ASSERT_EQ(t.alerts->shown.size(), 1u);
                         EXPECT_EQ(t.alerts->shown[0].alert.message, "chart_not_rendered_yet");
                       }},
        BoardActionRow{
            "settings",
            [](ChartContextMenuTest& t) { EXPECT_EQ(t.openers->opened, QStringList{"settings Settings 1"}); }}),
    [](const auto& info) {
      std::string name = info.param.id;
      std::replace_if(
          name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

TEST_F(ChartContextMenuTest, TheWindowsRowsRunItsActions) {
  const std::vector<std::pair<const char*, const char*>> rows{
      {"market_depth", "depth"},
      {"mount_blueprint", "mount"},
      {"check_trading", "quick trade"},
      {"style_ChartStyle.baseline", "style baseline"},
      {"interval_1d", "interval 1d"},
      {"refresh", "refresh"},
      {"grid", "grid"},
      {"order_line", "order lines"},
      {"zoom", "zoom in"},
      {"shrink", "zoom out"},
      {"move_beginning", "scroll to end"},
      {"save_image", "save image"},
  };
  for (const auto& [id, expected] : rows) {
    window_.clear();
    const std::vector<ContextMenuItem> items = windowItems();
    const ContextMenuItem* item = find(items, id);
    ASSERT_TRUE(item) << id;
    item->onTap();
    EXPECT_EQ(window_, QStringList{expected}) << id;
  }
  EXPECT_TRUE(openers->opened.isEmpty());

  for (const char* id : {"new_order", "indicators", "settings", "volume"}) find(windowItems(), id)->onTap();
  time->runPending();
  EXPECT_EQ(openers->opened,
            (QStringList{"order ETHUSDT Spot  ETH/USDT @2500.5", "indicators", "settings Settings 1"}));
  EXPECT_EQ(openers->contexts.at(0), &windowContext);
  EXPECT_EQ(openers->pickerList, &windowIndicators);
  EXPECT_EQ(windowIndicators.items(), (std::vector<ChartIndicator>{{"VolumeRenderer", "Volume"}}));
}

TEST_F(ChartContextMenuTest, AFifthIndicatorShowsTheWarningAndChangesNothing) {
  const std::vector<ChartIndicator> four{
      {"MARenderer", "MA"}, {"RSIRenderer", "RSI"}, {"EMARenderer", "EMA"}, {"KDJRenderer", "KDJ"}};
  model->indicators().assign(four);
  tapOnBoard("volume");
  EXPECT_EQ(model->indicators().items(), four);
  tapOnBoard("indicators");
  openers->pickerToggle(*chartIndicatorOptionFor("OBVRenderer"));
  EXPECT_EQ(model->indicators().items(), four);
  ASSERT_EQ(alerts->shown.size(), 2u);
  for (const auto& shown : alerts->shown) {
    EXPECT_EQ(shown.alert.message, "max_four_indicators");
    EXPECT_EQ(shown.alert.type, AppAlertType::warning);
    EXPECT_EQ(shown.context, &window);
  }
  // One of the four is removed; every indicator of a kind goes at once.
  openers->pickerToggle(*chartIndicatorOptionFor("RSIRenderer"));
  EXPECT_EQ(model->indicators().size(), 3u);
  model->indicators().assign({{"VolumeRenderer", "Volume"}, {"MARenderer", "MA"}, {"VolumeRenderer", "Volume"}});
  EXPECT_EQ(find(boardItems(), "volume")->isChecked, true);
  tapOnBoard("volume");
  EXPECT_EQ(model->indicators().items(), (std::vector<ChartIndicator>{{"MARenderer", "MA"}}));
  EXPECT_EQ(find(boardItems(), "volume")->isChecked, false);
}

TEST_F(ChartContextMenuTest, WithoutAHostOrAContextNothingHappens) {
  ChartContextMenuService::showForChart({10, 10}, nullptr, chartWindowPanel(*model));
  ChartContextMenuService::showForStandaloneChart(ChartStyle::candles, &windowContext, &windowPrice, {10, 10},
                                                  windowIndicators, "1h", {});
  time->advance(ContextMenuHost::kActivationSettleMs);
  EXPECT_EQ(ContextMenuHost::activeHost(), nullptr);

  ServiceRegistry::instance().setNavigatorContext(nullptr);
  for (const char* id : {"new_order", "market_depth", "indicators"}) tapOnBoard(id);
  EXPECT_TRUE(openers->opened.isEmpty());
  // The picker falls back to the overlay context.
  ServiceRegistry::instance().setOverlayContext(&windowContext);
  tapOnBoard("indicators");
  ServiceRegistry::instance().setOverlayContext(nullptr);
  EXPECT_EQ(openers->opened, QStringList{"indicators"});
  // Actions the board left out do nothing.
  const std::vector<ContextMenuItem> bare = ChartContextMenuService::boardMenuItems(chartWindowPanel(*model));
  for (const char* id : {"mount_blueprint", "refresh", "interval_1h"}) find(bare, id)->onTap();
}

TEST_F(ChartContextMenuTest, BadInputGivesAClearMenu) {
  // A data source the exchange table lacks: the timeframe row has no
  // sub-menu and no action, so choosing it only closes the menu.
  settings->defaultDataSource().set("Kraken");
  std::vector<ContextMenuItem> items = boardItems();
  const ContextMenuItem* timeframe = find(items, "time");
  ASSERT_TRUE(timeframe);
  EXPECT_FALSE(timeframe->hasSubMenu());
  EXPECT_FALSE(static_cast<bool>(timeframe->onTap));

  // A chart type outside the ten: its member name, the candle icon, and no
  // badge in the sub-menu.
  model->chartStyle().set(ChartStyle::renko);
  items = boardItems();
  EXPECT_EQ(describe(*find(items, "chart_style")), "chart_style|renko|assets/svg/candle.svg|/10");
  for (const ContextMenuItem& row : find(items, "chart_style")->children) {
    std::unique_ptr<QWidget> leading(row.leading());
    EXPECT_EQ(qobject_cast<ChartStyleMenuIcon*>(leading.get())->badge(), nullptr) << row.id.toStdString();
  }
}

TEST_F(ChartContextMenuTest, APanelDisposedWhileItsMenuIsOpenIsLeftAlone) {
  const std::vector<ContextMenuItem> items = boardItems();
  model->dispose();
  for (const char* id : {"new_order", "check_trading", "style_ChartStyle.line", "interval_4h", "refresh", "grid",
                         "volume", "order_line", "zoom", "save_image"}) {
    find(items, id)->onTap();
  }
  time->runPending();
  EXPECT_TRUE(board.isEmpty());
  EXPECT_TRUE(openers->opened.isEmpty());
  EXPECT_TRUE(alerts->shown.empty());
  EXPECT_TRUE(model->quickTradeEnabled().current());
  EXPECT_TRUE(model->style().current()->showGrid);
  EXPECT_EQ(model->indicators().size(), 1u);
}

TEST_F(ChartContextMenuTest, ARightClickOnTheChartOpensTheMenuInItsHost) {
  auto* view = new ChartWindowChartView(*model);
  auto* host = new ContextMenuHost(view, {}, &window);
  host->setGeometry(0, 0, 800, 500);
  time->runPending();
  // What the board does with a secondary press on its panel's chart.
  struct RightClick : QObject {
    std::function<void(QPoint)> open;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() != QEvent::MouseButtonPress) return false;
      auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() != Qt::RightButton) return false;
      open(press->globalPosition().toPoint());
      return true;
    }
  } rightClick;
  rightClick.open = [&](QPoint at) { ChartContextMenuService::showForChart(at, host, chartWindowPanel(*model)); };
  view->chart()->installEventFilter(&rightClick);

  QTest::mousePress(view->chart(), Qt::RightButton, {}, QPoint(300, 200));
  time->advance(ContextMenuHost::kActivationSettleMs);
  ASSERT_TRUE(host->isOpen());
  EXPECT_EQ(host->menu()->items().size(), 20u);
  ASSERT_TRUE(host->menuOrigin());
  EXPECT_EQ(host->menuOrigin()->x(), 300) << "beside the pointer";
  host->close();
  delete host;  // the chart view goes before the panel
}

}  // namespace
}  // namespace kw
