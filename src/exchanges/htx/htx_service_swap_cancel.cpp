#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/htx_market_values.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/htx_swap_accounts.h"
#include "exchanges/htx/htx_swap_rows.h"
#include "exchanges/htx/htx_swap_submit.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/scheduler.h"
#include "services/transport/http_failure.h"

namespace kw {

namespace {

QString trText(const char* key, std::initializer_list<std::pair<QString, QString>> args = {}) {
  return tr(QString::fromLatin1(key), args);
}

QString currentError() { return describeException(std::current_exception()); }

}  // namespace

QCoro::Task<Value> HtxService::cancelFuturesOrderByMap(CancelCredentials credentials, Value row) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  auto overSocket = cancelFuturesOrderByWs(credentials, row);
  const Value socketResult = co_await std::move(overSocket);
  if (htx::isCancelSuccess(socketResult) || !alive) co_return socketResult;
  const htx::CancelTarget target = htx::CancelTarget::ofRow(row);
  debugPrint(QStringLiteral("[HTX][WS][cancel][fallback-rest] symbol=") + target.symbol + QStringLiteral(" orderId=") +
             target.orderId + QStringLiteral(" clientOrderId=") + target.clientOrderId + QStringLiteral(" message=") +
             value_readers::valueText(socketResult.get(QStringLiteral("message"))).trimmed());
  auto overRest = cancelFuturesOrderByRest(std::move(credentials), std::move(row));
  const Value restResult = co_await std::move(overRest);
  co_return restResult;
}

QCoro::Task<Value> HtxService::cancelFuturesOrderByWs(CancelCredentials credentials, Value row) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  const htx::CancelTarget target = htx::CancelTarget::ofRow(row);
  const QString apiKey = credentials.apiKey.reveal().trimmed();
  const QString apiSecret = credentials.apiSecret.reveal().trimmed();
  if (apiKey.isEmpty() || apiSecret.isEmpty() || target.symbol.isEmpty())
    co_return htx::cancelFailure(trText("htx_cancel_missing_api_credentials_symbol"));
  if (target.orderId.isEmpty() && target.clientOrderId.isEmpty())
    co_return htx::cancelFailure(trText("missing_order_identifier"));
  if (const auto until = wsCancelCooldownUntil_.find(apiKey);
      until != wsCancelCooldownUntil_.end() && kw::clock().nowMs() < until->second)
    co_return htx::cancelFailure(trText("htx_ws_cancel_unavailable_fallback_rest"));
  try {
    const bool isUsdt = htx::isUsdtSymbol(target.symbol);
    const QString code = htx::resolveContractCode(target.symbol, isUsdt);
    if (code.isEmpty()) co_return htx::cancelFailure(trText("htx_contract_code_resolve_failed"));
    if (htx::resolveFuturesOrderWsUrl().isEmpty())
      co_return htx::cancelFailure(trText("htx_futures_order_ws_url_not_configured"));
    OrderAccount account{.platform = kPlatformName,
                         .apiKey = SecretText(apiKey),
                         .apiSecret = SecretText(apiSecret),
                         .accountKey = credentials.accountKey};
    auto opening = ensureFuturesOrderWs(account);
    const std::optional<QString> key = co_await std::move(opening);
    if (!alive) co_return Value::map();
    if (!key) co_return htx::cancelFailure(trText("htx_futures_cancel_ws_auth_failed"));
    const QString requestId = htx::buildRequestId();
    Value frame = htx::buildFuturesCancelWsPayload(target, code, requestId);
    auto sending = sendFuturesOrderWs(*key, std::move(frame), requestId);
    const OrderWsSessionExchange sent = co_await std::move(sending);
    if (!alive) co_return Value::map();
    if (sent.delivery != OrderWsDelivery::answered) {
      debugPrint(QStringLiteral("HTX cancel order ws error: ") + sent.failure);
      co_return htx::cancelFailure(trText("htx_ws_cancel_failed", {{QStringLiteral("error"), sent.failure}}));
    }
    const Value answer = *sent.reply;
    if (!htx::isOrderWsSuccess(answer)) {
      if (htx::shouldFastFallbackWsCancel(answer))
        wsCancelCooldownUntil_[apiKey] = kw::clock().nowMs() + kWsCancelCooldownMs;
      co_return htx::cancelFailure(htx::extractOrderWsMessage(answer), answer);
    }
    // An okay answer lists what it cancelled and what it could not, as the
    // REST answers do.
    htx::CancelReading reading = htx::parseCancelResult(target, answer);
    if (reading.namedNothing) {
      auto checking = checkCancelTargetOpen(SecretText(apiKey), SecretText(apiSecret), target);
      const OpenCheck check = co_await std::move(checking);
      if (!alive) co_return Value::map();
      if (check != OpenCheck::gone) co_return htx::cancelFailure(trText("htx_cancel_unverified"), answer);
      if (value_readers::toBool(row.get(QStringLiteral("strictCancelVerify")))) {
        auto confirming = confirmCancelByOrderQuery(SecretText(apiKey), SecretText(apiSecret), target, reading.result);
        co_return co_await std::move(confirming);
      }
    }
    Value result = reading.result;
    if (htx::isCancelSuccess(result))
      result.insert(QStringLiteral("requestId"), requestId);
    co_return result;
  } catch (...) {
    const QString error = currentError();
    debugPrint(QStringLiteral("HTX cancel order ws error: ") + error);
    co_return htx::cancelFailure(trText("htx_ws_cancel_failed", {{QStringLiteral("error"), error}}));
  }
}

