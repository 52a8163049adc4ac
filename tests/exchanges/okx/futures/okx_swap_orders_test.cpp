#include "exchanges/okx/futures/okx_swap_orders.h"

#include "common/i18n/translation.h"
#include "exchanges/okx/okx_rest_test.h"
#include "exchanges/okx/okx_service.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

// The swap side of OkxService over REST against the OKX imitation, every
// request signed and checked as OKX checks it. The answers' items are in
// tests/support/fixtures/okx/; the cancel and amend answers follow the
// response examples of OKX's Trade "Cancel order" and Algo Trading "Cancel
// algo order" / "Amend algo order" pages.
namespace kw {
namespace {

using test::HttpAnswer;
using test::OkxImitation;

const SecretText kKey(QStringLiteral("okx-key"));
const SecretText kPass(QStringLiteral("okx-pass"));
const SecretText kSecret(QStringLiteral("okx-secret"));

Value item(const char* file, const char* variant) {
  return test::fixture(QStringLiteral("okx"), QString::fromLatin1(file), QString::fromLatin1(variant));
}

using test::listAnswer;
using test::texts;
using test::with;

const HttpAnswer kEmpty = test::emptyListAnswer();

class OkxSwapOrdersTest : public test::OkxRestTest {
 protected:
  void SetUp() override {
    OkxRestTest::SetUp();
    okx.addKey("okx-key", "okx-secret", "okx-pass");
  }
  void TearDown() override {
    // No line printed carries the credentials.
    for (const char* secret : {"okx-key", "okx-pass", "okx-secret"})
      EXPECT_FALSE(printed.joined().contains(QString::fromLatin1(secret))) << secret;
    for (const auto& call : okx.signedCalls()) EXPECT_TRUE(call.verified) << call.requestPath.toStdString();
    OkxRestTest::TearDown();
  }
  // The (ordType, state) of each algo request, in the order sent.
  QStringList algoRequests() const {
    QStringList out;
    for (const auto& request : okx.http().requests()) {
      if (!request.path.contains(QLatin1String("orders-algo"))) continue;
      QString entry = request.query.queryItemValue(QStringLiteral("ordType"), QUrl::FullyDecoded);
      if (request.query.hasQueryItem(QStringLiteral("state")))
        entry += u'/' + request.query.queryItemValue(QStringLiteral("state"));
      EXPECT_EQ(request.query.queryItemValue(QStringLiteral("instType")), QStringLiteral("SWAP"));
      EXPECT_EQ(request.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("100"));
      out << entry;
    }
    return out;
  }

