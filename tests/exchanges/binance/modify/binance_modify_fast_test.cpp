// Binance's own price modify of an open order: which moves it takes, what it
// sends, what the lists show after it, and when cancel and resubmit may
// follow a failure.
#include "common/i18n/translation.h"
#include "exchanges/binance/modify/binance_modify_fixture.h"

namespace kw {
namespace {

using test::amendAnswer;
using test::awaitSync;
using test::kMoveAccountKey;
using test::moveRow;

Value errorReply(const Value& code, const QString& message, const char* messageKey = "msg") {
  return Value::object({{QStringLiteral("id"), QStringLiteral("ws-1")},
                        {QStringLiteral("status"), 400},
                        {QStringLiteral("error"),
                         Value::object({{QStringLiteral("code"), code}, {QString::fromLatin1(messageKey), message}})}});
}

TEST(BinanceModifyFallback, OnlyAFrameNeverSentOrAMethodTheExchangeRefusesGoesToCancelAndResubmit) {
  const struct {
    const char* name;
    LimitOrderAmendAnswer answer;
    bool fallback;
  } cases[] = {
      {"success", amendAnswer(true, OrderWsDelivery::answered, Value::object({{QStringLiteral("status"), 200}})),
       false},
      {"frame not sent, no message", amendAnswer(false, OrderWsDelivery::notSent), true},
      // The adapters' own texts name no keyword; the delivery record decides.
      {"no order socket address",
       amendAnswer(false, OrderWsDelivery::notSent, std::nullopt, std::nullopt,
                   QStringLiteral("未配置订单 WS 地址（spot）")),
       true},
      {"unknown method", amendAnswer(false, OrderWsDelivery::answered, errorReply(-1000, "Unknown method")), true},
      {"UNKNOWN METHOD in capitals",
       amendAnswer(false, OrderWsDelivery::answered,
                   errorReply(QStringLiteral("-1000"), "UNKNOWN METHOD: order.modify")),
       true},
      {"not supported under \"message\"",
       amendAnswer(false, OrderWsDelivery::answered, errorReply(-1002, "Method not supported", "message")), true},
      {"unknown variant",
       amendAnswer(false, OrderWsDelivery::answered, errorReply(-1, "unknown variant `order.modify`")), true},
      {"a price that would match at once",
       amendAnswer(false, OrderWsDelivery::answered, errorReply(-2021, "Order would immediately trigger.")), false},
      {"the phrase outside the error map",
       amendAnswer(
           false, OrderWsDelivery::answered,
           Value::object({{QStringLiteral("status"), 400}, {QStringLiteral("msg"), QStringLiteral("unknown method")}}),
           std::nullopt, QStringLiteral("unknown method")),
       false},
      // The exchange may hold the change: the adapter settles it, nothing is resent.
      {"sent, never answered",
       amendAnswer(false, OrderWsDelivery::sentUnanswered, std::nullopt, std::nullopt,
                   QStringLiteral("订单响应超时（8s）")),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BinanceModifyPaths::shouldFallbackToGenericLimitModifyWsFailure(c.answer), c.fallback);
  }
}

TEST(BinanceModifyResultRow, TheOrderAsItStandsAfterTheModify) {
  const Value order = Value::object({{QStringLiteral("orderId"), 22}});
  const Value futuresResult = Value::object({{QStringLiteral("orderId"), 11}});
  const struct {
    const char* name;
    Value reply;
    bool isFutures;
    Value row;
  } cases[] = {
      {"futures result", Value::object({{QStringLiteral("result"), futuresResult}}), true, futuresResult},
      {"futures ignore a replacement",
       Value::object({{QStringLiteral("result"), Value::object({{QStringLiteral("newOrderResponse"), order}})}}), true,
       Value::object({{QStringLiteral("newOrderResponse"), order}})},
      {"spot replacement",
       Value::object({{QStringLiteral("result"), Value::object({{QStringLiteral("newOrderResponse"), order}})}}), false,
       order},
      {"spot without one", Value::object({{QStringLiteral("result"), futuresResult}}), false, futuresResult},
      {"result not a map", Value::object({{QStringLiteral("result"), QStringLiteral("ok")}}), false, Value::map()},
      {"reply not a map", Value(QStringLiteral("ok")), true, Value::map()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BinanceModifyPaths::extractBinanceWsModifyResultRow(c.reply, c.isFutures), c.row);
  }
}

class BinanceFastModifyTest : public test::BinanceMoveFixture {
 protected:
  TradeLineFastPathResult move(const TradeLineLimitModifyContext& c) {
    return awaitSync(paths().tryBinanceFastModifyTradeLineLimitOrder(c));
  }
  static Value futuresLimit(std::initializer_list<std::pair<QString, Value>> extra = {}) {
    Value row = moveRow({{QStringLiteral("orderId"), QStringLiteral("11")},
                         {QStringLiteral("clientOrderId"), QStringLiteral("c-11")},
                         {QStringLiteral("type"), QStringLiteral("LIMIT")},
                         {QStringLiteral("side"), QStringLiteral("BUY")},
                         {QStringLiteral("positionSide"), QStringLiteral("LONG")},
                         {QStringLiteral("price"), 100.0},
                         {QStringLiteral("baseQty"), 0.5},
                         {QStringLiteral("qty"), 50.0},
                         {QStringLiteral("status"), QStringLiteral("NEW")},
                         {QStringLiteral("time"), 1'600'000'000'000LL},
                         {QStringLiteral("productType"), QStringLiteral("USDT-FUTURES")}});
    for (const auto& [key, value] : extra) row.insert(key, value);
    return row;
  }
  static Value spotLimit(std::initializer_list<std::pair<QString, Value>> extra = {}) {
    Value row = moveRow({{QStringLiteral("orderId"), QStringLiteral("21")},
                         {QStringLiteral("clientOrderId"), QStringLiteral("c-21")},
                         {QStringLiteral("type"), QStringLiteral("LIMIT")},
                         {QStringLiteral("side"), QStringLiteral("SELL")},
                         {QStringLiteral("price"), 100.0},
                         {QStringLiteral("qty"), 2.0},
                         {QStringLiteral("orderListId"), -1},
                         {QStringLiteral("time"), 1'600'000'000'000LL}});
    for (const auto& [key, value] : extra) row.insert(key, value);
    return row;
  }
};

TEST_F(BinanceFastModifyTest, RoutesEachRowToItsRoad) {
  enum class Road { none, list, socket };
  const Value member = moveRow({{QStringLiteral("orderId"), QStringLiteral("31")}});
  const struct {
    const char* name;
    Value row;
    bool isFutures;
    bool spotTriggerMain;
    const char* platformUpper;
    Road road;
  } cases[] = {
      {"another exchange", spotLimit(), false, false, "OKX", Road::none},
      {"spot trigger main order", spotLimit({{QStringLiteral("type"), QStringLiteral("STOP_LOSS_LIMIT")}}), false, true,
       "BINANCE", Road::none},
      {"list id -1", spotLimit(), false, false, "BINANCE", Road::socket},
      {"list id \"0\"", spotLimit({{QStringLiteral("orderListId"), QStringLiteral("0")}}), false, false, "BINANCE",
       Road::socket},
      {"a real list id", spotLimit({{QStringLiteral("orderListId"), QStringLiteral(" 12345 ")}}), false, false,
       "BINANCE", Road::list},
      {"a list client id", spotLimit({{QStringLiteral("listClientOrderId"), QStringLiteral("jv_list")}}), false, false,
       "BINANCE", Road::list},
      {"grouped members without ids", spotLimit({{QStringLiteral("groupedOrders"), Value(ValueList{member})}}), false,
       false, "BINANCE", Road::list},
      {"an empty member list", spotLimit({{QStringLiteral("groupedOrders"), Value::list()}}), false, false, "BINANCE",
       Road::socket},
      {"futures never a list", futuresLimit({{QStringLiteral("orderListId"), 12345}}), true, false, "BINANCE",
       Road::socket},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    futures->amends.clear();
    spot->amends.clear();
    adapterOf(c.isFutures).amendAnswer = amendAnswer(true, OrderWsDelivery::answered, Value::object({{"status", 200}}));
    TradeLineLimitModifyContext ctx = context(c.row, c.isFutures, 101);
    ctx.platformUpper = QString::fromLatin1(c.platformUpper);
    ctx.isBinanceSpotTriggerMain = c.spotTriggerMain;

    const TradeLineFastPathResult result = move(ctx);

    EXPECT_EQ(result.handled, c.road != Road::none);
    EXPECT_EQ(adapterOf(c.isFutures).amends.size(), c.road == Road::socket ? 1u : 0u);
    if (c.road == Road::list) {
      // The list's own replacement answered; its failure is final.
      ASSERT_TRUE(result.result);
      EXPECT_FALSE(result.result->success);
      EXPECT_EQ(diagnostics.count(QStringLiteral("[TradeLine][modify][binance-spot-order-list] resp=")), 1);
      diagnostics.clear();
    }
  }
}

TEST_F(BinanceFastModifyTest, SendsTheOrdersIdentityPriceAndQuantity) {
  const struct {
    const char* name;
    Value row;
    bool isFutures;
    const char* orderId;
    const char* clientOrderId;
    const char* positionSide;
    const char* timeInForce;
    double quantity;
  } cases[] = {
      {"futures keeps its total", futuresLimit({{QStringLiteral("executedQty"), 0.2}}), true, "11", "c-11", "LONG", "",
       0.5},
      {"futures by ordId and clOrdId",
       futuresLimit({{QStringLiteral("orderId"), QStringLiteral(" ")},
                     {QStringLiteral("clientOrderId"), Value()},
                     {QStringLiteral("ordId"), QStringLiteral(" 12 ")},
                     {QStringLiteral("clOrdId"), QStringLiteral("c-12")}}),
       true, "12", "c-12", "LONG", "", 0.5},
      {"spot whole", spotLimit(), false, "21", "c-21", "", "GTC", 2.0},
      // A cancel-replace places a new order: only what is still open.
      {"spot partly filled", spotLimit({{QStringLiteral("executedQty"), QStringLiteral("0.5")}}), false, "21", "c-21",
       "", "GTC", 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingBinanceMoveAdapter& adapter = adapterOf(c.isFutures);
    adapter.amends.clear();
    adapter.amendAnswer = amendAnswer(false, OrderWsDelivery::answered, errorReply(-2010, "rejected"));

    move(context(c.row, c.isFutures, 101.5));

    ASSERT_EQ(adapter.amends.size(), 1u);
    const LimitOrderAmend& sent = adapter.amends.front();
    EXPECT_EQ(sent.symbol, QStringLiteral("BTCUSDT"));
    EXPECT_EQ(sent.orderId, QString::fromLatin1(c.orderId));
    EXPECT_EQ(sent.clientOrderId, QString::fromLatin1(c.clientOrderId));
    EXPECT_EQ(sent.positionSide, QString::fromLatin1(c.positionSide));
    EXPECT_EQ(sent.timeInForce, QString::fromLatin1(c.timeInForce));
    EXPECT_EQ(sent.side, c.isFutures ? OrderSide::buy : OrderSide::sell);
    EXPECT_DOUBLE_EQ(sent.price, 101.5);
    EXPECT_DOUBLE_EQ(sent.quantity, c.quantity);
    EXPECT_EQ(adapter.accountKeys.back(), kMoveAccountKey);
  }
}

TEST_F(BinanceFastModifyTest, AConfirmedModifyShowsTheSentPriceAtOnce) {
  const Value futuresResult = Value::object({{QStringLiteral("orderId"), 11},
                                             {QStringLiteral("origQty"), QStringLiteral("0.4")},
                                             {QStringLiteral("status"), QStringLiteral("NEW")},
                                             {QStringLiteral("updateTime"), 1'700'000'000'500LL}});
  const Value spotReplacement = Value::object(
      {{QStringLiteral("cancelResult"), QStringLiteral("SUCCESS")},
       {QStringLiteral("newOrderResponse"), Value::object({{QStringLiteral("orderId"), 22},
                                                           {QStringLiteral("clientOrderId"), QStringLiteral("c-21")},
                                                           {QStringLiteral("origQty"), QStringLiteral("2.00000000")},
                                                           {QStringLiteral("transactTime"), 1'700'000'000'700LL},
                                                           {QStringLiteral("status"), QStringLiteral("NEW")}})}});
  const auto reply = [](const Value& result) {
    return Value::object({{QStringLiteral("id"), QStringLiteral("ws-1")},
                          {QStringLiteral("status"), 200},
                          {QStringLiteral("result"), result}});
  };
  const struct {
    const char* name;
    bool isFutures;
    Value row;
    Value reply;
    std::optional<double> sentPrice;
    double shown;
    const char* orderId;  // of the one row listed afterwards
    double baseQty;       // futures
    Value qty;
    const char* status;
    qint64 time;
  } cases[] = {
      {"futures at the tick", true, futuresLimit(), reply(futuresResult), 200.0, 200.0, "11", 0.4, 80.0, "NEW",
       1'700'000'000'500LL},
      {"futures, price unsaid", true, futuresLimit(), reply(Value::object({{QStringLiteral("orderId"), 11}})),
       std::nullopt, 200.3, "11", 0.5, 0.5 * 200.3, "NEW", 1'700'000'000'000LL},
      {"spot replaced by a new order", false, spotLimit(), reply(spotReplacement), 99.9, 99.9, "22", 0,
       QStringLiteral("2.00000000"), "NEW", 1'700'000'000'700LL},
      {"spot without new ids stays in place", false, spotLimit({{QStringLiteral("status"), Value()}}),
       reply(Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}})), 99.9, 99.9, "21", 0, 2.0, "NEW",
       1'700'000'000'000LL},
      {"spot keeps the listed status", false,
       spotLimit({{QStringLiteral("status"), QStringLiteral("PARTIALLY_FILLED")}}), reply(Value::map()), 99.9, 99.9,
       "21", 0, 2.0, "PARTIALLY_FILLED", 1'700'000'000'000LL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Value other = moveRow({{QStringLiteral("orderId"), QStringLiteral("5")},
                                 {QStringLiteral("price"), 7.0},
                                 {QStringLiteral("accountKey"), QStringLiteral("id:2")}});
    ObservableList<Value>& list = listOf(c.isFutures);
    list.assign({other, c.row});
    adapterOf(c.isFutures).amendAnswer = amendAnswer(true, OrderWsDelivery::answered, c.reply, c.sentPrice);

    const TradeLineFastPathResult result = move(context(c.row, c.isFutures, 200.3));

    ASSERT_TRUE(result.handled && result.result && result.result->success);
    EXPECT_EQ(result.result->raw->value(QStringLiteral("__localNewPrice")), Value(c.shown));
    EXPECT_EQ(service.latestWsOpenOrderUpdateAt(kMoveAccountKey), time->nowMs());
    const auto remembered = service.recentAmendedOpenOrderPrice(OrderRows::openOrderKey(kMoveAccountKey, c.row));
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->price, c.shown);
    const ValueList rows = OrderService::currentAccountOrders(list, kMoveAccountKey);
    ASSERT_EQ(rows.size(), 1u);
    const Value& row = rows.front();
    EXPECT_EQ(OrderRows::text(row.value(QStringLiteral("orderId"))), QString::fromLatin1(c.orderId));
    for (const char* key : {"price", "orderPrice", "orderPx", "ordPx", "px"}) {
      EXPECT_EQ(row.value(QString::fromLatin1(key)), Value(c.shown)) << key;
    }
    EXPECT_EQ(row.value(QStringLiteral("status")), Value(QString::fromLatin1(c.status)));
    EXPECT_EQ(row.value(QStringLiteral("timeInForce")), Value(QStringLiteral("GTC")));
    EXPECT_EQ(OrderRows::toDouble(row.value(QStringLiteral("updateTime"))), static_cast<double>(c.time));
    if (c.isFutures) {
      EXPECT_DOUBLE_EQ(OrderRows::toDouble(row.value(QStringLiteral("baseQty"))), c.baseQty);
      EXPECT_DOUBLE_EQ(OrderRows::toDouble(row.value(QStringLiteral("qty"))), c.qty.toDouble());
    } else {
      EXPECT_EQ(row.value(QStringLiteral("qty")), c.qty);
    }
    EXPECT_EQ(OrderService::currentAccountOrders(list, QStringLiteral("id:2")).size(), 1u);
  }
}

