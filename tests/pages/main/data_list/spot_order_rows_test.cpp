#include "pages/main/home/data_list/controller/spot_order_rows.h"

#include "common/utils/general_utils.h"
#include "common/utils/utility_service_bridge.h"
#include "common/utils/value_readers.h"
#include "pages/main/home/data_list/controller/spot_open_order_merge.h"
#include "spot_test_rows.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kw {
namespace {

using R = SpotOrderRows;
using test::spotRow;
using test::withFields;

using Fields = std::vector<std::pair<const char*, Value>>;

void expectFields(const Value& row, const Fields& fields, const std::string& name) {
  for (const auto& [key, expected] : fields) {
    EXPECT_EQ(row.value(QString::fromLatin1(key)), expected)
        << name << ": " << key << " is " << row.value(QString::fromLatin1(key)).debugString().toStdString();
  }
}

TEST(SpotOrderRowsTest, DisplayRowsReadEachExchangesKeys) {
  test::ScopedLocale locale{kLocaleEnUs};
  const ValueList binance = test::binanceSpotLimitWithListLegs();
  struct Case {
    std::string name;
    Value source;
    Fields fields;
  };
  const std::vector<Case> cases = {
      {"binance working leg",
       binance[0],
       {{"platform", "BINANCE"},
        {"account", "main"},
        {"accountKey", "id:7"},
        {"rawSymbol", "BTCUSDT"},
        {"symbol", "BTCUSDT"},
        {"baseAsset", "BTC"},
        {"quoteAsset", "USDT"},
        {"side", "BUY"},
        {"type", "LIMIT"},
        {"typeLabel", "Limit order"},
        {"price", 100.0},
        {"qty", 0.5},
        {"executedQty", 0.0},
        {"filledQty", 0.0},
        {"orderValue", 50.0},
        {"triggerPrice", 0.0},
        {"time", 1700000000000LL},
        {"orderId", 101},
        {"clientOrderId", "web_a1b2c3"},
        {"ordId", 101},
        {"clOrdId", "web_a1b2c3"},
        {"timeInForce", "GTC"},
        {"status", "NEW"},
        {"statusLabel", ""},
        {"isPlan", false},
        {"groupKey", ""},
        {"isGrouped", false},
        {"groupedOrderCount", 0},
        {"groupedOrders", Value::list()},
        {"okxTickSz", Value()}}},
      {"binance stop-loss leg",
       binance[2],
       {{"side", "SELL"},
        {"type", "STOP_LOSS_LIMIT"},
        {"typeLabel", "Limit Stop Loss"},
        {"price", 89.0},
        {"triggerPrice", 90.0},
        {"stopPrice", 90.0}}},
      {"okx",
       test::okxSpotOrder(),
       {{"platform", "OKX"},
        {"accountKey", "id:8"},
        {"rawSymbol", "BTC-USDT"},
        {"symbol", "BTCUSDT"},
        {"baseAsset", "BTC"},
        {"quoteAsset", "USDT"},
        {"side", "BUY"},
        {"type", "limit"},
        {"typeLabel", "Limit order"},
        {"price", 65000.0},
        {"qty", 0.01},
        {"executedQty", 0.004},
        // OKX's "px" alone prices the order and so gives it its value.
        {"orderValue", 650.0},
        {"time", 1700000000100LL},
        {"orderId", ""},
        {"ordId", "612345678901234567"},
        {"clientOrderId", ""},
        {"clOrdId", "okxcl01"},
        {"tgtCcy", "base_ccy"},
        {"tpTriggerPx", "70000"},
        {"slTriggerPx", "60000"},
        {"tpOrdPx", Value()},
        {"okxTickSz", "0.1"},
        {"tickSz", "0.1"},
        {"status", "live"}}},
      {"bybit",
       test::bybitSpotOrder(),
       {{"platform", "BYBIT"},
        {"baseAsset", "ETH"},
        {"quoteAsset", "USDC"},
        {"side", "SELL"},
        {"type", "Limit"},
        {"typeLabel", "Limit order"},
        {"price", 3500.0},
        {"qty", 0.2},
        {"executedQty", 0.1},
        {"quoteExecutedQty", 350.0},
        {"orderValue", 350.0},
        {"triggerPrice", 0.0},
        {"time", 1700000000200LL},
        {"orderId", "1523456789012345678"},
        {"ordId", "1523456789012345678"},
        {"clientOrderId", "bybitlink01"},
        {"clOrdId", ""},
        {"orderFilter", "Order"},
        {"timeInForce", "GTC"}}},
  };
  for (const Case& c : cases) {
    const Value row = R::buildDisplayRow(c.source);
    expectFields(row, c.fields, c.name);
    // The fixed keys plus the row it was made from; nothing else passes.
    EXPECT_EQ(row.size(), 58) << c.name;
    EXPECT_TRUE(row.value(QStringLiteral("sourceRow")).sameRef(c.source)) << c.name;
    EXPECT_FALSE(row.contains(QStringLiteral("workingTime"))) << c.name;
  }
  EXPECT_EQ(binance, test::binanceSpotLimitWithListLegs());
}

// A display row is written into the key order the thread's first one set
// down: rows built in turn, each after others of other exchanges, against
// the same rows built first on a thread of their own.
TEST(SpotOrderRowsTest, DisplayRowsBuiltInTurnMatchFirstBuilds) {
  test::ScopedLocale locale{kLocaleEnUs};
  ValueList sources = test::binanceSpotLimitWithListLegs();
  const ValueList jv = test::jvTpSlGroup();
  sources.insert(sources.end(), jv.begin(), jv.end());
  sources.push_back(spotRow({{"ordType", "trigger"}, {"tickSz", "0.1"}, {"attachAlgoOrds", Value::list()}}));
  sources.push_back(SpotOpenOrderMerge::mergeForUi(test::binanceSpotLimitWithListLegs()).front());
  const auto keysOf = [](const Value& row) {
    QStringList keys;
    for (auto it = row.asMap().begin(); it != row.asMap().end(); ++it) keys.push_back(it->first);
    return keys;
  };
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < sources.size(); ++i) {
      const Value inTurn = R::buildDisplayRow(sources[i]);
      Value fresh;
      std::thread([&] { fresh = R::buildDisplayRow(sources[i]); }).join();
      EXPECT_EQ(inTurn, fresh) << "row " << i;
      EXPECT_EQ(keysOf(inTurn), keysOf(fresh)) << "row " << i;
      EXPECT_EQ(inTurn.size(), 58) << "row " << i;
    }
  }
}

