#include "exchanges/htx/spot/htx_spot_order_frame.h"
#include "exchanges/htx/spot/htx_spot_rows.h"
#include "exchanges/htx/spot/htx_spot_trade_socket.h"
#include "foundation/json_reader.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value json(const char* text) { return json::parse(QByteArrayView(text)).value; }

TEST(HtxSpotRows, StatusesTypesAndTabs) {
  struct Case {
    const char* record;
    const char* status;
    bool open;
    const char* type;
    const char* side;
  };
  const Case cases[] = {
      {R"({"state":"partial-canceled"})", "PARTIAL_CANCELED", false, "", ""},
      {R"({"state":"partial-filled","type":"buy-limit"})", "PARTIAL_FILLED", true, "BUY-LIMIT", "BUY"},
      // Every cancelled state is finished, partially filled ones too.
      {R"({"state":"partial-filled-canceled"})", "PARTIAL_FILLED_CANCELED", false, "", ""},
      {R"({"state":"partial-filled-partial-canceled"})", "PARTIAL_FILLED_PARTIAL_CANCELED", false, "", ""},
      {R"({"type":"","side":"sell","price":"12.5"})", "NEW", true, "SELL-LIMIT", "SELL"},
      {R"({"side":"sell","price":"0"})", "NEW", true, "SELL-MARKET", "SELL"},
      {R"({"orderStatus":"created","orderSide":"buy","orderType":"limit"})", "CREATED", true, "LIMIT", "BUY"},
  };
  for (const Case& c : cases) {
    const Value row = htx::mapSpotOrder(json(c.record));
    EXPECT_EQ(row.value("status"), Value(c.status)) << c.record;
    EXPECT_EQ(htx::isSpotActiveStatus(row.value("status").toString()), c.open) << c.record;
    EXPECT_EQ(row.value("type"), Value(c.type)) << c.record;
    EXPECT_EQ(row.value("side"), Value(c.side)) << c.record;
  }
  const Value conditional = json(R"({"orderType":"limit","stopPrice":"100","order-id":"null","id":123})");
  const Value row =
      htx::mapSpotOrder(conditional, {.typeTab = htx::resolveSpotTypeTab(conditional), .conditional = true});
  EXPECT_EQ(row.value("htxHistoryTypeTab"), Value(2));
  EXPECT_EQ(row.value("algoSubType"), Value("TRIGGER"));
  EXPECT_EQ(row.value("isPlan"), Value(true));
  EXPECT_EQ(row.value("orderId"), Value("123"));
}

TEST(HtxSpotRows, AnswersDedupeAndAccountIds) {
  EXPECT_EQ(htx::extractSpotRows(json(R"({"data":{"orders":[],"list":[{"order-id":1}]}})")).size(), 1u);
  EXPECT_EQ(htx::extractSpotRows(json(R"({"data":{"order-id":1,"state":"submitted"}})")).size(), 1u);
  const ValueList rows = htx::dedupeSpotOrders({json(R"({"orderId":"7","time":1000,"price":1})"),
                                                json(R"({"orderId":"8","time":5})"),
                                                json(R"({"orderId":"7","time":1000,"price":2})"),
                                                json(R"({"time":0})")});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].value("price"), Value(2));
  EXPECT_EQ(htx::pickSpotAccountId(json(R"({"data":[{"id":1,"type":"margin"},{"id":2,"type":"spot"}]})")), "2");
  EXPECT_EQ(htx::pickSpotAccountId(json(R"({"data":[{"id":1,"type":"margin"}]})")), "1");
  EXPECT_EQ(htx::pickSpotAccountId(json(R"({"data":[]})")), std::nullopt);
}