QCoro::Task<Value> HtxService::cancelFuturesOrderByRest(CancelCredentials credentials, Value row) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  const htx::CancelTarget target = htx::CancelTarget::ofRow(row);
  const bool strict = value_readers::toBool(row.get(QStringLiteral("strictCancelVerify")));
  const SecretText apiKey(credentials.apiKey.reveal().trimmed());
  const SecretText apiSecret(credentials.apiSecret.reveal().trimmed());
  if (apiKey.isEmpty() || apiSecret.isEmpty() || target.symbol.isEmpty() ||
      (target.orderId.isEmpty() && target.clientOrderId.isEmpty()))
    co_return Value::map();
  try {
    const bool isUsdt = htx::isUsdtSymbol(target.symbol);
    const QString base = htx::resolveFuturesBase(isUsdt);
    const QString prefix = isUsdt ? QStringLiteral("/linear-swap-api/v1") : QStringLiteral("/swap-api/v1");
    const QString code = htx::resolveContractCode(target.symbol, isUsdt);
    const Value body = htx::buildFuturesCancelRestBody(target, code);
    Value last;
    for (const QString& path : htx::buildCancelPaths(target.tpSl, target.trigger, prefix)) {
      HttpServiceResponse<Value> response;
      int failedStatus = -1;
      try {
        auto posting = signedPost(apiKey, apiSecret, base, body, path);
        response = co_await std::move(posting);
      } catch (const HttpFailure& failure) {
        failedStatus = failure.statusCode();
      }
      if (!alive) co_return Value::map();
      if (failedStatus < 0 && (response.statusCode != 200 || !response.data || !response.data->isMap()))
        failedStatus = response.statusCode;
      if (failedStatus >= 0)
        co_return htx::cancelFailure(
            trText("htx_cancel_request_failed_http", {{QStringLiteral("statusCode"), QString::number(failedStatus)}}));
      const Value answer = *response.data;
      if (htx::isOkResponse(answer)) {
        const htx::CancelReading reading = htx::parseCancelResult(target, answer);
        if (reading.namedNothing) {
          // Okay, but naming neither the order nor an error: only the open
          // orders can tell.
          auto checking = checkCancelTargetOpen(apiKey, apiSecret, target);
          const OpenCheck check = co_await std::move(checking);
          if (!alive) co_return Value::map();
          if (check != OpenCheck::gone) co_return htx::cancelFailure(trText("htx_cancel_unverified"), answer);
          if (!strict) co_return reading.result;
          auto confirming = confirmCancelByOrderQuery(apiKey, apiSecret, target, reading.result);
          co_return co_await std::move(confirming);
        }
        last = reading.result;
        if (htx::isCancelSuccess(last) || !htx::isOrderNotExistFailure(last))
          co_return last;
      } else {
        last = htx::cancelFailure(htx::resolveApiError(answer), answer);
        if (!htx::isOrderNotExistFailure(last)) co_return last;
      }
    }
    // Every endpoint says the order does not exist: gone only if the open
    // orders no longer list it.
    auto checking = checkCancelTargetOpen(apiKey, apiSecret, target);
    const OpenCheck check = co_await std::move(checking);
    if (!alive || check != OpenCheck::gone) co_return last;
    Value gone = htx::cancelSuccess(
        target, target.identifier(),
        {{QStringLiteral("message"), trText("order_no_longer_exists_treat_cancel_success")},
         {QStringLiteral("raw"), last.get(QStringLiteral("raw"))}});
    if (!strict) co_return gone;
    auto confirming = confirmCancelByOrderQuery(apiKey, apiSecret, target, std::move(gone));
    co_return co_await std::move(confirming);
  } catch (...) {
    const QString error = currentError();
    debugPrint(QStringLiteral("HTX cancel order error: ") + error);
    co_return htx::cancelFailure(trText("htx_cancel_request_exception", {{QStringLiteral("error"), error}}));
  }
}

