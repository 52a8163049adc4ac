#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/account/bybit_account_readers.h"
#include "exchanges/bybit/futures/bybit_value_readers.h"
#include "exchanges/shared/ws_payload_decoding.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/transport/http_failure.h"

#include <variant>

namespace kw {

namespace {

const QString kQueryApiPath = QStringLiteral("/v5/user/query-api");
const QString kWalletPath = QStringLiteral("/v5/account/wallet-balance");
const QString kStatus = QStringLiteral("status");
const QString kMessage = QStringLiteral("message");

ValueMap unifiedAccount() { return {{QStringLiteral("accountType"), Value(QStringLiteral("UNIFIED"))}}; }

Value keyFailure(const QString& message) { return Value::object({{kStatus, 1}, {kMessage, message}}); }

Value permissionAnswer(int status, const QString& message, const bybit::KeyRights& rights) {
  return Value::object({{kStatus, status},
                        {kMessage, message},
                        {QStringLiteral("enableSpotAndMarginTrading"), rights.spot},
                        {QStringLiteral("enableFutures"), rights.futures},
                        {QStringLiteral("enableWithdrawals"), rights.withdraw}});
}

// A map answer of status 200, else null.
Value okAnswerBody(const HttpServiceResponse<Value>& response) {
  if (response.statusCode != 200 || !response.data || !response.data->isMap()) return {};
  return *response.data;
}

bool hasRetCodeZero(const Value& answer) {
  return answer.isMap() && answer.get(QStringLiteral("retCode")).isNumber() &&
         answer.get(QStringLiteral("retCode")).toDouble() == 0;
}

// Bybit's own message of an HTTP error answer, else the fallback.
QString errorAnswerMessage(const HttpFailure& failure, const QString& fallback) {
  if (!failure.response() || failure.response()->body.isEmpty()) return fallback;
  const Value body = GeneralUtils::decodeErrorBody(failure.response()->body.toUtf8());
  return body.isMap() ? bybit::resolveApiError(body) : fallback;
}

}  // namespace

QCoro::Task<Value> ByBitService::verifyApiKey(SecretText apiKey, SecretText apiSecret, SecretText) {
  Value result = keyFailure(tr(QStringLiteral("verify_failed")));
  try {
    auto asking = signedGet(apiKey, apiSecret, kQueryApiPath, unifiedAccount());
    const HttpServiceResponse<Value> response = co_await std::move(asking);
    const Value answer = okAnswerBody(response);
    if (hasRetCodeZero(answer))
      co_return Value::object({{kStatus, 0}, {kMessage, QString()}, {QStringLiteral("data"), answer}});
    if (answer.isMap()) result.mutableMap()[kMessage] = bybit::resolveApiError(answer);
  } catch (const HttpFailure& failure) {
    result.mutableMap()[kMessage] = errorAnswerMessage(failure, tr(QStringLiteral("verify_failed")));
  } catch (...) {
    debugPrint(QStringLiteral("Bybit verifyApiKey error: ") + describeException(std::current_exception()));
  }
  co_return result;
}

// The rights are read, never tried: no order and no withdrawal is sent to
// find them out.
QCoro::Task<Value> ByBitService::verifyApiPermissions(SecretText apiKey, SecretText, SecretText apiSecret) {
  QString message = tr(QStringLiteral("verify_failed"));
  try {
    auto asking = signedGet(apiKey, apiSecret, kQueryApiPath, unifiedAccount());
    const HttpServiceResponse<Value> response = co_await std::move(asking);
    const Value answer = okAnswerBody(response);
    if (hasRetCodeZero(answer)) {
      if (const std::optional<bybit::KeyRights> rights = bybit::readKeyRights(answer)) {
        Value granted = permissionAnswer(rights->spot && rights->futures ? 0 : 1, QString(), *rights);
        if (rights->withdraw)
          granted.mutableMap()[QStringLiteral("warning")] = tr(QStringLiteral("bybit_withdrawal_right_warning"));
        co_return granted;
      }
      debugPrint(QStringLiteral("Bybit verifyApiPermissions error: the answer's rights are not readable"));
    } else if (answer.isMap()) {
      message = bybit::resolveApiError(answer);
    }
  } catch (const HttpFailure& failure) {
    message = errorAnswerMessage(failure, message);
  } catch (...) {
    debugPrint(QStringLiteral("Bybit verifyApiPermissions error: ") + describeException(std::current_exception()));
  }
  co_return permissionAnswer(1, message, {});
}

QCoro::Task<ValueList> ByBitService::fetchUserBalanceList(SecretText apiKey, SecretText, SecretText apiSecret, bool) {
  try {
    auto asking = signedGet(apiKey, apiSecret, kWalletPath, unifiedAccount());
    const HttpServiceResponse<Value> response = co_await std::move(asking);
    co_return bybit::readWalletBalances(okAnswerBody(response));
  } catch (...) {
    debugPrint(QStringLiteral("Bybit fetch balance error: ") + describeException(std::current_exception()));
  }
  co_return ValueList{};
}

std::optional<ValueList> ByBitService::parseUserBalanceList(const WebSocketFrame& frame) {
  const exchange_shared::WsPayload payload = exchange_shared::decodeWsPayload(frame);
  const Value* message = std::get_if<Value>(&payload);
  if (!message) return std::nullopt;
  return bybit::readWalletMessage(*message);
}

}  // namespace kw
