#include "exchanges/htx/futures/htx_swap_rows.h"

#include "common/i18n/translation.h"
#include "exchanges/htx/futures/htx_swap_histories.h"
#include "exchanges/htx/futures/htx_swap_trade_socket.h"
#include "exchanges/htx/spot/htx_spot_rows.h"
#include "foundation/json_reader.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

ValueList documentedOrders(const char* variant) {
  const Value answer =
      test::fixture(QStringLiteral("htx"), QStringLiteral("http_post_swap_cross_orders"), QString::fromLatin1(variant));
  return htx::extractList(answer, {"orders"});
}

// The fields of a row a case looks at.
struct OrderExpect {
  const char* orderId;
  const char* positionSide;
  const char* status;
  const char* typeLabel;  // translation key
  double takeProfit, stopLoss;
  bool reduceOnly, isTpSl, hasTpSl;
  const char* algoId;
};

void expectRows(const ValueList& records, const htx::FuturesOrderSource& source,
                std::initializer_list<OrderExpect> expected) {
  ASSERT_EQ(records.size(), expected.size());
  size_t i = 0;
  for (const OrderExpect& e : expected) {
    const Value row = htx::mapFuturesOrder(records[i++], source);
    SCOPED_TRACE(e.orderId);
    EXPECT_EQ(row.value("orderId"), Value(e.orderId));
    EXPECT_EQ(row.value("positionSide"), Value(e.positionSide));
    EXPECT_EQ(row.value("status"), Value(e.status));
    EXPECT_EQ(row.value("typeLabel").toString(), tr(QString::fromLatin1(e.typeLabel)));
    EXPECT_EQ(row.value("takeProfitPrice").toDouble(), e.takeProfit);
    EXPECT_EQ(row.value("stopLossPrice").toDouble(), e.stopLoss);
    EXPECT_EQ(row.value("reduceOnly"), Value(e.reduceOnly));
    EXPECT_EQ(row.value("isTpSl"), Value(e.isTpSl));
    EXPECT_EQ(row.value("htxHasTpSl"), Value(e.hasTpSl));
    EXPECT_EQ(row.value("algoId"), Value(e.algoId));
    EXPECT_EQ(row.value("marginType"), Value("CROSS"));
  }
}

// An order that names no offset and does not reduce is not guessed to
// close a position: its side stays open.
TEST(HtxSwapRows, DocumentedOpenOrders) {
  expectRows(documentedOrders("openorders"), {},
             {
                 {"917361800293453824", "LONG", "PARTIALLY_FILLED", "market_label", 0, 0, false, false, false, ""},
                 {"917361800293453825", "LONG", "PARTIALLY_FILLED", "limit_label", 0, 0, true, false, true, ""},
                 {"917361800293453826", "", "PARTIALLY_FILLED", "limit_label", 0, 0, false, false, false, ""},
                 {"917361800293453827", "SHORT", "PARTIALLY_FILLED", "limit_label", 0, 0, true, false, false, ""},
                 {"917361800293453828", "", "CANCELED", "limit_label", 0, 0, false, false, false, ""},
             });
  const Value first = htx::mapFuturesOrder(documentedOrders("openorders")[1], {.contractSize = 0.01});
  EXPECT_EQ(first.value("symbol"), Value("ETH-USDT"));
  EXPECT_EQ(first.value("side"), Value("SELL"));
  EXPECT_EQ(first.value("type"), Value("LIMIT"));
  EXPECT_EQ(first.value("qty"), Value(3.0));
  EXPECT_EQ(first.value("executedQty"), Value(1.0));
  EXPECT_EQ(first.value("clientOrderId"), Value("123456"));
  EXPECT_EQ(first.value("time"), Value(1639104940960));
  EXPECT_EQ(first.value("contractSize"), Value(0.01));
  EXPECT_EQ(first.value("htxContractSize"), Value(0.01));
  EXPECT_EQ(first.value("isPerpetual"), Value(true));
}

