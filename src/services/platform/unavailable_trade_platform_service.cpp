/*
 * Stands in for an exchange without contacting one, and fails in three ways. Market data and the
 * balance list complete empty, login and key checks complete with a negative result, and socket,
 * depth, balance request, order and position calls throw through failUnavailable. The throwing
 * methods are coroutines, so their Error is kept in the returned task and reaches the caller when
 * it awaits that task.
 */
#include "services/platform/unavailable_trade_platform_service.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "foundation/errors.h"

namespace kw {
namespace {

// Both key checks start from this answer. Each call builds a new value, so verifyApiPermissions
// can add its flags without touching the answer of verifyApiKey.
Value failedVerification() {
  return Value::object({{QStringLiteral("status"), 1}, {QStringLiteral("message"), tr(QStringLiteral("verify_failed"))}});
}

}  // namespace

UnavailableTradePlatformService::UnavailableTradePlatformService(QString exchange, QString userWsKeySuffix)
    : ExchangeService(std::move(exchange), std::move(userWsKeySuffix)) {}

// Puts the exchange's name into a fixed English text and throws, so no statement after a call to
// it runs.
void UnavailableTradePlatformService::failUnavailable() const {
  throw Error(QStringLiteral("The %1 exchange service is not available").arg(exchange()));
}

QCoro::Task<std::vector<KLineEntity>> UnavailableTradePlatformService::fetchKline(QString, QString, int, QString,
                                                                                  QString, std::optional<qint64>,
                                                                                  std::optional<qint64>) {
  // An empty list, so the caller sees a finished request without candles and has no error to
  // catch.
  co_return {};
}

QCoro::Task<std::optional<DepthBookModel>> UnavailableTradePlatformService::getDepth(QString, QString, QString) {
  // Nullopt says there is no book at all, which a caller can tell from a book whose sides are
  // empty.
  co_return std::nullopt;
}

QCoro::Task<ValueList> UnavailableTradePlatformService::getMarketPrice() { co_return {}; }

QCoro::Task<void> UnavailableTradePlatformService::connectSocket(SocketRole, OnConnected) {
  failUnavailable();
  // Never reached, but it has to stay: a function is a coroutine only if its body holds a co_
  // keyword. Without it the Error would leave the call itself instead of the awaited task, and the
  // same holds for the other co_return lines after failUnavailable.
  co_return;
}

QCoro::Task<void> UnavailableTradePlatformService::sendOnSocket(SocketRole, Value) {
  failUnavailable();
  co_return;
}

QCoro::Task<void> UnavailableTradePlatformService::depthSubscribe(QString, QString, QString) {
  failUnavailable();
  co_return;
}

QCoro::Task<void> UnavailableTradePlatformService::depthUnsubscribe(QString, QString, QString) {
  failUnavailable();
  co_return;
}

// A refused login is a normal false result, so a caller must test the value and not wait for an
// exception.
QCoro::Task<bool> UnavailableTradePlatformService::loginHandle(AccountLoginRequest) { co_return false; }

QCoro::Task<Value> UnavailableTradePlatformService::verifyApiKey(SecretText, SecretText, SecretText) {
  co_return failedVerification();
}

QCoro::Task<Value> UnavailableTradePlatformService::verifyApiPermissions(SecretText, SecretText, SecretText) {
  // The three flags are added as false to the failed answer, so a reader of the permissions finds
  // each one denied and not absent.
  Value answer = failedVerification();
  answer.insert(QStringLiteral("enableSpotAndMarginTrading"), false);
  answer.insert(QStringLiteral("enableFutures"), false);
  answer.insert(QStringLiteral("enableWithdrawals"), false);
  co_return answer;
}

QCoro::Task<std::optional<QString>> UnavailableTradePlatformService::createUserListenKey(SecretText, bool) {
  co_return std::nullopt;
}


QCoro::Task<void> UnavailableTradePlatformService::requestUserBalance(SecretText, SecretText, SecretText, bool,
                                                                      QString) {
  failUnavailable();
  co_return;
}

QCoro::Task<ValueList> UnavailableTradePlatformService::fetchUserBalanceList(SecretText, SecretText, SecretText,
                                                                             bool) {
  // The list form completes empty, while requestUserBalance above throws.
  co_return {};
}

QCoro::Task<ValueList> UnavailableTradePlatformService::fetchSpotOpenOrders(SecretText, SecretText, SecretText, CallContext) {
  // A list fetch fails rather than answer "no orders": the order lists
  // would take an empty answer as the account having none.
  failUnavailable();
  co_return {};
}

QCoro::Task<ValueList> UnavailableTradePlatformService::fetchSpotOrderHistory(SecretText, SecretText, SecretText, CallContext) {
  // The histories and the futures lists below keep the rule of fetchSpotOpenOrders: they throw, so
  // an unreachable list is never taken for an empty one.
  failUnavailable();
  co_return {};
}

QCoro::Task<ValueList> UnavailableTradePlatformService::fetchSpotTradeHistory(SecretText, SecretText, SecretText, CallContext) {
  failUnavailable();
  co_return {};
}

QCoro::Task<ValueList> UnavailableTradePlatformService::fetchFuturesOpenOrders(SecretText, SecretText, SecretText, CallContext) {
  failUnavailable();
  co_return {};
}

QCoro::Task<ValueList> UnavailableTradePlatformService::fetchFuturesOrderHistory(SecretText, SecretText,
                                                                                 SecretText, CallContext) {
  failUnavailable();
  co_return {};
}

QCoro::Task<ValueList> UnavailableTradePlatformService::fetchFuturesPositions(SecretText, SecretText, SecretText, CallContext) {
  failUnavailable();
  co_return {};
}

QCoro::Task<ValueList> UnavailableTradePlatformService::fetchFuturesPositionHistory(SecretText, SecretText,
                                                                                    SecretText, CallContext) {
  failUnavailable();
  co_return {};
}

}  // namespace kw
