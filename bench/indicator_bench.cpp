// The 33 indicator nodes over a 1,500-bar candle bundle with their catalog
// default parameters, evaluated as the runtime does it (through the
// registry, with a runtime state that carries over). "ns_per_value" is the
// time per output value: per bar for the nodes whose outputs are series, per
// evaluation for the ones that output single numbers.
//
// The IndicatorVsLoop runs time the standard nodes beside a plain loop of the
// same formula on a std::vector, interleaved in the same run, and report the
// ratio node / loop. For the nodes that output one number from a short
// window (ATR, Williams %R, CCI, Aroon, momentum, ROC, the stochastic) the
// formula itself takes a few nanoseconds, so there the ratio mostly shows
// the fixed cost of a node evaluation: input lookup and the output map. Those
// that are kernels of one series (all but the stochastic) are timed in the
// engine's own step: a plan of a candle node and 32 copies of the node wired
// to its "series", stepped bar by bar as an untraced backtest runs it, beside
// the same plan without the copies; the difference per node step is all the
// node costs a step (its "series" read by key from the candle node's output,
// its prepared evaluator refilling the output map the run keeps for it,
// which its slot's readers then read where it is kept, and the engine's
// work around every node). IndicatorCallVsLoop times the node's own part of
// that alone: the source's outputs read from its output slot, the wired port
// found there at the place it held last, the "series" input read by key
// through the plan entry's input template (its slot found by the key's hash,
// and the wire there), the prepared evaluator, and the output moved into the
// node's slot, the last one released first.
#include "blueprint_core/indicators/indicator_node_evaluator.h"
#include "blueprint_core/indicators/indicator_registry.h"
#include "blueprint_core/indicators/indicator_utils.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/runtime/backtest/blueprint_backtest_runtime_gateway.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_inputs.h"
#include "blueprint_core/services/runtime/runtime_graph_context.h"
#include "blueprint_core/services/templates/template_graph_builder.h"
#include "foundation/scheduler.h"
#include "foundation/value.h"
#include "foundation/vector_state.h"
#include "support/blueprint/backtest_candle_generator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using kw::RealSeries;
using kw::Value;

constexpr size_t kBars = 1500;

struct Market {
  RealSeries open, high, low, close, volume;
  Value inputs;
  // A candle node's outputs, as its output slot holds them: the closes
  // under "series", each field and the bundle.
  Value candleOutputs;
};

// A seeded random walk with highs and lows around each close.
const Market& market() {
  static const Market m = [] {
    Market out;
    std::mt19937_64 random(1500);
    std::normal_distribution<double> step(0.0, 0.8);
    std::exponential_distribution<double> wick(2.0);
    std::uniform_real_distribution<double> size(10.0, 500.0);
    double close = 20000.0;
    for (size_t i = 0; i < kBars; ++i) {
      const double previous = close;
      close += step(random);
      out.open.push_back(previous);
      out.close.push_back(close);
      out.high.push_back(std::max(previous, close) + wick(random));
      out.low.push_back(std::min(previous, close) - wick(random));
      out.volume.push_back(size(random));
    }
    const Value bundle = Value::object({{"open", Value(out.open)},
                                        {"high", Value(out.high)},
                                        {"low", Value(out.low)},
                                        {"close", Value(out.close)},
                                        {"volume", Value(out.volume)}});
    out.inputs = Value::object({{"series", bundle}});
    out.candleOutputs = Value::object({{"series", Value(out.close)},
                                       {"open", bundle.value(QStringLiteral("open"))},
                                       {"high", bundle.value(QStringLiteral("high"))},
                                       {"low", bundle.value(QStringLiteral("low"))},
                                       {"close", bundle.value(QStringLiteral("close"))},
                                       {"volume", bundle.value(QStringLiteral("volume"))},
                                       {"ohlcv", bundle}});
    return out;
  }();
  return m;
}

// Output values of one evaluation: the series length when an output is a
// series value, else 1.
double outputValues(const Value& out) {
  for (const auto& [key, value] : out.asMap()) {
    if (value.isMap()) return static_cast<double>(value.value(QStringLiteral("series")).size());
  }
  return 1.0;
}

