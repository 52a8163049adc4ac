#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/htx/futures/htx_order_write.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/futures/htx_swap_histories.h"
#include "exchanges/htx/futures/htx_swap_accounts.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/htx/futures/htx_swap_submit.h"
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
  const htx::CancelTarget target = htx::CancelTarget::ofRow(row);
  credentials.apiKey = SecretText(credentials.apiKey.reveal().trimmed());
  credentials.apiSecret = SecretText(credentials.apiSecret.reveal().trimmed());
  if (credentials.apiKey.isEmpty() || credentials.apiSecret.isEmpty() || target.symbol.isEmpty())
    co_return htx::cancelFailure(trText("htx_cancel_missing_api_credentials_symbol"));
  if (target.orderId.isEmpty() && target.clientOrderId.isEmpty())
    co_return htx::cancelFailure(trText("missing_order_identifier"));
  const QString requestId = htx::buildRequestId();
  const SecretText apiKey = credentials.apiKey, apiSecret = credentials.apiSecret;
  const auto overRest = std::make_shared<bool>(false);
  exchange_shared::OrderWrite write{
      .labels = {kPlatformName, QStringLiteral("htx_cancel_unconfirmed")},
      .tag = QStringLiteral("Cancel"),
      .clientOrderId = target.identifier(),
      .requestId = requestId,
      .send = [this, credentials, target, requestId, overRest](CallContext context) {
        return sendSwapCancel(credentials, target, requestId, overRest, std::move(context));
      },
      .read = [target, overRest](const exchange_shared::WriteAnswer& answer) {
        return htx::readSwapCancelAnswer(target, answer, *overRest);
      },
      .lookUp = [this, alive, apiKey, apiSecret, target] {
        return lookUpSwapCancelTarget(alive, apiKey, apiSecret, target);
      },
      .found = [target](const Value& found) { return htx::swapCancelFoundRow(target, found); }};
  auto cancelling = exchange_shared::sendOrderWrite(std::move(write));
  const OrderResult result = co_await std::move(cancelling);
  if (!alive) co_return Value::map();
  Value out = result.raw && result.raw->contains(QStringLiteral("success")) ? result.raw->shallowCopy()
                                                                             : htx::cancelMapOf(result);
  out.insert(QStringLiteral("success"), result.success);
  if (result.message) out.insert(QStringLiteral("message"), *result.message);
  if (result.success) out.insert(QStringLiteral("requestId"), result.requestId);
  co_return out;
}

QCoro::Task<exchange_shared::WriteAnswer> HtxService::sendSwapCancel(CancelCredentials credentials,
                                                                     htx::CancelTarget target, QString requestId,
                                                                     std::shared_ptr<bool> overRest,
                                                                     CallContext context) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  const QString apiKey = credentials.apiKey.reveal();
  const bool isUsdt = htx::isUsdtSymbol(target.symbol);
  const QString code = htx::resolveContractCode(target.symbol, isUsdt);
  exchange_shared::WriteAnswer answer;
  answer.sent = false;
  if (code.isEmpty()) {
    answer.text = trText("htx_contract_code_resolve_failed");
    co_return answer;
  }
  // The socket first, unless it cannot cancel for now; a refusal there did
  // nothing, so REST takes the cancel. The socket always has an address
  // (HTX's own without a configured one), so none is looked up here.
  // Why REST takes the cancel, said only when it does.
  QString why;
  const auto until = wsCancelCooldownUntil_.find(apiKey);
  const bool coolingDown = until != wsCancelCooldownUntil_.end() && kw::clock().nowMs() < until->second;
  if (coolingDown) {
    why = trText("htx_ws_cancel_unavailable_fallback_rest");
  } else {
    OrderAccount account{.platform = kPlatformName,
                         .apiKey = credentials.apiKey,
                         .apiSecret = credentials.apiSecret,
                         .accountKey = credentials.accountKey};
    auto opening = ensureFuturesOrderWs(account);
    const std::optional<QString> key = co_await std::move(opening);
    if (!alive) co_return exchange_shared::WriteAnswer{};
    if (!key) {
      why = trText("htx_futures_cancel_ws_auth_failed");
    } else {
      Value frame(htx::buildFuturesCancelWsFrame(target, code, requestId));
      auto sending = sendFuturesOrderWs(*key, std::move(frame), requestId, context.answerLimitMs());
      const OrderWsSessionExchange sent = co_await std::move(sending);
      if (!alive) co_return exchange_shared::WriteAnswer{};
      if (sent.delivery == OrderWsDelivery::sentUnanswered) co_return htx::writeAnswerOfSocket(sent);
      why = sent.failure;
      if (sent.delivery == OrderWsDelivery::answered && sent.reply) {
        if (htx::isOrderWsSuccess(*sent.reply)) co_return htx::writeAnswerOfSocket(sent);
        if (htx::shouldFastFallbackWsCancel(*sent.reply))
          wsCancelCooldownUntil_[apiKey] = kw::clock().nowMs() + kWsCancelCooldownMs;
        why = htx::extractOrderWsMessage(*sent.reply);
      }
    }
  }
  debugPrint(QStringLiteral("[HTX][WS][cancel][fallback-rest] symbol=") + target.symbol + QStringLiteral(" orderId=") +
             target.orderId + QStringLiteral(" clientOrderId=") + target.clientOrderId + QStringLiteral(" message=") +
             why);
  // HTX's three cancel endpoints in the order the kind asks: one that says
  // the order does not exist there hands on to the next.
  const QString base = htx::resolveFuturesBase(isUsdt);
  const QString prefix = isUsdt ? QStringLiteral("/linear-swap-api/v1") : QStringLiteral("/swap-api/v1");
  const Value body = htx::buildFuturesCancelRestBody(target, code);
  *overRest = true;
  for (const QString& path : htx::buildCancelPaths(target.tpSl, target.trigger, prefix)) {
    exchange_shared::HttpWriteSend post = [this, credentials, base, body, path](CallContext ctx) {
      return signedPost(credentials.apiKey, credentials.apiSecret, base, body, path, std::move(ctx));
    };
    auto posting = exchange_shared::sendHttpWrite(std::move(post), context);
    answer = co_await std::move(posting);
    if (!alive) co_return exchange_shared::WriteAnswer{};
    if (!htx::saysOrderNotThere(target, answer)) co_return answer;
  }
  co_return answer;
}

