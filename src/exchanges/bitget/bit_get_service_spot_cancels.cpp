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
  try {
    auto posting = signedPost(apiKey, apiPassphrase, apiSecret, body, path);
    const HttpServiceResponse<Value> response = co_await std::move(posting);
    if (response.statusCode != 0 && response.data && response.data->isMap()) co_return cancelAnswer(*response.data);
    co_return failure(QStringLiteral("Bitget 撤单失败"));
  } catch (const HttpFailure& failed) {
    // A refusal arrives as an error status with Bitget's own answer.
    if (failed.response() && failed.response()->data && failed.response()->data->isMap()) {
      co_return cancelAnswer(*failed.response()->data);
    }
    co_return failure(QStringLiteral("Bitget 撤单失败"));
  } catch (...) {
    const QString text = describeException(std::current_exception());
    debugPrint(QStringLiteral("Bitget cancel spot order error: ") + text);
    co_return failure(text);
  }
}

}  // namespace kw
