#include "pages/main/home/data_list/controller/spot_history_rows.h"

#include "spot_test_rows.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kw {
namespace {

using H = SpotHistoryRows;
using test::spotRow;
using test::withFields;

std::string show(const Value& v) { return v.debugString().toStdString(); }

// A Binance fill as the order service holds it.
Value binanceTrade() {
  return spotRow({{"platform", "BINANCE"},
                  {"account", "main"},
                  {"accountKey", "id:7"},
                  {"symbol", "BTCUSDT"},
                  {"side", "BUY"},
                  {"type", "LIMIT"},
                  {"typeLabel", "Limit order"},
                  {"price", "100.5"},
                  {"qty", "0.2"},
                  {"quoteQty", "20.1"},
                  {"fee", "0.0002"},
                  {"feeAsset", "bnb"},
                  {"time", 1700000000300LL},
                  {"orderId", 101},
                  {"tradeId", 55}});
}

TEST(SpotHistoryRowsTest, TradeRowReadsTheTradeThenItsOrder) {
  test::ScopedLocale locale{kLocaleEnUs};
  const Value order = spotRow({{"accountKey", "id:7"},
                               {"symbol", "BTC-USDT"},
                               {"orderId", "101"},
                               {"side", "SELL"},
                               {"type", "LIMIT"},
                               {"price", "99"},
                               {"executedQty", "0.3"},
                               {"quoteExecutedQty", "29.7"},
                               {"time", 1}});
  const H::TradeOrderLookup lookup = H::buildTradeOrderLookup({order}, {});
  struct Case {
    const char* name;
    Value trade;
    double price;
    double qty;
    double quote;
  };
  const Value bare = spotRow({{"accountKey", "id:7"}, {"symbol", "BTCUSDT"}, {"orderId", 101}});
  const std::vector<Case> cases = {
      {"own values", binanceTrade(), 100.5, 0.2, 20.1},
      {"price 0 takes the order's", withFields(bare, {{"price", "0"}, {"qty", "1"}, {"quoteQty", 0}}), 99, 1, 99},
      {"bybit keys", withFields(bare, {{"execPrice", "98"}, {"execQty", "0.5"}, {"execValue", "49"}}), 98, 0.5, 49},
      {"negative values", withFields(bare, {{"fillPrice", "-97"}, {"fillSz", "-2"}, {"fillNotional", "-194"}}), 97, 2,
       194},
      {"order quantity and quote", bare, 99, 0.3, 29.7},
      {"turnover from quantity and price",
       spotRow(
           {{"accountKey", "id:7"}, {"symbol", "BTCUSDT"}, {"orderId", 404}, {"tradePrice", 10}, {"tradeVolume", 3}}),
       10, 3, 30},
      {"no order, no price", spotRow({{"qty", "2"}}), 0, 2, 0},
      {"zero quantity", spotRow({{"price", "10"}, {"qty", "0"}}), 10, 0, 0},
  };
  for (const Case& c : cases) {
    const Value row = H::buildTradeRow(c.trade, lookup);
    EXPECT_EQ(row.value(QStringLiteral("price")).toDouble(), c.price) << c.name;
    EXPECT_EQ(row.value(QStringLiteral("qty")).toDouble(), c.qty) << c.name;
    EXPECT_EQ(row.value(QStringLiteral("quoteQty")).toDouble(), c.quote) << c.name;
  }

  const Value own = H::buildTradeRow(binanceTrade(), lookup);
  EXPECT_EQ(own.size(), 18) << show(own);
  for (const auto& [key, expected] : std::vector<std::pair<const char*, Value>>{{"platform", "BINANCE"},
                                                                                {"account", "main"},
                                                                                {"accountKey", "id:7"},
                                                                                {"rawSymbol", "BTCUSDT"},
                                                                                {"symbol", "BTCUSDT"},
                                                                                {"baseAsset", "BTC"},
                                                                                {"quoteAsset", "USDT"},
                                                                                {"type", "LIMIT"},
                                                                                {"typeLabel", "Limit order"},
                                                                                {"side", "BUY"},
                                                                                {"fee", 0.0002},
                                                                                {"feeAsset", "BNB"},
                                                                                {"time", 1700000000300LL},
                                                                                {"orderId", 101},
                                                                                {"tradeId", 55}}) {
    EXPECT_EQ(own.value(QString::fromLatin1(key)), expected) << key << ": " << show(own);
  }

  // A trade without a side or a type of its own takes its order's.
  const Value fromOrder = H::buildTradeRow(bare, lookup);
  EXPECT_EQ(fromOrder.value(QStringLiteral("side")), Value("SELL"));
  EXPECT_EQ(fromOrder.value(QStringLiteral("type")), Value("LIMIT"));
  EXPECT_EQ(fromOrder.value(QStringLiteral("typeLabel")), Value("Limit order"));
  EXPECT_EQ(fromOrder.value(QStringLiteral("fee")), Value());
  EXPECT_EQ(fromOrder.value(QStringLiteral("feeAsset")), Value("--"));
  EXPECT_EQ(fromOrder.value(QStringLiteral("time")), Value(""));
  EXPECT_EQ(fromOrder.value(QStringLiteral("tradeId")), Value(""));
  EXPECT_EQ(
      H::buildTradeRow(withFields(bare, {{"id", "t-9"}, {"updateTime", 5}}), lookup).value(QStringLiteral("tradeId")),
      Value("t-9"));
}

TEST(SpotHistoryRowsTest, TradeTypeLabels) {
  test::ScopedLocale locale{kLocaleEnUs};
  const std::optional<Value> labelled = spotRow({{"type", "MARKET"}, {"typeLabel", "Order label"}});
  const std::optional<Value> stop = spotRow({{"type", "stop_loss_limit"}, {"stopLossPrice", 0}});
  struct Case {
    const char* name;
    Value trade;
    std::optional<Value> order;
    QString label;
  };
  const std::vector<Case> cases = {
      {"the trade's own label", spotRow({{"typeLabel", "Own"}}), labelled, "Own"},
      {"the order's label", spotRow({{"type", "LIMIT"}}), labelled, "Order label"},
      {"no type at all", spotRow({}), std::nullopt, "--"},
      {"from the trade's type", spotRow({{"orderType", "market"}}), std::nullopt, "Market order"},
      {"from the order's type", spotRow({{"type", ""}}), stop, "Limit Stop Loss"},
      // The trade's keys lie over the order's.
      {"trade price over the order", spotRow({{"type", "take_profit"}, {"price", "3"}}), stop, "Limit Take Profit"},
  };
  for (const Case& c : cases) EXPECT_EQ(H::tradeTypeLabel(c.trade, c.order), c.label) << c.name;
  EXPECT_EQ(H::tradeTypeValue(spotRow({{"type", " "}}), stop), "stop_loss_limit");
}

TEST(SpotHistoryRowsTest, FeesOfEveryShape) {
  const Value detail = spotRow({{"feeCoin", "USDT"}, {"totalFee", "-0.02"}});
  struct Case {
    const char* name;
    Value value;
    std::optional<double> fee;
  };
  const std::vector<Case> cases = {
      {"none", Value(), std::nullopt},
      {"number", Value(-0.5), -0.5},
      {"integer", Value(2), 2},
      {"numeric text", Value(" 0.001 "), 0.001},
      {"exponent", Value("1e-5"), 1e-5},
      {"text with a unit", Value("0.25 BNB"), 0.25},
      {"unit first", Value("fee: -.5USDT"), -0.5},
      {"no number", Value("free"), std::nullopt},
      {"empty text", Value("  "), std::nullopt},
      {"truth value", Value(true), std::nullopt},
      {"map by its fee key", spotRow({{"coin", "9"}, {"amount", "0.3"}}), 0.3},
      {"map with an unreadable fee key", spotRow({{"fee", "n/a"}, {"x", "0.4"}}), 0.4},
      {"map by its first readable value", detail, -0.02},
      {"list of maps", Value(ValueList{spotRow({{"feeCoin", "BNB"}}), detail}), -0.02},
      {"nested list", Value(ValueList{Value(ValueList{}), Value(ValueList{Value("x"), Value("7 USDT")})}), 7},
      {"empty map", Value::map(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(H::parseFlexibleFee(c.value), c.fee) << c.name;

  EXPECT_EQ(H::tradeFee(spotRow({{"fee", "x"}, {"commission", 0}, {"execFee", 3}})), 0.0);
  EXPECT_EQ(H::tradeFee(spotRow({{"feeDetail", detail}})), -0.02);
  EXPECT_EQ(H::tradeFee(spotRow({{"fillFeeDetail", Value(ValueList{detail})}})), -0.02);
  EXPECT_EQ(H::tradeFee(spotRow({{"feeAsset", "BNB"}})), std::nullopt);

  const std::vector<std::pair<Value, QString>> assets = {
      {spotRow({{"feeAsset", " bnb "}}), "BNB"},
      {spotRow({{"commissionAsset", "usdt"}}), "USDT"},
      {spotRow({{"fee-currency", "ht"}}), "HT"},
      {spotRow({{"feeCcy", ""}, {"feeCoin", "X"}}), "--"},
      {spotRow({}), "--"},
  };
  for (const auto& [trade, asset] : assets) EXPECT_EQ(H::tradeFeeAsset(trade), asset) << show(trade);
}

TEST(SpotHistoryRowsTest, TradeCellTextsHaveEightDecimalsAndTheirUnit) {
  struct Case {
    const char* name;
    Value row;
    QString fee;
    QString qty;
    QString quote;
  };
  const std::vector<Case> cases = {
      {"all present",
       spotRow({{"fee", -0.0002},
                {"feeAsset", "BNB"},
                {"qty", 1234.5},
                {"baseAsset", "BTC"},
                {"quoteQty", 0.1},
                {"quoteAsset", "USDT"}}),
       "0.00020000 BNB", "1234.50000000 BTC", "0.10 USDT"},
      {"zero fee, no units",
       spotRow(
           {{"fee", 0}, {"feeAsset", "--"}, {"qty", "2"}, {"baseAsset", "--"}, {"quoteQty", "3"}, {"quoteAsset", ""}}),
       "0.00000000", "2.00000000", "3.00000000"},
      {"nothing readable", spotRow({{"fee", Value()}, {"feeAsset", "BNB"}, {"qty", 0}, {"quoteQty", -1}}), "--", "--",
       "--"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(H::tradeFeeText(c.row), c.fee) << c.name;
    EXPECT_EQ(H::tradeQtyText(c.row), c.qty) << c.name;
    EXPECT_EQ(H::tradeQuoteText(c.row), c.quote) << c.name;
  }
  EXPECT_EQ(H::decimal8(1e7), "10000000.00000000");
}

TEST(SpotHistoryRowsTest, TheNewestOrderCompletesATrade) {
  const auto order = [](qint64 time, const char* tag, const char* symbol = "BTCUSDT") {
    return spotRow({{"accountKey", "id:7"}, {"symbol", symbol}, {"orderId", 101}, {"time", time}, {"tag", tag}});
  };
  struct Case {
    const char* name;
    ValueList history;
    ValueList open;
    const char* found;
  };
  const std::vector<Case> cases = {
      {"newer history row", {order(200, "history")}, {order(100, "open")}, "history"},
      {"equal times: the open order", {order(100, "history")}, {order(100, "open")}, "open"},
      {"later history row on equal times", {order(100, "first"), order(100, "second")}, {}, "second"},
      {"older later row", {order(300, "first"), order(100, "second")}, {}, "first"},
      {"symbol written another way", {order(1, "dashed", "btc-usdt")}, {}, "dashed"},
  };
  const Value trade = spotRow({{"accountKey", "id:7"}, {"symbol", "BTCUSDT"}, {"orderId", "101"}});
  for (const Case& c : cases) {
    const std::optional<Value> found = H::findTradeOrder(trade, H::buildTradeOrderLookup(c.history, c.open));
    ASSERT_TRUE(found.has_value()) << c.name;
    EXPECT_EQ(found->value(QStringLiteral("tag")), Value(c.found)) << c.name;
  }

  const H::TradeOrderLookup lookup = H::buildTradeOrderLookup({order(1, "x")}, {spotRow({{"orderId", 101}})});
  EXPECT_EQ(lookup.size(), 1);
  EXPECT_FALSE(H::findTradeOrder(spotRow({{"symbol", "BTCUSDT"}, {"orderId", 101}}), lookup).has_value());
  EXPECT_FALSE(H::findTradeOrder(spotRow({{"accountKey", "id:7"}, {"symbol", "BTCUSDT"}}), lookup).has_value());
  EXPECT_FALSE(H::findTradeOrder(spotRow({{"accountKey", "id:8"}, {"symbol", "BTCUSDT"}, {"orderId", 101}}), lookup)
                   .has_value());
  EXPECT_EQ(H::tradeLookupKey(Value(" id:7 "), Value(101), Value("btc/usdt")), "id:7|BTCUSDT|101");
  EXPECT_EQ(H::tradeLookupKey(Value("id:7"), Value(101), Value("--")), "");
}

// A refresh through the cache gives the rows a fresh build gives, whatever
// changed since the last one: kept records, a changed trade, an order that
// arrived, changed or left, a trade that left, records handed twice.
TEST(SpotHistoryRowsTest, RowsKeptFromTheLastRefreshEqualAFreshBuild) {
  test::ScopedLocale locale{kLocaleEnUs};
  const auto order = [](qint64 id, const char* type, qint64 time) {
    return spotRow({{"accountKey", "id:7"}, {"symbol", "BTCUSDT"}, {"orderId", id}, {"type", type}, {"time", time}});
  };
  const auto trade = [](qint64 id, qint64 orderId, const char* price) {
    return spotRow({{"accountKey", "id:7"}, {"symbol", "BTCUSDT"}, {"orderId", orderId}, {"id", id}, {"price", price}});
  };
  const ValueList trades = {trade(1, 101, "10"), trade(2, 101, "11"), trade(3, 102, "12"), trade(4, 103, "0")};
  struct Refresh {
    const char* name;
    ValueList history;
    ValueList open;
    ValueList trades;
  };
  const ValueList history = {order(101, "LIMIT", 1), order(102, "MARKET", 1)};
  const std::vector<Refresh> refreshes = {
      {"first", history, {}, trades},
      {"nothing changed", history, {}, trades},
      {"a trade changed", history, {}, {trades[0], trade(2, 101, "13"), trades[2], trades[3]}},
      {"an order arrived", history, {order(103, "STOP_LOSS_LIMIT", 2)}, trades},
      {"a newer order replaced one", {history[0], order(102, "LIMIT", 5)}, {order(103, "STOP_LOSS_LIMIT", 2)}, trades},
      {"the orders left", {}, {}, trades},
      {"trades left, one twice", history, {}, {trades[2], trades[2]}},
      {"back again", history, {}, trades},
  };
  SpotTradeRowCache cache;
  for (const Refresh& r : refreshes) {
    const H::TradeOrderLookup fresh = H::buildTradeOrderLookup(r.history, r.open);
    const H::TradeOrderLookup kept = cache.lookup(r.history, r.open);
    EXPECT_EQ(kept, fresh) << r.name;
    const ValueList rows = cache.rows(r.trades, kept);
    ASSERT_EQ(rows.size(), r.trades.size()) << r.name;
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i], H::buildTradeRow(r.trades[i], fresh)) << r.name << " #" << i << " " << show(rows[i]);
    }
  }
}

TEST(SpotHistoryRowsTest, BalancesSumPerAssetLargestFirst) {
  using E = H::BalanceEntry;
  struct Case {
    const char* name;
    Value balance;
    std::vector<E> entries;
  };
  const std::vector<Case> cases = {
      {"none", Value(), {}},
      {"one stored amount", Value(" 12.5 "), {{"", 12.5}}},
      {"a zero amount", Value(0), {}},
      {"one map", spotRow({{"currency", "usdt"}, {"total", "3"}}), {{"USDT", 3}}},
      {"one map at 0", spotRow({{"asset", "usdt"}, {"amount", "0"}, {"balance", 5}}), {}},
      {"list",
       Value(ValueList{spotRow({{"asset", "btc"}, {"amount", "0.5"}}), spotRow({{"asset", "USDT"}, {"balance", 100}}),
                       Value("skipped"), spotRow({{"symbol", "BTC"}, {"amount", 0.25}}),
                       spotRow({{"asset", "ETH"}, {"amount", "-1"}}), spotRow({{"asset", "DOGE"}, {"amount", "abc"}}),
                       spotRow({{"asset", "ADA"}, {"amount", 100}}), spotRow({{"asset", "XRP"}, {"amount", 0}})}),
       {{"ADA", 100}, {"USDT", 100}, {"BTC", 0.75}}},
      {"list of nothing positive", Value(ValueList{spotRow({{"asset", "BTC"}, {"amount", 0}})}), {}},
      {"truth value", Value(true), {}},
  };
  for (const Case& c : cases) {
    const std::vector<E> got = H::resolveAllBalanceInfos(c.balance);
    QStringList shown;
    for (const E& e : got) shown << e.asset + u'=' + QString::number(e.amount);
    EXPECT_EQ(got, c.entries) << c.name << ": " << shown.join(u',').toStdString();
  }
}

TEST(SpotHistoryRowsTest, AssetRowsOfTheLoginAccount) {
  const Value balance =
      Value(ValueList{spotRow({{"asset", "btc"}, {"amount", "0.5"}}), spotRow({{"asset", "usdt"}, {"amount", "100"}})});
  const Value withId =
      spotRow({{"id", 7}, {"platform", "BINANCE"}, {"name", " main "}, {"balance", balance}, {"apiSecret", "s3cret"}});
  const ValueList rows = H::assetRows(withId);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], Value::object({{"platform", "BINANCE"},
                                    {"account", "main"},
                                    {"accountKey", "id:7"},
                                    {"asset", "USDT"},
                                    {"amount", 100.0}}));
  EXPECT_EQ(rows[1].value(QStringLiteral("asset")), Value("BTC"));

