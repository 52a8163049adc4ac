#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/account/bitget_account_readers.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/shared/ws_payload_decoding.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "services/transport/http_failure.h"

#include <variant>

namespace kw {

namespace {

const QString kAccountInfoPath = QStringLiteral("/api/v2/spot/account/info");
const QString kAllBalancePath = QStringLiteral("/api/v2/account/all-account-balance");
const QString kSpotAssetsPath = QStringLiteral("/api/v2/spot/account/assets");
const QString kSpotPlacePath = QStringLiteral("/api/v2/spot/trade/place-order");
const QString kMixPlacePath = QStringLiteral("/api/v2/mix/order/place-order");
const QString kStatus = QStringLiteral("status");
const QString kMessage = QStringLiteral("message");
constexpr qint64 kBalanceRetryMs = 1200;

using value_readers::valueText;

Value keyFailure(const QString& message) { return Value::object({{kStatus, 1}, {kMessage, message}}); }

Value permissionAnswer(int status, const QString& message, bool spot, bool futures, bool withdraw) {
  Value answer = Value::object({{kStatus, status},
                                {kMessage, message},
                                {QStringLiteral("enableSpotAndMarginTrading"), spot},
                                {QStringLiteral("enableFutures"), futures},
                                {QStringLiteral("enableWithdrawals"), withdraw}});
  // A trading terminal needs no withdrawal right: the answer says so beside
  // the flags.
  if (withdraw) answer.mutableMap()[QStringLiteral("warning")] = tr(QStringLiteral("bitget_withdrawal_right_warning"));
  return answer;
}

// A map answer of status 200, else null.
Value okAnswerBody(const HttpServiceResponse<Value>& response) {
  if (response.statusCode != 200 || !response.data || !response.data->isMap()) return {};
  return *response.data;
}

// The decoded body of an HTTP error status; null when there is none.
Value errorBodyOf(const HttpFailure& failure) {
  if (!failure.response() || failure.response()->body.isEmpty()) return {};
  return GeneralUtils::decodeErrorBody(failure.response()->body.toUtf8());
}

// The probe body: a size-0 limit order the exchange refuses; its refusal
// code tells whether the key reached the order check.
Value probeBody() {
  return Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                        {QStringLiteral("side"), QStringLiteral("buy")},
                        {QStringLiteral("orderType"), QStringLiteral("limit")},
                        {QStringLiteral("size"), QStringLiteral("0")},
                        {QStringLiteral("price"), QStringLiteral("0")}});
}

struct ProbeResult {
  bitget::ProbeOutcome outcome = bitget::ProbeOutcome::NotVerified;
  QString message;  // Bitget's text of a refusal that names one
};

QCoro::Task<ProbeResult> probe(BitGetService& service, SecretText apiKey, SecretText apiPassphrase,
                               SecretText apiSecret, QString path, QString grantedCode) {
  ProbeResult result;
  try {
    auto posting = service.signedPost(apiKey, apiPassphrase, apiSecret, probeBody(), path);
    co_await std::move(posting);
    // An accepted size-0 order is no answer Bitget documents for it.
  } catch (const HttpFailure& failure) {
    const Value body = errorBodyOf(failure);
    if (body.isMap()) {
      result.outcome = bitget::readProbeCode(valueText(body.value(QStringLiteral("code"))).trimmed(), grantedCode);
      if (result.outcome == bitget::ProbeOutcome::Denied) result.message = valueText(body.value(QStringLiteral("msg")));
    }
  } catch (...) {
  }
  co_return result;
}

}  // namespace

QCoro::Task<Value> BitGetService::verifyApiKey(SecretText apiKey, SecretText apiSecret, SecretText apiPassphrase) {
  if (apiPassphrase.reveal().trimmed().isEmpty()) co_return keyFailure(tr(QStringLiteral("missing_api_passphrase")));
  Value result = keyFailure(tr(QStringLiteral("verify_failed")));
  try {
    auto asking = signedGet(apiKey, apiPassphrase, apiSecret, kAccountInfoPath);
    const HttpServiceResponse<Value> response = co_await std::move(asking);
    const Value answer = okAnswerBody(response);
    if (answer.isMap() && valueText(answer.value(QStringLiteral("code"))) == QLatin1String("00000")) {
      co_return Value::object({{kStatus, 0}, {kMessage, QString()}, {QStringLiteral("data"), answer}});
    }
    if (answer.isMap()) result.mutableMap()[kMessage] = bitget::resolveApiError(answer);
  } catch (const HttpFailure& failure) {
    const Value body = errorBodyOf(failure);
    if (body.isMap()) result.mutableMap()[kMessage] = bitget::resolveApiError(body);
    else if (!body.isNull()) result.mutableMap()[kMessage] = valueText(body);
    debugPrint(QStringLiteral("Bitget verifyApiKey error response: ") + json::writeText(body));
  } catch (...) {
    debugPrint(QStringLiteral("Bitget verifyApiKey error: ") + describeException(std::current_exception()));
  }
  co_return result;
}

