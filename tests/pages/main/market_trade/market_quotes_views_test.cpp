// The market quotes list and grid driven by real pointer and key events over
// the real controller, settings, stream and database services, with the real
// window manager receiving the chart and depth windows they open.
#include "pages/main/market_trade/market_quotes_grid_view.h"
#include "pages/main/market_trade/market_quotes_list_view.h"
#include "pages/main/market_trade/market_quotes_look.h"
#include "pages/main/market_trade/market_quotes_table_model.h"
#include "pages/main/market_trade/market_quotes_view.h"
#include "pages/main/market_trade/market_quotes_views.h"

#include "common/utils/app_support_paths.h"
#include "kit/widgets/kit_window_shell.h"
#include "kit/widgets/text_widget.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/context_menu_test_support.h"
#include "kit/widgets/menus/context_menu_panel.h"
#include "pages/main/controllers/market_trade_controller.h"
#include "pages/window/shortcuts/market_price_shortcut_bridge.h"
#include "pages/window/shortcuts/window_shortcuts.h"
#include "services/database/database_service.h"
#include "services/market_data/stream_service.h"
#include "services/settings/config_service.h"
#include "shell/shortcuts/app_shortcut_host.h"
#include "shell/shortcuts/app_shortcut_platform.h"
#include "shell/shortcuts/command_service.h"
#include "shell/shortcuts/shortcut_service.h"
#include "support/event_turns.h"
#include "windowing/windowing_test_support.h"

#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kw {
namespace {

using windowing_test::pumpEvents;
using Look = MarketQuotesLook;

SymbolModel quote(const char* base, const char* quote, std::optional<double> price, std::optional<double> change,
                  double turnover, const char* mode = "") {
  SymbolModel m;
  m.prefix = QString::fromLatin1(base);
  m.suffix = QString::fromLatin1(quote);
  m.symbol = *m.prefix + *m.suffix;
  m.mode = QString::fromLatin1(mode);
  m.latestPrice = price;
  m.priceChangePercent = change;
  m.quoteVolume = turnover;
  m.volume = turnover / 10;
  return m;
}

// Default order by turnover: BTC, ETH, SOL, DOGE.
std::vector<SymbolModel> quotes() {
  return {quote("BTC", "USDT", 65000.5, 2.5, 9e9), quote("ETH", "USDT", 3500, -1.25, 5e9),
          quote("SOL", "USDT", 150, std::nullopt, 2e9), quote("DOGE", "USDT", 0.125, 0.4, 1e9),
          quote("ETH", "BTC", 0.05, 0, 1e6)};
}

enum class Form { list, grid };

class MarketQuotesViewsTest : public windowing_test::WindowingTest, public ::testing::WithParamInterface<Form> {
 protected:
  void SetUp() override {
    WindowingTest::SetUp();
    ASSERT_TRUE(home.isValid());
    root.emplace(home.path() + QStringLiteral("/support"));
    manager->syncPlatformViews(engine.viewMetrics());
    auto& r = ServiceRegistry::instance();
    MarketPriceShortcutBridge::setHandlers({});
    config = &r.put(std::make_unique<ConfigService>());
    config->marketMode().set(QStringLiteral("Spot"));
    config->symbolNavList().assign({QStringLiteral("USDT"), QStringLiteral("BTC")});
    database = &r.put(std::make_unique<DatabaseService>());
    database->setTemplateSourceDirectory(home.path() + QStringLiteral("/assets"));
    test::awaitSync(database->init());
    stream = &r.put(std::make_unique<StreamService>());
    r.put(std::make_unique<CommandService>());
    r.put(std::make_unique<ShortcutService>(AppShortcutPlatform::linux));
    registerWindowShortcuts();
    previousShell = KitWindowShell::install(std::make_shared<testing::OneWindowShell>());
    controller = std::make_unique<MarketTradeController>();
    controller->onInit();
    stream->marketData().assign(quotes());
    controller->setActiveNavIndex(1);
  }
  void TearDown() override {
    view.reset();
    window.reset();
    pumpEvents();
    controller->onClose();
    controller.reset();
    KitWindowShell::install(previousShell);
    MarketPriceShortcutBridge::setHandlers({});
    WindowingTest::TearDown();
  }

