#include "pages/main/controllers/market_trade_controller.h"

#include "foundation/service_registry.h"
#include "pages/main/market_trade/market_trade_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

using test::BinanceMarket;
using Field = MarketTradeSortField;
using Order = MarketTradeSortOrder;
using test::keysOf;
using test::kFutures;
using test::kSpot;
using test::row;
using MarketTradeControllerTest = test::MarketTradeTest;

TEST_F(MarketTradeControllerTest, ALoadListsTheTickersAndSelectsTheFirstQuoteTab) {
  MarketTradeController& quotes = make();
  EXPECT_EQ(quotes.viewMode().current(), MarketTradeViewMode::grid);
  quotes.onReady();
  EXPECT_TRUE(quotes.isLoading().current());
  ASSERT_TRUE(
      waitFor([&] { return !quotes.isLoading().current() && !quotes.rows().empty() && quotes.rows()[0].latestPrice; }));

  EXPECT_EQ(quotes.symbolNavTabs(), QStringList({"watchlist_label", "USDT", "BTC"}));
  EXPECT_EQ(quotes.activeNavIndex().current(), 1);
  // Turnover, descending.
  EXPECT_EQ(keysOf(quotes.rows()), (std::vector<QString>{"BTCUSDT", "ETHUSDT"}));
  EXPECT_EQ(MarketTradeController::buildPriceText(quotes.rows()[0]), QStringLiteral("65,000.5"));

  // A later load goes back to the first quote tab but keeps the search,
  // the view and the sort.
  quotes.setActiveNavIndex(2);
  quotes.setViewMode(MarketTradeViewMode::list);
  quotes.toggleSort(Field::price);
  load(quotes);
  EXPECT_EQ(quotes.activeNavIndex().current(), 1);
  EXPECT_EQ(quotes.viewMode().current(), MarketTradeViewMode::list);
  EXPECT_EQ(quotes.sortOrder().current(), Order::asc);
  EXPECT_EQ(keysOf(quotes.rows()), (std::vector<QString>{"ETHUSDT", "BTCUSDT"}));
}

TEST_F(MarketTradeControllerTest, TheMarketModeSwitchReloadsTheFuturesTabs) {
  // Rows with prices already: no price fetch runs beside the loads.
  stream->marketData().assign({row("BTCUSDT", "BTC", "USDT", 65000), row("ETHUSDT", "ETH", "USDT", 3200)});
  MarketTradeController& quotes = make();
  test::awaitSync(quotes.loadMarketQuoteData());
  ASSERT_EQ(quotes.symbolNavTabs(), QStringList({"watchlist_label", "USDT", "BTC"}));
  config->marketMode().set(kFutures);
  EXPECT_TRUE(quotes.isLoading().current());
  ASSERT_TRUE(waitFor(
      [&] { return !quotes.isLoading().current() && quotes.rows().size() == 2 && quotes.rows()[0].latestPrice; }));
  EXPECT_EQ(quotes.symbolNavTabs(), QStringList({"watchlist_label", "USDT", "USDC"}));
  EXPECT_EQ(quotes.activeNavIndex().current(), 1);
}

TEST_F(MarketTradeControllerTest, OverlappingLoadsKeepTheLoadingFlagUntilTheNewestEnds) {
  stream->marketData().assign({row("BTCUSDT", "BTC", "USDT", 65000)});
  MarketTradeController& quotes = make();
  std::optional<bool> loadingAfterFirst;
  auto watch = [&](QCoro::Task<void> load) -> QCoro::Task<void> {
    co_await std::move(load);
    loadingAfterFirst = quotes.isLoading().current();
  };
  auto first = watch(quotes.loadMarketQuoteData());
  auto second = quotes.loadMarketQuoteData();
  test::awaitSync(std::move(second));
  EXPECT_EQ(loadingAfterFirst, true);
  EXPECT_FALSE(quotes.isLoading().current());
}

TEST_F(MarketTradeControllerTest, AFailedStepEndsTheLoadAndReachesTheCaller) {
  MarketTradeController& quotes = make();
  ServiceRegistry::instance().remove<DatabaseService>();
  EXPECT_THROW(test::awaitSync(quotes.loadMarketQuoteData()), ServiceNotFound);
  EXPECT_FALSE(quotes.isLoading().current());
}