// A node as the editor places it: every parameter at its default.
Value defaultParams(const QString& schemaId) {
  Value params = Value::map();
  if (const kw::BlueprintNodeSchemaPtr schema = kw::BlueprintNodeCatalog::instance().schemaById(schemaId)) {
    for (const kw::BlueprintParamSchemaPtr& param : schema->params) params.insert(param->key, param->defaultValue);
  }
  return params;
}

struct Node {
  explicit Node(const char* id) : schemaId(QString::fromUtf8(id)), params(defaultParams(schemaId)) {}

  QString schemaId;
  QString nodeId = QStringLiteral("bench");
  Value params;
  Value state = Value::map();

  Value evaluate() {
    return *kw::BlueprintIndicatorRegistry::evaluateNode(schemaId, nodeId, params, market().inputs, state);
  }
};

// The inputs of a plan entry read by key from its sources' outputs, as the
// runtime reads them in a step whose sources all answer: a key's slot in
// the entry's input template (where the caller found it last, else found
// by its hash), and the value of the wire that goes there (an unwired port
// reads the template's default).
class SourceRead final : public kw::runtime::RuntimeNodeInputs {
 public:
  SourceRead(const kw::runtime::RuntimeNodeEntry& entry, const std::vector<const Value*>& values,
             const Value& outputsById)
      : entry_(entry), values_(values), outputsById_(outputsById) {
    setWiring(&*entry.inputsTemplate, entry.templateWires.data(), &values);
  }
  const Value& get(const kw::Key& key) const override {
    static const Value none;
    const kw::ValueMap& templ = *entry_.inputsTemplate;
    const auto it = templ.find(key.text(), key.hash());
    return it == templ.end() ? none : atSlot(static_cast<size_t>(it - templ.begin()));
  }
  const Value& getPlaced(const kw::Key& key, Place& place) const override {
    const kw::ValueMap& templ = *entry_.inputsTemplate;
    if (place.text && place.index < templ.size() && templ.nth(place.index)->first.constData() == place.text)
      return atSlot(place.index);
    const auto it = templ.find(key.text(), key.hash());
    if (it == templ.end()) return get(key);
    place = {static_cast<std::uint32_t>(it - templ.begin()), it->first.constData()};
    return atSlot(place.index);
  }
  const Value& map() const override {
    if (!whole_) whole_ = kw::runtime::BlueprintRuntimeService::collectNodeInputs(entry_, outputsById_, nullptr);
    return *whole_;
  }

 private:
  const Value& atSlot(size_t slot) const {
    const int wire = entry_.templateWires[slot];
    return wire >= 0 ? *values_[static_cast<size_t>(wire)] : entry_.inputsTemplate->nth(slot)->second;
  }

  const kw::runtime::RuntimeNodeEntry& entry_;
  const std::vector<const Value*>& values_;
  const Value& outputsById_;
  mutable std::optional<Value> whole_;
};

// A kernel node of a prepared plan, its "series" wired to a candle node's
// "series", as an untraced backtest step evaluates it (see the header); any
// other node as the registry evaluates it.
struct PreparedNode : Node {
  explicit PreparedNode(const char* id)
      : Node(id), prepared(kw::BlueprintIndicatorNodeEvaluator::create(schemaId, nodeId, params)) {
    const kw::BlueprintConnection wire{QStringLiteral("w"), QStringLiteral("candles"), QStringLiteral("series"), nodeId,
                                       QStringLiteral("series")};
    entry =
        kw::runtime::RuntimeNodeEntry::make(nodeId, kw::BlueprintNodeInstance::create(nodeId, schemaId, {}, {}, params),
                                            kw::BlueprintNodeCatalog::instance().schemaById(schemaId), {wire});
    outputsById = Value::object({{"candles", market().candleOutputs}});
    slots = {market().candleOutputs, Value()};
  }

  std::shared_ptr<kw::BlueprintIndicatorNodeEvaluator> prepared;
  kw::runtime::RuntimeNodeEntry entry;
  Value outputsById;
  // The step's output slots: the candle node's, then this node's.
  std::vector<Value> slots;
  Value kept;
  // Where the wire's port stood in its source's map the last time, and the
  // map's own key there.
  QString seenKey;
  size_t seenAt = 0;
  std::vector<const Value*> values;

