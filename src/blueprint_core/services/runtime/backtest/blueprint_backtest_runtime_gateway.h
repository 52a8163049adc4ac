#pragma once
// The gateway of the backtest worker, which has no services: the context
// comes from the document metadata and the state alone, the snapshot is
// empty and no live order operation is accepted.
#include "blueprint_core/services/runtime/gateway/blueprint_runtime_gateway_service.h"

namespace kw::runtime {

class BlueprintBacktestRuntimeGateway final : public BlueprintRuntimeGatewayService {
 public:
  BlueprintRuntimeGatewayContext resolveContext(const Value& metadata, const QString& runtimeMode,
                                                Value& state) const override;
  QCoro::Task<BlueprintRuntimeMarketSnapshot> buildMarketSnapshot(BlueprintRuntimeGatewayContext context,
                                                                  OhlcvRequests requests,
                                                                  QStringList symbols) const override;
  QCoro::Task<BlueprintRuntimeLiveOrderResult> submitLiveOrder(LiveOrderSubmit request) const override;
  QCoro::Task<BlueprintRuntimeLiveOrderResult> closeLivePosition(LivePositionClose request) const override;
  QCoro::Task<BlueprintRuntimeLiveOrderResult> updateLivePositionTpSl(LivePositionTpSl request) const override;
  QCoro::Task<BlueprintRuntimeLiveOrderResult> cancelAllLiveOrders(LiveOrdersCancelAll request) const override;
  QCoro::Task<BlueprintRuntimeLiveOrderResult> cancelLiveOrder(LiveOrderCancel request) const override;
};

}  // namespace kw::runtime
