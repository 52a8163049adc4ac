#include "exchanges/shared/order_write.h"

#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/transport/http_failure.h"
#include "services/transport/http_service.h"

#include <exception>

namespace kw::exchange_shared {

CallContext orderWriteContext(CallContext base) {
  return base.sentOnce().withAnswerLimit(kOrderAnswerLimitMs);
}

WriteAnswer answerOf(const HttpServiceResponse<Value>& response) {
  WriteAnswer answer;
  answer.status = response.statusCode;
  if (response.statusCode == 0) return answer;
  const Value decoded = response.data.value_or(Value());
  if (decoded.isMap() || decoded.isList()) {
    answer.body = decoded;
  } else {
    // A 200 whose body is no JSON: HttpService hands its text back.
    answer.text = decoded.isString() ? decoded.stringRef() : response.body;
  }
  answer.retryAfter = response.headers.value(QStringLiteral("retry-after")).trimmed();
  return answer;
}

QCoro::Task<WriteAnswer> sendHttpWrite(HttpWriteSend send, CallContext context) {
  try {
    auto sending = send(std::move(context));
    const HttpServiceResponse<Value> response = co_await std::move(sending);
    co_return answerOf(response);
  } catch (const HttpFailure& failure) {
    if (failure.response()) co_return answerOf(*failure.response());
    WriteAnswer lost;
    lost.text = failure.text();
    co_return lost;
  } catch (...) {
    // A failure on the way (the signing, the clock) may come after the
    // bytes left: the outcome is open, as for a lost answer.
    WriteAnswer failed;
    failed.text = describeException(std::current_exception());
    co_return failed;
  }
}

QCoro::Task<OrderResult> sendOrderWrite(OrderWrite write) {
  WriteAnswer answer;
  try {
    auto sending = write.send(orderWriteContext());
    answer = co_await std::move(sending);
  } catch (...) {
    answer = WriteAnswer{};
    answer.text = describeException(std::current_exception());
  }
  if (!answer.sent) {
    co_return OrderResult::fail(answer.text.isEmpty() ? tr(QStringLiteral("order_write_not_sent")) : answer.text,
                                write.labels.platform, write.requestId);
  }
  if (answer.answered()) {
    std::optional<OrderResult> read;
    if (write.read) {
      read = write.read(answer);
    } else if (answer.readable() && answer.status >= 200 && answer.status <= 299) {
      read = OrderResult::ok(write.labels.platform, answer.body, write.requestId);
    }
    if (read) {
      if (read->platform.isEmpty()) read->platform = write.labels.platform;
      if (read->requestId.isEmpty()) read->requestId = write.requestId;
      co_return std::move(*read);
    }
  }
  debugPrint(QStringLiteral("[%1][%2][write] requestId=%3 id=%4 outcome open (status %5): looking it up")
                 .arg(write.labels.platform, write.tag, write.requestId, write.clientOrderId)
                 .arg(answer.status));
  if (!write.lookUp) {
    co_return OrderResult::fail(
        tr(write.labels.unconfirmedKey, {{QStringLiteral("clientOrderId"), write.clientOrderId}}),
        write.labels.platform, write.requestId,
        answer.body.isNull() ? std::nullopt : std::optional<Value>(answer.body));
  }
  auto settling = settleByLookUp(write.labels, std::move(write.lookUp), write.tag, write.clientOrderId,
                                 write.requestId, std::move(write.found), std::move(write.notFound));
  co_return co_await std::move(settling);
}

}  // namespace kw::exchange_shared
