#include "pages/main/home/market_price/market_price_controller.h"
#include "pages/main/home/market_price/market_price_tab_strip.h"
#include "pages/main/home/market_price/market_price_widget.h"

#include "common/utils/app_support_paths.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/components/chart/chart_window_openers.h"
#include "kit/widgets/kit_window_shell.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/context_menu_test_support.h"
#include "kit/widgets/menus/context_menu_panel.h"
#include "pages/window/shortcuts/market_price_shortcut_bridge.h"
#include "pages/window/shortcuts/window_shortcuts.h"
#include "services/database/database_service.h"
#include "services/database/database_test_support.h"
#include "services/market_data/market_hub_fakes.h"
#include "services/market_data/stream_service.h"
#include "services/settings/config_service.h"
#include "shell/shortcuts/app_shortcut_platform.h"
#include "shell/shortcuts/command_service.h"
#include "shell/shortcuts/shortcut_service.h"
#include "support/event_turns.h"
#include "support/loopback.h"
#include "trading/presentation/home_presentation_bridge_service.h"

#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kw::test {
namespace {

const QString kSpot = QStringLiteral("Spot");
const QString kFutures = QStringLiteral("Futures");

// The depth window as the list opens it.
struct RecordingOpeners : ChartWindowOpeners {
  QCoro::Task<void> showDepth(QObject* context, ChartWindowOpenerSymbol chart) override {
    depths.push_back({context, chart});
    co_return;
  }
  std::vector<std::pair<QObject*, ChartWindowOpenerSymbol>> depths;
};

SymbolModel row(const char* symbol, const char* prefix, const char* suffix, double price, double change,
                const char* mode = "") {
  SymbolModel m;
  m.symbol = QString::fromLatin1(symbol);
  m.prefix = QString::fromLatin1(prefix);
  m.suffix = QString::fromLatin1(suffix);
  m.mode = QString::fromLatin1(mode);
  m.latestPrice = price;
  m.priceChangePercent = change;
  return m;
}

// The real settings, stream and database services on a temporary home, the
// shortcut table, a recording board and depth opener, manual time.
class MarketPriceWidgetTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    auto& r = ServiceRegistry::instance();
    r.reset();
    MarketPriceShortcutBridge::setHandlers({});
    config = &r.put(std::make_unique<ConfigService>());
    config->marketMode().set(kSpot);
    database = &r.put(std::make_unique<DatabaseService>());
    database->setTemplateSourceDirectory(templatesSource());
    awaitSync(database->init());
    stream = &r.put(std::make_unique<StreamService>());
    bridge = &r.put(std::make_unique<HomePresentationBridgeService>());
    bridge->registerChartPresentation(board, boardLifetime);
    r.put(std::make_unique<CommandService>());
    r.put(std::make_unique<ShortcutService>(AppShortcutPlatform::linux));
    registerWindowShortcuts();
    openers = std::make_shared<RecordingOpeners>();
    ChartWindowOpeners::install(openers);
    previousShell = KitWindowShell::install(std::make_shared<testing::OneWindowShell>());
  }
  void TearDown() override {
    window.reset();
    time->advance(10'000);
    pumpPending();
    KitWindowShell::install(previousShell);
    ChartWindowOpeners::install(nullptr);
    MarketPriceShortcutBridge::setHandlers({});
    boardLifetime.release();
    ServiceRegistry::instance().reset();
    DatabaseTest::TearDown();
  }

  // Shows the list once its first load is over, then gives it these tabs and rows.
  MarketPriceWidget& show(std::vector<QString> tabs = {QStringLiteral("USDT"), QStringLiteral("BTC")}) {
    window = std::make_unique<QWidget>();
    window->resize(360, 420);
    widget = new MarketPriceWidget(window.get());
    widget->setGeometry(0, 0, 360, 420);
    window->show();
    settle([&] { return !widget->controller().loadingSymbols().current(); });
    config->symbolNavList().assign(std::move(tabs));
    stream->marketData().assign({row("BTCUSDT", "BTC", "USDT", 65000.1, 1.5), row("ETHUSDT", "ETH", "USDT", 3500, -2),
                                 row("ETHBTC", "ETH", "BTC", 0.05, 0)});
    testing::pumpEvents(5);
    return *widget;
  }
  // Database answers land; manual time moves on only while none is on its way.
  bool settle(const std::function<bool()>& done) {
    return settleOnManualTime(*time, done, 50, 100, [&] { return database->jobsInFlight() > 0; });
  }
  int rowOf(const QString& key) {
    const std::vector<QString> keys = widget->model().shownKeys();
    const auto it = std::find(keys.begin(), keys.end(), key);
    return it == keys.end() ? -1 : int(it - keys.begin());
  }
  QPoint rowPoint(const QString& key, int x = -1) {
    const QRect box = widget->listView()->visualRect(widget->model().index(rowOf(key)));
    return {x < 0 ? box.center().x() : x, box.center().y()};
  }
  QPoint starPoint(const QString& key) { return rowPoint(key, 17); }
  QWidget* viewport() { return widget->listView()->viewport(); }
  void click(const QString& key, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(viewport(), button, {}, rowPoint(key));
    testing::pumpEvents(3);
  }
  QStringList favorites(const QString& mode) { return awaitSync(database->getFavoriteSymbols(mode)); }
  void key(Qt::Key k, Qt::KeyboardModifiers mods) {
    QTest::keyClick(widget->listView(), k, mods);
    testing::pumpEvents(3);
  }
  bool openMenu(const QString& key) {
    click(key, Qt::RightButton);
    for (int i = 0; i < 5 && !widget->menuHost()->isOpen(); ++i) {
      time->advance(ContextMenuHost::kActivationSettleMs);
      testing::pumpEvents(5);
    }
    return widget->menuHost()->isOpen();
  }
  bool choose(const QString& id) {
    const bool chosen = testing::chooseContextMenuRow(*widget->menuHost(), id);
    testing::pumpEvents(5);
    return chosen;
  }

  ScopedManualTime time;
  ConfigService* config = nullptr;
  DatabaseService* database = nullptr;
  StreamService* stream = nullptr;
  HomePresentationBridgeService* bridge = nullptr;
  FakeBoard board;
  Lifetime boardLifetime;
  std::shared_ptr<RecordingOpeners> openers;
  std::shared_ptr<KitWindowShell> previousShell;
  std::unique_ptr<QWidget> window;
  MarketPriceWidget* widget = nullptr;
};