  MarketQuotesView& show(Form form = GetParam(), QSize size = QSize(1000, 500)) {
    if (!window) {
      window = std::make_unique<QWidget>();
      window->resize(size);
    }
    view.reset();
    std::unique_ptr<QWidget> made = form == Form::list ? makeMarketQuotesListView(*controller, window.get())
                                                       : makeMarketQuotesGridView(*controller, window.get());
    view.reset(static_cast<MarketQuotesView*>(made.release()));
    view->setGeometry(QRect(QPoint(), size));
    window->show();
    view->show();
    pumpEvents();
    return *view;
  }
  auto* list() { return static_cast<MarketQuotesListBody*>(view->body()); }
  auto* grid() { return static_cast<MarketQuotesGridBody*>(view->body()); }
  QWidget* surface() {
    return GetParam() == Form::list ? list()->table()->viewport() : grid()->viewport();
  }
  int positionOf(const QString& key) {
    const auto& rows = controller->rows();
    for (size_t i = 0; i < rows.size(); ++i) {
      if (MarketTradeController::resolveSymbolKey(rows[i]) == key) return int(i);
    }
    return -1;
  }
  QRect itemRect(const QString& key) {
    const int row = positionOf(key);
    if (GetParam() == Form::grid) return grid()->cardRect(row).toAlignedRect();
    QRect band = list()->table()->visualRect(list()->model().index(row, 0));
    band.setRight(list()->table()->viewport()->width() - 1);
    band.setHeight(Look::kRowHeight);
    return band;
  }
  QPoint itemPoint(const QString& key) { return itemRect(key).center(); }
  QPoint starPoint(const QString& key) {
    const QRect item = itemRect(key);
    return GetParam() == Form::grid ? grid()->starRect(item).center().toPoint()
                                    : MarketQuotesListBody::starRect(item).center();
  }
  void press(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(surface(), button, {}, at);
    pumpEvents();
  }
  void key(Qt::Key k, Qt::KeyboardModifiers mods) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : view->shortcutHost(), k, mods);
    pumpEvents();
    time->advance(1);
    pumpEvents();
  }
  bool openMenu(const QString& key) {
    press(itemPoint(key), Qt::RightButton);
    for (int i = 0; i < 5 && !view->menuHost()->isOpen(); ++i) {
      time->advance(ContextMenuHost::kActivationSettleMs);
      pumpEvents();
    }
    return view->menuHost()->isOpen();
  }
  bool choose(const QString& id) {
    const bool chosen = testing::chooseContextMenuRow(*view->menuHost(), id);
    pumpEvents();
    return chosen;
  }
  void settleWindows() {
    for (int i = 0; i < 50; ++i) {
      time->advance(10);
      pumpEvents();
    }
  }
  std::vector<Value> windowArguments(AppWindowSceneType scene) {
    std::vector<Value> out;
    for (const AppWindowEntry& entry : windowsOf(scene)) out.push_back(entry.arguments());
    return out;
  }
  QImage render() {
    QImage image(view->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    view->render(&image);
    return image;
  }

  QTemporaryDir home;
  std::optional<ScopedAppSupportRoot> root;
  ConfigService* config = nullptr;
  DatabaseService* database = nullptr;
  StreamService* stream = nullptr;
  std::unique_ptr<MarketTradeController> controller;
  std::shared_ptr<KitWindowShell> previousShell;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<MarketQuotesView> view;
};

