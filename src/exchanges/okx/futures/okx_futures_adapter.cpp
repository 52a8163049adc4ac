#include "exchanges/okx/futures/okx_futures_adapter.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/okx_service.h"
#include "exchanges/okx/signing/okx_signed_http.h"
#include "exchanges/okx/spot/okx_order_rest.h"
#include "exchanges/okx/user_streams/okx_trade_socket.h"
#include "foundation/async.h"
#include "foundation/completion.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/platform/user_stream_order_port.h"
#include "services/settings/config_service.h"
#include "services/transport/http_failure.h"
#include "services/transport/web_socket_service.h"

namespace kw {

namespace {

using value_readers::valueText;

const QString kOrderPath = QStringLiteral("/api/v5/trade/order");
const QString kOrderAlgoPath = QStringLiteral("/api/v5/trade/order-algo");
const QString kConfigPath = QStringLiteral("/api/v5/account/config");

QString trimmedText(const Value& value) { return value.isNull() ? QString() : valueText(value).trimmed(); }

using okx::firstDataItem;

// "[OKX][WS][order-trace][event] {key: value, ...}"
void trace(const char* event, std::initializer_list<std::pair<const char*, QString>> fields) {
  QString line = QStringLiteral("[OKX][WS][order-trace][") + QLatin1String(event) + QStringLiteral("] {");
  bool first = true;
  for (const auto& [key, value] : fields) {
    if (!first) line += QStringLiteral(", ");
    first = false;
    line += QLatin1String(key) + QStringLiteral(": ") + value;
  }
  debugPrint(line + u'}');
}

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// OKX's answer that the socket lacks an operation: 60019 "Invalid op",
// which names the operation and no request.
bool refusesOperation(const Value& frame, const QString& op) {
  if (!frame.isMap()) return false;
  const QString code = trimmedText(frame.value(QStringLiteral("code")));
  const QString msg = trimmedText(frame.value(QStringLiteral("msg")));
  return code == u"60019" && (msg.isEmpty() || msg.contains(op, Qt::CaseInsensitive));
}

// A refusal for a position side that does not fit the account's mode.
bool isPositionSideRefusal(const Value& item) {
  const QString msg = trimmedText(item.value(QStringLiteral("sMsg"))) + u' ' + trimmedText(item.value(QStringLiteral("msg")));
  return msg.contains(QStringLiteral("posSide"), Qt::CaseInsensitive) ||
         msg.contains(QStringLiteral("position mode"), Qt::CaseInsensitive);
}

std::optional<Value> defaultCatalogRow(bool futures, const QString& instId, const QString& mode) {
  const ConfigService* config = tryFind<ConfigService>();
  if (!config) return std::nullopt;
  return config->findSymbolCatalogItem(futures, QStringLiteral("OKX"), instId, mode);
}

}  // namespace

struct OkxFuturesAdapter::Shared {
  Completion done;
  QString value;
};

// One placement as it goes: the request as sent, its frame and ids.
struct OkxFuturesAdapter::PlacementContext {
  OrderAccount account;
  OrderRequest request;
  QString requestId;
  QString instId;
  Value frame;
  QString clientId{};
  bool algo = false;
};

std::shared_ptr<OkxFuturesAdapter> OkxFuturesAdapter::resolveShared() {
  if (auto* orders = UserStreamOrderPort::installed()) {
    if (auto held = std::dynamic_pointer_cast<OkxFuturesAdapter>(
            orders->registeredAdapter(QStringLiteral("OKX"), OrderMarketType::futures))) {
      return held;
    }
  }
  WebSocketService* ws = ServiceRegistry::instance().tryFind<WebSocketService>();
  return ws ? std::make_shared<OkxFuturesAdapter>(*ws) : nullptr;
}

OkxFuturesAdapter::OkxFuturesAdapter(WebSocketService& ws, CatalogLookup catalog)
    : OrderWsAdapterBase(ws),
      session_(ws, {.replyId = okx::tradeReplyId,
                    .pushedClientIds = [](const Value& frame) {
                      QStringList ids;
                      if (!frame.isMap()) return ids;
                      const Value arg = frame.value(QStringLiteral("arg"));
                      if (!arg.isMap() || trimmedText(arg.value(QStringLiteral("channel"))) != u"orders") return ids;
                      const Value data = frame.value(QStringLiteral("data"));
                      if (!data.isList()) return ids;
                      for (const Value& item : data.asList()) {
                        const QString id = trimmedText(item.value(QStringLiteral("clOrdId")));
                        if (!id.isEmpty()) ids.append(id);
                      }
                      return ids;
                    }}),
      login_(ws),
      catalog_(catalog ? std::move(catalog) : CatalogLookup(defaultCatalogRow)) {}

OkxFuturesAdapter::~OkxFuturesAdapter() = default;

QString OkxFuturesAdapter::defaultWsUrl() const { return OkxService::resolveUserWsUrl(); }

Value OkxFuturesAdapter::buildOrderPayload(const OrderAccount&, const OrderRequest& request, const QString& requestId) {
  return okx::buildSwapOrderFrame(request, requestId);
}

std::optional<QString> OkxFuturesAdapter::extractResponseId(const Value& message) const {
  if (!message.isMap()) return std::nullopt;
  const Value id = message.value(QStringLiteral("id"));
  if (id.isNull()) return std::nullopt;
  return valueText(id);
}

bool OkxFuturesAdapter::isSuccess(const Value& reply) const { return okx::isAcceptedTradeReply(reply); }

QString OkxFuturesAdapter::extractMessage(const Value& value) const {
  const QString fallback = OrderWsAdapterBase::extractMessage(value);
  return value.isMap() ? okx::restOrderErrorMessage(value, fallback) : fallback;
}

QString OkxFuturesAdapter::tradeSocketKey(const OrderAccount& account, OrderMarketType marketType) {
  return QStringLiteral("order_ws_OKX_") + name(marketType) + u'_' + OrderWsSession::accountPart(account);
}

// --- The trade socket

QCoro::Task<std::optional<QString>> OkxFuturesAdapter::warmupConnection(OrderAccount account,
                                                                       OrderMarketType marketType) {
  const QString key = tradeSocketKey(account, marketType);
  const QString url = defaultWsUrl();
  const qint64 started = clock().nowMs();
  trace("warmup_connection_start", {{"wsKey", key}, {"marketType", name(marketType)}, {"url", url}});
  OrderWsSession::Login login;
  const LifetimeGuard guard = lifetime_.guard();
  login.login = [this, guard, key, account]() -> QCoro::Task<bool> {
    if (!guard) co_return false;
    const qint64 at = clock().nowMs();
    trace("trade_ws_login_sent", {{"wsKey", key}, {"elapsedMs", QString::number(clock().nowMs() - at)}});
    auto logging = okx::logInTradeSocket(login_, key, account, QStringLiteral("trade"));
    const bool loggedIn = co_await std::move(logging);
    trace("trade_ws_login_result", {{"wsKey", key}, {"success", flag(loggedIn)},
                                    {"elapsedMs", QString::number(clock().nowMs() - at)}});
    co_return loggedIn;
  };
  login.afterLogin = [this, guard, key, marketType](bool loggedIn) -> QCoro::Task<void> {
    // OKX refuses private channels before a login: nothing to send then.
    if (!guard || !loggedIn) co_return;
    co_await subscribeOrders(key, marketType);
  };
  try {
    auto opening = session_.open(key, url, okx::tradeSocketOptions(), std::move(login));
    co_await std::move(opening);
  } catch (...) {
    debugPrint(QStringLiteral("[OKX][trade-ws] warm-up failed: ") + describeException(std::current_exception()));
  }
  if (!guard) co_return key;
  trace("warmup_connection_end", {{"wsKey", key},
                                  {"marketType", name(marketType)},
                                  {"connected", flag(ws_.isConnected(key))},
                                  {"authed", flag(session_.isReady(key))},
                                  {"elapsedMs", QString::number(clock().nowMs() - started)}});
  co_return key;
}

QCoro::Task<void> OkxFuturesAdapter::subscribeOrders(QString wsKey, OrderMarketType marketType) {
  const Value frame =
      okx::ordersSubscription(marketType == OrderMarketType::spot ? QStringLiteral("SPOT") : QStringLiteral("SWAP"));
  co_await session_.sendUnanswered(wsKey, frame);
  trace("trade_ws_subscribe_orders",
        {{"wsKey", wsKey}, {"marketType", name(marketType)}, {"args", json::writeText(frame.get(QStringLiteral("args")).at(0))}});
}

// --- Instrument rules and the position mode

std::optional<okx::SwapSymbolMeta> OkxFuturesAdapter::symbolMeta(const QString& instId, OrderMarketType marketType,
                                                                const Value& requestExtra) {
  const QString key = name(marketType) + QStringLiteral("::") + instId;
  if (const std::optional<Value> row = okx::symbolMetaRowFromExtra(requestExtra)) {
    const okx::SwapSymbolMeta meta = okx::swapSymbolMetaFromRow(*row);
    if (meta.strong()) {
      metaCache_[key] = meta;
      return meta;
    }
    trace("meta_request_extra_weak", {{"instId", instId}, {"marketType", name(marketType)}});
  }
  if (const auto cached = metaCache_.find(key); cached != metaCache_.end()) return cached->second;
  const std::optional<Value> row = catalog_(marketType == OrderMarketType::futures, instId, okx::catalogModeOf(instId));
  if (!row) {
    debugPrint(QStringLiteral("[OKX] no precision in the symbol catalog: ") + instId);
    return std::nullopt;
  }
  const okx::SwapSymbolMeta meta = okx::swapSymbolMetaFromRow(*row);
  if (!meta.strong()) {
    trace("meta_catalog_weak", {{"instId", instId}, {"marketType", name(marketType)}});
    return std::nullopt;
  }
  if (meta.instIdCode.isEmpty()) debugPrint(QStringLiteral("[OKX] the symbol catalog has no instIdCode: ") + instId);
  metaCache_[key] = meta;
  return meta;
}

QString OkxFuturesAdapter::cachedPositionMode(const OrderAccount& account) const {
  const auto found = positionModes_.find(OrderWsSession::accountPart(account));
  return found == positionModes_.end() ? QString() : found->second;
}

QCoro::Task<QString> OkxFuturesAdapter::positionMode(OrderAccount account, bool refresh) {
  const QString key = OrderWsSession::accountPart(account);
  if (!refresh) {
    const QString cached = cachedPositionMode(account);
    if (!cached.isEmpty()) co_return cached;
  }
  std::shared_ptr<Shared> task;
  if (const auto running = positionModeTasks_.find(key); running != positionModeTasks_.end()) {
    task = running->second;
  } else {
    task = std::make_shared<Shared>();
    positionModeTasks_[key] = task;
    const LifetimeGuard guard = lifetime_.guard();
    QString mode;
    try {
      auto getting = okx::signedGet(account.apiKey, account.apiPassphrase, account.apiSecret, kConfigPath, {});
      const HttpServiceResponse<Value> response = co_await std::move(getting);
      const ValueList items = okx::extractListFromResponse(response);
      if (!items.empty()) mode = trimmedText(items.front().value(QStringLiteral("posMode")));
    } catch (...) {
      debugPrint(QStringLiteral("[OKX] position mode not read: ") + describeException(std::current_exception()));
    }
    task->value = mode;
    if (guard) {
      if (!mode.isEmpty()) positionModes_[key] = mode;
      if (const auto found = positionModeTasks_.find(key); found != positionModeTasks_.end() && found->second == task)
        positionModeTasks_.erase(found);
    }
    task->done.complete();
    co_return mode;
  }
  const Completion done = task->done;
  co_await done.wait();
  const QString mode = task->value;
  co_return mode;
}

QCoro::Task<QString> OkxFuturesAdapter::resolvePositionSide(OrderAccount account, const OrderRequest& request) {
  if (request.marketType != OrderMarketType::futures) co_return QString();
  const QString given = trimmedText(request.extra.value(QStringLiteral("positionSide"))).toUpper();
  const bool explicitSide = given == u"LONG" || given == u"SHORT";
  const QString mode = co_await positionMode(std::move(account));
  if (mode == u"long_short_mode") {
    if (explicitSide) co_return given;
    const bool opensLong = (request.side == OrderSide::buy) != request.reduceOnly.value_or(false);
    co_return opensLong ? QStringLiteral("LONG") : QStringLiteral("SHORT");
  }
  if (mode == u"net_mode") co_return QString();
  co_return explicitSide ? given : QString();
}

// --- Warm-up

QCoro::Task<void> OkxFuturesAdapter::preloadOrderContext(OrderAccount account, std::optional<double> leverage,
                                                         OrderMarketType marketType, QString symbol) {
  symbol = symbol.trimmed().toUpper();
  if (symbol.isEmpty()) co_return;
  const QString key = OrderWsSession::accountPart(account) + u'|' + symbol + u'|' + name(marketType) + u'|' +
                      (leverage ? QString::number(*leverage) : QString());
  if (const auto running = warmupTasks_.find(key); running != warmupTasks_.end()) {
    trace("warmup_context_reuse", {{"symbol", symbol}, {"marketType", name(marketType)}});
    const Completion done = running->second->done;
    co_await done.wait();
    co_return;
  }
  auto task = std::make_shared<Shared>();
  warmupTasks_[key] = task;
  const LifetimeGuard guard = lifetime_.guard();
  CompletionSettler settler(task->done, {});
  std::exception_ptr error;
  try {
    co_await warmupContext(std::move(account), marketType, symbol);
  } catch (...) {
    error = std::current_exception();
  }
  if (guard) {
    if (const auto found = warmupTasks_.find(key); found != warmupTasks_.end() && found->second == task)
      warmupTasks_.erase(found);
  }
  settler.complete();
  if (error) std::rethrow_exception(error);
}

QCoro::Task<void> OkxFuturesAdapter::warmupContext(OrderAccount account, OrderMarketType marketType, QString symbol) {
  const LifetimeGuard guard = lifetime_.guard();
  const qint64 started = clock().nowMs();
  trace("warmup_context_start", {{"symbol", symbol}, {"marketType", name(marketType)}});
  co_await warmupConnection(account, marketType);
  if (!guard) co_return;
  if (marketType == OrderMarketType::futures) {
    // Each warm-up asks again: a mode changed on OKX is seen by the next
    // order window.
    co_await positionMode(account, true);
    if (!guard) co_return;
    trace("warmup_context_pos_mode_ready", {{"symbol", symbol}, {"elapsedMs", QString::number(clock().nowMs() - started)}});
  }
  const QString instId = okx::resolveInstId(symbol, marketType);
  symbolMeta(instId, marketType);
  trace("warmup_context_end", {{"symbol", symbol},
                               {"instId", instId},
                               {"marketType", name(marketType)},
                               {"elapsedMs", QString::number(clock().nowMs() - started)}});
}

// --- Placement

QCoro::Task<OrderResult> OkxFuturesAdapter::submitOrder(OrderAccount account, OrderRequest request) {
  const QString requestId = okx::makeRequestId(QStringLiteral("okx"));
  if (request.marketType != OrderMarketType::futures) {
    co_return OrderResult::fail(tr(QStringLiteral("platform_adapter_only_supports_futures_request"),
                                   {{QStringLiteral("platform"), platform()}}),
                                platform(), requestId);
  }
  const LifetimeGuard guard = lifetime_.guard();
  try {
    trace("submit_start", {{"requestId", requestId},
                           {"symbol", request.symbol},
                           {"marketType", name(request.marketType)},
                           {"type", name(request.type)},
                           {"side", name(request.side)},
                           {"quantity", okx::plainNumberText(request.quantity)}});
    const QString instId = okx::resolveInstId(request.symbol, request.marketType);
    if (instId != request.symbol) request = request.copyWith({.symbol = instId});
    const Value callerExtra = request.extra;

    // The position side: the quick kinds (stop kinds, attached legs) take
    // the cached mode and ask for none unless a side was given.
    const bool stop = okx::isStopKind(request.type);
    const bool quick = stop || okx::hasAttachAlgoOrds(okx::buildSwapOrderFrame(request, requestId));
    ValueMap extra = request.extra.isMap() ? request.extra.asMap() : ValueMap{};
    if (quick) {
      const QString mode = cachedPositionMode(account);
      const QString given = trimmedText(request.extra.value(QStringLiteral("positionSide")));
      if (mode == u"net_mode") {
        extra.insert_or_assign(QStringLiteral("positionSide"), QString());
      } else if (mode == u"long_short_mode" || !given.isEmpty()) {
        extra.insert_or_assign(QStringLiteral("positionSide"), co_await resolvePositionSide(account, request));
      }
    } else {
      extra.insert_or_assign(QStringLiteral("positionSide"), co_await resolvePositionSide(account, request));
    }
    if (!guard) co_return OrderResult::fail(tr(QStringLiteral("unknown_error")), platform(), requestId);
    request = request.copyWith({.extra = Value(std::move(extra))});

    const std::optional<okx::SwapSymbolMeta> meta = symbolMeta(instId, request.marketType, callerExtra);
    if (meta) {
      request = okx::applySymbolMeta(*meta, request);
      if (trimmedText(request.extra.value(QStringLiteral("ccy"))).isEmpty()) {
        QString ccy = meta->settleCcy;
        if (ccy.isEmpty()) {
          if (const auto parts = okx::splitInstId(instId)) ccy = parts->quote;
        }
        if (!ccy.isEmpty()) {
          ValueMap withCcy = request.extra.asMap();
          withCcy.insert_or_assign(QStringLiteral("ccy"), ccy);
          request = request.copyWith({.extra = Value(std::move(withCcy))});
        }
      }
      if (!(request.quantity > 0)) {
        const double approx = meta->minSz > 0 && meta->ctVal > 0 ? meta->minSz * meta->ctVal : 0;
        const auto fraction = [](double v) {
          QString text = okx::plainNumberText(v);
          if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
          return text;
        };
        const QString message =
            approx > 0 ? tr(QStringLiteral("okx_swap_quantity_below_minimum"),
                            {{QStringLiteral("minSz"), fraction(meta->minSz)},
                             {QStringLiteral("approx"), fraction(approx)},
                             {QStringLiteral("unit"), meta->ctValCcy.isEmpty() ? QStringLiteral("base") : meta->ctValCcy}})
                       : tr(QStringLiteral("okx_swap_quantity_precision_invalid"));
        co_return OrderResult::fail(message, platform(), requestId);
      }
    } else if (!(request.quantity >= 1) || request.quantity != std::trunc(request.quantity)) {
      co_return OrderResult::fail(tr(QStringLiteral("okx_swap_quantity_whole_contracts")), platform(),
                                  requestId);
    }

    PlacementContext context{account, request, requestId, instId, okx::buildSwapOrderFrame(request, requestId)};
    context.algo = stop;
    context.clientId = trimmedText(okx::frameArgs(context.frame).value(stop ? QStringLiteral("algoClOrdId")
                                                                             : QStringLiteral("clOrdId")));
    auto placing = place(std::move(context));
    co_return co_await std::move(placing);
  } catch (...) {
    const QString error = describeException(std::current_exception());
    debugPrint(QStringLiteral("[OKX][order] placement failed: ") + error);
    co_return OrderResult::fail(error, platform(), requestId);
  }
}

QCoro::Task<exchange_shared::WriteAnswer> OkxFuturesAdapter::sendPlacement(PlacementContext context,
                                                                           CallContext callContext) {
  const LifetimeGuard guard = lifetime_.guard();
  const QString key = tradeSocketKey(context.account, context.request.marketType);
  const QString op = trimmedText(context.frame.value(QStringLiteral("op")));
  const Value body = okx::frameArgs(context.frame);
  const QString path = context.algo ? kOrderAlgoPath : kOrderPath;
  if (!session_.isReady(key)) {
    trace("submit_rest_fallback", {{"requestId", context.requestId}, {"instId", context.instId}, {"reason", QStringLiteral("not_ready")}});
    auto posting = okx::sendSignedWrite(context.account, body, path, std::move(callContext));
    co_return co_await std::move(posting);
  }
  trace("trade_ws_order_sent", {{"requestId", context.requestId}, {"wsKey", key}, {"clientOrderId", context.clientId}});
  auto exchanging = session_.exchange(key, context.frame, context.requestId, context.algo ? QString() : context.clientId,
                                      callContext.answerLimitMs(), [op](const Value& frame) { return refusesOperation(frame, op); });
  const OrderWsSessionExchange sent = co_await std::move(exchanging);
  if (!guard) co_return okx::socketWriteAnswer(sent);
  // REST places the order only when the frame never left, or OKX answered
  // that the socket does not offer the operation.
  const bool refused = sent.reply && refusesOperation(*sent.reply, op);
  if (sent.delivery == OrderWsDelivery::notSent || refused) {
    trace("submit_rest_fallback", {{"requestId", context.requestId}, {"instId", context.instId},
                                   {"reason", refused ? QStringLiteral("op_not_offered") : QStringLiteral("not_sent")}});
    auto posting = okx::sendSignedWrite(context.account, body, path, std::move(callContext));
    co_return co_await std::move(posting);
  }
  if (sent.pushSeen) {
    trace("trade_ws_response_matched", {{"requestId", context.requestId}, {"matchedType", QStringLiteral("orders_channel")}});
  } else if (sent.reply) {
    trace("trade_ws_response_matched", {{"requestId", context.requestId}, {"matchedType", QStringLiteral("order_ack")}});
  }
  co_return okx::socketWriteAnswer(sent);
}

QCoro::Task<OrderResult> OkxFuturesAdapter::place(PlacementContext context) {
  const LifetimeGuard guard = lifetime_.guard();
  if (!okx::frameArgs(context.frame).isMap()) {
    co_return OrderResult::fail(tr(context.algo ? QStringLiteral("okx_algo_order_build_failed")
                                                : QStringLiteral("okx_order_build_failed")),
                                platform(), context.requestId);
  }
  const QString fallback = tr(context.algo ? QStringLiteral("okx_algo_order_failed") : QStringLiteral("okx_order_failed"));
  const QString accountPart = OrderWsSession::accountPart(context.account);
  exchange_shared::OrderWrite write{
      .labels = okx::roadLabels(),
      .tag = QStringLiteral("Futures"),
      .clientOrderId = context.clientId,
      .requestId = context.requestId,
      // Called before the road first waits, while this adapter stands.
      .send = [this, context](CallContext callContext) { return sendPlacement(context, std::move(callContext)); },
      .read = [this, guard, fallback, accountPart](const exchange_shared::WriteAnswer& answer) {
        std::optional<OrderResult> read = okx::readWriteAnswer(answer, fallback);
        // A refusal for a position side that does not fit the account's
        // mode: the mode is asked again next time.
        if (guard && read && !read->success &&
            (isPositionSideRefusal(firstDataItem(answer.body)) || isPositionSideRefusal(answer.body)))
          positionModes_.erase(accountPart);
        return read;
      },
      .lookUp = okx::placementLookUp(context.account, context.instId, context.clientId, context.algo),
      .found = okx::placementFound(okx::frameArgs(context.frame), context.clientId)};
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  OrderResult result = co_await std::move(writing);
  if (!guard) co_return result;
  if (result.success && context.algo && result.raw) {
    const Value& raw = *result.raw;
    registerOptimisticRow(context, raw.contains(QStringLiteral("data"))
                                       ? raw
                                       : Value::object({{QStringLiteral("data"), ValueList{raw}}}));
  }
  co_return result;
}

void OkxFuturesAdapter::registerOptimisticRow(const PlacementContext& context, const Value& answer) {
  const OrderRequest& request = context.request;
  if (!okx::useConditionalTpSl(request)) return;
  const QString accountKey = context.account.accountKey.trimmed();
  const double trigger = request.triggerPrice.value_or(0);
  if (accountKey.isEmpty() || request.symbol.trimmed().isEmpty() || !(trigger > 0)) return;
  UserStreamOrderPort* orders = UserStreamOrderPort::installed();
  if (!orders) return;
  const Value item = firstDataItem(answer);
  const QString algoId = trimmedText(item.value(QStringLiteral("algoId")));
  QString clientId = trimmedText(item.value(QStringLiteral("algoClOrdId")));
  if (clientId.isEmpty()) clientId = context.clientId;
  const QString algoType = trimmedText(request.extra.value(QStringLiteral("algoOrderType"))).toUpper();
  const bool takeProfit = algoType.contains(u"TAKE_PROFIT");
  const bool stopLoss = algoType.contains(u"STOP");
  const qint64 now = clock().nowMs();
  const QString tdMode = trimmedText(request.extra.value(QStringLiteral("tdMode")));
  const bool reduceOnly = request.reduceOnly.value_or(false);
  const Value row = Value::object({
      {QStringLiteral("symbol"), request.symbol.trimmed().toUpper()},
      {QStringLiteral("productType"), QStringLiteral("SWAP")},
      {QStringLiteral("marginCoin"), trimmedText(request.extra.value(QStringLiteral("ccy"))).toUpper()},
      {QStringLiteral("side"), request.side == OrderSide::buy ? QStringLiteral("BUY") : QStringLiteral("SELL")},
      {QStringLiteral("positionSide"), trimmedText(request.extra.value(QStringLiteral("positionSide"))).toUpper()},
      {QStringLiteral("type"), QStringLiteral("CONDITIONAL")},
      {QStringLiteral("typeLabel"), tr(QStringLiteral("take_profit_stop_loss"))},
      {QStringLiteral("isAlgo"), true},
      {QStringLiteral("isPlan"), true},
      {QStringLiteral("planType"), QStringLiteral("conditional")},
      {QStringLiteral("reduceOnly"), reduceOnly},
      {QStringLiteral("closePosition"), reduceOnly},
      {QStringLiteral("price"), request.price.value_or(0)},
      {QStringLiteral("qty"), request.quantity},
      {QStringLiteral("executedQty"), 0},
      {QStringLiteral("stopPrice"), 0},
      {QStringLiteral("takeProfitPrice"), takeProfit ? trigger : 0.0},
      {QStringLiteral("stopLossPrice"), takeProfit && !stopLoss ? 0.0 : trigger},
      {QStringLiteral("isTpSl"), true},
      {QStringLiteral("status"), QStringLiteral("LIVE")},
      {QStringLiteral("statusLabel"), tr(QStringLiteral("in_progress_keyword"))},
      {QStringLiteral("time"), now},
      {QStringLiteral("orderId"), algoId.isEmpty() ? clientId : algoId},
      {QStringLiteral("clientOrderId"), clientId},
      {QStringLiteral("algoId"), algoId},
      {QStringLiteral("clientAlgoId"), clientId},
      {QStringLiteral("timeInForce"), QString()},
      {QStringLiteral("isPerpetual"), GeneralUtils::resolveIsPerpetual(request.symbol)},
      {QStringLiteral("leverage"), 0},
      {QStringLiteral("marginType"), (tdMode.isEmpty() ? QStringLiteral("cross") : tdMode).toUpper()},
      {QStringLiteral("avgPrice"), 0},
      {QStringLiteral("__localOptimisticSubmit"), true},
      {QStringLiteral("__localOptimisticSubmitAt"), now},
  });
  const ValueList decorated = orders->decorateRows({row}, accountKey, platform());
  for (const Value& one : decorated) orders->apply(UpsertOrderRow{OrderRowList::futuresOpenOrders, accountKey, one});
  orders->apply(SyncPositionsTpSl{accountKey});
}

}  // namespace kw
