// HtxService: spot placement over the trade socket, REST when the frame
// never reached the socket, settled by the client id when it was sent but
// not answered; the amount-scale resend and the optimistic row.
#include "common/i18n/translation.h"
#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_order_write.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/htx/spot/htx_spot_rows.h"
#include "exchanges/htx/spot/htx_spot_trade_socket.h"
#include "exchanges/shared/order_write.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/platform/user_stream_order_port.h"
#include "services/transport/http_failure.h"

namespace kw {

namespace {

using value_readers::valueText;

const QString kPlatform = QStringLiteral("HTX");
const QString kPlacePath = QStringLiteral("/v1/order/orders/place");
const QString kClientOrderPath = QStringLiteral("/v1/order/orders/getClientOrder");
constexpr qint64 kConvergeAfterMs = 1200;

QString firstNonEmptyId(const Value& order) { return htx::firstNonEmptyField(order, {"id", "order-id", "orderId"}); }

bool isStopKind(OrderTypeKind type) { return type == OrderTypeKind::marketStopLoss || type == OrderTypeKind::limitStopLoss; }

OrderResult failure(const QString& message, const QString& requestId, std::optional<Value> raw = std::nullopt) {
  return OrderResult::fail(message, kPlatform, requestId, std::move(raw));
}

QString spotBase() { return TradePlatform::getPlatformValue(QStringLiteral("spot_http"), kPlatform); }

// The answer a success hands on: HTX's own, naming the client id sent and
// the one the caller gave.
Value placedRaw(const Value& answer, const QString& clientOrderId, const OrderRequest& request) {
  Value raw = answer.isMap() ? answer.shallowCopy() : Value::map();
  raw.insert(QStringLiteral("clientOrderId"), clientOrderId);
  const QString given = request.clientOrderId.value_or(QString()).trimmed();
  if (!given.isEmpty() && given != clientOrderId) raw.insert(QStringLiteral("requestClientOrderId"), given);
  return raw;
}

// The order HTX holds under a client id, as a placement's answer
// {"status": "ok", "data": order id, "order": HTX's record}.
QCoro::Task<exchange_shared::OrderLookUpAnswer> lookUpSpotOrderByClientId(HtxService* service, LifetimeGuard alive,
                                                                          OrderAccount account, QString clientOrderId) {
  if (!alive) co_return exchange_shared::OrderLookUpAnswer{};
  try {
    auto getting = service->signedGet(account.apiKey, account.apiSecret,
                                      {{QStringLiteral("clientOrderId"), clientOrderId}}, kClientOrderPath,
                                      exchange_shared::orderWriteContext());
    const HttpServiceResponse<Value> response = co_await std::move(getting);
    const Value answer = response.data.value_or(Value());
    const Value& order = answer.get(QStringLiteral("data"));
    if (response.statusCode == 200 && answer.isMap() && htx::isOkResponse(answer) && order.isMap() && order.size() > 0) {
      const QString id = firstNonEmptyId(order);
      co_return exchange_shared::OrderLookUpAnswer{
          Value::object({{QStringLiteral("status"), QStringLiteral("ok")},
                         {QStringLiteral("data"), id},
                         {QStringLiteral("order"), order}}),
          answer};
    }
    co_return exchange_shared::OrderLookUpAnswer{std::nullopt, answer};
  } catch (...) {
    co_return exchange_shared::OrderLookUpAnswer{std::nullopt, Value(describeException(std::current_exception()))};
  }
}

void scheduleConvergeRefresh(OrderAccount account, QString orderId, QString clientOrderId) {
  scheduler().singleShot(kConvergeAfterMs, [account = std::move(account), orderId, clientOrderId] {
    UserStreamOrderPort* orders = UserStreamOrderPort::installed();
    if (!orders) return;
    const QString accountKey = account.accountKey.trimmed();
    bool stillLocal = false;
    for (const Value& row : orders->rowsOf(OrderRowList::spotOpenOrders)) {
      if (valueText(row.get(QStringLiteral("accountKey"))) != accountKey) continue;
      if (!value_readers::toBool(row.get(QStringLiteral("__localOptimisticSubmit")))) continue;
      const QString id = valueText(row.get(QStringLiteral("orderId"))).trimmed();
      const QString clientId = valueText(row.get(QStringLiteral("clientOrderId"))).trimmed();
      if ((!orderId.isEmpty() && id == orderId) || (!clientOrderId.isEmpty() && clientId == clientOrderId)) {
        stillLocal = true;
        break;
      }
    }
    if (!stillLocal) return;
    debugPrint(QStringLiteral("[HTX][Spot][open-order][optimistic-submit-refresh] accountKey=") + accountKey +
               QStringLiteral(" orderId=") + orderId + QStringLiteral(" clientOrderId=") + clientOrderId);
    spawn(orders->refreshOrdersForAccount(
        account, false, RefreshOptions{.allowEmptyOpenOrders = false, .includeHistory = false, .bypassGlobalLimiter = true}));
  });
}

}  // namespace

QCoro::Task<exchange_shared::WriteAnswer> HtxService::sendSpotPlacement(OrderAccount account, QString key,
                                                                        Value params, QString requestId,
                                                                        QString label, CallContext context) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  if (!key.isEmpty()) {
    Value frame = Value::object({{QStringLiteral("cid"), requestId},
                                 {QStringLiteral("ch"), QStringLiteral("create-order")},
                                 {QStringLiteral("params"), params}});
    debugPrint(QStringLiteral("[HTX][WS][spot-order][") + label + QStringLiteral("][send] requestId=") + requestId +
               QStringLiteral(" params=") + json::writeText(params));
    auto exchanging = sendSpotOrderWs(key, std::move(frame), requestId, context.answerLimitMs());
    const OrderWsSessionExchange sent = co_await std::move(exchanging);
    if (!alive) co_return exchange_shared::WriteAnswer{};
    if (sent.delivery == OrderWsDelivery::answered && sent.reply) {
      debugPrint(QStringLiteral("[HTX][WS][spot-order][") + label + QStringLiteral("][resp] requestId=") + requestId +
                 QStringLiteral(" data=") + json::writeText(*sent.reply));
      if (!htx::isSpotOpNotOffered(*sent.reply)) co_return htx::writeAnswerOfSocket(sent);
    } else if (sent.delivery != OrderWsDelivery::notSent) {
      debugPrint(QStringLiteral("[HTX][WS][spot-order][") + label + QStringLiteral("] requestId=") + requestId +
                 QStringLiteral(" no answer: ") + sent.failure);
      co_return htx::writeAnswerOfSocket(sent);
    }
  }
  // Nothing reached HTX over the socket: REST carries the same order.
  debugPrint(QStringLiteral("[HTX][REST][spot-order][") + label + QStringLiteral("][send] requestId=") + requestId +
             QStringLiteral(" params=") + json::writeText(params));
  exchange_shared::HttpWriteSend post = [this, account, params](CallContext ctx) {
    return signedPost(account.apiKey, account.apiSecret, spotBase(), params, kPlacePath, std::move(ctx));
  };
  auto posting = exchange_shared::sendHttpWrite(std::move(post), std::move(context));
  const exchange_shared::WriteAnswer answer = co_await std::move(posting);
  if (!alive) co_return exchange_shared::WriteAnswer{};
  debugPrint(QStringLiteral("[HTX][REST][spot-order][") + label + QStringLiteral("][resp] requestId=") + requestId +
             QStringLiteral(" status=") + QString::number(answer.status) + QStringLiteral(" data=") +
             (answer.body.isNull() ? answer.text : json::writeText(answer.body)));
  co_return answer;
}