TEST_F(BinanceFastModifyTest, FailuresChangeNoRowAndOnlyAnUnsentFrameFallsBack) {
  const struct {
    const char* name;
    LimitOrderAmendAnswer answer;
    bool handled;
  } cases[] = {
      {"refused by the exchange",
       amendAnswer(false, OrderWsDelivery::answered, errorReply(-2021, "Order would immediately trigger."),
                   std::nullopt, QStringLiteral("Order would immediately trigger.")),
       true},
      {"unknown method", amendAnswer(false, OrderWsDelivery::answered, errorReply(-1000, "Unknown method")), false},
      {"timed out",
       amendAnswer(false, OrderWsDelivery::sentUnanswered, std::nullopt, std::nullopt,
                   QStringLiteral("订单响应超时（8s）")),
       true},
      {"not sent", amendAnswer(false, OrderWsDelivery::notSent), false},
  };
  const Value row = futuresLimit();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.futuresOpenOrders.assign({row});
    futures->amendAnswer = c.answer;
    diagnostics.clear();

    const TradeLineFastPathResult result = move(context(row, true, 120));

    EXPECT_EQ(result.handled, c.handled);
    if (c.handled) {
      ASSERT_TRUE(result.result);
      EXPECT_EQ(*result.result, c.answer.result);
    }
    EXPECT_EQ(diagnostics.count(QStringLiteral("[Binance][WS][modify-limit][fallback] resp=")), c.handled ? 0 : 1);
    EXPECT_EQ(service.futuresOpenOrders.items(), std::vector<Value>{row});
    EXPECT_FALSE(service.recentAmendedOpenOrderPrice(OrderRows::openOrderKey(kMoveAccountKey, row)));
  }
}

