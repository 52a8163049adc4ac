/*
 * Checks that a run's gateway forwards live orders to the gateway inside it only while the run
 * lasts, and market reads even afterwards. The predicate given to the wrapper reads the fixture's
 * `ended` flag, so a test ends the run by flipping it between two calls. The fake inside records
 * what reaches it and the diagnostic sink collects the refusal lines, which together tell a
 * refusal from a forwarded call.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_run.h"

#include "blueprint_core/services/runtime/gateway/fake_runtime_gateway.h"
#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "support/await_sync.h"

#include <gtest/gtest.h>

#include <functional>

namespace kw {
namespace {

using runtime::BlueprintRuntimeLiveOrderResult;
using test::awaitSync;
using test::FakeRuntimeGateway;

runtime::BlueprintRuntimeGatewayContext mountContext() {
  runtime::BlueprintRuntimeGatewayContext context;
  context.runtimeMode = QStringLiteral("live");
  context.accountKey = QStringLiteral("Binance:id:7");
  context.mountId = QStringLiteral("mount_1");
  return context;
}

struct LiveOperation {
  const char* name;  // the operation as the refusal line names it
  QString recorded;  // the fake's record of a forwarded call
  std::function<QCoro::Task<BlueprintRuntimeLiveOrderResult>(const runtime::BlueprintRuntimeGatewayService&)> call;
};

// The order matters: the mid-step test takes element 0 and then counts `inner.submits`, so the
// submit has to stay first.
std::vector<LiveOperation> liveOperations() {
  return {
      {"submit", QStringLiteral("submitLiveOrder"),
       [](const auto& g) {
         runtime::LiveOrderSubmit r;
         r.context = mountContext();
         r.symbol = QStringLiteral("BTCUSDT");
         r.quantity = 1;
         return g.submitLiveOrder(r);
       }},
      {"close", QStringLiteral("closeLivePosition"),
       [](const auto& g) {
         runtime::LivePositionClose r;
         r.context = mountContext();
         return g.closeLivePosition(r);
       }},
      {"tpsl", QStringLiteral("updateLivePositionTpSl"),
       [](const auto& g) {
         runtime::LivePositionTpSl r;
         r.context = mountContext();
         return g.updateLivePositionTpSl(r);
       }},
      {"cancelAll", QStringLiteral("cancelAllLiveOrders"),
       [](const auto& g) {
         runtime::LiveOrdersCancelAll r;
         r.context = mountContext();
         return g.cancelAllLiveOrders(r);
       }},
      {"cancel", QStringLiteral("cancelLiveOrder"),
       [](const auto& g) {
         runtime::LiveOrderCancel r;
         r.context = mountContext();
         r.orderId = QStringLiteral("42");
         return g.cancelLiveOrder(r);
       }},
  };
}

class RunGatewayTest : public ::testing::Test {
 protected:
  // The sink captures the fixture, so TearDown replaces it with an empty one; a later diagnostic
  // would otherwise write into a destroyed `lines`.
  void SetUp() override {
    setDiagnosticSink([this](const QString& line) { lines << line; });
  }
  void TearDown() override { setDiagnosticSink({}); }

  FakeRuntimeGateway inner;
  bool ended = false;
  // Declared after `inner` and `ended` because it refers to both and members are initialised in
  // declaration order. The flag is read when the predicate runs, not copied here.
  BlueprintLiveRuntimeManagerRunGateway gateway{inner, [this] { return ended; }};
  QStringList lines;
};

TEST_F(RunGatewayTest, LiveOperationsPassWhileTheRunLastsAndAreRefusedAfter) {
  for (const LiveOperation& operation : liveOperations()) {
    SCOPED_TRACE(operation.name);
    ended = false;
    // Cleared for each operation, so the counts are of this one alone: one forwarded call, still
    // one after the refusal, and one diagnostic line.
    inner.calls.clear();
    lines.clear();
    EXPECT_TRUE(awaitSync(operation.call(gateway)).accepted);
    ASSERT_EQ(inner.operations(), std::vector<QString>{operation.recorded});

    ended = true;
    const BlueprintRuntimeLiveOrderResult refused = awaitSync(operation.call(gateway));
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.status, QStringLiteral("LIVE_REJECTED"));
    EXPECT_EQ(refused.reason, tr(QStringLiteral("runtime_gateway_run_ended")));
    EXPECT_EQ(inner.calls.size(), 1u) << "nothing reaches the trading gateway";
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.front(), QStringLiteral("[BlueprintLiveRuntime][run-ended] op=") +
                                 QString::fromLatin1(operation.name) + QStringLiteral(" mountId=mount_1"));
  }
}

TEST_F(RunGatewayTest, MarketReadsPassAfterTheRunEnded) {
  ended = true;
  Value state = Value::map();
  gateway.resolveContext(Value::map(), QStringLiteral("paper"), state);
  awaitSync(gateway.buildMarketSnapshot(mountContext(), {}, {QStringLiteral("BTCUSDT")}));
  EXPECT_EQ(inner.operations(), (std::vector<QString>{QStringLiteral("resolveContext"),
                                                      QStringLiteral("buildMarketSnapshot")}));
}

// A stop while an order is out: that order's answer still comes back, and
// the step's next order is never sent.
TEST_F(RunGatewayTest, StopMidStepLetsTheSentOrderAnswerAndStopsTheNext) {
  inner.hold = true;
  std::optional<BlueprintRuntimeLiveOrderResult> first;
  // The closure captures by reference, and a coroutine lambda reaches its captures through the
  // closure object, so `step` must remain a named local that outlives `running`.
  auto step = [&]() -> QCoro::Task<BlueprintRuntimeLiveOrderResult> {
    first = co_await liveOperations()[0].call(gateway);
    co_return co_await liveOperations()[0].call(gateway);
  };
  auto running = step();
  // The task runs as soon as it is called, before it is awaited, so it is already suspended on the
  // first order here.
  EXPECT_EQ(inner.heldCount(), 1u);

  ended = true;  // the mount stops while the first order is out
  // The coroutine goes on with the first answer, then meets `ended` at its second order. That one
  // is refused before the fake can hold it, so the await below needs no second release.
  inner.release();
  const BlueprintRuntimeLiveOrderResult second = awaitSync(std::move(running));
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->accepted);
  EXPECT_FALSE(second.accepted);
  EXPECT_EQ(inner.submits.size(), 1u);
}

}  // namespace
}  // namespace kw
