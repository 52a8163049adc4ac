#include "blueprint_app/services/gateway/blueprint_live_runtime_gateway.h"

#include "blueprint_app/services/gateway/blueprint_live_runtime_gateway_support.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "foundation/diagnostics.h"

namespace kw {

using runtime::BlueprintRuntimeGatewayContext;
using runtime::BlueprintRuntimeLiveOrderResult;
namespace gw = runtime::gateway;
using namespace detail;

namespace {

const QStringList kClientIdKeys{QStringLiteral("clientorderid"), QStringLiteral("clordid"),
                                QStringLiteral("clientoid"),     QStringLiteral("orderlinkid"),
                                QStringLiteral("clientalgoid"),  QStringLiteral("algoclordid")};

Value readKey(const Value& map, const char* key) { return map.value(QString::fromLatin1(key)); }

QString rowSymbol(const Value& row) {
  return gw::normalizeSymbolPair(gw::firstNonEmptyText({readKey(row, "rawSymbol"), readKey(row, "symbol")}));
}

// The four keys a strategy cancel adds to the order's "extra" map.
void setCancelExtra(Value& extra, const BlueprintRuntimeGatewayContext& context, const QString& intentId) {
  extra.insert(QStringLiteral("source"), "blueprint");
  extra.insert(QStringLiteral("intentId"), intentId);
  if (!context.mountId.trimmed().isEmpty()) extra.insert(QStringLiteral("mountId"), context.mountId);
  extra.insert(QStringLiteral("runtimeMode"), context.runtimeMode);
}

// One cancel road for both operations: a single order, never its group.
void setCancelTarget(Value& row, const BlueprintRuntimeGatewayContext& context, const QString& symbol,
                     const QString& rawSymbol) {
  row.insert(QStringLiteral("platform"), context.platform);
  row.insert(QStringLiteral("accountKey"), context.accountKey);
  row.insert(QStringLiteral("symbol"), symbol);
  row.insert(QStringLiteral("rawSymbol"), rawSymbol);
}

}  // namespace

QString BlueprintLiveRuntimeGateway::explicitMountIdOf(const Value& row) {
  const Value extra = readKey(row, "extra");
  return gw::firstNonEmptyText({readKey(row, "mountId"), readKey(row, "blueprintMountId"),
                                extra.isMap() ? readKey(extra, "mountId") : Value(),
                                extra.isMap() ? readKey(extra, "blueprintMountId") : Value()});
}

QString BlueprintLiveRuntimeGateway::clientIdOf(const Value& row) {
  return gw::firstNonEmptyText({readKey(row, "clientOrderId"), readKey(row, "clOrdId"), readKey(row, "clientOid"),
                                readKey(row, "orderLinkId"), readKey(row, "clientAlgoId"),
                                readKey(row, "algoClOrdId")});
}

QCoro::Task<bool> BlueprintLiveRuntimeGateway::orderBelongsToMount(QString mountId, Value row) const {
  const QString mount = mountId.trimmed();
  if (mount.isEmpty()) co_return false;
  const QString explicitMount = explicitMountIdOf(row);
  if (!explicitMount.isEmpty()) co_return explicitMount == mount;
  const QString clientId = clientIdOf(row);
  const QString exchangeId = extractOrderIdFromRaw(row);
  if (clientId.isEmpty() && exchangeId.isEmpty()) co_return false;
  // The stored row tells apart two mounts whose ids share their last eight
  // letters and digits, and so their client-id prefix.
  BlueprintLiveOrderLookup lookup;
  lookup.clientOrderId = clientId;
  lookup.exchangeOrderId = exchangeId;
  lookup.platform = runtime::valueText(readKey(row, "platform")).trimmed();
  lookup.accountKey = runtime::valueText(readKey(row, "accountKey")).trimmed();
  auto task = services_->findLiveOrderIdentity(lookup);
  const std::optional<Value> stored = co_await std::move(task);
  if (stored) co_return runtime::valueText(stored->value(QStringLiteral("mountId"))).trimmed() == mount;
  const QString lowered = clientId.toLower();
  for (const QString& prefix : clientOrderIdMountPrefixes(mount))
    if (lowered.startsWith(prefix)) co_return true;
  co_return false;
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintLiveRuntimeGateway::cancelAllLiveOrders(
    runtime::LiveOrdersCancelAll request) const {
  QString requestId;
  try {
    auto task = cancelAllUnguarded(std::move(request), requestId);
    co_return co_await std::move(task);
  } catch (...) {
    const QString error = gatewayErrorText();
    debugPrint(QStringLiteral("[BlueprintGateway] cancelAllLiveOrders failed: ") + error);
    co_return gatewayResult(false, QStringLiteral("LIVE_REJECTED"),
                            gatewayExceptionReason("runtime_gateway_cancel_exception", error), requestId);
  }
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintLiveRuntimeGateway::cancelAllUnguarded(
    runtime::LiveOrdersCancelAll request, QString& requestId) const {
  if (auto refusal = rejectIfAutoTradingDisabled()) co_return *refusal;
  if (!services_->hasOrderService()) co_return gatewayRefusal("runtime_gateway_order_service_unavailable_cancel_all_orders");
  const BlueprintRuntimeGatewayContext& context = request.context;
  if (!context.hasAccount()) co_return gatewayRefusal("runtime_gateway_no_available_account_cancel_order");
  // Without a mount nothing tells the strategy's orders from the user's.
  if (context.mountId.trimmed().isEmpty()) co_return gatewayRefusal("blueprint_runtime_live_rejected_cancel_without_mount");

  const QString symbol = gw::normalizeSymbolPair(request.symbol);
  const bool isSpot = context.marketType == runtime::OrderMarketType::spot;
  const ValueList rows = isSpot ? services_->spotOpenOrders() : services_->futuresOpenOrders();
  ValueList orders;
  for (const Value& row : rows) {
    if (!row.isMap() || !gw::rowBelongsToAccount(row, context.accountKey) || rowSymbol(row) != symbol) continue;
    auto owned = orderBelongsToMount(context.mountId, row);
    if (co_await std::move(owned)) orders.push_back(row.deepCopy());
  }
  if (orders.empty())
    co_return gatewayResult(true, QStringLiteral("LIVE_SKIPPED"), tr(QStringLiteral("runtime_gateway_no_cancelable_order")));

  int success = 0;
  ValueList errors;
  // Each row is the loop's own copy: the cancel fields go into it alone.
  for (Value& row : orders) {
    const QString rawSymbol = gw::firstNonEmptyText({readKey(row, "rawSymbol"), readKey(row, "symbol"), Value(symbol)});
    setCancelTarget(row, context, symbol, rawSymbol);
    if (!context.mountId.trimmed().isEmpty()) row.insert(QStringLiteral("mountId"), context.mountId);
    row.insert(QStringLiteral("disableGroupedCancel"), true);
    const Value ownExtra = readKey(row, "extra");
    Value extra = ownExtra.isMap() ? ownExtra.deepCopy() : Value::map();
    setCancelExtra(extra, context, request.intentId);
    row.insert(QStringLiteral("extra"), extra);

    auto task = isSpot ? services_->cancelSpotOrder(context.accountKey, row)
                       : services_->cancelFuturesOrder(context.accountKey, row);
    const OrderResult answer = co_await std::move(task);
    if (requestId.isEmpty() && !answer.requestId.trimmed().isEmpty()) requestId = answer.requestId.trimmed();
    const Value raw = answer.raw.value_or(Value());
    QString exchangeId = extractOrderIdFromRaw(row);
    if (exchangeId.isEmpty()) exchangeId = extractOrderIdFromRaw(raw);
    const QString message =
        gatewayReason(answer, "runtime_gateway_cancel_request_accepted", "runtime_gateway_cancel_request_rejected");
    RecordWrite record;
    record.clientOrderId = extractTextByKeys(row, kClientIdKeys);
    record.context = context;
    record.intentId = request.intentId;
    record.orderType = QStringLiteral("cancel_all_orders");
    record.status = answer.success ? QStringLiteral("LIVE_CANCELLED") : QStringLiteral("LIVE_REJECTED");
    record.symbol = symbol;
    record.reason = message;
    record.exchangeOrderId = exchangeId;
    record.requestId = answer.requestId;
    record.raw = raw;
    auto written = persistRecord(record);
    co_await std::move(written);
    if (answer.success) ++success;
    else errors.push_back(message);
  }

  const int total = static_cast<int>(orders.size());
  Value summary = Value::object({{QStringLiteral("total"), total}, {QStringLiteral("success"), success}});
  if (errors.empty())
    co_return gatewayResult(true, QStringLiteral("LIVE_CANCELLED"),
                            tr(QStringLiteral("runtime_gateway_cancel_all_request_accepted"),
                               {{QStringLiteral("count"), QString::number(total)}}),
                            requestId, summary);
  summary.insert(QStringLiteral("errors"), Value(errors));
  const QString first = errors.empty() ? tr(QStringLiteral("runtime_gateway_cancel_request_rejected"))
                                       : runtime::valueText(errors.front());
  co_return gatewayResult(false, QStringLiteral("LIVE_REJECTED"),
                          tr(QStringLiteral("runtime_gateway_cancel_all_request_partial_failed"),
                             {{QStringLiteral("success"), QString::number(success)},
                              {QStringLiteral("total"), QString::number(total)},
                              {QStringLiteral("message"), first}}),
                          requestId, summary);
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintLiveRuntimeGateway::cancelLiveOrder(
    runtime::LiveOrderCancel request) const {
  const QString orderId = request.orderId.trimmed();
  const QString clientOrderId = request.clientOrderId.trimmed();
  std::optional<BlueprintRuntimeLiveOrderResult> outcome;
  QString error;
  try {
    auto task = cancelOneUnguarded(request);
    outcome = co_await std::move(task);
  } catch (...) {
    error = gatewayErrorText();
  }
  if (outcome) co_return *outcome;
  debugPrint(QStringLiteral("[BlueprintGateway] cancelLiveOrder failed: ") + error);
  RecordWrite record;
  record.clientOrderId = clientOrderId;
  record.context = request.context;
  record.intentId = request.intentId;
  record.orderType = QStringLiteral("cancel_order");
  record.status = QStringLiteral("LIVE_REJECTED");
  record.symbol = gw::normalizeSymbolPair(request.symbol);
  record.reason = gatewayExceptionReason("runtime_gateway_cancel_exception", error);
  record.exchangeOrderId = orderId;
  auto written = persistRecord(record);
  co_await std::move(written);
  co_return gatewayResult(false, record.status, record.reason);
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintLiveRuntimeGateway::cancelOneUnguarded(
    runtime::LiveOrderCancel request) const {
  if (auto refusal = rejectIfAutoTradingDisabled()) co_return *refusal;
  if (!services_->hasOrderService()) co_return gatewayRefusal("runtime_gateway_order_service_unavailable_cancel_order");
  const BlueprintRuntimeGatewayContext& context = request.context;
  if (!context.hasAccount()) co_return gatewayRefusal("runtime_gateway_no_available_account_cancel_order");
  if (context.mountId.trimmed().isEmpty()) co_return gatewayRefusal("blueprint_runtime_live_rejected_cancel_without_mount");

  const QString symbol = gw::normalizeSymbolPair(request.symbol);
  const QString orderId = request.orderId.trimmed();
  const QString clientOrderId = request.clientOrderId.trimmed();
  const QString algoId = request.algoId.trimmed();
  const QString clientAlgoId = request.clientAlgoId.trimmed();
  if (orderId.isEmpty() && clientOrderId.isEmpty() && algoId.isEmpty() && clientAlgoId.isEmpty())
    co_return gatewayRefusal("runtime_gateway_missing_cancel_order_identifier");

  Value target = Value::map();
  auto setIfGiven = [&target](const char* key, const QString& value) {
    if (!value.isEmpty()) target.insert(QString::fromLatin1(key), value);
  };
  setIfGiven("orderId", orderId);
  setIfGiven("clientOrderId", clientOrderId);
  setIfGiven("algoId", algoId);
  setIfGiven("clientAlgoId", clientAlgoId);

  // The named order as the account's open orders show it, else as named:
  // either way it must be the mount's.
  const bool isSpot = context.marketType == runtime::OrderMarketType::spot;
  Value named = target.shallowCopy();
  named.insert(QStringLiteral("platform"), context.platform);
  named.insert(QStringLiteral("accountKey"), context.accountKey);
  for (const Value& row : isSpot ? services_->spotOpenOrders() : services_->futuresOpenOrders()) {
    if (!row.isMap() || !gw::rowBelongsToAccount(row, context.accountKey)) continue;
    auto same = [&row](std::initializer_list<const char*> keys, const QString& wanted) {
      if (wanted.isEmpty()) return false;
      for (const char* key : keys)
        if (runtime::valueText(row.value(QString::fromLatin1(key))).trimmed() == wanted) return true;
      return false;
    };
    if (same({"orderId", "ordId", "id"}, orderId) || same({"clientOrderId", "clOrdId", "clientOid", "orderLinkId"}, clientOrderId) ||
        same({"algoId"}, algoId) || same({"clientAlgoId", "algoClOrdId"}, clientAlgoId)) {
      named = row;
      break;
    }
  }
  auto owned = orderBelongsToMount(context.mountId, named);
  if (!(co_await std::move(owned))) co_return gatewayRefusal("runtime_gateway_cancel_order_not_owned");

  Value row = std::move(target);
  setCancelTarget(row, context, symbol, symbol);
  if (!context.mountId.trimmed().isEmpty()) row.insert(QStringLiteral("mountId"), context.mountId);
  row.insert(QStringLiteral("disableGroupedCancel"), true);
  Value extra = Value::map();
  setCancelExtra(extra, context, request.intentId);
  row.insert(QStringLiteral("extra"), extra);

  auto task = isSpot ? services_->cancelSpotOrder(context.accountKey, row)
                     : services_->cancelFuturesOrder(context.accountKey, row);
  const OrderResult answer = co_await std::move(task);
  const Value raw = answer.raw.value_or(Value());
  const QString reason =
      gatewayReason(answer, "runtime_gateway_cancel_request_accepted", "runtime_gateway_cancel_request_rejected");
  const QString status = answer.success ? QStringLiteral("LIVE_CANCELLED") : QStringLiteral("LIVE_REJECTED");
  RecordWrite record;
  record.clientOrderId = clientOrderId;
  record.context = context;
  record.intentId = request.intentId;
  record.orderType = QStringLiteral("cancel_order");
  record.status = status;
  record.symbol = symbol;
  record.reason = reason;
  record.exchangeOrderId = orderId.isEmpty() ? extractOrderIdFromRaw(raw) : orderId;
  record.requestId = answer.requestId;
  record.raw = raw;
  auto written = persistRecord(record);
  co_await std::move(written);
  co_return gatewayResult(answer.success, status, reason, answer.requestId, raw);
}

}  // namespace kw