TEST(HtxSwapRows, DocumentedTriggerAndTpSlOrders) {
  expectRows(documentedOrders("trigger_openorders"), {.algo = true},
             {
                 {"1890", "LONG", "TRIGGERED", "conditional_limit_order_label", 70000, 0, true, false, false, "1890"},
                 {"1891", "LONG", "TRIGGERED", "conditional_market_order_label", 0, 60000, true, false, false, "1891"},
                 {"1892", "LONG", "CANCELED", "conditional_limit_order_label", 0, 0, false, false, false, "1892"},
             });
  expectRows(documentedOrders("tpsl_openorders"), {.algo = true, .isTpSl = true},
             {
                 {"795713650661638144", "LONG", "NEW", "market_take_profit_stop_loss_label", 0, 95, true, true, false,
                  "795713650661638144"},
                 {"", "LONG", "CANCELED", "limit_take_profit_stop_loss_label", 120, 0, true, true, false, "123"},
             });
  const Value tp = htx::mapFuturesOrder(documentedOrders("tpsl_openorders")[1], {.algo = true, .isTpSl = true});
  EXPECT_EQ(tp.value("clientAlgoId"), Value("123"));
  EXPECT_EQ(tp.value("relatedOrderId"), Value("917361800293453824"));
  EXPECT_EQ(tp.value("algoSubType"), Value("TPSL"));
  EXPECT_EQ(tp.value("triggerType"), Value("ge"));
}

TEST(HtxSwapRows, TriggerPricesOfReduceOnlyTriggers) {
  struct Case {
    const char* record;
    double tp, sl;
  };
  const Case cases[] = {
      {R"({"direction":"sell","reduce_only":1,"trigger_type":"ge","trigger_price":110})", 110, 0},
      {R"({"direction":"sell","reduce_only":1,"trigger_type":"le","trigger_price":110})", 0, 110},
      {R"({"direction":"buy","reduce_only":1,"trigger_type":"le","trigger_price":110})", 110, 0},
      {R"({"direction":"buy","reduce_only":1,"trigger_type":"ge","trigger_price":110})", 0, 110},
      {R"({"direction":"buy","trigger_type":"ge","trigger_price":110})", 0, 0},
      {R"({"direction":"buy","trigger_type":"ge","trigger_price":110,"order_type":"take_profit"})", 110, 0},
      {R"({"direction":"buy","trigger_price":110,"algo_order_type":"stop"})", 0, 110},
  };
  for (const Case& c : cases) {
    const Value row = htx::mapFuturesOrder(jsonValue(c.record), {.algo = true});
    EXPECT_EQ(row.value("takeProfitPrice").toDouble(), c.tp) << c.record;
    EXPECT_EQ(row.value("stopLossPrice").toDouble(), c.sl) << c.record;
  }
}

TEST(HtxSwapRows, StatusByRowKindAndSource) {
  struct Case {
    const char* status;
    bool algo, isTpSl, fromHistory;
    const char* expected;
  };
  const Case cases[] = {
      {"6", false, false, false, "CANCELED"},
      {"6", false, false, true, "FILLED"},
      {"3", false, false, false, "PARTIALLY_FILLED"},
      {"3", false, false, true, "SUBMITTED"},
      {"7", false, false, false, "CANCELING"},
      {"2", true, false, false, "TRIGGERED"},
      {"4", true, true, true, "TRIGGERED"},
      {"11", true, true, false, "PARTIALLY_FILLED"},
      {"9", false, false, false, "9"},
      {" cancelled ", false, false, false, "CANCELED"},
      {"matched", true, false, true, "FILLED"},
      {"", false, false, false, ""},
  };
  for (const Case& c : cases) {
    Value record = Value::map();
    record.insert(QStringLiteral("status"), Value(QString::fromLatin1(c.status)));
    const Value row = htx::mapFuturesOrder(record, {.algo = c.algo, .fromHistory = c.fromHistory, .isTpSl = c.isTpSl});
    EXPECT_EQ(row.value("status"), Value(c.expected)) << c.status << (c.fromHistory ? " history" : "");
  }
  const std::pair<const char*, bool> flags[] = {
      {"1", true}, {"true", true}, {" YES", true}, {"2", false}, {"no", false}};
  for (const auto& [flag, on] : flags) {
    Value record = Value::map();
    record.insert(QStringLiteral("is_tpsl"), Value(QString::fromLatin1(flag)));
    EXPECT_EQ(htx::mapFuturesOrder(record).value("is_tpsl"), Value(on)) << flag;
  }
  EXPECT_TRUE(htx::toBoolFlag(Value(1)));
  EXPECT_FALSE(htx::toBoolFlag(Value(2)));
  EXPECT_EQ(htx::toInt(Value("1.5")), 0);
}