QCoro::Task<OrderResult> HtxService::placeSpotOnce(OrderAccount account, QString key, Value params, QString requestId,
                                                   QString clientOrderId, QString label) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  exchange_shared::OrderWrite write{
      .labels = {kPlatform, QStringLiteral("htx_spot_order_unconfirmed_not_resent")},
      .tag = QStringLiteral("Spot"),
      .clientOrderId = clientOrderId,
      .requestId = requestId,
      .send = [this, account, key, params, requestId, label](CallContext context) {
        return sendSpotPlacement(account, key, params, requestId, label, std::move(context));
      },
      .read = htx::readSpotPlacementAnswer,
      .lookUp = [this, alive, account, clientOrderId] { return lookUpSpotOrderByClientId(this, alive, account, clientOrderId); },
      .found = htx::spotPlacementFound(params, clientOrderId)};
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  co_return co_await std::move(writing);
}

QCoro::Task<OrderResult> HtxService::submitSpotNormalOrderByAdapter(OrderAccount account, OrderRequest request) {
  if (request.marketType != OrderMarketType::spot)
    co_return failure(tr(QStringLiteral("htx_spot_only_supports_spot_request")), htx::buildSpotRequestId());
  if (isStopKind(request.type))
    co_return failure(tr(QStringLiteral("htx_spot_normal_order_does_not_support_tpsl")), htx::buildSpotRequestId());
  auto submitting = submitSpotOrder(std::move(account), std::move(request), false);
  co_return co_await std::move(submitting);
}

