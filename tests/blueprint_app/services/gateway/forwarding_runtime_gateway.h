/*
 * Wraps another runtime gateway and passes each call on with its arguments unchanged. The order
 * and snapshot calls are plain functions that move the request along and return the inner task
 * itself, so no coroutine is added in between.
 */
#pragma once
// A runtime gateway handing every call to another; a test's gateway derives
// from it and overrides the calls it watches or scripts.
#include "blueprint_core/services/runtime/gateway/blueprint_runtime_gateway_service.h"

namespace kw::test {

class ForwardingRuntimeGateway : public runtime::BlueprintRuntimeGatewayService {
 public:
  // Keeps a reference and owns nothing: the wrapped gateway must outlive this object and the tasks
  // it handed out.
  explicit ForwardingRuntimeGateway(const runtime::BlueprintRuntimeGatewayService& inner) : inner_(inner) {}

  // The state goes through by reference, so what the inner gateway writes into it lands in the
  // caller's value.
  runtime::BlueprintRuntimeGatewayContext resolveContext(const Value& metadata, const QString& mode,
                                                         Value& state) const override {
    return inner_.resolveContext(metadata, mode, state);
  }
  QCoro::Task<runtime::BlueprintRuntimeMarketSnapshot> buildMarketSnapshot(
      runtime::BlueprintRuntimeGatewayContext context, runtime::OhlcvRequests requests,
      QStringList symbols) const override {
    return inner_.buildMarketSnapshot(std::move(context), std::move(requests), std::move(symbols));
  }
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> submitLiveOrder(runtime::LiveOrderSubmit r) const override {
    return inner_.submitLiveOrder(std::move(r));
  }
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> closeLivePosition(runtime::LivePositionClose r) const override {
    return inner_.closeLivePosition(std::move(r));
  }
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> updateLivePositionTpSl(
      runtime::LivePositionTpSl r) const override {
    return inner_.updateLivePositionTpSl(std::move(r));
  }
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> cancelAllLiveOrders(
      runtime::LiveOrdersCancelAll r) const override {
    return inner_.cancelAllLiveOrders(std::move(r));
  }
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> cancelLiveOrder(runtime::LiveOrderCancel r) const override {
    return inner_.cancelLiveOrder(std::move(r));
  }

 protected:
  // Protected, so that an override can record or alter a call and still pass it on.
  const runtime::BlueprintRuntimeGatewayService& inner_;
};

}  // namespace kw::test
