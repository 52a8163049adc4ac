/*
 * Passes every gateway call on to the inner gateway, but stops live operations once the run has
 * ended. Context and market reads go straight through, even for an ended run. The five live
 * operations share guarded, which tests the flag and then calls the matching inner method through
 * a member pointer.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_run_gateway.h"

#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"

namespace kw {

using runtime::BlueprintRuntimeLiveOrderResult;

BlueprintLiveRuntimeManagerRunGateway::BlueprintLiveRuntimeManagerRunGateway(
    const runtime::BlueprintRuntimeGatewayService& inner, std::function<bool()> ended)
    : inner_(inner), ended_(std::move(ended)) {}

runtime::BlueprintRuntimeGatewayContext BlueprintLiveRuntimeManagerRunGateway::resolveContext(
    const Value& metadata, const QString& runtimeMode, Value& state) const {
  return inner_.resolveContext(metadata, runtimeMode, state);
}

QCoro::Task<runtime::BlueprintRuntimeMarketSnapshot> BlueprintLiveRuntimeManagerRunGateway::buildMarketSnapshot(
    runtime::BlueprintRuntimeGatewayContext context, runtime::OhlcvRequests requests, QStringList symbols) const {
  co_return co_await inner_.buildMarketSnapshot(std::move(context), std::move(requests), std::move(symbols));
}

// The request is taken by value so that it lives in the coroutine's own frame across the wait.
template <class Request>
QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintLiveRuntimeManagerRunGateway::guarded(
    const char* operation, Request request,
    QCoro::Task<BlueprintRuntimeLiveOrderResult> (runtime::BlueprintRuntimeGatewayService::*forward)(Request)
        const) const {
  // The flag is read once, before forwarding. An operation already handed on is not called back if
  // the run ends while it is awaited.
  if (ended_()) {
    debugPrint(QStringLiteral("[BlueprintLiveRuntime][run-ended] op=") + QString::fromLatin1(operation) +
               QStringLiteral(" mountId=") + request.context.mountId);
    // The refusal is an ordinary rejected result and not an exception, so a step handles it like
    // any other rejected order.
    co_return BlueprintRuntimeLiveOrderResult::rejected(tr(QStringLiteral("runtime_gateway_run_ended")));
  }
  // A call through a pointer to a virtual method still dispatches on the inner object, so its
  // override runs.
  co_return co_await (inner_.*forward)(std::move(request));
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintLiveRuntimeManagerRunGateway::submitLiveOrder(
    runtime::LiveOrderSubmit request) const {
  // Not a coroutine itself: it returns the task of guarded, which uses this gateway, so the
  // gateway must outlive the task.
  return guarded("submit", std::move(request), &runtime::BlueprintRuntimeGatewayService::submitLiveOrder);
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintLiveRuntimeManagerRunGateway::closeLivePosition(
    runtime::LivePositionClose request) const {
  return guarded("close", std::move(request), &runtime::BlueprintRuntimeGatewayService::closeLivePosition);
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintLiveRuntimeManagerRunGateway::updateLivePositionTpSl(
    runtime::LivePositionTpSl request) const {
  return guarded("tpsl", std::move(request), &runtime::BlueprintRuntimeGatewayService::updateLivePositionTpSl);
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintLiveRuntimeManagerRunGateway::cancelAllLiveOrders(
    runtime::LiveOrdersCancelAll request) const {
  return guarded("cancelAll", std::move(request), &runtime::BlueprintRuntimeGatewayService::cancelAllLiveOrders);
}

QCoro::Task<BlueprintRuntimeLiveOrderResult> BlueprintLiveRuntimeManagerRunGateway::cancelLiveOrder(
    runtime::LiveOrderCancel request) const {
  return guarded("cancel", std::move(request), &runtime::BlueprintRuntimeGatewayService::cancelLiveOrder);
}

}  // namespace kw