TEST_P(MarketQuotesViewsTest, APressSelectsTheItemForTheKeys) {
  show();
  press(itemPoint(QStringLiteral("ETHUSDT")));
  EXPECT_TRUE(MarketPriceShortcutBridge::canExecute(MarketQuotesView::kDepthOpen));
  EXPECT_FALSE(MarketPriceShortcutBridge::canExecute(QStringLiteral("market_price.favorite.toggle")));

  // Primary + Alt + P, R, V: the menu's sort path, which flips and never turns off.
  struct Step {
    Qt::Key key;
    MarketTradeSortField field;
    MarketTradeSortOrder order;
  };
  for (const Step& s : {Step{Qt::Key_P, MarketTradeSortField::price, MarketTradeSortOrder::asc},
                        Step{Qt::Key_P, MarketTradeSortField::price, MarketTradeSortOrder::desc},
                        Step{Qt::Key_P, MarketTradeSortField::price, MarketTradeSortOrder::asc},
                        Step{Qt::Key_R, MarketTradeSortField::change, MarketTradeSortOrder::asc},
                        Step{Qt::Key_V, MarketTradeSortField::quoteVolume, MarketTradeSortOrder::asc}}) {
    key(s.key, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(controller->sortField().current(), s.field);
    EXPECT_EQ(controller->sortOrder().current(), s.order);
  }

  key(Qt::Key_D, Qt::ControlModifier);
  settleWindows();
  ASSERT_EQ(windowsOf(AppWindowSceneType::depth).size(), 1u);
  EXPECT_EQ(windowsOf(AppWindowSceneType::depth)[0].singletonKey(), QStringLiteral("depth_ETHUSDT_Spot_"));

  key(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  settleWindows();
  const std::vector<Value> charts = windowArguments(AppWindowSceneType::chart);
  ASSERT_EQ(charts.size(), 1u);
  EXPECT_EQ(charts[0].value(QStringLiteral("symbol")), Value(QStringLiteral("ETHUSDT")));
  EXPECT_EQ(charts[0].value(QStringLiteral("prefix")), Value(QStringLiteral("ETH")));
  EXPECT_EQ(charts[0].value(QStringLiteral("type")), Value(QStringLiteral("Spot")));
  EXPECT_EQ(charts[0].value(QStringLiteral("interval")), Value(QStringLiteral("15m")));
}

TEST_P(MarketQuotesViewsTest, ADoubleClickOpensTheChartWindowAndTheStarStars) {
  config->defaultInterval().set(QStringLiteral(" 1h "));
  show();
  QTest::mouseDClick(surface(), Qt::LeftButton, {}, itemPoint(QStringLiteral("BTCUSDT")));
  settleWindows();
  const std::vector<AppWindowEntry> charts = windowsOf(AppWindowSceneType::chart);
  ASSERT_EQ(charts.size(), 1u);
  EXPECT_EQ(charts[0].arguments().value(QStringLiteral("symbol")), Value(QStringLiteral("BTCUSDT")));
  EXPECT_EQ(charts[0].arguments().value(QStringLiteral("interval")), Value(QStringLiteral("1h")));
  EXPECT_EQ(charts[0].parentWindowId(), QStringLiteral("main_window"));

  press(starPoint(QStringLiteral("SOLUSDT")));
  // The database answers in order: this read comes after the star's write.
  EXPECT_EQ(test::awaitSync(database->getFavoriteSymbols(QStringLiteral("Spot"))),
            QStringList{QStringLiteral("SOLUSDT")});
  testing::pumpUntil([&] { return !controller->favoriteSymbols().current().isEmpty(); });
  EXPECT_EQ(controller->favoriteSymbols().current(), QSet<QString>{QStringLiteral("SOLUSDT")});
  // The press also made it the keys' target.
  key(Qt::Key_D, Qt::ControlModifier);
  settleWindows();
  ASSERT_EQ(windowsOf(AppWindowSceneType::depth).size(), 1u);
  EXPECT_EQ(windowsOf(AppWindowSceneType::depth)[0].singletonKey(), QStringLiteral("depth_SOLUSDT_Spot_"));
}

TEST_P(MarketQuotesViewsTest, TheItemMenuOpensTheDepthWindowAndSortsWithCheckMarks) {
  show();
  ASSERT_TRUE(openMenu(QStringLiteral("DOGEUSDT")));
  std::vector<QString> ids;
  for (const ContextMenuItem& item : view->menuHost()->menu()->items()) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<QString>{"chart_window", "market_depth", "", "sort_price", "sort_change",
                                       "sort_quote_volume"}));
  const auto& shown = view->menuHost()->menu()->items();
  EXPECT_EQ(shown[0].shortcut, marketPriceShortcutLabel(MarketQuotesView::kChartOpen).value_or(QString()));
  EXPECT_FALSE(shown[0].shortcut.isEmpty());
  for (size_t i : {3u, 4u, 5u}) EXPECT_FALSE(shown[i].isChecked) << i;

  ASSERT_TRUE(choose(QStringLiteral("market_depth")));
  EXPECT_FALSE(view->menuHost()->isOpen());
  settleWindows();
  ASSERT_EQ(windowsOf(AppWindowSceneType::depth).size(), 1u);
  EXPECT_EQ(windowsOf(AppWindowSceneType::depth)[0].singletonKey(), QStringLiteral("depth_DOGEUSDT_Spot_"));

  // A header-started sort and the menu act on one sort: the check mark and arrow follow it.
  ASSERT_TRUE(openMenu(QStringLiteral("DOGEUSDT")));
  ASSERT_TRUE(choose(QStringLiteral("sort_change")));
  ASSERT_TRUE(openMenu(QStringLiteral("DOGEUSDT")));
  const auto& sorted = view->menuHost()->menu()->items();
  EXPECT_TRUE(sorted[4].isChecked);
  EXPECT_FALSE(sorted[3].isChecked);
  EXPECT_TRUE(sorted[4].shortcut.endsWith(QStringLiteral(" ↑"))) << sorted[4].shortcut.toStdString();
  ASSERT_TRUE(choose(QStringLiteral("sort_change")));
  EXPECT_EQ(controller->sortOrder().current(), MarketTradeSortOrder::desc);
  ASSERT_TRUE(openMenu(QStringLiteral("DOGEUSDT")));
  EXPECT_TRUE(view->menuHost()->menu()->items()[4].shortcut.endsWith(QStringLiteral(" ↓")));
  ASSERT_TRUE(choose(QStringLiteral("chart_window")));
  settleWindows();
  EXPECT_EQ(windowsOf(AppWindowSceneType::chart).size(), 1u);
}

