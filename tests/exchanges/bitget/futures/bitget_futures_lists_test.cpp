#include "common/i18n/translation.h"
#include "exchanges/bitget/bitget_order_test.h"
#include "exchanges/bitget/futures/bitget_futures_adapter.h"
#include "foundation/json_reader.h"
#include "services/settings/config_service.h"
#include "services/transport/web_socket_service.h"

#include <gtest/gtest.h>

// BitGetService's futures lists against the imitation's order book and its
// list records.
namespace kw {
namespace {

using test::BitgetOrderKind;
using test::HttpAnswer;

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

class BitgetFuturesListsTest : public test::BitgetOrderTest {
 protected:
  SecretText key{QStringLiteral("the-key")}, phrase{QStringLiteral("the-phrase")}, secret{QStringLiteral("the-secret")};
  QStringList productTypesAsked(const QString& path) {
    QStringList out;
    for (const auto& request : imitation.http().requestsTo(path)) {
      out << request.query.queryItemValue(QStringLiteral("productType")) + u'/' +
                 request.query.queryItemValue(QStringLiteral("planType"));
    }
    return out;
  }
};

TEST_F(BitgetFuturesListsTest, OpenOrdersAreTheBooksNormalAndPlanOrdersOfEveryProductType) {
  const qint64 now = imitation.serverTime();
  book().place(kKey, BitgetOrderKind::Futures,
               QJsonObject{{"symbol", "BTCUSDT"}, {"productType", "USDT-FUTURES"}, {"size", "0.1"}, {"side", "buy"},
                           {"orderType", "limit"}, {"price", "100"}, {"clientOid", "a"}, {"marginCoin", "USDT"}},
               now);
  book().place(kKey, BitgetOrderKind::FuturesPlan,
               QJsonObject{{"planType", "normal_plan"}, {"symbol", "ETHUSDC"}, {"productType", "USDC-FUTURES"},
                           {"size", "1"}, {"triggerPrice", "2000"}, {"side", "sell"}, {"orderType", "market"},
                           {"clientOid", "b"}},
               now);
  const ValueList rows = run(service->fetchFuturesOpenOrders(key, phrase, secret));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].value(QStringLiteral("clientOrderId")).toString(), QStringLiteral("a"));
  EXPECT_EQ(rows[0].value(QStringLiteral("productType")).toString(), QStringLiteral("USDT-FUTURES"));
  EXPECT_EQ(rows[1].value(QStringLiteral("typeLabel")).toString(), tr(QStringLiteral("plan_market_label")));
  EXPECT_TRUE(rows[1].value(QStringLiteral("isPlan")).toBool());
  EXPECT_EQ(productTypesAsked(QStringLiteral("/api/v2/mix/order/orders-pending")),
            (QStringList{"USDT-FUTURES/", "USDC-FUTURES/", "COIN-FUTURES/"}));
  // Coin-margined plan orders are not asked as open orders.
  EXPECT_EQ(productTypesAsked(QStringLiteral("/api/v2/mix/order/orders-plan-pending")),
            (QStringList{"USDT-FUTURES/normal_plan", "USDT-FUTURES/profit_loss", "USDC-FUTURES/normal_plan",
                         "USDC-FUTURES/profit_loss"}));
}

TEST_F(BitgetFuturesListsTest, AFailingRequestFailsTheFetchSoTheRowsShownStay) {
  struct Case {
    const char* name;
    HttpAnswer answer;
  };
  const Case cases[] = {
      {"server error", HttpAnswer::of(503)},
      {"exchange error", HttpAnswer::json(R"({"code":"40725","msg":"service return an error","data":null})")},
      {"malformed", HttpAnswer::malformed()},
  };
  for (const Case& c : cases) {
    imitation.failNext(QStringLiteral("/api/v2/mix/position/all-position"), c.answer, 4);
    EXPECT_THROW(run(service->fetchFuturesPositions(key, phrase, secret)), Error) << c.name;
    imitation.failNext(QStringLiteral("/api/v2/mix/position/all-position"), c.answer, 0);
  }
  EXPECT_TRUE(printed.joined().contains(QStringLiteral("Bitget api error: bitget_error")));
}

