#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/account/okx_account_readers.h"
#include "exchanges/okx/okx_service.h"
#include "exchanges/okx/signing/okx_signed_http.h"
#include "exchanges/okx/signing/okx_signing.h"
#include "exchanges/shared/key_check_answers.h"
#include "exchanges/shared/ws_payload_decoding.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "services/transport/http_failure.h"

#include <variant>

namespace kw {

namespace {

const QString kBalancePath = QStringLiteral("/api/v5/account/balance");
const QString kConfigPath = QStringLiteral("/api/v5/account/config");
const QString kMaxAvailPath = QStringLiteral("/api/v5/account/max-avail-size");
const QString kStatus = QStringLiteral("status");
const QString kMessage = QStringLiteral("message");

Value keyFailure(const QString& message) { return Value::object({{kStatus, 1}, {kMessage, message}}); }

using exchange_shared::permissionAnswer;

bool hasCodeZero(const Value& answer) {
  return answer.isMap() && value_readers::valueText(answer.value(QStringLiteral("code"))) == QLatin1String("0");
}

// The decoded body of an HTTP error status; null when there is none.
Value errorBodyOf(const HttpFailure& failure) {
  if (!failure.response() || failure.response()->body.isEmpty()) return {};
  return GeneralUtils::decodeErrorBody(failure.response()->body.toUtf8());
}

// OKX's own message in an error body, else the fallback.
QString errorBodyMessage(const Value& body, const QString& fallback) {
  if (body.isMap()) return okx::resolveApiError(body);
  if (!body.isNull()) return value_readers::valueText(body);
  return fallback;
}

}  // namespace

QCoro::Task<Value> OkxService::verifyApiKey(SecretText apiKey, SecretText apiSecret, SecretText apiPassphrase) {
  if (apiPassphrase.reveal().trimmed().isEmpty()) co_return keyFailure(tr(QStringLiteral("missing_api_passphrase")));
  Value result = keyFailure(tr(QStringLiteral("verify_failed")));
  try {
    auto asking = okx::signedGet(apiKey, apiPassphrase, apiSecret, kBalancePath, ValueMap{});
    const HttpServiceResponse<Value> response = co_await std::move(asking);
    const Value answer = exchange_shared::mapAnswerBody(response);
    if (hasCodeZero(answer)) {
      co_return Value::object({{kStatus, 0}, {kMessage, QString()}, {QStringLiteral("data"), answer}});
    }
    if (answer.isMap()) result.mutableMap()[kMessage] = okx::resolveApiError(answer);
  } catch (const HttpFailure& failure) {
    const Value body = errorBodyOf(failure);
    result.mutableMap()[kMessage] = errorBodyMessage(body, tr(QStringLiteral("verify_failed")));
    debugPrint(QStringLiteral("OKX verifyApiKey error response: ") + json::writeText(body));
  } catch (...) {
    debugPrint(QStringLiteral("OKX verifyApiKey error: ") + describeException(std::current_exception()));
  }
  co_return result;
}

// The rights are read, never tried: no order and no withdrawal request is
// sent to find them out.
QCoro::Task<Value> OkxService::verifyApiPermissions(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret) {
  if (apiPassphrase.reveal().trimmed().isEmpty())
    co_return permissionAnswer(1, tr(QStringLiteral("missing_api_passphrase")), false, false);
  QString message = tr(QStringLiteral("verify_failed"));
  try {
    auto asking = okx::signedGet(apiKey, apiPassphrase, apiSecret, kConfigPath, ValueMap{});
    const HttpServiceResponse<Value> response = co_await std::move(asking);
    const Value answer = exchange_shared::mapAnswerBody(response);
    if (const std::optional<okx::KeyRights> rights = okx::readKeyRights(answer)) {
      Value granted = permissionAnswer(0, QString(), rights->trade, rights->withdraw);
      if (rights->withdraw)
        granted.mutableMap()[QStringLiteral("warning")] = tr(QStringLiteral("okx_withdrawal_right_warning"));
      co_return granted;
    }
    // A refusal carries OKX's message; an answer without readable rights
    // leaves the key not verified.
    if (answer.isMap() && !hasCodeZero(answer)) message = okx::resolveApiError(answer);
  } catch (const HttpFailure& failure) {
    message = errorBodyMessage(errorBodyOf(failure), message);
  } catch (...) {
    debugPrint(QStringLiteral("OKX verifyApiPermissions error: ") + describeException(std::current_exception()));
  }
  co_return permissionAnswer(1, message, false, false);
}

QCoro::Task<ValueList> OkxService::fetchUserBalanceList(SecretText apiKey, SecretText apiPassphrase,
                                                        SecretText apiSecret, bool) {
  try {
    auto asking = okx::signedGet(apiKey, apiPassphrase, apiSecret, kBalancePath, ValueMap{});
    const HttpServiceResponse<Value> response = co_await std::move(asking);
    co_return okx::readBalanceAnswer(exchange_shared::mapAnswerBody(response));
  } catch (...) {
    debugPrint(QStringLiteral("OKX fetch balance error: ") + describeException(std::current_exception()));
  }
  co_return ValueList{};
}

std::optional<ValueList> OkxService::parseUserBalanceList(const WebSocketFrame& frame) {
  const exchange_shared::WsPayload payload = exchange_shared::decodeWsPayload(frame);
  const Value* message = std::get_if<Value>(&payload);
  if (!message) return std::nullopt;
  return okx::readBalanceMessage(*message);
}

QCoro::Task<std::optional<double>> OkxService::fetchSpotMaxAvailSize(SecretText apiKey, SecretText apiPassphrase,
                                                                     SecretText apiSecret, QString instId, bool buy) {
  try {
    ValueMap query;
    query[QStringLiteral("instId")] = Value(instId);
    query[QStringLiteral("tdMode")] = Value(QStringLiteral("cash"));
    auto asking = okx::signedGet(apiKey, apiPassphrase, apiSecret, kMaxAvailPath, std::move(query));
    const HttpServiceResponse<Value> response = co_await std::move(asking);
    co_return okx::readMaxAvailSize(exchange_shared::mapAnswerBody(response), buy);
  } catch (...) {
  }
  co_return std::nullopt;
}

}  // namespace kw
