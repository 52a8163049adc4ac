#include "common/i18n/translation.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/order_trade_line_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw {
namespace {

using Rows = OrderTradeLineRows;

Value row(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

const double kNaN = std::nan("");
const double kInf = std::numeric_limits<double>::infinity();

TEST(OrderTradeLineModifyReadersTest, PricesOfEachExchangesVocabulary) {
  const struct {
    const char* name;
    Value row;
    double limit;
    double trigger;
    double explicitTrigger;
  } cases[] = {
      {"Binance numbers", row({{"price", 95}, {"stopPrice", 100}}), 95, 100, 100},
      {"Binance texts", row({{"price", "95.5"}, {"stopPrice", "100.25"}}), 95.5, 100.25, 100.25},
      {"OKX order price and attached stop", row({{"ordPx", "0"}, {"px", "20"}, {"attachAlgoOrds", Value(ValueList{row({{"slTriggerPx", "95.5"}})})}}), 20, 95.5, 0},
      {"Bitget trigger price", row({{"orderPrice", 0}, {"price", "abc"}, {"orderPx", "30"}, {"triggerPrice", "31"}}), 30, 31, 31},
      {"Bybit present trigger of 0 hides the stop", row({{"triggerPrice", 0}, {"stopPrice", 101}}), 0, 101, 0},
      {"HTX negative explicit trigger", row({{"stopPrice", "-5"}}), 0, 0, -5},
      {"both legs attached and no trigger", row({{"takeProfitPrice", 110}, {"stopLossPrice", 90}}), 0, 0, 0},
      {"only a take profit attached", row({{"tpTriggerPx", "110"}}), 0, 110, 0},
      {"no finite numbers", row({{"price", kNaN}, {"stopPrice", kInf}, {"triggerPrice", kNaN}}), 0, 0, 0},
      {"missing keys", row({}), 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Rows::resolveTradeLineOpenOrderPriceForModify(c.row), c.limit) << c.name;
    EXPECT_DOUBLE_EQ(Rows::resolveTradeLineOpenOrderTriggerPriceForModify(c.row), c.trigger) << c.name;
    EXPECT_DOUBLE_EQ(Rows::resolveTradeLineSpotExplicitTriggerPriceForModify(c.row), c.explicitTrigger) << c.name;
  }
}

TEST(OrderTradeLineModifyReadersTest, ReferencePriceLadder) {
  const auto close = [](std::optional<double> value) {
    return [value](const QString& symbol) { return symbol == QLatin1String("BTCUSDT") ? value : std::nullopt; };
  };
  const struct {
    const char* name;
    Value row;
    double fallback;
    Rows::LastCloseLookup lastClose;
    double expected;
  } cases[] = {
      {"own current price", row({{"currentPrice", "101"}, {"price", 95}}), 90, close(99), 101},
      {"last close of the trimmed upper symbol", row({{"symbol", " btcusdt "}, {"price", 95}}), 90, close(99), 99},
      {"a close of 0 falls to the limit", row({{"symbol", "BTCUSDT"}, {"price", 95}}), 90, close(0), 95},
      {"a NaN close falls to the limit", row({{"symbol", "BTCUSDT"}, {"price", 95}}), 90, close(kNaN), 95},
      {"only symbol is read", row({{"rawSymbol", "BTCUSDT"}}), 90, close(99), 90},
      {"no market-data hub", row({{"symbol", "BTCUSDT"}}), 90, {}, 90},
      {"a fallback of 0", row({}), 0, {}, 0},
      {"a NaN fallback", row({{"currentPrice", kNaN}}), kNaN, {}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Rows::resolveTradeLineOpenOrderReferencePriceForModify(c.row, c.fallback, c.lastClose), c.expected)
        << c.name;
  }
}

TEST(OrderTradeLineModifyReadersTest, TypeKinds) {
  const QString limitWord = tr(QStringLiteral("limit_keyword"));
  const QString marketWord = tr(QStringLiteral("market_keyword"));
  const struct {
    const char* name;
    bool isTrigger;
    const char* type;
    Value row;
    OrderTypeKind expected;
  } cases[] = {
      {"not a trigger order", false, "STOP_MARKET", row({{"price", 5}}), OrderTypeKind::limit},
      {"stop limit", true, " stop_loss_limit ", row({}), OrderTypeKind::limitStopLoss},
      {"market by algo type", true, "TRIGGER", row({{"algoOrderType", "market"}}), OrderTypeKind::marketStopLoss},
      {"limit by label", true, "TRIGGER", row({{"typeLabel", "Stop " + limitWord}}), OrderTypeKind::limitStopLoss},
      {"both, priced", true, "TRIGGER", row({{"algoOrderType", "MARKET"}, {"typeLabel", limitWord}, {"price", "5"}}), OrderTypeKind::limitStopLoss},
      {"both, first present price is 0", true, "TRIGGER", row({{"algoOrderType", "MARKET"}, {"typeLabel", limitWord}, {"price", 0}, {"px", 5}}), OrderTypeKind::marketStopLoss},
      {"both, own type says limit", true, "STOP_LOSS_LIMIT", row({{"algoOrderType", "MARKET"}}), OrderTypeKind::limitStopLoss},
      {"neither, priced", true, "TRIGGER", row({{"ordPx", "7"}}), OrderTypeKind::limitStopLoss},
      {"both in the label, unpriced", true, "TRIGGER", row({{"typeLabel", marketWord + limitWord}}), OrderTypeKind::marketStopLoss},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Rows::resolveTradeLineOpenOrderTypeKindForModify(c.isTrigger, QString::fromLatin1(c.type), c.row), c.expected)
        << c.name;
  }
  const struct {
    Value row;
    OrderTypeKind expected;
  } spot[] = {
      {row({{"triggerPrice", "100"}, {"price", "95"}}), OrderTypeKind::limitStopLoss},
      {row({{"stopPrice", 100}}), OrderTypeKind::marketStopLoss},
      {row({{"triggerPrice", 0}, {"stopPrice", 100}, {"price", 95}}), OrderTypeKind::limit},
      {row({{"triggerPrice", kNaN}}), OrderTypeKind::market},
  };
  for (const auto& c : spot) EXPECT_EQ(Rows::resolveTradeLineSpotOpenOrderTypeKindForModify(c.row), c.expected);
}

TEST(OrderTradeLineModifyReadersTest, RemainingQuantityAndPositionSide) {
  const struct {
    const char* name;
    Value row;
    double expected;
  } cases[] = {
      {"partly filled", row({{"qty", "2"}, {"executedQty", "0.75"}}), 1.25},
      {"Bitget filled key", row({{"qty", 2}, {"filledQty", 1.5}}), 0.5},
      {"executedQty present hides filledQty", row({{"qty", 2}, {"executedQty", 0}, {"filledQty", 1.5}}), 2},
      {"wholly filled reads whole", row({{"qty", 2}, {"executedQty", "2"}}), 2},
      {"rest within 1e-8 reads whole", row({{"qty", 2}, {"executedQty", 2 - 5e-9}}), 2},
      {"NaN quantity", row({{"qty", kNaN}, {"executedQty", 1}}), 0},
      {"NaN executed is nothing executed", row({{"qty", 2}, {"executedQty", kNaN}}), 2},
      {"no quantity", row({{"executedQty", 1}}), 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Rows::resolveTradeLineSpotOpenOrderRemainingQtyForModify(c.row), c.expected) << c.name;
  }
  EXPECT_EQ(Rows::resolvePositionKeySide(" long ", "SELL"), "LONG");
  EXPECT_EQ(Rows::resolvePositionKeySide("BOTH", " sell "), "SHORT");
  EXPECT_EQ(Rows::resolvePositionKeySide("", "buy"), "LONG");
  EXPECT_EQ(Rows::resolvePositionKeySide("net", "close"), "");
}

TEST(OrderTradeLineModifyReadersTest, SpotTriggerMainOrders) {
  const Value binanceStop = row({{"type", "STOP_LOSS_LIMIT"}, {"triggerPrice", 100}});
  const auto with = [](const Value& base, const char* key, Value value) {
    Value copy = base.shallowCopy();
    copy.insert(QString::fromLatin1(key), std::move(value));
    return copy;
  };
  const struct {
    const char* name;
    Value row;
    bool binance, okx, bybit, htx;
  } cases[] = {
      {"Binance stop without a platform", binanceStop, true, false, false, false},
      {"list id -1 is no list", with(binanceStop, "orderListId", -1), true, false, false, false},
      {"list id 0 is no list", with(binanceStop, "orderListId", "0"), true, false, false, false},
      {"a list leg", with(binanceStop, "orderListId", 12345), false, false, false, false},
      {"a list client id", with(binanceStop, "listClientOrderId", "L1"), false, false, false, false},
      {"grouped orders", with(binanceStop, "groupedOrders", Value(ValueList{row({})})), false, false, false, false},
      {"a futures row", with(binanceStop, "productType", "USDT-FUTURES"), false, false, false, false},
      {"a limit order", row({{"platform", "binance"}, {"type", "LIMIT"}, {"triggerPrice", 100}}), false, false, false, false},
      {"a NaN trigger", with(binanceStop, "triggerPrice", kNaN), false, false, false, false},
      {"OKX conditional", row({{"platform", "OKX"}, {"planType", "Conditional"}, {"triggerPrice", "50"}}), false, true, false, false},
      {"OKX plain order", row({{"platform", "OKX"}, {"planType", "limit"}, {"triggerPrice", "50"}}), false, false, false, false},
      {"OKX swap", row({{"platform", "OKX"}, {"planType", "oco"}, {"mode", "SWAP"}, {"triggerPrice", "50"}}), false, false, false, false},
      {"Bybit conditional", row({{"platform", "Bybit"}, {"orderLinkId", "main"}, {"triggerPrice", "50"}}), false, false, true, false},
      {"Bybit leg by upper-case id", row({{"platform", "BYBIT"}, {"orderLinkId", "g_TP"}, {"triggerPrice", "50"}}), false, false, false, false},
      {"Bybit tp/sl flag", row({{"platform", "BYBIT"}, {"isTpSl", true}, {"triggerPrice", "50"}}), false, false, false, false},
      {"HTX trigger", row({{"platform", "htx"}, {"stopPrice", "50"}}), false, false, false, true},
      {"HTX trigger of 0", row({{"platform", "HTX"}, {"triggerPrice", 0}, {"stopPrice", "50"}}), false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Rows::isBinanceSpotTriggerMainOrderForTradeLine(c.row), c.binance) << c.name;
    EXPECT_EQ(Rows::isOkxSpotTriggerMainOrderForTradeLine(c.row), c.okx) << c.name;
    EXPECT_EQ(Rows::isBybitSpotTriggerMainOrderForTradeLine(c.row), c.bybit) << c.name;
    EXPECT_EQ(Rows::isHtxSpotTriggerMainOrderForTradeLine(c.row), c.htx) << c.name;
  }
}

TEST(OrderTradeLineModifyReadersTest, BitgetRows) {
  const struct {
    const char* name;
    Value row;
    bool protective;
    bool triggerMain;
  } cases[] = {
      {"a plan order", row({{"platform", "Bitget"}, {"isPlan", true}}), false, true},
      {"a trigger price in text", row({{"platform", "BITGET"}, {"triggerPrice", "31"}}), false, true},
      {"a lone attached leg is a plain order", row({{"platform", "BITGET"}, {"stopLossPrice", "90"}}), false, false},
      {"a reduce-only take profit", row({{"platform", "BITGET"}, {"reduceOnly", true}, {"type", "take_profit"}, {"isPlan", true}}), true, false},
      {"a NaN trigger", row({{"platform", "BITGET"}, {"stopPrice", kNaN}}), false, false},
      {"another exchange", row({{"platform", "OKX"}, {"isAlgo", true}, {"reduceOnly", true}, {"type", "STOP"}}), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Rows::isBitgetProtectiveTpSlOrder(c.row), c.protective) << c.name;
    EXPECT_EQ(Rows::isBitgetTriggerMainOrder(c.row), c.triggerMain) << c.name;
  }
}

Value slotRow(const char* orderId, double stop, std::initializer_list<std::pair<QString, Value>> extra = {}) {
  Value r = row({{"platform", "BINANCE"}, {"accountKey", "a1"}, {"symbol", "btc-usdt"}, {"side", "SELL"},
                 {"type", "STOP_LOSS_LIMIT"}, {"qty", "0.5"}, {"price", 95}, {"stopPrice", stop}});
  if (orderId) r.insert("orderId", orderId);
  for (const auto& [key, value] : extra) r.insert(key, value);
  return r;
}

TEST(OrderTradeLineModifyReadersTest, SlotIdentityAndSharing) {
  const Value old = slotRow("1", 100);
  const Value moved = slotRow("2", 102);
  const QString slot = "binance-spot-trigger-slot:BTCUSDT:SELL:STOP_LOSS_LIMIT:0.500000000000:95.000000000000";
  EXPECT_EQ(Rows::resolveBinanceSpotTriggerLogicalSlotToken(old), slot);
  EXPECT_TRUE(Rows::isSameBinanceSpotTriggerTradeLineSlot(moved, Rows::resolveBinanceSpotTriggerIdentityTokens(old), "BTCUSDT"));
  EXPECT_FALSE(Rows::isSameBinanceSpotTriggerTradeLineSlot(moved, {slot}, "ETHUSDT"));
  EXPECT_FALSE(Rows::isSameBinanceSpotTriggerTradeLineSlot(slotRow("2", 102, {{"platform", "OKX"}}), {"2"}, "BTCUSDT"));
  EXPECT_TRUE(Rows::sharesAnyBinanceSpotTriggerIdentity(moved, old));
  EXPECT_FALSE(Rows::sharesAnyBinanceSpotTriggerServerIdentity(moved, old));
  EXPECT_TRUE(Rows::sharesAnyBinanceSpotTriggerServerIdentity(slotRow(nullptr, 0, {{"clOrdId", " 2 "}}), row({{"orderId", 2}})));
  EXPECT_FALSE(Rows::sharesAnyBinanceSpotTriggerServerIdentity(row({}), row({})));
  EXPECT_EQ(Rows::resolveBinanceSpotTriggerServerIdentityTokens(row({{"orderId", 7}, {"clientOrderId", " c "}, {"algoId", "9"}})),
            (QSet<QString>{"7", "c"}));
  const struct {
    double value;
    const char* text;
  } numbers[] = {{0.5, "0.500000000000"}, {0, "0"}, {-1, "0"}, {kNaN, "0"}, {kInf, "0"}};
  for (const auto& n : numbers) EXPECT_EQ(Rows::formatBinanceSpotTriggerSlotNumber(n.value), n.text);
  EXPECT_DOUBLE_EQ(Rows::firstPositiveBinanceSpotTriggerNumber({Value(), "x", 0, kNaN, "0.25", 3}), 0.25);
  EXPECT_DOUBLE_EQ(Rows::firstPositiveBinanceSpotTriggerNumber({true, Value(ValueList{})}), 0);
}

TEST(OrderTradeLineModifyReadersTest, WinnerScore) {
  const Value reference = slotRow("2", 102);
  const struct {
    const char* name;
    Value row;
    qint64 score;
  } cases[] = {
      {"optimistic row of the new id", slotRow("2", 102, {{"__localOptimisticAmend", true}}), 1'600'000},
      {"the exchange's row, with a time", slotRow("2", 102, {{"time", 1'700'000'000'000LL}}), 600'000 + 999'999},
      {"preserve row of the old id", slotRow("1", 100, {{"__preserveDuringTradeLineResubmit", true}}), -150'000},
      {"preserve row of the new id", slotRow("2", 100, {{"__preserveDuringTradeLineResubmit", true}}), 600'000},
      {"an unrelated row", row({{"orderId", "9"}}), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Rows::scoreBinanceSpotTriggerTradeLineWinner(c.row, reference), c.score) << c.name;
}

TEST(OrderTradeLineModifyReadersTest, CollapseKeepsOneRowPerSlot) {
  const Value old = slotRow("1", 100);
  const Value fresh = slotRow("2", 102);
  const Value other = row({{"accountKey", "a1"}, {"platform", "BINANCE"}, {"symbol", "ETHUSDT"}, {"orderId", "3"}, {"type", "LIMIT"}});
  const Value preserve = slotRow("1", 100, {{"__preserveDuringTradeLineResubmit", true}});
  const Value optimistic = slotRow("2", 102, {{"__localOptimisticAmend", true}});
  const Value pushed = slotRow("2", 102, {{"time", 1'700'000'000'000LL}});
  const Value otherAccount = slotRow("2", 102, {{"accountKey", "a2"}});
  const auto ids = [](const std::optional<ValueList>& rows) {
    QStringList out;
    for (const Value& r : rows.value_or(ValueList{})) {
      QString id = r.value("orderId").isNull() ? QString() : OrderRows::text(r.value("orderId"));
      if (r.value("__localOptimisticAmend").isBool()) id += "o";
      if (r.value("__preserveDuringTradeLineResubmit").isBool()) id += "p";
      if (r.value("time").isNumber()) id += "t";
      out << id;
    }
    return out;
  };
  const struct {
    const char* name;
    ValueList rows;
    QString account;
    QStringList kept;  // empty: nothing changes
  } cases[] = {
      {"optimistic wins over preserve and pushed", {preserve, other, pushed, optimistic, otherAccount}, "a1", {"3", "2o"}},
      {"equal scores: the earlier stays", {other, fresh, slotRow("2", 103)}, " a1 ", {"3", "2"}},
      {"pushed row beats the preserve row", {preserve, pushed}, "a1", {"2t"}},
      {"one match changes nothing", {other, fresh, otherAccount}, "a1", {}},
      {"an empty account key changes nothing", {preserve, pushed}, " ", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids(Rows::collapseBinanceSpotTriggerRowsByTradeLineSlot(c.rows, c.account, fresh, old, "")), c.kept) << c.name;
  }
  // A group key alone ties rows that share nothing else.
  const Value a = row({{"platform", "BINANCE"}, {"accountKey", "a1"}, {"symbol", "BTCUSDT"}, {"isPlan", true},
                       {"stopPrice", 1}, {"groupKey", "group:g"}, {"orderId", "5"}});
  Value b = a.shallowCopy();
  b.insert("orderId", "6");
  b.insert("groupKey", "g");
  b.insert("qty", 1);
  EXPECT_EQ(ids(Rows::collapseBinanceSpotTriggerRowsByTradeLineSlot({a, b}, "a1", row({{"symbol", "BTCUSDT"}}), row({}), "g")),
            QStringList{"5"});
}

}  // namespace
}  // namespace kw