TEST_F(BinanceFastModifyTest, WithoutTheMarketsModifyTheMoveEndsWithAnAdapterFailure) {
  const struct {
    const char* name;
    bool isFutures;
    bool registered;
    const char* code;
    const char* message;
  } cases[] = {
      {"no futures adapter", true, false, "binance-futures-adapter-missing", "Binance futures adapter is unavailable"},
      {"futures adapter without the request", true, true, "binance-futures-adapter-missing",
       "Binance futures adapter is unavailable"},
      {"no spot adapter", false, false, "binance-spot-adapter-missing", "Binance spot adapter is unavailable"},
      {"spot adapter without the request", false, true, "binance-spot-adapter-missing",
       "Binance spot adapter is unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OrderService bare;
    if (c.registered) {
      bare.registerAdapter(c.isFutures ? OrderService::AdapterPtr(futures) : OrderService::AdapterPtr(spot),
                           c.isFutures ? OrderMarketType::futures : OrderMarketType::spot);
    }
    adapterOf(c.isFutures).amendAnswer.reset();
    const Value row = c.isFutures ? futuresLimit() : spotLimit();

    const TradeLineFastPathResult result =
        awaitSync(test::binancePathsOf(bare).tryBinanceFastModifyTradeLineLimitOrder(context(row, c.isFutures, 101)));

    ASSERT_TRUE(result.handled && result.result);
    EXPECT_FALSE(result.result->success);
    EXPECT_EQ(result.result->requestId, QString::fromLatin1(c.code));
    EXPECT_EQ(result.result->platform, QStringLiteral("Binance"));
    EXPECT_EQ(result.result->message, QString::fromLatin1(c.message));
  }
}

TEST_F(BinanceFastModifyTest, AnOrderListMoveNeedsItsAccount) {
  const OrderResult result = awaitSync(paths().modifyBinanceSpotOpenOrderPriceByAccountKey(
      QStringLiteral("id:404"), spotLimit({{QStringLiteral("orderListId"), 7}}), QStringLiteral("BTCUSDT"), 101));
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.requestId, QStringLiteral("account-not-found"));
  EXPECT_EQ(result.message, tr(QStringLiteral("account_not_found")));
  EXPECT_TRUE(result.platform.isEmpty());
}

}  // namespace
}  // namespace kw
