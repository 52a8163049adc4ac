#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/bit_get_service.h"
#include "exchanges/bitget/bitget_answers.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/order/order_rows.h"
#include "services/transport/http_failure.h"

namespace kw {

namespace {

using value_readers::valueText;

QString textOf(const Value& row, const char* key) { return valueText(row.value(QLatin1String(key))).trimmed(); }

Value failure(const QString& message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

bool isSpotPlanRow(const Value& row) {
  if (OrderRows::isTrueFlag(row.value(QStringLiteral("isAlgo"))) || OrderRows::isTrueFlag(row.value(QStringLiteral("isPlan")))) return true;
  if (!textOf(row, "algoId").isEmpty() || !textOf(row, "planType").isEmpty()) return true;
  const Value trigger = row.contains(QStringLiteral("triggerPrice")) && !row.value(QStringLiteral("triggerPrice")).isNull()
                            ? row.value(QStringLiteral("triggerPrice"))
                            : row.value(QStringLiteral("stopPrice"));
  return bitget::parseNum(trigger) > 0;
}

// Bitget's answer with "success" (and "message" for a refusal) set.
Value cancelAnswer(const Value& body) {
  Value answer = body.shallowCopy();
  if (bitget::isOkResponse(body)) {
    answer.insert(QStringLiteral("success"), true);
  } else {
    answer.insert(QStringLiteral("success"), false);
    answer.insert(QStringLiteral("message"), bitget::resolveApiError(body));
  }
  return answer;
}

// A cancel whose answer never came may have worked: one look-up of the
// order tells. A cancelled order is a success marked "cancelSettled"; an
// open or filled one, a plan order (whose pending list cannot tell a
// cancel from a trigger) and a look-up that tells nothing each fail, so
// that nothing is placed in the order's stead while it may still stand.
QCoro::Task<Value> settleUnansweredSpotCancel(BitGetService& service, SecretText apiKey, SecretText apiPassphrase,
                                              SecretText apiSecret, QString orderId, QString clientOid) {
  const Value unanswered = failure(QStringLiteral("Bitget 撤单失败"));
  try {
    ValueMap query{orderId.isEmpty() ? std::pair{QStringLiteral("clientOid"), Value(clientOid)}
                                     : std::pair{QStringLiteral("orderId"), Value(orderId)}};
    auto getting = service.signedGet(apiKey, apiPassphrase, apiSecret, QStringLiteral("/api/v2/spot/trade/orderInfo"),
                                     std::move(query));
    const HttpServiceResponse<Value> answer = co_await std::move(getting);
    const Value body = answer.data.value_or(Value());
    const Value data = bitget::isOkResponse(body) ? body.value(QStringLiteral("data")) : Value();
    for (const Value& row : data.asList()) {
      const bool same = !orderId.isEmpty() ? textOf(row, "orderId") == orderId : textOf(row, "clientOid") == clientOid;
      if (!same) continue;
      const QString status = textOf(row, "status").toLower();
      if (status == u"cancelled" || status == u"canceled") {
        co_return Value::object({{QStringLiteral("success"), true},
                                 {QStringLiteral("cancelSettled"), true},
                                 {QStringLiteral("orderId"), textOf(row, "orderId")}});
      }
      if (status == u"filled") co_return failure(tr(QStringLiteral("order_no_longer_open")));
      break;
    }
  } catch (...) {
  }
  co_return unanswered;
}

}  // namespace

QCoro::Task<Value> BitGetService::cancelSpotOrderByMap(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                                       Value row) {
  const QString symbol = textOf(row, "symbol");
  const QString orderId = textOf(row, "orderId");
  const QString clientOid = textOf(row, "clientOrderId");
  if (symbol.isEmpty()) co_return failure(tr(QStringLiteral("missing_trading_pair")));
  if (orderId.isEmpty() && clientOid.isEmpty()) co_return failure(tr(QStringLiteral("missing_order_identifier")));
  const bool plan = isSpotPlanRow(row);
  Value body = Value::object({{QStringLiteral("symbol"), symbol}});
  if (!orderId.isEmpty()) body.insert(QStringLiteral("orderId"), orderId);
  else body.insert(QStringLiteral("clientOid"), clientOid);
  if (plan && !textOf(row, "planType").isEmpty()) body.insert(QStringLiteral("planType"), textOf(row, "planType").toLower());
  const QString path =
      plan ? QStringLiteral("/api/v2/spot/trade/cancel-plan-order") : QStringLiteral("/api/v2/spot/trade/cancel-order");
  std::optional<Value> refusal;
  try {
    auto posting = signedPost(apiKey, apiPassphrase, apiSecret, body, path);
    const HttpServiceResponse<Value> response = co_await std::move(posting);
    if (response.statusCode != 0 && response.data && response.data->isMap()) refusal = cancelAnswer(*response.data);
  } catch (const HttpFailure& failed) {
    // A refusal arrives as an error status with Bitget's own answer.
    if (failed.response() && failed.response()->data && failed.response()->data->isMap()) {
      refusal = cancelAnswer(*failed.response()->data);
    }
  } catch (...) {
    const QString text = describeException(std::current_exception());
    debugPrint(QStringLiteral("Bitget cancel spot order error: ") + text);
    co_return failure(text);
  }
  // An answer, unless it is "does not exist", which the transport's resend
  // of a cancel that went through also gets.
  if (refusal && (refusal->value(QStringLiteral("success")).toBool() || textOf(*refusal, "code") != u"43001")) {
    co_return *refusal;
  }
  if (plan) co_return refusal.value_or(failure(QStringLiteral("Bitget 撤单失败")));
  auto settling = settleUnansweredSpotCancel(*this, apiKey, apiPassphrase, apiSecret, orderId, clientOid);
  Value settled = co_await std::move(settling);
  if (refusal && !settled.value(QStringLiteral("success")).toBool()) co_return *refusal;
  co_return settled;
}

}  // namespace kw