// Numbers beyond an integer's range (a push's "tradeTime" of 55 digits)
// read as no integer wherever the readers take one.
TEST(HtxSwapRows, NumbersBeyondAnIntegersRangeReadAsNone) {
  for (const char* number : {"1.58385e54", "-1e300"}) {
    EXPECT_EQ(htx::toInt(jsonValue(number)), 0) << number;
    EXPECT_EQ(htx::parseIntOrNull(jsonValue(number)), std::nullopt) << number;
    EXPECT_EQ(htx::normalizeTimestamp(jsonValue(number)), 0) << number;
    EXPECT_EQ(htx::normalizeTimestamp(Value(QString::fromLatin1(number))), 0) << number;
    Value trade = Value::map();
    trade.insert(QStringLiteral("created-at"), jsonValue(number));
    EXPECT_EQ(htx::mapSpotTrade(trade).value("time").toInt(), 0) << number;
  }
  EXPECT_EQ(htx::toInt(jsonValue("1583854188800.9")), 1583854188800);
  EXPECT_EQ(htx::parseIntOrNull(jsonValue("1583854188800.9")), 1583854188800);
}

TEST(HtxSwapRows, Positions) {
  struct Case {
    const char* record;
    const char* key;
    double value;
  };
  const Case cases[] = {
      {R"({"contract_code":"BTC-USDT","direction":"sell","volume":-3})", "qty", 3},
      {R"({"contract_code":"BTC-USDT","direction":"sell","volume":-3})", "quantityInContract", 1},
      {R"({"contract_code":"BTC-USDT","volume":0})", "quantityInContract", 0},
      {R"({"profit_rate":0.05})", "pnlRatio", 5},
      {R"({"profit_rate":"12"})", "pnlRatio", 12},
      {R"({"profit_rate":0,"position_margin":50,"profit_unreal":5})", "pnlRatio", 10},
      {R"({"profit_rate":0,"profit_unreal":5})", "pnlRatio", 0},
      {R"({"mark_price":0,"cost_open":100,"volume":2})", "notional", 200},
      {R"({"position_value":"30.5","mark_price":10,"volume":2})", "notional", 30.5},
  };
  for (const Case& c : cases) {
    const Value row = htx::mapFuturesPosition(jsonValue(c.record), true);
    const Value got = row.value(QString::fromLatin1(c.key));
    EXPECT_EQ(got.isBool() ? (got.toBool() ? 1.0 : 0.0) : got.toDouble(), c.value) << c.record << " " << c.key;
  }
  const Value row = htx::mapFuturesPosition(
      jsonValue(R"({"contract_code":"BTC-USDT-240628","direction":"buy","volume":0.5,"margin_mode":"isolated",
                    "tp_order_id":" 9 ","lever_rate":"5","created_at":1700000000000})"),
      false, 0.001);
  EXPECT_EQ(row.value("side"), Value("BUY"));
  EXPECT_EQ(row.value("positionSide"), Value("LONG"));
  EXPECT_EQ(row.value("qtyUnit"), Value("base"));
  EXPECT_EQ(row.value("marginType"), Value("ISOLATED"));
  EXPECT_EQ(row.value("mode"), Value("COIN-M"));
  EXPECT_EQ(row.value("tpAlgoId"), Value("9"));
  EXPECT_FALSE(row.contains("slAlgoId"));
  EXPECT_EQ(row.value("leverage"), Value(5.0));
  EXPECT_EQ(row.value("openTime"), Value(1700000000000));
  EXPECT_EQ(row.value("contractSize"), Value(0.001));
  EXPECT_EQ(row.value("isPerpetual"), Value(true));
  EXPECT_EQ(htx::mapFuturesPosition(jsonValue(R"({"contract_code":"BTC_CW"})"), true).value("isPerpetual"),
            Value(false));
}