TEST_F(BitgetFuturesListsTest, PositionsWithoutAQuantityAndNewHistoryRowsAreLeftOut) {
  imitation.setFuturesRecords(QStringLiteral("/api/v2/mix/position/all-position"), QStringLiteral("USDT-FUTURES"),
                              R"([{"symbol":"BTCUSDT","holdSide":"long","total":"0.5","markPrice":"100"},
                                  {"symbol":"ETHUSDT","holdSide":"short","total":"0","markPrice":"10"}])");
  const ValueList positions = run(service->fetchFuturesPositions(key, phrase, secret));
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0].value(QStringLiteral("symbol")).toString(), QStringLiteral("BTCUSDT"));
  EXPECT_EQ(imitation.http().requestsTo(QStringLiteral("/api/v2/mix/position/all-position"))[0].query.queryItemValue(
                QStringLiteral("marginCoin")),
            QStringLiteral("USDT"));

  imitation.setFuturesRecords(QStringLiteral("/api/v2/mix/order/orders-history"), QStringLiteral("USDT-FUTURES"),
                              R"([{"orderId":"1","status":"new"},{"orderId":"2","status":"filled"}])");
  imitation.setFuturesRecords(QStringLiteral("/api/v2/mix/order/orders-plan-history"), QStringLiteral("COIN-FUTURES"),
                              R"([{"orderId":"3","planStatus":"live","planType":"normal_plan"}])");
  const ValueList history = run(service->fetchFuturesOrderHistory(key, phrase, secret));
  QStringList ids;
  for (const Value& row : history) ids << row.value(QStringLiteral("orderId")).toString();
  EXPECT_EQ(ids, (QStringList{"2", "3", "3"}));  // the plan history answers both plan types
  const auto& asked = imitation.http().requestsTo(QStringLiteral("/api/v2/mix/order/orders-history"));
  const qint64 end = asked[0].query.queryItemValue(QStringLiteral("endTime")).toLongLong();
  EXPECT_EQ(end - asked[0].query.queryItemValue(QStringLiteral("startTime")).toLongLong(), 604'800'000);
}

TEST_F(BitgetFuturesListsTest, AClosedPositionWithoutLeverageAsksTheAccountOncePerContract) {
  imitation.setFuturesRecords(QStringLiteral("/api/v2/mix/position/history-position"), QStringLiteral("USDT-FUTURES"),
                              R"([{"symbol":"BTCUSDT","holdSide":"long","marginMode":"crossed","openAvgPrice":"100",
                                   "closeAvgPrice":"101","closeTotalPos":"10","netProfit":"0","pnl":"1.5",
                                   "openFee":"-0.1","closeFee":"-0.2","totalFunding":"0.05","utime":"1700000000000"},
                                  {"symbol":"BTCUSDT","holdSide":"short","marginMode":"crossed","openAvgPrice":"100",
                                   "closeTotalPos":"10","netProfit":"2","ctime":"1699990000000"}])");
  imitation.setFuturesRecords(QStringLiteral("/api/v2/mix/account/account"), QStringLiteral("USDT-FUTURES"),
                              R"({"marginCoin":"USDT","crossedMarginLeverage":"20","isolatedLongLever":"5"})");
  const ValueList rows = run(service->fetchFuturesPositionHistory(key, phrase, secret));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NEAR(rows[0].value(QStringLiteral("realizedPnl")).toDouble(), 1.85, 1e-9);
  EXPECT_DOUBLE_EQ(rows[0].value(QStringLiteral("leverage")).toDouble(), 20);
  EXPECT_DOUBLE_EQ(rows[0].value(QStringLiteral("margin")).toDouble(), 50);
  EXPECT_NEAR(rows[0].value(QStringLiteral("pnlRatio")).toDouble(), 1.85 / 50 * 100, 1e-9);
  EXPECT_EQ(rows[0].value(QStringLiteral("statusLabel")).toString(), tr(QStringLiteral("fully_closed_label")));
  EXPECT_EQ(rows[0].value(QStringLiteral("closeTime")).toInt(), 1700000000000);
  EXPECT_EQ(rows[1].value(QStringLiteral("side")).toString(), QStringLiteral("SELL"));
  EXPECT_EQ(imitation.http().requestsTo(QStringLiteral("/api/v2/mix/account/account")).size(), 1);
}

