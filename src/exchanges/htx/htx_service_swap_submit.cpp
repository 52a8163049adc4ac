#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/htx_market_values.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/htx_swap_accounts.h"
#include "exchanges/htx/htx_swap_rows.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "services/transport/http_failure.h"

namespace kw {

namespace {

constexpr int kSnapshotPasses = 3;
constexpr qint64 kSnapshotPauseMs = 250;
constexpr qint64 kSnapshotLookBackMs = 20000;

const exchange_shared::SettleLabels kSettleLabels{QStringLiteral("HTX"),
                                                  QStringLiteral("htx_order_unconfirmed_not_resent")};

OrderResult failed(const QString& message, const QString& requestId, std::optional<Value> raw = std::nullopt) {
  return OrderResult::fail(message, HtxService::kPlatformName, requestId, std::move(raw));
}

QString describeCurrent() { return describeException(std::current_exception()); }

}  // namespace

// One submission as every road sees it: checked once, with the client id
// it carries on the socket and over REST alike.
struct HtxService::SwapPlacement {
  OrderAccount account;
  OrderRequest request;
  SecretText apiKey, apiSecret;  // trimmed
  bool trigger = false;
  bool tpSl = false;
  bool isUsdt = true;
  QString contractCode;
  htx::ContractMeta meta;
  htx::VolumeCheck check;
  QString attemptId;
  QString clientOrderId;  // numeric, as sent; empty for TP/SL orders, which carry none
};

QCoro::Task<OrderResult> HtxService::submitFuturesNormalOrderByAdapter(OrderAccount account, OrderRequest request) {
  if (request.marketType != OrderMarketType::futures)
    co_return failed(tr(QStringLiteral("htx_futures_only_supports_futures_request")), htx::buildRequestId());
  if (htx::isStopOrder(request))
    co_return failed(tr(QStringLiteral("htx_futures_normal_order_does_not_support_tpsl")), htx::buildRequestId());
  const LifetimeGuard alive = tradeLifetime_.guard();
  OrderResult result = co_await submitFuturesOrder(account, request, false);
  if (alive) co_await handleFuturesSubmitFollowups(std::move(account), false, std::move(request), result);
  co_return result;
}

QCoro::Task<OrderResult> HtxService::submitFuturesTriggerOrderByAdapter(OrderAccount account, OrderRequest request) {
  if (request.marketType != OrderMarketType::futures)
    co_return failed(tr(QStringLiteral("htx_futures_only_supports_futures_request")), htx::buildRequestId());
  if (!htx::isStopOrder(request))
    co_return failed(tr(QStringLiteral("htx_futures_trigger_order_only_supports_tpsl")), htx::buildRequestId());
  const LifetimeGuard alive = tradeLifetime_.guard();
  OrderResult result = co_await submitFuturesOrder(account, request, true);
  if (alive) co_await handleFuturesSubmitFollowups(std::move(account), true, std::move(request), result);
  co_return result;
}

QString HtxService::callerClientOrderId(const QString& sentClientOrderId) const {
  const auto found = clientOrderIdAliases_.find(sentClientOrderId);
  return found == clientOrderIdAliases_.end() ? sentClientOrderId : found->second;
}

QCoro::Task<OrderResult> HtxService::submitFuturesOrder(OrderAccount account, OrderRequest request, bool trigger) {
  SwapPlacement placement;
  placement.attemptId = htx::buildRequestId();
  try {
    placement.apiKey = SecretText(account.apiKey.reveal().trimmed());
    placement.apiSecret = SecretText(account.apiSecret.reveal().trimmed());
    if (placement.apiKey.isEmpty() || placement.apiSecret.isEmpty())
      co_return failed(tr(QStringLiteral("htx_api_key_secret_required")), placement.attemptId);
    placement.trigger = trigger;
    placement.tpSl = htx::isTpSlOrderRequest(request);
    placement.isUsdt = htx::isUsdtContract(request);
    placement.contractCode = htx::resolveContractCode(request.symbol, placement.isUsdt);
    if (placement.contractCode.isEmpty())
      co_return failed(tr(QStringLiteral("htx_contract_code_resolve_failed")), placement.attemptId);
    const std::optional<htx::ContractMeta> meta = resolveContractMeta(placement.contractCode, placement.isUsdt);
    placement.check = htx::checkOrderVolume(meta ? &*meta : nullptr, request);
    if (!placement.check.valid) co_return failed(placement.check.message, placement.attemptId);
    placement.meta = *meta;
    if (placement.check.adjusted) {
      debugPrint(QStringLiteral("[HTX][order][volume] symbol=%1 raw=%2 sent=%3")
                     .arg(request.symbol, htx::formatNumber(placement.check.rawVolume),
                          QString::number(placement.check.volume)));
    }
    if (const std::optional<QString> refused = htx::checkSwapOrderPrices(request, placement.meta))
      co_return failed(*refused, placement.attemptId);
    if (!placement.tpSl) {
      // One id for the whole submission: the socket frame and a REST post
      // carry the same one, and a missing answer is looked up by it.
      const QString callers = request.clientOrderId.value_or(QString()).trimmed();
      QString sent = htx::normalizeClientOrderId(request.clientOrderId);
      if (sent.isEmpty() || sent != callers) {
        sent = QString::number(kw::clock().nowMs()) + QString::number(clientOrderIdSequence_++ % 100000).rightJustified(5, u'0');
        if (!callers.isEmpty()) clientOrderIdAliases_[sent] = callers;
      }
      placement.clientOrderId = sent;
    }
    placement.account = std::move(account);
    placement.request = std::move(request);
  } catch (...) {
    debugPrint(QStringLiteral("HTX submit order error: ") + describeCurrent());
    co_return failed(tr(QStringLiteral("htx_ws_order_failed")), placement.attemptId);
  }
  co_return co_await placeSwapOverSocket(placement);
}

Value HtxService::swapSuccessRaw(const SwapPlacement& placement, const Value& answer) const {
  Value raw = htx::augmentSubmitRawWithVolume(&placement.meta, answer, placement.check);
  if (!placement.clientOrderId.isEmpty()) raw.insert(QStringLiteral("clientOrderId"), placement.clientOrderId);
  return raw;
}

QCoro::Task<OrderResult> HtxService::placeSwapOverSocket(const SwapPlacement& placement) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  const QString kind = placement.trigger ? QStringLiteral("trigger") : QStringLiteral("normal");
  const auto toRest = [&](const QString& why) -> QCoro::Task<OrderResult> {
    debugPrint(QStringLiteral("[HTX][WS][submit][fallback-rest] kind=") + kind + QStringLiteral(" symbol=") +
               placement.request.symbol + QStringLiteral(" message=") + why);
    return placeSwapOverRest(placement);
  };
  auto opening = ensureFuturesOrderWs(placement.account);
  const std::optional<QString> key = co_await std::move(opening);
  if (!alive) co_return failed(tr(QStringLiteral("htx_ws_order_failed")), placement.attemptId);
  if (!key) {
    const QString why = tr(QStringLiteral("htx_futures_order_ws_auth_failed"));
    auto placing = toRest(why);
    co_return co_await std::move(placing);
  }