TEST_P(MarketQuotesViewsTest, AViewThatGoesTakesItsKeysAlong) {
  show();
  press(itemPoint(QStringLiteral("BTCUSDT")));
  ASSERT_TRUE(MarketPriceShortcutBridge::canExecute(MarketQuotesView::kSortPrice));
  // The mode switch: the page replaces the view by the other one.
  show(GetParam() == Form::list ? Form::grid : Form::list);
  EXPECT_FALSE(MarketPriceShortcutBridge::canExecute(MarketQuotesView::kSortPrice));
  view->shortcutHost()->setFocus();
  key(Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
  key(Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(controller->sortOrder().current(), MarketTradeSortOrder::none);
  EXPECT_TRUE(windowsOf(AppWindowSceneType::depth).empty());

  // Another list's newer map stays when an older view goes.
  if (GetParam() == Form::list) {
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, grid()->cardRect(0).center().toPoint());
  } else {
    QTest::mouseClick(list()->table()->viewport(), Qt::LeftButton, {},
                      list()->table()->visualRect(list()->model().index(0, 1)).center());
  }
  ASSERT_TRUE(MarketPriceShortcutBridge::canExecute(MarketQuotesView::kSortPrice));
  const auto mine = MarketPriceShortcutBridge::handlers();
  MarketPriceShortcutBridge::setHandlers(
      {{QStringLiteral("market_price.sort.price"), []() -> QCoro::Task<void> { co_return; }}});
  view.reset();
  EXPECT_TRUE(MarketPriceShortcutBridge::canExecute(MarketQuotesView::kSortPrice));
  EXPECT_NE(MarketPriceShortcutBridge::handlers(), mine);
}

TEST_P(MarketQuotesViewsTest, AnEmptyWatchlistShowsNoData) {
  show();
  EXPECT_TRUE(view->body()->isVisible());
  controller->setActiveNavIndex(0);
  pumpEvents();
  EXPECT_TRUE(view->emptyText()->isVisible());
  EXPECT_FALSE(view->body()->isVisible());
  // Nothing to press: the keys stay without a target.
  QTest::mouseClick(view->shortcutHost(), Qt::LeftButton, {}, view->rect().center());
  EXPECT_FALSE(MarketPriceShortcutBridge::canExecute(MarketQuotesView::kChartOpen));
}

INSTANTIATE_TEST_SUITE_P(Forms, MarketQuotesViewsTest, ::testing::Values(Form::list, Form::grid),
                         [](const auto& info) { return info.param == Form::list ? "List" : "Grid"; });

using MarketQuotesListTest = MarketQuotesViewsTest;

TEST_P(MarketQuotesListTest, HeaderClicksCycleTheSortAndItsIcon) {
  show();
  QWidget* header = list()->header();
  const QPoint price = list()->titleRect(1).center();
  const QPoint pair = list()->titleRect(0).center();
  EXPECT_EQ(list()->sortIconAsset(MarketTradeSortField::price), QStringLiteral("assets/svg/arrow_all.svg"));
  struct Step {
    QPoint at;
    MarketTradeSortField field;
    MarketTradeSortOrder order;
    const char* priceIcon;
    const char* first;  // the first row afterwards
  };
  for (const Step& s : {
           Step{price, MarketTradeSortField::price, MarketTradeSortOrder::asc, "arrow_down", "DOGEUSDT"},
           Step{price, MarketTradeSortField::price, MarketTradeSortOrder::desc, "arrow_up", "BTCUSDT"},
           Step{price, MarketTradeSortField::price, MarketTradeSortOrder::none, "arrow_all", "BTCUSDT"},
           Step{price, MarketTradeSortField::price, MarketTradeSortOrder::asc, "arrow_down", "DOGEUSDT"},
           Step{pair, MarketTradeSortField::pair, MarketTradeSortOrder::asc, "arrow_all", "BTCUSDT"},
       }) {
    QTest::mouseClick(header, Qt::LeftButton, {}, s.at);
    pumpEvents();
    EXPECT_EQ(controller->sortField().current(), s.field);
    EXPECT_EQ(controller->sortOrder().current(), s.order);
    EXPECT_EQ(list()->sortIconAsset(MarketTradeSortField::price),
              QStringLiteral("assets/svg/%1.svg").arg(QLatin1String(s.priceIcon)));
    EXPECT_EQ(list()->model().data(list()->model().index(0, 0), MarketQuotesTableModel::symbolKeyRole).toString(),
              QLatin1String(s.first));
  }
  // The pair column sorts its ascending arrow; the texts sit in their cells.
  EXPECT_EQ(list()->sortIconAsset(MarketTradeSortField::pair), QStringLiteral("assets/svg/arrow_down.svg"));
  EXPECT_EQ(list()->model().data(list()->model().index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("DOGEUSDT"));
}

TEST_P(MarketQuotesListTest, RowsAlternateTheirBackgroundsAndColourThePriceBySign) {
  show();
  const QImage picture = render();
  const int left = list()->table()->viewport()->mapTo(view.get(), QPoint(0, 0)).x();
  for (int row = 0; row < 4; ++row) {
    const QRect band = list()->table()->visualRect(list()->model().index(row, 3));
    const QPoint probe = list()->table()->viewport()->mapTo(view.get(), QPoint(band.right() - 3, band.top() + 3));
    EXPECT_EQ(QColor(picture.pixel(probe)), Look::rowBackground(row)) << row;
    // Below the band: the 4-pixel gap shows what lies behind.
    const QPoint gap = list()->table()->viewport()->mapTo(view.get(), QPoint(band.right() - 3, band.top() + 34));
    EXPECT_NE(QColor(picture.pixel(gap)), Look::rowBackground(row)) << row;
  }
  EXPECT_EQ(QColor(picture.pixel(left + 1, list()->header()->height() + 2)), Look::kEvenRow);
  EXPECT_EQ(Look::rowBackground(0), QColor(0xFF3B3B3B));
  EXPECT_EQ(Look::rowBackground(1), QColor(0xFF4C4C4C));
}

TEST_P(MarketQuotesListTest, ABatchUpdatesTheRowsInPlace) {
  show();
  MarketQuotesTableModel& model = list()->model();
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  // New prices that keep the order: only the changed rows are announced.
  std::vector<SymbolModel> next = quotes();
  next[3].latestPrice = 0.126;  // DOGEUSDT, shown fourth
  stream->marketData().assign(next);
  EXPECT_EQ(resets.count(), 0);
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes[0][0].toModelIndex().row(), 3);
  EXPECT_EQ(changes[0][1].toModelIndex().row(), 3);
  EXPECT_EQ(model.data(model.index(3, 1), Qt::DisplayRole).toString(), QStringLiteral("0.126"));
  // A sort moves the same rows: repainted, not reset; another tab resets.
  controller->toggleSort(MarketTradeSortField::price);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("DOGEUSDT"));
  controller->setActiveNavIndex(2);
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("+0(0%)"));
}

