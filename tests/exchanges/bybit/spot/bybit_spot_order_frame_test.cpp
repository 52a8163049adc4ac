#include "exchanges/bybit/spot/bybit_spot_order_frame.h"

#include "foundation/errors.h"
#include "support/scoped_locale.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value parsed(const char* json) { return json::parseText(QString::fromUtf8(json)).value; }

OrderRequest spot(OrderTypeKind type, OrderSide side, double quantity, const char* extra = "{}") {
  return OrderRequest{.platform = "ByBit", .symbol = "BTCUSDT", .side = side, .type = type, .quantity = quantity,
                      .extra = parsed(extra)};
}

OrderRequest with(OrderRequest request, std::optional<double> price, std::optional<double> trigger = std::nullopt,
                  std::optional<QString> timeInForce = std::nullopt, std::optional<QString> clientId = std::nullopt) {
  request.price = price;
  request.triggerPrice = trigger;
  request.timeInForce = timeInForce;
  request.clientOrderId = clientId;
  return request;
}

TEST(BybitSpotOrderFrameTest, TheFourKindsAreWrittenInBybitsForm) {
  using enum OrderTypeKind;
  const OrderSide buy = OrderSide::buy, sell = OrderSide::sell;
  const struct {
    const char* what;
    OrderRequest request;
    const char* order;
  } cases[] = {
      {"market sell in base", spot(market, sell, 0.0015),
       R"({"category":"spot","symbol":"BTCUSDT","side":"Sell","orderType":"Market","qty":"0.0015","marketUnit":"baseCoin"})"},
      {"market buy entered in quote",
       spot(market, buy, 0.0005, R"({"normalizedFromQuote": true, "normalizedOriginalQuantity": 50})"),
       R"({"category":"spot","symbol":"BTCUSDT","side":"Buy","orderType":"Market","qty":"50","marketUnit":"quoteCoin"})"},
      {"quote amount from inputQuantity text",
       spot(market, buy, 0.0005, R"({"normalizedFromQuote": "true", "inputQuantity": " 25.5 "})"),
       R"({"category":"spot","symbol":"BTCUSDT","side":"Buy","orderType":"Market","qty":"25.5","marketUnit":"quoteCoin"})"},
      {"market buy without a quote amount",
       spot(market, buy, 2, R"({"normalizedFromQuote": true, "normalizedOriginalQuantity": 0})"),
       R"({"category":"spot","symbol":"BTCUSDT","side":"Buy","orderType":"Market","qty":"2","marketUnit":"baseCoin"})"},
      {"limit IOC with take-profit and client id",
       with(spot(limit, buy, 1, R"({"tp_trigger_price": 110, "sl_trigger_price": "90", "sl_order_type": "Limit"})"),
            100.5, std::nullopt, " IOC ", " kw-1 "),
       R"({"category":"spot","symbol":"BTCUSDT","side":"Buy","orderType":"Limit","qty":"1","price":"100.5",)"
       R"("takeProfit":"110","tpOrderType":"Market","stopLoss":"90","slOrderType":"Limit","timeInForce":"IOC","orderLinkId":"kw-1"})"},
      {"market with take-profit, time in force never sent",
       with(spot(market, sell, 1, R"({"tp_trigger_price": 90})"), std::nullopt, std::nullopt, "GTC"),
       R"({"category":"spot","symbol":"BTCUSDT","side":"Sell","orderType":"Market","qty":"1","marketUnit":"baseCoin",)"
       R"("takeProfit":"90","tpOrderType":"Market"})"},
      {"conditional market, StopOrder by default",
       with(spot(marketStopLoss, sell, 1, R"({"tp_trigger_price": 110})"), std::nullopt, 95),
       R"({"category":"spot","symbol":"BTCUSDT","side":"Sell","orderType":"Market","qty":"1","marketUnit":"baseCoin",)"
       R"("orderFilter":"StopOrder","triggerPrice":"95"})"},
      {"conditional limit, tpslOrder, direction as text",
       with(spot(limitStopLoss, buy, 1, R"({"bybitSpotOrderFilter": " TPSLORDER ", "bybitTriggerDirection": "2"})"), 101,
            100, "GTC"),
       R"({"category":"spot","symbol":"BTCUSDT","side":"Buy","orderType":"Limit","qty":"1","price":"101",)"
       R"("orderFilter":"tpslOrder","triggerPrice":"100","triggerDirection":2,"timeInForce":"GTC"})"},
      {"a direction of 3 is no direction",
       with(spot(marketStopLoss, buy, 1, R"({"bybitTriggerDirection": 3})"), std::nullopt, 100),
       R"({"category":"spot","symbol":"BTCUSDT","side":"Buy","orderType":"Market","qty":"1","marketUnit":"baseCoin",)"
       R"("orderFilter":"StopOrder","triggerPrice":"100"})"},
  };
  for (const auto& c : cases) {
    const Value frame = bybit::buildSpotOrderFrame(c.request, "bybits1700000000123123", 1700000000123);
    EXPECT_EQ(frame.value("reqId"), Value("bybits1700000000123123")) << c.what;
    EXPECT_EQ(frame.value("op"), Value("order.create")) << c.what;
    EXPECT_EQ(frame.value("header"), parsed(R"({"X-BAPI-TIMESTAMP":"1700000000123","X-BAPI-RECV-WINDOW":"5000"})"))
        << c.what;
    ASSERT_TRUE(frame.value("args").isList()) << c.what;
    EXPECT_EQ(json::writeText(frame.value("args").asList().at(0)), QString::fromUtf8(c.order)) << c.what;
  }
}