  const QStringList ops = htx::buildFuturesOrderWsOpCandidates(placement.request);
  for (qsizetype i = 0; i < ops.size(); ++i) {
    const QString cid = i == 0 ? placement.attemptId : placement.attemptId + u'_' + QString::number(i);
    Value frame = htx::buildFuturesOrderWsPayload(placement.contractCode, &placement.meta, ops[i], placement.request,
                                                  cid, placement.check.volume, placement.clientOrderId);
    auto sending = sendFuturesOrderWs(*key, std::move(frame), cid);
    const OrderWsSessionExchange sent = co_await std::move(sending);
    if (!alive) co_return failed(tr(QStringLiteral("htx_ws_order_failed")), placement.attemptId);
    switch (sent.delivery) {
      case OrderWsDelivery::notSent: {
        auto placing = toRest(sent.failure);
        co_return co_await std::move(placing);
      }
      case OrderWsDelivery::sentUnanswered:
        debugPrint(QStringLiteral("HTX futures WS order timeout: cid=") + cid + QStringLiteral(" ") + sent.failure);
        co_return co_await settleSwapPlacement(placement, placement.attemptId);
      case OrderWsDelivery::answered:
        break;
    }
    const Value& reply = *sent.reply;
    if (htx::isOrderWsSuccess(reply))
      co_return OrderResult::ok(kPlatformName, swapSuccessRaw(placement, reply), placement.attemptId);
    if (!htx::isInvalidWsOpError(reply))
      co_return failed(htx::extractOrderWsMessage(reply), placement.attemptId, reply);
    if (i + 1 < ops.size()) {
      debugPrint(QStringLiteral("[HTX][WS][order] op fallback: ") + ops[i] + QStringLiteral(" -> ") + ops[i + 1] +
                 QStringLiteral(" symbol=") + placement.request.symbol + QStringLiteral(" isTpSl=") +
                 (placement.tpSl ? QStringLiteral("true") : QStringLiteral("false")));
    }
  }
  // Every op was refused as unknown: nothing was placed.
  const QString why = QStringLiteral("invalid.op/ch");
  auto placing = toRest(why);
  co_return co_await std::move(placing);
}