TEST(HtxSpotNumbers, AmountsAndPricesAreCutToTheSymbolsPrecision) {
  struct Case {
    std::optional<int> precision;
    std::optional<double> step;
    double x;
    const char* text;
  };
  const Case cases[] = {
      {std::nullopt, 0.0001, 0.123456789, "0.1234"},
      {std::nullopt, std::nullopt, 0.123456789, "0.12345678"},
      {0, std::nullopt, 100, "100"},
      {0, std::nullopt, 99.7, "99"},
      // Binary fractions a hair under a whole step still make the step.
      {std::nullopt, 0.001, 0.043, "0.043"},
      {std::nullopt, 0.0001, 0.1234, "0.1234"},
      {std::nullopt, 0.01, 0.29, "0.29"},
      {2, std::nullopt, 1.15, "1.15"},
  };
  for (const Case& c : cases) {
    const double cut = htx::quantizeSpotNumber(c.precision, c.step, c.x);
    EXPECT_EQ(htx::formatSpotNumber(c.precision, c.step, cut), QString::fromLatin1(c.text)) << c.x;
  }
  EXPECT_EQ(htx::decimalsFromStep(0.00025), 5);
  EXPECT_EQ(htx::decimalsFromStep(1), 0);

  const htx::SpotSymbolMeta fromPrecision = htx::readSpotSymbolMeta(json(R"({"extra":{"amount-precision":2}})"));
  EXPECT_EQ(fromPrecision.amountStep, 0.01);
  EXPECT_EQ(htx::readSpotSymbolMeta(json(R"({"extra":{"lotStepSize":"0.001"}})")).amountPrecision, 3);
  EXPECT_EQ(htx::readSpotSymbolMeta(json(R"({"extra":{"amount-precision":20}})")).amountPrecision, 12);

  EXPECT_EQ(htx::extractAmountScaleFromError("order amount precision error, scale: `4` (code=x)"), 4);
  EXPECT_EQ(htx::extractAmountScaleFromError("Order amount precision error scale=4"), 4);
  EXPECT_EQ(htx::extractAmountScaleFromError("order value too small, scale: 4"), std::nullopt);
  EXPECT_EQ(htx::normalizeSpotClientOrderId("12345", 1700000000000), "12345");
  EXPECT_EQ(htx::normalizeSpotClientOrderId("abc", 1700000000000), "170000000000077554");
  EXPECT_EQ(htx::normalizeSpotClientOrderId(" ", 1700000000000), "");
}

TEST(HtxSpotTradeSocket, AnswersReadAsHtxWritesThem) {
  EXPECT_TRUE(htx::isSpotAuthAccepted(json(R"({"action":"req","ch":"auth","code":2002,"message":"Repeat auth"})")));
  EXPECT_TRUE(htx::isSpotAuthAccepted(json(R"({"action":"req","ch":"auth","code":"200"})")));
  EXPECT_FALSE(htx::isSpotAuthAccepted(json(R"({"action":"req","ch":"auth","code":2002,"message":"auth.fail"})")));
  const Value refused = json(R"({"status":"error","err-code":"order-value-min-error","err-msg":"order value too small"})");
  EXPECT_FALSE(htx::isSpotOrderWsSuccess(refused));
  EXPECT_EQ(htx::extractSpotOrderWsMessage(refused), "order value too small (code=order-value-min-error)");
  EXPECT_TRUE(htx::isSpotOrderWsSuccess(json(R"({"status":"ok"})")));
  EXPECT_FALSE(htx::isSpotOrderWsSuccess(json(R"({"code":400})")));
  EXPECT_EQ(htx::extractSpotOrderWsCid(json(R"({"ch":"auth","status":"ok"})")), std::nullopt);
  EXPECT_EQ(htx::spotPingAnswer(json(R"({"ping":42})"), 7), json(R"({"pong":42})"));
  EXPECT_EQ(htx::spotPingAnswer(json(R"({"action":"ping","data":{}})"), 7), json(R"({"action":"pong","data":{"ts":7}})"));
  EXPECT_EQ(htx::buildSpotOrderWsKey({.apiKey = SecretText("k"), .accountKey = " acc "}), "order_ws_HTX_spot_acc");
}

}  // namespace
}  // namespace kw