TEST(SpotOrderRowsTest, DisplayRowOfAMergedRowKeepsItsGroup) {
  const ValueList legs = test::jvTpSlGroup();
  const Value merged = withFields(legs[0], {{"groupKey", "jv_spot_tpsl_1700000000999"},
                                            {"isGrouped", true},
                                            {"groupedOrderCount", 3.0},
                                            {"groupedOrders", Value(legs)},
                                            {"isPlan", "true"},
                                            {"typeLabel", "Limit order"}});
  const Value row = R::buildDisplayRow(merged);
  expectFields(row,
               {{"groupKey", "jv_spot_tpsl_1700000000999"},
                {"isGrouped", true},
                {"groupedOrderCount", 3},
                {"groupedOrders", Value(legs)},
                {"isPlan", false},
                {"typeLabel", "Limit order"}},
               "merged");
  EXPECT_EQ(
      R::buildDisplayRow(withFields(merged, {{"groupedOrders", "not a list"}})).value(QStringLiteral("groupedOrders")),
      Value::list());
}

TEST(SpotOrderRowsTest, AMergedListShowsItsLegsPricesAndKeepsTheMergedRow) {
  test::ScopedLocale locale{kLocaleEnUs};
  const ValueList merged = SpotOpenOrderMerge::mergeForUi(test::binanceSpotLimitWithListLegs());
  ASSERT_EQ(merged.size(), 1u);
  const Value row = R::buildDisplayRow(merged[0]);
  expectFields(row,
               {{"orderId", 101},
                {"takeProfitPrice", 110.0},
                {"stopLossPrice", 90.0},
                {"groupKey", "binance:spot:list:otoco-list-1"},
                {"isGrouped", true},
                {"groupedOrderCount", 3},
                {"typeLabel", "Limit order"},
                {"sourceRow", merged[0]}},
               "merged list");
  EXPECT_EQ(row.value(QStringLiteral("groupedOrders")).size(), 3);
}