TEST(HtxSwapRows, RecordListsOfAnswersAndPushes) {
  struct Case {
    const char* payload;
    size_t rows;
  };
  const Case lists[] = {
      {R"({"data":{"orders":[{"order_id":1},{"order_id":2}]}})", 2},
      {R"({"data":[1,"x",[]]})", 0},
      {R"({"data":[[{"order_id":1}]]})", 1},
      {R"({"status":"ok","rows":[{"id":1}]})", 1},
      {R"({"data":{"contract_code":"BTC-USDT"}})", 1},
  };
  for (const Case& c : lists) EXPECT_EQ(htx::extractList(jsonValue(c.payload)).size(), c.rows) << c.payload;
  const Case orders[] = {
      {R"({"op":"notify","topic":"orders_cross.btc-usdt","contract_code":"BTC-USDT","order_id":5})", 1},
      {R"({"op":"notify","topic":"x","order_id":5})", 1},
      {R"({"op":"notify","topic":"x"})", 0},
  };
  for (const Case& c : orders) EXPECT_EQ(htx::extractOrderWsList(jsonValue(c.payload)).size(), c.rows) << c.payload;
  const Case positions[] = {
      {R"({"data":[{"contract_code":"A"},1,{"contract_code":"B"}]})", 2},
      {R"({"data":{"positions":[{"x":1}]}})", 1},
      {R"({"data":{"contract_code":"BTC-USDT","volume":1}})", 1},
      {R"({"data":{"other":1}})", 0},
      {R"({"contract_code":"BTC-USDT"})", 1},
  };
  for (const Case& c : positions)
    EXPECT_EQ(htx::extractPositionWsList(jsonValue(c.payload)).size(), c.rows) << c.payload;
}

TEST(HtxSwapRows, PositionKeysAndOpenTimeHints) {
  EXPECT_EQ(htx::resolvePositionKey(jsonValue(R"({"symbol":"btc-usdt","positionSide":"","side":"SELL"})")),
            QStringLiteral("BTC-USDT|SELL"));
  EXPECT_EQ(htx::resolvePositionKey(jsonValue(R"({"positionSide":"LONG"})")), QString());
  EXPECT_EQ(htx::buildAccountPositionHintKey(QStringLiteral(" HTX:id:7 "), QStringLiteral("sell"),
                                             QStringLiteral("btc-usdt")),
            QStringLiteral("HTX:id:7|BTC-USDT|SHORT"));
  EXPECT_EQ(htx::buildAccountPositionHintKey(QStringLiteral("HTX:id:7"), QString(), QStringLiteral("BTC-USDT")),
            QString());
  const std::map<QString, qint64> hints{{QStringLiteral("HTX:id:7|BTC-USDT|LONG"), 1700000000000}};
  Value open = jsonValue(R"({"symbol":"BTC-USDT","positionSide":"LONG","openTime":0,"time":0})");
  htx::applyOpenTimeHintToPosition(hints, QStringLiteral("HTX:id:7"), open);
  EXPECT_EQ(open.value("openTime"), Value(1700000000000));
  EXPECT_EQ(open.value("time"), Value(1700000000000));
  Value known = jsonValue(R"({"symbol":"BTC-USDT","positionSide":"LONG","openTime":5,"time":0})");
  htx::applyOpenTimeHintToPosition(hints, QStringLiteral("HTX:id:7"), known);
  EXPECT_EQ(known.value("openTime"), Value(5));
}

}  // namespace
}  // namespace kw
