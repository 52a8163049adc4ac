/*
 * Runs mounts through the shared manager fixture and compares the log lines they leave, by type,
 * by key order and by content. The last test calls the log helpers directly with handmade step
 * results, to pin down which node traces are written. The tests depend on the fixture's clock,
 * which moves only when they advance it, and on the gateway's hold, which keeps a step open while
 * something else happens.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_logs.h"

#include "blueprint_app/services/live_manager/live_runtime_manager_fixture.h"
#include "foundation/json_writer.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using Logs = BlueprintLiveRuntimeManagerLogs;
using test::awaitSync;

// Keeps the map's own order, so the comparisons below also fix the order in which the keys are
// written.
QStringList keysOf(const Value& map) {
  QStringList keys;
  for (const auto& [key, value] : map.asMap()) {
    (void)value;
    keys << key;
  }
  return keys;
}

class ManagerLogsTest : public test::LiveRuntimeManagerFixture {};

// Even the first start logs a stop before it, as each start begins by stopping the mount. The hot
// update logs neither stop nor start: the run goes on with the new parameters.
TEST_F(ManagerLogsTest, StartsRestartsHotUpdatesStepsAndStopsAreLoggedInOrder) {
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));
  BlueprintTradeMount tuned = paperMount();
  tuned.parameterValues.insert(QStringLiteral("n_trend_ema_fast::period"), 9);
  ASSERT_TRUE(awaitSync(manager->updateRunningMount(document, tuned)));
  time.advance(60'000);
  awaitSync(manager->stopMount(QStringLiteral("m1")));

  EXPECT_EQ(logTypes(), (QStringList{"mount_stopped", "mount_started", "execution", "mount_stopped", "mount_started",
                                     "execution", "mount_hot_updated", "execution", "execution", "mount_stopped"}));
  const ValueList logged = logLines();
  const Value first = logged[0];
  EXPECT_EQ(keysOf(first), (QStringList{"timeMs", "mountId", "type", "payload"}));
  // The clock moved only by the one advance of 60,000 ms, so the first line carries the present
  // time less that minute.
  EXPECT_EQ(first.value(QStringLiteral("timeMs")), Value(time.nowMs() - 60'000)) << "the manager's clock";
  EXPECT_EQ(first.value(QStringLiteral("mountId")), Value(QStringLiteral("m1")));
  EXPECT_EQ(QString::fromUtf8(json::write(first.value(QStringLiteral("payload")))), QStringLiteral("{}"));

  const Value started = logged[1].value(QStringLiteral("payload"));
  EXPECT_EQ(keysOf(started), (QStringList{"runtimeMode", "accountKey", "accountPlatform", "blueprintId",
                                          "blueprintName", "blueprintHash", "nodeCount", "connectionCount",
                                          "compiledEventEdgeCount", "symbol", "marketType", "interval", "leverage"}));
  EXPECT_EQ(started.value(QStringLiteral("runtimeMode")), Value(QStringLiteral("paper")));
  EXPECT_EQ(started.value(QStringLiteral("accountKey")), Value(QStringLiteral("paper")));
  EXPECT_EQ(started.value(QStringLiteral("nodeCount")), Value(static_cast<qint64>(document->nodes().size())));
  EXPECT_EQ(started.value(QStringLiteral("connectionCount")),
            Value(static_cast<qint64>(document->connections().size())));
  // Only checked to be above zero, since the exact number depends on how the blueprint compiles.
  EXPECT_GT(started.value(QStringLiteral("compiledEventEdgeCount")).toInt(), 0);
  EXPECT_EQ(started.value(QStringLiteral("interval")), Value(QStringLiteral("15m")));
  EXPECT_EQ(started.value(QStringLiteral("leverage")), Value(paperMount().leverage()));

  const Value step = logged[2].value(QStringLiteral("payload"));
  EXPECT_EQ(keysOf(step), (QStringList{"timeMs", "trigger", "orderCount", "diagnosticCount", "runtimeMode", "symbol",
                                       "interval", "accountKey", "marketType", "diagnostics", "orders", "market"}))
      << "paper steps carry no traces";
  EXPECT_EQ(step.value(QStringLiteral("market")).value(QStringLiteral("hasOhlcv")), Value(true));
  EXPECT_EQ(step.value(QStringLiteral("marketType")), Value(QStringLiteral("futures")));
  EXPECT_EQ(step.value(QStringLiteral("orderCount")).toInt(), step.value(QStringLiteral("orders")).size());

  EXPECT_EQ(keysOf(logged[6].value(QStringLiteral("payload"))),
            (QStringList{"runtimeMode", "blueprintId", "blueprintName", "blueprintHash", "symbol", "marketType",
                         "interval", "leverage"}));
}

TEST_F(ManagerLogsTest, AnEndedRunLogsNoStep) {
  // Held before the start, so the first step waits at the gateway while the mount is stopped.
  // After the release the step finds its run ended and writes no "execution" line.
  gateway.hold = true;
  auto starting = manager->startMount(document, paperMount());
  ASSERT_EQ(gateway.heldCount(), 1u);
  awaitSync(manager->stopMount(QStringLiteral("m1")));
  gateway.release();
  EXPECT_FALSE(awaitSync(std::move(starting)));
  EXPECT_EQ(logTypes(), (QStringList{"mount_stopped", "mount_started", "mount_stopped"}));
}

TEST_F(ManagerLogsTest, ATickDuringAStepLeavesNoLine) {
  // With false the start runs no step itself, which is why the single "execution" line at the end
  // belongs to the held step.
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount(), false)));
  gateway.hold = true;
  time.advance(20'000);
  ASSERT_EQ(gateway.heldCount(), 1u);
  // A paper mount on this interval steps at least once a minute, so another tick falls due while
  // the first step is still held. It is skipped, neither queued nor logged.
  time.advance(60'000);
  EXPECT_EQ(gateway.heldCount(), 1u);
  gateway.release();
  EXPECT_EQ(logTypes(), (QStringList{"mount_stopped", "mount_started", "execution"}));
}

TEST_F(ManagerLogsTest, RestoreLogsItsAttemptsAndMissingBlueprints) {
  // Both mounts are stored as running, but the restore is handed only `document`, so the blueprint
  // of m2 cannot be found.
  BlueprintTradeMount running = paperMount(QStringLiteral("m1"));
  running.status = BlueprintTradeMountStatus::running;
  BlueprintTradeMount orphan = paperMount(QStringLiteral("m2"));
  orphan.status = BlueprintTradeMountStatus::running;
  orphan.blueprintId = QStringLiteral("bp_gone");
  for (const auto& mount : {running, orphan}) awaitSync(store->upsert(mount));
  candles.blank = true;  // no warm-up drawing
  reopen();
  awaitSync(manager->restoreRunningMounts({document}));

  const ValueList restored = logLines(QStringLiteral("m1"));
  // At least three, as steps after the start may add lines; the checks below need just the first
  // three.
  ASSERT_GE(restored.size(), 3u);
  // Cuts off the first two comma-separated parts, the time and the mount id, and compares the rest
  // as text, including the order of the keys.
  EXPECT_EQ(QString::fromUtf8(json::write(restored[0])).section(u',', 2),
            QStringLiteral(R"("type":"restore_attempt","payload":{"runtimeMode":"paper","symbol":"BTCUSDT"}})"));
  EXPECT_EQ(restored[1].value(QStringLiteral("type")), Value(QStringLiteral("mount_stopped")));
  EXPECT_EQ(restored[2].value(QStringLiteral("type")), Value(QStringLiteral("mount_started")));
  const ValueList failed = logLines(QStringLiteral("m2"));
  // The failure is the only line: a mount without its blueprint logs no attempt, stop or start.
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(
      QString::fromUtf8(json::write(failed[0])).section(u',', 2),
      QStringLiteral(R"("type":"restore_failed","payload":{"reason":"blueprint_missing","blueprintId":"bp_gone"}})"));
}

// The node id joins schema and phase, as in "bool.and#data_prepass", so entries that differ in
// either can be told apart.
runtime::BlueprintRuntimeNodeTrace trace(const char* schemaId, const char* phase) {
  runtime::BlueprintRuntimeNodeTrace out;
  out.nodeId = QString::fromUtf8(schemaId) + u'#' + QString::fromUtf8(phase);
  out.schemaId = QString::fromUtf8(schemaId);
  out.phase = QString::fromUtf8(phase);
  return out;
}

TEST(LiveRuntimeManagerLogsTest, StepsThatPlacedNoOrderLogTheirDecidingTraces) {
  runtime::BlueprintRuntimeExecuteResult base;
  base.trigger = QStringLiteral("onBarClose");
  // Strategy, order, risk and bool nodes are kept in whatever phase they appear; the only other
  // one kept is the event_flow entry. "boolean.x" is dropped although it begins with "bool", and
  // the leading space of " strategy.signal" does not keep it from matching.
  base.nodeTraces = {trace("math.add", "data_prepass"),           trace(" strategy.signal", "data_prepass"),
                     trace("order.place_market", "risk_refresh"), trace("risk.max_loss", "chart_refresh"),
                     trace("bool.and", "data_prepass"),           trace("chart.plots", "event_flow"),
                     trace("indicator.ema", "chart_refresh"),     trace("boolean.x", "data_prepass")};
  const QStringList deciding = {"strategy.signal", "order.place_market", "risk.max_loss", "bool.and", "chart.plots"};

  runtime::BlueprintRuntimeExecuteResult ordered = base;
  // One default intent is enough: a step that placed an order logs no traces.
  ordered.orderIntents.emplace_back();
  runtime::BlueprintRuntimeExecuteResult idle = base;
  idle.trigger = QStringLiteral("NoTrigger");
  runtime::BlueprintRuntimeExecuteResult crowded = base;
  crowded.nodeTraces.clear();
  // All hundred would qualify, so the 40 expected below is the upper limit on traces per step.
  for (int i = 0; i < 100; ++i) crowded.nodeTraces.push_back(trace("order.place_market", "event_flow"));

  const struct {
    const char* name;
    // Refers to the locals above, which therefore must not be changed before the loop has run.
    const runtime::BlueprintRuntimeExecuteResult& result;
    size_t count;
  } cases[] = {{"no order", base, 5}, {"an order", ordered, 0}, {"no trigger", idle, 0}, {"a hundred", crowded, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ValueList traces = Logs::executionNodeTraces(c.result);
    EXPECT_EQ(traces.size(), c.count);
    // Uses the live mode, because paper steps carry no traces. With none to log, the key is left
    // out altogether instead of holding an empty list.
    const Value payload =
        Logs::executionPayload(QStringLiteral("live"), c.result, BlueprintTradeMount{}, BlueprintTradeRuntimeBinding{});
    EXPECT_EQ(payload.contains(QStringLiteral("nodeTraces")), c.count > 0);
  }
  QStringList schemaIds;
  for (const Value& t : Logs::executionNodeTraces(base))
    schemaIds << t.value(QStringLiteral("schemaId")).toString().trimmed();
  EXPECT_EQ(schemaIds, deciding);
}

}  // namespace
}  // namespace kw