  // The wire's value in the candle node's outputs, found at the place it
  // held last (the key the very text seen there), else by its hash.
  const Value* wired() {
    const Value& source = slots[0];
    if (!source.isMap()) return nullptr;
    const kw::ValueMap& ports = source.asMap();
    if (seenAt < ports.size()) {
      const auto at = ports.nth(seenAt);
      if (at->first.constData() == seenKey.constData() && at->first.size() == seenKey.size() && !seenKey.isNull())
        return &at->second;
    }
    const kw::BlueprintConnection& wire = entry.incomingData.front();
    const auto it = ports.find(wire.fromPortKey, entry.wireInputs.front().portHash);
    if (it == ports.end()) return nullptr;
    seenKey = it->first;
    seenAt = static_cast<size_t>(it - ports.begin());
    return &it->second;
  }

  // Evaluates the node into its output slot.
  const Value& step() {
    // The node's earlier output is let go of before it is evaluated again.
    Value& slot = slots[1];
    slot = Value();
    if (prepared->form() != kw::BlueprintIndicatorNodeEvaluator::Form::kernel) return slot = Node::evaluate();
    values.clear();
    const Value* value = wired();
    if (!value) return slot = prepared->evaluate(market().inputs, state, &kept);
    values.push_back(value);
    const SourceRead read(entry, values, outputsById);
    slot = prepared->evaluate(Value(), state, &kept, &read);
    return slot;
  }

  Value evaluate() { return step(); }
};