TEST(SpotOrderRowsTest, TypeLabels) {
  test::ScopedLocale locale{kLocaleEnUs};
  const std::vector<std::pair<Value, QString>> cases = {
      {spotRow({{"typeLabel", " Own "}, {"type", "LIMIT"}}), "Own"},
      {spotRow({{"type", "LIMIT"}}), "Limit order"},
      {spotRow({{"type", "MARKET"}}), "Market order"},
      {spotRow({{"type", ""}, {"orderType", "market"}}), "Market order"},
      {spotRow({{"price", "5"}}), "Limit order"},
      {spotRow({{"type", "TAKE_PROFIT"}}), "Market Take Profit"},
      {spotRow({{"type", "TAKE_PROFIT_LIMIT"}}), "Limit Take Profit"},
      {spotRow({{"type", "STOP_LOSS_LIMIT"}}), "Limit Stop Loss"},
      {spotRow({{"type", "STOP_MARKET"}}), "Market Stop Loss"},
      {spotRow({{"type", "LIMIT"}, {"takeProfitPrice", 110}, {"stopLossPrice", "90"}}), "Limit TP/SL"},
      {spotRow({{"type", "MARKET"}, {"planType", "profit_loss"}}), "Market TP/SL"},
      {spotRow({{"ordType", "trigger"}}), "Conditional market order"},
      {spotRow({{"type", "conditional"}, {"price", 1}}), "Conditional limit order"},
      {spotRow({{"orderType", "Limit"}, {"planType", "normal_plan"}}), "Conditional limit order"},
      {spotRow({{"type", "MARKET"}, {"triggerPrice", "3000"}}), "Conditional market order"},
      {spotRow({{"type", "MARKET"}, {"triggerPrice", "0"}}), "Market order"},
  };
  for (const auto& [row, label] : cases) EXPECT_EQ(R::typeLabel(row), label) << row.debugString().toStdString();

  test::ScopedLocale chinese{kLocaleZhCn};
  EXPECT_EQ(R::typeLabel(spotRow({{"type", "LIMIT"}})), QStringLiteral("限价委托"));
}

TEST(SpotOrderRowsTest, SidesAndSymbolParts) {
  const std::vector<std::pair<Value, QString>> sides = {
      {"b", "BUY"},     {" buy_open ", "BUY"},        {"Buy", "BUY"}, {"S", "SELL"}, {"sell_open", "SELL"},
      {"Sell", "SELL"}, {"close_long", "CLOSE_LONG"}, {Value(), ""},
  };
  for (const auto& [side, expected] : sides) EXPECT_EQ(R::normalizeSide(side), expected) << expected.toStdString();

  const std::vector<std::pair<QString, R::SymbolParts>> symbols = {
      {"btc-usdt", {"BTC", "USDT"}},
      {"ETH/BTC", {"ETH", "BTC"}},
      {"ABC", {"ABC", "--"}},
      {"ABCDEFGH", {"ABCD", "EFGH"}},
      {"USDT", {"USDT", "--"}},
      {"-/-", {"--", "--"}},
      {"", {"--", "--"}},
      {"sol_usdc", {"SOL", "USDC"}},
  };
  for (const auto& [symbol, parts] : symbols) {
    const R::SymbolParts got = R::symbolParts(symbol);
    EXPECT_EQ(got, parts) << symbol.toStdString() << " gave " << got.base.toStdString() << "/"
                          << got.quote.toStdString();
  }
}

