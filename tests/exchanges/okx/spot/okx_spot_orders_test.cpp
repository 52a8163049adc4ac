#include "exchanges/okx/okx_rest_test.h"
#include "exchanges/okx/okx_service.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

// The spot lists of OkxService over REST against the OKX imitation, which
// answers each list path by its query and checks every signature. The
// items: tests/support/fixtures/okx/http_get_trade_spot_orders.json.
namespace kw {
namespace {

using test::HttpAnswer;
using test::OkxImitation;

const SecretText kKey(QStringLiteral("okx-spot-key"));
const SecretText kPass(QStringLiteral("okx-spot-pass"));
const SecretText kSecret(QStringLiteral("okx-spot-secret"));

Value item(const char* variant) {
  return test::fixture(QStringLiteral("okx"), QStringLiteral("http_get_trade_spot_orders"), QString::fromLatin1(variant));
}

using test::listAnswer;
using test::texts;
using test::with;

const HttpAnswer kEmpty = test::emptyListAnswer();

using Params = QList<std::pair<QString, QString>>;

class OkxSpotOrdersTest : public test::OkxRestTest {
 protected:
  void SetUp() override {
    OkxRestTest::SetUp();
    okx.addKey("okx-spot-key", "okx-spot-secret", "okx-spot-pass");
  }
  void TearDown() override {
    for (const char* secret : {"okx-spot-key", "okx-spot-pass", "okx-spot-secret"})
      EXPECT_FALSE(printed.joined().contains(QString::fromLatin1(secret))) << secret;
    for (const auto& call : okx.signedCalls()) EXPECT_TRUE(call.verified) << call.requestPath.toStdString();
    OkxRestTest::TearDown();
  }
  void answer(const char* path, Params params, QList<HttpAnswer> answers) {
    params.prepend({QStringLiteral("instType"), QStringLiteral("SPOT")});
    okx.answerSignedFor("GET", QString::fromLatin1(path), std::move(params), std::move(answers));
  }
  // The request paths as sent, each with its sorted query.
  QStringList sent() const {
    QStringList out;
    for (const auto& call : okx.signedCalls()) out << call.requestPath;
    return out;
  }