  OkxService service;
};

// An algo row that repeats a held row (a shared id, the same symbol) is
// written over it in its place; other algo rows follow in group order.
TEST_F(OkxSwapOrdersTest, OpenOrdersAreThePlainRowsWithTheAlgoRowsMerged) {
  const Value plain = with(item("http_get_trade_orders_pending", "swap_net_reduce_sell"),
                           {{QStringLiteral("clOrdId"), QStringLiteral("shared")}});
  const Value other = item("http_get_trade_orders_pending", "mmp_canceled");
  okx.answerSigned("GET", "/api/v5/trade/orders-pending", {listAnswer({plain, other})});
  const QString path = QStringLiteral("/api/v5/trade/orders-algo-pending");
  const Value oco = item("http_get_trade_orders_algo_pending", "swap_oco");
  okx.answerSignedFor("GET", path, {{QStringLiteral("ordType"), QStringLiteral("conditional")}},
                      {listAnswer({with(oco, {{QStringLiteral("ordType"), QStringLiteral("conditional")},
                                              {QStringLiteral("algoClOrdId"), QStringLiteral("shared")}})})});
  // The same id on another instrument is another order; a row without ids
  // is always its own.
  okx.answerSignedFor("GET", path, {{QStringLiteral("ordType"), QStringLiteral("trigger")}},
                      {listAnswer({with(item("http_get_trade_orders_algo_pending", "swap_trigger_effective"),
                                        {{QStringLiteral("instId"), QStringLiteral("ETH-USDT-SWAP")},
                                         {QStringLiteral("algoId"), QStringLiteral("600001")},
                                         {QStringLiteral("state"), QStringLiteral("live")}})})});
  okx.answerSignedFor("GET", path, {{QStringLiteral("ordType"), QStringLiteral("oco")}},
                      {listAnswer({with(oco, {{QStringLiteral("algoId"), QString()},
                                              {QStringLiteral("algoClOrdId"), QString()}})})});
  okx.answerSignedFor("GET", path, {{QStringLiteral("ordType"), QStringLiteral("move_order_stop")}},
                      {OkxImitation::error(200, QStringLiteral("51000"), QStringLiteral("Parameter ordType error"))});

  const ValueList rows = run(service.fetchFuturesOpenOrders(kKey, kPass, kSecret));

  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(texts(rows, "symbol"),
            (QStringList{"BTC-USDT-SWAP", "BTC-USDT-SWAP", "ETH-USDT-SWAP", "BTC-USDT-SWAP"}));
  EXPECT_EQ(texts(rows, "orderId"), (QStringList{"700001", "600003", "600001", ""}));
  // The merged row: the algo row's values, the requested type's tab.
  EXPECT_EQ(rows[0].value(QStringLiteral("isAlgo")), Value(true));
  EXPECT_EQ(rows[0].value(QStringLiteral("algoId")), Value("700001"));
  EXPECT_EQ(rows[0].value(QStringLiteral("okxOpenOrderTypeTab")), Value(1));
  EXPECT_EQ(rows[2].value(QStringLiteral("okxOpenOrderTypeTab")), Value(2));
  EXPECT_EQ(rows[3].value(QStringLiteral("okxOpenOrderTypeTab")), Value(1));
  EXPECT_FALSE(rows[1].contains(QStringLiteral("okxOpenOrderTypeTab")));
  EXPECT_EQ(algoRequests(), (QStringList{"conditional", "trigger", "oco", "move_order_stop"}));
  EXPECT_TRUE(lineStarting(QStringLiteral("OKX API error: ")).endsWith(QLatin1String("Parameter ordType error")));
  EXPECT_TRUE(lineStarting(QStringLiteral("[OKX][REST][open-orders][orders-pending][data] count=2 data=["))
                  .startsWith(QLatin1String("[OKX]")));
}

// Triggered ("effective"), canceled and failed algo orders are history,
// each with its tab; still-open plain rows are not.
TEST_F(OkxSwapOrdersTest, HistoryKeepsFinishedRowsTriggeredAlgoOrdersIncluded) {
  const Value filled = with(item("http_get_trade_orders_pending", "mmp_canceled"),
                            {{QStringLiteral("state"), QStringLiteral("filled")}});
  const Value live = item("http_get_trade_orders_pending", "doc_example");
  okx.answerSigned("GET", "/api/v5/trade/orders-history", {listAnswer({filled, live})});
  const QString path = QStringLiteral("/api/v5/trade/orders-algo-history");
  okx.answerSigned("GET", path, {kEmpty});
  const Value triggered = item("http_get_trade_orders_algo_pending", "swap_trigger_effective");
  okx.answerSignedFor("GET", path, {{QStringLiteral("ordType"), QStringLiteral("trigger")}, {QStringLiteral("state"), QStringLiteral("effective")}},
                      {listAnswer({triggered})});
  okx.answerSignedFor(
      "GET", path, {{QStringLiteral("ordType"), QStringLiteral("conditional,oco")}, {QStringLiteral("state"), QStringLiteral("canceled")}},
      {listAnswer({with(item("http_get_trade_orders_algo_pending", "swap_oco"), {{QStringLiteral("state"), QStringLiteral("canceled")}})})});
  okx.answerSignedFor("GET", path,
                      {{QStringLiteral("ordType"), QStringLiteral("conditional,oco")}, {QStringLiteral("state"), QStringLiteral("order_failed")}},
                      {listAnswer({with(item("http_get_trade_orders_algo_pending", "doc_conditional"),
                                        {{QStringLiteral("state"), QStringLiteral("order_failed")}})})});

  const ValueList rows = run(service.fetchFuturesOrderHistory(kKey, kPass, kSecret));

  EXPECT_EQ(texts(rows, "orderId"), (QStringList{"600003", "700002", "700001", "681096944655273984"}));
  EXPECT_EQ(texts(rows, "status"), (QStringList{"FILLED", "EFFECTIVE", "CANCELED", "ORDER_FAILED"}));
  QList<int> tabs;
  for (const Value& row : rows) tabs << static_cast<int>(row.value(QStringLiteral("okxHistoryTypeTab")).toInt());
  EXPECT_EQ(tabs, (QList<int>{0, 2, 1, 1}));
  EXPECT_EQ(rows[1].value(QStringLiteral("time")), Value(qint64(1700000003000)));  // created, not updated
  EXPECT_EQ(algoRequests(), (QStringList{"trigger/effective", "trigger/canceled", "trigger/order_failed",
                                         "conditional,oco/effective", "conditional,oco/canceled",
                                         "conditional,oco/order_failed"}));
}

// A failed request gives no rows of its own and the others still come; a
// failing status reaches the caller's probe, so the order service keeps
// the rows it holds.
TEST_F(OkxSwapOrdersTest, AFailedRequestSkipsOnlyItsRowsAndReachesTheProbe) {
  okx.answerSigned("GET", "/api/v5/trade/orders-pending", {listAnswer({item("http_get_trade_orders_pending", "mmp_canceled")})});
  okx.failNext(QStringLiteral("/api/v5/trade/orders-pending"), HttpAnswer::of(500));
  okx.answerSigned("GET", "/api/v5/trade/orders-algo-pending",
                   {OkxImitation::tooManyRequests(), listAnswer({item("http_get_trade_orders_algo_pending", "swap_oco")}), kEmpty});
  QList<int> statuses;
  const CallContext context = CallContext().withHttpStatusProbe([&](int status) { statuses << status; });

  const ValueList rows = run(service.fetchFuturesOpenOrders(kKey, kPass, kSecret, context));

  EXPECT_EQ(texts(rows, "orderId"), QStringList{"700001"});
  EXPECT_TRUE(statuses.contains(500)) << statuses.size();
  EXPECT_TRUE(statuses.contains(429)) << statuses.size();
  EXPECT_TRUE(lineStarting(QStringLiteral("OKX fetch open orders error: ")).startsWith(QLatin1String("OKX")));
  EXPECT_TRUE(lineStarting(QStringLiteral("OKX fetch algo orders error(ordType=conditional): ")).startsWith(QLatin1String("OKX")));
}

// A request that got no answer at all reaches no probe: the fetch fails,
// so the order service keeps the rows it holds instead of "no orders".
TEST_F(OkxSwapOrdersTest, ARequestWithoutAnAnswerFailsTheFetch) {
  okx.answerSigned("GET", "/api/v5/trade/orders-pending", {listAnswer({item("http_get_trade_orders_pending", "mmp_canceled")})});
  okx.answerSigned("GET", "/api/v5/trade/orders-algo-pending", {kEmpty});
  okx.failNext(QStringLiteral("/api/v5/trade/orders-algo-pending"), HttpAnswer::dropped(), 6);
  EXPECT_THROW(run(service.fetchFuturesOpenOrders(kKey, kPass, kSecret)), Error);
  EXPECT_TRUE(lineStarting(QStringLiteral("OKX fetch algo orders error(ordType=conditional): no answer"))
                  .startsWith(QLatin1String("OKX")));
  okx.failNext(QStringLiteral("/api/v5/account/positions"), HttpAnswer::dropped(), 6);
  EXPECT_THROW(run(service.fetchFuturesPositions(kKey, kPass, kSecret)), Error);
}

// Open positions only, each with the base units of one contract where the
// symbol catalog gives them; a coin-margined swap's stay 0.
TEST_F(OkxSwapOrdersTest, PositionsCarryTheirContractValue) {
  config->futuresSymbolCatalog().assign(
      {Value::object({{QStringLiteral("platform"), QStringLiteral("OKX")},
                      {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                      {QStringLiteral("extra"), QStringLiteral(R"({"ctVal":"0.01","ctValCcy":"BTC"})")}}),
       Value::object({{QStringLiteral("platform"), QStringLiteral("OKX")},
                      {QStringLiteral("symbol"), QStringLiteral("BTCUSD")},
                      {QStringLiteral("extra"), QStringLiteral(R"({"ctVal":"100","ctValCcy":"USD"})")}})});
  const Value coin = with(item("http_get_account_positions", "swap_cross_long"),
                          {{QStringLiteral("instId"), QStringLiteral("BTC-USD-SWAP")}, {QStringLiteral("ccy"), QStringLiteral("BTC")}});
  okx.answerSigned("GET", "/api/v5/account/positions",
                   {listAnswer({item("http_get_account_positions", "swap_net_short"),
                                item("http_get_account_positions", "swap_closed"),
                                item("http_get_account_positions", "swap_cross_long"), coin})});

  const ValueList rows = run(service.fetchFuturesPositions(kKey, kPass, kSecret));

  EXPECT_EQ(texts(rows, "symbol"), (QStringList{"BTC-USDT-SWAP", "ETH-USDT-SWAP", "BTC-USD-SWAP"}));
  QList<double> units;
  for (const Value& row : rows) units << row.value(QStringLiteral("contractValue")).toDouble();
  EXPECT_EQ(units, (QList<double>{0.01, 0, 0}));
  EXPECT_EQ(okx.signedCalls().back().requestPath, QStringLiteral("/api/v5/account/positions?instType=SWAP"));
}

TEST_F(OkxSwapOrdersTest, PositionHistoryIsOneUnfilteredPage) {
  okx.answerSigned("GET", "/api/v5/account/positions-history",
                   {listAnswer({item("http_get_account_positions_history", "doc_example"),
                                item("http_get_account_positions_history", "one_way_short")})});
  const ValueList rows = run(service.fetchFuturesPositionHistory(kKey, kPass, kSecret));
  EXPECT_EQ(texts(rows, "orderId"), (QStringList{"452587086133239818", "9001"}));
  EXPECT_EQ(okx.signedCalls().back().requestPath,
            QStringLiteral("/api/v5/account/positions-history?instType=SWAP&limit=100"));

  okx.failNext(QStringLiteral("/api/v5/account/positions-history"), HttpAnswer::of(500));
  EXPECT_TRUE(run(service.fetchFuturesPositionHistory(kKey, kPass, kSecret)).empty());
  EXPECT_TRUE(lineStarting(QStringLiteral("OKX fetch position history error: ")).startsWith(QLatin1String("OKX")));
}

TEST_F(OkxSwapOrdersTest, CancelsSendOneIdAndOnlyWhenThereIsOne) {
  okx.answerSigned("POST", "/api/v5/trade/cancel-order",
                   {HttpAnswer::json(R"({"code":"0","msg":"","data":[{"clOrdId":"oktswap6","ordId":"12345689","ts":"1695190491421","sCode":"0","sMsg":""}],"inTime":"1695190491421339","outTime":"1695190491423240"})")});
  okx.answerSigned("POST", "/api/v5/trade/cancel-algos",
                   {HttpAnswer::json(R"({"code":"0","msg":"","data":[{"algoClOrdId":"","algoId":"1836489397437468672","sCode":"0","sMsg":"","tag":""}]})")});
  const auto some = [](const char* s) { return std::optional<QString>(QString::fromLatin1(s)); };
  const struct {
    const char* name;
    bool algo;
    const char* symbol;
    std::optional<QString> id, clientId;
    const char* body;  // nullptr: nothing sent
  } cases[] = {
      {"order id wins", false, " btc-usdt-swap ", some("12345689"), some("oktswap6"),
       R"({"instId":"BTC-USDT-SWAP","ordId":"12345689"})"},
      {"client id alone", false, "BTC-USDT-SWAP", some(" "), some("oktswap6"),
       R"({"instId":"BTC-USDT-SWAP","clOrdId":"oktswap6"})"},
      {"no id", false, "BTC-USDT-SWAP", std::nullopt, some(""), nullptr},
      {"no symbol", false, " ", some("12345689"), std::nullopt, nullptr},
      {"algo id", true, "BTC-USDT-SWAP", some("1836489397437468672"), std::nullopt,
       R"([{"instId":"BTC-USDT-SWAP","algoId":"1836489397437468672"}])"},
      {"algo client id", true, "btc-usdt-swap", std::nullopt, some("kwalgo1"),
       R"([{"instId":"BTC-USDT-SWAP","algoClOrdId":"kwalgo1"}])"},
      {"no algo id", true, "BTC-USDT-SWAP", std::nullopt, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype before = okx.signedCalls().size();
    const Value answer =
        c.algo ? run(service.cancelFuturesAlgoOrder(c.id, kKey, kPass, kSecret, c.clientId, QString::fromLatin1(c.symbol)))
               : run(service.cancelFuturesOrder({.apiKey = kKey,
                                                 .apiSecret = kSecret,
                                                 .apiPassphrase = kPass,
                                                 .symbol = QString::fromLatin1(c.symbol),
                                                 .orderId = c.id,
                                                 .clientOrderId = c.clientId}));
    if (!c.body) {
      EXPECT_EQ(okx.signedCalls().size(), before);
      EXPECT_EQ(answer, Value::map());
      continue;
    }
    ASSERT_EQ(okx.signedCalls().size(), before + 1);
    EXPECT_EQ(okx.signedCalls().back().body, QByteArray(c.body));
    EXPECT_EQ(answer.value(QStringLiteral("sCode")), Value("0"));
    EXPECT_FALSE(answer.value(QString::fromLatin1(c.algo ? "algoId" : "ordId")).toString().isEmpty());
  }
}

// Only an accepted item is a cancel; a refusal is a failure with OKX's
// text, a filled (or already gone) order a failure saying it is no longer
// open; an answer that says nothing of the order is settled by looking it up.
TEST_F(OkxSwapOrdersTest, CancelAnswers) {
  const QString unconfirmed = tr(QStringLiteral("okx_cancel_unconfirmed"), {{QStringLiteral("clientOrderId"), QStringLiteral("1")}});
  const struct {
    const char* name;
    HttpAnswer answer;
    Value expected;
  } cases[] = {
      {"item refused", HttpAnswer::json(R"({"code":"0","msg":"","data":[{"ordId":"1","sCode":"51008","sMsg":"x"}]})"),
       Value::object({{QStringLiteral("ordId"), QStringLiteral("1")},
                      {QStringLiteral("sCode"), QStringLiteral("51008")},
                      {QStringLiteral("sMsg"), QStringLiteral("x")},
                      {QStringLiteral("success"), false},
                      {QStringLiteral("message"), QStringLiteral("x")}})},
      {"no item", HttpAnswer::json(R"({"code":"0","msg":"","data":[]})"),
       Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), unconfirmed}})},
      {"filled",
       HttpAnswer::json(R"({"code":"1","msg":"Operation failed.","data":[{"ordId":"1","clOrdId":"","sCode":"51402","sMsg":"Order has been filled."}]})"),
       Value::object({{QStringLiteral("ordId"), QStringLiteral("1")},
                      {QStringLiteral("clOrdId"), QString()},
                      {QStringLiteral("sCode"), QStringLiteral("51402")},
                      {QStringLiteral("sMsg"), QStringLiteral("Order has been filled.")},
                      {QStringLiteral("success"), false},
                      {QStringLiteral("message"), tr(QStringLiteral("order_no_longer_open"))}})},
      {"business error", OkxImitation::error(200, QStringLiteral("50001"), QStringLiteral("Service temporarily unavailable")),
       Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), QStringLiteral("Service temporarily unavailable")}})},
      {"http error", HttpAnswer::of(503),
       Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), unconfirmed}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    okx.answerSigned("POST", "/api/v5/trade/cancel-order", {c.answer});
    const Value answer = run(service.cancelFuturesOrder({.apiKey = kKey,
                                                         .apiSecret = kSecret,
                                                         .apiPassphrase = kPass,
                                                         .symbol = QStringLiteral("BTC-USDT-SWAP"),
                                                         .orderId = QStringLiteral("1")}));
    EXPECT_EQ(answer, c.expected) << answer.debugString().toStdString();
  }
  // Each cancel went once.
  int posts = 0;
  for (const auto& call : okx.signedCalls()) posts += call.method == "POST";
  EXPECT_EQ(posts, 5);
}

