#include "exchanges/bitget/spot/bitget_spot_adapter.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/spot/bitget_order_numbers.h"
#include "exchanges/bitget/spot/bitget_order_write.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/platform/user_stream_order_port.h"
#include "services/settings/config_service.h"

#include <QRandomGenerator>

namespace kw {

namespace {

using value_readers::valueText;

const QString kPlatform = QStringLiteral("Bitget");

QString textOf(const Value& map, const char* key) { return valueText(map.value(QLatin1String(key))).trimmed(); }

bool getsOptimisticRow(const OrderRequest& r) {
  return r.marketType == OrderMarketType::spot &&
         (r.type == OrderTypeKind::limit || r.type == OrderTypeKind::limitStopLoss ||
          r.type == OrderTypeKind::marketStopLoss);
}

bool isLimitType(OrderTypeKind t) { return t == OrderTypeKind::limit || t == OrderTypeKind::limitStopLoss; }

std::optional<Value> catalogRow(const QString& symbol) {
  ConfigService* config = tryFind<ConfigService>();
  if (!config) return std::nullopt;
  return config->findSymbolCatalogItem(false, kPlatform, symbol);
}

// The answer with the clientOid sent in its "data", so the result names the
// order the way every later look-up and push does.
Value withClientOid(Value answer, const QString& clientOid) {
  if (!answer.isMap()) return answer;
  Value data = answer.value(QStringLiteral("data"));
  if (data.isMap() && textOf(data, "clientOid").isEmpty()) {
    data = data.shallowCopy();
    data.insert(QStringLiteral("clientOid"), clientOid);
    answer = answer.shallowCopy();
    answer.insert(QStringLiteral("data"), data);
  }
  return answer;
}

}  // namespace

BitgetSpotAdapter::BitgetSpotAdapter(RowLookup lookup)
    : lookup_(lookup ? std::move(lookup) : RowLookup(catalogRow)) {
  if (ConfigService* config = tryFind<ConfigService>()) {
    config->spotSymbolCatalog().changes([this](const std::vector<Value>&) { clearSymbolMeta(); }, catalogReloads_);
  }
}

BitgetSpotAdapter::~BitgetSpotAdapter() = default;

QString BitgetSpotAdapter::makeRequestId() {
  return QStringLiteral("Bitget-spot-%1-%2").arg(clock().nowMs()).arg(QRandomGenerator::global()->bounded(1u << 20));
}

std::optional<bitget::SpotSymbolMeta> BitgetSpotAdapter::resolveSymbolMeta(const QString& symbol) {
  const QString key = symbol.trimmed().toUpper();
  if (key.isEmpty()) return std::nullopt;
  if (const auto cached = metaCache_.find(key); cached != metaCache_.end()) return cached->second;
  const std::optional<Value> row = lookup_(symbol);
  if (!row) return std::nullopt;
  const bitget::SpotSymbolMeta meta = bitget::spotMetaOfRow(*row);
  metaCache_[key] = meta;
  return meta;
}

QCoro::Task<OrderResult> BitgetSpotAdapter::submitOrder(OrderAccount account, OrderRequest request) {
  const QString requestId = makeRequestId();
  if (request.marketType != OrderMarketType::spot) {
    co_return OrderResult::fail(tr(QStringLiteral("bitget_spot_adapter_spot_only")), kPlatform, requestId);
  }
  if (account.apiPassphrase.reveal().trimmed().isEmpty()) {
    co_return OrderResult::fail(tr(QStringLiteral("bitget_missing_passphrase_place")), kPlatform, requestId);
  }
  const QString clientOid = bitget::clientOidFor(request.clientOrderId.value_or(QString()));
  try {
    auto placing = place(account, request, clientOid, requestId);
    co_return co_await std::move(placing);
  } catch (const bitget::SpotBuildRefusal& error) {
    // A body that could not be built: nothing was sent.
    co_return OrderResult::fail(QStringLiteral("Exception: ") + error.text(), kPlatform, requestId);
  } catch (...) {
    const QString text = describeException(std::current_exception());
    debugPrint(QStringLiteral("[Bitget][Spot] order placement failed: ") + text);
    co_return OrderResult::fail(text, kPlatform, requestId);
  }
}

QCoro::Task<bitget::WriteOutcome> BitgetSpotAdapter::sendOnce(OrderAccount account, OrderRequest request,
                                                              bitget::SpotRestOrder order, QString clientOid,
                                                              QString requestId) {
  const bool plan = order.path == bitget::kSpotPlacePlanPath;
  ValueMap query;
  if (plan) query[QStringLiteral("symbol")] = Value(request.symbol);
  exchange_shared::OrderWrite write = bitget::orderWrite(account, order.path, order.body,
                                                         plan ? QStringLiteral("SpotPlan") : QStringLiteral("Spot"),
                                                         clientOid, std::move(requestId));
  write.lookUp = bitget::lookUpByClientOid(account, plan ? bitget::kSpotCurrentPlanPath : bitget::kSpotOrderInfoPath,
                                           std::move(query), clientOid);
  write.found = bitget::placementFound(order.body, clientOid);
  auto sending = bitget::sendWrite(std::move(write));
  co_return co_await std::move(sending);
}

QCoro::Task<OrderResult> BitgetSpotAdapter::place(OrderAccount account, OrderRequest request, QString clientOid,
                                                  QString requestId) {
  const std::optional<bitget::SpotSymbolMeta> meta = resolveSymbolMeta(request.symbol);
  bitget::SpotRestOrder order = bitget::buildSpotRestOrder(request, meta, clientOid);
  const LifetimeGuard alive = lifetime_.guard();
  auto first = sendOnce(account, request, order, clientOid, requestId);
  bitget::WriteOutcome sent = co_await std::move(first);
  if (!alive) co_return std::move(sent.result);
  // A size refused for its precision: the same order, the same clientOid,
  // cut to the next scale of the ladder; every other refusal is final.
  if (sent.refusal && bitget::isSizeScaleError(*sent.refusal)) {
    for (int scale : bitget::sizeRetryScales(meta, *sent.refusal)) {
      order = bitget::buildSpotRestOrder(request, meta, clientOid, scale);
      auto again = sendOnce(account, request, order, clientOid, requestId);
      sent = co_await std::move(again);
      if (!alive) co_return std::move(sent.result);
      if (!sent.refusal || !bitget::isSizeScaleError(*sent.refusal)) break;
    }
  }
  if (!sent.result.success) co_return std::move(sent.result);
  const Value raw = sent.result.raw.value_or(Value());
  if (raw.contains(QStringLiteral("data"))) co_return placed(account, request, raw, clientOid, requestId);
  // The row a look-up found: the order itself.
  if (getsOptimisticRow(request)) writeOptimisticRow(account, request, textOf(raw, "orderId"), clientOid);
  co_return std::move(sent.result);
}

OrderResult BitgetSpotAdapter::placed(const OrderAccount& account, const OrderRequest& request, Value answer,
                                      const QString& clientOid, const QString& requestId) {
  answer = withClientOid(std::move(answer), clientOid);
  if (getsOptimisticRow(request)) {
    const Value data = answer.value(QStringLiteral("data"));
    QString orderId = textOf(data, "orderId");
    if (orderId.isEmpty()) orderId = textOf(answer, "orderId");
    QString clientId = textOf(data, "clientOid");
    if (clientId.isEmpty()) clientId = clientOid;
    writeOptimisticRow(account, request, orderId, clientId);
  }
  return OrderResult::ok(kPlatform, answer, requestId);
}

void BitgetSpotAdapter::writeOptimisticRow(const OrderAccount& account, const OrderRequest& request,
                                           const QString& orderId, const QString& clientOid) {
  UserStreamOrderPort* orders = UserStreamOrderPort::installed();
  const QString accountKey = account.accountKey.trimmed();
  if (!orders || accountKey.isEmpty() || (orderId.isEmpty() && clientOid.isEmpty())) return;
  const std::optional<bitget::SpotSymbolMeta> meta = resolveSymbolMeta(request.symbol);
  const bool plan = bitget::isSpotPlanOrder(request);
  const bool quoteSized = bitget::usesQuoteSize(request);
  const bool limit = isLimitType(request.type);
  const qint64 now = clock().nowMs();
  const double price = limit ? bitget::quantizeSpotPrice(meta, request.price.value_or(0)) : 0;
  double size = request.quantity;
  if (quoteSized) {
    Value original = request.extra.value(QStringLiteral("normalizedOriginalQuantity"));
    if (!(bitget::readDouble(original).value_or(0) > 0)) original = request.extra.value(QStringLiteral("inputQuantity"));
    size = bitget::readDouble(original).value_or(0);
  }
  const double qty = bitget::quantizeSpotSize(meta, quoteSized, size);
  const double trigger = bitget::quantizeSpotPrice(meta, request.triggerPrice.value_or(0));
  const double tp = bitget::quantizeSpotPrice(meta, request.attachedTpSlPrice(true).value_or(0));
  const double sl = bitget::quantizeSpotPrice(meta, request.attachedTpSlPrice(false).value_or(0));
  QString typeLabel;
  if (plan || trigger > 0) {
    typeLabel = tr(limit ? QStringLiteral("conditional_limit_order_label") : QStringLiteral("conditional_market_order_label"));
  } else {
    typeLabel = tr(limit ? QStringLiteral("limit_label") : QStringLiteral("market_label"));
  }
  const Value row = Value::object({
      {QStringLiteral("symbol"), request.symbol.trimmed().toUpper()},
      {QStringLiteral("side"), request.side == OrderSide::buy ? QStringLiteral("BUY") : QStringLiteral("SELL")},
      {QStringLiteral("type"), limit ? QStringLiteral("LIMIT") : QStringLiteral("MARKET")},
      {QStringLiteral("typeLabel"), typeLabel},
      {QStringLiteral("price"), price},
      {QStringLiteral("qty"), qty},
      {QStringLiteral("executedQty"), 0.0},
      {QStringLiteral("filledQty"), 0.0},
      {QStringLiteral("quoteQty"), qty > 0 && price > 0 ? qty * price : 0.0},
      {QStringLiteral("quoteExecutedQty"), 0.0},
      {QStringLiteral("triggerPrice"), trigger},
      {QStringLiteral("stopPrice"), trigger},
      {QStringLiteral("takeProfitPrice"), tp},
      {QStringLiteral("stopLossPrice"), sl},
      {QStringLiteral("status"), QStringLiteral("NEW")},
      {QStringLiteral("statusLabel"), tr(QStringLiteral("new_label"))},
      {QStringLiteral("time"), now},
      {QStringLiteral("orderId"), orderId},
      {QStringLiteral("clientOrderId"), clientOid},
      {QStringLiteral("planType"), plan ? (quoteSized ? QStringLiteral("total") : QStringLiteral("amount")) : QString()},
      {QStringLiteral("isPlan"), plan},
      {QStringLiteral("isAlgo"), plan},
      {QStringLiteral("__localOptimisticSubmit"), true},
      {QStringLiteral("__localOptimisticSubmitAt"), now},
  });
  const ValueList decorated = orders->decorateRows({row}, accountKey, kPlatform);
  if (decorated.empty()) return;
  orders->apply(UpsertOptimisticSpotOpenOrder{accountKey, decorated.front()});
  debugPrint(QStringLiteral("[Bitget][Spot][open-order][optimistic-submit-upsert] accountKey=%1 symbol=%2 orderId=%3 "
                            "clientOrderId=%4 type=%5 trigger=%6 tp=%7 sl=%8")
                 .arg(accountKey, request.symbol, orderId, clientOid, typeLabel, bitget::formatSpotNumber(trigger),
                      bitget::formatSpotNumber(tp), bitget::formatSpotNumber(sl)));
  // A timer's callback holds the wait, not a suspended coroutine: a wait
  // that never ends, the adapter gone, holds nothing past the timer.
  scheduler().singleShot(kConvergeRefreshMs, [guard = lifetime_.guard(), account, symbol = request.symbol, orderId,
                                              clientOid] {
    if (guard) spawn(convergeLater(guard, account, symbol, orderId, clientOid));
  });
}

// One look after the pushes had their time: a row still optimistic asks
// for one refresh of the account's spot open orders.
QCoro::Task<void> BitgetSpotAdapter::convergeLater(LifetimeGuard guard, OrderAccount account, QString symbol,
                                                   QString orderId, QString clientOid) {
  UserStreamOrderPort* orders = UserStreamOrderPort::installed();
  if (!guard || !orders) co_return;
  const QString accountKey = account.accountKey.trimmed();
  bool stillOptimistic = false;
  for (const Value& row : orders->spotOpenOrderRows()) {
    if (textOf(row, "accountKey") != accountKey) continue;
    const bool same = !orderId.isEmpty() ? textOf(row, "orderId") == orderId
                                         : !clientOid.isEmpty() && textOf(row, "clientOrderId") == clientOid;
    if (same && row.value(QStringLiteral("__localOptimisticSubmit")).toBool()) stillOptimistic = true;
  }
  if (!stillOptimistic) co_return;
  debugPrint(QStringLiteral("[Bitget][Spot][open-order][optimistic-submit-refresh] accountKey=%1 symbol=%2 orderId=%3 "
                            "clientOrderId=%4")
                 .arg(accountKey, symbol, orderId, clientOid));
  RefreshOptions options;
  options.allowEmptyOpenOrders = false;
  options.includeHistory = false;
  options.bypassGlobalLimiter = true;
  auto refreshing = orders->refreshOrdersForAccount(account, false, options);
  co_await std::move(refreshing);
}

QCoro::Task<void> BitgetSpotAdapter::preloadOrderContext(OrderAccount, std::optional<double>, OrderMarketType marketType,
                                                         QString symbol) {
  if (marketType == OrderMarketType::spot && !symbol.trimmed().isEmpty()) resolveSymbolMeta(symbol);
  co_return;
}

namespace bitget {
std::shared_ptr<OrderPlatformAdapter> makeBitgetSpotAdapter() { return std::make_shared<BitgetSpotAdapter>(); }
}  // namespace bitget

}  // namespace kw
