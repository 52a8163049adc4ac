/*
 * Checks how the runtime state is primed when a mount is restored at startup, and whether its
 * start event may then fire. primeStartupRestore() writes the start flags and bar buckets into a
 * Value map; for live futures it leaves a pending decision, which prepareOnStartDecision() settles
 * once, on the first step, from the order service, the account and the open positions. That map is
 * what links the two calls, so priming has to come first.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_restore.h"

#include "blueprint_core/services/templates/blueprint_template_library.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using Restore = BlueprintLiveRuntimeManagerRestore;

// The base 1,700,000,100,000 is itself a multiple of 900,000, so the remainder below is 0 and
// kRestoreMs is 1,700,000,700,000: ten minutes into bucket 1,888,889, with five minutes left.
constexpr qint64 kFifteenMinutes = 900'000;
// A quarter-hour boundary plus ten minutes.
constexpr qint64 kRestoreMs = 1'700'000'100'000LL - 1'700'000'100'000LL % kFifteenMinutes + 600'000;

// The tests dereference the result, so they depend on the built-in library having this id.
BlueprintDocumentPtr trendTemplate() {
  for (const BlueprintTemplate& entry : BlueprintTemplateLibrary::builtIns()) {
    if (entry.id == QLatin1String("tpl_simple_trend_trading")) return entry.build();
  }
  return nullptr;
}

// Node id and timeframe are both part of the key. The value under it is the time divided by
// 900,000, rounded down.
const QString kBucketKey = QStringLiteral("event.bar_close.lastBucket.n_trend_onbar.15m");

TEST(LiveRuntimeManagerRestoreTest, PaperRestoreNeverRepeatsItsStartAndPrimesBarBuckets) {
  Value state = Value::map();
  // The 1h passed here differs from the node's 15m, so the bucket and timeframe checks can tell
  // which one was used.
  Restore::primeStartupRestore(false, *trendTemplate(), QStringLiteral("1h"), kRestoreMs, state);
  EXPECT_EQ(state.value(QStringLiteral("runtime.restore.startedAtMs")), Value(kRestoreMs));
  EXPECT_EQ(state.value(Restore::kStartFired), Value(true));
  EXPECT_EQ(state.value(Restore::kSkipInitialOnStart), Value(true));
  EXPECT_FALSE(state.contains(Restore::kPendingDecision));
  // The node's own timeframe wins over the binding's interval.
  EXPECT_EQ(state.value(kBucketKey), Value(kRestoreMs / kFifteenMinutes));
  EXPECT_EQ(state.value(QStringLiteral("event.timeframe.n_trend_onbar")), Value(QStringLiteral("15m")));
}

TEST(LiveRuntimeManagerRestoreTest, LiveFuturesRestoreLeavesTheStartToItsFirstStep) {
  Value state = Value::map();
  Restore::primeStartupRestore(true, *trendTemplate(), QStringLiteral("15m"), kRestoreMs, state);
  EXPECT_EQ(state.value(Restore::kPendingDecision), Value(true));
  // A start flag set already here would settle the event before the positions are known.
  EXPECT_FALSE(state.contains(Restore::kStartFired));
}

// The quantity is a Value, so a case can pass a number, a numeric text or an unreadable one.
Value position(const QString& symbol, const Value& qty, const QString& accountKey = QStringLiteral("Binance:id:7")) {
  return Value::object({{QStringLiteral("accountKey"), accountKey},
                        {QStringLiteral("platform"), QStringLiteral("Binance")},
                        {QStringLiteral("symbol"), symbol},
                        {QStringLiteral("qty"), qty}});
}

// Unchanged, these inputs allow the start, so a different result comes from the change a case
// makes.
Restore::DecisionInputs liveFutures() {
  return {true, true, QStringLiteral("BTCUSDT"), QStringLiteral("Binance:id:7"), QStringLiteral("Binance"), {}};
}

TEST(LiveRuntimeManagerRestoreTest, StartDecisionTestsInOrder) {
  struct Case {
    const char* name;
    std::function<void(Restore::DecisionInputs&)> change;
    const char* expected;
  };
  // The first condition that fails names the result: a missing order service wins over
  // non-futures, and non-futures over a missing symbol. A position counts when account and symbol
  // match, with BTC-USDT-SWAP read as BTCUSDT, and its sign is ignored, so -2 holds the start
  // back. A quantity of 0.00000001 or an unreadable text counts as nothing open.
  const Case cases[] = {
      {"no order service", [](auto& in) { in.hasOrderService = false; in.futures = false; },
       "skip_order_service_unavailable"},
      {"spot", [](auto& in) { in.futures = false; in.symbol.clear(); }, "skip_non_futures"},
      {"no symbol", [](auto& in) { in.symbol = QStringLiteral(" - "); }, "skip_missing_symbol"},
      {"paper account", [](auto& in) { in.accountKey = QStringLiteral(" paper "); }, "skip_missing_live_account"},
      {"blank account", [](auto& in) { in.accountKey = QStringLiteral(" "); }, "skip_missing_live_account"},
      {"open position in the swap form",
       [](auto& in) { in.positions = {position(QStringLiteral("BTC-USDT-SWAP"), QStringLiteral("0.01"))}; },
       "skip_has_position"},
      {"short position", [](auto& in) { in.positions = {position(QStringLiteral("BTCUSDT"), -2)}; },
       "skip_has_position"},
      {"dust", [](auto& in) { in.positions = {position(QStringLiteral("BTCUSDT"), 0.00000001)}; },
       "allow_no_position"},
      {"other symbol", [](auto& in) { in.positions = {position(QStringLiteral("ETHUSDT"), 1)}; },
       "allow_no_position"},
      {"other account",
       [](auto& in) { in.positions = {position(QStringLiteral("BTCUSDT"), 1, QStringLiteral("Binance:id:8"))}; },
       "allow_no_position"},
      {"unreadable quantity", [](auto& in) { in.positions = {position(QStringLiteral("BTCUSDT"), QStringLiteral("x"))}; },
       "allow_no_position"},
      {"nothing open", [](auto&) {}, "allow_no_position"},
  };
  for (const Case& c : cases) {
    Restore::DecisionInputs inputs = liveFutures();
    c.change(inputs);
    EXPECT_EQ(Restore::resolveOnStartDecision(inputs), QString::fromLatin1(c.expected)) << c.name;
  }
}

class RestoreDecisionTest : public ::testing::Test {
 protected:
  // The state member is already an empty map when this runs, so each test begins with a freshly
  // primed, pending decision.
  void SetUp() override {
    Restore::primeStartupRestore(true, *trendTemplate(), QStringLiteral("15m"), kRestoreMs, state);
  }
  Value state = Value::map();
  // The 20-second delay plus enough to cross the next quarter hour.
  const qint64 firstStepMs = kRestoreMs + 6 * 60'000;
};

TEST_F(RestoreDecisionTest, NoPositionFiresTheStartEvent) {
  Restore::prepareOnStartDecision(liveFutures(), firstStepMs, state);
  EXPECT_EQ(state.value(Restore::kDecision), Value(QStringLiteral("allow_no_position")));
  EXPECT_EQ(state.value(Restore::kPendingDecision), Value(false));
  EXPECT_FALSE(state.contains(Restore::kStartFired));
  EXPECT_EQ(state.value(Restore::kSkipInitialOnStart), Value(false));
  // The bucket is still the primed 1,888,889 although the first step falls into 1,888,890, so an
  // allowed start does not hold the bar event back.
  EXPECT_EQ(state.value(kBucketKey), Value(kRestoreMs / kFifteenMinutes));
}

TEST_F(RestoreDecisionTest, OpenPositionHoldsStartAndBarEventsBack) {
  Restore::DecisionInputs inputs = liveFutures();
  inputs.positions = {position(QStringLiteral("BTCUSDT"), 1)};
  Restore::prepareOnStartDecision(inputs, firstStepMs, state);
  EXPECT_EQ(state.value(Restore::kDecision), Value(QStringLiteral("skip_has_position")));
  EXPECT_EQ(state.value(Restore::kStartFired), Value(true));
  EXPECT_EQ(state.value(Restore::kSuppressedBarEvents), Value(qint64{1}));
  // A boundary passed during the delay: the bar event waits for the next one.
  EXPECT_EQ(state.value(kBucketKey), Value(firstStepMs / kFifteenMinutes));
  // The first step lies one minute past the boundary, in bucket 1,888,890. If both times shared a
  // bucket, the check above would pass without the bucket having moved.
  EXPECT_NE(firstStepMs / kFifteenMinutes, kRestoreMs / kFifteenMinutes);
}

TEST_F(RestoreDecisionTest, DecidesOnlyOnce) {
  Restore::prepareOnStartDecision(liveFutures(), firstStepMs, state);
  Restore::DecisionInputs inputs = liveFutures();
  inputs.positions = {position(QStringLiteral("BTCUSDT"), 1)};
  // These inputs alone would give skip_has_position, but the first call has cleared the pending
  // flag, so decision and start flag stay as they were.
  Restore::prepareOnStartDecision(inputs, firstStepMs, state);
  EXPECT_EQ(state.value(Restore::kDecision), Value(QStringLiteral("allow_no_position")));
  EXPECT_FALSE(state.contains(Restore::kStartFired));
}

}  // namespace
}  // namespace kw
