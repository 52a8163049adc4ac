#include "exchanges/htx/futures/htx_futures_adapter.h"
#include "common/i18n/translation.h"
#include "exchanges/htx/htx_service.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "services/platform/unavailable_trade_platform_service.h"
#include "services/transport/web_socket_service.h"
#include "support/htx/htx_imitation_orders.h"
#include "support/htx/htx_signed_test.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace kw {
namespace {

using test::HttpAnswer;
using test::HtxImitationOrders;

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

// Swap orders of one account through the adapter against the imitation's
// book: BTC-USDT, 0.001 BTC a contract, tick 0.1.
class HtxSwapOrdersTest : public test::HtxSignedTest {
 protected:
  void SetUp() override {
    HtxSignedTest::SetUp();
    ServiceRegistry::instance().put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    // The adapter finds the registered service at each call.
    htx = &ServiceRegistry::instance().put(std::make_unique<HtxService>());
    orders.setAccount(kKey, {.uid = 7, .permission = "readOnly,trade"});
    config->futuresSymbolCatalog().assign({jsonValue(
        R"({"platform":"HTX","symbol":"BTC-USDT","mode":"USDT","extra":{"contract_size":0.001,"price_tick":0.1}})")});
  }
  void TearDown() override {
    // Nothing printed carries the key, the secret or a signature.
    const QString lines = printed.joined();
    EXPECT_FALSE(lines.contains(QLatin1String(kKey)));
    EXPECT_FALSE(lines.contains(QLatin1String(kSecret)));
    EXPECT_FALSE(lines.contains(u"Signature"));
    HtxSignedTest::TearDown();
  }

  static OrderAccount account() {
    return {.platform = "HTX", .apiKey = SecretText(kKey), .apiSecret = SecretText(kSecret), .accountKey = "HTX:id:7"};
  }
  static OrderRequest order(OrderTypeKind type, OrderSide side, double quantity, std::optional<double> price = {},
                            std::optional<double> trigger = {}, const char* extra = "{}", bool reduceOnly = false) {
    return {.platform = "HTX", .symbol = "BTCUSDT", .marketType = OrderMarketType::futures, .side = side,
            .type = type, .quantity = quantity, .price = price, .triggerPrice = trigger, .reduceOnly = reduceOnly,
            .extra = jsonValue(extra)};
  }
  OrderResult place(OrderRequest request) { return run(adapter.submitOrder(account(), std::move(request))); }
  Value cancel(const Value& row) { return run(adapter.cancelOrderByContext(account(), row, *htx)); }
  const QList<HtxImitationOrders::SwapOrder>& book() const { return orders.swapBook(kKey); }
  QString bookData(int i = 0) const { return QString::fromUtf8(QJsonDocument(book()[i].data).toJson(QJsonDocument::Compact)); }
  // The client id the last order frame or post carried.
  QString sentClientId() const {
    for (qsizetype i = imitation.signedCalls().size() - 1; i >= 0; --i) {
      const QJsonObject body = QJsonDocument::fromJson(imitation.signedCalls()[i].body).object();
      if (body.contains(QStringLiteral("client_order_id")))
        return QString::number(body.value(QStringLiteral("client_order_id")).toInteger());
    }
    return {};
  }
  int signedCallsTo(const QString& tail) const {
    int n = 0;
    for (const test::HtxSignedCall& call : imitation.signedCalls()) n += call.path.endsWith(tail);
    return n;
  }

