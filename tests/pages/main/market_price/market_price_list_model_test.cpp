#include "pages/main/home/market_price/market_price_list_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kw::test {
namespace {

using Format = MarketPriceRowFormat;
using Field = MarketPriceSortField;
using Order = MarketPriceSortOrder;

SymbolModel row(const QString& symbol, const QString& prefix, const QString& suffix, std::optional<double> price,
                std::optional<double> change = 0.0, const QString& mode = {}, std::optional<double> volume = {}) {
  SymbolModel m;
  m.symbol = symbol;
  m.prefix = prefix;
  m.suffix = suffix;
  m.mode = mode;
  m.latestPrice = price;
  m.priceChangePercent = change;
  m.quoteVolume = volume;
  return m;
}

std::vector<QString> keys(const MarketPriceListModel& model) { return model.shownKeys(); }

TEST(MarketPriceFormat, LatestPriceShowsTheTickOrTheShortestFormsDecimals) {
  const struct {
    double price;
    std::optional<int> tick;
    const char* text;
  } cases[] = {
      {65000.1, {}, "65,000.10"},      {0.00001234, {}, "0.00001234"}, {1e-7, {}, "0.00000010"},
      {42, {}, "42.00"},               {1234567.5, {}, "1,234,567.50"}, {0.5, {}, "0.50"},
      {0.123456789, {}, "0.123456789"}, {0, {}, "0.00"},               {-3.25, {}, "-3.25"},
      // The symbol's tick decides where the catalog gives it.
      {60000, 1, "60,000.0"},          {61692.95, 2, "61,692.95"},     {0.1234, 5, "0.12340"},
      {60000, 0, "60,000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Format::formatLatestPrice(c.price, c.tick), QString::fromUtf8(c.text)) << c.price;
  }
}

TEST(MarketPriceFormat, ShortestDecimalSwitchesToTheExponentOutsidePlainRange) {
  EXPECT_EQ(Format::shortestDecimal(0.000001), QStringLiteral("0.000001"));
  EXPECT_TRUE(Format::shortestDecimal(0.0000009).contains(QLatin1Char('e')));
  EXPECT_FALSE(Format::shortestDecimal(1e20).contains(QLatin1Char('e')));
  EXPECT_TRUE(Format::shortestDecimal(1e21).contains(QLatin1Char('e')));
}

TEST(MarketPriceFormat, ChangeTextSignsAndGroups) {
  const struct {
    double change;
    const char* text;
  } cases[] = {{0, "+0%"}, {1.5, "+1.5%"}, {-2.125, "-2.125%"}, {3.14159, "+3.142%"}, {1234.5, "+1,234.5%"}};
  for (const auto& c : cases) EXPECT_EQ(Format::formatChangeText(c.change), QString::fromUtf8(c.text)) << c.change;
}

TEST(MarketPriceFormat, PairTextAndSymbolKey) {
  EXPECT_EQ(Format::buildPairText(row(QStringLiteral("x"), QStringLiteral(" btc "), QStringLiteral("usdt"), 1)),
            QStringLiteral("BTCUSDT"));
  SymbolModel bare = row(QStringLiteral(" btc-usdt "), {}, {}, 1);
  bare.prefix.reset();
  bare.suffix.reset();
  EXPECT_EQ(Format::buildPairText(bare), QStringLiteral("BTCUSDT"));
  bare.symbol.clear();
  EXPECT_EQ(Format::buildPairText(bare), QStringLiteral("--"));

  EXPECT_EQ(Format::resolveSymbolKey(row(QStringLiteral(" ethusdt "), QStringLiteral("a"), QStringLiteral("b"), 1)),
            QStringLiteral("ETHUSDT"));
  EXPECT_EQ(Format::resolveSymbolKey(row({}, QStringLiteral(" eth "), QStringLiteral(" btc "), 1)),
            QStringLiteral("ETHBTC"));
}

TEST(MarketPriceFormat, PerpetualSymbols) {
  const struct {
    const char* symbol;
    bool perpetual;
  } cases[] = {{"", false}, {"BTCUSDT", true}, {"BTCUSD_PERP", true}, {"btcusd_perp", true},
               {"BTCUSD_250627", false}, {"ETHUSDT_260327", false}};
  for (const auto& c : cases) EXPECT_EQ(Format::isPerpetualSymbol(QString::fromUtf8(c.symbol)), c.perpetual) << c.symbol;
}

TEST(MarketPriceFormat, NavListKeepsEightQuotesBehindTheWatchlist) {
  EXPECT_EQ(Format::currentNavList({}), QStringList{Format::kWatchlist});
  std::vector<QString> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back(QStringLiteral("Q%1").arg(i));
  const QStringList tabs = Format::currentNavList(twelve);
  ASSERT_EQ(tabs.size(), 9);
  EXPECT_EQ(tabs.front(), Format::kWatchlist);
  EXPECT_EQ(tabs.back(), QStringLiteral("Q7"));
  // A configured watchlist stays where it is.
  EXPECT_EQ(Format::currentNavList({QStringLiteral("USDT"), Format::kWatchlist}),
            (QStringList{QStringLiteral("USDT"), Format::kWatchlist}));
}

class MarketPriceModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.setMarketData({
        row(QStringLiteral("BTCUSDT"), QStringLiteral("BTC"), QStringLiteral("USDT"), 65000, 1.2),
        row(QStringLiteral("ETHUSDT"), QStringLiteral("ETH"), QStringLiteral("USDT"), 3500, -0.5),
        row(QStringLiteral("ETHBTC"), QStringLiteral("ETH"), QStringLiteral("BTC"), 0.05, 0.1),
        row(QStringLiteral("SOLUSDT"), QStringLiteral("SOL"), QStringLiteral("USDT"), {}, 2.0),
    });
  }
  MarketPriceListModel model;
};