  const ValueList byName = H::assetRows(spotRow({{"platform", "OKX"}, {"name", "okx main"}, {"balance", 5}}));
  ASSERT_EQ(byName.size(), 1u);
  EXPECT_EQ(byName[0].value(QStringLiteral("accountKey")), Value("OKX::okx main"));
  EXPECT_EQ(byName[0].value(QStringLiteral("asset")), Value(""));

  const ValueList unnamed = H::assetRows(spotRow({{"platform", "BYBIT"}, {"id", 9}, {"name", ""}, {"balance", 5}}));
  ASSERT_EQ(unnamed.size(), 1u);
  EXPECT_FALSE(unnamed[0].value(QStringLiteral("account")).toString().isEmpty());

  EXPECT_TRUE(H::assetRows(spotRow({{"id", 7}, {"name", "main"}})).empty());
  EXPECT_TRUE(H::assetRows(Value()).empty());
}

TEST(SpotHistoryRowsTest, AssetKeywordMatchesAssetOrAccountInAnyCase) {
  const ValueList rows = {spotRow({{"asset", "BTC"}, {"account", "Main"}}),
                          spotRow({{"asset", "USDT"}, {"account", "Main"}}),
                          spotRow({{"asset", "ETH"}, {"account", "Second"}})};
  const std::vector<std::pair<QString, std::vector<size_t>>> cases = {
      {"", {0, 1, 2}}, {"  ", {0, 1, 2}}, {" usd", {1}}, {"MAIN", {0, 1}}, {"t", {0, 1, 2}}, {"doge", {}},
  };
  for (const auto& [keyword, kept] : cases) {
    ValueList expected;
    for (size_t i : kept) expected.push_back(rows[i]);
    EXPECT_EQ(H::filterAssetRowsByKeyword(rows, keyword), expected) << keyword.toStdString();
  }
}

}  // namespace
}  // namespace kw