QCoro::Task<OrderResult> HtxService::submitSpotConditionalOrderByAdapter(OrderAccount account, OrderRequest request) {
  if (request.marketType != OrderMarketType::spot)
    co_return failure(tr(QStringLiteral("htx_spot_only_supports_spot_request")), htx::buildSpotRequestId());
  if (!isStopKind(request.type))
    co_return failure(tr(QStringLiteral("htx_spot_conditional_order_only_supports_tpsl")), htx::buildSpotRequestId());
  auto submitting = submitSpotOrder(std::move(account), std::move(request), true);
  co_return co_await std::move(submitting);
}

QCoro::Task<OrderResult> HtxService::submitSpotOrder(OrderAccount account, OrderRequest request, bool conditional) {
  const QString requestId = htx::buildSpotRequestId();
  const LifetimeGuard alive = tradeLifetime_.guard();
  std::optional<QString> accountId;
  try {
    auto resolving = fetchSpotOrderAccountId(account.apiKey, account.apiSecret);
    accountId = co_await std::move(resolving);
  } catch (...) {
    debugPrint(QStringLiteral("HTX submit spot order error: ") + describeException(std::current_exception()));
  }
  if (!alive) co_return failure(QStringLiteral("closed"), requestId);
  if (!accountId || accountId->isEmpty())
    co_return failure(tr(QStringLiteral("htx_spot_account_id_fetch_failed")), requestId);

  const htx::SpotSymbolMeta meta = resolveSpotMeta(request.symbol).value_or(htx::SpotSymbolMeta{});
  // Every order carries a client id, so one whose answer is lost can be
  // looked up rather than sent again.
  const QString given = request.clientOrderId.value_or(QString()).trimmed();
  const QString clientOrderId = htx::normalizeSpotClientOrderId(given.isEmpty() ? requestId : given, kw::clock().nowMs());
  double lastClose = 0;
  if (conditional) {
    if (const UserStreamOrderPort* orders = UserStreamOrderPort::installed())
      lastClose = orders->lastCandleClose(request.symbol).value_or(0);
  }
  const htx::SpotOrderParams built =
      conditional ? htx::buildSpotConditionalParams(request, meta, *accountId, clientOrderId, lastClose)
                  : htx::buildSpotNormalParams(request, meta, *accountId, clientOrderId);
  if (!built.failureKey.isEmpty()) co_return failure(tr(built.failureKey), requestId);

  auto readying = ensureSpotOrderWs(account);
  const QString key = (co_await std::move(readying)).value_or(QString());
  if (!alive) co_return failure(QStringLiteral("closed"), requestId);
  const QString label = conditional ? QStringLiteral("trigger-create") : QStringLiteral("create");

  // One placement and what its answer means; at most one resend at the
  // scale HTX names.
  QString attemptId = requestId;
  Value params = built.params;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto placing = placeSpotOnce(account, key, params, attemptId, clientOrderId,
                                 attempt == 0 ? label : label + QStringLiteral("][retry-amount-scale"));
    const OrderResult placed = co_await std::move(placing);
    if (!alive) co_return failure(QStringLiteral("closed"), attemptId);
    if (placed.success) {
      const Value raw = placedRaw(placed.raw.value_or(Value()), clientOrderId, request);
      handleSpotSubmitSuccess(account, request, clientOrderId, raw);
      co_return OrderResult::ok(kPlatform, raw, htx::extractSpotOrderId(raw).value_or(attemptId));
    }
    // A refusal that names the amount's scale is answered once at that
    // scale; anything else is the result.
    const Value answer = placed.raw.value_or(Value());
    if (!answer.isMap()) co_return placed;
    const std::optional<int> scale = htx::extractAmountScaleFromError(htx::extractSpotOrderWsMessage(answer));
    if (attempt > 0 || !scale) co_return placed;
    const double amount = htx::quantizeSpotNumber(*scale, std::nullopt, built.uncutAmount);
    const QString text = htx::formatSpotNumber(*scale, std::nullopt, amount, *scale);
    attemptId = htx::buildSpotRequestId();
    if (!(amount > 0) || text.isEmpty()) {
      co_return failure(tr(QStringLiteral("htx_spot_amount_invalid_after_scale"),
                           {{QStringLiteral("scale"), QString::number(*scale)}}),
                        attemptId, answer);
    }
    if (text == valueText(params.get(QStringLiteral("amount"))).trimmed())
      co_return failure(htx::extractSpotOrderWsMessage(answer), requestId, answer);
    debugPrint(QStringLiteral("[HTX][spot-order][") + label + QStringLiteral("][retry-amount-scale] requestId=") +
               attemptId + QStringLiteral(" scale=") + QString::number(*scale) + QStringLiteral(" old=") +
               valueText(params.get(QStringLiteral("amount"))) + QStringLiteral(" new=") + text);
    params = params.shallowCopy();
    params.insert(QStringLiteral("amount"), text);
  }
  co_return failure(tr(QStringLiteral("htx_spot_trade_ws_request_failed")), attemptId);
}