TEST_F(MarketPriceModelTest, TabsSearchAndWatchlist) {
  // Only the watchlist configured: every row, not only favourites.
  EXPECT_EQ(model.rowCount(), 4);

  model.setNavList({QStringLiteral("USDT"), QStringLiteral("BTC")});
  EXPECT_EQ(model.resolveActivePairIndex(), 1);
  EXPECT_EQ(keys(model), (std::vector<QString>{"BTCUSDT", "ETHUSDT", "SOLUSDT"}));
  model.setSelectedPairIndex(2);
  EXPECT_EQ(keys(model), (std::vector<QString>{"ETHBTC"}));

  // A keyword searches every row whatever the tab; clearing it returns.
  model.setKeyword(QStringLiteral("  eth "));
  EXPECT_EQ(keys(model), (std::vector<QString>{"ETHUSDT", "ETHBTC"}));
  model.setKeyword({});
  EXPECT_EQ(keys(model), (std::vector<QString>{"ETHBTC"}));

  model.setSelectedPairIndex(0);
  EXPECT_TRUE(keys(model).empty());
  model.setFavoriteSymbols({QStringLiteral("SOLUSDT"), QStringLiteral("ETHBTC")});
  EXPECT_EQ(keys(model), (std::vector<QString>{"ETHBTC", "SOLUSDT"}));

  // An index past the tabs is clamped.
  model.setSelectedPairIndex(7);
  EXPECT_EQ(model.resolveActivePairIndex(), 2);
}

TEST_F(MarketPriceModelTest, FuturesTabsMatchTheContractFamilyWithoutM) {
  model.setMarketMode(QStringLiteral("Futures"));
  model.setMarketData({
      row(QStringLiteral("BTCUSDT"), QStringLiteral("BTC"), QStringLiteral("USDT"), 65000, 1, QStringLiteral("USDT")),
      row(QStringLiteral("BTCUSD_PERP"), QStringLiteral("BTC"), QStringLiteral("USD"), 64990, 1, QStringLiteral("COIN")),
      row(QStringLiteral("BTCUSD_250627"), QStringLiteral("BTC"), QStringLiteral("USD"), 66000, 1,
          QStringLiteral("COIN")),
  });
  model.setNavList({QStringLiteral("USDT-M"), QStringLiteral("COIN-M")});
  EXPECT_EQ(keys(model), (std::vector<QString>{"BTCUSDT"}));
  model.setSelectedPairIndex(2);
  // Price sorting keeps the perpetual above the dated contract both ways.
  EXPECT_EQ(keys(model), (std::vector<QString>{"BTCUSD_PERP", "BTCUSD_250627"}));
  model.toggleSortFromContextMenu(Field::price);  // desc -> asc
  EXPECT_EQ(model.sortOrder(), Order::asc);
  EXPECT_EQ(keys(model), (std::vector<QString>{"BTCUSD_PERP", "BTCUSD_250627"}));
  // Other fields do not put perpetuals first.
  model.toggleSort(Field::change);
  model.toggleSort(Field::pair);
  EXPECT_EQ(model.sortField(), Field::pair);
}

TEST_F(MarketPriceModelTest, HeaderTapsCycleAndMenuFlips) {
  const struct {
    Field tap;
    bool fromMenu;
    Field field;
    Order order;
  } steps[] = {
      {Field::price, false, Field::price, Order::none},  {Field::price, false, Field::price, Order::asc},
      {Field::price, false, Field::price, Order::desc},  {Field::change, false, Field::change, Order::asc},
      {Field::change, true, Field::change, Order::desc}, {Field::change, true, Field::change, Order::asc},
      {Field::volume, true, Field::volume, Order::asc},  {Field::volume, false, Field::volume, Order::desc},
      {Field::volume, false, Field::volume, Order::none}, {Field::volume, true, Field::volume, Order::asc},
  };
  EXPECT_EQ(model.sortField(), Field::price);
  EXPECT_EQ(model.sortOrder(), Order::desc);
  int i = 0;
  for (const auto& s : steps) {
    if (s.fromMenu) {
      model.toggleSortFromContextMenu(s.tap);
    } else {
      model.toggleSort(s.tap);
    }
    EXPECT_EQ(model.sortField(), s.field) << "step " << i;
    EXPECT_EQ(model.sortOrder(), s.order) << "step " << i;
    ++i;
  }
}