TEST_F(MarketTradeControllerTest, ATickerBatchUpdatesTheRowsInPlaceUnlessTheSortMovesThem) {
  config->marketMode().set(kFutures);
  MarketTradeController& quotes = make();
  load(quotes);
  test::awaitSync(hub->initInBackground());
  ASSERT_TRUE(pushTickers(BinanceMarket::UsdtFutures));
  std::vector<std::vector<int>> valueChanges;
  std::vector<MarketTradeRowsChange> rowChanges;
  Lifetime listening;
  quotes.rowValuesChanged().subscribe([&](const std::vector<int>& rows) { valueChanges.push_back(rows); }, listening);
  quotes.rowsChanged().subscribe([&](const MarketTradeRowsChange& change) { rowChanges.push_back(change); }, listening);

  binance.setTickers(BinanceMarket::UsdtFutures, {{"BTCUSDT", "65010", "64000", "66000", "63000", "20", "1300000"},
                                                  {"ETHUSDT", "3250.25", "3100", "3300", "3000", "150", "481500"}});
  ASSERT_TRUE(pushTickers(BinanceMarket::UsdtFutures));
  ASSERT_TRUE(waitFor([&] { return !valueChanges.empty(); }));
  EXPECT_TRUE(rowChanges.empty());
  EXPECT_EQ(valueChanges.back(), std::vector<int>{1});
  EXPECT_EQ(MarketTradeController::buildPriceText(quotes.rows()[1]), QStringLiteral("3,250.25"));

  // Sorted by price, a batch that makes ETH the dearer moves the rows.
  quotes.toggleSort(Field::price);
  ASSERT_EQ(keysOf(quotes.rows()), (std::vector<QString>{"ETHUSDT", "BTCUSDT"}));
  rowChanges.clear();
  binance.setTickers(BinanceMarket::UsdtFutures, {{"BTCUSDT", "1", "64000", "66000", "63000", "20", "1300000"},
                                                  {"ETHUSDT", "3250.25", "3100", "3300", "3000", "150", "481500"}});
  ASSERT_TRUE(pushTickers(BinanceMarket::UsdtFutures));
  ASSERT_TRUE(waitFor([&] { return !rowChanges.empty(); }));
  EXPECT_EQ(rowChanges.back(), MarketTradeRowsChange::order);
  EXPECT_EQ(keysOf(quotes.rows()), (std::vector<QString>{"BTCUSDT", "ETHUSDT"}));
}

TEST_F(MarketTradeControllerTest, FavouritesAreKeptPerMarketModeAcrossARestart) {
  MarketTradeController* quotes = &make();
  load(*quotes);
  const SymbolModel btc = quotes->rows()[0];
  test::awaitSync(quotes->toggleFavorite(btc));
  EXPECT_TRUE(quotes->isFavorite(btc));
  quotes->setActiveNavIndex(0);
  EXPECT_EQ(keysOf(quotes->rows()), std::vector<QString>{"BTCUSDT"});
  EXPECT_EQ(test::awaitSync(database->getFavoriteSymbols(kSpot)), QStringList{"BTCUSDT"});

  // The futures watchlist has its own favourites.
  config->marketMode().set(kFutures);
  ASSERT_TRUE(waitFor([&] { return !quotes->isLoading().current(); }));
  EXPECT_FALSE(quotes->isFavorite(btc));
  quotes->setActiveNavIndex(0);
  EXPECT_TRUE(quotes->rows().empty());

  config->marketMode().set(kSpot);
  ASSERT_TRUE(waitFor([&] { return !quotes->isLoading().current(); }));
  quotes = &restart();
  load(*quotes);
  EXPECT_EQ(quotes->favoriteSymbols().current(), QSet<QString>{"BTCUSDT"});
  quotes->setActiveNavIndex(0);
  EXPECT_EQ(keysOf(quotes->rows()), std::vector<QString>{"BTCUSDT"});

  // Unstarring empties the watchlist; a row without any key never stars.
  test::awaitSync(quotes->toggleFavorite(btc));
  EXPECT_TRUE(quotes->rows().empty());
  test::awaitSync(quotes->toggleFavorite(row(" ", nullptr, " ")));
  EXPECT_TRUE(quotes->favoriteSymbols().current().isEmpty());
  EXPECT_TRUE(test::awaitSync(database->getFavoriteSymbols(kSpot)).isEmpty());
}

