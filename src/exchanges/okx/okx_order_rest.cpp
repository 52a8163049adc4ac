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

QCoro::Task<OkxClientIdLookUp> lookUpOrderByClientId(OrderAccount account, QString instId, QString clientId,
                                                     bool algo) {
  OkxClientIdLookUp found;
  if (clientId.isEmpty()) co_return found;
  ValueMap query;
  if (algo) {
    query.insert_or_assign(QStringLiteral("algoClOrdId"), clientId);
  } else {
    query.insert_or_assign(QStringLiteral("instId"), instId);
    query.insert_or_assign(QStringLiteral("clOrdId"), clientId);
  }
  const auto codeOf = [](const Value& body) {
    return value_readers::valueText(body.get(QStringLiteral("code"))).trimmed();
  };
  HttpServiceResponse<Value> response;
  try {
    auto getting = signedGet(account.apiKey, account.apiPassphrase, account.apiSecret,
                             algo ? QStringLiteral("/api/v5/trade/order-algo") : QStringLiteral("/api/v5/trade/order"),
                             std::move(query));
    response = co_await std::move(getting);
  } catch (const HttpFailure& failure) {
    // OKX answers an order it does not hold with a refusal of its own.
    const auto& held = failure.response();
    if (held && held->statusCode > 0 && held->statusCode < 500 && held->statusCode != 429 && held->data &&
        held->data->isMap()) {
      const QString code = codeOf(*held->data);
      found.answered = code == u"51603" || code == u"51000";
    }
    co_return found;
  } catch (...) {
    co_return found;
  }
  if (response.statusCode != 200 || !response.data || !response.data->isMap()) co_return found;
  const QString code = codeOf(*response.data);
  const Value item = firstDataItem(*response.data);
  if (code == u"0" && item.isMap()) {
    found.order = item;
    found.answered = true;
    co_return found;
  }
  found.answered = code == u"0" || code == u"51603";
  co_return found;
}

}  // namespace kw::okx
