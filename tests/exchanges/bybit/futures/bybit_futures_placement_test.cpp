#include "exchanges/bybit/futures/bybit_futures_adapter_test.h"
#include "common/i18n/translation.h"
#include "exchanges/bybit/futures/bybit_order_write.h"
#include "foundation/json_writer.h"
#include "exchanges/bybit/spot/bybit_spot_adapter.h"
#include "services/platform/unavailable_order_adapter.h"

#include <gtest/gtest.h>

#include <functional>

// Placement of linear and inverse orders: the order object per kind, the
// refusals before anything leaves, leverage once, the trigger direction
// retry, and what each fault on the way leaves on the imitation's book.
namespace kw::test {
namespace {

class BybitFuturesPlacementTest : public BybitFuturesAdapterTest {};

QString field(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isDouble()) return QString::number(value.toDouble());
  if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return value.toString();
}

TEST_F(BybitFuturesPlacementTest, EachKindReachesTheBookOnceInBybitsForm) {
  struct Case {
    const char* name;
    std::function<OrderRequest()> make;
    std::vector<std::pair<const char*, const char*>> sent;  // "" : the key is absent
    const char* status;
  };
  const auto with = [](OrderRequest r, std::initializer_list<std::pair<QString, Value>> extra) {
    return r.copyWith({.extra = Value::object(extra)});
  };
  const Case cases[] = {
      {"market buy, floored to the step",
       [&] { return request(OrderTypeKind::market, OrderSide::buy, 0.0125, QStringLiteral("c-market")); },
       {{"category", "linear"}, {"side", "Buy"}, {"orderType", "Market"}, {"qty", "0.012"}, {"price", ""},
        {"orderLinkId", "c-market"}, {"positionIdx", ""}, {"reduceOnly", ""}},
       "Filled"},
      {"limit sell, price floored to the tick, time in force, hedge side",
       [&] {
         OrderRequest r = with(request(OrderTypeKind::limit, OrderSide::sell, 2, QStringLiteral("c-limit")),
                               {{QStringLiteral("positionSide"), QStringLiteral("short")}});
         r.price = 60000.123;
         r.timeInForce = QStringLiteral("PostOnly");
         return r;
       },
       {{"orderType", "Limit"}, {"qty", "2"}, {"price", "60000.1"}, {"timeInForce", "PostOnly"}, {"positionIdx", "2"}},
       "New"},
      {"market stop above the reference, take-profit and stop-loss by the mark",
       [&] {
         OrderRequest r = with(request(OrderTypeKind::marketStopLoss, OrderSide::buy, 0.01, QStringLiteral("c-stop")),
                               {{QStringLiteral("tp_trigger_price"), QStringLiteral("70000")},
                                {QStringLiteral("sl_trigger_price"), 50000.5},
                                {QStringLiteral("triggerPriceType"), QStringLiteral("MARK")}});
         r.referencePrice = 100;
         r.triggerPrice = 100;
         return r;
       },
       {{"orderType", "Market"}, {"triggerPrice", "100"}, {"triggerDirection", "1"}, {"triggerBy", "MarkPrice"},
        {"tpslMode", "Full"}, {"takeProfit", "70000"}, {"tpTriggerBy", "MarkPrice"}, {"stopLoss", "50000.5"}},
       "Untriggered"},
      {"limit stop below the reference, reduce-only raised to the step",
       [&] {
         OrderRequest r = request(OrderTypeKind::limitStopLoss, OrderSide::sell, 0.0125, QStringLiteral("c-lstop"));
         r.referencePrice = 100;
         r.triggerPrice = 99.5;
         r.price = 99;
         r.reduceOnly = true;
         return r;
       },
       {{"orderType", "Limit"}, {"qty", "0.013"}, {"triggerPrice", "99.5"}, {"triggerDirection", "2"},
        {"triggerBy", "LastPrice"}, {"reduceOnly", "true"}, {"tpslMode", ""}},
       "Untriggered"},
      {"a close: reduce-only market, done once Bybit shows it filled",
       [&] {
         OrderRequest r = request(OrderTypeKind::market, OrderSide::sell, 0.0125, QStringLiteral("c-close"));
         r.reduceOnly = true;
         return r;
       },
       {{"orderType", "Market"}, {"qty", "0.013"}, {"reduceOnly", "true"}},
       "Filled"},
      {"inverse in quote units becomes contracts",
       [&] {
         OrderRequest r = request(OrderTypeKind::market, OrderSide::sell, 500, QStringLiteral("c-inverse"));
         r.symbol = QStringLiteral("BTCUSD");
         r.mode = QStringLiteral("COIN");
         r.quantityUnit = OrderQuantityUnit::quote;
         return r;
       },
       {{"category", "inverse"}, {"symbol", "BTCUSD"}, {"qty", "500"}},
       "Filled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OrderRequest r = c.make();
    const OrderResult result = submit(r);
    ASSERT_TRUE(result.success) << text(result.message).toStdString();
    EXPECT_EQ(result.platform, u"ByBit");
    EXPECT_TRUE(result.requestId.startsWith(u"ByBit-"));
    const QJsonObject args = lastOrderArgs();
    for (const auto& [key, value] : c.sent) {
      if (*value == '\0') {
        EXPECT_FALSE(args.contains(QLatin1String(key))) << key;
      } else {
        EXPECT_EQ(field(args, key), QLatin1String(value)) << key;
      }
    }
    const QString linkId = *r.clientOrderId;
    EXPECT_EQ(trade.countByLinkId(kKey, linkId), 1);
    EXPECT_EQ(trade.orderByLinkId(kKey, linkId)->value("orderStatus").toString(), QLatin1String(c.status));
    EXPECT_EQ(result.raw->value("data").value("orderLinkId").toString(), linkId);
    EXPECT_EQ(result.raw->value("normalizedQuantity").toDouble(), field(args, "qty").toDouble());
  }
  EXPECT_EQ(trade.restPlacements(), 0);
  EXPECT_EQ(trade.acceptedLogins(), 1);
  // Without a client id the adapter names the order itself.
  const OrderResult unnamed = submit(request(OrderTypeKind::market, OrderSide::buy, 0.01));
  ASSERT_TRUE(unnamed.success);
  const QString made = field(lastOrderArgs(), "orderLinkId");
  EXPECT_TRUE(made.startsWith(u"kw-")) << made.toStdString();
  EXPECT_LE(made.size(), 36);
  EXPECT_EQ(trade.countByLinkId(kKey, made), 1);
  EXPECT_NE(lineStarting(QStringLiteral("[Bybit][Futures][submit][meta]")).indexOf(u"source=cache"), -1);
}

TEST_F(BybitFuturesPlacementTest, RefusalsBeforeSendingSendNothing) {
  OrderRequest spot = request(OrderTypeKind::market, OrderSide::buy, 1);
  spot.marketType = OrderMarketType::spot;
  OrderRequest tiny = request(OrderTypeKind::market, OrderSide::buy, 0.0004);
  OrderRequest noPrice = request(OrderTypeKind::limit, OrderSide::buy, 0.01);
  OrderRequest noTrigger = request(OrderTypeKind::marketStopLoss, OrderSide::buy, 0.01);
  const struct {
    const char* name;
    OrderRequest r;
    const char* message;
  } cases[] = {
      {"spot", spot, "Bybit adapter only supports futures requests"},
      {"below the minimum", tiny, "Quantity precision is invalid, please adjust the order quantity"},
      {"limit without a price", noPrice, "Bybit limit order is missing its price"},
      {"stop without a trigger", noTrigger, "Bybit take-profit/stop-loss order is missing its trigger price"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OrderResult result = submit(c.r);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(text(result.message), QString::fromUtf8(c.message));
  }
  EXPECT_TRUE(trade.opFrames().isEmpty());
  EXPECT_EQ(trade.restPlacements(), 0);
  EXPECT_TRUE(account.orders(kKey).isEmpty());
}

TEST_F(BybitFuturesPlacementTest, FaultsNeverLeaveTwoOrdersForOneRequest) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    bool success;
    int held;
    int rest;
    const char* message;
  };
  const auto onSocket = [this](BybitTradeFault fault, int retCode = 0, const char* retMsg = "") {
    return [this, fault, retCode, retMsg] {
      trade.faultNextOp(QStringLiteral("order.create"), fault, 1, retCode, QString::fromUtf8(retMsg));
    };
  };
  const Case cases[] = {
      {"dropped before the frame", onSocket(BybitTradeFault::dropBeforeFrame), false, 0, 0,
       "Bybit did not confirm order c-%1 and it was not resent; check the open orders"},
      {"dropped after the frame", onSocket(BybitTradeFault::dropAfterFrame), true, 1, 0, ""},
      {"reply withheld", onSocket(BybitTradeFault::withholdReply), true, 1, 0, ""},
      {"reply without its id", onSocket(BybitTradeFault::idlessReply), true, 1, 0, ""},
      {"malformed frame instead of the reply", onSocket(BybitTradeFault::malformedOnly), true, 1, 0, ""},
      {"refused", onSocket(BybitTradeFault::refuse, 110007, "ab not enough for new order"), false, 0, 0,
       "ab not enough for new order"},
      {"op not taken by the socket", onSocket(BybitTradeFault::opNotOffered), true, 1, 1, ""},
      {"REST answer lost after the placement",
       [this] {
         trade.faultNextOp(QStringLiteral("order.create"), BybitTradeFault::opNotOffered);
         trade.placeThenAnswer(HttpAnswer::dropped());
       },
       true, 1, 1, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString linkId = QStringLiteral("c-%1").arg(++n);
    const int restBefore = trade.restPlacements();
    c.fault();
    const OrderResult result = submit(request(OrderTypeKind::limit, OrderSide::buy, 0.01, linkId).copyWith({.price = 60000}));
    EXPECT_EQ(result.success, c.success) << text(result.message).toStdString();
    EXPECT_EQ(trade.countByLinkId(kKey, linkId), c.held);
    EXPECT_EQ(trade.restPlacements() - restBefore, c.rest);
    if (!c.success) {
      const QString expected = QString::fromUtf8(c.message);
      EXPECT_EQ(text(result.message), expected.contains(u"%1") ? expected.arg(n) : expected);
    } else {
      // Each success names the order the book holds.
      const QString named = result.raw->value("orderLinkId").toString() + result.raw->value("data").value("orderLinkId").toString() +
                            result.raw->value("result").value("orderLinkId").toString();
      EXPECT_EQ(named, linkId);
    }
  }
}

TEST_F(BybitFuturesPlacementTest, ACallersIdOutsideBybitsRuleGoesFittedAndIsLookedUpByIt) {
  // Over 36 characters: the reply lost after the frame, so only the look-up
  // by the id sent can tell.
  const QString given = QStringLiteral("zqb_a1b2c3d4_") + QString(30, u'x') + QStringLiteral("_1");
  trade.faultNextOp(QStringLiteral("order.create"), BybitTradeFault::dropAfterFrame);
  const OrderResult placed = submit(request(OrderTypeKind::limit, OrderSide::buy, 0.01, given).copyWith({.price = 60000}));
  ASSERT_TRUE(placed.success) << text(placed.message).toStdString();
  const QString sent = field(lastOrderArgs(), "orderLinkId");
  EXPECT_EQ(sent, bybit::fitLinkId(given, {}));
  EXPECT_EQ(sent.size(), 36);
  EXPECT_EQ(trade.countByLinkId(kKey, sent), 1);
  EXPECT_EQ(placed.raw->value("clientOrderId").toString(), sent);
  // Characters Bybit refuses are left out; a second id of the same start
  // is another order.
  const OrderResult other = submit(request(OrderTypeKind::market, OrderSide::buy, 0.01, QStringLiteral("grid#1 @2")));
  ASSERT_TRUE(other.success) << text(other.message).toStdString();
  EXPECT_EQ(field(lastOrderArgs(), "orderLinkId"), u"grid12");
  const QString second = QStringLiteral("zqb_a1b2c3d4_") + QString(30, u'x') + QStringLiteral("_2");
  ASSERT_TRUE(submit(request(OrderTypeKind::market, OrderSide::buy, 0.01, second)).success);
  EXPECT_NE(field(lastOrderArgs(), "orderLinkId"), sent);
}

TEST_F(BybitFuturesPlacementTest, AnUnreachableSocketPlacesOverRestOnce) {
  ScopedEnv nowhere("KWELT_ENDPOINT_BYBIT_FUTURES_ORDER_WS", bybit.sockets().url(u"/v5/nowhere").toString().toUtf8());
  const OrderResult placed = submit(request(OrderTypeKind::market, OrderSide::buy, 0.01, QStringLiteral("c-rest")));
  ASSERT_TRUE(placed.success) << text(placed.message).toStdString();
  EXPECT_EQ(trade.restPlacements(), 1);
  EXPECT_EQ(trade.countByLinkId(kKey, QStringLiteral("c-rest")), 1);
  EXPECT_EQ(placed.raw->value("result").value("orderLinkId").toString(), u"c-rest");
  // A resend of a held id meets Bybit's duplicate refusal: settled by a
  // look-up, never placed twice.
  const OrderResult again = submit(request(OrderTypeKind::market, OrderSide::buy, 0.01, QStringLiteral("c-rest")));
  EXPECT_TRUE(again.success) << text(again.message).toStdString();
  EXPECT_EQ(trade.countByLinkId(kKey, QStringLiteral("c-rest")), 1);
  EXPECT_EQ(again.raw->value("orderLinkId").toString(), u"c-rest");
  // The id held by an order of the other side is that order's: a refusal.
  const OrderResult other = submit(request(OrderTypeKind::market, OrderSide::sell, 0.01, QStringLiteral("c-rest")));
  EXPECT_FALSE(other.success);
  EXPECT_EQ(text(other.message), tr(QStringLiteral("order_client_id_held_by_another_order"),
                                    {{QStringLiteral("clientOrderId"), QStringLiteral("c-rest")}}));
  EXPECT_EQ(trade.countByLinkId(kKey, QStringLiteral("c-rest")), 1);
}

TEST_F(BybitFuturesPlacementTest, LeverageIsSetOncePerSymbolAndAgainAfterAWarmUpOrARefusal) {
  const auto levered = [&](const char* clientId, bool reduceOnly = false) {
    OrderRequest r = request(OrderTypeKind::market, OrderSide::buy, 0.01, QString::fromLatin1(clientId))
                         .copyWith({.extra = Value::object({{QStringLiteral("lever"), QStringLiteral("10")}})});
    if (reduceOnly) r.reduceOnly = true;
    return submit(r);
  };
  const QString path = QStringLiteral("/v5/position/set-leverage");
  EXPECT_TRUE(levered("l1").success);
  EXPECT_TRUE(levered("l2").success);
  EXPECT_TRUE(levered("l3", true).success);
  EXPECT_EQ(signedCallsTo(path), 1);
  EXPECT_EQ(account.leverage(kKey, QStringLiteral("linear"), QStringLiteral("BTCUSDT")), u"10");
  // A warm-up forgets it: Bybit's "not modified" counts as set.
  run(adapter->warmupConnection(orderAccount, OrderMarketType::futures));
  EXPECT_TRUE(levered("l4").success);
  EXPECT_EQ(signedCallsTo(path), 2);
  // An order refused for its leverage sets it again next time.
  trade.faultNextOp(QStringLiteral("order.create"), BybitTradeFault::refuse, 1, 110013,
                    QStringLiteral("cannot set leverage which is higher than the risk limit"));
  EXPECT_FALSE(levered("l5").success);
  EXPECT_TRUE(levered("l6").success);
  EXPECT_EQ(signedCallsTo(path), 3);
}

TEST_F(BybitFuturesPlacementTest, AWrongTriggerSideIsSentOnceMoreWithTheNamedDirection) {
  trade.setLastPrice(QStringLiteral("BTCUSDT"), 100);
  trade.faultNextOp(QStringLiteral("order.create"), BybitTradeFault::refuse, 1, 110092,
                    QStringLiteral("expect Rising, but trigger_price[101] <= current[100]??LastPrice"));
  OrderRequest r = request(OrderTypeKind::marketStopLoss, OrderSide::sell, 0.01, QStringLiteral("c-dir"))
                       .copyWith({.extra = Value::object({{QStringLiteral("bybitTriggerDirection"), QStringLiteral("2")}})});
  r.triggerPrice = 101;
  const OrderResult result = submit(r);
  ASSERT_TRUE(result.success) << text(result.message).toStdString();
  ASSERT_EQ(trade.opFrames().size(), 2);
  const QJsonObject first = QJsonDocument::fromJson(trade.opFrames().at(0)).object();
  const QJsonObject second = QJsonDocument::fromJson(trade.opFrames().at(1)).object();
  EXPECT_EQ(first.value("reqId"), second.value("reqId"));
  EXPECT_EQ(first.value("args").toArray().at(0).toObject().value("triggerDirection").toInt(), 2);
  EXPECT_EQ(second.value("args").toArray().at(0).toObject().value("triggerDirection").toInt(), 1);
  EXPECT_EQ(trade.countByLinkId(kKey, QStringLiteral("c-dir")), 1);
}

TEST_F(BybitFuturesPlacementTest, StartUpInstallsTheContractAndSpotAdapters) {
  const TradePlatformRegistration registration = ByBitService::platformRegistration();
  EXPECT_NE(std::dynamic_pointer_cast<BybitFuturesAdapter>(registration.futuresAdapter()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<BybitSpotAdapter>(registration.spotAdapter()), nullptr);
  EXPECT_EQ(registration.service(), service);
}

}  // namespace
}  // namespace kw::test
