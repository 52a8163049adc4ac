#pragma once
// A scripted gateway for the runtime's tests: answers with the context,
// snapshot and live results it was given, records every call, and can hold
// its answers until the test releases them.
#include "blueprint_core/services/runtime/gateway/blueprint_runtime_gateway_service.h"
#include "support/held_answers.h"

#include <deque>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace kw::test {

class FakeRuntimeGateway final : public runtime::BlueprintRuntimeGatewayService, public HeldAnswers {
 public:
  struct Call {
    QString operation;  // "resolveContext", "buildMarketSnapshot", "submitLiveOrder", ...
    QString runtimeMode;
    QStringList symbols;
    runtime::OhlcvRequests requests;
    QString symbol;
  };

  // Without a scripted context the metadata and state decide, as in the
  // backtest gateway.
  std::optional<runtime::BlueprintRuntimeGatewayContext> context;
  runtime::BlueprintRuntimeMarketSnapshot snapshot;
  // Answers of the live operations, taken in order; when none is left the
  // answer is accepted with "LIVE_ACCEPTED".
  mutable std::deque<runtime::BlueprintRuntimeLiveOrderResult> liveAnswers;
  // Live calls, counted from 0 over the five operations, that throw in
  // place of answering (after any hold).
  std::set<int> throwOnLiveCall;

  mutable std::vector<Call> calls;
  // The requests of the live operations as they were sent.
  mutable std::vector<runtime::LiveOrderSubmit> submits;
  mutable std::vector<runtime::LivePositionClose> closes;
  mutable std::vector<runtime::LivePositionTpSl> tpsls;
  mutable std::vector<runtime::LiveOrdersCancelAll> cancelAlls;
  mutable std::vector<runtime::LiveOrderCancel> cancels;

  std::vector<QString> operations() const {
    std::vector<QString> out;
    for (const auto& call : calls) out.push_back(call.operation);
    return out;
  }

  runtime::BlueprintRuntimeGatewayContext resolveContext(const Value& metadata, const QString& runtimeMode,
                                                         Value& state) const override {
    calls.push_back({QStringLiteral("resolveContext"), runtimeMode, {}, {}, {}});
    auto resolved = runtime::resolveGatewayContextFromMetadata(metadata, runtimeMode, state);
    return context ? *context : resolved;
  }

  QCoro::Task<runtime::BlueprintRuntimeMarketSnapshot> buildMarketSnapshot(runtime::BlueprintRuntimeGatewayContext ctx,
                                                                           runtime::OhlcvRequests requests,
                                                                           QStringList symbols) const override {
    calls.push_back({QStringLiteral("buildMarketSnapshot"), ctx.runtimeMode, symbols, requests, {}});
    co_await gate();
    co_return snapshot;
  }

  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> submitLiveOrder(runtime::LiveOrderSubmit r) const override {
    submits.push_back(r);
    return answer(QStringLiteral("submitLiveOrder"), r.symbol);
  }
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> closeLivePosition(runtime::LivePositionClose r) const override {
    closes.push_back(r);
    return answer(QStringLiteral("closeLivePosition"), r.symbol);
  }
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> updateLivePositionTpSl(
      runtime::LivePositionTpSl r) const override {
    tpsls.push_back(r);
    return answer(QStringLiteral("updateLivePositionTpSl"), r.symbol);
  }
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> cancelAllLiveOrders(
      runtime::LiveOrdersCancelAll r) const override {
    cancelAlls.push_back(r);
    return answer(QStringLiteral("cancelAllLiveOrders"), r.symbol, r.context.mountId.trimmed().isEmpty());
  }
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> cancelLiveOrder(runtime::LiveOrderCancel r) const override {
    cancels.push_back(r);
    return answer(QStringLiteral("cancelLiveOrder"), r.symbol, r.context.mountId.trimmed().isEmpty());
  }

 private:
  // A cancel without a mount could reach orders that are not the strategy's:
  // refused, as the gateway interface promises.
  QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> answer(QString operation, QString symbol,
                                                               bool notTheMountsOrders = false) const {
    calls.push_back({operation, {}, {}, {}, symbol});
    const int liveCall = liveCalls_++;
    co_await gate();
    if (throwOnLiveCall.contains(liveCall)) throw std::runtime_error("gateway went away");
    if (notTheMountsOrders) co_return runtime::BlueprintRuntimeLiveOrderResult::rejected(QStringLiteral("no mount"));
    if (liveAnswers.empty()) co_return runtime::BlueprintRuntimeLiveOrderResult{
        true, QStringLiteral("LIVE_ACCEPTED"), QStringLiteral("accepted"), {}, {}};
    auto next = liveAnswers.front();
    liveAnswers.pop_front();
    co_return next;
  }

  mutable int liveCalls_ = 0;
};

}  // namespace kw::test