TEST(BybitSpotOrderFrameTest, ALimitWithoutPriceOrAStopWithoutTriggerIsRefused) {
  const test::ScopedLocale english(kLocaleEnUs);
  const auto message = [](const OrderRequest& request) {
    try {
      bybit::buildSpotOrderFrame(request, "id", 1);
    } catch (const Error& error) {
      return error.text();
    }
    return QString();
  };
  EXPECT_EQ(message(with(spot(OrderTypeKind::limit, OrderSide::buy, 1), 0.0)), QStringLiteral("Bybit spot limit order is missing its price"));
  EXPECT_EQ(message(spot(OrderTypeKind::marketStopLoss, OrderSide::buy, 1)),
            QStringLiteral("Bybit spot take-profit/stop-loss order is missing its trigger price"));
}

TEST(BybitSpotOrderFrameTest, TheOrderValueIsWhatTheMinimumIsComparedWith) {
  EXPECT_DOUBLE_EQ(bybit::spotOrderValue(spot(OrderTypeKind::market, OrderSide::buy, 0.001,
                                              R"({"normalizedFromQuote": true, "normalizedOriginalQuantity": 50})")),
                   50);
  OrderRequest limit = with(spot(OrderTypeKind::limit, OrderSide::sell, 2), 10, 9);
  limit.referencePrice = 8;
  EXPECT_DOUBLE_EQ(bybit::spotOrderValue(limit), 20);
  limit.price = std::nullopt;
  EXPECT_DOUBLE_EQ(bybit::spotOrderValue(limit), 18);
  limit.triggerPrice = std::nullopt;
  EXPECT_DOUBLE_EQ(bybit::spotOrderValue(limit), 16);
  EXPECT_DOUBLE_EQ(bybit::spotOrderValue(spot(OrderTypeKind::market, OrderSide::sell, 2)), 0);
  EXPECT_EQ(bybit::spotRequestId(1700000000012), QStringLiteral("bybits170000000001212"));
}

TEST(BybitSpotOrderFrameTest, CancelsNameOneIdAndTheFilterOfAConditionalOrder) {
  // The labels are the interface's own, in its language.
  const test::ScopedLocale chinese(kLocaleZhCn);
  const struct {
    const char* row;
    const char* order;
  } cases[] = {
      {R"({"symbol": " btcusdt ", "orderId": "1", "clientOrderId": "c", "isPlan": true, "planType": "TAKE_PROFIT"})",
       R"({"category":"spot","symbol":"BTCUSDT","orderId":"1","orderFilter":"tpslOrder"})"},
      {R"({"symbol": "BTCUSDT", "orderId": "1", "isPlan": true, "planType": "STOP", "typeLabel": "计划市价"})",
       R"({"category":"spot","symbol":"BTCUSDT","orderId":"1","orderFilter":"StopOrder"})"},
      {R"({"symbol": "BTCUSDT", "orderId": "1", "planType": "STOP", "typeLabel": "止损限价"})",
       R"({"category":"spot","symbol":"BTCUSDT","orderId":"1","orderFilter":"tpslOrder"})"},
      {R"({"symbol": "BTCUSDT", "clientOrderId": " c-1 ", "isAlgo": true, "orderFilter": "StopOrder", "planType": "TAKE_PROFIT"})",
       R"({"category":"spot","symbol":"BTCUSDT","orderLinkId":"c-1","orderFilter":"StopOrder"})"},
      {R"({"symbol": "BTCUSDT", "orderId": "1", "orderFilter": "tpslOrder"})",
       R"({"category":"spot","symbol":"BTCUSDT","orderId":"1"})"},
  };
  for (const auto& c : cases) {
    const Value frame = bybit::buildSpotCancelFrame(bybit::spotCancelTarget(parsed(c.row)), "r", 5);
    EXPECT_EQ(frame.value("op"), Value("order.cancel")) << c.row;
    EXPECT_EQ(json::writeText(frame.value("args").asList().at(0)), QString::fromUtf8(c.order)) << c.row;
  }
}

