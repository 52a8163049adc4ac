#pragma once
// The gateway a mount's run steps through: market reads pass to the trading
// gateway, live operations only while the run has not ended, so a step still
// under way when its mount stops or restarts sends nothing more.
#include "blueprint_core/services/runtime/gateway/blueprint_runtime_gateway_service.h"

#include <functional>

namespace kw {

class BlueprintLiveRuntimeManagerRunGateway final : public runtime::BlueprintRuntimeGatewayService {
 public:
  // `inner` must outlive this gateway; `ended` is asked before every live
  // operation.
  BlueprintLiveRuntimeManagerRunGateway(const runtime::BlueprintRuntimeGatewayService& inner,
                                        std::function<bool()> ended);

  runtime::BlueprintRuntimeGatewayContext resolveContext(const Value& metadata, const QString& runtimeMode,
                                                         Value& state) const override;
  QCoro::Task<runtime::BlueprintRuntimeMarketSnapshot> buildMarketSnapshot(
      runtime::BlueprintRuntimeGatewayContext context, runtime::OhlcvRequests requests,
      QStringList symbols) const override;
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> submitLiveOrder(runtime::LiveOrderSubmit request) const override;
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> closeLivePosition(
      runtime::LivePositionClose request) const override;
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> updateLivePositionTpSl(
      runtime::LivePositionTpSl request) const override;
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> cancelAllLiveOrders(
      runtime::LiveOrdersCancelAll request) const override;
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> cancelLiveOrder(
      runtime::LiveOrderCancel request) const override;

 private:
  // Refused with a diagnostic line once the run has ended, else the inner
  // gateway's answer.
  template <class Request>
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> guarded(
      const char* operation, Request request,
      QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> (runtime::BlueprintRuntimeGatewayService::*forward)(
          Request) const) const;

  const runtime::BlueprintRuntimeGatewayService& inner_;
  std::function<bool()> ended_;
};

}  // namespace kw