  HtxImitationOrders orders{imitation};
  HtxFuturesAdapter adapter;
  HtxService* htx = nullptr;
};

TEST_F(HtxSwapOrdersTest, EachKindReachesTheBookInWholeContractsOverTheSocket) {
  struct Case {
    const char* name;
    OrderRequest request;
    const char* kind;
    QStringList fields;
  };
  const Case cases[] = {
      {"market", order(OrderTypeKind::market, OrderSide::buy, 0.043), "normal",
       {R"("contract_code":"BTC-USDT")", R"("volume":43)", R"("direction":"buy")", R"("offset":"open")",
        R"("order_price_type":"opponent")"}},
      {"limit", order(OrderTypeKind::limit, OrderSide::sell, 0.0153, 50000.37, {}, R"({"lever":"20"})"), "normal",
       {R"("volume":15)", R"("price":50000.4)", R"("lever_rate":20)", R"("order_price_type":"limit")"}},
      {"trigger", order(OrderTypeKind::marketStopLoss, OrderSide::buy, 0.002, {}, 61000.04), "trigger",
       {R"("volume":2)", R"("trigger_price":61000)", R"("order_price_type":"optimal_20")"}},
      {"tpsl", order(OrderTypeKind::marketStopLoss, OrderSide::sell, 0.001, {}, 45000, R"({"algoOrderType":"STOP_MARKET"})", true),
       "tpsl", {R"("sl_trigger_price":45000)", R"("volume":1)"}},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OrderResult result = place(c.request);
    ASSERT_TRUE(result.success) << result.message.value_or("").toStdString();
    ASSERT_EQ(book().size(), i + 1);
    EXPECT_EQ(book()[i].kind, QLatin1String(c.kind));
    EXPECT_TRUE(book()[i].viaSocket);
    for (const QString& field : c.fields) EXPECT_TRUE(bookData(i).contains(field)) << bookData(i).toStdString();
    const bool tpSl = QLatin1String(c.kind) == u"tpsl";
    // The client id a missing answer would be looked up by: on the order and
    // in the result; TP/SL orders carry none.
    EXPECT_EQ(bookData(i).contains(u"client_order_id"), !tpSl);
    if (!tpSl) {
      EXPECT_EQ(result.raw->value("clientOrderId").toString(),
                QString::number(book()[i].data.value(QStringLiteral("client_order_id")).toInteger()));
    }
    EXPECT_TRUE(result.raw->contains(QStringLiteral("htxSubmittedVolume")));
    ++i;
  }
  EXPECT_EQ(orders.authRequests(), 1);
  // What HTX answered is printed; the login's frames are not.
  EXPECT_TRUE(printed.joined().contains(u"[HTX][WS][order][raw] {\"cid\""));
  EXPECT_FALSE(printed.joined().contains(u"\"op\":\"auth\""));
}

TEST_F(HtxSwapOrdersTest, RequestsThatCannotBeSentFailAtOnceWithoutTraffic) {
  struct Case {
    const char* name;
    OrderRequest request;
    QString message;
  };
  OrderRequest spot = order(OrderTypeKind::limitStopLoss, OrderSide::buy, 1, 1, 1);
  spot.marketType = OrderMarketType::spot;
  const Case cases[] = {
      {"spot", spot, tr(QStringLiteral("htx_futures_adapter_futures_only"))},
      {"half contract", order(OrderTypeKind::market, OrderSide::buy, 0.0005),
       tr(QStringLiteral("order_quantity_too_small_approx_less_than_one_contract"), {{QStringLiteral("raw"), QStringLiteral("0.5")}})},
      {"limit without price", order(OrderTypeKind::limit, OrderSide::buy, 0.001, 0.04),
       tr(QStringLiteral("limit_order_missing_valid_price"))},
      {"stop without trigger", order(OrderTypeKind::marketStopLoss, OrderSide::buy, 0.001),
       tr(QStringLiteral("tp_sl_order_missing_valid_trigger_price"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OrderResult result = place(c.request);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, c.message);
  }
  EXPECT_EQ(place(spot).requestId, HtxFuturesAdapter::kMarketMismatchCode);
  EXPECT_TRUE(imitation.signedCalls().isEmpty());
  EXPECT_TRUE(imitation.openConnections(QStringLiteral("/linear-swap-trade")).isEmpty());
}

// What happens to one order when its road breaks: the book never holds two,
// and the result says what the book holds.
struct Fault {
  const char* name;
  std::function<void(HtxImitationOrders&, test::HtxImitation&)> arm;
  OrderTypeKind type;
  int held;  // orders in the book afterwards; the result succeeds when 1
  bool viaRest = false;
};

class HtxSwapFaultTest : public HtxSwapOrdersTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(HtxSwapFaultTest, NeverTwoOrdersAndTheResultMatchesTheBook) {
  const Fault& fault = GetParam();
  fault.arm(orders, imitation);
  const std::optional<double> price =
      fault.type == OrderTypeKind::limit ? std::optional<double>(50000) : std::nullopt;
  const OrderResult result = place(order(fault.type, OrderSide::buy, 0.001, price));
  ASSERT_EQ(book().size(), fault.held);
  EXPECT_EQ(result.success, fault.held == 1) << result.message.value_or("").toStdString();
  if (fault.held == 1) {
    EXPECT_EQ(book()[0].viaSocket, !fault.viaRest);
  }
  if (!result.success) {
    EXPECT_EQ(result.message, tr(QStringLiteral("htx_order_unconfirmed_not_resent"),
                                 {{QStringLiteral("clientOrderId"), result.requestId.isEmpty() ? QString() : sentClientId()}}));
    EXPECT_FALSE(result.requestId.isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HtxSwapFaultTest,
    ::testing::Values(
        // Silent past 8 s: a resting order is found among the open orders, a
        // filled market order by its client id.
        Fault{"withheld_resting", [](auto& o, auto&) { o.withholdAcks(true); }, OrderTypeKind::limit, 1},
        Fault{"withheld_filled", [](auto& o, auto&) { o.withholdAcks(true); }, OrderTypeKind::market, 1},
        Fault{"dropped_after_frame", [](auto& o, auto&) { o.dropAfterOrder(true); }, OrderTypeKind::market, 1},
        Fault{"dropped_before_placing", [](auto& o, auto&) { o.dropBeforeOrder(true); }, OrderTypeKind::market, 0},
        Fault{"cidless_out_of_order_malformed",
              [](auto& o, auto&) {
                o.sendCidlessStatusFirst(true);
                o.sendMalformedFirst(true);
              },
              OrderTypeKind::limit, 1},
        // The socket does not offer the op: nothing placed, REST places it.
        Fault{"invalid_op", [](auto& o, auto&) { o.refuseOps({"create_cross_order"}); }, OrderTypeKind::market, 1,
              true},
        Fault{"invalid_op_rest_dropped_after_placing",
              [](auto& o, auto&) {
                o.refuseOps({"create_cross_order"});
                o.dropRestAnswerAfterPlacing();
              },
              OrderTypeKind::market, 1, true},
        Fault{"invalid_op_rest_5xx",
              [](auto& o, auto& h) {
                o.refuseOps({"create_cross_order"});
                h.failNext(QStringLiteral("/linear-swap-api/v1/swap_cross_order"), HttpAnswer::of(502));
              },
              OrderTypeKind::market, 0}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// An answer that never came is settled by the client id: the order found
// under it is this one only when it is the order sent; another price under
// the same id is another order, and this one was refused.
TEST_F(HtxSwapOrdersTest, AnUnansweredOrderIsPlacedOnlyWhenTheHolderOfItsClientIdIsTheOrderSent) {
  OrderRequest first = order(OrderTypeKind::limit, OrderSide::buy, 0.001, 50000);
  first.clientOrderId = QStringLiteral("4001");
  ASSERT_TRUE(place(first).success);
  orders.withholdAcks(true);
  EXPECT_TRUE(place(first).success);
  OrderRequest other = first;
  other.price = 51000.0;
  const OrderResult refused = place(other);
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.message, tr(QStringLiteral("order_client_id_held_by_another_order"),
                                {{QStringLiteral("clientOrderId"), QStringLiteral("4001")}}));
  EXPECT_EQ(book().size(), 1);
}

TEST_F(HtxSwapOrdersTest, AnExchangeRefusalIsFinalAndNeverResent) {
  place(order(OrderTypeKind::limit, OrderSide::buy, 0.001, 50000));
  OrderRequest again = order(OrderTypeKind::limit, OrderSide::buy, 0.001, 50000);
  again.clientOrderId = book()[0].data.value(QStringLiteral("client_order_id")).toVariant().toString();
  const OrderResult result = place(again);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message, QStringLiteral("Customers' order number is repeated. (code=1050)"));
  EXPECT_EQ(book().size(), 1);
  EXPECT_EQ(signedCallsTo(QStringLiteral("/swap_cross_order")), 0);
}

TEST_F(HtxSwapOrdersTest, TwoOrdersAtOnceTakeTheirOwnAnswersWhateverTheirOrder) {
  orders.replyOutOfOrder(2);
  ASSERT_TRUE(run(htx->warmupFuturesOrderWs(account())));
  auto both = [this]() -> QCoro::Task<std::pair<OrderResult, OrderResult>> {
    auto first = adapter.submitOrder(account(), order(OrderTypeKind::limit, OrderSide::buy, 0.001, 50000));
    auto second = adapter.submitOrder(account(), order(OrderTypeKind::limit, OrderSide::sell, 0.002, 60000));
    OrderResult a = co_await std::move(first);
    OrderResult b = co_await std::move(second);
    co_return std::pair{a, b};
  };
  const auto [a, b] = run(both());
  ASSERT_TRUE(a.success && b.success);
  EXPECT_EQ(book().size(), 2);
  EXPECT_EQ(a.raw->value("htxSubmittedVolume"), Value(1));
  EXPECT_EQ(b.raw->value("htxSubmittedVolume"), Value(2));
}

TEST_F(HtxSwapOrdersTest, OpenOrdersComeFromTheBookWithRelationPrices) {
  place(order(OrderTypeKind::limit, OrderSide::buy, 0.001, 50000, {}, R"({"tp_trigger_price":55000,"sl_trigger_price":45000})"));
  place(order(OrderTypeKind::market, OrderSide::buy, 0.001));  // filled: not open
  place(order(OrderTypeKind::marketStopLoss, OrderSide::buy, 0.001, {}, 61000));
  place(order(OrderTypeKind::marketStopLoss, OrderSide::sell, 0.001, {}, 45000, R"({"tpsl_order_type":"sl"})"));
  const ValueList rows = run(htx->fetchFuturesOpenOrders(SecretText(kKey), SecretText(), SecretText(kSecret)));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].value("takeProfitPrice"), Value(55000.0));
  EXPECT_EQ(rows[0].value("stopLossPrice"), Value(45000.0));
  EXPECT_EQ(rows[1].value("isAlgo"), Value(true));
  EXPECT_EQ(rows[2].value("isTpSl"), Value(true));
}

TEST_F(HtxSwapOrdersTest, CancelsAreConfirmedOrFailAsTheBookSays) {
  ASSERT_TRUE(place(order(OrderTypeKind::limit, OrderSide::buy, 0.001, 50000)).success);
  const auto rowOf = [](qint64 id, const char* extra = "{}") {
    Value row = jsonValue(extra);
    row.insert(QStringLiteral("symbol"), QStringLiteral("BTC-USDT"));
    row.insert(QStringLiteral("orderId"), QString::number(id));
    return row;
  };
  // Over the socket, naming the order among its successes.
  const Value bySocket = cancel(rowOf(book()[0].orderId));
  EXPECT_EQ(bySocket.value("success"), Value(true));
  EXPECT_EQ(bySocket.value("orderId"), Value(QString::number(book()[0].orderId)));
  EXPECT_TRUE(bySocket.contains(QStringLiteral("requestId")));
  EXPECT_EQ(book()[0].status, 7);
  EXPECT_EQ(signedCallsTo(QStringLiteral("_cancel")), 0);

  // Gone already: the socket lists it under errors, and the order's own
  // information says it was cancelled.
  const Value gone = cancel(rowOf(book()[0].orderId));
  EXPECT_EQ(gone.value("success"), Value(true));
  EXPECT_EQ(gone.value("cancelSettled"), Value("cancelled"));
  EXPECT_EQ(signedCallsTo(QStringLiteral("_cancel")), 0);

  // The same, but the order cannot be looked up: the cancel is unconfirmed.
  imitation.failNext(QStringLiteral("/linear-swap-api/v1/swap_cross_order_info"), HttpAnswer::of(500), 2);
  const Value unverified = cancel(rowOf(book()[0].orderId));
  EXPECT_EQ(unverified.value("success"), Value(false));
  EXPECT_EQ(unverified.value("message").toString(),
            tr(QStringLiteral("htx_cancel_unconfirmed"), {{QStringLiteral("clientOrderId"), QString::number(book()[0].orderId)}}));

  // The socket cannot cancel for now: 5 minutes of REST, then the socket.
  const qint64 trigger = orders.addSwapOrder(kKey, "tpsl", {{"contract_code", "BTC-USDT"}, {"direction", "sell"},
                                                             {"volume", 1}, {"sl_trigger_price", 45000}});
  orders.cancelTemporarilyUnavailable(true);
  const Value byRest = cancel(rowOf(trigger, R"({"isAlgo":true,"algoSubType":"TPSL"})"));
  EXPECT_EQ(byRest.value("success"), Value(true)) << json::writeText(byRest).toStdString();
  EXPECT_EQ(byRest.value("algoId"), Value(QString::number(trigger)));
  EXPECT_EQ(book().back().status, 7);
  EXPECT_EQ(imitation.signedCalls().back().path, QStringLiteral("/linear-swap-api/v1/swap_cross_tpsl_cancel"));

  // The cool-down holds 5 minutes from then, however the socket fares.
  orders.cancelTemporarilyUnavailable(false);
  for (const auto& [afterMs, overRest] : {std::pair{299000, true}, std::pair{1000, false}}) {
    time.advance(afterMs);
    const qint64 id = orders.addSwapOrder(kKey, "normal", {{"contract_code", "BTC-USDT"}, {"direction", "buy"},
                                                            {"volume", 1}, {"order_price_type", "limit"}, {"price", 1}});
    const int restBefore = signedCallsTo(QStringLiteral("/swap_cross_cancel"));
    EXPECT_EQ(cancel(rowOf(id)).value("success"), Value(true));
    EXPECT_EQ(signedCallsTo(QStringLiteral("/swap_cross_cancel")) - restBefore, overRest ? 1 : 0) << afterMs;
  }
}

TEST_F(HtxSwapOrdersTest, PreloadWarmsTheSwapSocketForAnyMarketAndLoadsContractsForSwaps) {
  run(adapter.preloadOrderContext(account(), std::nullopt, OrderMarketType::spot, QStringLiteral("BTCUSDT")));
  EXPECT_EQ(imitation.openConnections(QStringLiteral("/linear-swap-trade")).size(), 1);
  EXPECT_EQ(htx->resolveCachedContractSize(QStringLiteral("BTC-USDT")), 0);
  run(adapter.preloadOrderContext(account(), 20.0, OrderMarketType::futures, QStringLiteral("btcusdt")));
  EXPECT_EQ(htx->resolveCachedContractSize(QStringLiteral("BTC-USDT")), 0.001);
  EXPECT_EQ(imitation.openConnections(QStringLiteral("/linear-swap-trade")).size(), 1);
  EXPECT_EQ(orders.authRequests(), 1);
}

TEST_F(HtxSwapOrdersTest, AdapterChecksItsServiceAndRegistersBesideTheSpotOne) {
  UnavailableTradePlatformService other(QStringLiteral("OKX"), QStringLiteral("_okx"));
  const Value refused = run(adapter.cancelOrderByContext(account(), jsonValue(R"({"symbol":"BTC-USDT","orderId":"1"})"), other));
  EXPECT_EQ(json::writeText(refused),
            QStringLiteral(R"({"success":false,"message":"%1"})").arg(tr(QStringLiteral("htx_service_mismatch"))));
  EXPECT_TRUE(imitation.signedCalls().isEmpty());

  const HtxService::CancelCredentials blank = HtxFuturesAdapter::cancelCredentials(
      {.platform = "HTX", .apiKey = SecretText(kKey), .accountKey = "  HTX:id:3 "});
  EXPECT_EQ(blank.accountKey, QStringLiteral("HTX:id:3"));

  const TradePlatformRegistration registration = HtxService::platformRegistration();
  ASSERT_TRUE(registration.futuresAdapter);
  EXPECT_TRUE(std::dynamic_pointer_cast<HtxFuturesAdapter>(registration.futuresAdapter()));
  EXPECT_TRUE(registration.spotAdapter);
  ServiceRegistry::instance().remove<HtxService>();
  EXPECT_FALSE(registration.futuresAdapter());
}

}  // namespace
}  // namespace kw
