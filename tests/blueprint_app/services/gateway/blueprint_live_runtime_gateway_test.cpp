/*
 * Checks the gateway first through its static helpers, for client order ids, futures modes and
 * order ids in raw answers, and then through whole operations on recording services. An operation
 * test sets up accounts, positions and scripted answers, awaits the call, and compares the result
 * with the request sent and the records stored. Client order ids can be compared literally because
 * the fixture's clock moves only when a test advances it. The OKX tests add a real HTTP client
 * that talks to a loopback server.
 */
#include "live_gateway_fixture.h"

#include "services/transport/http_service.h"
#include "support/loopback.h"
#include "support/loopback_http_server.h"

#include <functional>

namespace kw {
namespace {

using runtime::BlueprintRuntimeLiveOrderResult;
using runtime::OrderMarketType;
using test::jv;
using test::LiveGatewayTest;
using test::RecordingGatewayServices;

// The hashes were computed outside this code (a few lines of Python over the
// UTF-16 code units), so a std::hash or qHash in their place fails here.
TEST(LiveGatewayClientOrderIdTest, IdsFromTheMountTailTheIntentHashAndTheMicroseconds) {
  const qint64 us = 1'700'000'000'000'000;  // "gqll7vatq8" in base 36
  // An id joins the fixed zqb, the mount part, the intent hash and the time with underscores. The
  // mount part is lower-cased, stripped to letters and digits and cut to its last eight:
  // mount-2024-abc_XYZ becomes mount2024abcxyz and then 24abcxyz. A mount with nothing left, such
  // as "---", gives no id at all.
  const struct {
    const char* intent;
    const char* mount;
    std::optional<QString> want;
  } cases[] = {
      {"intent-1", "mount-2024-abc_XYZ", QStringLiteral("zqb_24abcxyz_d4jnry_gqll7vatq8")},
      {"mot", "M-1", QStringLiteral("zqb_m1_0nay_gqll7vatq8")},  // hash 30202, padded to four digits
      {"", "m", QStringLiteral("zqb_m_0001_gqll7vatq8")},        // a zero hash counts as 1
      {"a", "m", QStringLiteral("zqb_m_2tpd8i_gqll7vatq8")},
      {"下单", "m", QStringLiteral("zqb_m_a0aj49_gqll7vatq8")},
      {"😀x", "m", QStringLiteral("zqb_m_cxsthv_gqll7vatq8")},  // a surrogate pair hashes as two units
      {"order_intent_42", "Strategy-Mount-0001", QStringLiteral("zqb_ount0001_6iuf4r_gqll7vatq8")},
      {"intent-1", "---", std::nullopt},
      {"intent-1", "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BlueprintLiveRuntimeGateway::buildClientOrderId(QString::fromUtf8(c.intent), QString::fromUtf8(c.mount), us),
              c.want)
        << c.intent << " " << c.mount;
  // One microsecond more moves the last base-36 digit from 8 to 9 and leaves the rest alone.
  EXPECT_EQ(BlueprintLiveRuntimeGateway::buildClientOrderId("i", "m", us + 1), QStringLiteral("zqb_m_") +
                                                                                    QString::number(BlueprintLiveRuntimeGateway::intentHash("i"), 36).rightJustified(4, u'0') +
                                                                                    QStringLiteral("_gqll7vatq9"));
  // The closing underscore keeps mount m1 from matching ids of a mount m10. A mount without
  // letters or digits yields an empty list and not a bare zqb_, which would match the ids of other
  // mounts.
  EXPECT_EQ(BlueprintLiveRuntimeGateway::clientOrderIdMountPrefixes("M-1"), (QStringList{"zqb_m1_", "jv_m1_"}));
  EXPECT_TRUE(BlueprintLiveRuntimeGateway::clientOrderIdMountPrefixes("-_-").isEmpty());
}

// Coin-margined perpetuals and deliveries are looked up under "COIN" in the
// symbol catalog, whatever follows the quote in the symbol.
TEST(LiveGatewayFuturesModeTest, CandidatesTryTheSymbolsMarginFamilyBeforeNone) {
  using Modes = std::vector<std::optional<QString>>;
  // The stated mode comes first in upper case, then the family read from the symbol, then no mode.
  // USDT stated for BTCUSD_PERP therefore gives USDT, COIN and none, while COIN stated for BTCUSD
  // lists COIN just once. An empty symbol without a mode leaves only the last step.
  const struct {
    std::optional<QString> contractMode;
    const char* symbol;
    Modes want;
  } cases[] = {
      {std::nullopt, "BTCUSD_PERP", {"COIN", std::nullopt}},
      {std::nullopt, "BTCUSD_250328", {"COIN", std::nullopt}},
      {std::nullopt, "ETHUSDT", {"USDT", std::nullopt}},
      {QStringLiteral("COIN"), "BTCUSD", {"COIN", std::nullopt}},
      {QStringLiteral("usdc"), "ETHPERP", {"USDC", std::nullopt}},
      {QStringLiteral("USDT"), "BTCUSD_PERP", {"USDT", "COIN", std::nullopt}},
      {std::nullopt, "", {std::nullopt}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BlueprintLiveRuntimeGateway::futuresModeCandidates(c.contractMode, QString::fromLatin1(c.symbol)), c.want)
        << c.symbol;
}

// Wraps an order id in as many layers as asked, a list for even steps and a map under "a" for odd
// ones. Depth 2 gives {"a":[{"orderId":"deep"}]}, so the search has to pass through both kinds of
// container.
Value nestedOrderId(int depth) {
  Value value = Value::object({{QStringLiteral("orderId"), "deep"}});
  for (int i = 0; i < depth; ++i) value = i % 2 ? Value::object({{QStringLiteral("a"), value}}) : Value(ValueList{value});
  return value;
}

// Keys that name an order win over a plain id at whatever level they stand, since a socket reply's
// own id belongs to the request: req-7 loses to the nested 55. Among order keys the top level
// wins, so 2 beats the nested 1. Blank and null values do not end the search, strings are trimmed,
// and an empty result means that no id was found.
TEST(LiveGatewayAnswerTest, ExchangeOrderIdsAtEveryDepthBeforeTheTopLevelId) {
  const struct {
    const char* name;
    Value raw;
    QString want;
  } cases[] = {
      {"inside a data list", jv(R"({"code":"0","data":[{"ordId":" 123 "}]})"), "123"},
      {"the top level first", jv(R"({"result":{"orderId":1},"orderId":2})"), "2"},
      {"a socket reply's id is its request id", jv(R"({"id":"req-7","result":{"orderId":55}})"), "55"},
      {"an algo id", jv(R"({"id":3,"data":{"algoId":"A9"}})"), "A9"},
      {"the id when nothing else names the order", jv(R"({"data":{"id":9}})"), "9"},
      {"blank values are passed over", jv(R"({"orderId":"  ","x":{"ordId":null},"y":{"orderid":"z"}})"), "z"},
      {"six levels down", nestedOrderId(6), "deep"},
      {"seven levels down is too deep", nestedOrderId(7), ""},
      {"null", Value(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(BlueprintLiveRuntimeGateway::extractOrderIdFromRaw(c.raw), c.want) << c.name;
}

using Operation = std::function<QCoro::Task<BlueprintRuntimeLiveOrderResult>(const BlueprintLiveRuntimeGateway&,
                                                                            const runtime::BlueprintRuntimeGatewayContext&)>;

// Gives the operations one common signature, so that the refusal and exception tests can run
// through all of them in a loop.
struct OperationCase {
  const char* name;
  Operation call;
};

// The order matters: two tests below pick the expected message key by the index in this array. A
// new operation needs a key at the same position in both of them.
const OperationCase kOperations[] = {
    {"submit",
     [](const auto& g, const auto& c) {
       return g.submitLiveOrder({.context = c, .intentId = "i1", .quantity = 1.0, .side = "BUY", .symbol = "BTCUSDT"});
     }},
    {"close", [](const auto& g, const auto& c) { return g.closeLivePosition({.context = c, .symbol = "BTCUSDT"}); }},
    {"tpsl",
     [](const auto& g, const auto& c) {
       return g.updateLivePositionTpSl({.context = c, .symbol = "BTCUSDT", .takeProfitPrice = 120.0});
     }},
    {"cancel all", [](const auto& g, const auto& c) { return g.cancelAllLiveOrders({.context = c, .symbol = "BTCUSDT"}); }},
    {"cancel", [](const auto& g, const auto& c) {
       // The id starts with zqb_24abcxyz_, the prefix that the fixture's mount produces.
       return g.cancelLiveOrder({.clientOrderId = "zqb_24abcxyz_x", .context = c, .symbol = "BTCUSDT"});
     }}};

// Each gate must end an operation before it has any effect: rejected, with its own translated
// reason, an empty request id, no call and no record. Missing settings count as auto trading
// switched off, so the gateway fails closed.
TEST_F(LiveGatewayTest, RefusalsCallNothingAndWriteNothing) {
  services->positions = test::rowsOf(R"([{"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","qty":1,"side":"BUY"}])");
  const struct {
    const char* name;
    std::function<void(RecordingGatewayServices&, runtime::BlueprintRuntimeGatewayContext&)> setUp;
    std::vector<const char*> keys;  // per operation, in kOperations order
  } cases[] = {
      {"auto trading off", [](auto& s, auto&) { s.autoTrading = false; },
       {"runtime_gateway_auto_trading_disabled", "runtime_gateway_auto_trading_disabled",
        "runtime_gateway_auto_trading_disabled", "runtime_gateway_auto_trading_disabled",
        "runtime_gateway_auto_trading_disabled"}},
      {"no settings service: closed", [](auto& s, auto&) { s.settings = false; },
       {"runtime_gateway_auto_trading_disabled", "runtime_gateway_auto_trading_disabled",
        "runtime_gateway_auto_trading_disabled", "runtime_gateway_auto_trading_disabled",
        "runtime_gateway_auto_trading_disabled"}},
      {"no order service", [](auto& s, auto&) { s.orderService = false; },
       {"runtime_gateway_order_service_unavailable_submit_live_order",
        "runtime_gateway_order_service_unavailable_close_position", "runtime_gateway_order_service_unavailable_tpsl",
        "runtime_gateway_order_service_unavailable_cancel_all_orders",
        "runtime_gateway_order_service_unavailable_cancel_order"}},
      {"no account", [](auto&, auto& c) { c.accountKey = QStringLiteral("  "); },
       {"runtime_gateway_no_available_account_submit_live_order",
        "runtime_gateway_no_available_account_close_position", "runtime_gateway_no_available_account_tpsl",
        "runtime_gateway_no_available_account_cancel_order", "runtime_gateway_no_available_account_cancel_order"}},
  };
  for (const auto& c : cases) {
    // A new context for each case, because a set-up may change it; the last case blanks the
    // account key with two spaces, which must count as no account.
    auto ctx = context();
    *services = RecordingGatewayServices();
    // The assignment above resets the fakes and drops the positions too. The row is put back so
    // that close and tpsl have a position and a refusal can only come from the case's own gate.
    services->positions = test::rowsOf(R"([{"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","qty":1,"side":"BUY"}])");
    // Runs after the defaults are in place, otherwise the reset would undo the case's change.
    c.setUp(*services, ctx);
    for (size_t i = 0; i < std::size(kOperations); ++i) {
      const auto result = test::awaitSync(kOperations[i].call(gateway, ctx));
      EXPECT_FALSE(result.accepted) << c.name << " " << kOperations[i].name;
      EXPECT_EQ(result.status, QStringLiteral("LIVE_REJECTED")) << c.name << " " << kOperations[i].name;
      // With no account, the two cancels share one message key; with no order service, each has
      // its own.
      EXPECT_EQ(result.reason, tr(QString::fromLatin1(c.keys[i]))) << c.name << " " << kOperations[i].name;
      EXPECT_TRUE(result.requestId.isEmpty());
    }
    EXPECT_TRUE(services->calls.empty()) << c.name;
    EXPECT_TRUE(services->recordWrites.empty()) << c.name;
  }
}

// An exception from the order service must come back as a rejected result with the exception's
// text in the reason, so a caller needs no handler of its own.
TEST_F(LiveGatewayTest, NoThrowingFakeMakesAnOperationThrow) {
  services->positions = test::rowsOf(R"([{"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","qty":1,"side":"BUY"}])");
  // Gives cancel all an open order to work on: its client order id carries the mount's prefix.
  services->futuresOrders = test::rowsOf(
      R"([{"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","clientOrderId":"zqb_24abcxyz_1","orderId":"7"}])");
  const char* keys[] = {"runtime_gateway_submit_exception", "runtime_gateway_close_exception",
                        "runtime_gateway_tpsl_exception", "runtime_gateway_cancel_exception",
                        "runtime_gateway_cancel_exception"};
  for (size_t i = 0; i < std::size(kOperations); ++i) {
    // Scripted again for each operation, so that every one of them meets a throw of its own.
    services->script.assign({RecordingGatewayServices::throws("socket closed")});
    // Declared outside the macro so that the checks after it can read what was assigned inside.
    BlueprintRuntimeLiveOrderResult result;
    EXPECT_NO_THROW(result = test::awaitSync(kOperations[i].call(gateway, context()))) << kOperations[i].name;
    EXPECT_EQ(result.status, QStringLiteral("LIVE_REJECTED")) << kOperations[i].name;
    EXPECT_EQ(result.reason, tr(QString::fromLatin1(keys[i]), {{QStringLiteral("error"), QStringLiteral("socket closed")}}))
        << kOperations[i].name;
    // No answer arrived, so there is no raw value to pass on.
    EXPECT_TRUE(result.raw.isNull()) << kOperations[i].name;
  }
  // The submit and the close wrote their pending and rejected records; the
  // single cancel its rejection.
  const ValueList rows = records();
  ASSERT_EQ(rows.size(), 3);
  for (const Value& row : rows) EXPECT_EQ(row.value("status"), Value("LIVE_REJECTED")) << row.debugString().toStdString();
}

// Follows one limit order from loosely spelled input to the request, the two record writes and the
// stored row.
TEST_F(LiveGatewayTest, AFuturesOrderCarriesItsExtraKeysInOrderAndIsRecordedTwice) {
  // The account row spells the platform Binance and the context BINANCE. The order takes the row's
  // spelling and the stored record the context's, so the two cannot be confused unnoticed.
  services->accountRows = test::rowsOf(R"([{"id":1,"platform":"Binance","name":"main","status":1}])");
  services->catalog = test::rowsOf(R"([{"platform":"Binance","symbol":"BTCUSDT","mode":"USDT","extra":{"tickSz":"0.1"}}])");
  // The outer id belongs to the socket request; the stored row must hold 8123 as the exchange
  // order id and not ws-1.
  services->script.assign({RecordingGatewayServices::accepted(R"({"id":"ws-1","result":{"orderId":8123}})", "req-9")});
  // The input is deliberately untidy: " Quote " must become the quote unit, btc-usdt-swap must
  // become BTCUSDT, and place_limit the limit type.
  const auto result = test::awaitSync(gateway.submitLiveOrder({.context = context(),
                                                               .extra = jv(R"({"note":"n","source":"x"})"),
                                                               .intentId = "intent-1",
                                                               .kind = "place_limit",
                                                               .quantityUnit = " Quote ",
                                                               .price = 101.5,
                                                               .quantity = 50.0,
                                                               .side = "sell",
                                                               .symbol = "btc-usdt-swap"}));
  EXPECT_TRUE(result.accepted);
  EXPECT_EQ(result.status, QStringLiteral("LIVE_ACCEPTED"));
  EXPECT_EQ(result.reason, QStringLiteral("Trade gateway accepted the request."));
  EXPECT_EQ(result.requestId, QStringLiteral("req-9"));
  ASSERT_EQ(services->calls.size(), 1u);
  const auto& call = services->calls[0];
  EXPECT_EQ(call.accountKey, kAccount);
  const OrderRequest& order = call.request;
  EXPECT_EQ(order.platform, QStringLiteral("Binance"));  // the account row's own spelling
  EXPECT_EQ(order.symbol, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(order.marketType, kw::OrderMarketType::futures);
  EXPECT_EQ(order.side, OrderSide::sell);
  EXPECT_EQ(order.type, OrderTypeKind::limit);
  EXPECT_EQ(order.quantityUnit, OrderQuantityUnit::quote);
  EXPECT_EQ(order.price, 101.5);
  // No reference price was given, so the limit price stands in for it.
  EXPECT_EQ(order.referencePrice, 101.5);
  // Not asked for, so it stays unset and is not sent as false.
  EXPECT_EQ(order.reduceOnly, std::nullopt);
  EXPECT_EQ(order.mode, QStringLiteral("USDT"));
  // The same mount, intent and time as in the first row of the id table, and so the same id.
  EXPECT_EQ(order.clientOrderId, QStringLiteral("zqb_24abcxyz_d4jnry_gqll7vatq8"));
  EXPECT_EQ(order.triggerPrice, std::nullopt);
  EXPECT_EQ(order.timeInForce, std::nullopt);
  // The caller's note survives, but its source "x" is overwritten with blueprint: the gateway's
  // own keys win. The catalog row travels whole under symbolMeta, nested extra included.
  EXPECT_EQ(order.extra, jv(R"({"note":"n","source":"blueprint","dataSource":"Binance","intentId":"intent-1",
      "contextPlatform":"BINANCE","accountPlatform":"Binance","inputQuantity":50.0,"inputQuantityUnit":"quote",
      "quantityUnit":"quote","mountId":"mount-2024-abc_XYZ","runtimeMode":"live","lever":10,"leverage":10.0,
      "runtimeLeverage":10.0,"mountLeverage":10.0,"contextLeverage":10.0,
      "symbolMeta":{"platform":"Binance","symbol":"BTCUSDT","mode":"USDT","extra":{"tickSz":"0.1"}},
      "skipFuturesQuantityValidation":true})"))
      << order.extra.debugString().toStdString();
  // The USDT family read from the symbol found the row at once, so the lookup without a mode was
  // not needed.
  EXPECT_EQ(services->catalogModesAsked, std::vector<QString>{"USDT"});

  // Two writes but one stored row: the outcome updates the pending record and does not add a
  // second one.
  ASSERT_EQ(services->recordWrites.size(), 2u);
  EXPECT_EQ(services->recordWrites[0].status, QStringLiteral("LIVE_PENDING"));
  // The write has the side as sell, while the stored row below reads SELL.
  EXPECT_EQ(services->recordWrites[0].side, QStringLiteral("sell"));
  EXPECT_EQ(services->recordWrites[0].orderType, QStringLiteral("limit"));
  const ValueList rows = records();
  ASSERT_EQ(rows.size(), 1);
  const Value row = rows[0];
  // The time is the clock's 1700000000000000 microseconds cut to milliseconds. The raw answer is
  // stored as compact JSON text.
  const Value wantRow = jv(R"({"clientOrderId":"zqb_24abcxyz_d4jnry_gqll7vatq8","exchangeOrderId":"8123",
        "requestId":"req-9","mountId":"mount-2024-abc_XYZ","accountKey":"BINANCE:id:1","platform":"BINANCE",
        "marketType":"futures","runtimeMode":"live","symbol":"BTCUSDT","side":"SELL","orderType":"limit",
        "quantity":50.0,"price":101.5,"intentId":"intent-1","status":"LIVE_ACCEPTED",
        "reason":"Trade gateway accepted the request.","rawJson":"{\"id\":\"ws-1\",\"result\":{\"orderId\":8123}}",
        "createdAtMs":1700000000000})");
  // Goes through the expected keys only, so further columns in the stored row do not matter.
  for (const auto& [key, want] : wantRow.asMap())
    EXPECT_EQ(row.value(key), want) << key.toStdString();
}

TEST_F(LiveGatewayTest, TheOrderIsRecordedPendingBeforeTheOrderServiceAnswers) {
  // Makes the fake keep its answer back until release(), which opens a window between sending and
  // answering.
  services->hold = true;
  auto pending = gateway.submitLiveOrder(
      {.context = context(), .intentId = "held", .quantity = 2.0, .side = "BUY", .symbol = "BTCUSDT"});
  // Once the fake holds one call, the request is out and unanswered. A row found now must have
  // been written earlier, so an order whose answer is lost would still leave a trace.
  ASSERT_TRUE(test::pumpUntil([&] { return services->heldCount() == 1u; }));
  const ValueList before = records();
  ASSERT_EQ(before.size(), 1);
  EXPECT_EQ(before[0].value("status"), Value("LIVE_PENDING"));
  EXPECT_EQ(before[0].value("orderType"), Value("market"));
  EXPECT_EQ(before[0].value("quantity"), Value(2.0));
  services->release();
  const auto result = test::awaitSync(std::move(pending));
  EXPECT_EQ(result.status, QStringLiteral("LIVE_ACCEPTED"));
  const ValueList after = records();
  // Still a single row, now with the outcome in place of the pending status.
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(after[0].value("status"), Value("LIVE_ACCEPTED"));
  EXPECT_EQ(after[0].value("quantity"), Value(2.0));  // the outcome keeps the stored amounts
  EXPECT_EQ(after[0].value("exchangeOrderId"), Value("9001"));
}

TEST_F(LiveGatewayTest, ReduceOnlyOrdersFindTheirPosition) {
  services->positions = test::rowsOf(R"([
      {"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","qty":0.50000000001,"positionSide":"LONG"},
      {"accountKey":"BINANCE:id:1","symbol":"BTCUSDT","qty":-0.6,"positionSide":"SHORT"}])");
  const struct {
    const char* side;
    double quantity;
    bool closeAll;
    const char* positionSide;
  } cases[] = {{"SELL", 0.5, true, "LONG"}, {"BUY", 0.5, false, "SHORT"}, {"BUY", 0.6, true, "SHORT"}};
  for (const auto& c : cases) {
    // Leaves just this pass's order in the list for the size check and the index 0 below.
    services->calls.clear();
    const auto result = test::awaitSync(gateway.submitLiveOrder({.context = context(),
                                                                 .intentId = "close-1",
                                                                 .quantity = c.quantity,
                                                                 .reduceOnly = true,
                                                                 .side = c.side,
                                                                 .symbol = "BTCUSDT"}));
    ASSERT_EQ(services->calls.size(), 1u) << c.side;
    const Value extra = services->calls[0].request.extra;
    // For a partial close the key is expected to be null, not false.
    EXPECT_EQ(extra.value("closeAll"), c.closeAll ? Value(true) : Value()) << c.side << " " << c.quantity;
    EXPECT_EQ(extra.value("positionSide"), Value(c.positionSide)) << c.side;
    EXPECT_EQ(services->calls[0].request.reduceOnly, true);
  }
  // Removes the traces of the loop, so that the empty checks below speak only of the skipped
  // order.
  services->recordWrites.clear();
  services->calls.clear();
  // Both cached positions are in BTCUSDT, so a reduce-only order in ETHUSDT has nothing to reduce
  // and is skipped before the pending record is written.
  const auto skipped = test::awaitSync(gateway.submitLiveOrder(
      {.context = context(), .intentId = "c", .quantity = 1.0, .reduceOnly = true, .side = "SELL", .symbol = "ETHUSDT"}));
  EXPECT_EQ(skipped.status, QStringLiteral("LIVE_SKIPPED"));
  EXPECT_EQ(skipped.reason, QStringLiteral("No open position to close."));
  EXPECT_TRUE(services->calls.empty());
  EXPECT_TRUE(services->recordWrites.empty());
}

TEST_F(LiveGatewayTest, SpotOrdersFailuresAndRepeatedIntents) {
  // The answers are used in order. The blank message of the first gives way to the standard
  // rejection text, and the second's " Placed " is trimmed.
  services->script.assign({RecordingGatewayServices::failed("  ", "insufficient-balance"),
                           RecordingGatewayServices::accepted(nullptr, "r2", " Placed ")});
  const auto spot = context(OrderMarketType::spot);
  // The same request is submitted twice to show how repeated orders of one intent stay apart.
  const runtime::LiveOrderSubmit submit{.context = spot, .intentId = "buy-1", .quantity = 0.01, .side = "BUY",
                                        .symbol = "BTCUSDT"};
  const auto failed = test::awaitSync(gateway.submitLiveOrder(submit));
  EXPECT_FALSE(failed.accepted);
  EXPECT_EQ(failed.reason, QStringLiteral("Trade gateway rejected the request."));
  EXPECT_EQ(failed.requestId, QStringLiteral("insufficient-balance"));
  // Without this step both orders would get the same client order id, as mount, intent and time
  // would all be equal.
  time->advanceUs(1);
  const auto placed = test::awaitSync(gateway.submitLiveOrder(submit));
  EXPECT_EQ(placed.reason, QStringLiteral("Placed"));
  ASSERT_EQ(services->calls.size(), 2u);
  const OrderRequest& order = services->calls[0].request;
  // A spot order has no futures mode, and a market order without a price sends neither a price nor
  // a reference price.
  EXPECT_EQ(order.mode, std::nullopt);
  EXPECT_EQ(order.type, OrderTypeKind::market);
  EXPECT_EQ(order.price, std::nullopt);
  EXPECT_EQ(order.referencePrice, std::nullopt);
  for (const char* key : {"lever", "leverage", "runtimeLeverage", "mountLeverage", "contextLeverage", "symbolMeta",
                          "skipFuturesQuantityValidation", "closeAll"})
    EXPECT_FALSE(order.extra.contains(key)) << key;
  // Two orders of one intent differ only in the time part.
  const QString first = *order.clientOrderId;
  const QString second = *services->calls[1].request.clientOrderId;
  EXPECT_NE(first, second);
  // Sections 0 to 2 are the fixed part, the mount and the intent hash; section 3 is the time.
  EXPECT_EQ(first.section(u'_', 0, 2), second.section(u'_', 0, 2));
  EXPECT_EQ(second.section(u'_', 3), QStringLiteral("gqll7vatq9"));
  EXPECT_EQ(records().size(), 2);
  // No mount: no client order id and no record.
  services->calls.clear();
  test::awaitSync(gateway.submitLiveOrder({.context = context(OrderMarketType::spot, "--"), .intentId = "x",
                                           .quantity = 1.0, .symbol = "BTCUSDT"}));
  EXPECT_EQ(services->calls.at(0).request.clientOrderId, std::nullopt);
  // The mount id still travels in the extra map as it was given, although no client order id can
  // be built from it.
  EXPECT_EQ(services->calls.at(0).request.extra.value("mountId"), Value("--"));
  EXPECT_EQ(records("--").size(), 0);
}

// OKX's instruments at a loopback peer, through the real HTTP client.
class LiveGatewayOkxTest : public LiveGatewayTest {
 protected:
  // The base fixture comes first, because the services and gateway used below are set up there.
  // The HTTP service must be registered and initialised before the first order asks for
  // instruments.
  void SetUp() override {
    LiveGatewayTest::SetUp();
    // The registry takes ownership, and the member keeps only a borrowed pointer.
    http = &ServiceRegistry::instance().put(std::make_unique<HttpService>());
    // Each input answers empty or false, so proxy settings on the host cannot divert the loopback
    // requests.
    http->proxyResolver().setInputs(
        ProxyInputs{[] { return QString(); }, [] { return false; }, [](const char*) { return QString(); }});
    test::awaitSync(http->init());
    QString base = server.url().toString();
    // The requested path begins with a slash, so one at the end of the base would be doubled.
    if (base.endsWith(u'/')) base.chop(1);
    qputenv("KWELT_ENDPOINT_OKX_SPOT_HTTP", base.toUtf8());
    services->accountRows = test::rowsOf(R"([{"id":3,"platform":"OKX","name":"okx","status":1}])");
    // The blank base_asset and the lotSz of 1 are there to show the merge filling a gap and
    // replacing a value.
    services->catalog =
        test::rowsOf(R"([{"platform":"OKX","symbol":"BTCUSDT","mode":"USDT","base_asset":"","extra":{"lotSz":"1"}}])");
  }
  void TearDown() override {
    // The variable applies to the whole process; left set, it would send later tests to a server
    // that is gone.
    qunsetenv("KWELT_ENDPOINT_OKX_SPOT_HTTP");
    LiveGatewayTest::TearDown();
  }
  // Submits one order on the OKX account and returns the symbol metadata that reached the order
  // service. The call list is emptied first, so index 0 is this order even when the helper runs in
  // a loop.
  Value submittedMeta() {
    auto ctx = context();
    // Has to agree with the account row from SetUp, id 3 on OKX.
    ctx.accountKey = QStringLiteral("OKX:id:3");
    ctx.platform = QStringLiteral("OKX");
    services->calls.clear();
    test::awaitSync(gateway.submitLiveOrder({.context = ctx, .intentId = "o", .quantity = 1.0, .symbol = "BTCUSDT"}));
    return services->calls.at(0).request.extra.value("symbolMeta");
  }

  // As a member it is constructed before SetUp() runs, which already reads its address.
  test::LoopbackHttpServer server;
  HttpService* http = nullptr;
};

// A good answer is laid over the catalog row: base_asset becomes BTC, lotSz goes from 1 to 0.1,
// and instIdCode, which the answer lacks, is entered as null. A failed answer of any listed kind
// leaves the catalog row as it was, and the order is still sent.
TEST_F(LiveGatewayOkxTest, InstrumentMetadataMergedIntoTheCatalogRow) {
  const char* path = "/api/v5/public/instruments";
  const Value catalogOnly = jv(R"({"platform":"OKX","symbol":"BTCUSDT","mode":"USDT","base_asset":"","extra":{"lotSz":"1"}})");
  const struct {
    const char* name;
    test::HttpAnswer answer;
    Value want;
  } cases[] = {
      {"documented form",
       test::HttpAnswer::json(R"({"code":"0","msg":"","data":[{"instId":"BTC-USDT-SWAP","ctVal":"0.01",
           "ctValCcy":"BTC","lotSz":"0.1","minSz":"0.1","tickSz":"0.1","settleCcy":"USDT"}]})"),
       jv(R"({"platform":"OKX","symbol":"BTCUSDT","mode":"USDT","base_asset":"BTC","extra":{"lotSz":"0.1",
           "ctVal":"0.01","ctValCcy":"BTC","minSz":"0.1","tickSz":"0.1","settleCcy":"USDT","instIdCode":null},
           "type":"Futures","prefix":"BTC","suffix":"USDT","quote_asset":"USDT"})")},
      {"a non-zero code", test::HttpAnswer::json(R"({"code":"51001","msg":"Instrument ID does not exist","data":[]})"),
       catalogOnly},
      {"a non-200 status", test::HttpAnswer::json(R"({"code":"0","data":[{"ctVal":"1"}]})", 503), catalogOnly},
      {"a malformed body", test::HttpAnswer::malformed(), catalogOnly},
      {"data not a list of maps", test::HttpAnswer::json(R"({"code":"0","data":["x"]})"), catalogOnly},
  };
  for (const auto& c : cases) {
    // Replaces the answer for the same path, so each order meets only its own case.
    server.answer("GET", QString::fromLatin1(path), c.answer);
    EXPECT_EQ(submittedMeta(), c.want) << c.name;
  }
  // One request per case, although the first one succeeded: a good answer is not reused for the
  // next order, otherwise the failure cases would show merged data.
  ASSERT_EQ(server.requests().size(), std::size(cases));
  const auto& request = server.requests().front();
  EXPECT_EQ(request.path, QString::fromLatin1(path));
  EXPECT_EQ(request.query.queryItemValue("instType"), QStringLiteral("SWAP"));
  // The order named BTCUSDT, so the gateway has to rebuild the exchange's own instrument name for
  // the query.
  EXPECT_EQ(request.query.queryItemValue("instId"), QStringLiteral("BTC-USDT-SWAP"));
}

// The three symbols get their prices from three sources: BTCUSDT from the cached symbol row,
// ETHUSDT from the last closes, and SOLUSDT, which neither has, from a candle request.
TEST_F(LiveGatewayTest, SnapshotsReadCachesCandlesAndTheAccount) {
  SymbolModel row;
  row.symbol = QStringLiteral("BTC-USDT");
  row.latestPrice = 64000.5;
  services->rows = std::vector<SymbolModel>{row};
  services->lastCloses = {{QStringLiteral("ETHUSDT"), 3000.0}};
  services->accountRows = test::rowsOf(R"([{"id":1,"platform":"BINANCE","name":"main","status":1,"equity":80}])");
  services->positions = test::rowsOf(R"([{"accountKey":"BINANCE:id:1","symbol":"ETHUSDT","qty":-2,"side":"SHORT"}])");
  // Asks for 20 bars of 1h for each symbol. The three spellings must end up as plain names, as the
  // price keys below show.
  const auto snapshot = test::awaitSync(
      gateway.buildMarketSnapshot(context(), {{"1h", {20}}}, {"btcusdt", "ETH-USDT-SWAP", "SOLUSDT"}));
  EXPECT_EQ(snapshot.prices, jv(R"({"BTCUSDT":64000.5,"ETHUSDT":3000.0,"SOLUSDT":101.0})"));
  // The fourth request, a single bar for SOLUSDT, is the price fallback; the other two symbols
  // must not cause one.
  const std::vector<std::pair<QString, int>> want{{"BTCUSDT", 20}, {"ETHUSDT", 20}, {"SOLUSDT", 20}, {"SOLUSDT", 1}};
  EXPECT_EQ(services->klineCalls, want);
  // Series are keyed by symbol, timeframe and bar count, joined with bars.
  EXPECT_EQ(snapshot.closeSeries.value("SOLUSDT|1h|20").size(), 20);
  // The row's SHORT is given in lower case here, and the account's equity of 80 becomes the usdt
  // balance.
  EXPECT_EQ(snapshot.account.value("position").value("side"), Value("short"));
  EXPECT_EQ(snapshot.account.value("balance"), jv(R"({"usdt":80.0})"));
  // An unknown symbol and a blank one both give no price, not zero.
  EXPECT_EQ(gateway.readCachedPrice("XRPUSDT"), std::nullopt);
  EXPECT_EQ(gateway.readCachedPrice(" "), std::nullopt);
}

// The metadata is empty, so whatever the context holds comes from the settings and accounts. Paper
// may fall back to the one enabled account; live must not choose an account by itself.
TEST_F(LiveGatewayTest, ContextsFromTheSettingsAndAccounts) {
  services->marketModeText = QStringLiteral("Spot");
  services->interval = QStringLiteral("1h");
  Value state = Value::map();
  const auto paper = gateway.resolveContext(jv("{}"), "paper", state);
  EXPECT_EQ(paper.accountKey, kAccount);  // the one enabled account
  EXPECT_EQ(paper.platform, QStringLiteral("BINANCE"));
  EXPECT_EQ(paper.marketType, OrderMarketType::spot);
  EXPECT_EQ(paper.interval, QStringLiteral("1h"));
  // A separate state, so that nothing the paper call may have stored can supply the live account.
  Value liveState = Value::map();
  const auto live = gateway.resolveContext(jv("{}"), "live", liveState);
  // The key stays empty and is not written to the state either, so a later step cannot pick up an
  // account that nobody named.
  EXPECT_EQ(live.accountKey, QString());
  EXPECT_FALSE(liveState.contains("context.accountKey"));
}

}  // namespace
}  // namespace kw
