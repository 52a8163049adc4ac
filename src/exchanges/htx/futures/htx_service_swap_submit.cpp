#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_order_write.h"
#include "exchanges/htx/futures/htx_swap_accounts.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "services/transport/http_failure.h"

#include <memory>

namespace kw {

namespace {

constexpr qint64 kSnapshotLookBackMs = 20000;

const exchange_shared::SettleLabels kSettleLabels{QStringLiteral("HTX"),
                                                  QStringLiteral("htx_order_unconfirmed_not_resent")};

OrderResult failed(const QString& message, const QString& requestId, std::optional<Value> raw = std::nullopt) {
  return OrderResult::fail(message, HtxService::kPlatformName, requestId, std::move(raw));
}

QString describeCurrent() { return describeException(std::current_exception()); }

QCoro::Task<exchange_shared::OrderLookUpAnswer> noLookUp() { co_return exchange_shared::OrderLookUpAnswer{}; }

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

void HtxService::rememberClientOrderIdAlias(const QString& sentClientOrderId, const QString& callersClientOrderId) {
  clientOrderIdAliases_[sentClientOrderId] = callersClientOrderId;
  // Sent ids are the time in ms and a sequence, all of one length: the
  // first in the map is the oldest.
  while (clientOrderIdAliases_.size() > kClientOrderIdAliasCap) clientOrderIdAliases_.erase(clientOrderIdAliases_.begin());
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
        if (!callers.isEmpty()) rememberClientOrderIdAlias(sent, callers);
      }
      placement.clientOrderId = sent;
    }
    placement.account = std::move(account);
    placement.request = std::move(request);
  } catch (...) {
    debugPrint(QStringLiteral("HTX submit order error: ") + describeCurrent());
    co_return failed(tr(QStringLiteral("htx_ws_order_failed")), placement.attemptId);
  }
  auto placing = placeSwap(std::move(placement));
  co_return co_await std::move(placing);
}

Value HtxService::swapSuccessRaw(const SwapPlacement& placement, const Value& answer) const {
  Value raw = htx::augmentSubmitRawWithVolume(&placement.meta, answer, placement.check);
  if (!placement.clientOrderId.isEmpty()) raw.insert(QStringLiteral("clientOrderId"), placement.clientOrderId);
  return raw;
}

QCoro::Task<exchange_shared::WriteAnswer> HtxService::sendSwapPlacement(SwapPlacement placement,
                                                                        std::shared_ptr<bool> overRest,
                                                                        CallContext context) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  const QString kind = placement.trigger ? QStringLiteral("trigger") : QStringLiteral("normal");
  QString why;
  auto opening = ensureFuturesOrderWs(placement.account);
  const std::optional<QString> key = co_await std::move(opening);
  if (!alive) co_return exchange_shared::WriteAnswer{};
  if (!key) why = tr(QStringLiteral("htx_futures_order_ws_auth_failed"));
  const QStringList ops = key ? htx::buildFuturesOrderWsOpCandidates(placement.request) : QStringList{};
  for (qsizetype i = 0; i < ops.size(); ++i) {
    const QString cid = i == 0 ? placement.attemptId : placement.attemptId + u'_' + QString::number(i);
    Value frame = htx::buildFuturesOrderWsPayload(placement.contractCode, &placement.meta, ops[i], placement.request,
                                                  cid, placement.check.volume, placement.clientOrderId);
    auto sending = sendFuturesOrderWs(*key, std::move(frame), cid, context.answerLimitMs());
    const OrderWsSessionExchange sent = co_await std::move(sending);
    if (!alive) co_return exchange_shared::WriteAnswer{};
    if (sent.delivery == OrderWsDelivery::notSent) {
      why = sent.failure;
      break;
    }
    if (sent.delivery == OrderWsDelivery::sentUnanswered)
      debugPrint(QStringLiteral("HTX futures WS order timeout: cid=") + cid + QStringLiteral(" ") + sent.failure);
    // An op the socket does not know placed nothing: the next one is tried.
    if (sent.delivery == OrderWsDelivery::sentUnanswered || !sent.reply || !htx::isInvalidWsOpError(*sent.reply))
      co_return htx::writeAnswerOfSocket(sent);
    why = QStringLiteral("invalid.op/ch");
    if (i + 1 < ops.size()) {
      debugPrint(QStringLiteral("[HTX][WS][order] op fallback: ") + ops[i] + QStringLiteral(" -> ") + ops[i + 1] +
                 QStringLiteral(" symbol=") + placement.request.symbol + QStringLiteral(" isTpSl=") +
                 (placement.tpSl ? QStringLiteral("true") : QStringLiteral("false")));
    }
  }
  // No frame reached HTX: REST carries the same order.
  debugPrint(QStringLiteral("[HTX][WS][submit][fallback-rest] kind=") + kind + QStringLiteral(" symbol=") +
             placement.request.symbol + QStringLiteral(" message=") + why);
  const QString base = htx::resolveFuturesBase(placement.isUsdt);
  const QString path = htx::resolveOrderPath(placement.trigger, placement.isUsdt, placement.tpSl);
  const Value body = placement.trigger ? htx::buildTriggerOrderBody(placement.contractCode, placement.meta,
                                                                    placement.request, placement.check.volume,
                                                                    placement.clientOrderId)
                                       : htx::buildNormalOrderBody(placement.contractCode, placement.meta,
                                                                   placement.request, placement.check.volume,
                                                                   placement.clientOrderId);
  *overRest = true;
  exchange_shared::HttpWriteSend post = [this, placement, base, body, path](CallContext ctx) {
    return signedPost(placement.apiKey, placement.apiSecret, base, body, path, std::move(ctx));
  };
  auto posting = exchange_shared::sendHttpWrite(std::move(post), std::move(context));
  exchange_shared::WriteAnswer answer = co_await std::move(posting);
  if (!alive) co_return exchange_shared::WriteAnswer{};
  co_return answer;
}

