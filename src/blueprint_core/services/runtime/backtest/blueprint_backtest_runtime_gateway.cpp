/*
 * Answers gateway calls without reaching any service: the context is resolved from the metadata
 * and state passed in, market snapshots are empty, and live order calls end in a rejected result.
 * The order methods differ only in the operation name they give to unavailable(), so a caller gets
 * an ordinary result to handle, not an exception.
 */
#include "blueprint_core/services/runtime/backtest/blueprint_backtest_runtime_gateway.h"

#include "common/i18n/translation.h"

namespace kw::runtime {

namespace {

// The operation is the tail of a translation key: "tpsl" gives
// runtime_gateway_order_service_unavailable_tpsl. Renaming one here needs the matching key in the
// translations.
BlueprintRuntimeLiveOrderResult unavailable(const char* operation) {
  return BlueprintRuntimeLiveOrderResult::rejected(
      tr(QStringLiteral("runtime_gateway_order_service_unavailable_") + QString::fromLatin1(operation)));
}

}  // namespace

BlueprintRuntimeGatewayContext BlueprintBacktestRuntimeGateway::resolveContext(const Value& metadata,
                                                                               const QString& runtimeMode,
                                                                               Value& state) const {
  return resolveGatewayContextFromMetadata(metadata, runtimeMode, state);
}

QCoro::Task<BlueprintRuntimeMarketSnapshot> BlueprintBacktestRuntimeGateway::buildMarketSnapshot(
    BlueprintRuntimeGatewayContext, OhlcvRequests, QStringList) const {
  // Nothing is awaited, and the parameters are unnamed because the answer does not depend on them.
  co_return BlueprintRuntimeMarketSnapshot::empty();
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintBacktestRuntimeGateway::submitLiveOrder(LiveOrderSubmit) const {
  co_return unavailable("submit_live_order");
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintBacktestRuntimeGateway::closeLivePosition(
    LivePositionClose) const {
  co_return unavailable("close_position");
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintBacktestRuntimeGateway::updateLivePositionTpSl(
    LivePositionTpSl) const {
  co_return unavailable("tpsl");
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintBacktestRuntimeGateway::cancelAllLiveOrders(
    LiveOrdersCancelAll) const {
  co_return unavailable("cancel_all_orders");
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintBacktestRuntimeGateway::cancelLiveOrder(LiveOrderCancel) const {
  co_return unavailable("cancel_order");
}

}  // namespace kw::runtime