TEST(SpotOrderRowsTest, DerivedValuesTakeTheFirstPresentKey) {
  EXPECT_EQ(R::clientOrderId(spotRow({{"clientOrderId", ""}, {"orderLinkId", "x"}})), "");
  EXPECT_EQ(R::clientOrderId(spotRow({{"clientAlgoId", " algo "}, {"orderLinkId", "x"}})), "algo");
  EXPECT_EQ(R::qty(spotRow({{"origQty", "3"}, {"size", "4"}})), 3);
  EXPECT_EQ(R::executedQty(spotRow({{"fillQuantity", "2"}, {"baseVolume", "5"}})), 2);
  EXPECT_EQ(R::valuePrice(spotRow({{"orderPrice", "abc"}, {"avgPrice", 5}})), 0);

  const std::vector<std::pair<Value, QString>> lists = {
      {spotRow({{"orderListId", -1}}), ""},
      {spotRow({{"orderListId", "0"}}), ""},
      {spotRow({{"orderListId", 0}}), ""},
      {spotRow({{"orderListId", 12}}), "12"},
      {spotRow({}), ""},
  };
  for (const auto& [row, id] : lists) EXPECT_EQ(R::orderListId(row), id) << row.debugString().toStdString();

  const std::vector<std::pair<Value, qint64>> times = {
      {spotRow({{"time", "0"}, {"uTime", "abc"}, {"updateTime", 1700000000005LL}, {"cTime", 5}}), 1700000000005LL},
      {spotRow({{"ts", "2023-11-14T22:13:20Z"}}), 1700000000000LL},
      {spotRow({{"time", -3}, {"transactTime", "1700000000001"}}), 1700000000001LL},
      {spotRow({{"time", 0}, {"createdAt", "soon"}}), 0},
  };
  for (const auto& [row, time] : times) EXPECT_EQ(R::orderTime(row), time) << row.debugString().toStdString();
}

