// HtxService: the account's balances, read over REST and from the user
// sockets' pushes.
#include "common/utils/trade_platform.h"
#include "exchanges/htx/account/htx_balance_readers.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/shared/key_check_answers.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"

namespace kw {

namespace {

const QString kAccountsPath = QStringLiteral("/v1/account/accounts");
const QString kValuationPath = QStringLiteral("/linear-swap-api/v1/swap_balance_valuation");

Value okayAnswer(const HttpServiceResponse<Value>& response) {
  const Value answer = exchange_shared::mapAnswerBody(response);
  return answer.isMap() && htx::isOkResponse(answer) ? answer : Value();
}

}  // namespace

QCoro::Task<void> HtxService::requestUserBalance(SecretText, SecretText, SecretText, bool, QString) {
  // Balances come from the REST read and the account channels' pushes.
  co_return;
}

QCoro::Task<std::optional<QString>> HtxService::fetchSpotAccountId(SecretText apiKey, SecretText apiSecret) {
  try {
    auto asking = signedGet(std::move(apiKey), std::move(apiSecret), {}, kAccountsPath);
    const Value answer = okayAnswer(co_await std::move(asking));
    if (answer.isNull()) co_return std::nullopt;
    co_return htx::spotAccountIdFrom(answer);
  } catch (...) {
    debugPrint(QStringLiteral("HTX fetch accountId error: ") + describeException(std::current_exception()));
  }
  co_return std::nullopt;
}

QCoro::Task<ValueList> HtxService::fetchUserBalanceList(SecretText apiKey, SecretText, SecretText apiSecret,
                                                        bool isFutures) {
  if (isFutures) {
    auto reading = fetchFuturesBalanceList(std::move(apiKey), std::move(apiSecret));
    co_return co_await std::move(reading);
  }
  try {
    auto finding = fetchSpotAccountId(apiKey, apiSecret);
    const std::optional<QString> id = co_await std::move(finding);
    if (!id || id->isEmpty()) co_return ValueList{};
    auto asking = signedGet(std::move(apiKey), std::move(apiSecret), {},
                            kAccountsPath + u'/' + *id + QStringLiteral("/balance"));
    const Value answer = okayAnswer(co_await std::move(asking));
    if (answer.isNull()) co_return ValueList{};
    if (std::optional<ValueList> rows = htx::spotBalanceRows(answer)) co_return std::move(*rows);
    debugPrint(QStringLiteral("HTX fetch balance error: the balance answer holds no list"));
  } catch (...) {
    debugPrint(QStringLiteral("HTX fetch balance error: ") + describeException(std::current_exception()));
  }
  co_return ValueList{};
}

QCoro::Task<ValueList> HtxService::fetchFuturesBalanceList(SecretText apiKey, SecretText apiSecret) {
  try {
    const QString baseUrl = TradePlatform::getPlatformValue(QStringLiteral("futures_usdt_http"), kPlatformName);
    auto posting = signedRead(std::move(apiKey), std::move(apiSecret), baseUrl,
                              Value::object({{QStringLiteral("valuation_asset"), QStringLiteral("USDT")}}),
                              kValuationPath);
    const Value answer = okayAnswer(co_await std::move(posting));
    if (answer.isNull()) co_return ValueList{};
    co_return htx::futuresBalanceRows(answer);
  } catch (...) {
    debugPrint(QStringLiteral("HTX fetch futures balance error: ") + describeException(std::current_exception()));
  }
  co_return ValueList{};
}

std::optional<ValueList> HtxService::parseUserBalanceList(const WebSocketFrame& frame) {
  const exchange_shared::WsPayload payload = htx::decodeWsPayload(frame);
  const Value* message = std::get_if<Value>(&payload);
  return message ? htx::parseBalanceMessage(*message) : std::nullopt;
}

}  // namespace kw