QCoro::Task<Value> BitGetService::verifyApiPermissions(SecretText apiKey, SecretText apiPassphrase,
                                                       SecretText apiSecret) {
  const QString notVerified = tr(QStringLiteral("verify_failed"));
  if (apiPassphrase.reveal().trimmed().isEmpty()) {
    co_return permissionAnswer(1, tr(QStringLiteral("missing_api_passphrase")), false, false, false);
  }
  try {
    auto asking = signedGet(apiKey, apiPassphrase, apiSecret, kAccountInfoPath);
    const HttpServiceResponse<Value> response = co_await std::move(asking);
    const Value answer = okAnswerBody(response);
    if (const std::optional<bitget::KeyRights> rights = bitget::readKeyRights(answer)) {
      co_return permissionAnswer(0, QString(), rights->spot, rights->futures, rights->withdraw);
    }
    if (answer.isMap() && valueText(answer.value(QStringLiteral("code"))) != QLatin1String("00000")) {
      co_return permissionAnswer(1, bitget::resolveApiError(answer), false, false, false);
    }
    // The answer names no right Bitget documents: trading is probed, one
    // probe after the other; withdrawals cannot be ruled out.
    auto spotProbe = probe(*this, apiKey, apiPassphrase, apiSecret, kSpotPlacePath, QStringLiteral("40019"));
    const ProbeResult spot = co_await std::move(spotProbe);
    auto mixProbe = probe(*this, apiKey, apiPassphrase, apiSecret, kMixPlacePath, QStringLiteral("400172"));
    const ProbeResult futures = co_await std::move(mixProbe);
    if (spot.outcome == bitget::ProbeOutcome::NotVerified || futures.outcome == bitget::ProbeOutcome::NotVerified) {
      co_return permissionAnswer(1, notVerified, false, false, false);
    }
    const QString message = !futures.message.isEmpty() ? futures.message : spot.message;
    co_return permissionAnswer(0, message, spot.outcome == bitget::ProbeOutcome::Granted,
                               futures.outcome == bitget::ProbeOutcome::Granted, true);
  } catch (const HttpFailure& failure) {
    const Value body = errorBodyOf(failure);
    if (body.isMap()) co_return permissionAnswer(1, bitget::resolveApiError(body), false, false, false);
  } catch (...) {
    debugPrint(QStringLiteral("Bitget verifyApiPermissions error: ") + describeException(std::current_exception()));
  }
  co_return permissionAnswer(1, notVerified, false, false, false);
}

QCoro::Task<ValueList> BitGetService::fetchUserBalanceList(SecretText apiKey, SecretText apiPassphrase,
                                                           SecretText apiSecret, bool isFutures) {
  if (!isFutures) {
    auto spot = fetchSpotBalanceList(apiKey, apiPassphrase, apiSecret);
    co_return co_await std::move(spot);
  }
  for (int attempt = 1; attempt <= 2; ++attempt) {
    try {
      auto asking = signedGet(apiKey, apiPassphrase, apiSecret, kAllBalancePath);
      const HttpServiceResponse<Value> response = co_await std::move(asking);
      co_return bitget::readFuturesBalanceAnswer(okAnswerBody(response));
    } catch (const HttpFailure& failure) {
      if (failure.statusCode() != 429 || attempt == 2) {
        debugPrint(QStringLiteral("Bitget fetch balance error: ") + describeException(std::current_exception()));
        co_return ValueList{};
      }
    } catch (...) {
      debugPrint(QStringLiteral("Bitget fetch balance error: ") + describeException(std::current_exception()));
      co_return ValueList{};
    }
    co_await scheduler().delay(kBalanceRetryMs);
  }
  co_return ValueList{};
}

QCoro::Task<ValueList> BitGetService::fetchSpotBalanceList(SecretText apiKey, SecretText apiPassphrase,
                                                           SecretText apiSecret) {
  try {
    ValueMap query;
    query[QStringLiteral("assetType")] = Value(QStringLiteral("all"));
    auto asking = signedGet(apiKey, apiPassphrase, apiSecret, kSpotAssetsPath, std::move(query));
    const HttpServiceResponse<Value> response = co_await std::move(asking);
    co_return bitget::readSpotAssetsAnswer(okAnswerBody(response));
  } catch (...) {
    debugPrint(QStringLiteral("Bitget fetch spot balance error: ") + describeException(std::current_exception()));
  }
  co_return ValueList{};
}

std::optional<ValueList> BitGetService::parseUserBalanceList(const WebSocketFrame& frame) {
  const exchange_shared::WsPayload payload = exchange_shared::decodeWsPayload(frame);
  const Value* message = std::get_if<Value>(&payload);
  if (!message) return std::nullopt;
  return bitget::readBalanceMessage(*message);
}

}  // namespace kw
