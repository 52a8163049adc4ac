#include "exchanges/binance/binance_service.h"

#include "common/i18n/translation.h"
#include "common/utils/account_key_utils.h"
#include "common/utils/general_utils.h"
#include "common/values/app_constants.h"
#include "exchanges/binance/account/binance_balance_readers.h"
#include "exchanges/binance/market/binance_payload_decoding.h"
#include "exchanges/binance/signing/binance_signing.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "exchanges/binance/binance_value_readers.h"
#include "exchanges/shared/socket_close_on_exit.h"
#include "foundation/async.h"
#include "foundation/completion.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/transport/http_failure.h"
#include "services/transport/web_socket_service.h"

#include <QCoreApplication>

namespace kw {

namespace {

const QString kSpotBase = QStringLiteral("spot_http");
const QString kFuturesBase = QStringLiteral("futures_usdt_http");
const QString kRestrictionsPath = QStringLiteral("/sapi/v1/account/apiRestrictions");
const QString kStatus = QStringLiteral("status");
const QString kMessage = QStringLiteral("message");

Value failure(const QString& message) { return Value::object({{kStatus, 1}, {kMessage, message}}); }

// A trading terminal needs no withdrawal right: the answer says so beside
// the flags, which stay as the exchange gave them.
void warnOfWithdrawals(ValueMap& answer) {
  if (binance::toBool(binance::fieldOf(answer, QStringLiteral("enableWithdrawals"))))
    answer[QStringLiteral("warning")] = Value(tr(QStringLiteral("binance_withdrawal_right_warning")));
}

QString describe(const std::exception& error) {
  if (const auto* known = dynamic_cast<const Error*>(&error)) return known->text();
  return QString::fromUtf8(error.what());
}

// The REST balances of the account of wsKey, stored when there are any.
QCoro::Task<void> storeRestBalances(BinanceService& service, SecretText apiKey, SecretText apiPassphrase,
                                    SecretText apiSecret, bool isFutures, QString wsKey) {
  auto fetching = service.fetchUserBalanceList(apiKey, apiPassphrase, apiSecret, isFutures);
  const ValueList balances = co_await std::move(fetching);
  BinanceService::updateBalanceListByWsKey(wsKey, balances);
}

}  // namespace

QCoro::Task<Value> BinanceService::verifyApiKey(SecretText apiKey, SecretText apiSecret, SecretText) {
  Value result = failure(tr(QStringLiteral("verify_failed")));
  try {
    auto asking = signedGetMap(apiKey, apiSecret, kSpotBase, kRestrictionsPath);
    BinanceSignedResult<ValueMap> asked = co_await std::move(asking);
    ValueMap answer = std::move(asked.value);
    if (binance::isErrorAnswer(answer)) {
      const QString message = resolveApiError(Value(answer));
      answer[kStatus] = Value(1);
      answer[kMessage] = Value(message);
      co_return Value(std::move(answer));
    }
    if (answer.empty()) co_return result;
    if (binance::toBool(binance::fieldOf(answer, QStringLiteral("enablePortfolioMarginTrading")))) {
      answer[kStatus] = Value(1);
      answer[kMessage] = Value(tr(QStringLiteral("unsupported_unified_account")));
      co_return Value(std::move(answer));
    }
    answer[kStatus] = Value(0);
    warnOfWithdrawals(answer);
    co_return Value(std::move(answer));
  } catch (const std::exception& error) {
    debugPrint(QStringLiteral("Binance apiRestrictions error: ") + describe(error));
  }
  co_return result;
}

QCoro::Task<Value> BinanceService::verifyApiPermissions(SecretText apiKey, SecretText, SecretText apiSecret) {
  try {
    auto asking = signedGetMap(apiKey, apiSecret, kSpotBase, kRestrictionsPath);
    BinanceSignedResult<ValueMap> asked = co_await std::move(asking);
    ValueMap answer = std::move(asked.value);
    if (binance::isErrorAnswer(answer)) co_return failure(resolveApiError(Value(answer)));
    warnOfWithdrawals(answer);
    co_return Value(std::move(answer));
  } catch (const HttpFailure& error) {
    // Reached only should the signed request raise instead of answering.
    if (error.statusCode() != 400) throw;
    const Value body = error.response() ? GeneralUtils::decodeErrorBody(error.response()->body.toUtf8()) : Value();
    co_return failure(body.isMap() ? resolveApiError(body) : tr(QStringLiteral("verify_failed")));
  }
}

QCoro::Task<ValueList> BinanceService::fetchUserBalanceList(SecretText apiKey, SecretText, SecretText apiSecret,
                                                            bool isFutures) {
  try {
    auto asking = signedGetMap(apiKey, apiSecret, isFutures ? kFuturesBase : kSpotBase,
                               isFutures ? QStringLiteral("/fapi/v2/account") : QStringLiteral("/api/v3/account"));
    const BinanceSignedResult<ValueMap> answer = co_await std::move(asking);
    co_return isFutures ? binance::readFuturesAccountBalances(answer.value)
                        : binance::readSpotAccountBalances(answer.value);
  } catch (const std::exception& error) {
    debugPrint(QStringLiteral("Binance balance list error: ") + describe(error));
  }
  co_return ValueList{};
}

std::optional<ValueList> BinanceService::parseUserBalanceList(const WebSocketFrame& frame) {
  const std::optional<Value> event = binance::binanceUserEventPayload(frame);
  if (!event) return std::nullopt;
  return binance::readUserBalanceEvent(*event);
}

void BinanceService::updateBalanceListByWsKey(const QString& wsKey, const ValueList& balances) {
  if (balances.empty()) return;
  const QString accountKey = binance::accountKeyFromUserWsKey(wsKey);
  ObservableList<Value>& accounts = AppConstants::apiAccount();
  const std::vector<Value>& items = accounts.items();
  for (size_t i = 0; i < items.size(); ++i) {
    if (!AccountKeyUtils::matchesAccount(items[i], accountKey)) continue;
    Value updated = items[i].shallowCopy();
    ValueList rows;
    rows.reserve(balances.size());
    for (const Value& row : balances) rows.push_back(row.deepCopy());
    ValueMap& fields = updated.mutableMap();
    fields[QStringLiteral("balance")] = Value(std::move(rows));
    fields.erase(QStringLiteral("balanceText"));
    accounts.update([&](std::vector<Value>& list) { list[i] = std::move(updated); });
    return;
  }
}

QCoro::Task<void> BinanceService::requestUserBalance(SecretText apiKey, SecretText apiPassphrase,
                                                     SecretText apiSecret, bool isFutures, QString wsKey) {
  const QString url = resolveWsApiUrl(isFutures);
  if (url.isEmpty()) co_return;
  const LifetimeGuard alive = userLifetime_.guard();
  const QString socketKey = wsKey + QStringLiteral("_wsapi_balance");
  WebSocketService& sockets = WebSocketService::to();
  const exchange_shared::ClosesSocketOnExit closesSocket{socketKey};
  bool received = false;
  bool failed = false;
  Lifetime listening;
  TimerHandle deadline;
  try {
    WebSocketConnectOptions options;
    auto connecting = sockets.connect(socketKey, url, std::move(options));
    co_await std::move(connecting);
    if (!alive) co_return;
    const QString requestId = QStringLiteral("balance_") + QString::number(clock().nowMs());
    auto stamping = BinanceTimeSync::currentTimestampMs(isFutures ? kFuturesBase : kSpotBase);
    const qint64 timestamp = co_await std::move(stamping);
    if (!alive) co_return;
    ValueMap params;
    params[QStringLiteral("apiKey")] = Value(apiKey.reveal());
    params[QStringLiteral("timestamp")] = Value(QString::number(timestamp));
    params[QStringLiteral("recvWindow")] = Value(QStringLiteral("60000"));
    binance::signSocketParams(params, apiSecret);

    Completion answered;
    if (const std::shared_ptr<WebSocketFrameStream> stream = sockets.stream(socketKey)) {
      stream->listen(
          [&received, answered, requestId, wsKey](const WebSocketFrame& frame) {
            if (answered.isDone()) return;
            const binance::WsPayload payload = binance::decodeWsPayload(frame);
            const Value* answer = std::get_if<Value>(&payload);
            if (!answer || !answer->isMap() || binance::valueText(answer->value(QStringLiteral("id"))) != requestId)
              return;
            const ValueList balances = binance::parseWsApiBalance(*answer);
            if (!balances.empty()) {
              updateBalanceListByWsKey(wsKey, balances);
              received = true;
            }
            // Resumed from the event loop, not from inside the socket's own delivery.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [answered]() mutable { answered.complete(); }, Qt::QueuedConnection);
          },
          listening);
    }
    const Value frame = Value::object({{QStringLiteral("id"), requestId},
                                       {QStringLiteral("method"), QStringLiteral("v2/account.balance")},
                                       {QStringLiteral("params"), Value(std::move(params))}});
    auto sending = sockets.send(socketKey, frame);
    co_await std::move(sending);
    if (!alive) co_return;
    deadline = scheduler().singleShot(kBalanceAnswerWaitMs, [answered]() mutable { answered.complete(); });
    co_await answered.wait();
    deadline.cancel();
    if (!alive) co_return;
  } catch (const std::exception& error) {
    failed = true;
    debugPrint(QStringLiteral("[Binance][balance][wsapi] key=%1 error=%2").arg(socketKey, describe(error)));
  }
  deadline.cancel();
  // The answer, if any, is in: whatever comes later is not for this request.
  listening.release();
  // A failure after the service ended falls through to here as well.
  if (!alive) co_return;
  // A failed request reads REST at once; an unanswered one once its socket is closed.
  if (failed) {
    auto fetching = storeRestBalances(*this, apiKey, apiPassphrase, apiSecret, isFutures, wsKey);
    co_await std::move(fetching);
    if (!alive) co_return;
  }
  auto closing = sockets.close(socketKey);
  co_await std::move(closing);
  if (failed || received || !alive) co_return;
  auto fetching = storeRestBalances(*this, apiKey, apiPassphrase, apiSecret, isFutures, wsKey);
  co_await std::move(fetching);
}

}  // namespace kw