TEST_F(MarketPriceWidgetTest, ShowsTheFirstQuoteTabSortedByPrice) {
  MarketPriceWidget& list = show();
  EXPECT_FALSE(list.loadingBar()->isVisible());
  ASSERT_EQ(list.tabStrip()->count(), 3);
  EXPECT_EQ(list.tabStrip()->currentIndex(), 1);
  EXPECT_EQ(list.model().shownKeys(), (std::vector<QString>{"BTCUSDT", "ETHUSDT"}));
  // A tap on the BTC tab, then a search over every row.
  QTest::mouseClick(list.tabStrip(), Qt::LeftButton, {}, list.tabStrip()->tabRect(2).center().toPoint());
  EXPECT_EQ(list.model().shownKeys(), (std::vector<QString>{"ETHBTC"}));
  QTest::keyClicks(list.searchField(), QStringLiteral(" eth"));
  EXPECT_EQ(list.model().shownKeys(), (std::vector<QString>{"ETHUSDT", "ETHBTC"}));
}

TEST_F(MarketPriceWidgetTest, APressSelectsTheRowAndTheCommandsFollowIt) {
  show();
  // No command before a row has been selected.
  EXPECT_FALSE(MarketPriceShortcutBridge::canExecute(MarketPriceController::kChartOpen));
  key(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(board.opened.empty());

  click(QStringLiteral("ETHUSDT"));
  EXPECT_EQ(widget->model().shortcutTargetKey(), QStringLiteral("ETHUSDT"));
  EXPECT_TRUE(widget->listView()->hasFocus());
  for (const QString& id : {MarketPriceController::kChartOpen, MarketPriceController::kDepthOpen,
                            MarketPriceController::kFavoriteToggle, MarketPriceController::kSortPrice,
                            MarketPriceController::kSortChange, MarketPriceController::kSortVolume}) {
    EXPECT_TRUE(MarketPriceShortcutBridge::canExecute(id)) << id.toStdString();
  }

  key(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(board.opened.size(), 1u);
  EXPECT_EQ(board.opened[0].symbol, QStringLiteral("ETHUSDT"));

  key(Qt::Key_D, Qt::ControlModifier);
  ASSERT_EQ(openers->depths.size(), 1u);
  EXPECT_EQ(openers->depths[0].second.symbol, QStringLiteral("ETHUSDT"));
  EXPECT_EQ(openers->depths[0].second.marketType, kSpot);
  EXPECT_EQ(openers->depths[0].second.suffix, QStringLiteral("USDT"));

  key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  settle([&] { return widget->model().favoriteSymbols().contains(QStringLiteral("ETHUSDT")); });
  EXPECT_EQ(favorites(kSpot), QStringList{QStringLiteral("ETHUSDT")});

  const struct {
    Qt::Key key;
    MarketPriceSortField field;
    MarketPriceSortOrder order;
  } sorts[] = {{Qt::Key_P, MarketPriceSortField::price, MarketPriceSortOrder::asc},
               {Qt::Key_P, MarketPriceSortField::price, MarketPriceSortOrder::desc},
               {Qt::Key_R, MarketPriceSortField::change, MarketPriceSortOrder::asc},
               {Qt::Key_V, MarketPriceSortField::volume, MarketPriceSortOrder::asc}};
  for (const auto& s : sorts) {
    key(s.key, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(widget->model().sortField(), s.field);
    EXPECT_EQ(widget->model().sortOrder(), s.order);
  }
}

// A batch that moves the selected row up keeps it the commands' target and
// marked, and the next press takes the row now under the pointer.
TEST_F(MarketPriceWidgetTest, ABatchThatReordersTheRowsKeepsTheSelectionWithItsSymbol) {
  show();
  click(QStringLiteral("ETHUSDT"));
  ASSERT_EQ(rowOf(QStringLiteral("ETHUSDT")), 1);
  const QPoint secondRow = rowPoint(QStringLiteral("ETHUSDT"));
  stream->marketData().assign({row("BTCUSDT", "BTC", "USDT", 65000.1, 1.5), row("ETHUSDT", "ETH", "USDT", 70000, 3),
                               row("ETHBTC", "ETH", "BTC", 0.05, 0)});
  testing::pumpEvents(3);
  MarketPriceListModel& model = widget->model();
  ASSERT_EQ(model.shownKeys(), (std::vector<QString>{"ETHUSDT", "BTCUSDT"}));
  EXPECT_TRUE(model.data(model.index(0), MarketPriceListModel::selectedRole).toBool());
  EXPECT_FALSE(model.data(model.index(1), MarketPriceListModel::selectedRole).toBool());
  EXPECT_EQ(model.data(model.index(0), MarketPriceListModel::priceTextRole).toString(), QStringLiteral("70,000.00"));

  key(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(board.opened.size(), 1u);
  EXPECT_EQ(board.opened[0].symbol, QStringLiteral("ETHUSDT"));

  QTest::mouseClick(viewport(), Qt::LeftButton, {}, secondRow);
  testing::pumpEvents(3);
  EXPECT_EQ(model.shortcutTargetKey(), QStringLiteral("BTCUSDT"));
  EXPECT_TRUE(model.data(model.index(1), MarketPriceListModel::selectedRole).toBool());
}

// One click marks the row at once (the accent line along its top edge and the
// tinted ground), and only that row.
TEST_F(MarketPriceWidgetTest, AClickMarksTheRowItSelects) {
  show();
  const auto topEdge = [&](const QString& key) {
    const QRect box = widget->listView()->visualRect(widget->model().index(rowOf(key)));
    const QImage shown = viewport()->grab().toImage();
    return shown.pixelColor(QPoint(box.center().x(), box.top()) * shown.devicePixelRatio());
  };
  const QColor accent = QColor::fromRgba(0xFFFF5714);
  EXPECT_NE(topEdge(QStringLiteral("ETHUSDT")), accent);
  click(QStringLiteral("ETHUSDT"));
  EXPECT_EQ(topEdge(QStringLiteral("ETHUSDT")), accent);
  EXPECT_NE(topEdge(QStringLiteral("BTCUSDT")), accent);
  EXPECT_TRUE(board.opened.empty()) << "one click opens nothing";
}

TEST_F(MarketPriceWidgetTest, ADoubleClickOpensTheRowOnTheBoard) {
  show();
  QTest::mouseDClick(viewport(), Qt::LeftButton, {}, rowPoint(QStringLiteral("BTCUSDT")));
  ASSERT_EQ(board.opened.size(), 1u);
  const HomeChartOpenRequest& r = board.opened[0];
  EXPECT_EQ(r.symbol, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(r.prefix, QStringLiteral("BTC"));
  EXPECT_EQ(r.suffix, QStringLiteral("USDT"));
  EXPECT_EQ(r.type, kSpot);
  EXPECT_EQ(r.interval, QStringLiteral("15m"));
  EXPECT_TRUE(r.tag.isNull());

  // Without a board nothing happens.
  boardLifetime.release();
  QTest::mouseDClick(viewport(), Qt::LeftButton, {}, rowPoint(QStringLiteral("BTCUSDT")));
  EXPECT_EQ(board.opened.size(), 1u);
}

TEST_F(MarketPriceWidgetTest, FavouritesAreKeptPerMarketModeAcrossRestarts) {
  show();
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, starPoint(QStringLiteral("ETHUSDT")));
  ASSERT_TRUE(settle([&] { return favorites(kSpot).contains(QStringLiteral("ETHUSDT")); }));
  settle([&] { return widget->model().favoriteSymbols().contains(QStringLiteral("ETHUSDT")); });
  // The watchlist tab lists it.
  QTest::mouseClick(widget->tabStrip(), Qt::LeftButton, {}, widget->tabStrip()->tabRect(0).center().toPoint());
  EXPECT_EQ(widget->model().shownKeys(), (std::vector<QString>{"ETHUSDT"}));

  // A new list reads it back.
  show();
  ASSERT_TRUE(settle([&] { return widget->model().favoriteSymbols().contains(QStringLiteral("ETHUSDT")); }));
  const auto starred = [&](const char* k) {
    return widget->model().data(widget->model().index(rowOf(QString::fromLatin1(k))), MarketPriceListModel::favoriteRole).toBool();
  };
  EXPECT_TRUE(starred("ETHUSDT"));
  EXPECT_FALSE(starred("BTCUSDT"));

  // Futures has its own favourites, and the first quote tab is selected.
  widget->model().setSelectedPairIndex(0);
  config->marketMode().set(kFutures);
  EXPECT_EQ(widget->model().selectedPairIndex(), 1);
  settle([&] { return widget->model().favoriteSymbols().isEmpty(); });
  EXPECT_TRUE(widget->model().favoriteSymbols().isEmpty());

  // A second tap on the star removes it.
  config->marketMode().set(kSpot);
  settle([&] { return !widget->model().favoriteSymbols().isEmpty(); });
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, starPoint(QStringLiteral("ETHUSDT")));
  EXPECT_TRUE(settle([&] { return favorites(kSpot).isEmpty(); }));
}

// Taps on the star quicker than the database answers: each one toggles
// what the one before left, so an even count leaves the row as it was.
TEST_F(MarketPriceWidgetTest, QuickStarTapsToggleInTurn) {
  show();
  for (int taps : {1, 2, 3}) {
    SCOPED_TRACE(taps);
    const bool before = widget->model().favoriteSymbols().contains(QStringLiteral("BTCUSDT"));
    for (int i = 0; i < taps; ++i) QTest::mouseClick(viewport(), Qt::LeftButton, {}, starPoint(QStringLiteral("BTCUSDT")));
    const bool expected = (taps % 2 == 1) != before;
    // The database answers in order: this read comes after the taps' writes.
    const bool stored = favorites(kSpot).contains(QStringLiteral("BTCUSDT"));
    testing::pumpEvents(5);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(widget->model().favoriteSymbols().contains(QStringLiteral("BTCUSDT")), expected);
  }
}

TEST_F(MarketPriceWidgetTest, TheMenuOpensDepthStarsAndSorts) {
  show();
  ASSERT_TRUE(openMenu(QStringLiteral("BTCUSDT")));
  EXPECT_EQ(widget->model().shortcutTargetKey(), QStringLiteral("BTCUSDT"));
  std::vector<QString> ids;
  for (const ContextMenuItem& item : widget->menuHost()->menu()->items()) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<QString>{"chartWindow", "depth", "favorite", "", "sort_price", "sort_change",
                                       "sort_volume"}));
  const std::vector<ContextMenuItem> items = widget->menuItems(rowOf(QStringLiteral("BTCUSDT")));
  EXPECT_EQ(items[2].label, QStringLiteral("add_to_favorites"));
  EXPECT_TRUE(items[4].isChecked);  // price, descending
  EXPECT_TRUE(items[4].shortcut.endsWith(QStringLiteral("↓")));
  EXPECT_FALSE(items[5].isChecked);

  ASSERT_TRUE(choose(QStringLiteral("depth")));
  EXPECT_FALSE(widget->menuHost()->isOpen());
  ASSERT_EQ(openers->depths.size(), 1u);
  EXPECT_EQ(openers->depths[0].second.symbol, QStringLiteral("BTCUSDT"));

  ASSERT_TRUE(openMenu(QStringLiteral("BTCUSDT")));
  ASSERT_TRUE(choose(QStringLiteral("sort_change")));
  EXPECT_EQ(widget->model().sortField(), MarketPriceSortField::change);
  EXPECT_EQ(widget->model().sortOrder(), MarketPriceSortOrder::asc);

  ASSERT_TRUE(openMenu(QStringLiteral("BTCUSDT")));
  ASSERT_TRUE(choose(QStringLiteral("favorite")));
  EXPECT_TRUE(settle([&] { return favorites(kSpot).contains(QStringLiteral("BTCUSDT")); }));

  ASSERT_TRUE(openMenu(QStringLiteral("BTCUSDT")));
  ASSERT_TRUE(choose(QStringLiteral("chartWindow")));
  ASSERT_EQ(board.opened.size(), 1u);
}

TEST_F(MarketPriceWidgetTest, HeaderTapsStepThePriceSort) {
  show();
  QWidget* header = widget->header();
  const QPoint price(header->width() * 4 / 7, header->height() / 2);
  const MarketPriceSortOrder steps[] = {MarketPriceSortOrder::none, MarketPriceSortOrder::asc,
                                        MarketPriceSortOrder::desc};
  for (MarketPriceSortOrder order : steps) {
    QTest::mouseClick(header, Qt::LeftButton, {}, price);
    EXPECT_EQ(widget->model().sortField(), MarketPriceSortField::price);
    EXPECT_EQ(widget->model().sortOrder(), order);
  }
  QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(20, header->height() / 2));
  EXPECT_EQ(widget->model().sortField(), MarketPriceSortField::pair);
}

}  // namespace
}  // namespace kw::test