QCoro::Task<Value> HtxService::confirmCancelByOrderQuery(SecretText apiKey, SecretText apiSecret,
                                                         htx::CancelTarget target, Value gone) {
  // Trigger and TP/SL orders are not in the plain order query: their
  // absence from the open orders stands.
  if (target.trigger || target.tpSl) co_return gone;
  const LifetimeGuard alive = tradeLifetime_.guard();
  int status = 0;
  try {
    const bool isUsdt = htx::isUsdtSymbol(target.symbol);
    const QString code = htx::resolveContractCode(target.symbol, isUsdt);
    Value body = Value::object({{QStringLiteral("contract_code"), code}});
    if (!target.orderId.trimmed().isEmpty())
      body.insert(QStringLiteral("order_id"), target.orderId.trimmed());
    else
      body.insert(QStringLiteral("client_order_id"), target.clientOrderId.trimmed().toLongLong());
    auto posting = signedPost(std::move(apiKey), std::move(apiSecret), htx::resolveFuturesBase(isUsdt), body,
                              isUsdt ? htx::kCrossOrderInfoPath : QStringLiteral("/swap-api/v1/swap_order_info"));
    const HttpServiceResponse<Value> response = co_await std::move(posting);
    if (!alive) co_return Value::map();
    if (response.statusCode == 200 && response.data && htx::isOkResponse(*response.data)) {
      const Value& data = response.data->get(QStringLiteral("data"));
      const ValueList rows = data.isList() ? data.asList() : data.isMap() ? ValueList{data} : ValueList{};
      if (!rows.empty()) status = int(htx::toInt(rows.front().get(QStringLiteral("status"))));
    }
  } catch (...) {
    debugPrint(QStringLiteral("[HTX][cancel][verify-order-info] ") + currentError());
  }
  if (!alive) co_return Value::map();
  debugPrint(QStringLiteral("[HTX][cancel][verify-order-info] symbol=") + target.symbol + QStringLiteral(" orderId=") +
             target.orderId + QStringLiteral(" status=") + QString::number(status));
  // 7 cancelled; 5 partly filled then cancelled, 6 filled; 3 and 4 open.
  if (status == 7) {
    gone.insert(QStringLiteral("cancelSettled"), QStringLiteral("cancelled"));
    co_return gone;
  }
  Value failed = htx::cancelFailure(trText(status == 5 || status == 6 ? "htx_cancel_order_filled" : "htx_cancel_unverified"));
  failed.insert(QStringLiteral("cancelSettled"),
                status == 5 || status == 6 ? QStringLiteral("filled")
                : status == 3 || status == 4 ? QStringLiteral("open")
                                             : QStringLiteral("unknown"));
  co_return failed;
}

QCoro::Task<HtxService::OpenCheck> HtxService::checkCancelTargetOpen(SecretText apiKey, SecretText apiSecret,
                                                                    htx::CancelTarget target) {
  QStringList targets;
  for (const QString& id : {target.orderId.trimmed(), target.clientOrderId.trimmed()}) {
    if (!id.isEmpty()) targets.append(id);
  }
  if (targets.isEmpty()) co_return OpenCheck::unknown;
  const QString symbol = target.symbol.trimmed().toUpper();
  try {
    auto reading = fetchFuturesOpenOrders(std::move(apiKey), SecretText(), std::move(apiSecret));
    const ValueList rows = co_await std::move(reading);
    for (const Value& row : rows) {
      const QString rowSymbol = value_readers::valueText(row.get(QStringLiteral("symbol"))).toUpper();
      if (!rowSymbol.isEmpty() && !symbol.isEmpty() && rowSymbol != symbol) continue;
      for (const char* key : {"orderId", "clientOrderId", "algoId", "clientAlgoId"}) {
        const QString id = value_readers::valueText(row.get(literalKey(key))).trimmed();
        if (!id.isEmpty() && targets.contains(id)) co_return OpenCheck::open;
      }
    }
    co_return OpenCheck::gone;
  } catch (...) {
    // A read that failed cannot tell the order went: the failure stands.
    debugPrint(QStringLiteral("[HTX][cancel][verify-open-orders] ") + currentError());
  }
  co_return OpenCheck::unknown;
}

}  // namespace kw