INSTANTIATE_TEST_SUITE_P(Form, MarketQuotesListTest, ::testing::Values(Form::list),
                         [](const auto&) { return "List"; });

TEST(MarketQuotesLookTest, GridColumnsFollowTheWidth) {
  struct Case {
    double width;
    int columns;
  };
  for (const Case& c : {Case{0, 1}, Case{50, 1}, Case{109, 1}, Case{240, 2}, Case{1000, 9}, Case{1200, 10},
                        Case{1920, 17}, Case{1e9, 1000}}) {
    EXPECT_EQ(Look::gridColumnCount(c.width), c.columns) << c.width;
  }
}

TEST(MarketQuotesLookTest, CardsAreColouredByTheChange) {
  struct Case {
    std::optional<double> change;
    QRgb colour;
  };
  for (const Case& c : {Case{0, 0xFF56B37B}, Case{0.5, 0xFF56B37B}, Case{0.51, 0xFF65B986}, Case{1, 0xFF65B986},
                        Case{3, 0xFF45BB73}, Case{3.01, 0xFF319658}, Case{-0.01, 0xFFEA5351}, Case{-0.5, 0xFFEA5351},
                        Case{-1, 0xFFDD3937}, Case{-1.01, 0xFFED201D}, Case{-3, 0xFFED201D}, Case{-3.5, 0xFFC60502},
                        Case{std::nullopt, qRgba(0x30, 0x30, 0x30, 115)}}) {
    EXPECT_EQ(Look::cardBackground(c.change).rgba(), c.colour) << c.change.value_or(-999);
  }
  // Without a change the price and change texts are white and the arrow points up.
  EXPECT_EQ(Look::changeTextColor(std::nullopt), QColor(Qt::white));
  EXPECT_EQ(Look::changeArrowAsset(std::nullopt), QStringLiteral("assets/svg/up.svg"));
  EXPECT_EQ(Look::changeArrowAsset(-0.1), QStringLiteral("assets/svg/down.svg"));
}

