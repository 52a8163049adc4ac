#include "blueprint_app/services/gateway/blueprint_live_runtime_gateway.h"

#include "blueprint_app/services/gateway/blueprint_live_runtime_gateway_support.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "foundation/diagnostics.h"

#include <cmath>

namespace kw {

using runtime::BlueprintRuntimeGatewayContext;
using runtime::BlueprintRuntimeLiveOrderResult;
namespace gw = runtime::gateway;
using namespace detail;

namespace {

bool isTrue(const Value& value) { return value.isBool() && value.toBool(); }

// "{k: v, ...}" with nested maps and lists written the same way.
QString plainText(const Value& value) {
  if (value.isMap()) {
    QStringList parts;
    for (const auto& [key, entry] : value.asMap()) parts << key + QStringLiteral(": ") + plainText(entry);
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
  }
  if (value.isList()) {
    QStringList parts;
    for (const Value& entry : value.asList()) parts << plainText(entry);
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
  }
  return value.isNull() ? QStringLiteral("null") : runtime::valueText(value);
}

}  // namespace

bool BlueprintLiveRuntimeGateway::isNoOpenPositionCloseRejection(const Value& raw, const QString& reason) {
  const QString lowered = reason.trimmed().toLower();
  for (const char* mark : {"insufficient open positions", "code=1048", "\"code\":1048", "no open position"})
    if (lowered.contains(QLatin1String(mark))) return true;
  for (const QString& mark : {QStringLiteral("当前无持仓可平"), QStringLiteral("无可平")})
    if (lowered.contains(mark)) return true;
  const QString text = raw.isNull() ? QString() : plainText(raw).toLower();
  for (const char* mark : {"insufficient open positions", "code: 1048", "code=1048", "\"code\":1048"})
    if (text.contains(QLatin1String(mark))) return true;
  return false;
}

bool BlueprintLiveRuntimeGateway::positionQuantityInContracts(const Value& row, bool isHtx) {
  const bool marked =
      isTrue(row.value(QStringLiteral("quantityInContract"))) || isTrue(row.value(QStringLiteral("htxQuantityInContract")));
  const QString unit = runtime::valueText(row.value(QStringLiteral("qtyUnit"))).trimmed().toLower();
  if (marked || !unit.isEmpty()) return marked || unit == QLatin1String("contract");
  // Neither a mark nor a unit: HTX lists contracts, whole numbers from 1 up.
  return isHtx && std::abs(gw::toDouble(row.value(QStringLiteral("qty")))) >= 1.0;
}

void BlueprintLiveRuntimeGateway::clearClosedFuturesPosition(const QString& accountKey, const Value& closed,
                                                             const QString& symbol) const {
  if (!services_->hasOrderService()) return;
  const QString wanted = gw::normalizeSymbolPair(symbol);
  const QString closedSide = gw::normalizedPositionSide(closed);
  const QString rawSide = runtime::valueText(closed.value(QStringLiteral("side"))).trimmed();
  services_->markRecentFuturesPositionClose(accountKey, closedSide, rawSide, wanted);
  services_->removeFuturesPositions([&](const Value& row) {
    if (!row.isMap() || !gw::rowBelongsToAccount(row, accountKey)) return false;
    if (gw::normalizeSymbolPair(row.value(QStringLiteral("symbol"))) != wanted) return false;
    const QString side = gw::normalizedPositionSide(row);
    if (!closedSide.isEmpty() && !side.isEmpty()) return side == closedSide;
    return row.sameRef(closed) || row == closed;
  });
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintLiveRuntimeGateway::closeLivePosition(
    runtime::LivePositionClose request) const {
  // Failures before the order service was asked land here and write nothing.
  auto task = closeLivePositionUnguarded(std::move(request));
  auto guarded = gatewayGuard("closeLivePosition", "runtime_gateway_close_exception", std::move(task));
  co_return co_await std::move(guarded);
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintLiveRuntimeGateway::closeLivePositionUnguarded(
    runtime::LivePositionClose request) const {
  if (auto refusal = rejectIfAutoTradingDisabled()) co_return *refusal;
  if (!services_->hasOrderService()) co_return gatewayRefusal("runtime_gateway_order_service_unavailable_close_position");
  const BlueprintRuntimeGatewayContext& context = request.context;
  const QString accountKey = context.accountKey.trimmed();
  if (!context.hasAccount()) co_return gatewayRefusal("runtime_gateway_no_available_account_close_position");
  if (context.marketType != runtime::OrderMarketType::futures)
    co_return gatewayRefusal("runtime_gateway_close_position_only_supports_futures", "LIVE_SKIPPED");

  const QString symbol = gw::normalizeSymbolPair(request.symbol);
  const auto position = gw::findFuturesPosition(services_->futuresPositions(), accountKey, symbol, request.closingSide);
  const double size = position ? std::abs(gw::toDouble(position->value(QStringLiteral("qty")))) : 0.0;
  if (!position || size == 0.0) co_return gatewayResult(false, QStringLiteral("LIVE_SKIPPED"), kNoOpenPositionToClose);

  const Value rawSide = position->value(QStringLiteral("side"));
  const QString sideText = (rawSide.isNull() ? QStringLiteral("BUY") : runtime::valueText(rawSide)).toUpper();
  const QString hedgeSide = runtime::valueText(position->value(QStringLiteral("positionSide"))).trimmed();
  const QString platform = effectiveOrderPlatform(context).trimmed().toUpper();
  const bool isHtx = platform == QLatin1String("HTX") || platform.contains(QLatin1String("HUOBI"));
  const bool inContracts = positionQuantityInContracts(*position, isHtx);
  const std::optional<QString> clientOrderId =
      buildClientOrderId(request.intentId, context.mountId, (clock_ ? *clock_ : clock()).nowUs());

  RecordWrite record;
  record.clientOrderId = clientOrderId.value_or(QString());
  record.context = context;
  record.intentId = request.intentId;
  record.orderType = QStringLiteral("close_position");
  record.status = QStringLiteral("LIVE_PENDING");
  record.symbol = symbol;
  record.side = sideText;
  record.quantity = size;
  record.price = request.referencePrice;
  {
    auto pending = persistRecord(record);
    co_await std::move(pending);
  }

  OrderService::FuturesPositionClose close;
  close.closeAll = true;
  close.mode = context.contractMode;
  close.positionSide = hedgeSide;
  close.quantityInContract = inContracts;
  close.quantity = size;
  close.side = sideText;
  close.symbol = symbol;
  close.clientOrderId = clientOrderId;
  close.extra = Value::map();
  close.extra.insert(QStringLiteral("source"), "blueprint");
  close.extra.insert(QStringLiteral("intentId"), request.intentId);
  if (!context.mountId.trimmed().isEmpty()) close.extra.insert(QStringLiteral("mountId"), context.mountId);
  close.extra.insert(QStringLiteral("runtimeMode"), context.runtimeMode);
  close.extra.insert(QStringLiteral("closeAll"), true);
  if (inContracts) close.extra.insert(QStringLiteral("quantityInContract"), true);
  if (inContracts && isHtx) close.extra.insert(QStringLiteral("htxQuantityInContract"), true);

  std::optional<BlueprintRuntimeLiveOrderResult> outcome;
  QString error;
  try {
    auto task = services_->closeFuturesPosition(accountKey, close);
    const OrderResult answer = co_await std::move(task);
    outcome = record.settle(answer, gatewayReason(answer, "runtime_gateway_close_request_accepted",
                                                  "runtime_gateway_close_request_rejected"));
    if (answer.success || isNoOpenPositionCloseRejection(record.raw, record.reason))
      clearClosedFuturesPosition(accountKey, *position, symbol);
  } catch (...) {
    error = gatewayErrorText();
  }
  if (!outcome) {
    debugPrint(QStringLiteral("[BlueprintGateway] closeLivePosition failed: ") + error);
    outcome = record.fail(gatewayExceptionReason("runtime_gateway_close_exception", error));
  }
  auto written = persistRecord(record);
  co_await std::move(written);
  co_return *outcome;
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintLiveRuntimeGateway::updateLivePositionTpSl(
    runtime::LivePositionTpSl request) const {
  auto task = updateTpSlUnguarded(std::move(request));
  auto guarded = gatewayGuard("updateLivePositionTpSl", "runtime_gateway_tpsl_exception", std::move(task));
  co_return co_await std::move(guarded);
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintLiveRuntimeGateway::updateTpSlUnguarded(
    runtime::LivePositionTpSl request) const {
  if (auto refusal = rejectIfAutoTradingDisabled()) co_return *refusal;
  if (!services_->hasOrderService()) co_return gatewayRefusal("runtime_gateway_order_service_unavailable_tpsl");
  const BlueprintRuntimeGatewayContext& context = request.context;
  const QString accountKey = context.accountKey.trimmed();
  if (!context.hasAccount()) co_return gatewayRefusal("runtime_gateway_no_available_account_tpsl");
  if (context.marketType != runtime::OrderMarketType::futures)
    co_return gatewayRefusal("runtime_gateway_tpsl_only_supports_futures", "LIVE_SKIPPED");
  const std::optional<double> takeProfit =
      request.takeProfitPrice ? gw::positiveOrNull(*request.takeProfitPrice) : std::nullopt;
  const std::optional<double> stopLoss =
      request.stopLossPrice ? gw::positiveOrNull(*request.stopLossPrice) : std::nullopt;
  if (!takeProfit && !stopLoss) co_return gatewayRefusal("runtime_gateway_missing_tpsl_price");
  const QString symbol = gw::normalizeSymbolPair(request.symbol);
  const auto position = gw::findFuturesPosition(services_->futuresPositions(), accountKey, symbol);
  if (!position) co_return gatewayResult(false, QStringLiteral("LIVE_SKIPPED"), kNoOpenPositionToClose);
  const QString hedgeSide = gw::firstNonEmptyText({request.positionSide, position->value(QStringLiteral("positionSide")),
                                                   position->value(QStringLiteral("posSide"))});
  auto task = services_->updateFuturesPositionTpSl(accountKey, *position, hedgeSide, stopLoss, symbol, takeProfit);
  const OrderResult answer = co_await std::move(task);
  const QString reason =
      gatewayReason(answer, "runtime_gateway_tpsl_request_accepted", "runtime_gateway_tpsl_request_rejected");
  co_return gatewayResult(answer.success,
                          answer.success ? QStringLiteral("LIVE_TPSL_UPDATED") : QStringLiteral("LIVE_REJECTED"),
                          reason, answer.requestId, answer.raw.value_or(Value()));
}

}  // namespace kw