  OkxService service;
};

// A plain row wins over the algo row of the same key, an earlier algo
// group over a later one; rows without any id are all kept; only open
// states are answered.
TEST_F(OkxSpotOrdersTest, OpenOrdersAreThePlainRowsWithTheAlgoRowsMerged) {
  answer("/api/v5/trade/orders-pending", {},
         {listAnswer({item("limit_sell"), item("plain_with_algo_id"),
                      with(item("limit_sell"), {{QStringLiteral("ordId"), QStringLiteral("9109")},
                                                {QStringLiteral("state"), QStringLiteral("filled")}})})});
  answer("/api/v5/trade/orders-algo-pending", {{QStringLiteral("ordType"), QStringLiteral("conditional")}},
         {listAnswer({item("algo_conditional"), item("algo_no_ids")})});
  answer("/api/v5/trade/orders-algo-pending", {{QStringLiteral("ordType"), QStringLiteral("trigger")}},
         {listAnswer({item("algo_trigger")})});
  answer("/api/v5/trade/orders-algo-pending", {{QStringLiteral("ordType"), QStringLiteral("oco")}},
         {listAnswer({item("algo_no_ids"), item("algo_trigger")})});
  answer("/api/v5/trade/orders-algo-pending", {{QStringLiteral("ordType"), QStringLiteral("move_order_stop")}},
         {OkxImitation::error(200, QStringLiteral("51000"), QStringLiteral("Parameter ordType error"))});

  const ValueList rows = run(service.fetchSpotOpenOrders(kKey, kPass, kSecret));

  EXPECT_EQ(texts(rows, "orderId"), (QStringList{"9101", "9105", "", "8802", ""}));
  EXPECT_EQ(rows[1].value(QStringLiteral("isAlgo")), Value(false)) << "the plain row stands";
  EXPECT_EQ(sent(), (QStringList{"/api/v5/trade/orders-pending?instType=SPOT&limit=100",
                                 "/api/v5/trade/orders-algo-pending?instType=SPOT&limit=100&ordType=conditional",
                                 "/api/v5/trade/orders-algo-pending?instType=SPOT&limit=100&ordType=trigger",
                                 "/api/v5/trade/orders-algo-pending?instType=SPOT&limit=100&ordType=oco",
                                 "/api/v5/trade/orders-algo-pending?instType=SPOT&limit=100&ordType=move_order_stop"}));
}

// Triggered ("effective"), canceled and failed algo orders are history
// with their tabs; a plain row still open is not.
TEST_F(OkxSpotOrdersTest, HistoryKeepsFinishedRowsTriggeredAlgoOrdersIncluded) {
  answer("/api/v5/trade/orders-history", {{QStringLiteral("ordType"), QStringLiteral("limit,market")}},
         {listAnswer({item("filled_without_avg"), item("limit_sell")})});
  okx.answerSigned("GET", "/api/v5/trade/orders-algo-history", {kEmpty});
  const auto state = [](const char* ordType, const char* s) {
    return Params{{QStringLiteral("ordType"), QString::fromLatin1(ordType)}, {QStringLiteral("state"), QString::fromLatin1(s)}};
  };
  answer("/api/v5/trade/orders-algo-history", state("trigger", "effective"),
         {listAnswer({with(item("algo_trigger"), {{QStringLiteral("state"), QStringLiteral("effective")},
                                                  {QStringLiteral("ordId"), QStringLiteral("9301")}})})});
  answer("/api/v5/trade/orders-algo-history", state("move_order_stop", "canceled"),
         {listAnswer({with(item("algo_trigger"), {{QStringLiteral("algoId"), QStringLiteral("8803")},
                                                  {QStringLiteral("ordType"), QStringLiteral("move_order_stop")},
                                                  {QStringLiteral("state"), QStringLiteral("canceled")}})})});
  answer("/api/v5/trade/orders-algo-history", state("conditional,oco", "order_failed"),
         {listAnswer({with(item("algo_conditional"), {{QStringLiteral("state"), QStringLiteral("order_failed")}})})});

  const ValueList rows = run(service.fetchSpotOrderHistory(kKey, kPass, kSecret));

  EXPECT_EQ(texts(rows, "orderId"), (QStringList{"9103", "9301", "8803", "8801"}));
  EXPECT_EQ(texts(rows, "status"), (QStringList{"FILLED", "EFFECTIVE", "CANCELED", "ORDER_FAILED"}));
  QList<int> tabs;
  for (const Value& row : rows) tabs << static_cast<int>(row.value(QStringLiteral("okxHistoryTypeTab")).toInt());
  EXPECT_EQ(tabs, (QList<int>{0, 2, 2, 1}));
  EXPECT_EQ(rows[3].value(QStringLiteral("isTpSl")), Value(true));
  EXPECT_EQ(okx.signedCalls().size(), 10);
}

TEST_F(OkxSpotOrdersTest, FillsAreOnePageInTheExchangesOrder) {
  answer("/api/v5/trade/fills-history", {}, {listAnswer({item("fill_doc_example"), item("fill_without_fee_or_trade_id")})});
  const ValueList rows = run(service.fetchSpotTradeHistory(kKey, kPass, kSecret));
  EXPECT_EQ(texts(rows, "tradeId"), (QStringList{"744876980", "5501"}));
  EXPECT_EQ(sent(), QStringList{"/api/v5/trade/fills-history?instType=SPOT&limit=100"});
}

// A failing status reaches the caller's probe and gives no rows of its own;
// a request without any answer fails the fetch, so the lists keep theirs.
TEST_F(OkxSpotOrdersTest, FailedRequestsReachTheProbeOrFailTheFetch) {
  answer("/api/v5/trade/orders-pending", {}, {listAnswer({item("limit_sell")})});
  okx.answerSigned("GET", "/api/v5/trade/orders-algo-pending", {kEmpty});
  okx.answerSigned("GET", "/api/v5/trade/fills-history", {kEmpty});
  okx.failNext(QStringLiteral("/api/v5/trade/orders-algo-pending"), OkxImitation::tooManyRequests());
  QList<int> statuses;
  const CallContext context = CallContext().withHttpStatusProbe([&](int status) { statuses << status; });
  EXPECT_EQ(texts(run(service.fetchSpotOpenOrders(kKey, kPass, kSecret, context)), "orderId"), QStringList{"9101"});
  EXPECT_TRUE(statuses.contains(429));

  const struct {
    const char* path;
    std::function<QCoro::Task<ValueList>()> fetch;
  } unheard[] = {
      {"/api/v5/trade/orders-pending", [&] { return service.fetchSpotOpenOrders(kKey, kPass, kSecret); }},
      {"/api/v5/trade/orders-algo-history", [&] { return service.fetchSpotOrderHistory(kKey, kPass, kSecret); }},
      {"/api/v5/trade/fills-history", [&] { return service.fetchSpotTradeHistory(kKey, kPass, kSecret); }},
  };
  for (const auto& u : unheard) {
    okx.failNext(QString::fromLatin1(u.path), HttpAnswer::dropped(), 20);
    EXPECT_THROW(run(u.fetch()), Error) << u.path;
  }
}

}  // namespace
}  // namespace kw