TEST_F(OkxSwapOrdersTest, AlgoAmendSendsTheLegsGiven) {
  okx.answerSigned("POST", "/api/v5/trade/amend-algos",
                   {HttpAnswer::json(R"({"code":"0","msg":"","data":[{"algoClOrdId":"algo_01","algoId":"2510789768709120","reqId":"po103ux","sCode":"0","sMsg":""}]})")});
  const auto some = [](double v) { return std::optional<double>(v); };
  const struct {
    const char* name;
    std::optional<QString> algoId, clientId;
    std::optional<double> tp, sl;
    const char* body;  // nullptr: nothing sent
  } cases[] = {
      {"both legs", QStringLiteral("2510789768709120"), QStringLiteral("algo_01"), some(110.5), some(90),
       R"({"instId":"BTC-USDT-SWAP","algoId":"2510789768709120","newTpTriggerPx":"110.5","newTpOrdPx":"-1","newTpTriggerPxType":"last","newSlTriggerPx":"90","newSlOrdPx":"-1","newSlTriggerPxType":"last"})"},
      {"stop-loss alone by client id", std::nullopt, QStringLiteral("algo_01"), std::nullopt, some(0.25),
       R"({"instId":"BTC-USDT-SWAP","algoClOrdId":"algo_01","newSlTriggerPx":"0.25","newSlOrdPx":"-1","newSlTriggerPxType":"last"})"},
      // An explicit 0 removes the take-profit.
      {"take-profit removed", QStringLiteral("2510789768709120"), std::nullopt, some(0), std::nullopt,
       R"({"instId":"BTC-USDT-SWAP","algoId":"2510789768709120","newTpTriggerPx":"0","newTpOrdPx":"-1","newTpTriggerPxType":"last"})"},
      {"no price", QStringLiteral("2510789768709120"), std::nullopt, std::nullopt, std::nullopt, nullptr},
      {"no id", QStringLiteral(" "), std::nullopt, some(100), std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype before = okx.signedCalls().size();
    const Value answer = run(service.amendFuturesAlgoOrder(c.algoId, kKey, kPass, kSecret, c.clientId, c.sl,
                                                           QStringLiteral("btc-usdt-swap"), c.tp));
    if (!c.body) {
      EXPECT_EQ(okx.signedCalls().size(), before);
      EXPECT_EQ(answer, Value::map());
      continue;
    }
    ASSERT_EQ(okx.signedCalls().size(), before + 1);
    EXPECT_EQ(okx.signedCalls().back().body, QByteArray(c.body));
    EXPECT_EQ(answer.value(QStringLiteral("success")), Value(true));
    EXPECT_EQ(answer.value(QStringLiteral("algoId")), Value("2510789768709120"));
  }
  int answered = 0;
  for (const QString& line : printed.lines())
    answered += line.startsWith(QLatin1String("[OKX][REST][amend-algos][resp] success=true data={")) ? 1 : 0;
  EXPECT_EQ(answered, 3);
}

// A negative price is refused before anything is sent: it never removes a
// leg (only an explicit 0 does).
TEST_F(OkxSwapOrdersTest, AlgoAmendRefusesNegativePrices) {
  okx.answerSigned("POST", "/api/v5/trade/amend-algos", {kEmpty});
  const Value tp = run(service.amendFuturesAlgoOrder(QStringLiteral("1"), kKey, kPass, kSecret, std::nullopt,
                                                     std::nullopt, QStringLiteral("BTC-USDT-SWAP"), -5.0));
  const Value sl = run(service.amendFuturesAlgoOrder(QStringLiteral("1"), kKey, kPass, kSecret, std::nullopt, -1.0,
                                                     QStringLiteral("BTC-USDT-SWAP"), 100.0));
  EXPECT_EQ(tp, Value::object({{QStringLiteral("success"), false},
                               {QStringLiteral("message"), tr(QStringLiteral("invalid_take_profit_price"))}}));
  EXPECT_EQ(sl, Value::object({{QStringLiteral("success"), false},
                               {QStringLiteral("message"), tr(QStringLiteral("invalid_stop_loss_price"))}}));
  EXPECT_TRUE(okx.signedCalls().isEmpty());
}

TEST_F(OkxSwapOrdersTest, AlgoAmendAnswers) {
  const QString failed =
      tr(QStringLiteral("platform_modify_take_profit_stop_loss_failed"),
         TranslationParams{{QStringLiteral("platform"), QStringLiteral("OKX")}});
  const QString unconfirmed = tr(QStringLiteral("okx_amend_unconfirmed"), {{QStringLiteral("clientOrderId"), QStringLiteral("1")}});
  const struct {
    const char* name;
    HttpAnswer answer;
    Value expected;
  } cases[] = {
      {"item refused", HttpAnswer::json(R"({"code":"0","msg":"","data":[{"algoId":"1","sCode":"51277","sMsg":"TP trigger price cannot be higher than the last price"}]})"),
       Value::object({{QStringLiteral("algoId"), QStringLiteral("1")},
                      {QStringLiteral("sCode"), QStringLiteral("51277")},
                      {QStringLiteral("sMsg"), QStringLiteral("TP trigger price cannot be higher than the last price")},
                      {QStringLiteral("success"), false},
                      {QStringLiteral("message"), QStringLiteral("TP trigger price cannot be higher than the last price")}})},
      {"item refused without text", HttpAnswer::json(R"({"code":"0","data":[{"algoId":"1","sCode":"51000"}]})"),
       Value::object({{QStringLiteral("algoId"), QStringLiteral("1")},
                      {QStringLiteral("sCode"), QStringLiteral("51000")},
                      {QStringLiteral("success"), false},
                      {QStringLiteral("message"), failed}})},
      // An answer without the order's item says nothing: the order, looked
      // up, does not show the change.
      {"no item", HttpAnswer::json(R"({"code":"0","msg":"","data":[]})"),
       Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), unconfirmed}})},
      {"business error", OkxImitation::error(200, QStringLiteral("51000"), QStringLiteral("Parameter algoId error")),
       Value::object({{QStringLiteral("success"), false},
                      {QStringLiteral("message"), QStringLiteral("Parameter algoId error")},
                      {QStringLiteral("code"), QStringLiteral("51000")}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    okx.answerSigned("POST", "/api/v5/trade/amend-algos", {c.answer});
    const Value answer = run(service.amendAlgoOrder(kKey, kPass, kSecret, QStringLiteral("1"), std::nullopt, 90.0,
                                                    QStringLiteral("BTC-USDT-SWAP"), std::nullopt));
    EXPECT_EQ(answer, c.expected) << answer.debugString().toStdString();
  }
  // A server error may come after the change: unconfirmed unless the
  // order shows it, never sent again.
  okx.answerSigned("POST", "/api/v5/trade/amend-algos", {HttpAnswer::of(503)});
  const qsizetype before = okx.signedCalls().size();
  const Value answer = run(service.amendAlgoOrder(kKey, kPass, kSecret, QStringLiteral("1"), std::nullopt, 90.0,
                                                  QStringLiteral("BTC-USDT-SWAP"), std::nullopt));
  EXPECT_EQ(answer, Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), unconfirmed}}));
  int posts = 0;
  for (qsizetype i = before; i < okx.signedCalls().size(); ++i) posts += okx.signedCalls()[i].method == "POST";
  EXPECT_EQ(posts, 1);
}

TEST_F(OkxSwapOrdersTest, ContractTags) {
  EXPECT_EQ(service.getContractTagText(QStringLiteral("BTC-USDT-SWAP")), tr(QStringLiteral("perpetual")));
  EXPECT_EQ(service.getContractTagText(QStringLiteral("btc_usd_250328")), tr(QStringLiteral("delivery_label")));
}

}  // namespace
}  // namespace kw