TEST_F(MarketPriceModelTest, SortOrdersByEachField) {
  EXPECT_EQ(keys(model), (std::vector<QString>{"BTCUSDT", "ETHUSDT", "ETHBTC", "SOLUSDT"}));  // price desc, absent 0
  model.toggleSort(Field::pair);
  EXPECT_EQ(keys(model), (std::vector<QString>{"BTCUSDT", "ETHBTC", "ETHUSDT", "SOLUSDT"}));
  model.toggleSort(Field::change);
  EXPECT_EQ(keys(model), (std::vector<QString>{"ETHUSDT", "ETHBTC", "BTCUSDT", "SOLUSDT"}));
  model.toggleSort(Field::change);
  EXPECT_EQ(keys(model), (std::vector<QString>{"SOLUSDT", "BTCUSDT", "ETHBTC", "ETHUSDT"}));
}

TEST_F(MarketPriceModelTest, RowTextsAndColours) {
  model.toggleSort(Field::pair);  // BTCUSDT, ETHBTC, ETHUSDT, SOLUSDT
  const auto at = [&](int r, int role) { return model.data(model.index(r), role); };
  EXPECT_EQ(at(0, Qt::DisplayRole).toString(), QStringLiteral("BTCUSDT"));
  EXPECT_EQ(at(0, MarketPriceListModel::priceTextRole).toString(), QStringLiteral("65,000.00"));
  EXPECT_EQ(at(0, MarketPriceListModel::changeTextRole).toString(), QStringLiteral("+1.2%"));
  EXPECT_TRUE(at(0, MarketPriceListModel::risingRole).toBool());
  EXPECT_FALSE(at(2, MarketPriceListModel::risingRole).toBool());
  // No price: both texts "--" and no colour.
  EXPECT_FALSE(at(3, MarketPriceListModel::hasDataRole).toBool());
  EXPECT_EQ(at(3, MarketPriceListModel::priceTextRole).toString(), QStringLiteral("--"));
  EXPECT_EQ(at(3, MarketPriceListModel::changeTextRole).toString(), QStringLiteral("--"));
}

TEST_F(MarketPriceModelTest, ATickUpdatesOneRowInPlace) {
  model.toggleSort(Field::pair);
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  std::vector<SymbolModel> next = {
      row(QStringLiteral("BTCUSDT"), QStringLiteral("BTC"), QStringLiteral("USDT"), 65000, 1.2),
      row(QStringLiteral("ETHUSDT"), QStringLiteral("ETH"), QStringLiteral("USDT"), 3510, -0.4),
      row(QStringLiteral("ETHBTC"), QStringLiteral("ETH"), QStringLiteral("BTC"), 0.05, 0.1),
      row(QStringLiteral("SOLUSDT"), QStringLiteral("SOL"), QStringLiteral("USDT"), {}, 2.0),
  };
  model.setMarketData(next);
  EXPECT_EQ(resets.count(), 0);
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes.at(0).at(0).toModelIndex().row(), 2);
  EXPECT_EQ(changes.at(0).at(1).toModelIndex().row(), 2);
  EXPECT_EQ(model.data(model.index(2), MarketPriceListModel::priceTextRole).toString(), QStringLiteral("3,510.00"));

  // A new order of the shown rows resets them.
  model.toggleSort(Field::pair);  // pair desc
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(keys(model).front(), QStringLiteral("SOLUSDT"));
}

TEST_F(MarketPriceModelTest, FuturesRowsCarryTheirContractTag) {
  model.setContractTagResolver([](const QString& symbol) { return QStringLiteral("tag:") + symbol; });
  const auto tag = [&] { return model.data(model.index(0), MarketPriceListModel::contractTagRole).toString(); };
  EXPECT_EQ(tag(), QString());
  model.setMarketMode(QStringLiteral("Futures"));
  EXPECT_EQ(tag(), QStringLiteral("tag:BTCUSDT"));
}

TEST_F(MarketPriceModelTest, SelectionMarksOneRow) {
  model.setShortcutTargetKey(QStringLiteral("ETHBTC"));
  int selected = 0;
  for (int r = 0; r < model.rowCount(); ++r) {
    if (model.data(model.index(r), MarketPriceListModel::selectedRole).toBool()) {
      ++selected;
      EXPECT_EQ(model.data(model.index(r), MarketPriceListModel::keyRole).toString(), QStringLiteral("ETHBTC"));
    }
  }
  EXPECT_EQ(selected, 1);
}

}  // namespace
}  // namespace kw::test
