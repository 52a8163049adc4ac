#include "blueprint_core/services/runtime/blueprint_runtime_service.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/runtime/gateway/fake_runtime_gateway.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"
#include "foundation/completion.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "runtime_test_json.h"
#include "runtime_test_plans.h"
#include "support/await_sync.h"
#include "support/scoped_locale.h"
#include "support/value_copies.h"

#include <gtest/gtest.h>

#include <tuple>

namespace kw::runtime {
namespace {

using test::eventWire;
using test::js;
using test::node;
using test::wire;

// 1'700'000'040'000 / 60'000 is exactly 28'333'334, so kT0 + 1'000 is still in the same one-minute
// bar and kT0 + 60'000 opens the next. It is no 15-minute boundary: it lies 840 seconds into such
// a bar, 60 seconds before its end.
constexpr qint64 kT0 = 1'700'000'040'000;  // a minute boundary

// One small plan: three sources, a counter started by the bar, a plot of
// the counter (drawn after the walks), a table behind the counter, a risk
// rule, a price and a stochastic of the default series.
BlueprintDocumentPtr smallDocument(const Value& metadata = {}) {
  // The bar names its own timeframe, so a run's interval does not move it. The start and tick
  // sources have no wires but are still walked and can be the trigger. The price and the
  // stochastic are unwired too and work from their ports' defaults. Tests count gateway calls,
  // traces and table evaluations of this document, so a node or wire added here changes their
  // expected numbers.
  return test::document({node("start", "event.on_start"), node("bar", "event.on_bar", js(R"({"timeframe":"1m"})")),
                         node("tick", "event.on_tick"), node("cnt", "state.counter"), node("plot", "chart.plots"),
                         node("table", "chart.tables"), node("kill", "risk.kill_switch"),
                         node("price", "market.last_price"), node("stoch", "indicator.stoch")},
                        {eventWire("e1", "bar", "out", "cnt"), wire("w1", "cnt", "value", "plot", "value"),
                         eventWire("e2", "cnt", "eventOut", "table")},
                        metadata);
}

class BlueprintRuntimeServiceTest : public ::testing::Test {
 protected:
  CompiledBlueprintPtr compile(const BlueprintDocumentPtr& document) { return test::compilePlan(document); }
  // Goes through the one entry that takes every mode, and waits, because steps other than
  // backtests may suspend on the gateway. Tests that need the unfinished task call executeOnce
  // themselves.
  BlueprintRuntimeExecuteResult step(const CompiledBlueprintPtr& plan, const QString& mode, Value state, qint64 nowMs,
                                     bool trace = true) {
    return test::awaitSync(service_.executeOnce(plan, trace, mode, std::move(state), nowMs));
  }
  // Keeps the order in which the step reported its messages and drops the other levels, so
  // comparing with a list also proves that nothing else of that level was said.
  static QStringList messages(const BlueprintRuntimeExecuteResult& result, const QString& level) {
    QStringList out;
    for (const auto& d : result.diagnostics)
      if (d.level == level) out << d.message;
    return out;
  }

