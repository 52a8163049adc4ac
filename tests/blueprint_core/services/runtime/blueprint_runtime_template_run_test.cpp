// The built-in templates stepped bar by bar over seeded 15-minute candles as
// the backtest host drives them: no error, the same results on a second run,
// and no step reads a bar after its own.
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_test_fixture.h"
#include "blueprint_core/services/templates/template_test_support.h"
#include "support/blueprint/backtest_candle_generator.h"

#include <algorithm>

namespace kw::test {
namespace {

namespace keys = runtime::keys;

const QString kSymbol = QStringLiteral("BTCUSDT");

// The template with every timeframe it names set to `timeframe`, so its
// market reads and bar events run on candles aggregated from the base bars.
Value retimed(const Value& v, const QString& timeframe) {
  if (v.isList()) {
    ValueList out;
    for (const Value& item : v.asList()) out.push_back(retimed(item, timeframe));
    return Value(std::move(out));
  }
  if (!v.isMap()) return v;
  Value out = Value::map();
  const bool timeframeParameter = v.value(QStringLiteral("paramKey")) == Value(QStringLiteral("timeframe"));
  for (const auto& [key, item] : v.asMap()) {
    const bool names = (key == QStringLiteral("timeframe") || key == QStringLiteral("interval") ||
                        (timeframeParameter && key == QStringLiteral("value"))) &&
                       item.isString();
    out.insert(key, names ? Value(timeframe) : retimed(item, timeframe));
  }
  return out;
}

runtime::CompiledBlueprintPtr templatePlan(const char* templateId, const QString& timeframe) {
  BlueprintDocumentPtr doc = buildTemplate(templateId);
  if (timeframe != QStringLiteral("15m")) doc = BlueprintDocument::fromJson(retimed(doc->toJson(), timeframe));
  return compilePlan(doc);
}

// A step's state without what the host seeded and the run-local caches of
// whole host series: what the strategy itself carries to the next bar.
Value strategyState(const Value& state, const Value& seeded) {
  Value out = Value::map();
  for (const auto& [key, v] : state.asMap()) {
    if (seeded.contains(key) || key.startsWith(keys::runtimeBundlePrefix) ||
        key.startsWith(QStringLiteral("runtime.backtest.timeline.")) || key == keys::backtestIndex)
      continue;
    out.insert(key, v);
  }
  return out;
}

struct TemplateRunCase {
  const char* templateId;
  const char* timeframe;
};
void PrintTo(const TemplateRunCase& c, std::ostream* os) { *os << c.templateId << "@" << c.timeframe; }

const TemplateRunCase kTemplateRunCases[] = {
    {"tpl_demo_grid_trading", "15m"},         {"tpl_simple_trend_trading", "15m"},
    {"tpl_demo_martingale", "15m"},           {"tpl_range_oscillation_trading", "15m"},
    {"tpl_breakout_trading", "15m"},          {"tpl_demo_grid_trading", "1h"},
    {"tpl_simple_trend_trading", "1h"},       {"tpl_demo_martingale", "1h"},
    {"tpl_range_oscillation_trading", "1h"},  {"tpl_breakout_trading", "1h"},
};

// Steps a plan bar by bar: "backtest.index" set before each step at the
// bar's time, the next state carried on as the backtest worker does.
class BacktestRun {
 public:
  BacktestRun(runtime::BlueprintRuntimeService& service, runtime::CompiledBlueprintPtr plan,
              const BacktestCandles& candles)
      : service_(service), plan_(std::move(plan)), candles_(candles) {
    BacktestCandleGenerator::seedState(seeded_, kSymbol, candles);
    state_ = seeded_;
  }
  runtime::BlueprintRuntimeExecuteResult step(qint64 bar, bool trace = true) {
    state_.insert(keys::backtestIndex, bar);
    auto result = service_.executeBacktestStep(plan_, trace, std::move(state_), candles_.time[static_cast<size_t>(bar)]);
    state_ = result.nextRuntimeState;
    return result;
  }
  const Value& seeded() const { return seeded_; }