TEST(BybitSpotOrderFrameTest, RefusalsReadAsBybitsCodeAndMessage) {
  const test::ScopedLocale english(kLocaleEnUs);
  EXPECT_EQ(bybit::spotReplyMessage(parsed(R"({"retCode": 170130, "retMsg": "Data sent for paramter is out of range"})")),
            QStringLiteral("Bybit error: 170130 Data sent for paramter is out of range"));
  EXPECT_EQ(bybit::spotReplyMessage(parsed(R"({"msg": "bad"})")), QStringLiteral("Bybit error: bad"));
  EXPECT_EQ(bybit::spotReplyMessage(parsed(R"({"retCode": null})")), QStringLiteral("Bybit spot order failed"));
  EXPECT_EQ(bybit::spotReplyMessage(parsed(R"("x")")), std::nullopt);
  EXPECT_EQ(bybit::spotRetCode(parsed(R"({"code": " 10002 "})")), 10002);
  // A code beyond an integer's range is no code.
  EXPECT_EQ(bybit::spotRetCode(parsed(R"({"retCode": 1e300})")), std::nullopt);
  EXPECT_EQ(bybit::spotRetCode(parsed(R"({"retCode": 170130.0})")), 170130);
}

// A refused stop order is sent again only with the direction Bybit names,
// under the filter it had; the account's refusals never are.
TEST(BybitSpotOrderFrameTest, AStopOrderIsResentOnlyWithTheDirectionBybitNames) {
  const OrderRequest stop = with(spot(OrderTypeKind::marketStopLoss, OrderSide::buy, 1,
                                      R"({"bybitSpotOrderFilter": "StopOrder", "liveReferencePrice": 90})"),
                                 std::nullopt, 100);
  const Value code = parsed(R"({"retCode": 170310})");
  const struct {
    const char* message;
    const Value* raw;
    std::optional<int> direction;
  } cases[] = {
      {"Bybit error: 170310 TriggerDirection invalid, expect rising", &code, 1},
      {"Bybit error: 170310 Expect Falling", &code, 2},
      {"Bybit error: 170310 Insufficient balance, expect rising", &code, std::nullopt},
      {"Bybit error: 170310 invalid orderFilter", &code, std::nullopt},  // no direction named: not resent
      {"订单响应超时（8s） expect rising", nullptr, std::nullopt},         // no answer from Bybit
  };
  const Value none;
  for (const auto& c : cases) {
    const std::optional<OrderRequest> retry =
        bybit::spotStopRetryRequest(stop, QString::fromUtf8(c.message), c.raw ? *c.raw : none);
    ASSERT_EQ(retry.has_value(), c.direction.has_value()) << c.message;
    if (!retry) continue;
    EXPECT_EQ(retry->extra.value("bybitTriggerDirection"), Value(*c.direction)) << c.message;
    EXPECT_EQ(bybit::spotStopOrderFilter(*retry), QStringLiteral("StopOrder")) << c.message;
  }
  // The direction sent already is not sent again; a plain order never is.
  OrderRequest sentRising = stop;
  sentRising.extra = parsed(R"({"bybitTriggerDirection": 1})");
  EXPECT_FALSE(bybit::spotStopRetryRequest(sentRising, "expect rising", code));
  EXPECT_FALSE(bybit::spotStopRetryRequest(spot(OrderTypeKind::market, OrderSide::buy, 1), "expect rising", code));
  EXPECT_TRUE(bybit::isRetriableSpotStopRefusal("whatever", parsed(R"({"retCode": 10001})")));
  EXPECT_FALSE(bybit::isRetriableSpotStopRefusal("whatever", parsed(R"({"retCode": 10005})")));
}

}  // namespace
}  // namespace kw