  // Expected messages are built with tr(), so the locale is fixed for as long as the fixture lives
  // and both sides read the same language.
  test::ScopedLocale locale_{kLocaleEnUs};
  ManualScheduler clock_{kT0};
  test::FakeRuntimeGateway gateway_;
  BlueprintRuntimeChartStandIn chart_;
  // Declared last because it works on the three members above by reference: a test that changes
  // gateway_ or advances clock_ is seen by the service at its next step. Members are built in
  // order of declaration and destroyed in reverse, so the service goes first.
  BlueprintRuntimeService service_{gateway_, chart_, clock_};
};

// Runs one plan in all three modes at a time when every source fires, then reads the order of the
// phases and of the event walk from the traces.
TEST_F(BlueprintRuntimeServiceTest, EveryModeRunsThePhasesInOrder) {
  const auto plan = compile(smallDocument());
  for (const QString mode : {"backtest", "paper", "live"}) {
    SCOPED_TRACE(mode.toStdString());
    // Both one-shot flags are set, so the forced refresh is expected as the fifth phase and
    // neither key may be left in the next state.
    const Value input = js(R"({"chart.visual.forceRefresh":true,"chart.visual.onlyExecution":true})");
    const auto result = step(plan, mode, input, kT0);
    EXPECT_EQ(input.size(), 2);  // the caller's map keeps its keys
    QStringList phases;
    QStringList walked;
    for (const auto& trace : result.nodeTraces) {
      // Neighbouring traces of one phase are folded into one entry. A phase that came back later
      // would be listed twice, so the comparison also catches phases that interleave.
      if (phases.isEmpty() || phases.back() != trace.phase) phases << trace.phase;
      // The plot is missing from the expected walk because only a value wire leads to it; the
      // table is there because the counter's event output reaches it.
      if (trace.phase == QStringLiteral("event_flow")) walked << trace.nodeId;
    }
    EXPECT_EQ(phases, (QStringList{"data_prepass", "event_flow", "risk_refresh", "chart_refresh",
                                   "chart_force_refresh"}));
    // Sources by priority, each walk behind its source.
    EXPECT_EQ(walked, (QStringList{"start", "bar", "cnt", "table", "tick"}));
    EXPECT_EQ(result.trigger, QStringLiteral("OnStart"));
    const Value& next = result.nextRuntimeState;
    for (const auto& key : {keys::chartVisualForceRefresh, keys::chartVisualOnlyExecution,
                            keys::chartSuppressSideEffects})
      EXPECT_FALSE(next.contains(key)) << key.text().toStdString();
    EXPECT_EQ(next.value(keys::contextRuntimeMode), Value(mode));
    EXPECT_EQ(next.value(keys::contextBlueprintId), Value("bp-test"));
    // No market type in the metadata and no settings: futures.
    EXPECT_EQ(next.value(keys::contextMarketType), Value("futures"));
  }
}

// The one-shot flags set false: no forced chart refresh, the execution
// flag taken out of the state all the same, the refresh flag left in it.
TEST_F(BlueprintRuntimeServiceTest, OneShotFlagsSetFalse) {
  // Complements the test above, which sets both flags to true. The two keys are treated
  // differently here, so presence and value both matter: the refresh key survives with its false,
  // the execution key goes whatever it held.
  const auto plan = compile(smallDocument());
  for (const QString mode : {"backtest", "paper", "live"}) {
    SCOPED_TRACE(mode.toStdString());
    const auto result =
        step(plan, mode, js(R"({"chart.visual.forceRefresh":false,"chart.visual.onlyExecution":false})"), kT0);
    for (const auto& trace : result.nodeTraces) EXPECT_NE(trace.phase, QStringLiteral("chart_force_refresh"));
    EXPECT_EQ(result.nextRuntimeState.value(keys::chartVisualForceRefresh), Value(false));
    EXPECT_FALSE(result.nextRuntimeState.contains(keys::chartVisualOnlyExecution));
  }
}

TEST_F(BlueprintRuntimeServiceTest, TriggerIsTheFiredSourceWithTheLowestPriority) {
  const auto plan = compile(smallDocument());
  // All three sources fire at kT0 and the start wins. One second later the start is spent and the
  // minute's bar has fired, which leaves the tick. At kT0 + 60'000 a new minute begins, so bar and
  // tick both fire and the bar wins; a second after that the tick is alone again.
  const struct {
    qint64 at;
    const char* trigger;
  } steps[] = {{kT0, "OnStart"}, {kT0 + 1'000, "OnTick"}, {kT0 + 60'000, "OnBar"}, {kT0 + 61'000, "OnTick"}};
  Value state = Value::map();
  for (const auto& s : steps) {
    // The trace argument is false here, so the node traces must stay empty while the trigger is
    // still reported.
    auto result = service_.executeBacktestStep(plan, false, state, s.at);
    EXPECT_EQ(result.trigger, QString::fromLatin1(s.trigger)) << s.at;
    EXPECT_TRUE(result.nodeTraces.empty());
    state = std::move(result.nextRuntimeState);
  }
}

TEST_F(BlueprintRuntimeServiceTest, MissingMainGraphReturnsAtOnce) {
  // The compiled plan is shared and const, so it is copied, given an entry graph id that none of
  // its graphs has, and wrapped in a new pointer.
  CompiledBlueprint broken = *compile(smallDocument());
  broken.entryGraphId = QStringLiteral("graph_elsewhere");
  const auto plan = std::make_shared<const CompiledBlueprint>(broken);
  const Value state = js(R"({"backtest.index":4,"x":[1]})");
  for (const QString mode : {"backtest", "live"}) {
    auto result = step(plan, mode, state, kT0);
    // The state does hold an index of 4, yet the result says -1: the step returns before it reads
    // any figure from the state.
    EXPECT_EQ(result.barIndex, -1);
    EXPECT_EQ(result.trigger, QStringLiteral("NoTrigger"));
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0],
              BlueprintRuntimeDiagnostic::error(QStringLiteral("Main graph runtime context is missing")));
    EXPECT_TRUE(result.nodeTraces.empty());
    EXPECT_EQ(result.nextRuntimeState, state);
    // Equal contents would also be found if the result shared the caller's map, so this checks in
    // addition that a write to the returned state does not reach the one passed in.
    EXPECT_TRUE(test::writesStayInTheCopy(result.nextRuntimeState, state));
  }
  EXPECT_EQ(gateway_.operations(), std::vector<QString>{"resolveContext"});  // the preparation only
}

// The next state carries the mark that the note was given, so only a step whose state lacks it
// reports the rule. The loop therefore has to feed each state on; a new empty map would bring the
// note back.
TEST_F(BlueprintRuntimeServiceTest, BacktestNotesTheFillRuleOnceAndAsksTheGatewayNothing) {
  const auto plan = compile(smallDocument());
  const QString note = tr(QStringLiteral("blueprint_runtime_backtest_fill_rule"));
  auto first = service_.executeBacktestStep(plan, false, js(R"({"backtest.index":0})"), kT0);
  EXPECT_EQ(messages(first, "INFO"), QStringList{note});
  EXPECT_EQ(first.barIndex, 0);
  Value state = std::move(first.nextRuntimeState);
  for (int i = 1; i <= 3; ++i) {
    // The caller sets the index before each step, and the result's bar index simply follows it.
    state.insert(keys::backtestIndex, i);
    auto next = step(plan, QStringLiteral("backtest"), state, kT0 + i * 60'000);
    EXPECT_TRUE(next.diagnostics.empty());
    EXPECT_EQ(next.barIndex, i);
    state = std::move(next.nextRuntimeState);
  }
  // Only the plan's preparation asked for its base context.
  ASSERT_EQ(gateway_.calls.size(), 1u);
  EXPECT_EQ(gateway_.calls[0].operation, QStringLiteral("resolveContext"));
  EXPECT_EQ(gateway_.calls[0].runtimeMode, QStringLiteral("backtest"));
}

// The entries a backtest step reads at every step (its index, its interval,
// whether the fill rule was noted) are looked for where they stood the last
// time first: between the steps an earlier entry goes (all move), the index
// goes, the note's flag goes, the interval changes; each step against one
// on a service of its own.
TEST_F(BlueprintRuntimeServiceTest, ABacktestStepReadsItsEntriesWhereverTheStateHoldsThem) {
  const auto plan = compile(smallDocument());
  const char* edits[] = {"none", "earlier gone", "none", "index gone", "note flag gone", "interval", "none"};
  // The entry to be removed stands first, so taking it out shifts the places of the interval and
  // the index, which a remembered position would then miss.
  Value state = js(R"({"a.earlier":1,"backtest.interval":"1m","backtest.index":0})");
  qint64 at = kT0;
  for (const char* edit : edits) {
    const QString e = QString::fromLatin1(edit);
    if (e == u"earlier gone") state.remove(QStringLiteral("a.earlier"));
    if (e == u"index gone") state.remove(keys::backtestIndex);
    if (e == u"note flag gone") state.remove(keys::runtimeMatcherInfoLogged);
    if (e == u"interval") state.insert(keys::backtestInterval, QStringLiteral("5m"));
    // The steps are a minute apart, so the index equals the step's number, 0 to 6. It is left out
    // in the step that tests its absence and put back in the next one.
    if (e != u"index gone") state.insert(keys::backtestIndex, static_cast<qint64>((at - kT0) / 60'000));
    // A service made for this step has no remembered places and must look everything up, which
    // makes it the reference. It gets a deep copy, so its writes cannot reach the state that
    // service_ reads next. Whether the fill rule was noted is kept in the state, not in the
    // service; otherwise the new service would repeat the note and the diagnostics would differ.
    BlueprintRuntimeService own{gateway_, chart_, clock_};
    const auto fresh = own.executeBacktestStep(plan, false, state.deepCopy(), at);
    auto result = service_.executeBacktestStep(plan, false, state, at);
    EXPECT_EQ(result.barIndex, fresh.barIndex) << edit;
    EXPECT_EQ(result.diagnostics, fresh.diagnostics) << edit;
    EXPECT_EQ(json::writeText(result.nextRuntimeState), json::writeText(fresh.nextRuntimeState)) << edit;
    state = std::move(result.nextRuntimeState);
    at += 60'000;
  }
}

TEST_F(BlueprintRuntimeServiceTest, PaperAndLiveAskForTheStepsSymbols) {
  // Symbols are brought to one form: btc-usdt-swap and btcusdt both become BTCUSDT. The third case
  // joins the metadata's symbol, its default symbols and the state's symbol into one list. With no
  // symbol given anywhere, BTCUSDT is asked for.
  const struct {
    const char* metadata;
    const char* state;
    QStringList want;
  } cases[] = {
      {"{}", R"({"context.mountId":"m1","context.symbol":"eth-usdt"})", {"ETHUSDT"}},
      {"{}", "{}", {"BTCUSDT"}},
      {R"({"symbol":"btc-usdt-swap","defaultSymbols":["eth-usdt"]})", R"({"context.symbol":"sol-usdt"})",
       {"BTCUSDT", "ETHUSDT", "SOLUSDT"}},
      {R"({"symbol":"btcusdt"})", R"({"context.mountId":"m1"})", {"BTCUSDT"}},
  };
  for (const auto& c : cases) {
    for (const QString mode : {"paper", "live", "simulation"}) {
      gateway_.calls.clear();
      // Compiling inside the loop gives each round a plan that still has to be prepared, which is
      // why three calls are expected each time and the step's own two stand at 1 and 2. With a
      // plan prepared earlier they would move to 0 and 1.
      step(compile(smallDocument(js(c.metadata))), mode, js(c.state), kT0, false);
      ASSERT_EQ(gateway_.calls.size(), 3u) << c.state;  // preparation, context, snapshot
      EXPECT_EQ(gateway_.calls[1].operation, QStringLiteral("resolveContext"));
      EXPECT_EQ(gateway_.calls[2].operation, QStringLiteral("buildMarketSnapshot"));
      EXPECT_EQ(gateway_.calls[2].symbols, c.want) << c.metadata << " " << c.state;
      EXPECT_EQ(gateway_.calls[1].runtimeMode, mode);
    }
  }
}

TEST_F(BlueprintRuntimeServiceTest, SnapshotCountsAndInventedPricesAreReported) {
  const auto plan = compile(smallDocument());
  // The warning names the symbol that got an invented price. The price node has no wire, so that
  // is its port's default, BTCUSDT.
  const QString invented = tr(QStringLiteral("blueprint_runtime_synthetic_price_used"),
                              {{QStringLiteral("symbols"), QStringLiteral("BTCUSDT")}});
  // No price in the snapshot: the price node invents one and says so.
  auto bare = step(plan, QStringLiteral("paper"), Value::map(), kT0);
  EXPECT_EQ(messages(bare, "INFO"), QStringList{"Market snapshot loaded: symbol=0, kline=0"});
  EXPECT_EQ(messages(bare, "WARN"), QStringList{invented});
  EXPECT_TRUE(bare.nextRuntimeState.value(keys::marketLastPrice("BTCUSDT")).isNumber());

  // The snapshot is filled between two steps of the same plan, so the second step sees it only
  // because the snapshot is fetched anew for each step and not kept with the prepared plan. One
  // price and one series give the counts of 1 and 1, and the account entry brings the second
  // message.
  gateway_.snapshot.prices.insert(QStringLiteral("BTCUSDT"), 42000.5);
  gateway_.snapshot.closeSeries.insert(QStringLiteral("BTCUSDT|15m|200"), js("[1.0]"));
  gateway_.snapshot.account.insert(QStringLiteral("balance"), js(R"({"usdt":5.0})"));
  auto quoted = step(plan, QStringLiteral("live"), Value::map(), kT0);
  EXPECT_EQ(messages(quoted, "INFO"), (QStringList{"Market snapshot loaded: symbol=1, kline=1",
                                                   "Account snapshot attached to runtime context"}));
  EXPECT_TRUE(messages(quoted, "WARN").isEmpty());
  EXPECT_EQ(quoted.nextRuntimeState.value(keys::marketLastPrice("BTCUSDT")), Value(42000.5));

  // Backtests price from their own series and never warn.
  EXPECT_TRUE(messages(service_.executeBacktestStep(plan, false, Value::map(), kT0), "WARN").isEmpty());
}

TEST_F(BlueprintRuntimeServiceTest, FiguresComeFromTheStatistics) {
  const auto plan = compile(smallDocument());
  // The win rate is wins over all closed trades in percent: 3 / (3 + 1) gives 75. With no trades
  // it is 0 instead of a division by zero, and a win count that is no number counts as 0, so 0 of
  // 2 gives 0 as well. The index may be a text, "9" reads as 9, and a missing one gives -1.
  const struct {
    const char* state;
    double winRate;
    double drawdown;
    qint64 barIndex;
  } cases[] = {
      {"{}", 0.0, 0.0, -1},
      {R"({"stats.winTrades":3,"stats.lossTrades":1,"stats.maxDrawdownPct":12.5,"backtest.index":"9"})", 75.0, 12.5, 9},
      {R"({"stats.winTrades":"x","stats.lossTrades":2})", 0.0, 0.0, -1},
  };
  for (const auto& c : cases) {
    const auto result = step(plan, QStringLiteral("paper"), js(c.state), kT0, false);
    EXPECT_EQ(result.estimatedWinRate, c.winRate) << c.state;
    EXPECT_EQ(result.estimatedDrawdown, c.drawdown) << c.state;
    EXPECT_EQ(result.barIndex, c.barIndex) << c.state;
  }
}

TEST_F(BlueprintRuntimeServiceTest, HeldSnapshotSuspendsOnlyPaperAndLiveSteps) {
  const auto plan = compile(smallDocument());
  gateway_.hold = true;
  // This is also the plan's first step, so its preparation asks the gateway for the base context
  // while the hold is on. It must be ready at once all the same: the hold stops neither the
  // preparation nor a backtest.
  auto backtest = service_.executeOnce(plan, false, QStringLiteral("backtest"), Value::map(), kT0);
  EXPECT_TRUE(backtest.isReady());
  auto paper = service_.executeOnce(plan, false, QStringLiteral("paper"), Value::map(), kT0);
  EXPECT_FALSE(paper.isReady());
  EXPECT_EQ(gateway_.heldCount(), 1u);
  // The paper task has run up to its wait on the gateway and is suspended there; the release
  // resumes it and brings it to its end before the next line.
  gateway_.release();
  EXPECT_TRUE(paper.isReady());
  EXPECT_EQ(test::awaitSync(std::move(paper)).trigger, QStringLiteral("OnStart"));
}

// A host's evaluation of a step's graphs, kept until the test runs it; the
// step waits for it meanwhile.
struct HeldEvaluation {
  std::function<void()> evaluate;
  Completion done;
};

// Stores the evaluation instead of running it and then waits, so that a test decides separately
// when the graphs are evaluated and when the step may go on. The struct behind the pointer has to
// outlive the task's start, since the coroutine writes into it.
QCoro::Task<bool> holdEvaluation(HeldEvaluation* held, std::function<void()> evaluate) {
  held->evaluate = std::move(evaluate);
  // The coroutine waits on a copy held in its own frame, so it does not depend on the struct
  // during the wait. The copy shares its state with the original: completing held.done is what
  // resumes it.
  const Completion done = held->done;
  co_await done.wait();
  co_return true;
}

TEST_F(BlueprintRuntimeServiceTest, ANewPlanIsPreparedWhereTheHostEvaluatesItsGraphs) {
  const auto plan = compile(smallDocument());
  HeldEvaluation held;
  // The lambda is no coroutine itself; it returns the task of holdEvaluation, whose arguments live
  // in that task's frame. Its capture is thus not needed once the call has returned.
  const BlueprintRuntimeService::GraphEvaluation evaluation = [&held](std::function<void()> evaluate) {
    return holdEvaluation(&held, std::move(evaluate));
  };
  const RuntimePreparedContextCache& cache = service_.preparedContexts();
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first step" : "second step");
    // Clears the stored function and takes a new completion. The one from the first round is
    // already complete, so the second step would not wait on it.
    held = HeldEvaluation{};
    auto task = service_.executeOnce(evaluation, plan, false, QStringLiteral("paper"), Value::map(), kT0);
    ASSERT_TRUE(held.evaluate) << "the step waits for its evaluation";
    // The look-up enters the plan in the cache on the caller's side, before the evaluation is
    // handed out, while its graphs count as prepared only after the evaluation has run. So the
    // first round sees 1 entry with 0 prepared, the second 1 and 1.
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.preparedCount(), first ? 0u : 1u) << "no graph is prepared on the caller's side";
    held.evaluate();
    EXPECT_EQ(cache.preparedCount(), 1u) << "prepared once, then found by the next step";
    // Running the evaluation is not enough: the step goes on when the host's task ends, which is
    // the completion below.
    EXPECT_FALSE(task.isReady());
    held.done.complete();
    ASSERT_TRUE(task.isReady());
    const std::optional<BlueprintRuntimeExecuteResult> result = test::awaitSync(std::move(task));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->trigger, QStringLiteral("OnStart"));
  }
  // The base context was resolved once, by the first step's look-up.
  EXPECT_EQ(gateway_.operations(), (std::vector<QString>{"resolveContext", "resolveContext", "buildMarketSnapshot",
                                                         "resolveContext", "buildMarketSnapshot"}));
}

TEST_F(BlueprintRuntimeServiceTest, StepTimeDefaultsToTheClock) {
  const auto plan = compile(smallDocument());
  // The call below gives no time, so the step takes the clock's at the moment of the call and not
  // the one from when the service was made.
  clock_.advance(5'000);
  EXPECT_EQ(service_.executeBacktestStep(plan, false, Value::map()).timeMs, kT0 + 5'000);
}

TEST_F(BlueprintRuntimeServiceTest, AnEventCycleStopsAtTheWalkCapWithAWarning) {
  // Two gates feeding each other: the walk would never end.
  const BlueprintConnectionList wires{eventWire("e1", "bar", "out", "g1"), eventWire("e2", "g1", "eventOut", "g2"),
                                      eventWire("e3", "g2", "eventOut", "g1")};
  const BlueprintNodeList nodes{node("bar", "event.on_bar"), node("g1", "logic.gate"), node("g2", "logic.gate")};
  // The plan is compiled from the open chain, bar to g1 to g2, and gets the document with the
  // closing wire afterwards. The loop is thus met by the runtime alone, which follows the wires of
  // the plan's document.
  CompiledBlueprint plan = *compile(test::document(nodes, {wires[0], wires[1]}));
  plan.document = test::document(nodes, wires);
  const auto result =
      service_.executeBacktestStep(std::make_shared<const CompiledBlueprint>(plan), true, Value::map(), kT0);
  qsizetype walked = 0;
  for (const auto& trace : result.nodeTraces) walked += trace.phase == QStringLiteral("event_flow");
  // The source's own visit counts too: one for the bar and 279 shared by the two gates. The
  // warning names the source the walk began at, not the gate it stopped on.
  EXPECT_EQ(walked, 280);
  EXPECT_EQ(messages(result, "WARN"),
            QStringList{tr(QStringLiteral("blueprint_runtime_event_walk_cap_reached"),
                           {{QStringLiteral("node"), QStringLiteral("bar")}, {QStringLiteral("count"), "280"}})});
}

TEST_F(BlueprintRuntimeServiceTest, StatefulIndicatorsAdvanceOncePerBar) {
  const auto plan = compile(smallDocument());
  const QString k = keys::stochK(QStringLiteral("stoch"));
  // Each run starts from an empty state and feeds it through its steps, so runs differ only in
  // their times. It returns the stored values and the outputs of the last trace of the stochastic;
  // without traces there would be no outputs to compare.
  auto run = [&](std::initializer_list<qint64> times) {
    Value state = Value::map();
    Value outputs;
    for (qint64 at : times) {
      auto result = step(plan, QStringLiteral("paper"), state, at, true);
      for (const auto& trace : result.nodeTraces)
        if (trace.nodeId == QStringLiteral("stoch")) outputs = trace.outputs;
      state = std::move(result.nextRuntimeState);
    }
    return std::pair{state.value(k).deepCopy(), outputs};
  };
  // Paper steps every few seconds inside one 15-minute bar end where one
  // step per bar ends.
  const auto once = run({kT0});
  // kT0 is 840 seconds into its 15-minute bar, so ten seconds more stay inside it. The later steps
  // may recompute the bar's value but must not append another.
  const auto often = run({kT0, kT0 + 5'000, kT0 + 10'000});
  EXPECT_EQ(often.first, once.first);
  EXPECT_EQ(often.second, once.second);
  // Two empty lists would also be equal, so the comparison above means something only if values
  // were stored.
  ASSERT_GT(once.first.size(), 0);
  // The next bar advances it by one value.
  const auto nextBar = run({kT0, kT0 + 5'000, kT0 + 900'000, kT0 + 905'000});
  EXPECT_EQ(nextBar.first.size(), once.first.size() + 1);
}

TEST_F(BlueprintRuntimeServiceTest, EventSourcesFireByTheirRules) {
  constexpr qint64 kNoon = 1'700'049'600'000;  // 12:00:00 UTC
  // Bars go by fixed buckets of time, not by time elapsed since the last firing: started 30
  // seconds after noon, the source fires again at 12:01, only 30 seconds later. A stop request is
  // used up by the step it fires in. The order and the trade source both answer to the order
  // queue, and a queue that exists but is empty does not fire.
  const struct {
    const char* schemaId;
    const char* state;
    std::vector<qint64> times;
    std::vector<bool> fired;
  } cases[] = {
      {"event.on_start", "{}", {kNoon, kNoon + 1}, {true, false}},
      {"event.on_start", R"({"event.start.fired":true})", {kNoon}, {false}},
      {"event.on_stop", R"({"event.stop.requested":true})", {kNoon, kNoon + 1}, {true, false}},
      {"event.on_stop", "{}", {kNoon}, {false}},
      {"event.on_timer", "{}", {kNoon, kNoon + 59'999, kNoon + 60'000}, {true, false, true}},
      {"event.on_bar", "{}", {kNoon + 30'000, kNoon + 50'000, kNoon + 60'000}, {true, false, true}},
      {"event.on_bar_open", "{}", {kNoon + 30'000, kNoon + 50'000, kNoon + 60'000}, {true, false, true}},
      {"event.on_bar_close",
       R"({"backtest.interval":"5m"})",
       {kNoon, kNoon + 240'000, kNoon + 300'000},
       {true, false, true}},
      {"event.on_tick", "{}", {kNoon, kNoon}, {true, true}},
      {"event.on_order_update", R"({"event.queue.order_update":[{"symbol":"BTCUSDT"}]})", {kNoon}, {true}},
      {"event.on_trade_transaction", R"({"event.queue.order_update":[{"symbol":"BTCUSDT"}]})", {kNoon}, {true}},
      {"event.on_position_update", R"({"event.queue.position_update":[]})", {kNoon}, {false}},
  };
  // Each bar source keeps its last bucket under its own kind's key.
  const struct {
    const char* schemaId;
    const char* kind;
    const char* timeframe;
  } barKinds[] = {{"event.on_bar", "bar", "1m"},
                  {"event.on_bar_open", "bar_open", "1m"},
                  {"event.on_bar_close", "bar_close", "5m"}};
  for (const auto& c : cases) {
    const auto plan = compile(test::document({node("src", c.schemaId)}, {}));
    const QString title = BlueprintNodeCatalog::instance().schemaById(c.schemaId)->title;
    // One state runs through all times of a case, because whether a later step fires depends on
    // what the earlier ones wrote into it.
    Value state = js(c.state);
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      // Backtest steps: paper and live take their interval from the gateway.
      auto result = service_.executeBacktestStep(plan, false, state, c.times[i]);
      EXPECT_EQ(result.trigger, c.fired[i] ? title : QStringLiteral("NoTrigger")) << c.schemaId << " step " << i;
      state = std::move(result.nextRuntimeState);
    }
    for (const auto& bar : barKinds) {
      // Cases of other sources match none of the three rows and check nothing here. The close
      // source is looked up under 5m because its case sets that as the run's interval; the other
      // two have none and fall to 1m.
      if (QLatin1String(bar.schemaId) != QLatin1String(c.schemaId)) continue;
      EXPECT_TRUE(state.contains(keys::eventBarLastBucket(QString::fromLatin1(bar.kind), QStringLiteral("src"),
                                                          QString::fromLatin1(bar.timeframe))))
          << c.schemaId;
    }
  }
}

// A bar source reads and writes its bucket and timeframe where they stood
// the last time first: between the steps an earlier entry goes (both move),
// the bucket goes, the bucket is made a text and the timeframe a number,
// each step against one on a service of its own.
TEST_F(BlueprintRuntimeServiceTest, ABarSourceReadsItsEntriesWhereverTheStateHoldsThem) {
  constexpr qint64 kNoon = 1'700'049'600'000;  // 12:00:00 UTC
  const auto plan = compile(test::document({node("src", "event.on_bar")}, {}));
  // The keys are made once and used both to damage the state and to read it. The bucket's key
  // contains the timeframe, so it names the right entry only while the source runs at 1m.
  const Key bucket(keys::eventBarLastBucket(QStringLiteral("bar"), QStringLiteral("src"), QStringLiteral("1m")));
  const Key timeframe(keys::eventTimeframe(QStringLiteral("src")));
  // A missing bucket, or one that is no number, counts as none seen, so the source fires again
  // within a minute it has already fired in. A timeframe of the wrong type does not: the bucket
  // beside it is still good, so that step stays quiet.
  const struct {
    qint64 at;
    const char* edit;
    bool fires;
  } steps[] = {
      {kNoon, "first", true},
      {kNoon + 1'000, "earlier gone", false},
      {kNoon + 60'000, "none", true},
      {kNoon + 61'000, "bucket gone", true},
      {kNoon + 62'000, "bucket text", true},
      {kNoon + 63'000, "timeframe number", false},
      {kNoon + 120'000, "none", true},
  };
  const QString title = BlueprintNodeCatalog::instance().schemaById(QStringLiteral("event.on_bar"))->title;
  Value state = js(R"({"a.earlier":1})");
  for (const auto& s : steps) {
    const QString edit = QString::fromLatin1(s.edit);
    if (edit == u"earlier gone") state.remove(QStringLiteral("a.earlier"));
    if (edit == u"bucket gone") state.remove(bucket);
    if (edit == u"bucket text") state.insert(bucket, QStringLiteral("x"));
    if (edit == u"timeframe number") state.insert(timeframe, 1);
    BlueprintRuntimeService own{gateway_, chart_, clock_};
    const auto fresh = own.executeBacktestStep(plan, false, state.deepCopy(), s.at);
    auto result = service_.executeBacktestStep(plan, false, state, s.at);
    EXPECT_EQ(result.trigger, s.fires ? title : QStringLiteral("NoTrigger")) << s.edit;
    EXPECT_EQ(json::writeText(result.nextRuntimeState), json::writeText(fresh.nextRuntimeState)) << s.edit;
    state = std::move(result.nextRuntimeState);
  }
  // The number put in its place was overwritten by a step, so the entry ends as the text again.
  EXPECT_EQ(state.value(timeframe), Value(QStringLiteral("1m")));
}

// A bar source whose node gives its timeframe has it worked out once for
// its plan: steps that switch between plans whose source of the same id
// has another timeframe, or none (then the run's interval, changed between
// the steps, gives it at every step), fire and write each as a service of
// its own does.
TEST_F(BlueprintRuntimeServiceTest, ABarSourceKeepsItsTimeframeForItsOwnPlan) {
  constexpr qint64 kNoon = 1'700'049'600'000;  // 12:00:00 UTC
  // All three sources have the id src on purpose: a timeframe remembered by node id alone would be
  // handed from one plan to another.
  const auto oneMinute = compile(test::document({node("src", "event.on_bar", js(R"({"timeframe":"1m"})"))}, {}));
  const auto fiveMinutes = compile(test::document({node("src", "event.on_bar", js(R"({"timeframe":"5m"})"))}, {}));
  const auto runInterval = compile(test::document({node("src", "event.on_bar")}, {}));
  // The third plan's source has no timeframe and takes the run's, which changes from 5m to 1m
  // between two of its steps. The other two must ignore that interval, so the first steps pair a
  // 1m source with a 5m run and a later one does the reverse.
  const struct {
    const CompiledBlueprintPtr* plan;
    qint64 at;
    const char* interval;
  } steps[] = {
      {&oneMinute, kNoon, "5m"},
      {&oneMinute, kNoon + 30'000, "5m"},
      {&fiveMinutes, kNoon + 60'000, "5m"},
      {&fiveMinutes, kNoon + 120'000, "5m"},
      {&oneMinute, kNoon + 120'000, "5m"},
      {&runInterval, kNoon + 180'000, "5m"},
      {&runInterval, kNoon + 240'000, "1m"},
      {&runInterval, kNoon + 270'000, "1m"},
      {&fiveMinutes, kNoon + 300'000, "1m"},
      {&oneMinute, kNoon + 300'000, "1m"},
  };
  Value state = Value::map();
  int fired = 0;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto& s = steps[i];
    state.insert(QStringLiteral("backtest.interval"), QString::fromLatin1(s.interval));
    BlueprintRuntimeService own{gateway_, chart_, clock_};
    const auto fresh = own.executeBacktestStep(*s.plan, false, state.deepCopy(), s.at);
    auto result = service_.executeBacktestStep(*s.plan, false, state, s.at);
    EXPECT_EQ(result.trigger, fresh.trigger) << "step " << i;
    EXPECT_EQ(json::writeText(result.nextRuntimeState), json::writeText(fresh.nextRuntimeState)) << "step " << i;
    fired += result.trigger != QStringLiteral("NoTrigger");
    state = std::move(result.nextRuntimeState);
  }
  // Not every step fires, nor none.
  EXPECT_GT(fired, 2);
  // The comparison with the new service would hold just as well if both stayed silent or both
  // fired at every step; these bounds rule that out. The 5m entry checked last shows that buckets
  // are stored under the timeframe really used.
  EXPECT_LT(fired, static_cast<int>(std::size(steps)));
  EXPECT_TRUE(
      state.contains(keys::eventBarLastBucket(QStringLiteral("bar"), QStringLiteral("src"), QStringLiteral("5m"))));
}

TEST_F(BlueprintRuntimeServiceTest, ConnectedTimerIntervalIsClampedToOneSecond) {
  // The counter publishes no value yet, so the wired interval reads 0.
  const auto plan = compile(test::document({node("cnt", "state.counter"), node("timer", "event.on_timer")},
                                           {wire("w", "cnt", "value", "timer", "intervalSec")}));
  Value state = Value::map();
  // Unclamped, an interval of 0 would let the timer fire at kT0 + 999 too. Firing again after
  // exactly 1'000 ms also shows that a wired 0 is not replaced by the 60 seconds of an unwired
  // timer.
  for (const auto& [at, fires] : std::vector<std::pair<qint64, bool>>{{kT0, true}, {kT0 + 999, false}, {kT0 + 1000, true}}) {
    auto result = service_.executeBacktestStep(plan, false, state, at);
    EXPECT_EQ(result.trigger, fires ? QStringLiteral("OnTimer") : QStringLiteral("NoTrigger")) << at;
    state = std::move(result.nextRuntimeState);
  }
}

// Records, for each table evaluation, whether its event is on, the call's
// side-effect switch and the state's; can fail.
class RecordingChart : public BlueprintRuntimeChartStandIn {
 public:
  Value evaluateChartTable(const ChartNodeCall& call) const override {
    // The call is recorded before it may throw, so a failing evaluation is listed as well.
    seen.push_back({call.eventActive, call.suppressSideEffects, call.state.value(keys::chartSuppressSideEffects)});
    if (failWhenActive && call.eventActive) throw Error(QStringLiteral("table failed"));
    return Value::map();
  }
  // Mutable because the evaluation it overrides is const. The list grows over steps, so a test
  // with several runs clears it between them.
  mutable std::vector<std::tuple<bool, bool, Value>> seen;
  bool failWhenActive = false;
};

TEST_F(BlueprintRuntimeServiceTest, PrepassDrawsNoSideEffectsAndAFailingNodeFailsTheStep) {
  RecordingChart chart;
  BlueprintRuntimeService service(gateway_, chart, clock_);
  const auto plan = compile(smallDocument());
  // The switch is given as false, not left out, so a step that wrote its own value there or
  // dropped the key would show.
  const Value state = js(R"({"_chart.visual.suppressSideEffects":false,"chart.visual.forceRefresh":true})");
  const auto result = service.executeBacktestStep(plan, false, state, kT0);
  // Pre-pass with the switch on, the walk behind the counter and the forced
  // refresh with it off; the state holds the caller's value throughout.
  ASSERT_EQ(chart.seen.size(), 3u);
  EXPECT_EQ(chart.seen[0], (std::tuple{false, true, Value(false)}));
  EXPECT_EQ(chart.seen[1], (std::tuple{true, false, Value(false)}));
  EXPECT_EQ(chart.seen[2], (std::tuple{true, false, Value(false)}));
  EXPECT_EQ(result.nextRuntimeState.value(keys::chartSuppressSideEffects), Value(false));

  chart.failWhenActive = true;
  // Failing only on active events lets the pre-pass through, so the error comes from the walk,
  // when the step has already done part of its work. It must reach the caller, and the caller's
  // state must show nothing of that work.
  EXPECT_THROW(service.executeBacktestStep(plan, false, state, kT0), Error);
  EXPECT_EQ(state, js(R"({"_chart.visual.suppressSideEffects":false,"chart.visual.forceRefresh":true})"));
}

// Several event-driven chart nodes, some in a row and one after another
// kind of node: each sees the switch on in the pre-pass and off in the
// walk, the state's as the caller had it in both, and the step leaves the
// state's as the caller had it.
TEST_F(BlueprintRuntimeServiceTest, EveryPrepassChartNodeSeesTheSwitchOnAndTheStepLeavesItAsItWas) {
  RecordingChart chart;
  BlueprintRuntimeService service(gateway_, chart, clock_);
  const auto plan =
      compile(test::document({node("bar", "event.on_bar", js(R"({"timeframe":"1m"})")), node("cnt", "state.counter"),
                              node("t1", "chart.tables"), node("t2", "chart.tables"),
                              node("price", "market.last_price"), node("t3", "chart.tables")},
                             {eventWire("e1", "bar", "out", "cnt"), eventWire("e2", "cnt", "eventOut", "t1"),
                              eventWire("e3", "cnt", "eventOut", "t2"), eventWire("e4", "cnt", "eventOut", "t3")}));
  // In the first case the key is absent, which reads as null during the evaluations and must be
  // absent afterwards, not present with a false. The second case holds an explicit false, which
  // must stay.
  const struct {
    const char* state;
    Value stateHolds;
  } cases[] = {{R"({})", Value()}, {R"({"_chart.visual.suppressSideEffects":false})", Value(false)}};
  for (const auto& c : cases) {
    chart.seen.clear();
    const Value state = js(c.state);
    const auto result = service.executeBacktestStep(plan, false, state, kT0);
    // Three tables, each evaluated once in the pre-pass and once in the walk. There is no third
    // round because the state asks for no forced refresh.
    ASSERT_EQ(chart.seen.size(), 6u) << c.state;
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(chart.seen[i], (std::tuple{false, true, c.stateHolds})) << c.state << " " << i;
    for (size_t i = 3; i < 6; ++i)
      EXPECT_EQ(chart.seen[i], (std::tuple{true, false, c.stateHolds})) << c.state << " " << i;
    // The state's size is 0 in the first case and 1 in the second, so it tells whether the caller
    // had the key.
    EXPECT_EQ(result.nextRuntimeState.contains(keys::chartSuppressSideEffects), state.size() > 0) << c.state;
    EXPECT_EQ(result.nextRuntimeState.value(keys::chartSuppressSideEffects), c.stateHolds) << c.state;
  }
}

TEST_F(BlueprintRuntimeServiceTest, AStepsResultAndNextStateRoundTripThroughJson) {
  const auto plan = compile(smallDocument());
  Value state = Value::map();
  for (qint64 at : {kT0, kT0 + 60'000}) {
    const auto result = step(plan, QStringLiteral("paper"), state, at);
    const QByteArray text = json::write(result.toJson());
    const json::ParseResult parsed = json::parse(text);
    ASSERT_TRUE(parsed.ok());
    // Written, read and written again, the text must be the same byte for byte, so a field lost or
    // changed in type on the way shows up.
    EXPECT_EQ(json::write(BlueprintRuntimeExecuteResult::fromJson(parsed.value).toJson()), text);
    // The next step runs as well from the state read back from JSON.
    state = BlueprintRuntimeExecuteResult::fromJson(parsed.value).nextRuntimeState;
  }
  // The bar's bucket is the minute number of the last step, 28'333'335, one more than kT0's. It
  // was written by a step whose input state had been through JSON.
  EXPECT_EQ(state.value(keys::eventBarLastBucket("bar", "bar", "1m")), Value((kT0 + 60'000) / 60'000));
}

TEST(BlueprintRuntimeInputsTest, CollectsWiredValuesAndTypeDefaults) {
  const auto schema = BlueprintNodeCatalog::instance().schemaById(QStringLiteral("strategy.entry"));
  ASSERT_TRUE(schema);
  const Value outputs = js(R"({"r1":{"intent":{"k":1}},"r2":{"other":2},"r3":{"intent":{"k":3}},
                              "c1":{"flag":true},"c2":{"flag":null}})");
  // riskInputs collects the values of several wires in wire order: r2 has no intent output, so it
  // adds nothing and leaves no gap. The port when holds one value, so the later of its two wires
  // decides, here with a null.
  const BlueprintConnectionList wires{wire("a", "r1", "intent", "O", "riskInputs"),
                                      wire("b", "r2", "intent", "O", "riskInputs"),
                                      wire("c", "r3", "intent", "O", "riskInputs"),
                                      wire("d", "c1", "flag", "O", "when"), wire("e", "c2", "flag", "O", "when")};
  const Value inputs = BlueprintRuntimeService::collectNodeInputs(wires, outputs, *schema);
  // A prepared node's entry gives the very same map, key order included:
  // with a port of several values, with one value per port (the template),
  // and with a source that does not answer.
  const BlueprintConnectionList single{wire("f", "r1", "intent", "O", "signal"), wire("d", "c1", "flag", "O", "when"),
                                       wire("e", "c2", "flag", "O", "when")};
  const BlueprintConnectionList missing{wire("d", "c1", "flag", "O", "when"), wire("g", "r2", "intent", "O", "signal")};
  for (const BlueprintConnectionList* set : {&wires, &single, &missing}) {
    const Value plain = BlueprintRuntimeService::collectNodeInputs(*set, outputs, *schema);
    const RuntimeNodeEntry entry = RuntimeNodeEntry::make("O", nullptr, schema, *set);
    // Only the first set feeds a port that collects several values, and it alone gets no template.
    // Two wires into the single-valued when do not stand in the way of one, as the second set
    // shows.
    EXPECT_EQ(entry.inputsTemplate.has_value(), set != &wires);
    const Value prepared = BlueprintRuntimeService::collectNodeInputs(entry, outputs);
    EXPECT_EQ(json::write(prepared), json::write(plain));
  }
  EXPECT_EQ(inputs.value("riskInputs"), js(R"([{"k":1},{"k":3}])"));
  EXPECT_TRUE(inputs.contains("when") && inputs.value("when").isNull());  // a wired null stays null
  // A port is listed once however many wires reach it, in the order the wires first name it.
  EXPECT_EQ(inputs.value("__connectedPorts"), js(R"(["riskInputs","when"])"));
  EXPECT_EQ(inputs.value("symbol"), Value("BTCUSDT"));

  const auto sma = BlueprintNodeCatalog::instance().schemaById(QStringLiteral("indicator.sma"));
  const Value unwired = BlueprintRuntimeService::collectNodeInputs({}, Value::map(), *sma);
  EXPECT_TRUE(deepEquals(unwired.value("series"), js("[100.0,101.0,102.0]")));
  // Without wires the key is left out altogether, not set to an empty list.
  EXPECT_FALSE(unwired.contains("__connectedPorts"));
  // A prepared node's default series is its own in each step.
  const RuntimeNodeEntry entry = RuntimeNodeEntry::make("s", nullptr, sma, {});
  const Value first = BlueprintRuntimeService::collectNodeInputs(entry, Value::map());
  EXPECT_EQ(json::write(first), json::write(unwired));
  // This compares identity, not contents: two collections from the same entry give equal series
  // that must be separate arrays.
  EXPECT_FALSE(first.value("series").sameRef(BlueprintRuntimeService::collectNodeInputs(entry, Value::map()).value("series")));
}

}  // namespace
}  // namespace kw::runtime