namespace kw::test {
namespace {

TEST(MarketPriceTabStrip, ArrowsScrollEightyPixelsAndTheUnderlineFollowsTheTab) {
  ScopedManualTime time;
  QWidget window;
  auto* strip = new MarketPriceTabStrip(&window);
  strip->setGeometry(0, 0, 160, MarketPriceTabStrip::kHeight);
  strip->setCaptions({QStringLiteral("Watchlist"), QStringLiteral("USDT"), QStringLiteral("USDC"),
                      QStringLiteral("BTC"), QStringLiteral("ETH"), QStringLiteral("BNB"), QStringLiteral("FDUSD"),
                      QStringLiteral("TRY"), QStringLiteral("EUR")});
  int tapped = -1;
  strip->setOnTap([&](int i) { tapped = i; });
  window.show();
  testing::pumpEvents(3);
  ASSERT_GT(strip->maxOffset(), 2 * MarketPriceTabStrip::kArrowStep);
  EXPECT_FALSE(strip->canScrollLeft());
  EXPECT_TRUE(strip->canScrollRight());

  const auto press = [&](QPointF at) { QTest::mouseClick(strip, Qt::LeftButton, {}, at.toPoint()); };
  press({strip->width() - 5.0, 15});
  time->advance(MarketPriceTabStrip::kScrollMs / 2);
  EXPECT_GT(strip->offset(), 0);
  EXPECT_LT(strip->offset(), MarketPriceTabStrip::kArrowStep);
  time->advance(MarketPriceTabStrip::kScrollMs);
  EXPECT_DOUBLE_EQ(strip->offset(), MarketPriceTabStrip::kArrowStep);
  EXPECT_TRUE(strip->canScrollLeft());

  // Far right clamps at the end; then the left arrow comes back 80 px.
  for (int i = 0; i < 10; ++i) {
    press({strip->width() - 5.0, 15});
    time->advance(MarketPriceTabStrip::kScrollMs);
  }
  EXPECT_DOUBLE_EQ(strip->offset(), strip->maxOffset());
  EXPECT_FALSE(strip->canScrollRight());
  press({5, 15});
  time->advance(MarketPriceTabStrip::kScrollMs);
  EXPECT_DOUBLE_EQ(strip->offset(), strip->maxOffset() - MarketPriceTabStrip::kArrowStep);

  // A tap on a visible tab selects it; the underline glides to it.
  int visible = -1;
  for (int i = 0; i < strip->count() && visible < 0; ++i) {
    const QRectF r = strip->tabRect(i);
    if (r.left() > MarketPriceTabStrip::kArrowWidth && r.right() < strip->width() - MarketPriceTabStrip::kArrowWidth) {
      visible = i;
    }
  }
  ASSERT_GE(visible, 0);
  press(strip->tabRect(visible).center());
  EXPECT_EQ(tapped, visible);
  EXPECT_EQ(strip->currentIndex(), visible);
  EXPECT_DOUBLE_EQ(strip->underlineLeft(), strip->tabRect(visible).left() + strip->offset());
  EXPECT_DOUBLE_EQ(strip->underlineWidth(), strip->tabRect(visible).width());
}

}  // namespace
}  // namespace kw::test