TEST(BitgetFuturesListReaders, RecordsLeverageAndRatios) {
  struct Case {
    const char* answer;
    size_t records;
  };
  const Case cases[] = {
      {R"({"code":"00000","data":{"entrustedList":null,"orderList":[{"a":1},2]}})", 1},
      {R"({"code":"00000","data":{"entrustedList":"x","orderList":[{"a":1}]}})", 0},
      {R"({"code":"00000","data":[{"a":1},{"b":2}]})", 2},
      {R"({"code":"00000","data":"x"})", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(BitGetService::extractListFromResponse(jsonValue(c.answer)).size(), c.records) << c.answer;

  const Value config = jsonValue(R"({"crossedMarginLeverage":"20","isolatedLongLever":"5","isolatedShortLever":"7"})");
  EXPECT_EQ(BitGetService::pickAccountLeverage(config, QStringLiteral("long"), QStringLiteral("crossed")), 20);
  EXPECT_EQ(BitGetService::pickAccountLeverage(config, QStringLiteral("short"), QStringLiteral("isolated")), 7);
  EXPECT_EQ(BitGetService::pickAccountLeverage(config, QStringLiteral("long"), QString()), 5);

  struct Ratio {
    const char* record;
    double ratio;
  };
  const Ratio ratios[] = {{R"({"roe":"0.05","netProfit":"1"})", 5},
                          {R"({"roe":"5%","netProfit":"1"})", 5},
                          {R"({"pnlRatio":"0.05","netProfit":"1"})", 0.05},
                                                    // A reported margin near the notional is the notional over the leverage.
                          {R"({"roe":"--","netProfit":"1","notional":"1010","leverage":"10","marginSize":"1000"})",
                           1.0 / 101 * 100}};
  for (const Ratio& r : ratios) {
    const Value row = test::awaitSync(BitGetService::mapFuturesPositionHistory(jsonValue(r.record),
                                                                               QStringLiteral("USDT-FUTURES"), {}));
    EXPECT_NEAR(row.value(QStringLiteral("pnlRatio")).toDouble(), r.ratio, 1e-9) << r.record;
  }
  EXPECT_EQ(BitGetService().getContractTagText(QStringLiteral("BTCUSD_240628")), tr(QStringLiteral("delivery_label")));
}

TEST_F(BitgetFuturesListsTest, AReloadedCatalogIsReadAgain) {
  int lookUps = 0;
  WebSocketService ws{WebSocketProxyHooks{}};
  BitgetFuturesAdapter adapter(ws, [&](const QString&, const QString&) -> std::optional<Value> {
    ++lookUps;
    return jsonValue(R"({"extra":{"sizeMultiplier":"0.01"}})");
  });
  OrderRequest request;
  request.symbol = QStringLiteral("BTCUSDT");
  request.marketType = OrderMarketType::futures;
  adapter.resolveContractMeta(request);
  adapter.resolveContractMeta(request);
  EXPECT_EQ(lookUps, 1);
  config->futuresSymbolCatalog().assign({jsonValue(R"({"platform":"Bitget","symbol":"BTCUSDT"})")});
  adapter.resolveContractMeta(request);
  EXPECT_EQ(lookUps, 2);
}

}  // namespace
}  // namespace kw