void HtxService::handleSpotSubmitSuccess(const OrderAccount& account, const OrderRequest& request,
                                         const QString& clientOrderId, const Value& raw) {
  UserStreamOrderPort* orders = UserStreamOrderPort::installed();
  if (!orders || request.marketType != OrderMarketType::spot || request.type == OrderTypeKind::market) return;
  const QString accountKey = account.accountKey.trimmed();
  const QString orderId = htx::extractSpotOrderId(raw).value_or(QString());
  if (accountKey.isEmpty() || (orderId.isEmpty() && clientOrderId.isEmpty())) return;
  const bool isLimit = request.type == OrderTypeKind::limit || request.type == OrderTypeKind::limitStopLoss;
  const bool isConditional = isStopKind(request.type);
  const bool isBuy = request.side == OrderSide::buy;
  const htx::SpotSymbolMeta meta = resolveSpotMeta(request.symbol).value_or(htx::SpotSymbolMeta{});
  const auto priceCut = [&meta](double x) { return htx::quantizeSpotNumber(meta.pricePrecision, meta.priceTick, x); };
  const double price = isLimit ? priceCut(request.price.value_or(0)) : 0.0;
  const double qty = request.quantity > 0 ? request.quantity : 0.0;
  QString op = valueText(request.extra.get(QStringLiteral("htxOperator"))).trimmed().toLower();
  if (op.isEmpty()) op = valueText(request.extra.get(QStringLiteral("operator"))).trimmed().toLower();
  const qint64 now = kw::clock().nowMs();
  const QString symbol = request.symbol.trimmed().toUpper();

  Value row = Value::map();
  row.insert(QStringLiteral("symbol"), symbol);
  row.insert(QStringLiteral("rawSymbol"), symbol);
  row.insert(QStringLiteral("side"), isBuy ? QStringLiteral("BUY") : QStringLiteral("SELL"));
  row.insert(QStringLiteral("type"), QString::fromLatin1(isBuy ? "BUY-" : "SELL-") +
                                        QString::fromLatin1(isLimit ? "LIMIT" : "MARKET"));
  row.insert(QStringLiteral("typeLabel"),
             tr(isConditional ? (isLimit ? QStringLiteral("conditional_limit_order_label")
                                         : QStringLiteral("conditional_market_order_label"))
                              : (isLimit ? QStringLiteral("limit_label") : QStringLiteral("market_label"))));
  row.insert(QStringLiteral("price"), price);
  row.insert(QStringLiteral("qty"), qty);
  row.insert(QStringLiteral("executedQty"), 0.0);
  row.insert(QStringLiteral("filledQty"), 0.0);
  row.insert(QStringLiteral("quoteQty"), price > 0 && qty > 0 ? price * qty : 0.0);
  row.insert(QStringLiteral("quoteExecutedQty"), 0.0);
  const double trigger = isConditional ? priceCut(request.triggerPrice.value_or(0)) : 0.0;
  row.insert(QStringLiteral("triggerPrice"), trigger);
  row.insert(QStringLiteral("stopPrice"), trigger);
  row.insert(QStringLiteral("operator"), op);
  row.insert(QStringLiteral("takeProfitPrice"), 0.0);
  row.insert(QStringLiteral("stopLossPrice"), 0.0);
  row.insert(QStringLiteral("status"), isConditional ? QStringLiteral("UNTRIGGERED") : QStringLiteral("NEW"));
  row.insert(QStringLiteral("statusLabel"),
             tr(isConditional ? QStringLiteral("waiting_trigger_label") : QStringLiteral("unfilled_label")));
  row.insert(QStringLiteral("time"), now);
  if (!orderId.isEmpty()) row.insert(QStringLiteral("orderId"), orderId);
  if (!clientOrderId.isEmpty()) row.insert(QStringLiteral("clientOrderId"), clientOrderId);
  row.insert(QStringLiteral("isPlan"), isConditional);
  row.insert(QStringLiteral("isAlgo"), isConditional);
  row.insert(QStringLiteral("planType"), isConditional ? QStringLiteral("TRIGGER") : QString());
  row.insert(QStringLiteral("__localOptimisticSubmit"), true);
  row.insert(QStringLiteral("__localOptimisticSubmitAt"), now);

  const ValueList decorated = orders->decorateRows({row}, accountKey, kPlatform);
  debugPrint(QStringLiteral("[HTX][Spot][open-order][optimistic-submit-upsert] accountKey=") + accountKey +
             QStringLiteral(" symbol=") + symbol + QStringLiteral(" orderId=") + orderId +
             QStringLiteral(" clientOrderId=") + clientOrderId);
  orders->apply(UpsertOptimisticSpotOpenOrder{accountKey, decorated.empty() ? row : decorated.front()});
  scheduleConvergeRefresh(account, orderId, clientOrderId);
}

QCoro::Task<void> HtxService::preloadSpotOrderContextByAdapter(OrderAccount account, QString symbol) {
  if (account.apiKey.reveal().trimmed().isEmpty() || account.apiSecret.reveal().trimmed().isEmpty()) co_return;
  const LifetimeGuard alive = tradeLifetime_.guard();
  auto warming = warmupSpotOrderWs(account);
  co_await std::move(warming);
  if (!alive) co_return;
  try {
    auto resolving = fetchSpotOrderAccountId(account.apiKey, account.apiSecret);
    co_await std::move(resolving);
  } catch (...) {
    // The first order asks again.
  }
  if (!alive) co_return;
  resolveSpotMeta(symbol);
}

}  // namespace kw