QCoro::Task<OrderResult> HtxService::placeSwapOverRest(const SwapPlacement& placement) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  const QString restId = htx::buildRequestId();
  const QString httpKey = placement.trigger ? QStringLiteral("htx_trigger_order_request_failed_http")
                                            : QStringLiteral("htx_order_request_failed_http");
  const auto httpFailed = [&](int status, std::optional<Value> raw) {
    return failed(tr(httpKey, {{QStringLiteral("statusCode"), QString::number(status)}}), restId, std::move(raw));
  };
  HttpServiceResponse<Value> response;
  bool unheard = false;
  try {
    const QString base = htx::resolveFuturesBase(placement.isUsdt);
    const QString path = htx::resolveOrderPath(placement.trigger, placement.isUsdt, placement.tpSl);
    const Value body = placement.trigger ? htx::buildTriggerOrderBody(placement.contractCode, placement.meta,
                                                                      placement.request, placement.check.volume,
                                                                      placement.clientOrderId)
                                         : htx::buildNormalOrderBody(placement.contractCode, placement.meta,
                                                                     placement.request, placement.check.volume,
                                                                     placement.clientOrderId);
    // Once: the HTTP client's own resend of an order whose answer was lost
    // could place it twice (TP/SL orders carry no client id).
    const CallContext once = CallContext{}.sentOnce();
    auto posting = signedPost(placement.apiKey, placement.apiSecret, base, body, path, once);
    response = co_await std::move(posting);
  } catch (const HttpFailure& failure) {
    if (!alive) co_return failed(tr(QStringLiteral("htx_ws_order_failed")), restId);
    const int status = failure.statusCode();
    // No answer, or the server's own failure: the order may stand.
    if (status == 0 || status >= 500) {
      unheard = true;
    } else {
      const std::optional<HttpServiceResponse<Value>>& refused = failure.response();
      co_return httpFailed(status, refused && refused->data ? refused->data : std::nullopt);
    }
  } catch (...) {
    const QString error = describeCurrent();
    debugPrint((placement.trigger ? QStringLiteral("HTX submit trigger order error: ")
                                  : QStringLiteral("HTX submit order error: ")) +
               error);
    co_return failed(error, restId);
  }
  if (!alive) co_return failed(tr(QStringLiteral("htx_ws_order_failed")), restId);
  if (unheard || response.statusCode == 0) co_return co_await settleSwapPlacement(placement, restId);
  if (response.statusCode != 200) co_return httpFailed(response.statusCode, std::nullopt);
  // An okay status whose body cannot be read may still have placed it.
  if (!response.data || !response.data->isMap()) co_return co_await settleSwapPlacement(placement, restId);
  const Value& answer = *response.data;
  if (htx::isOkResponse(answer)) {
    const QString id = htx::extractOrderId(answer).value_or(restId);
    co_return OrderResult::ok(kPlatformName, swapSuccessRaw(placement, answer), id);
  }
  co_return failed(htx::resolveApiError(answer), restId, answer);
}