QCoro::Task<exchange_shared::OrderLookUpAnswer> HtxService::lookUpSwapCancelTarget(LifetimeGuard alive,
                                                                                  SecretText apiKey,
                                                                                  SecretText apiSecret,
                                                                                  htx::CancelTarget target) {
  exchange_shared::OrderLookUpAnswer found;
  if (!alive) co_return found;
  const bool isUsdt = htx::isUsdtSymbol(target.symbol);
  const QString code = htx::resolveContractCode(target.symbol, isUsdt);
  try {
    if (!target.trigger && !target.tpSl) {
      // A plain order: its order information tells its state.
      Value body = Value::object({{QStringLiteral("contract_code"), code}});
      if (!target.orderId.trimmed().isEmpty())
        body.insert(QStringLiteral("order_id"), target.orderId.trimmed());
      else
        body.insert(QStringLiteral("client_order_id"), target.clientOrderId.trimmed().toLongLong());
      auto posting = signedRead(apiKey, apiSecret, htx::resolveFuturesBase(isUsdt), body,
                                isUsdt ? htx::kCrossOrderInfoPath : QStringLiteral("/swap-api/v1/swap_order_info"),
                                exchange_shared::orderWriteContext());
      const HttpServiceResponse<Value> response = co_await std::move(posting);
      if (!alive) co_return exchange_shared::OrderLookUpAnswer{};
      found.answer = response.data.value_or(Value());
      if (response.statusCode == 200 && found.answer.isMap() && htx::isOkResponse(found.answer)) {
        const Value& data = found.answer.get(QStringLiteral("data"));
        const ValueList rows = data.isList() ? data.asList() : data.isMap() ? ValueList{data} : ValueList{};
        if (!rows.empty()) found.row = Value::object({{QStringLiteral("order"), rows.front()}});
      }
      co_return found;
    }
    // A trigger or TP/SL order: still listed is open; else its own row in
    // the history says whether it was cancelled or fired.
    auto checking = checkCancelTargetOpen(apiKey, apiSecret, target);
    const OpenCheck check = co_await std::move(checking);
    if (!alive) co_return exchange_shared::OrderLookUpAnswer{};
    if (check == OpenCheck::open) {
      found.row = Value::object({{QStringLiteral("listed"), true}});
      co_return found;
    }
    if (check == OpenCheck::unknown) co_return found;
    const QString path = target.tpSl ? htx::tpSlHistoryPaths().value(0) : htx::triggerHistoryPaths().value(0);
    Value body = Value::object({{QStringLiteral("contract_code"), code},
                                {QStringLiteral("status"), 0},
                                {QStringLiteral("create_date"), 1},
                                {QStringLiteral("page_size"), 50}});
    if (target.trigger && !target.tpSl) body.insert(QStringLiteral("trade_type"), 0);
    auto posting = signedRead(apiKey, apiSecret, htx::resolveFuturesBase(isUsdt), body, path,
                              exchange_shared::orderWriteContext());
    const HttpServiceResponse<Value> response = co_await std::move(posting);
    if (!alive) co_return exchange_shared::OrderLookUpAnswer{};
    found.answer = response.data.value_or(Value());
    if (response.statusCode != 200 || !found.answer.isMap() || !htx::isOkResponse(found.answer)) co_return found;
    for (const Value& record : htx::extractList(found.answer, {"orders", "tpsl_orders", "trigger_orders", "list", "rows"})) {
      const Value mapped = htx::mapFuturesOrder(record, {.algo = true, .fromHistory = true, .isTpSl = target.tpSl});
      const QString id = value_readers::valueText(mapped.get(QStringLiteral("orderId"))).trimmed();
      if (id.isEmpty() || id != target.identifier()) continue;
      found.row = Value::object({{QStringLiteral("history"), mapped}});
      co_return found;
    }
  } catch (...) {
    debugPrint(QStringLiteral("[HTX][cancel][look-up] ") + currentError());
  }
  co_return found;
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