exchange_shared::OrderLookUp HtxService::swapPlacementLookUp(const SwapPlacement& placement) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  const SecretText apiKey = placement.apiKey, apiSecret = placement.apiSecret;
  if (placement.trigger || placement.clientOrderId.isEmpty()) {
    // Trigger and TP/SL orders have no look-up by client id: the open
    // orders are the place to find them.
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
    const OrderRequest request = placement.request;
    return [this, alive, apiKey, apiSecret, order, request]() -> QCoro::Task<exchange_shared::OrderLookUpAnswer> {
      if (!alive) return noLookUp();
      return lookUpSwapOrderBySnapshot(apiKey, apiSecret, order, request);
    };
  }
  const bool isUsdt = placement.isUsdt;
  const QString code = placement.contractCode, clientId = placement.clientOrderId;
  return [this, alive, apiKey, apiSecret, isUsdt, code, clientId]() -> QCoro::Task<exchange_shared::OrderLookUpAnswer> {
    if (!alive) return noLookUp();
    return lookUpSwapOrderByClientId(apiKey, apiSecret, isUsdt, code, clientId);
  };
}

QCoro::Task<OrderResult> HtxService::placeSwap(SwapPlacement placement) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  const QString named = placement.clientOrderId.isEmpty() ? placement.attemptId : placement.clientOrderId;
  const auto overRest = std::make_shared<bool>(false);
  exchange_shared::OrderWrite write{
      .labels = kSettleLabels,
      .tag = QStringLiteral("Futures"),
      .clientOrderId = named,
      .requestId = placement.attemptId,
      .send = [this, placement, overRest](CallContext context) {
        return sendSwapPlacement(placement, overRest, std::move(context));
      },
      .read = [overRest](const exchange_shared::WriteAnswer& answer) {
        return htx::readSwapPlacementAnswer(answer, *overRest);
      },
      .lookUp = swapPlacementLookUp(placement),
      .found = {}};
  // The snapshot look-up of a trigger or TP/SL order matches the order sent
  // by itself; a look-up by client id may find another order holding it.
  // The body it is matched against is built when a look-up first asks, once
  // for all the rows it reads, not on the way to the frame: the fields it
  // compares come from the placement alone.
  if (!placement.trigger && !placement.clientOrderId.isEmpty()) {
    write.found = [code = placement.contractCode, meta = placement.meta, request = placement.request,
                   volume = placement.check.volume, clientOrderId = placement.clientOrderId,
                   matcher = std::shared_ptr<const exchange_shared::FoundRow>()](const Value& row) mutable {
      if (!matcher) {
        matcher = std::make_shared<const exchange_shared::FoundRow>(htx::swapPlacementFound(
            htx::buildNormalOrderBody(code, meta, request, volume, clientOrderId), clientOrderId));
      }
      return (*matcher)(row);
    };
  }
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  OrderResult result = co_await std::move(writing);
  if (!alive) co_return failed(tr(QStringLiteral("htx_ws_order_failed")), placement.attemptId);
  if (result.success && result.raw) result.raw = swapSuccessRaw(placement, *result.raw);
  if (result.requestId.isEmpty()) result.requestId = placement.attemptId;
  co_return result;
}

QCoro::Task<exchange_shared::OrderLookUpAnswer> HtxService::lookUpSwapOrderBySnapshot(SecretText apiKey,
                                                                                     SecretText apiSecret,
                                                                                     htx::SubmittedOrder order,
                                                                                     OrderRequest request) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  exchange_shared::OrderLookUpAnswer found;
  QString baseUrl;
  try {
    baseUrl = htx::resolveFuturesBase(true);
  } catch (...) {
    co_return found;
  }
  for (const htx::SnapshotQuery& query : htx::snapshotQueries(request)) {
    try {
      auto asking = fetchHtxOpenOrdersAnswer(apiKey, apiSecret, baseUrl, query.body, query.path);
      const std::optional<Value> answer = co_await std::move(asking);
      if (!alive) co_return exchange_shared::OrderLookUpAnswer{};
      if (!answer) continue;
      found.answer = *answer;
      for (const Value& row : htx::snapshotRows(*answer, query.kind)) {
        if (!htx::isSameSubmittedOrder(row, order)) continue;
        found.row = Value::object({{QStringLiteral("status"), QStringLiteral("ok")},
                                   {QStringLiteral("msg"), QStringLiteral("confirmed_by_snapshot")},
                                   {QStringLiteral("data"), row}});
        co_return found;
      }
    } catch (...) {
      if (!alive) co_return exchange_shared::OrderLookUpAnswer{};
      // A failed read leaves the next one to find it.
    }
  }
  co_return found;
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
    auto posting = signedRead(std::move(apiKey), std::move(apiSecret), base, body, path, exchange_shared::orderWriteContext());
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