 private:
  runtime::BlueprintRuntimeService& service_;
  runtime::CompiledBlueprintPtr plan_;
  const BacktestCandles& candles_;
  Value seeded_ = Value::map();
  Value state_;
};

// A step's result without the trace timings, which vary from run to run.
Value comparable(runtime::BlueprintRuntimeExecuteResult result) {
  for (auto& trace : result.nodeTraces) trace.elapsedUs = 0;
  return result.toJson(false);
}

QStringList errorsOf(const runtime::BlueprintRuntimeExecuteResult& result) {
  QStringList out;
  for (const auto& d : result.diagnostics)
    if (d.level == QStringLiteral("ERROR")) out << d.message;
  return out;
}

class TemplateBacktestRunTest : public RuntimeNodeTest, public ::testing::WithParamInterface<TemplateRunCase> {
 protected:
  // Past every template's longest window (260 bars); a step with traces
  // takes milliseconds in the dev build, so the span stays short.
  static constexpr size_t kBars = 320;
};

TEST_P(TemplateBacktestRunTest, StepsWithoutErrorAndRepeatsExactly) {
  const TemplateRunCase& c = GetParam();
  const BacktestCandles candles = BacktestCandleGenerator::generate(kBars, 42);
  const auto plan = templatePlan(c.templateId, QString::fromUtf8(c.timeframe));
  // A second service, so no prepared plan or cache is shared between the runs.
  runtime::BlueprintRuntimeService other{gateway_, chart_, clock_};
  BacktestRun first(service_, plan, candles);
  BacktestRun second(other, plan, candles);
  int triggered = 0;
  for (qint64 bar = 0; bar < static_cast<qint64>(kBars); ++bar) {
    // Traces cost more than the step itself here: every 32nd bar and the last.
    const bool trace = bar % 32 == 0 || bar + 1 == static_cast<qint64>(kBars);
    const auto a = first.step(bar, trace);
    const auto b = second.step(bar, trace);
    ASSERT_EQ(errorsOf(a), QStringList{}) << "bar " << bar;
    ASSERT_EQ(comparable(a), comparable(b)) << "bar " << bar;
    ASSERT_EQ(strategyState(a.nextRuntimeState, first.seeded()), strategyState(b.nextRuntimeState, second.seeded()))
        << "bar " << bar;
    triggered += a.trigger != QStringLiteral("NoTrigger");
  }
  // The bar-close event drives every template: it fires once per bar of the
  // template's timeframe.
  EXPECT_GE(triggered, c.timeframe == std::string("15m") ? int(kBars) - 1 : int(kBars / 4) - 1);
  // Only each service's preparation resolves the context; no step asks.
  EXPECT_EQ(gateway_.operations(), (std::vector<QString>{"resolveContext", "resolveContext"}));
}

TEST_P(TemplateBacktestRunTest, LaterBarsDoNotChangeAnEarlierStep) {
  const TemplateRunCase& c = GetParam();
  constexpr size_t kSpan = 320;
  const BacktestCandles candles = BacktestCandleGenerator::generate(kSpan, 9);
  const auto plan = templatePlan(c.templateId, QString::fromUtf8(c.timeframe));
  const std::vector<qint64> checked{0, 5, 263, 319};
  std::vector<std::pair<Value, Value>> original;
  {
    BacktestRun run(service_, plan, candles);
    for (qint64 bar = 0; bar <= checked.back(); ++bar) {
      const bool checkedBar = std::find(checked.begin(), checked.end(), bar) != checked.end();
      auto result = run.step(bar, checkedBar);
      if (checkedBar)
        original.emplace_back(comparable(result), strategyState(result.nextRuntimeState, run.seeded()));
    }
  }
  for (size_t k = 0; k < checked.size(); ++k) {
    const qint64 i = checked[k];
    // An order decided at bar i fills on bar i + 1 (its open, or its range for
    // a limit): that execution bar is the fill rule's, so the change starts
    // one bar later.
    BacktestCandles changed = candles;
    for (size_t j = static_cast<size_t>(i) + 2; j < kSpan; ++j)
      for (RealSeries* s : {&changed.open, &changed.high, &changed.low, &changed.close, &changed.volume})
        (*s)[j] *= 1.5;
    runtime::BlueprintRuntimeService fresh{gateway_, chart_, clock_};
    BacktestRun run(fresh, plan, changed);
    runtime::BlueprintRuntimeExecuteResult last;
    for (qint64 bar = 0; bar <= i; ++bar) last = run.step(bar, bar == i);
    EXPECT_EQ(comparable(last), original[k].first) << "bar " << i;
    EXPECT_EQ(strategyState(last.nextRuntimeState, run.seeded()), original[k].second) << "bar " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(BuiltIns, TemplateBacktestRunTest, ::testing::ValuesIn(kTemplateRunCases));

}  // namespace
}  // namespace kw::test
