/*
 * Runs whole steps of the runtime service to check when a spot backtest receives its starting
 * cash. step() compiles a plan with a single bar node, carries the case's market type in the
 * document's metadata and returns the result with the next state. Whether cash is seeded depends
 * on the mode, the market type and the state handed in; one service instance runs all the rows.
 */
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/runtime/gateway/fake_runtime_gateway.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "blueprint_core/services/runtime/runtime_test_plans.h"
#include "support/await_sync.h"
#include "support/scoped_env.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kw::runtime {
namespace {

using test::js;
using test::node;

constexpr qint64 kT0 = 1'700'000'040'000;

class BlueprintRuntimeServiceMatchingTest : public ::testing::Test {
 protected:
  BlueprintRuntimeExecuteResult step(const char* metadata, const QString& mode, const Value& state) {
    const auto plan = test::compilePlan(test::document({node("bar", "event.on_bar")}, {}, js(metadata)));
    return test::awaitSync(service_.executeOnce(plan, false, mode, state.shallowCopy(), kT0));
  }

  // The order of these members matters. HOME is pointed at the directory before the service is
  // built, and on the way out the service goes first, then HOME is restored, and the directory is
  // removed last.
  QTemporaryDir dir_;
  test::ScopedEnv home_{"HOME", dir_.path().toUtf8()};  // paper steps own a persistent store
  ManualScheduler clock_{kT0};
  test::FakeRuntimeGateway gateway_;
  BlueprintRuntimeChartStandIn chart_;
  BlueprintRuntimeService service_{gateway_, chart_, clock_};
};

// The capital is written under both spellings of the balance key. In the second row "balance.USDT"
// is already 0.0, which means spent and not missing, so "balance.usdt" must stay absent; a refill
// would hand the strategy 2000 again.
TEST_F(BlueprintRuntimeServiceMatchingTest, SpotBacktestCashIsSeededOnce) {
  const char* spot = R"({"execution":{"marketType":"spot"}})";
  const char* futures = R"({"execution":{"marketType":"futures"}})";
  const struct {
    const char* name;
    const char* metadata;
    const char* mode;
    const char* state;
    Value want;  // "balance.usdt" and "balance.USDT" after the step; null: absent
  } cases[] = {
      {"first spot step takes the capital", spot, "backtest", R"({"backtest.initialCapital":2000.0})", 2000.0},
      {"a spent balance is never reseeded", spot, "backtest",
       R"({"backtest.initialCapital":2000.0,"balance.USDT":0.0})", Value()},
      {"enabled without a capital takes the default", spot, "backtest", R"({"backtest.enabled":true})", 10000.0},
      {"not a backtest by its state", spot, "backtest", R"({"backtest.enabled":false,"backtest.initialCapital":1.0})",
       Value()},
      {"futures keep no cash", futures, "backtest", R"({"backtest.initialCapital":2000.0})", Value()},
      // The futures step's market type read where it stood: the spot run
      // after it is told by its own text.
      {"a spot run after a futures one is seeded", spot, "backtest", R"({"backtest.initialCapital":3000.0})", 3000.0},
      {"paper seeds nothing", spot, "paper", R"({"backtest.initialCapital":2000.0})", Value()},
  };
  for (const auto& c : cases) {
    const auto result = step(c.metadata, QString::fromLatin1(c.mode), js(c.state));
    const Value& next = result.nextRuntimeState;
    if (c.want.isNull()) {
      EXPECT_FALSE(next.contains(keys::balanceUsdt)) << c.name;
    } else {
      EXPECT_EQ(next.value(keys::balanceUsdt), c.want) << c.name;
      EXPECT_EQ(next.value(keys::balanceUSDT), c.want) << c.name;
    }
  }
}

}  // namespace
}  // namespace kw::runtime