QCoro::Task<OrderResult> HtxService::settleSwapPlacement(const SwapPlacement& placement, QString attemptId) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  htx::SubmittedOrder order;
  order.contractCode = placement.contractCode;
  order.direction = htx::resolveDirection(placement.request.side);
  order.offset = htx::resolveOffset(placement.request);
  order.volume = placement.check.volume;
  order.isTpSl = placement.tpSl;
  order.isStop = htx::isStopOrder(placement.request);
  order.price = htx::normalizePriceByMeta(&placement.meta, placement.request.price.value_or(0));
  order.triggerPrice = htx::normalizePriceByMeta(&placement.meta, placement.request.triggerPrice.value_or(0));
  order.earliestCreatedMs = kw::clock().nowMs() - kSnapshotLookBackMs;
  order.clientOrderId = placement.clientOrderId;
  auto confirming = confirmOrderAcceptedBySnapshot(placement.apiKey, placement.apiSecret, order, placement.request);
  const bool confirmed = co_await std::move(confirming);
  if (!alive) co_return failed(tr(QStringLiteral("htx_ws_order_failed")), attemptId);
  if (confirmed) {
    const Value snapshot =
        Value::object({{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("msg"), QStringLiteral("confirmed_by_snapshot")}});
    co_return OrderResult::ok(kPlatformName, swapSuccessRaw(placement, snapshot), attemptId);
  }
  const QString named = placement.clientOrderId.isEmpty() ? attemptId : placement.clientOrderId;
  if (placement.trigger || placement.clientOrderId.isEmpty()) {
    // Trigger and TP/SL orders have no look-up by client id: the open
    // orders were the only place to find them.
    debugPrint(QStringLiteral("[HTX][Futures][settle] requestId=") + attemptId + QStringLiteral(" not confirmed, not resent"));
    co_return failed(tr(kSettleLabels.unconfirmedKey, {{QStringLiteral("clientOrderId"), named}}), attemptId);
  }
  const SecretText apiKey = placement.apiKey, apiSecret = placement.apiSecret;
  const bool isUsdt = placement.isUsdt;
  const QString code = placement.contractCode, clientId = placement.clientOrderId;
  exchange_shared::OrderLookUp lookUp = [this, alive, apiKey, apiSecret, isUsdt, code,
                                         clientId]() -> QCoro::Task<exchange_shared::OrderLookUpAnswer> {
    if (!alive) co_return exchange_shared::OrderLookUpAnswer{};
    co_return co_await lookUpSwapOrderByClientId(apiKey, apiSecret, isUsdt, code, clientId);
  };
  auto settling = exchange_shared::settleByLookUp(kSettleLabels, std::move(lookUp), QStringLiteral("Futures"),
                                                  clientId, attemptId);
  OrderResult result = co_await std::move(settling);
  if (!alive) co_return failed(tr(QStringLiteral("htx_ws_order_failed")), attemptId);
  if (result.success && result.raw) result.raw = swapSuccessRaw(placement, *result.raw);
  co_return result;
}

QCoro::Task<bool> HtxService::confirmOrderAcceptedBySnapshot(SecretText apiKey, SecretText apiSecret,
                                                             htx::SubmittedOrder order, OrderRequest request) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  QString baseUrl;
  try {
    baseUrl = htx::resolveFuturesBase(true);
  } catch (...) {
    co_return false;
  }
  const std::vector<htx::SnapshotQuery> queries = htx::snapshotQueries(request);
  for (int pass = 0; pass < kSnapshotPasses; ++pass) {
    if (pass > 0) {
      co_await scheduler().delay(kSnapshotPauseMs);
      if (!alive) co_return false;
    }
    for (const htx::SnapshotQuery& query : queries) {
      try {
        auto asking = fetchHtxOpenOrdersAnswer(apiKey, apiSecret, baseUrl, query.body, query.path);
        const std::optional<Value> answer = co_await std::move(asking);
        if (!alive) co_return false;
        if (!answer) continue;
        for (const Value& row : htx::snapshotRows(*answer, query.kind)) {
          if (htx::isSameSubmittedOrder(row, order)) co_return true;
        }
      } catch (...) {
        if (!alive) co_return false;
        // A failed read leaves the next one to find it.
      }
    }
  }
  co_return false;
}

QCoro::Task<exchange_shared::OrderLookUpAnswer> HtxService::lookUpSwapOrderByClientId(SecretText apiKey,
                                                                                     SecretText apiSecret, bool isUsdt,
                                                                                     QString contractCode,
                                                                                     QString clientOrderId) {
  exchange_shared::OrderLookUpAnswer found;
  try {
    const QString base = htx::resolveFuturesBase(isUsdt);
    const QString path = isUsdt ? htx::kCrossOrderInfoPath : QStringLiteral("/swap-api/v1/swap_order_info");
    const Value body = Value::object({{QStringLiteral("contract_code"), contractCode},
                                      {QStringLiteral("client_order_id"), clientOrderId.toLongLong()}});
    auto posting = signedPost(std::move(apiKey), std::move(apiSecret), base, body, path);
    const HttpServiceResponse<Value> response = co_await std::move(posting);
    if (response.statusCode == 200 && response.data && response.data->isMap()) {
      found.answer = *response.data;
      if (htx::isOkResponse(found.answer)) found.row = htx::orderInfoRowOfClientId(found.answer, clientOrderId);
    }
  } catch (const HttpFailure& failure) {
    if (failure.response() && failure.response()->data) found.answer = *failure.response()->data;
  } catch (...) {
    // No answer: the look-up found nothing it can stand on.
  }
  co_return found;
}

}  // namespace kw
