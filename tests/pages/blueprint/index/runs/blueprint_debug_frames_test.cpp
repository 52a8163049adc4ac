#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "pages/blueprint/index/runs/blueprint_debug_frames.h"

namespace kw {
namespace {

using runtime::BlueprintRuntimeDiagnostic;
using runtime::BlueprintRuntimeExecuteResult;

Value numbers(int count) {
  Value list = Value::list();
  for (int i = 0; i < count; ++i) list.append(i);
  return list;
}

RealSeries closes(int count) {
  RealSeries series;
  for (int i = 0; i < count; ++i) series.push_back(100.0 + i);
  return series;
}

IntSeries times(int count) {
  IntSeries series;
  for (int i = 0; i < count; ++i) series.push_back(1'000'000 + i * 60'000LL);
  return series;
}

// A step that reported something, told apart by its message.
BlueprintRuntimeExecuteResult step(qint64 barIndex, qint64 timeMs, const QString& message) {
  BlueprintRuntimeExecuteResult result;
  result.barIndex = barIndex;
  result.timeMs = timeMs;
  result.diagnostics = {BlueprintRuntimeDiagnostic::info(message)};
  return result;
}

QString messageOf(const BlueprintBacktestDebugFrame& frame) {
  return frame.diagnostics.empty() ? QString() : frame.diagnostics.front().message;
}

TEST(BlueprintDebugValuesTest, CompactsLargeValuesAtEveryDepth) {
  struct Case {
    const char* name;
    Value value;
    Value compact;
  };
  Value seventeen = Value::map();
  for (int i = 0; i < 17; ++i) seventeen.insert(QString::number(i), i);
  const std::vector<Case> cases = {
      {"null", {}, {}},
      {"truth", true, true},
      {"integer", 5, 5},
      {"real", 2.5, 2.5},
      {"text", "up", "up"},
      {"list of sixteen", numbers(16), numbers(16)},
      {"list of seventeen", numbers(17), "[list:17]"},
      {"map of seventeen", seventeen, "[map:17]"},
      {"real series", Value(RealSeries{1.5, 2.5}), Value(ValueList{1.5, 2.5})},
      {"long series", Value(closes(20)), "[list:20]"},
      {"nested", Value::object({{"a", Value(ValueList{numbers(20), seventeen})}}),
       Value::object({{"a", Value(ValueList{"[list:20]", "[map:17]"})}})},
      {"secret", Value::secret("key"), "***"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blueprint_debug_frames::compactDebugValue(c.value), c.compact) << c.name;
  }
}

TEST(BlueprintDebugValuesTest, VariableKeysByPrefix) {
  for (const char* key : {"var.x", "state.mode", "counter.n", "gate.open", "signal.buy", "event.fill", "risk.stop"}) {
    EXPECT_TRUE(blueprint_debug_frames::isDebugVariableKey(key)) << key;
  }
  for (const char* key : {"position.BTCUSDT.qty", "stats.equity", "variable.x", "var", "backtest.index", ""}) {
    EXPECT_FALSE(blueprint_debug_frames::isDebugVariableKey(key)) << key;
  }
}

TEST(BlueprintDebugValuesTest, ChartSummaryCountsLayersAndNodes) {
  const Value none = blueprint_debug_frames::buildChartDebugSummary({});
  EXPECT_EQ(none, Value::object({{"hasScene", false}, {"layerCount", 0}, {"nodeCount", 0}}));
  const Value scene = Value::object(
      {{"layers", Value(ValueList{Value::object({{"nodes", numbers(3)}}), Value::object({}), "not a layer",
                                  Value::object({{"nodes", numbers(2)}})})}});
  EXPECT_EQ(blueprint_debug_frames::buildChartDebugSummary(scene),
            Value::object({{"hasScene", true}, {"layerCount", 4}, {"nodeCount", 5}}));
  EXPECT_EQ(blueprint_debug_frames::buildChartDebugSummary(Value::map()),
            Value::object({{"hasScene", true}, {"layerCount", 0}, {"nodeCount", 0}}));
}

TEST(BlueprintDebugValuesTest, PriceAndTimeAtTheReplayIndex) {
  struct Case {
    const char* name;
    Value state;
    double price;
    qint64 timeAt3;
  };
  const std::vector<Case> cases = {
      {"index beyond the closes", Value::object({{"backtest.index", 999}, {"backtest.close.X", Value(closes(500))}}),
       599, 0},
      {"no index", Value::object({{"backtest.close.X", Value(closes(500))}}), 599, 0},
      {"index as text", Value::object({{"backtest.index", " 2 "}, {"backtest.close.X", Value(closes(5))}}), 102, 0},
      {"series when no closes",
       Value::object({{"backtest.index", 1}, {"backtest.series.X", Value(ValueList{7, "8.5", "?"})}}), 8.5, 0},
      {"unreadable close", Value::object({{"backtest.index", 2}, {"backtest.close.X", Value(ValueList{7, 8, "?"})}}),
       0, 0},
      {"no closes", Value::object({{"backtest.index", 1}}), 0, 0},
      {"times clamped", Value::object({{"backtest.time.X", Value(times(2))}}), 0, 1'060'000},
      {"times in a list", Value::object({{"backtest.time.X", Value(ValueList{5, 6, 7, "8"})}}), 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(BlueprintController::resolveBacktestCurrentPriceForSymbol(c.state, "X"), c.price);
    EXPECT_EQ(BlueprintController::resolveBacktestTimeMs(3, c.state, "X"), c.timeAt3);
  }
  const Value state = Value::object({{"backtest.time.X", Value(times(5))}});
  EXPECT_EQ(BlueprintController::resolveBacktestTimeMs(-1, state, "X"), 0);
  EXPECT_EQ(BlueprintController::resolveBacktestTimeMs(1, state, ""), 0);
}

TEST(BlueprintDebugValuesTest, SnapshotMembersInOrder) {
  Value state = Value::object({{"backtest.index", 3},
                               {"backtest.primarySymbol", " btcusdt "},
                               {"backtest.close.BTCUSDT", Value(closes(10))},
                               {"backtest.time.BTCUSDT", Value(times(10))},
                               {"stats.realizedPnl", 12.5},
                               {"stats.equity", "1010"},
                               {"stats.winTrades", 3},
                               {"stats.lossTrades", "many"},
                               {"position.BTCUSDT.qty", 0.5},
                               {"position.BTCUSDT.history", numbers(40)},
                               {"var.fast", numbers(20)},
                               {"var.slow", numbers(40)},
                               {"state.mode", Value::object({{"on", true}})},
                               {"signal.buy", Value(closes(32))},
                               {"ema.fast", 1.0},
                               {"chart.visual.scene", Value::object({{"layers", Value::list()}})}});
  const Value snapshot = BlueprintController::buildBacktestDebugRuntimeSnapshot(state);

  QStringList members;
  for (const auto& [key, value] : snapshot.asMap()) members.append(key);
  EXPECT_EQ(members, QStringList({"barIndex", "timeMs", "primarySymbol", "currentPrice", "stats", "positions",
                                  "variables", "chart"}));
  EXPECT_EQ(snapshot.value("barIndex"), Value(3));
  EXPECT_EQ(snapshot.value("timeMs"), Value(1'180'000));
  EXPECT_EQ(snapshot.value("primarySymbol"), Value("BTCUSDT"));
  EXPECT_EQ(snapshot.value("currentPrice"), Value(103.0));
  EXPECT_EQ(snapshot.value("stats"), Value::object({{"realizedPnl", 12.5},
                                                    {"unrealizedPnl", 0.0},
                                                    {"totalFees", 0.0},
                                                    {"equity", 1010.0},
                                                    {"maxDrawdownPct", 0.0},
                                                    {"winTrades", 3.0},
                                                    {"lossTrades", 0.0}}));
  // Containers above 32 stay out; those kept above 16 become short texts.
  EXPECT_EQ(snapshot.value("positions"), Value::object({{"position.BTCUSDT.qty", 0.5}}));
  EXPECT_EQ(snapshot.value("variables"), Value::object({{"var.fast", "[list:20]"},
                                                        {"state.mode", Value::object({{"on", true}})},
                                                        {"signal.buy", "[list:32]"}}));
  EXPECT_EQ(snapshot.value("chart"), Value::object({{"hasScene", true}, {"layerCount", 0}, {"nodeCount", 0}}));

  // Without an index: the last close, but no bar and no time.
  state.remove("backtest.index");
  state.remove("chart.visual.scene");
  const Value lastBar = BlueprintController::buildBacktestDebugRuntimeSnapshot(state);
  EXPECT_EQ(lastBar.value("barIndex"), Value(-1));
  EXPECT_EQ(lastBar.value("timeMs"), Value(0));
  EXPECT_EQ(lastBar.value("currentPrice"), Value(109.0));
  EXPECT_EQ(lastBar.value("chart").value("hasScene"), Value(false));
}

class BlueprintDebugFramesTest : public test::BlueprintControllerFixture {
 protected:
  void SetUp() override {
    BlueprintControllerFixture::SetUp();
    make();
  }
  const BlueprintBacktestDebugFrames& frames() const {
    return controller->backtestDebugFramesViewFor("bp");
  }
  Value state = Value::object({{"backtest.index", 7},
                               {"backtest.primarySymbol", "X"},
                               {"backtest.time.X", Value(times(10))},
                               {"backtest.close.X", Value(closes(10))}});
};

TEST_F(BlueprintDebugFramesTest, QuietStepsAddNoFrameButTheListStands) {
  controller->appendBacktestDebugFrames("bp", {}, state);
  EXPECT_FALSE(controller->backtestDebugFramesByBlueprintId().contains("bp"));
  BlueprintRuntimeExecuteResult quiet;
  quiet.barIndex = 2;
  quiet.timeMs = 5;
  controller->appendBacktestDebugFrames("bp", {quiet, quiet}, state);
  ASSERT_TRUE(controller->backtestDebugFramesByBlueprintId().contains("bp"));
  EXPECT_TRUE(controller->backtestDebugFramesByBlueprintId().at("bp").empty());
  EXPECT_TRUE(frames().empty());
}

TEST_F(BlueprintDebugFramesTest, FramesMergeByBarAndTimeAndShareTheBatchSnapshot) {
  BlueprintRuntimeExecuteResult intent = step(1, 100, {});
  intent.diagnostics.clear();
  intent.orderIntents.resize(1);
  BlueprintRuntimeExecuteResult traced = step(2, 200, {});
  traced.diagnostics.clear();
  traced.nodeTraces.resize(1);
  controller->appendBacktestDebugFrames(
      "bp", {intent, traced, step(2, 200, "later"), step(2, 201, "next time"), step(-1, 0, "from the state")},
      state);

  ASSERT_EQ(frames().size(), 4u);
  EXPECT_EQ(frames()[0].orderIntents.size(), 1u);
  EXPECT_EQ(messageOf(frames()[1]), "later");  // replaced the traced step of the same bar and time
  EXPECT_TRUE(frames()[1].nodeTraces.empty());
  EXPECT_EQ(frames()[2].timeMs, 201);
  // A step without bar and time takes the state's index and the snapshot's time.
  EXPECT_EQ(frames()[3].barIndex, 7);
  EXPECT_EQ(frames()[3].timeMs, 1'420'000);
  for (const BlueprintBacktestDebugFrame& frame : frames()) {
    EXPECT_TRUE(frame.runtimeSnapshot.sameRef(frames()[0].runtimeSnapshot));
  }
  EXPECT_EQ(frames()[0].runtimeSnapshot.value("barIndex"), Value(7));

  // The next batch's step of the last bar and time replaces the last frame.
  controller->appendBacktestDebugFrames("bp", {step(7, 1'420'000, "again")}, state);
  ASSERT_EQ(frames().size(), 4u);
  EXPECT_EQ(messageOf(frames().back()), "again");
  EXPECT_FALSE(frames().back().runtimeSnapshot.sameRef(frames()[0].runtimeSnapshot));
}

TEST_F(BlueprintDebugFramesTest, OnlyTheNewestFramesAreKept) {
  std::vector<BlueprintRuntimeExecuteResult> batch;
  for (int i = 0; i < 1200; ++i) batch.push_back(step(i, 1000 + i, QString::number(i)));
  controller->appendBacktestDebugFrames("bp", batch, state);
  ASSERT_EQ(frames().size(), 1200u);
  EXPECT_EQ(messageOf(frames().front()), "0");

  controller->appendBacktestDebugFrames("bp", {step(1200, 2200, "1200")}, state);
  ASSERT_EQ(frames().size(), 1200u);
  EXPECT_EQ(messageOf(frames().front()), "1");
  EXPECT_EQ(messageOf(frames().back()), "1200");

  // One batch far over the cap keeps its newest steps.
  batch.clear();
  for (int i = 0; i < 1500; ++i) batch.push_back(step(5000 + i, 9000 + i, QString::number(5000 + i)));
  controller->appendBacktestDebugFrames("bp", batch, state);
  ASSERT_EQ(frames().size(), 1200u);
  EXPECT_EQ(messageOf(frames().front()), "5300");
}

}  // namespace
}  // namespace kw
