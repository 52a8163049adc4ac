// The one order-write road every exchange hands its writes to: sent once,
// read by the venue, and an open outcome settled by the venue's look-up.
#include "exchanges/shared/order_write.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "services/transport/http_failure.h"
#include "services/transport/http_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace kw {
namespace {

using exchange_shared::OrderLookUpAnswer;
using exchange_shared::OrderWrite;
using exchange_shared::WriteAnswer;

// What the venue side of one write saw.
struct Seen {
  int sends = 0;
  int lookUps = 0;
  std::vector<qint64> sendLimits;
};

WriteAnswer answered(int status, Value body, QString text = {}) {
  WriteAnswer a;
  a.status = status;
  a.body = std::move(body);
  a.text = std::move(text);
  return a;
}

// A venue whose send answers `answer` and whose look-up finds `rows` in turn
// (none: a miss).
OrderWrite writeOf(std::shared_ptr<Seen> seen, WriteAnswer answer, std::vector<std::optional<Value>> rows) {
  OrderWrite write;
  write.labels = {QStringLiteral("Venue"), QStringLiteral("okx_order_unconfirmed_not_resent")};
  write.tag = QStringLiteral("Spot");
  write.clientOrderId = QStringLiteral("kw1");
  write.requestId = QStringLiteral("r1");
  write.send = [seen, answer](CallContext context) -> QCoro::Task<WriteAnswer> {
    ++seen->sends;
    seen->sendLimits.push_back(context.answerLimitMs());
    EXPECT_TRUE(context.isSentOnce());
    co_return answer;
  };
  // The venue's reading: code "0" is done, another code a refusal, else open.
  write.read = [](const WriteAnswer& a) -> std::optional<OrderResult> {
    if (!a.readable()) return std::nullopt;
    const QString code = a.body.value(QStringLiteral("code")).toString();
    if (code == u"0") return OrderResult::ok({}, a.body, {});
    if (code.isEmpty()) return std::nullopt;
    return OrderResult::fail(QStringLiteral("refused ") + code, {}, {}, a.body);
  };
  auto remaining = std::make_shared<std::vector<std::optional<Value>>>(std::move(rows));
  write.lookUp = [seen, remaining]() -> QCoro::Task<OrderLookUpAnswer> {
    ++seen->lookUps;
    OrderLookUpAnswer found;
    if (!remaining->empty()) {
      found.row = remaining->front();
      remaining->erase(remaining->begin());
    }
    co_return found;
  };
  return write;
}

OrderResult settle(ManualScheduler& time, OrderWrite write) {
  auto pending = test::launch(exchange_shared::sendOrderWrite(std::move(write)));
  for (int i = 0; i < 100 && !pending->done; ++i) time.advance(100);
  return test::resultOf(pending);
}

TEST(OrderWriteTest, AnAnswerThatSettlesTheWriteIsTheResultWithoutALookUp) {
  ScopedManualTime time;
  const Value row = Value::object({{QStringLiteral("code"), QStringLiteral("0")}, {QStringLiteral("ordId"), 7}});
  const Value refusal = Value::object({{QStringLiteral("code"), QStringLiteral("51008")}});
  struct Case {
    const char* name;
    WriteAnswer answer;
    bool success;
  };
  const Case cases[] = {{"done", answered(200, row), true}, {"refused", answered(200, refusal), false},
                        {"refused with an error status", answered(400, refusal), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto seen = std::make_shared<Seen>();
    const OrderResult result = settle(*time, writeOf(seen, c.answer, {}));
    EXPECT_EQ(result.success, c.success);
    EXPECT_EQ(result.platform, QStringLiteral("Venue"));
    EXPECT_EQ(result.requestId, QStringLiteral("r1"));
    EXPECT_EQ(seen->sends, 1);
    EXPECT_EQ(seen->lookUps, 0);
    EXPECT_EQ(seen->sendLimits, std::vector<qint64>{exchange_shared::kOrderAnswerLimitMs});
  }
}

TEST(OrderWriteTest, AnOpenOutcomeIsLookedUpAskedAgainOnceAndNeverResent) {
  ScopedManualTime time;
  const Value row = Value::object({{QStringLiteral("ordId"), 7}, {QStringLiteral("state"), QStringLiteral("live")}});
  WriteAnswer notJson = answered(200, Value(), QStringLiteral("<html>"));
  WriteAnswer noCode = answered(200, Value::object({{QStringLiteral("data"), Value::list()}}));
  struct Case {
    const char* name;
    WriteAnswer answer;
    std::vector<std::optional<Value>> rows;
    bool success;
    int lookUps;
  };
  const Case cases[] = {
      {"no answer, found", WriteAnswer{}, {row}, true, 1},
      {"no answer, found the second time", WriteAnswer{}, {std::nullopt, row}, true, 2},
      {"no answer, never found", WriteAnswer{}, {}, false, 2},
      {"a 200 that is no JSON", notJson, {row}, true, 1},
      {"an answer the venue cannot read", noCode, {row}, true, 1},
      {"a server error", answered(503, Value()), {row}, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto seen = std::make_shared<Seen>();
    const qint64 start = time->nowMs();
    const OrderResult result = settle(*time, writeOf(seen, c.answer, c.rows));
    EXPECT_EQ(seen->sends, 1);
    EXPECT_EQ(seen->lookUps, c.lookUps);
    EXPECT_EQ(result.success, c.success);
    EXPECT_LE(time->nowMs() - start, exchange_shared::kLookUpAgainAfterMs + 100);
    if (c.success) {
      EXPECT_EQ(result.raw, std::optional<Value>(row));
    } else {
      EXPECT_EQ(result.message, tr(QStringLiteral("okx_order_unconfirmed_not_resent"),
                                   {{QStringLiteral("clientOrderId"), QStringLiteral("kw1")}}));
    }
  }
}

TEST(OrderWriteTest, AFoundRowMeansWhatTheVenueSaysAndAnUnsentWriteIsNotLookedUp) {
  ScopedManualTime time;
  auto seen = std::make_shared<Seen>();
  OrderWrite cancel = writeOf(seen, WriteAnswer{}, {Value::object({{QStringLiteral("state"), QStringLiteral("filled")}})});
  cancel.found = [](const Value& row) {
    return OrderResult::fail(QStringLiteral("filled before the cancel"), {}, {}, row);
  };
  const OrderResult filled = settle(*time, std::move(cancel));
  EXPECT_FALSE(filled.success);
  EXPECT_EQ(filled.message, QStringLiteral("filled before the cancel"));
  EXPECT_EQ(filled.platform, QStringLiteral("Venue"));

  auto unsent = std::make_shared<Seen>();
  WriteAnswer nothing;
  nothing.sent = false;
  const OrderResult result = settle(*time, writeOf(unsent, nothing, {Value::object({})}));
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message, tr(QStringLiteral("order_write_not_sent")));
  EXPECT_EQ(unsent->lookUps, 0);
}

TEST(OrderWriteTest, AnHttpWriteTurnsFailuresIntoAnswers) {
  ScopedManualTime time;
  HttpServiceResponse<Value> refused;
  refused.statusCode = 429;
  refused.data = Value::object({{QStringLiteral("code"), -1003}});
  refused.headers.insert(QStringLiteral("retry-after"), QStringLiteral(" 3 "));
  auto failing = [refused](CallContext) -> QCoro::Task<HttpServiceResponse<Value>> {
    throw HttpFailure(HttpFailureKind::badResponse, nullptr, refused);
    co_return HttpServiceResponse<Value>{};
  };
  const WriteAnswer status = test::awaitSync(exchange_shared::sendHttpWrite(failing, CallContext()));
  EXPECT_EQ(status.status, 429);
  EXPECT_EQ(status.retryAfter, QStringLiteral("3"));
  EXPECT_TRUE(status.readable());

  auto lost = [](CallContext) -> QCoro::Task<HttpServiceResponse<Value>> { co_return HttpServiceResponse<Value>{}; };
  const WriteAnswer none = test::awaitSync(exchange_shared::sendHttpWrite(lost, CallContext()));
  EXPECT_TRUE(none.sent);
  EXPECT_FALSE(none.answered());

  auto text = [](CallContext) -> QCoro::Task<HttpServiceResponse<Value>> {
    HttpServiceResponse<Value> r;
    r.statusCode = 200;
    r.data = Value(QStringLiteral("<html>"));
    r.body = QStringLiteral("<html>");
    co_return r;
  };
  const WriteAnswer html = test::awaitSync(exchange_shared::sendHttpWrite(text, CallContext()));
  EXPECT_TRUE(html.answered());
  EXPECT_FALSE(html.readable());
  EXPECT_EQ(html.text, QStringLiteral("<html>"));
}

}  // namespace
}  // namespace kw
