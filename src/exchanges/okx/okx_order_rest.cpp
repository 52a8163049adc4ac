#include "exchanges/okx/okx_order_rest.h"

#include "common/utils/value_readers.h"
#include "exchanges/okx/okx_signed_http.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/transport/http_failure.h"

#include <algorithm>

namespace kw::okx {

QCoro::Task<OkxRestAnswer> postSignedOrderRequest(OrderAccount account, Value body, QString path) {
  if (!path.startsWith(u'/')) path.prepend(u'/');
  OkxRestAnswer answer;
  const auto take = [&answer](const HttpServiceResponse<Value>& response) {
    answer.status = response.statusCode;
    if (response.data && response.data->isMap()) answer.body = *response.data;
    // Status 0: the network failed, maybe after OKX took the request.
    if (response.statusCode == 0) {
      answer.unanswered = true;
      answer.error = QStringLiteral("no answer from OKX");
    }
  };
  try {
    auto posting = signedPost(account.apiKey, account.apiPassphrase, account.apiSecret, std::move(body), path);
    take(co_await std::move(posting));
  } catch (const HttpFailure& failure) {
    if (failure.response()) {
      take(*failure.response());
    } else {
      // A cancellation or an error before anything went out.
      answer.error = failure.text();
    }
  } catch (const Error& error) {
    answer.error = error.text();
  } catch (const std::exception& error) {
    answer.error = QString::fromUtf8(error.what());
  }
  co_return answer;
}

QString restOrderErrorMessage(const Value& answer, const QString& fallback) {
  const QString itemMessage = value_readers::valueText(firstDataItem(answer).get(QStringLiteral("sMsg"))).trimmed();
  if (!itemMessage.isEmpty()) return itemMessage;
  const Value* message = answer.find(QStringLiteral("msg"));
  if (!message || message->isNull()) message = answer.find(QStringLiteral("message"));
  const QString text = message ? value_readers::valueText(*message).trimmed() : QString();
  return text.isEmpty() ? fallback : text;
}

Value firstDataItem(const Value& answer) {
  const Value& data = answer.get(QStringLiteral("data"));
  if (data.isList() && data.size() > 0 && data.at(0).isMap()) return data.at(0);
  return {};
}

}  // namespace kw::okx