TEST_F(MarketTradeControllerTest, QuickTapsEndWhereTheLastTapLeftTheStar) {
  MarketTradeController& quotes = make();
  const SymbolModel btc = row("BTCUSDT", "BTC", "USDT", 1);
  for (int taps : {2, 3}) {
    SCOPED_TRACE(taps);
    // Each tap starts before the write of the one before it is done.
    std::vector<QCoro::Task<void>> writes;
    for (int i = 0; i < taps; ++i) writes.push_back(quotes.toggleFavorite(btc));
    for (auto& write : writes) test::awaitSync(std::move(write));
    const bool starred = taps % 2 == 1;
    EXPECT_EQ(quotes.isFavorite(btc), starred);
    EXPECT_EQ(test::awaitSync(database->getFavoriteSymbols(kSpot)).contains(QStringLiteral("BTCUSDT")), starred);
    if (starred) test::awaitSync(quotes.toggleFavorite(btc));
  }
}

// The filters over a market list set by hand.
TEST_F(MarketTradeControllerTest, TheSearchAndTheTabsFilterTheList) {
  const std::vector<SymbolModel> rows{
      row("BTCUSDT", "BTC", "USDT", 65000, 900, "USDT"),     row("ethusdt", "ETH", "usdt", 3200, 800, "usdt-m"),
      row("ETHBTC", "ETH", "BTC", 0.05, 10, "COIN-M"),       row("SOLUSDC", "SOL", "USDC", 150, 500, "U.S.D.C"),
      row("BTC-USD-SWAP", "BTC", "USD", 65000, 700, "coin"), row("XRPEUR", "XRP", "EUR", 0.5, 5, ""),
  };
  stream->marketData().assign(rows);
  const struct {
    const char* mode;
    std::vector<QString> tabs;
    int tab;
    const char* search;
    std::vector<QString> expected;
  } cases[] = {
      {"Spot", {"USDT", "BTC"}, 1, "", {"BTCUSDT", "ETHUSDT"}},
      {"Spot", {"USDT", "BTC"}, 2, "", {"ETHBTC"}},
      {"Spot", {"USDT", "BTC"}, 9, "", {"ETHBTC"}},  // clamped to the last tab
      {"Spot", {"USDT", "BTC"}, 0, "", {}},          // an empty watchlist
      // The search ignores the tab and finds rows of quote assets without one.
      {"Spot", {"USDT", "BTC"}, 2, "eth", {"ETHUSDT", "ETHBTC"}},
      {"Spot", {"USDT", "BTC"}, 1, "eur", {"XRPEUR"}},
      {"Spot", {"USDT", "BTC"}, 1, "-swap", {"BTC-USD-SWAP"}},
      // Futures tabs match the contract mode's family, any case or punctuation.
      {"Futures", {"USDT-M", "COIN-M", "USDC"}, 1, "", {"BTCUSDT", "ETHUSDT"}},
      {"Futures", {"USDT-M", "COIN-M", "USDC"}, 2, "", {"BTC-USD-SWAP", "ETHBTC"}},
      {"Futures", {"USDT-M", "COIN-M", "USDC"}, 3, "", {"SOLUSDC"}},
      {"Futures", {" USDT ", ""}, 1, "", {"BTCUSDT", "ETHUSDT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " tab " + std::to_string(c.tab) + " search '" + c.search + "'");
    ServiceRegistry::instance().remove<MarketTradeController>();
    config->marketMode().set(QString::fromLatin1(c.mode));
    config->symbolNavList().assign(c.tabs);
    MarketTradeController& fresh = make();
    stream->marketData().assign(rows);
    fresh.setActiveNavIndex(c.tab);
    fresh.setSearchText(QString::fromLatin1(c.search));
    EXPECT_EQ(keysOf(fresh.visibleMarketData()), c.expected);
    EXPECT_EQ(keysOf(fresh.rows()), c.expected);
  }
}

TEST_F(MarketTradeControllerTest, WithoutQuoteTabsTheWatchlistIsTheOnlyAndTheDefaultTab) {
  MarketTradeController& quotes = make();
  config->symbolNavList().assign({QStringLiteral(" "), QString()});
  EXPECT_EQ(quotes.symbolNavTabs(), QStringList{"watchlist_label"});
  EXPECT_EQ(quotes.defaultSymbolNavIndex(), 0);
  quotes.setActiveNavIndex(3);
  EXPECT_EQ(quotes.activeNavIndex().current(), 0);
  config->symbolNavList().assign({QStringLiteral("USDT")});
  EXPECT_EQ(quotes.defaultSymbolNavIndex(), 1);
  quotes.setActiveNavIndex(-2);
  EXPECT_EQ(quotes.activeNavIndex().current(), 0);
}

TEST_F(MarketTradeControllerTest, HeaderAndMenuSortsStepThroughTheirCycles) {
  MarketTradeController& quotes = make();
  config->symbolNavList().assign({});
  SymbolModel cheapTop = row("AUSDT", "A", "USDT", 1, 900);
  SymbolModel dear = row("BUSDT", "B", "USDT", 50, 800);
  SymbolModel cheapLow = row("CUSDT", "C", "USDT", 1, 100);
  stream->marketData().assign({cheapLow, dear, cheapTop});
  for (const auto& r : {cheapTop, dear, cheapLow}) test::awaitSync(quotes.toggleFavorite(r));
  quotes.setActiveNavIndex(0);
  const std::vector<QString> byDefault{"AUSDT", "BUSDT", "CUSDT"};
  ASSERT_EQ(keysOf(quotes.rows()), byDefault);

  enum class Via { header, menu };
  const struct {
    Via via;
    Field field;
    std::optional<Field> sortField;
    Order order;
    std::optional<QString> arrow;  // of the clicked field
    std::vector<QString> keys;     // equal prices keep the default order
  } steps[] = {
      {Via::header, Field::price, Field::price, Order::asc, "↑", {"AUSDT", "CUSDT", "BUSDT"}},
      {Via::header, Field::price, Field::price, Order::desc, "↓", {"BUSDT", "AUSDT", "CUSDT"}},
      {Via::header, Field::price, Field::price, Order::none, std::nullopt, byDefault},
      {Via::header, Field::price, Field::price, Order::asc, "↑", {"AUSDT", "CUSDT", "BUSDT"}},
      {Via::header, Field::pair, Field::pair, Order::asc, "↑", byDefault},
      {Via::menu, Field::pair, Field::pair, Order::desc, "↓", {"CUSDT", "BUSDT", "AUSDT"}},
      {Via::menu, Field::pair, Field::pair, Order::asc, "↑", byDefault},
      {Via::menu, Field::quoteVolume, Field::quoteVolume, Order::asc, "↑", {"CUSDT", "BUSDT", "AUSDT"}},
      {Via::header, Field::quoteVolume, Field::quoteVolume, Order::desc, "↓", byDefault},
      {Via::header, Field::quoteVolume, Field::quoteVolume, Order::none, std::nullopt, byDefault},
      // The menu never turns the sort off: an unsorted field starts ascending.
      {Via::menu, Field::quoteVolume, Field::quoteVolume, Order::asc, "↑", {"CUSDT", "BUSDT", "AUSDT"}},
      {Via::menu, Field::change, Field::change, Order::asc, "↑", byDefault},
  };
  int i = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE("step " + std::to_string(i++));
    if (s.via == Via::header) {
      quotes.toggleSort(s.field);
    } else {
      quotes.toggleSortFromContextMenu(s.field);
    }
    EXPECT_EQ(quotes.sortField().current(), s.sortField);
    EXPECT_EQ(quotes.sortOrder().current(), s.order);
    EXPECT_EQ(quotes.isSortFieldActive(s.field), s.order != Order::none);
    EXPECT_EQ(quotes.sortShortcutText(s.field), s.arrow);
    EXPECT_EQ(keysOf(quotes.rows()), s.keys);
    EXPECT_EQ(keysOf(quotes.sortedVisibleMarketData()), s.keys);
    EXPECT_EQ(keysOf(quotes.visibleMarketData()), byDefault);
  }
  EXPECT_EQ(quotes.sortShortcutText(Field::price), std::nullopt);
}

TEST_F(MarketTradeControllerTest, APairSortComparesTheShownPair) {
  config->marketMode().set(kFutures);
  MarketTradeController& quotes = make();
  config->symbolNavList().assign({});
  // Absent turnover counts as 0: the swap row comes first by price.
  stream->marketData().assign(
      {row("btcusdt", "BTC", "USDT", 1), row("btc-usdt-swap", "BTC", "USDT", 2), row("AAVEUSDT", "AAVE", "USDT", 0)});
  for (const SymbolModel& r : stream->marketData().items()) test::awaitSync(quotes.toggleFavorite(r));
  quotes.setActiveNavIndex(0);
  quotes.toggleSort(Field::pair);
  EXPECT_EQ(keysOf(quotes.rows()), (std::vector<QString>{"AAVEUSDT", "BTC-USDT-SWAP", "BTCUSDT"}));
  quotes.toggleSort(Field::pair);
  EXPECT_EQ(keysOf(quotes.rows()), (std::vector<QString>{"BTC-USDT-SWAP", "BTCUSDT", "AAVEUSDT"}));
}

TEST(MarketTradeCellTextTest, CellTextsOfEachColumn) {
  const auto full = [](std::optional<double> price, std::optional<double> change) {
    SymbolModel m;
    m.symbol = QStringLiteral("BTCUSDT");
    m.latestPrice = price;
    m.priceChangePercent = change;
    m.highPrice = price;
    m.lowPrice = price;
    return m;
  };
  const struct {
    std::optional<double> price, change;
    const char *priceText, *changeText, *amount, *amountPercent;
  } cases[] = {
      {43250.5, 2.5, "43,250.5", "+2.5%", "+1,054.890244", "+1,054.890244(2.5%)"},
      {110, 10, "110", "+10%", "+10", "+10(10%)"},
      {95, -5, "95", "-5%", "-5", "-5(-5%)"},
      {0.00012345, -1.23456, "0.000123", "-1.235%", "-0.000002", "-0.000002(-1.235%)"},
      {1e-7, 0, "0", "+0%", "+0", "+0(0%)"},
      {100, -0.0004, "100", "-0%", "-0.0004", "-0.0004(-0%)"},
      // Exact ties round away from zero.
      {0.0078125, 0.0625, "0.007813", "+0.063%", "+0.000005", "+0.000005(0.063%)"},
      {0.0078125, -0.0625, "0.007813", "-0.063%", "-0.000005", "-0.000005(-0.063%)"},
      {50, -100, "50", "-100%", "--", "--"},
      {std::nullopt, 3, "--", "+3%", "--", "--"},
      {7, std::nullopt, "7", "--", "--", "--"},
  };
  for (const auto& c : cases) {
    const SymbolModel m = full(c.price, c.change);
    SCOPED_TRACE(c.priceText + std::string(" ") + c.changeText);
    EXPECT_EQ(MarketTradeController::buildPriceText(m), QString::fromUtf8(c.priceText));
    EXPECT_EQ(MarketTradeController::buildHighPriceText(m), QString::fromUtf8(c.priceText));
    EXPECT_EQ(MarketTradeController::buildLowPriceText(m), QString::fromUtf8(c.priceText));
    EXPECT_EQ(MarketTradeController::buildChangeText(m), QString::fromUtf8(c.changeText));
    EXPECT_EQ(MarketTradeController::buildChangeAmountText(m), QString::fromUtf8(c.amount));
    EXPECT_EQ(MarketTradeController::buildChangeAmountPercentText(m), QString::fromUtf8(c.amountPercent));
  }

  const struct {
    std::optional<double> volume;
    const char* text;
  } volumes[] = {{1234567, "1.23M"}, {12'345'678'901, "12.35B"}, {1500, "1.5K"}, {999, "999"}, {0, "--"},
                 {-5, "--"},         {std::nullopt, "--"}};
  for (const auto& v : volumes) {
    SymbolModel m;
    m.volume = v.volume;
    m.quoteVolume = v.volume;
    EXPECT_EQ(MarketTradeController::buildVolumeText(m), QString::fromUtf8(v.text));
    EXPECT_EQ(MarketTradeController::buildQuoteVolumeText(m), QString::fromUtf8(v.text));
  }
}

TEST_F(MarketTradeControllerTest, PricesShowAtTheSymbolsTickAndChangesKeepTheirDecimals) {
  // Binance spot ticks of 0.01 and 0.00001; a futures tick of 0.1.
  const auto catalogRow = [](const char* symbol, const char* extra) {
    return Value::object({{QStringLiteral("platform"), QStringLiteral("Binance")},
                          {QStringLiteral("symbol"), QString::fromLatin1(symbol)},
                          {QStringLiteral("extra"), QString::fromLatin1(extra)}});
  };
  config->spotSymbolCatalog().assign({catalogRow("BTCUSDT", R"({"PRICE_FILTER":{"tickSize":"0.01"}})"),
                                      catalogRow("ETHBTC", R"({"PRICE_FILTER":{"tickSize":"0.00001"}})")});
  config->futuresSymbolCatalog().assign({catalogRow("BTCUSDT", R"({"PRICE_FILTER":{"tickSize":"0.1"}})")});
  const auto symbol = [](const char* name, double price, double change) {
    SymbolModel m;
    m.symbol = QString::fromLatin1(name);
    m.latestPrice = price;
    m.highPrice = price * 1.02;
    m.lowPrice = price * 0.98;
    m.priceChangePercent = change;
    return m;
  };
  const struct {
    QString mode;
    SymbolModel row;
    const char *price, *high, *low, *change, *amountPercent;
  } cases[] = {
      {kSpot, symbol("BTCUSDT", 60000, 1.01), "60,000.00", "61,200.00", "58,800.00", "+1.01%", "+599.94(1.01%)"},
      {kSpot, symbol("ETHBTC", 0.05, -2), "0.05000", "0.05100", "0.04900", "-2%", "-0.00102(-2%)"},
      {kFutures, symbol("BTCUSDT", 61692.96, 0.5), "61,693.0", "62,926.8", "60,459.1", "+0.5%", "+306.9(0.5%)"},
      // Without a catalog row: 6 decimals at most, grouped all the same.
      {kSpot, symbol("SOLUSDT", 1234.5678, 0), "1,234.5678", "1,259.259156", "1,209.876444", "+0%", "+0(0%)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.row.symbol + u' ' + c.mode).toStdString());
    config->marketMode().set(c.mode);
    EXPECT_EQ(MarketTradeController::buildPriceText(c.row), QString::fromUtf8(c.price));
    EXPECT_EQ(MarketTradeController::buildHighPriceText(c.row), QString::fromUtf8(c.high));
    EXPECT_EQ(MarketTradeController::buildLowPriceText(c.row), QString::fromUtf8(c.low));
    EXPECT_EQ(MarketTradeController::buildChangeText(c.row), QString::fromUtf8(c.change));
    EXPECT_EQ(MarketTradeController::buildChangeAmountPercentText(c.row), QString::fromUtf8(c.amountPercent));
  }
}

TEST(MarketTradeCellTextTest, KeysAndPairsOfARow) {
  const struct {
    SymbolModel row;
    const char *key, *pair;
  } cases[] = {
      {row(" btcusdt ", "BTC", "USDT"), "BTCUSDT", "BTCUSDT"},
      {row("btc-usdt-swap", "BTC", "USDT"), "BTC-USDT-SWAP", "BTCUSDT"},
      {row("", " eth ", "btc "), "ETHBTC", " ETH BTC "},
      {row("", "sol", nullptr), "SOL", "SOL"},
      {row("-", "ada", "usdt"), "-", "ADAUSDT"},
      {row(" ", nullptr, nullptr), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(MarketTradeController::resolveSymbolKey(c.row), QString::fromUtf8(c.key));
    EXPECT_EQ(MarketTradeController::buildSymbolPair(c.row), QString::fromUtf8(c.pair));
  }
  EXPECT_EQ(marketTradeEnumText(Field::quoteVolume), QStringLiteral("MarketTradeSortField.quoteVolume"));
  EXPECT_EQ(marketTradeEnumText(MarketTradeViewMode::list), QStringLiteral("MarketTradeViewMode.list"));
  EXPECT_EQ(marketTradeEnumText(Order::none), QStringLiteral("MarketTradeSortOrder.none"));
}

}  // namespace
}  // namespace kw