void BM_Indicator(benchmark::State& state, const char* schemaId) {
  Node node(schemaId);
  double values = outputValues(node.evaluate());
  for (auto _ : state) {
    Value out = node.evaluate();
    benchmark::DoNotOptimize(out);
  }
  state.counters["ns_per_value"] =
      benchmark::Counter(values, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// --- the plain loops: the same formulas, written out on std::vector ----------

using Clock = std::chrono::steady_clock;
using Bands = std::array<RealSeries, 3>;

// Keeps every output of a plain loop alive, so no part of it is optimised
// away.
void consume(double v) { benchmark::DoNotOptimize(v); }
void consume(RealSeries& v) {
  benchmark::DoNotOptimize(v.data());
  benchmark::ClobberMemory();
}
void consume(Bands& v) {
  for (RealSeries& s : v) benchmark::DoNotOptimize(s.data());
  benchmark::ClobberMemory();
}

RealSeries loopSma(const RealSeries& x, size_t p) {
  RealSeries out(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const size_t n = std::min(p, i + 1);
    double sum = 0.0;
    for (size_t k = i + 1 - n; k <= i; ++k) sum += x[k];
    out[i] = sum / static_cast<double>(n);
  }
  return out;
}

RealSeries loopStddev(const RealSeries& x, size_t p) {
  RealSeries out(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const size_t n = std::min(p, i + 1);
    double sum = 0.0;
    for (size_t k = i + 1 - n; k <= i; ++k) sum += x[k];
    const double mean = sum / static_cast<double>(n);
    double squares = 0.0;
    for (size_t k = i + 1 - n; k <= i; ++k) squares += (x[k] - mean) * (x[k] - mean);
    out[i] = std::sqrt(squares / static_cast<double>(n));
  }
  return out;
}

RealSeries loopEma(const RealSeries& x, int p) {
  RealSeries out(x.size());
  const double a = 2.0 / (p + 1.0);
  out[0] = x[0];
  for (size_t i = 1; i < x.size(); ++i) out[i] = x[i] * a + out[i - 1] * (1.0 - a);
  return out;
}

RealSeries loopRsi() {
  const RealSeries& x = market().close;
  RealSeries out(x.size());
  out[0] = 50.0;
  for (size_t i = 1; i < x.size(); ++i) {
    const size_t n = std::min<size_t>(14, i);
    double gains = 0.0;
    double losses = 0.0;
    for (size_t k = i + 1 - n; k <= i; ++k) {
      const double d = x[k] - x[k - 1];
      if (d >= 0) {
        gains += d;
      } else {
        losses -= d;
      }
    }
    out[i] = losses <= 1e-7 ? 100.0 : 100.0 - 100.0 / ((gains / n) / (losses / n) + 1.0);
  }
  return out;
}

Bands loopMacd() {
  const RealSeries& x = market().close;
  const RealSeries fast = loopEma(x, 12);
  const RealSeries slow = loopEma(x, 26);
  RealSeries macd(x.size());
  for (size_t i = 0; i < x.size(); ++i) macd[i] = fast[i] - slow[i];
  RealSeries signal = loopEma(macd, 9);
  RealSeries hist(x.size());
  for (size_t i = 0; i < x.size(); ++i) hist[i] = macd[i] - signal[i];
  return {std::move(macd), std::move(signal), std::move(hist)};
}

Bands loopBollinger() {
  const RealSeries& x = market().close;
  RealSeries middle = loopSma(x, 20);
  const RealSeries deviation = loopStddev(x, 20);
  RealSeries upper(x.size()), lower(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    upper[i] = middle[i] + 2.0 * deviation[i];
    lower[i] = middle[i] - 2.0 * deviation[i];
  }
  return {std::move(upper), std::move(middle), std::move(lower)};
}

// The stochastic keeps its %K and %D histories between evaluations, as the
// node does in the runtime state.
struct LoopStoch {
  RealSeries kHistory, dHistory;
  static double meanOfLast(const RealSeries& h, size_t p) {
    const size_t n = std::min(p, h.size());
    double sum = 0.0;
    for (size_t k = h.size() - n; k < h.size(); ++k) sum += h[k];
    return sum / static_cast<double>(n);
  }
  static void push(RealSeries& h, double v) {
    h.push_back(v);
    if (h.size() > 400) h.erase(h.begin(), h.end() - 400);
  }
  double operator()() {
    const RealSeries& x = market().close;
    double hh = x[x.size() - 14];
    double ll = hh;
    for (size_t k = x.size() - 14; k < x.size(); ++k) {
      hh = std::max(hh, x[k]);
      ll = std::min(ll, x[k]);
    }
    const double raw = hh - ll > 1e-7 ? std::clamp((x.back() - ll) / (hh - ll) * 100.0, 0.0, 100.0) : 50.0;
    push(kHistory, raw);
    const double k = std::clamp(meanOfLast(kHistory, 3), 0.0, 100.0);
    push(dHistory, k);
    return std::clamp(meanOfLast(dHistory, 3), 0.0, 100.0);
  }
};

double loopWilliamsR() {
  const RealSeries& x = market().close;
  double hh = x[x.size() - 14];
  double ll = hh;
  for (size_t k = x.size() - 14; k < x.size(); ++k) {
    hh = std::max(hh, x[k]);
    ll = std::min(ll, x[k]);
  }
  const double range = hh - ll;
  return std::abs(range) <= 1e-7 ? 0.0 : std::clamp((hh - x.back()) / range * -100.0, -100.0, 0.0);
}

double loopCci() {
  const RealSeries& x = market().close;
  double sum = 0.0;
  for (size_t k = x.size() - 20; k < x.size(); ++k) sum += x[k];
  const double mean = sum / 20.0;
  double deviation = 0.0;
  for (size_t k = x.size() - 20; k < x.size(); ++k) deviation += std::abs(x[k] - mean);
  const double md = deviation / 20.0 * 0.015;
  return std::abs(md) > 1e-7 ? (x.back() - mean) / md : 0.0;
}

double loopAtr() {
  const RealSeries& x = market().close;
  double sum = 0.0;
  for (size_t k = x.size() - 14; k < x.size(); ++k) sum += std::abs(x[k] - x[k - 1]);
  return sum / 14.0;
}

double loopAdx() {
  const Market& m = market();
  const size_t bars = m.close.size();
  const double n = 14.0;
  std::vector<double> tr(bars - 1), plus(bars - 1), minus(bars - 1);
  for (size_t i = 1; i < bars; ++i) {
    const double up = m.high[i] - m.high[i - 1];
    const double down = m.low[i - 1] - m.low[i];
    plus[i - 1] = up > down && up > 0 ? up : 0.0;
    minus[i - 1] = down > up && down > 0 ? down : 0.0;
    tr[i - 1] =
        std::max({m.high[i] - m.low[i], std::abs(m.high[i] - m.close[i - 1]), std::abs(m.low[i] - m.close[i - 1])});
  }
  double sTr = 0, sPlus = 0, sMinus = 0;
  for (size_t j = 0; j < 14; ++j) {
    sTr += tr[j];
    sPlus += plus[j];
    sMinus += minus[j];
  }
  std::vector<double> dx;
  dx.reserve(tr.size());
  for (size_t j = 13; j < tr.size(); ++j) {
    if (j > 13) {
      sTr = sTr - sTr / n + tr[j];
      sPlus = sPlus - sPlus / n + plus[j];
      sMinus = sMinus - sMinus / n + minus[j];
    }
    const double pdi = 100.0 * sPlus / sTr;
    const double mdi = 100.0 * sMinus / sTr;
    dx.push_back(pdi + mdi <= 1e-7 ? 0.0 : 100.0 * std::abs(pdi - mdi) / (pdi + mdi));
  }
  double adx = 0.0;
  for (size_t j = 0; j < 14; ++j) adx += dx[j];
  adx /= n;
  for (size_t j = 14; j < dx.size(); ++j) adx = (adx * (n - 1.0) + dx[j]) / n;
  return adx;
}

double loopAroon() {
  const RealSeries& x = market().close;
  const size_t start = x.size() - 25;
  size_t high = 0, low = 0;
  for (size_t k = 1; k < 25; ++k) {
    if (x[start + k] >= x[start + high]) high = k;
    if (x[start + k] <= x[start + low]) low = k;
  }
  return 100.0 * (high + 1) / 25.0 - 100.0 * (low + 1) / 25.0;
}

double loopMomentum() {
  const RealSeries& x = market().close;
  return x.back() - x[x.size() - 11];
}

double loopRoc() {
  const RealSeries& x = market().close;
  const double base = x[x.size() - 13];
  return std::abs(base) <= 1e-7 ? 0.0 : (x.back() - base) / base * 100.0;
}

// Times the node and its plain loop in alternating batches of the same run.
template <typename Plain>
void compareWithLoop(benchmark::State& state, const char* schemaId, Plain& plain) {
  constexpr int kBatch = 8;
  PreparedNode node(schemaId);
  const double values = outputValues(node.evaluate());
  double nodeNs = 0.0;
  double loopNs = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      const Value& slot = node.step();
      benchmark::DoNotOptimize(slot);
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      auto result = plain();
      consume(result);
    }
    const auto t2 = Clock::now();
    nodeNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    loopNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const double outputs = static_cast<double>(state.iterations()) * kBatch * values;
  state.counters["node_ns_per_value"] = nodeNs / outputs;
  state.counters["loop_ns_per_value"] = loopNs / outputs;
  state.counters["ratio"] = nodeNs / loopNs;
}

// The standard deviation has no node of its own (the Bollinger node uses
// it): the routine against its loop.
void BM_StddevVsLoop(benchmark::State& state) {
  const RealSeries& x = market().close;
  double routineNs = 0.0;
  double loopNs = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    RealSeries a = kw::indicators::rollingStddevSeries(x, 20);
    consume(a);
    const auto t1 = Clock::now();
    RealSeries b = loopStddev(x, 20);
    consume(b);
    const auto t2 = Clock::now();
    routineNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    loopNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const double outputs = static_cast<double>(state.iterations()) * static_cast<double>(x.size());
  state.counters["node_ns_per_value"] = routineNs / outputs;
  state.counters["loop_ns_per_value"] = loopNs / outputs;
  state.counters["ratio"] = routineNs / loopNs;
}
BENCHMARK(BM_StddevVsLoop)->Name("IndicatorVsLoop/stddev");

// --- the kernels in the engine's own step -------------------------------------
//
// A plan of a candle node and kStepNodes copies of the node wired to its
// "series", stepped bar by bar as a backtest runs it, in batches beside the
// same plan without the copies and beside the plain loop. The difference per
// node step is all a node costs the step, the engine's work around every
// node included; "node_ns_per_value" of IndicatorVsLoop must not be below it.

constexpr int kStepNodes = 32;

kw::runtime::CompiledBlueprintPtr candlesPlan(const char* schemaId, int copies) {
  kw::detail::TemplateGraphBuilder b;
  b.addNode(QStringLiteral("bar"), QStringLiteral("event.on_bar_close"), {}, {}, Value::object({{"timeframe", "15m"}}));
  b.addNode(QStringLiteral("candles"), QStringLiteral("market.get_ohlcv"), {}, {},
            Value::object({{"limit", 260}, {"timeframe", "runtime"}}));
  for (int i = 0; i < copies; ++i) {
    const QString id = QStringLiteral("n%1").arg(i);
    b.addNode(id, QString::fromUtf8(schemaId), {}, {}, defaultParams(QString::fromUtf8(schemaId)));
    b.connectData(QStringLiteral("candles"), QStringLiteral("series"), id, QStringLiteral("series"));
  }
  kw::BlueprintCompilerService compiler(kw::BlueprintNodeCatalog::instance());
  auto result = compiler.compile(kw::detail::templateDocument(1, QStringLiteral("bench"), b, Value::map()));
  if (!result.ok) return nullptr;
  return std::make_shared<const kw::CompiledBlueprint>(*result.compiled);
}

// One plan stepped over seeded 15-minute candles from bar 300 on, starting
// again from there at the end.
struct SteppedPlan {
  SteppedPlan(kw::runtime::CompiledBlueprintPtr p, const kw::BacktestCandles& c, const Value& s)
      : plan(std::move(p)), candles(c), seeded(s), run(s.deepCopy()) {}

  void steps(int count) {
    for (int i = 0; i < count; ++i) {
      run.insert(kw::runtime::keys::backtestIndex, bar);
      auto result = service.executeBacktestStep(plan, false, std::move(run), candles.time[static_cast<size_t>(bar)]);
      run = std::move(result.nextRuntimeState);
      ++bar;
    }
  }
  // Outside the timed batches: a run at its last bars starts again.
  void rewindNear(qint64 bars) {
    if (bar + bars <= static_cast<qint64>(candles.time.size())) return;
    run = seeded.deepCopy();
    bar = kFirstBar;
  }

  static constexpr qint64 kFirstBar = 300;
  kw::runtime::CompiledBlueprintPtr plan;
  const kw::BacktestCandles& candles;
  const Value& seeded;
  Value run;
  qint64 bar = kFirstBar;
  kw::runtime::BlueprintBacktestRuntimeGateway gateway;
  kw::SystemClock clock;
  kw::runtime::BlueprintRuntimeChartStandIn chart;
  kw::runtime::BlueprintRuntimeService service{gateway, chart, clock};
};

// The stepped plans' seeded 15-minute candles, and a run's state seeded
// with them.
const kw::BacktestCandles& stepCandles() {
  static const kw::BacktestCandles candles = kw::BacktestCandleGenerator::generate(20000, 2024);
  return candles;
}
const Value& stepSeeded() {
  static const Value seeded = [] {
    Value s = Value::map();
    kw::BacktestCandleGenerator::seedState(s, QStringLiteral("BTCUSDT"), stepCandles());
    return s;
  }();
  return seeded;
}

template <typename Plain>
void compareInStep(benchmark::State& state, const char* schemaId, Plain& plain) {
  constexpr int kBatch = 8;
  const kw::BacktestCandles& candles = stepCandles();
  const Value& seeded = stepSeeded();
  const auto withNodes = candlesPlan(schemaId, kStepNodes);
  const auto without = candlesPlan(schemaId, 0);
  if (!withNodes || !without) {
    state.SkipWithError("the plan does not compile");
    return;
  }
  SteppedPlan a(withNodes, candles, seeded);
  SteppedPlan b(without, candles, seeded);
  double nodeNs = 0.0;
  double loopNs = 0.0;
  for (auto _ : state) {
    a.rewindNear(kBatch);
    b.rewindNear(kBatch);
    const auto t0 = Clock::now();
    a.steps(kBatch);
    const auto t1 = Clock::now();
    b.steps(kBatch);
    // The loop runs as a step's indicators do: on registers whose upper
    // halves a step's library calls left in use, cleared (see beginStep).
    kw::clearUpperVectorState();
    const auto t2 = Clock::now();
    for (int i = 0; i < kBatch * kStepNodes; ++i) {
      auto result = plain();
      consume(result);
    }
    const auto t3 = Clock::now();
    nodeNs += std::chrono::duration<double, std::nano>((t1 - t0) - (t2 - t1)).count();
    loopNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
  }
  const double outputs = static_cast<double>(state.iterations()) * kBatch * kStepNodes;
  state.counters["node_ns_per_value"] = nodeNs / outputs;
  state.counters["loop_ns_per_value"] = loopNs / outputs;
  state.counters["ratio"] = nodeNs / loopNs;
}

// For counting under callgrind: one plan alone (with the kStepNodes copies,
// or without them) stepped once an iteration. A node step's instructions are
// the two plans' difference over the same iterations, divided by the copies.
void BM_SteppedPlanAlone(benchmark::State& state, const char* schemaId, int copies) {
  const kw::BacktestCandles& candles = stepCandles();
  const Value& seeded = stepSeeded();
  const auto plan = candlesPlan(schemaId, copies);
  if (!plan) {
    state.SkipWithError("the plan does not compile");
    return;
  }
  SteppedPlan stepped(plan, candles, seeded);
  for (auto _ : state) {
    stepped.rewindNear(1);
    stepped.steps(1);
  }
}

const char* const kAllIndicators[] = {
    "indicator.sma",
    "indicator.ema",
    "indicator.rsi",
    "indicator.atr",
    "indicator.atr_median",
    "indicator.bb",
    "indicator.macd",
    "indicator.donchian",
    "indicator.adx",
    "indicator.vwap",
    "indicator.stoch",
    "indicator.stoch_rsi",
    "indicator.highest",
    "indicator.lowest",
    "indicator.ichimoku",
    "indicator.supertrend",
    "indicator.fibonacci",
    "indicator.cci",
    "indicator.chop",
    "indicator.williams_r",
    "indicator.parabolic_sar",
    "indicator.obv",
    "indicator.mfi",
    "indicator.volume",
    "indicator.keltner",
    "indicator.kama",
    "indicator.roc",
    "indicator.momentum",
    "indicator.smoothed_momentum",
    "indicator.aroon",
    "indicator.cmf",
    "indicator.pivot_points",
    "indicator.wavetrend",
};

template <typename Plain>
void registerComparison(const char* schemaId, Plain plain) {
  benchmark::RegisterBenchmark(
      (std::string("IndicatorVsLoop/") + schemaId).c_str(),
      [schemaId, plain](benchmark::State& state) mutable { compareWithLoop(state, schemaId, plain); });
}

// A kernel in the engine's step (IndicatorVsLoop) and its own call
// (IndicatorCallVsLoop), each against the loop.
template <typename Plain>
void registerKernelComparisons(const char* schemaId, Plain plain) {
  benchmark::RegisterBenchmark(
      (std::string("IndicatorVsLoop/") + schemaId).c_str(),
      [schemaId, plain](benchmark::State& state) mutable { compareInStep(state, schemaId, plain); });
  benchmark::RegisterBenchmark(
      (std::string("IndicatorCallVsLoop/") + schemaId).c_str(),
      [schemaId, plain](benchmark::State& state) mutable { compareWithLoop(state, schemaId, plain); });
  for (const int copies : {kStepNodes, 0}) {
    benchmark::RegisterBenchmark((std::string("IndicatorStepCount/") + schemaId + "/" + std::to_string(copies)).c_str(),
                                 BM_SteppedPlanAlone, schemaId, copies)
        ->Iterations(2000);
  }
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const char* id : kAllIndicators) {
    benchmark::RegisterBenchmark((std::string("Indicator/") + id).c_str(), BM_Indicator, id);
  }
  registerComparison("indicator.sma", [] { return loopSma(market().close, 20); });
  registerComparison("indicator.ema", [] { return loopEma(market().close, 21); });
  registerComparison("indicator.rsi", [] { return loopRsi(); });
  registerComparison("indicator.macd", [] { return loopMacd(); });
  registerComparison("indicator.bb", [] { return loopBollinger(); });
  registerComparison("indicator.stoch", LoopStoch{});
  registerComparison("indicator.adx", [] { return loopAdx(); });
  registerKernelComparisons("indicator.williams_r", [] { return loopWilliamsR(); });
  registerKernelComparisons("indicator.cci", [] { return loopCci(); });
  registerKernelComparisons("indicator.atr", [] { return loopAtr(); });
  registerKernelComparisons("indicator.aroon", [] { return loopAroon(); });
  registerKernelComparisons("indicator.momentum", [] { return loopMomentum(); });
  registerKernelComparisons("indicator.roc", [] { return loopRoc(); });
  return true;
}();

}  // namespace