TEST(SpotOrderRowsTest, OrderValueFallsBackToQuantityTimesPrice) {
  struct Case {
    const char* name;
    Value row;
    double value;
  };
  const std::vector<Case> cases = {
      {"own value", spotRow({{"orderValue", "12"}, {"qty", 2}, {"price", 3}}), 12},
      {"later value key", spotRow({{"cumExecValue", 9}, {"qty", 2}, {"price", 3}}), 9},
      // The first present value ends the search, even at 0.
      {"own value of 0", spotRow({{"orderValue", 0}, {"quoteQty", "7"}, {"qty", 2}, {"price", 3}}), 6},
      {"average price", spotRow({{"qty", "2"}, {"avgPrice", "4"}}), 8},
      {"OKX px alone", spotRow({{"qty", "0.01"}, {"px", "65000"}}), 650},
      {"trigger price", spotRow({{"qty", 2}, {"price", "0"}, {"avgPrice", 4}, {"stopPrice", "5"}}), 10},
      {"no price", spotRow({{"qty", 2}}), 0},
      {"no quantity", spotRow({{"price", 2}, {"stopPrice", 3}}), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(R::orderValue(c.row), c.value) << c.name;
}

TEST(SpotOrderRowsTest, CellTexts) {
  struct Case {
    const char* name;
    Value row;
    bool executed;
    QString text;
  };
  const std::vector<Case> cases = {
      {"order quantity", spotRow({{"qty", 0.5}, {"baseAsset", "BTC"}}), false, "0.5000 BTC"},
      {"executed", spotRow({{"executedQty", "0.25"}, {"qty", 1}, {"baseAsset", "BTC"}}), true, "0.2500 BTC"},
      {"nothing executed", spotRow({{"executedQty", 0}, {"qty", 1}, {"baseAsset", "BTC"}}), true, "--"},
      {"no unit", spotRow({{"qty", 1234.5}, {"baseAsset", "--"}}), false, "1,234.5000"},
      {"quote sized with its base",
       spotRow({{"quantityUnit", "quote"},
                {"qty", 650},
                {"baseQty", "0.01"},
                {"baseAsset", "BTC"},
                {"quoteAsset", "USDT"}}),
       false, "0.0100 BTC"},
      {"quote sized without a base asset",
       spotRow({{"quantityUnit", "quote"}, {"qty", 650}, {"baseAsset", ""}, {"quoteAsset", "USDT"}}), false,
       "650.00 USDT"},
  };
  for (const Case& c : cases) EXPECT_EQ(R::qtyText(c.row, c.executed), c.text) << c.name;

  EXPECT_EQ(R::orderValueText(spotRow({{"orderValue", 6}, {"quoteAsset", "USDT"}})), "6.00 USDT");
  EXPECT_EQ(R::orderValueText(spotRow({{"orderValue", 6}, {"quoteAsset", "--"}})), "6.0000");
  EXPECT_EQ(R::orderValueText(spotRow({{"orderValue", 0}, {"quoteAsset", "USDT"}})), "--");

  const QString shown = GeneralUtils::formatTimestamp(Value(1700000000000LL));
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(R::orderTimeText(Value(1700000000000LL)), shown);
  EXPECT_EQ(R::orderTimeText(Value("1700000000000")), shown);
  for (const Value& missing : {Value(), Value("abc"), Value(0), Value(-5)}) {
    EXPECT_EQ(R::orderTimeText(missing), "--") << missing.debugString().toStdString();
  }
}

// The time column's texts follow the zone and the format they are asked
// in, each stamp asked again under another setting and back, as a list
// asks at every push: each as formatting the stamp afresh writes it.
TEST(SpotOrderRowsTest, OrderTimeTextsFollowTheZoneAndFormat) {
  struct Setting {
    std::optional<QString> zone;
    std::optional<QString> format;
  };
  Setting current;
  UtilityServiceReaders readers;
  readers.timeZoneId = [&current] { return current.zone; };
  readers.timeFormatId = [&current] { return current.format; };
  UtilityServiceBridge::install(std::move(readers));
  // Gone before the setting its readers read.
  const struct Uninstall {
    ~Uninstall() { UtilityServiceBridge::reset(); }
  } uninstall;
  const std::vector<Setting> settings = {{"UTC", {}},           {"Asia/Shanghai", {}},
                                         {"UTC", {}},           {"UTC", "mm_dd_yyyy"},
                                         {"UTC", "dd_mm_yyyy"}, {{}, {}},
                                         {"UTC", {}},           {"America/New_York", "english_date"}};
  const std::vector<Value> stamps = {Value(1700000000000LL), Value("1700000000000"), Value(1700000000LL),
                                     Value(1700003600123LL), Value(1.7e12)};
  std::vector<QString> firstStampTexts;
  for (const Setting& setting : settings) {
    current = setting;
    const std::string name =
        setting.zone.value_or("(none)").toStdString() + " / " + setting.format.value_or("(none)").toStdString();
    for (int round = 0; round < 2; ++round) {
      for (const Value& stamp : stamps) {
        const qint64 ms = value_readers::parseTimeToInt(stamp);
        EXPECT_EQ(R::orderTimeText(stamp), GeneralUtils::formatTimestamp(Value(ms)))
            << name << ", " << stamp.debugString().toStdString();
      }
    }
    firstStampTexts.push_back(R::orderTimeText(stamps[0]));
  }
  // The settings above write the first stamp in more than one way.
  EXPECT_NE(firstStampTexts[2], firstStampTexts[3]);
  EXPECT_NE(firstStampTexts[3], firstStampTexts[4]);
}

}  // namespace
}  // namespace kw
