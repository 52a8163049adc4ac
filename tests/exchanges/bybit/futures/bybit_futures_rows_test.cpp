#include "exchanges/bybit/futures/bybit_futures_rows.h"

#include "common/i18n/translation.h"
#include "exchanges/binance/binance_row_expectations.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

// The payloads are in tests/support/fixtures/bybit/: "doc_example" is the
// response example of Bybit's v5 "Get Open & Closed Orders" page; the other
// variants are orders written in the same form.
namespace kw {
namespace {

using test::RowKeys;

Value order(const char* variant) {
  const Value answer = test::fixture(QStringLiteral("bybit"), QStringLiteral("http_get_v5_order_realtime"),
                                     QString::fromLatin1(variant));
  return answer.value(QStringLiteral("result")).value(QStringLiteral("list")).at(0);
}

Value label(const char* key) { return Value(tr(QString::fromLatin1(key))); }
Value text(const char* s) { return Value(QString::fromLatin1(s)); }

TEST(BybitFuturesRowsTest, StatusLabelsAndTheWorkingStateRule) {
  const struct {
    const char* status;
    const char* label;
    bool active;
  } cases[] = {
      // Waiting for its trigger: working, and not labelled as triggered.
      {"Untriggered", "untriggered_label", true},
      {"Triggered", "triggered_label", true},
      {"New", "new_label", true},
      {"Created", "new_label", true},
      {"", "new_label", true},
      // Partly filled and still resting on the book.
      {"PartiallyFilled", "partially_filled_label", true},
      {"PARTIALLY_FILLED", "partially_filled_label", true},
      {"PartiallyFilledCanceled", "partially_filled_label", false},
      {"Filled", "fully_filled_label", false},
      {"Cancelled", "canceled_label", false},
      {" canceled ", "canceled_label", false},
      {"Deactivated", "canceled_label", false},
      {"Rejected", "rejected_label", false},
      {"Expired", "expired_label", false},
  };
  for (const auto& c : cases) {
    const QString status = QString::fromLatin1(c.status);
    EXPECT_EQ(Value(bybit::resolveOrderStatusLabel(status)), label(c.label)) << c.status;
    EXPECT_EQ(bybit::isActiveOrderStatus(status), c.active) << c.status;
  }
}

TEST(BybitFuturesRowsTest, OrderRowsOfDocumentedAndConditionalOrders) {
  const struct {
    const char* name;
    const char* variant;
    const char* category;
    const char* settleCoin;
    bool withAvgPrice;
    RowKeys keys;
  } cases[] = {
      {"documented limit order with attached legs",
       "doc_example",
       "linear",
       "USDT",
       false,
       {{{"symbol", text("ETHUSDT")},
         {"productType", text("LINEAR")},
         {"marginCoin", text("USDT")},
         {"side", text("BUY")},
         {"positionSide", text("LONG")},
         {"type", text("LIMIT")},
         {"typeLabel", label("limit_entrust_label")},
         {"isAlgo", false},
         {"isPlan", false},
         // Both legs set: the stop-order type decides, and "UNKNOWN" is none.
         {"planType", text("UNKNOWN")},
         {"reduceOnly", false},
         {"closePosition", false},
         {"price", 1600.0},
         {"qty", 0.1},
         {"executedQty", 0.0},
         {"triggerPrice", 0.0},
         {"takeProfitPrice", 2500.0},
         {"stopLossPrice", 1500.0},
         {"status", text("NEW")},
         {"statusLabel", label("new_label")},
         {"openTime", Value(qint64{1684738540559})},
         {"time", Value(qint64{1684738540559})},
         {"orderId", text("fd4300ae-7847-404e-b947-b46980a4d140")},
         {"clientOrderId", text("test-000005")},
         {"timeInForce", text("GTC")},
         {"isPerpetual", true},
         {"marginType", text("")}},
        {"avgPrice"}}},
      {"reduce-only stop of a long position waiting for its trigger",
       "untriggered_reduce_only_stop",
       "linear",
       "",
       false,
       {{{"positionSide", text("LONG")},
         {"side", text("SELL")},
         {"isPlan", true},
         {"typeLabel", label("take_profit_market_label")},
         {"planType", text("take_profit")},
         {"takeProfitPrice", 70000.0},
         {"stopLossPrice", 0.0},
         {"stopPrice", 70000.0},
         {"triggerDirection", Value(qint64{1})},
         {"closePosition", true},
         {"status", text("UNTRIGGERED")},
         {"statusLabel", label("untriggered_label")},
         {"clientOrderId", text("")}},
        {}}},
      {"partly filled one-way order of the history",
       "partially_filled",
       "linear",
       "",
       true,
       {{{"positionSide", text("BOTH")},
         {"executedQty", 0.01},
         {"planType", text("UNKNOWN")},
         {"statusLabel", label("partially_filled_label")},
         {"avgPrice", 60000.5}},
        {}}},
      {"USDC perpetual keeps its settle coin",
       "usdc_perpetual",
       "linear",
       "",
       false,
       {{{"marginCoin", text("USDC")},
         {"reduceOnly", true},
         {"openTime", Value(qint64{0})},
         {"time", Value(qint64{1700000001000})}},
        {}}},
      {"inverse trailing stop with a blank before its flag",
       "inverse_trailing_stop",
       "inverse",
       "",
       false,
       {{{"productType", text("INVERSE")},
         {"marginCoin", text("")},
         {"positionSide", text("SHORT")},
         {"reduceOnly", false},
         {"isPlan", true},
         {"planType", text("TrailingStop")},
         {"typeLabel", label("plan_limit_label")}},
        {}}},
  };
  for (const auto& c : cases) {
    const Value raw = order(c.variant);
    const Value before = raw.deepCopy();
    const Value row = bybit::mapFuturesOrder(raw, QString::fromLatin1(c.category), c.withAvgPrice,
                                             QString::fromLatin1(c.settleCoin));
    test::expectRowKeys(row, c.keys, c.name);
    EXPECT_EQ(raw, before) << c.name;
  }
}

TEST(BybitFuturesRowsTest, PlanKindFromLegsTypeAndDirection) {
  const struct {
    const char* positionSide;
    const char* side;
    const char* stopOrderType;
    qint64 direction;
    double stopLoss, takeProfit;
    const char* kind;
  } cases[] = {
      {"BOTH", "BUY", "", 0, 0, 100, "tp"},
      {"BOTH", "BUY", "", 0, 90, 0, "sl"},
      {"BOTH", "BUY", "TakeProfit", 0, 90, 100, "tp"},
      {"BOTH", "BUY", "StopLoss", 0, 90, 100, "sl"},
      {"BOTH", "BUY", "TrailingStop", 0, 0, 0, ""},
      {"LONG", "SELL", "Stop", 2, 0, 0, "sl"},
      {"SHORT", "BUY", "Stop", 2, 0, 0, "tp"},
      {"BOTH", "SELL", "Stop", 1, 0, 0, "tp"},
      {"BOTH", "BUY", "Stop", 1, 0, 0, "sl"},
      {"BOTH", "", "Stop", 1, 0, 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bybit::resolvePlanKind(QString::fromLatin1(c.positionSide), QString::fromLatin1(c.side),
                                     QString::fromLatin1(c.stopOrderType), c.direction, c.stopLoss, c.takeProfit),
              QString::fromLatin1(c.kind))
        << c.positionSide << " " << c.side << " " << c.stopOrderType << " " << c.direction;
}

TEST(BybitFuturesRowsTest, LenientFlagsAndTimes) {
  EXPECT_TRUE(bybit::toBool(Value("True")));
  EXPECT_TRUE(bybit::toBool(Value("yes")));
  EXPECT_TRUE(bybit::toBool(Value(1)));
  EXPECT_FALSE(bybit::toBool(Value(" true")));
  EXPECT_FALSE(bybit::toBool(Value()));
  EXPECT_EQ(bybit::firstPositiveInt({Value(), Value("12.5"), Value(-3), Value(7.9), Value("9")}), 7);
  EXPECT_EQ(bybit::firstPositiveInt({Value("x"), Value(0)}), 0);
}

}  // namespace
}  // namespace kw