using MarketQuotesGridTest = MarketQuotesViewsTest;

TEST_P(MarketQuotesGridTest, CardsFillTheWidthInTheirColours) {
  show(Form::grid, QSize(1000, 500));
  ASSERT_EQ(grid()->columnCount(), 9);
  const QImage picture = render();
  for (const char* key : {"BTCUSDT", "ETHUSDT", "SOLUSDT", "DOGEUSDT"}) {
    const int row = positionOf(QLatin1String(key));
    const QRectF card = grid()->cardRect(row);
    const QPoint probe = grid()->viewport()->mapTo(view.get(), QPoint(int(card.left()) + 3, int(card.top()) + 40));
    const QColor expected = Look::cardBackground(controller->rows()[size_t(row)].priceChangePercent);
    // A see-through card (no change) blends with what lies behind it.
    if (expected.alpha() == 255) {
      EXPECT_EQ(QColor(picture.pixel(probe)), expected) << key;
    }
  }
  // The last card ends at the right edge; a point between two cards hits none.
  const QRectF first = grid()->cardRect(0);
  EXPECT_NEAR(grid()->cardRect(8).right(), grid()->viewport()->width(), 1.0);
  EXPECT_EQ(grid()->rowAt(QPointF(first.right() + 0.5, first.center().y())), -1);
  EXPECT_EQ(grid()->rowAt(first.center()), 0);
}

INSTANTIATE_TEST_SUITE_P(Form, MarketQuotesGridTest, ::testing::Values(Form::grid),
                         [](const auto&) { return "Grid"; });

}  // namespace
}  // namespace kw
