#include "services/platform/rows/order_answer.h"

#include "foundation/json_reader.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value read(const char* text) { return json::parse(QByteArrayView(text)).value; }

TEST(OrderAnswerTest, OneRuleForEveryCancelAnswer) {
  const struct {
    const char* answer;
    bool succeeded;
  } cases[] = {
      {R"({"success": true})", true},
      {R"({"success": "true"})", true},
      {R"({"success": 1})", true},
      {R"({"success": false, "message": "x"})", false},
      {R"({"success": "false"})", false},
      {R"({"success": "0"})", false},
      {R"({"success": 0})", false},
      {R"({"success": null, "orderId": 7})", false},
      // Without "success": a plain exchange answer.
      {R"({"orderId": 7, "status": "CANCELED"})", true},
      {R"({"symbol": "BTCUSDT"})", true},
      {R"({})", false},
      {R"([])", false},
      {R"("ok")", false},
      // Error maps, as Binance, OKX, Bybit and HTX write them.
      {R"({"code": -2011, "msg": "Unknown order sent."})", false},
      {R"({"code": "51400", "msg": "Cancellation failed"})", false},
      {R"({"code": "0", "msg": "", "data": [{"ordId": "1"}]})", true},
      {R"({"code": 0, "orderId": 5})", true},
      {R"({"code": "00000", "data": {"orderId": "5"}})", true},
      {R"({"retMsg": "OK", "msg": "order not exists"})", false},
      {R"({"error": {"code": 1}})", false},
      {R"({"err-msg": "order-state-error"})", false},
      {R"({"msg": "done", "orderId": 9})", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OrderAnswer::succeeded(read(c.answer)), c.succeeded) << c.answer;
  }
}

TEST(OrderAnswerTest, RequestIdAndMessage) {
  const struct {
    const char* answer;
    const char* requestId;
    const char* message;
  } cases[] = {
      {R"({"orderId": 12, "algoId": 3})", "12", ""},
      {R"({"algoId": "a-1", "id": 4})", "a-1", ""},
      {R"({"result": {"algoId": 8}, "id": 4})", "8", ""},
      {R"({"result": "x", "id": 4, "msg": "m"})", "4", "m"},
      {R"({"message": "first", "msg": "second"})", "", "first"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OrderAnswer::requestIdOf(read(c.answer)), QString::fromLatin1(c.requestId)) << c.answer;
    EXPECT_EQ(OrderAnswer::messageOf(read(c.answer)), QString::fromLatin1(c.message)) << c.answer;
  }
}

}  // namespace
}  // namespace kw
