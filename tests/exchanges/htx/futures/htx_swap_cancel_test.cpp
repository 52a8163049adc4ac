#include "exchanges/htx/futures/htx_swap_cancel.h"
#include "exchanges/htx/futures/htx_swap_submit.h"

#include "foundation/json_reader.h"
#include "foundation/json_writer.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

TEST(HtxSwapCancel, AnswersReadForTheTargetOrder) {
  struct Case {
    const char* row;
    const char* body;
    const char* result;  // the result without "raw"
    bool namedNothing = false;
  };
  const Case cases[] = {
      {R"({"orderId":"2"})", R"({"status":"ok","data":{"errors":[],"successes":"1, 2"}})",
       R"({"success":true,"orderId":"2"})"},
      {R"({"orderId":"3"})", R"({"status":"ok","data":{"errors":[],"successes":"1,2"}})",
       R"({"success":false,"message":"htx_cancel_response_miss_target_order"})"},
      {R"({"clientOrderId":"77","isPlan":true})", R"({"status":"ok","data":{"successes":["null",77]}})",
       R"({"success":true,"orderId":"77","algoId":"77"})"},
      {R"({"orderId":"5"})",
       R"({"status":"ok","data":{"errors":[{"order_id":"5","err_code":1061,"err_msg":"This order doesn't exist."}],"successes":""}})",
       R"({"success":false,"message":"htx_cancel_failed_with_message_code"})"},
      // Naming neither: only the open orders can tell.
      {R"({"orderId":"6"})", R"({"status":"ok","data":{}})", R"({"success":true,"orderId":"6"})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const htx::CancelReading reading =
        htx::parseCancelResult(htx::CancelTarget::ofRow(jsonValue(c.row)), jsonValue(c.body));
    Value result = reading.result;
    result.remove(QStringLiteral("raw"));
    EXPECT_EQ(json::writeText(result), QString::fromUtf8(c.result));
    EXPECT_EQ(reading.namedNothing, c.namedNothing);
  }
  EXPECT_TRUE(htx::isOrderNotExistFailure(
      htx::cancelFailure("x", jsonValue(R"({"data":{"errors":[{"err_code":"1061"}]}})"))));
  EXPECT_FALSE(htx::isOrderNotExistFailure(htx::cancelFailure("x", jsonValue(R"({"data":{"errors":[{"err_code":1062}]}})"))));
}

TEST(HtxSwapCancel, RequestsFollowTheKind) {
  const htx::CancelTarget tpSl = htx::CancelTarget::ofRow(jsonValue(R"({"orderId":"12","isAlgo":true,"algoSubType":"tpsl"})"));
  EXPECT_EQ(htx::buildCancelPaths(tpSl.tpSl, tpSl.trigger, "/p"),
            (QStringList{"/p/swap_cross_tpsl_cancel", "/p/swap_cross_trigger_cancel", "/p/swap_cross_cancel"}));
  EXPECT_EQ(
      htx::buildFuturesCancelWsFrame(tpSl, "BTC-USDT", "htx-1-2"),
      QStringLiteral(
          R"({"op":"cancel_cross_tpsl_order","cid":"htx-1-2","data":{"contract_code":"BTC-USDT","order_id":12}})"));
  EXPECT_EQ(json::writeText(htx::buildFuturesCancelRestBody(tpSl, "BTC-USDT")),
            QStringLiteral(R"({"contract_code":"BTC-USDT","order_id":"12"})"));
  const htx::CancelTarget plan = htx::CancelTarget::ofRow(jsonValue(R"({"clientOrderId":"c1","isPlan":true})"));
  EXPECT_EQ(htx::buildCancelPaths(plan.tpSl, plan.trigger, "/p").front(), QStringLiteral("/p/swap_cross_trigger_cancel"));
  EXPECT_EQ(
      htx::buildFuturesCancelWsFrame(plan, "BTC-USDT", "c"),
      QStringLiteral(
          R"({"op":"cancel_cross_trigger_order","cid":"c","data":{"contract_code":"BTC-USDT","client_order_id":"c1"}})"));
}

// The frame's text is written straight; it reads as the JSON writer writes
// the same fields: ids that only look like numbers, texts that need escapes.
TEST(HtxSwapCancel, SocketFrameTextIsTheWrittenJsonOfItsFields) {
  struct Case {
    const char* orderId;
    const char* clientOrderId;
    const char* requestId;
    const char* code;
  };
  const Case cases[] = {
      {"12", "", "htx-1-2", "BTC-USDT"},
      {" 0012 ", "c1", "htx-1-2", "BTC-USDT"},
      {"+7", "", "a\"b", "BTC-USDT"},
      {"-5", "", "htx", "ETH\\USDT"},
      {"99999999999999999999", "", "htx", "BTC-USDT"},
      {"", " 42 ", "tab\there", "BTC-USDT"},
      {"", "c\"1", "\xe6\xb5\x8b", "BTC-USDT"},
      {"", "", "htx", "BTC-USDT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orderId);
    SCOPED_TRACE(c.clientOrderId);
    htx::CancelTarget target{.symbol = "BTC-USDT",
                             .orderId = QString::fromUtf8(c.orderId),
                             .clientOrderId = QString::fromUtf8(c.clientOrderId)};
    const QString id = target.orderId.trimmed().isEmpty() ? target.clientOrderId.trimmed() : target.orderId.trimmed();
    bool numeric = false;
    const qint64 number = id.toLongLong(&numeric);
    const Value idValue = numeric ? Value(number) : Value(id);
    const QString requestId = QString::fromUtf8(c.requestId), code = QString::fromUtf8(c.code);
    const Value data = Value::object(
        {{QStringLiteral("contract_code"), code},
         {target.orderId.trimmed().isEmpty() ? QStringLiteral("client_order_id") : QStringLiteral("order_id"),
          idValue}});
    for (const bool trigger : {false, true}) {
      target.trigger = trigger;
      const Value fields = Value::object({{QStringLiteral("op"), htx::cancelWsOp(target)},
                                          {QStringLiteral("cid"), requestId},
                                          {QStringLiteral("data"), data}});
      EXPECT_EQ(htx::buildFuturesCancelWsFrame(target, code, requestId), json::writeText(fields));
    }
  }
}

TEST(HtxSwapSubmit, AnOpenOrderIsTheOneSentOnlyWhenEverythingFits) {
  htx::SubmittedOrder sent{.contractCode = "BTC-USDT", .direction = "buy", .offset = "open", .volume = 2,
                           .price = 100.0, .earliestCreatedMs = 1000, .clientOrderId = "42"};
  struct Case {
    const char* row;
    bool same;
  };
  const Case cases[] = {
      {R"({"contract_code":"btc-usdt","direction":"buy","offset":"open","volume":2,"price":100.00009,"created_at":1000})", true},
      {R"({"contract_code":"BTC-USDT","price":100.001})", false},
      {R"({"contract_code":"BTC-USDT","volume":3})", false},
      {R"({"contract_code":"BTC-USDT","created_at":999})", false},
      {R"({"contract_code":"BTC-USDT","client_order_id":43})", false},
      {R"({"contract_code":"BTC-USDT","client_order_id":42,"direction":"sell"})", false},
      {R"({"contract_code":"ETH-USDT"})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(htx::isSameSubmittedOrder(jsonValue(c.row), sent), c.same) << c.row;
}

}  // namespace
}  // namespace kw
