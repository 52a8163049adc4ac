#include "blueprint_core/indicators/indicator_node_evaluator.h"

#include "blueprint_core/indicators/indicator_registry.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/catalog_test_locale.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_inputs.h"
#include "support/blueprint/backtest_candle_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string_view>

namespace kw {
namespace {

using Form = BlueprintIndicatorNodeEvaluator::Form;

using Candles = BacktestCandles;

// The candle bundle of bars [begin, end), its newest close moved by `nudge`
// (a bar that is still forming).
Value bundle(const Candles& c, size_t begin, size_t end, double nudge) {
  auto part = [&](const RealSeries& s) { return RealSeries(s.begin() + begin, s.begin() + end); };
  RealSeries close = part(c.close);
  close.back() += nudge;
  RealSeries high = part(c.high);
  high.back() = std::max(high.back(), close.back());
  RealSeries low = part(c.low);
  low.back() = std::min(low.back(), close.back());
  const Value b = Value::object({{"open", Value(part(c.open))},
                                 {"high", Value(std::move(high))},
                                 {"low", Value(std::move(low))},
                                 {"close", Value(std::move(close))},
                                 {"volume", Value(part(c.volume))}});
  return Value::object({{"series", b}});
}

// A random walk from 100 in normal steps.
RealSeries normalWalk(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> step(0.0, 1.5);
  RealSeries out(n);
  double x = 100.0;
  for (double& v : out) v = x += step(random);
  return out;
}

class IndicatorNodeEvaluatorTest : public test::CatalogLocaleTest {
 protected:
  static std::vector<QString> indicatorIds() {
    std::vector<QString> ids;
    for (const BlueprintNodeSchemaPtr& schema : *BlueprintNodeCatalog::instance().schemas())
      if (schema->category == BlueprintNodeCategory::indicator) ids.push_back(schema->id);
    return ids;
  }
};

// Steps a window of bars through a prepared node and through the registry
// side by side and compares every output. The window fills, slides a bar at
// a time, jumps, and changes its newest bar several times within a bar; as
// the runtime does, state is put back to where the bar began before each
// later evaluation in it.
TEST_F(IndicatorNodeEvaluatorTest, PreparedNodesMatchTheRegistryBarByBar) {
  const Candles candles = BacktestCandleGenerator::generate(260, 2026);
  struct Case {
    const char* what;
    Value params;
    size_t window;
  };
  const std::vector<Case> cases{
      {"catalog defaults", Value::map(), 80},
      {"short period", Value::object({{"period", 3}}), 40},
      {"period beyond the window", Value::object({{"period", 60}}), 30},
  };
  const std::vector<QString> ids = indicatorIds();
  ASSERT_EQ(ids.size(), static_cast<size_t>(BlueprintIndicatorRegistry::kIndicatorCount));
  for (const Case& c : cases) {
    for (const QString& id : ids) {
      SCOPED_TRACE(id.toStdString() + ", " + c.what);
      const auto prepared = BlueprintIndicatorNodeEvaluator::create(id, "n1", c.params);
      ASSERT_NE(prepared, nullptr);
      Value fastState = Value::map();
      Value landedState = Value::map();
      int mismatches = 0;
      size_t end = 1;
      for (int bar = 0; end <= candles.close.size() && mismatches == 0; ++bar) {
        const size_t begin = end > c.window ? end - c.window : 0;
        const Value fastAtBar = fastState.deepCopy();
        const Value landedAtBar = landedState.deepCopy();
        for (double nudge : {0.6, -1.1, 0.0}) {
          fastState = fastAtBar.deepCopy();
          landedState = landedAtBar.deepCopy();
          const Value inputs = bundle(candles, begin, end, nudge);
          const Value want =
              *BlueprintIndicatorRegistry::evaluateNode(id, "n1", c.params, inputs, landedState);
          const Value got = prepared->evaluate(inputs, fastState);
          if (got != want) {
            ++mismatches;
            ADD_FAILURE() << "bar " << bar << " nudge " << nudge << "\n got " << got.debugString().toStdString()
                          << "\nwant " << want.debugString().toStdString();
            break;
          }
          EXPECT_EQ(fastState, landedState);
        }
        end += bar % 97 == 96 ? 3 : 1;  // now and then a gap of bars
      }
    }
  }
}

// Every output line {"value", "series"} of every indicator: its value is
// the series' last element to the bit, over random series with NaN holes,
// infinities, flat and short stretches.
TEST_F(IndicatorNodeEvaluatorTest, EveryLineValueIsTheLastElementOfItsSeries) {
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  std::mt19937_64 random(0x6c696e6573ULL);
  std::normal_distribution<double> step(0.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 19);
  std::uniform_int_distribution<size_t> lengths(1, 48);
  std::uniform_int_distribution<int> periods(2, 30);
  const auto hasLine = [](const Value& out) {
    return std::any_of(out.asMap().begin(), out.asMap().end(), [](const auto& entry) {
      return entry.second.isMap() && entry.second.contains(QStringLiteral("series"));
    });
  };
  std::vector<QString> ids;
  for (const QString& id : indicatorIds()) {
    Value state = Value::map();
    const Value probe = Value::object({{"series", Value(RealSeries{1, 2, 3})}});
    if (hasLine(*BlueprintIndicatorRegistry::evaluateNode(id, "n1", Value::map(), probe, state))) ids.push_back(id);
  }
  ASSERT_GE(ids.size(), 10u);
  int lines = 0;
  for (int round = 0; round < 10000; ++round) {
    RealSeries series(round % 10 == 0 ? 1 + round % 3 : lengths(random));
    double x = 100.0;
    for (double& v : series) {
      x += round % 5 == 4 ? 0.0 : step(random);
      const int p = round % 5 == 3 ? pick(random) : 19;
      v = p == 0 ? std::nan("") : p == 1 ? std::numeric_limits<double>::infinity() : p == 2 ? -x : x;
    }
    const Value inputs = Value::object({{"series", Value(series)}});
    const Value params = Value::object({{"period", periods(random)}});
    for (const QString& id : ids) {
      Value state = Value::map();
      const Value out = *BlueprintIndicatorRegistry::evaluateNode(id, "n1", params, inputs, state);
      for (const auto& [port, line] : out.asMap()) {
        if (!line.isMap() || !line.contains(QStringLiteral("series"))) continue;
        const RealSeries& whole = line.get(QStringLiteral("series")).asRealSeries();
        ASSERT_FALSE(whole.empty()) << id.toStdString();
        ++lines;
        ASSERT_EQ(bits(line.get(QStringLiteral("value")).toDouble()), bits(whole.back()))
            << id.toStdString() << "." << port.toStdString() << " round " << round;
      }
    }
  }
  EXPECT_GT(lines, 10000);
}

// A random walk in steps of a quarter, so that ties and flat stretches occur.
RealSeries randomWalk(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> move(-4, 4);
  RealSeries out;
  double price = 250.0;
  for (size_t i = 0; i < n; ++i) {
    price += 0.25 * move(random) + (i % 50 < 3 ? 0.0 : 0.01 * (i % 7));
    out.push_back(std::round(price * 1e6) / 1e6);
  }
  return out;
}

// The inputs a node sees over a run: a history growing bar by bar, then by
// several bars at once, cut back by its newest bar and that bar changed, a
// window sliding bar by bar with its newest bar changing within the bar,
// the same series handed again, an equal new one, and a jump elsewhere.
std::vector<Value> runInputs(const RealSeries& walk) {
  std::vector<Value> out;
  auto add = [&](size_t begin, size_t end, double nudge) {
    RealSeries s(walk.begin() + static_cast<ptrdiff_t>(begin), walk.begin() + static_cast<ptrdiff_t>(end));
    s.back() += nudge;
    out.push_back(Value::object({{"series", Value(std::move(s))}}));
  };
  for (size_t end = 1; end <= 400; ++end) add(0, end, 0.0);
  for (size_t end = 407; end <= 470; end += 7) add(0, end, 0.0);
  add(0, 469, 0.0);
  add(0, 469, 0.5);
  for (size_t begin = 1; begin <= 200; ++begin) {
    add(begin, begin + 470, 0.75);
    add(begin, begin + 470, 0.0);
  }
  out.push_back(out.back());
  add(200, 670, 0.0);
  add(520, 990, 0.0);
  return out;
}

// The nodes that keep their output series, and parameters at `period` (the
// MACD node's three periods around it).
const char* const kSeriesNodes[] = {"indicator.sma",      "indicator.rsi", "indicator.vwap", "indicator.bb",
                                    "indicator.donchian", "indicator.ema", "indicator.macd", "indicator.keltner",
                                    "indicator.kama", "indicator.supertrend"};

Value seriesParams(const char* id, int period) {
  if (std::string_view(id) == "indicator.macd")
    return Value::object({{"fastPeriod", period}, {"slowPeriod", period + 7}, {"signalPeriod", period / 2 + 2}});
  if (std::string_view(id) == "indicator.supertrend") return Value::object({{"period", period}, {"multiplier", 1.25}});
  if (std::string_view(id) == "indicator.kama")
    return Value::object({{"erPeriod", period}, {"fastPeriod", 3}, {"slowPeriod", period + 10}, {"slopeLookback", 4}});
  if (std::string_view(id) == "indicator.keltner")
    return Value::object({{"emaPeriod", period + 2}, {"atrPeriod", period}, {"multiplier", 1.5}});
  return Value::object({{"period", period}});
}

// Every line of a series output equal to the one of the full computation,
// element by element.
void expectSameLines(const Value& got, const Value& want) {
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [port, line] : want.asMap()) {
    SCOPED_TRACE(port.toStdString());
    EXPECT_EQ(got.get(port).get("value"), line.get("value"));
    const RealSeries& a = got.get(port).get("series").asRealSeries();
    const RealSeries& b = line.get("series").asRealSeries();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "element " << i << " of " << a.size();
  }
}

// A copy of a series output whose lines hold series of their own, element
// by element: a copy-on-write copy (deepCopy()) shares their blocks, so it
// would read a write made into them as the output's own.
Value ownLines(const Value& output) {
  ValueMap lines;
  for (const auto& [port, line] : output.asMap()) {
    if (!line.isMap()) {
      lines.insert_or_assign(port, line);
      continue;
    }
    ValueMap copy;
    for (const auto& [key, value] : line.asMap())
      copy.insert_or_assign(key, value.isRealSeries() ? Value(RealSeries(value.asRealSeries())) : value);
    lines.insert_or_assign(port, Value(std::move(copy)));
  }
  return Value(std::move(lines));
}

// What a full computation wrote to a fresh state (the supertrend's last
// trend and bands) stands the same in the node's state.
void expectStateWritten(const Value& state, const Value& fresh) {
  for (const auto& [key, value] : fresh.asMap()) EXPECT_EQ(state.get(key), value) << key.toStdString();
}

// A prepared series node extends what it kept; over a long run of every
// shape of input its outputs equal a fresh full computation of each step,
// and an output handed out earlier keeps what it held when the node moves
// on (the next step never writes into it).
TEST_F(IndicatorNodeEvaluatorTest, ExtendedSeriesEqualAFullComputationElementByElement) {
  const std::vector<Value> inputs = runInputs(randomWalk(1000, 40));
  for (const char* id : kSeriesNodes) {
    for (int period : {3, 40}) {
      SCOPED_TRACE(std::string(id) + " period " + std::to_string(period));
      const Value params = seriesParams(id, period);
      const auto prepared = BlueprintIndicatorNodeEvaluator::create(id, "n1", params);
      ASSERT_NE(prepared->form(), Form::plain);
      Value state = Value::map();
      Value earlier;
      Value earlierCopy;
      for (size_t step = 0; step < inputs.size(); ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const Value got = prepared->evaluate(inputs[step], state);
        Value fresh = Value::map();
        const Value want = *BlueprintIndicatorRegistry::evaluateNode(id, "n1", params, inputs[step], fresh);
        expectSameLines(got, want);
        expectStateWritten(state, fresh);
        ASSERT_EQ(earlier, earlierCopy);
        if (testing::Test::HasFailure()) return;
        earlier = got;
        earlierCopy = ownLines(got);
      }
    }
  }
}

// The inputs of a producer that keeps its series and moves it on (as the
// backtest's candle windows do): a history growing by one bar and by
// several, a window sliding by one and by several, now and then moved on
// twice between two evaluations, then a series made anew and a plain one.
// The node takes what changed from the stamps; its outputs still equal a
// full computation element by element, and an output handed out earlier
// keeps what it held.
TEST_F(IndicatorNodeEvaluatorTest, StampedInputsExtendAndEqualAFullComputationElementByElement) {
  const RealSeries walk = randomWalk(1200, 41);
  for (const char* id : kSeriesNodes) {
    for (int period : {3, 40}) {
      SCOPED_TRACE(std::string(id) + " period " + std::to_string(period));
      const Value params = seriesParams(id, period);
      const auto prepared = BlueprintIndicatorNodeEvaluator::create(id, "n1", params);
      Value state = Value::map();
      Value series = stampedSeries({walk[0]});
      size_t end = 1;
      Value earlier;
      Value earlierCopy;
      auto step = [&](const Value& input) {
        const Value inputs = Value::object({{"series", input}});
        const Value got = prepared->evaluate(inputs, state);
        Value fresh = Value::map();
        expectSameLines(got, *BlueprintIndicatorRegistry::evaluateNode(id, "n1", params, inputs, fresh));
        expectStateWritten(state, fresh);
        ASSERT_EQ(earlier, earlierCopy);
        earlier = got;
        earlierCopy = ownLines(got);
      };
      auto moveOn = [&](size_t drop, size_t add) {
        slideSeries(series, drop, std::span<const double>(walk.data() + end, add));
        end += add;
      };
      for (size_t n = 0; n < 700 && !testing::Test::HasFailure(); ++n) {
        step(series);
        const size_t add = n % 60 == 59 ? 4 : 1;
        const size_t drop = n < 300 ? 0 : add;
        // Once its stamps have followed the input, the node holds none of
        // it: the source slides in place and keeps its lineage.
        const std::uint64_t lineage = seriesStamp(series).lineage;
        moveOn(drop, add);
        if (n > 0) {
          ASSERT_EQ(seriesStamp(series).lineage, lineage) << "bar " << n;
        }
        if (n % 25 == 24) moveOn(drop, 1);
      }
      step(stampedSeries(RealSeries(walk.begin() + 100, walk.begin() + 500)));
      step(Value(RealSeries(walk.begin() + 100, walk.begin() + 501)));
      if (testing::Test::HasFailure()) return;
    }
  }
}

// A node that computes its series afresh (its first step, a gap its stamps
// do not follow, a series of another history as after a plan switch) makes
// them with room for as many bars again: the steps after it, a history
// growing by a bar or by several, append to the kept series in their own
// blocks, with no move. Every step still equals a full computation; so do
// those of a window capped and sliding, which move their series on within
// the same room.
TEST_F(IndicatorNodeEvaluatorTest, SeriesComputedAfreshGrowInTheirBlocks) {
  const RealSeries walk = randomWalk(2400, 43);
  // Where each line's series starts: the same block while it grows in place.
  const auto starts = [](const Value& out) {
    std::vector<const double*> at;
    for (const auto& [port, line] : out.asMap())
      if (line.isMap()) at.push_back(line.get("series").asRealSeries().data());
    return at;
  };
  struct Shape {
    const char* what;
    size_t begin;  // of the first input, in the walk
    size_t first;  // its bars
    size_t add;    // bars added at each step (a gap when more than one)
    bool capped;   // the window drops as many bars as it gains
  };
  const Shape shapes[] = {{"a growing history", 0, 300, 1, false},
                          {"a history growing with gaps", 0, 240, 3, false},
                          {"a capped window sliding", 0, 300, 1, true},
                          {"another history, as after a plan switch", 1200, 200, 1, false}};
  for (const char* id : kSeriesNodes) {
    for (int period : {3, 40}) {
      SCOPED_TRACE(std::string(id) + " period " + std::to_string(period));
      const Value params = seriesParams(id, period);
      const auto prepared = BlueprintIndicatorNodeEvaluator::create(id, "n1", params);
      Value state = Value::map();
      // One node through every shape: each begins with a fresh computation.
      for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        Value series = stampedSeries(RealSeries(walk.begin() + static_cast<ptrdiff_t>(shape.begin),
                                                walk.begin() + static_cast<ptrdiff_t>(shape.begin + shape.first)));
        size_t end = shape.begin + shape.first;
        std::vector<const double*> blocks;
        for (size_t step = 0; step * shape.add < shape.first && !testing::Test::HasFailure(); ++step) {
          SCOPED_TRACE("step " + std::to_string(step));
          const Value inputs = Value::object({{"series", series}});
          Value fresh = Value::map();
          const Value want = *BlueprintIndicatorRegistry::evaluateNode(id, "n1", params, inputs, fresh);
          {
            // Let go of the output before the next step, as a run does, so
            // that the node's series are its own to extend.
            const Value got = prepared->evaluate(inputs, state);
            expectSameLines(got, want);
            if (step == 0) blocks = starts(got);
            if (!shape.capped && detail::copiesOnWrite()) {
              EXPECT_EQ(starts(got), blocks);
            }
          }
          slideSeries(series, shape.capped ? shape.add : 0, std::span<const double>(walk.data() + end, shape.add));
          end += shape.add;
        }
      }
      if (testing::Test::HasFailure()) return;
    }
  }
}

// A recurrence whose window moved on is computed afresh at every step, and
// so are the lines that go with it. With its last output let go, the node
// refills each kept series in the block it already has (a window that
// slides or shrinks); with the line still held, the held one reads back
// unchanged after the next step. The window slides, grows while sliding,
// shrinks and jumps to another history; every step equals a full
// computation.
TEST_F(IndicatorNodeEvaluatorTest, RecurrencesComputedAfreshRefillOnlyASeriesNoOneHolds) {
  const RealSeries walk = randomWalk(900, 44);
  struct Move {
    size_t drop, add;
  };
  const Move moves[] = {{1, 1}, {1, 1}, {1, 3}, {1, 1}, {4, 1}, {2, 1}, {1, 1}};
  // A line each node computes afresh when its window moved on.
  const std::pair<const char*, const char*> nodes[] = {
      {"indicator.ema", "value"},   {"indicator.kama", "value"},       {"indicator.keltner", "middle"},
      {"indicator.macd", "signal"}, {"indicator.supertrend", "value"}, {"indicator.supertrend", "trend"}};
  for (const auto& [id, port] : nodes) {
    for (int period : {3, 40}) {
      SCOPED_TRACE(std::string(id) + " period " + std::to_string(period));
      const Value params = seriesParams(id, period);
      const auto prepared = BlueprintIndicatorNodeEvaluator::create(id, "n1", params);
      Value state = Value::map();
      Value series = stampedSeries(RealSeries(walk.begin(), walk.begin() + 200));
      size_t end = 200;
      const double* block = nullptr;  // of the line let go at the last step
      size_t capacity = 0;
      // The line of an output held across a step, and its elements copied
      // (under copy-on-write deepCopy() shares a series).
      Value held;
      RealSeries heldElements;
      size_t refilled = 0;
      for (size_t step = 0; step < 140 && !testing::Test::HasFailure(); ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        if (step == 100) series = stampedSeries(RealSeries(walk.begin() + 600, walk.begin() + 800));
        const Value inputs = Value::object({{"series", series}});
        Value fresh = Value::map();
        const Value want = *BlueprintIndicatorRegistry::evaluateNode(id, "n1", params, inputs, fresh);
        const Value got = prepared->evaluate(inputs, state);
        expectSameLines(got, want);
        ASSERT_EQ(held.asRealSeries(), heldElements);
        const RealSeries& line = got.get(port).get("series").asRealSeries();
        if (block && step != 100 && line.size() <= capacity && detail::copiesOnWrite()) {
          EXPECT_EQ(line.data(), block);
          ++refilled;
        }
        // Every third output is held across the next step; the others are
        // let go of, as a run does.
        if (step % 3 == 0) {
          held = got.get(port).get("series");
          heldElements = line;
          block = nullptr;
        } else {
          held = Value();
          heldElements.clear();
          block = line.data();
          capacity = line.capacity();
        }
        const Move move = moves[step % std::size(moves)];
        slideSeries(series, move.drop, std::span<const double>(walk.data() + end, move.add));
        end += move.add;
      }
      if (detail::copiesOnWrite()) {
        EXPECT_GT(refilled, 50u);
      }
    }
  }
}

// What keeps a step short: an unchanged input gives the kept series again,
// shared, not recomputed or copied.
// Two Bollinger nodes of other periods step the same inputs by turns (a
// walk with a NaN and an infinity in it, slid, grown, nudged and replaced
// by equal and other series), one of them with its last output still held:
// each keeps its deviations around its own middle line and refills its own
// output's entries, and every line equals the registry's to the bit.
TEST_F(IndicatorNodeEvaluatorTest, TwoBollingerNodesByTurnsEqualTheRegistry) {
  RealSeries walk = randomWalk(1000, 42);
  walk[430] = std::numeric_limits<double>::quiet_NaN();
  walk[560] = std::numeric_limits<double>::infinity();
  const std::vector<Value> inputs = runInputs(walk);
  const Value params[] = {Value::object({{"period", 5}}), Value::object({{"period", 30}})};
  const std::shared_ptr<BlueprintIndicatorNodeEvaluator> nodes[] = {
      BlueprintIndicatorNodeEvaluator::create("indicator.bb", "a", params[0]),
      BlueprintIndicatorNodeEvaluator::create("indicator.bb", "b", params[1])};
  Value states[] = {Value::map(), Value::map()};
  Value held;
  Value heldCopy;
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (size_t step = 0; step < inputs.size() && !testing::Test::HasFailure(); ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    for (size_t n = 0; n < 2; ++n) {
      const Value got = nodes[n]->evaluate(inputs[step], states[n]);
      Value fresh = Value::map();
      const Value want =
          *BlueprintIndicatorRegistry::evaluateNode("indicator.bb", n == 0 ? "a" : "b", params[n], inputs[step], fresh);
      ASSERT_EQ(got.size(), want.size());
      for (const auto& [port, line] : want.asMap()) {
        ASSERT_EQ(bits(got.get(port).get("value").toDouble()), bits(line.get("value").toDouble()))
            << port.toStdString();
        const RealSeries& a = got.get(port).get("series").asRealSeries();
        const RealSeries& b = line.get("series").asRealSeries();
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
          ASSERT_EQ(bits(a[i]), bits(b[i])) << "node " << n << " " << port.toStdString() << " element " << i;
      }
      if (n == 1) {
        ASSERT_EQ(held, heldCopy);
        held = got;
        heldCopy = ownLines(got);
      }
    }
  }
}

TEST_F(IndicatorNodeEvaluatorTest, AnUnchangedInputGivesTheKeptSeriesAgain) {
  // Plain, and stamped: a stamped input is not held once its stamps have
  // followed it, and its stamp alone says it is unchanged.
  Value stamped = stampedSeries(randomWalk(300, 3));
  for (const Value& series : {Value(randomWalk(300, 3)), stamped}) {
    const Value inputs = Value::object({{"series", series}});
    for (const char* id : kSeriesNodes) {
      SCOPED_TRACE(id);
      const auto prepared = BlueprintIndicatorNodeEvaluator::create(id, "n1", Value::map());
      Value state = Value::map();
      prepared->evaluate(inputs, state);
      Value moved = series;
      slideSeries(moved, 1, std::array<double, 1>{1.5});
      const Value movedInputs = Value::object({{"series", moved}});
      const Value first = prepared->evaluate(movedInputs, state);
      const Value again = prepared->evaluate(movedInputs, state);
      EXPECT_EQ(again, first);
      for (const auto& [port, line] : first.asMap())
        EXPECT_TRUE(again.get(port).get("series").sameRef(line.get("series"))) << port.toStdString();
    }
  }
}

// The kernels take a wired real series as it stands and read every other
// input the evaluator's way: each shape, one after another through the same
// prepared node and its kept output map (so the places it found the entries
// at last are wrong for the next shape), equals the registry's answer.
TEST_F(IndicatorNodeEvaluatorTest, KernelsReadEveryInputShapeAsTheRegistryDoes) {
  const RealSeries closes{101.0, 99.5, 103.25, 102.0, 98.75, 104.5, 100.0, 97.25, 105.0, 101.5, 99.0, 106.0};
  const Value series(closes);
  const Value candles = Value::object({{"high", Value(RealSeries(closes.size(), 107.0))}, {"close", series}});
  ValueList texts;
  for (const double c : closes) texts.push_back(QString::number(c));
  const std::vector<std::pair<const char*, Value>> shapes{
      {"a real series", Value::object({{"series", series}})},
      {"a candle bundle", Value::object({{"series", candles}})},
      {"the bundle after other ports", Value::object({{"close", Value()}, {"series", candles}})},
      {"a bundle without a close", Value::object({{"series", Value::object({{"series", series}})}})},
      {"a bundle with a null close", Value::object({{"series", Value::object({{"close", Value()}, {"series", series}})}})},
      {"a bundle with an empty close", Value::object({{"series", Value::object({{"close", Value(RealSeries{})}})}})},
      {"numbers as texts", Value::object({{"series", Value(texts)}})},
      {"integers", Value::object({{"series", Value(IntSeries{5, 7, 6, 9, 4, 8})}})},
      {"a single value", Value::object({{"series", Value(RealSeries{42.0})}})},
      {"an empty series", Value::object({{"series", Value(RealSeries{})}})},
      {"no series", Value::map()},
      {"a null series", Value::object({{"series", Value()}})},
      {"not a map", Value(3.0)},
  };
  for (const char* id : {"indicator.momentum", "indicator.roc", "indicator.atr", "indicator.williams_r",
                         "indicator.cci", "indicator.aroon"}) {
    for (const Value& params : {Value::map(), Value::object({{"period", " 5 "}}), Value::object({{"period", 9999}})}) {
      const auto prepared = BlueprintIndicatorNodeEvaluator::create(id, "n1", params);
      Value kept;
      Value state = Value::map();
      for (int round = 0; round < 2; ++round) {
        for (const auto& [what, inputs] : shapes) {
          SCOPED_TRACE(std::string(id) + ", " + what + ", " + params.debugString().toStdString());
          Value registryState = Value::map();
          const Value want = *BlueprintIndicatorRegistry::evaluateNode(id, "n1", params, inputs, registryState);
          const Value got = prepared->evaluate(inputs, state, &kept);
          EXPECT_EQ(got, want);
          EXPECT_EQ(state, registryState);
        }
      }
    }
  }
}

// An output map a caller still holds keeps what it was given when the node
// refills its kept map for the next evaluation.
TEST_F(IndicatorNodeEvaluatorTest, AKernelsHeldOutputKeepsItsValues) {
  const auto prepared = BlueprintIndicatorNodeEvaluator::create("indicator.momentum", "n1",
                                                                 Value::object({{"period", 1}}));
  Value kept;
  Value state = Value::map();
  const Value first = prepared->evaluate(Value::object({{"series", Value(RealSeries{1.0, 3.0})}}), state, &kept);
  const Value second = prepared->evaluate(Value::object({{"series", Value(RealSeries{1.0, 7.0})}}), state, &kept);
  if (detail::copiesOnWrite()) {
    EXPECT_EQ(first.get("value"), Value(2.0));
  }
  EXPECT_EQ(second.get("value"), Value(6.0));
  EXPECT_EQ(kept, second);
}

// A prepared kernel node stepped through the shapes a run gives it, with
// the output map the run keeps for it, equals the registry's plain answer
// to the bit at every step: the input map refilled in place or changing
// shape (so the slots found last are wrong), another series, NaNs,
// windows shorter than the period, other inputs in between, and a kept
// output that a reader still holds, that was emptied, or that a caller
// rebuilt with other keys.
TEST_F(IndicatorNodeEvaluatorTest, PreparedKernelStepsEqualThePlainPathToTheBit) {
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  RealSeries holes = normalWalk(40, 3);
  for (size_t i = 0; i < holes.size(); i += 7) holes[i] = i % 2 ? nan : inf;
  RealSeries negativeNans(30, -nan);
  negativeNans[29] = 101.0;
  const auto candles = [](const RealSeries& close) {
    return Value::object(
        {{"series", Value::object({{"high", Value(RealSeries(close.size(), 1.0))}, {"close", Value(close)}})}});
  };
  // What each step does to the kept output before the node writes it.
  enum class Kept { asLeft, heldByReader, emptied, otherKeys, renamedKey };
  struct Step {
    const char* what;
    Value inputs;  // null: the last step's map with another series written into its slot
    Kept kept = Kept::asLeft;
  };
  const std::vector<Step> steps{
      {"a short bundle", candles(normalWalk(3, 1))},
      {"a long bundle", candles(normalWalk(200, 2))},
      {"the same map refilled in place", Value()},
      {"a series as it stands", Value::object({{"series", Value(normalWalk(120, 4))}})},
      {"the series after another port",
       Value::object({{"source", Value(normalWalk(90, 10))}, {"series", Value(normalWalk(90, 5))}})},
      {"a bundle of another layout",
       Value::object(
           {{"series", Value::object({{"close", Value(normalWalk(80, 11))}, {"lower", Value(normalWalk(80, 12))}})}})},
      {"NaN holes and infinities", Value::object({{"series", Value(holes)}})},
      {"only NaNs", Value::object({{"series", Value(RealSeries(25, nan))}})},
      {"NaNs of both signs", candles(negativeNans)},
      {"one value", Value::object({{"series", Value(RealSeries{42.5})}})},
      {"integers, read the evaluator's way", Value::object({{"series", Value(IntSeries{5, 7, 6, 9, 4, 8})}})},
      {"back to a bundle", candles(normalWalk(60, 6)), Kept::heldByReader},
      {"a reader holds the output", candles(normalWalk(61, 6)), Kept::heldByReader},
      {"an emptied output", Value::object({{"series", Value(normalWalk(70, 7))}}), Kept::emptied},
      {"an output of other keys", Value::object({{"series", Value(normalWalk(70, 8))}}), Kept::otherKeys},
      {"an output with a renamed key", Value::object({{"series", Value(normalWalk(70, 9))}}), Kept::renamedKey},
      {"the series refilled in place after it", Value()},
  };
  for (const char* id : {"indicator.momentum", "indicator.roc", "indicator.atr", "indicator.williams_r",
                         "indicator.cci", "indicator.aroon"}) {
    for (const Value& params : {Value::map(), Value::object({{"period", 5}}), Value::object({{"period", 150}})}) {
      const auto prepared = BlueprintIndicatorNodeEvaluator::create(id, "n1", params);
      Value kept;
      Value inputs;
      Value state = Value::map();
      unsigned seed = 100;
      for (const Step& step : steps) {
        SCOPED_TRACE(std::string(id) + ", " + step.what + ", " + params.debugString().toStdString());
        if (step.inputs.isNull()) {
          Value& slot = inputs.member(QStringLiteral("series"));
          if (slot.isMap()) {
            slot.member(QStringLiteral("close")) = Value(normalWalk(200, ++seed));
          } else {
            slot = Value(normalWalk(120, ++seed));
          }
        } else {
          inputs = step.inputs.deepCopy();  // held here alone: the refills write the very map
        }
        Value reader;
        if (step.kept == Kept::heldByReader) reader = kept;
        const Value readerBefore = reader.deepCopy();
        if (step.kept == Kept::emptied)
          for (auto it = kept.mutableMap().begin(); it != kept.mutableMap().end(); ++it) it.value() = Value();
        if (step.kept == Kept::otherKeys) kept = Value::object({{"valve", 1.0}});
        if (step.kept == Kept::renamedKey && kept.isMap()) {
          const QString first = kept.asMap().begin()->first;
          kept.remove(first);
          kept.insert(QStringLiteral("stale"), 0.0);
        }
        Value plainState = Value::map();
        const Value want = *BlueprintIndicatorRegistry::evaluateNode(id, "n1", params, inputs, plainState);
        const Value got = prepared->evaluate(inputs, state, &kept);
        ASSERT_TRUE(got.isMap());
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < static_cast<size_t>(want.size()); ++i) {
          const auto& [port, value] = *want.asMap().nth(i);
          const auto& [gotPort, gotValue] = *got.asMap().nth(i);
          EXPECT_EQ(gotPort, port);
          ASSERT_TRUE(gotValue.isReal()) << port.toStdString();
          EXPECT_EQ(bits(gotValue.toDouble()), bits(value.toDouble())) << port.toStdString();
        }
        EXPECT_TRUE(kept.sameRef(got));
        EXPECT_EQ(state, plainState);
        if (step.kept == Kept::heldByReader && detail::copiesOnWrite()) {
          EXPECT_EQ(reader, readerBefore);
          EXPECT_FALSE(reader.sameRef(got));
        }
      }
    }
  }
}

// A node's inputs read by key from a plan entry's input template, as the
// runtime's view of a step reads them: a place's wired value when its wire
// answered, else what the input map holds there (the template's default).
class TemplateRead final : public runtime::RuntimeNodeInputs {
 public:
  TemplateRead(const ValueMap& layout, const std::vector<int>& wires, const std::vector<const Value*>& values)
      : layout_(layout), wires_(wires), values_(values) {
    setWiring(&layout_, wires_.data(), &values_);
  }
  const Value& get(const Key& key) const override { return map().get(key); }
  const Value& getPlaced(const Key& key, Place& place) const override {
    const auto it = layout_.find(key.text(), key.hash());
    if (it == layout_.end()) return get(key);
    place = {static_cast<std::uint32_t>(it - layout_.begin()), it->first.constData()};
    return get(key);
  }
  const Value& map() const override {
    if (!whole_) {
      ValueMap whole = layout_;
      for (size_t i = 0; i < wires_.size(); ++i)
        if (wires_[i] >= 0 && values_[static_cast<size_t>(wires_[i])])
          whole.nth(i).value() = *values_[static_cast<size_t>(wires_[i])];
      whole_ = Value(std::move(whole));
    }
    return *whole_;
  }

 private:
  const ValueMap& layout_;
  const std::vector<int>& wires_;
  const std::vector<const Value*>& values_;
  mutable std::optional<Value> whole_;
};

// One step of a prepared node reading through `read` against the
// registry's answer for the input map the view stands for: the same output,
// its numbers to the bit, and the same state.
void expectReadStepMatchesRegistry(BlueprintIndicatorNodeEvaluator& prepared, const char* id, const Value& params,
                                   const TemplateRead& read, Value& state, Value& kept) {
  const auto bits = [](const Value& v) { return std::bit_cast<std::uint64_t>(v.toDouble()); };
  Value plainState = Value::map();
  const Value want = *BlueprintIndicatorRegistry::evaluateNode(id, "n1", params, read.map(), plainState);
  const Value got = prepared.evaluate(Value(), state, &kept, &read);
  ASSERT_TRUE(got.isMap());
  EXPECT_EQ(got, want);
  for (const auto& [port, value] : want.asMap()) {
    if (value.isReal()) {
      EXPECT_EQ(bits(got.get(port)), bits(value)) << port.toStdString();
    }
  }
  EXPECT_EQ(state, plainState);
}

// A prepared node reading its "series" by key keeps where it found it and
// reads the wire there in line from then on. Stepped through the ways that
// place goes stale (its wire moved, the plan switched to a template with
// the port elsewhere or with the same key text at another place, the
// source's output retyped or not answering, the port unwired to a default),
// each step equals the registry's answer for the input map the view stands
// for, to the bit.
TEST_F(IndicatorNodeEvaluatorTest, NodesReadByKeyFollowTheirWiredSeriesWhereverItMoves) {
  const QString series = QStringLiteral("series");
  const QString source = QStringLiteral("source");
  const Value a(normalWalk(80, 1));
  const Value b(normalWalk(80, 2));
  const Value c(normalWalk(50, 3));
  const Value bundle = Value::object({{"high", Value(normalWalk(60, 4))}, {"close", Value(normalWalk(60, 5))}});
  const Value integers(IntSeries{5, 7, 6, 9, 4, 8, 3, 10, 2, 11, 6, 7});
  const Value fallback(normalWalk(40, 6));
  const ValueMap alone{{series, Value()}};
  const ValueMap second{{source, Value()}, {series, Value()}};
  const ValueMap shared{{series, Value()}, {source, Value()}};  // the very key text of `alone`, first again
  const ValueMap sharedLater{{source, Value()}, {series, Value()}};
  const ValueMap defaulted{{series, fallback}};
  struct Step {
    const char* what;
    const ValueMap* layout;
    std::vector<int> wires;
    std::vector<const Value*> values;
  };
  const std::vector<Step> steps{
      {"wired alone", &alone, {0}, {&a}},
      {"the wire's value changed", &alone, {0}, {&b}},
      {"the same value again", &alone, {0}, {&b}},
      {"the wire moved", &alone, {1}, {&a, &c}},
      {"the plan switched, the port second", &second, {0, 1}, {&c, &a}},
      {"its wires swapped", &second, {1, 0}, {&b, &c}},
      {"the same text first again", &shared, {1, -1}, {&a, &c}},
      {"the same text later", &sharedLater, {-1, 0}, {&b}},
      {"the source's output a bundle", &sharedLater, {-1, 0}, {&bundle}},
      {"the source's output integers", &sharedLater, {-1, 0}, {&integers}},
      {"the source not answering", &sharedLater, {-1, 0}, {nullptr}},
      {"unwired, the default read", &defaulted, {-1}, {&a}},
      {"its wire back, not answering", &defaulted, {0}, {nullptr}},
      {"back to the first plan", &alone, {0}, {&c}},
  };
  for (const char* id : {"indicator.momentum", "indicator.roc", "indicator.atr", "indicator.williams_r",
                         "indicator.cci", "indicator.aroon", "indicator.sma", "indicator.ema", "indicator.bb"}) {
    for (const Value& params : {Value::map(), Value::object({{"period", 5}})}) {
      const auto prepared = BlueprintIndicatorNodeEvaluator::create(id, "n1", params);
      Value kept;
      Value state = Value::map();
      for (const Step& step : steps) {
        SCOPED_TRACE(std::string(id) + ", " + step.what + ", " + params.debugString().toStdString());
        const TemplateRead read(*step.layout, step.wires, step.values);
        expectReadStepMatchesRegistry(*prepared, id, params, read, state, kept);
      }
    }
  }
}

// A windowed node fed a candle bundle looks for its "close" entry first
// where it stood the last time. Stepped through bundles that move that
// entry (another key before it, the same map shrunk to it alone), leave it
// null or empty so that "series" or the fallback decides, hold integers in
// it, or drop it, each step equals the registry's answer to the bit.
TEST_F(IndicatorNodeEvaluatorTest, WindowedNodesFindTheBundlesCloseWhereverItMoves) {
  const QString series = QStringLiteral("series");
  const Value a(normalWalk(70, 11));
  const Value b(normalWalk(70, 12));
  const Value c(normalWalk(45, 13));
  const Value high(normalWalk(70, 14));
  const Value integers(IntSeries{5, 7, 6, 9, 4, 8, 3, 10, 2, 11, 6, 7});
  const std::vector<std::pair<const char*, Value>> bundles{
      {"close first", Value::object({{"close", a}, {"high", high}})},
      {"close first, another series", Value::object({{"close", b}, {"high", high}})},
      {"close after two keys", Value::object({{"open", high}, {"high", high}, {"close", c}})},
      {"close alone", Value::object({{"close", a}})},
      {"close null, series next", Value::object({{"close", Value()}, {"series", b}})},
      {"close empty", Value::object({{"close", Value(RealSeries{})}, {"series", c}})},
      {"close integers", Value::object({{"high", high}, {"close", integers}})},
      {"no close", Value::object({{"high", high}, {"closes", c}})},
      {"a plain series", b},
      {"close back in its first slot", Value::object({{"close", c}, {"high", high}})},
  };
  const ValueMap alone{{series, Value()}};
  const std::vector<int> wires{0};
  for (const char* id : {"indicator.sma", "indicator.rsi", "indicator.bb", "indicator.donchian", "indicator.ema",
                         "indicator.macd", "indicator.kama", "indicator.supertrend"}) {
    for (const Value& params : {Value::map(), Value::object({{"period", 5}})}) {
      const auto prepared = BlueprintIndicatorNodeEvaluator::create(id, "n1", params);
      Value kept;
      Value state = Value::map();
      for (const auto& [what, bundle] : bundles) {
        SCOPED_TRACE(std::string(id) + ", " + what + ", " + params.debugString().toStdString());
        const std::vector<const Value*> values{&bundle};
        const TemplateRead read(alone, wires, values);
        expectReadStepMatchesRegistry(*prepared, id, params, read, state, kept);
      }
    }
  }
}

// The ADX node takes its wired close, high and low as they stand and
// leaves every other input to its evaluator. Stepped through a window that
// slides bar by bar and through each way the ports can differ from that
// (swapped, shorter than the period or than each other, a NaN, only the
// bundle, a port of integers or empty), through one prepared node and its
// kept output both from an input map and read by key, each step equals the
// registry's answer to the bit.
TEST_F(IndicatorNodeEvaluatorTest, TheAdxNodeReadsItsPricesAsTheRegistryDoes) {
  const Candles candles = BacktestCandleGenerator::generate(120, 7);
  const auto part = [](const RealSeries& s, size_t begin, size_t end) {
    return Value(RealSeries(s.begin() + static_cast<ptrdiff_t>(begin), s.begin() + static_cast<ptrdiff_t>(end)));
  };
  // The bars [begin, end) wired as the breakout template wires them: the
  // bundle to "series", its close, high and low to their ports.
  const auto wired = [&](size_t begin, size_t end) {
    const Value close = part(candles.close, begin, end);
    const Value high = part(candles.high, begin, end);
    const Value low = part(candles.low, begin, end);
    const Value bundle = Value::object({{"high", high}, {"low", low}, {"close", close}});
    return ValueMap{{"series", bundle}, {"high", high}, {"low", low}, {"close", close}};
  };
  const auto with = [](ValueMap inputs, const char* port, Value value) {
    inputs.insert_or_assign(QString::fromLatin1(port), std::move(value));
    return inputs;
  };
  std::vector<std::pair<std::string, ValueMap>> steps;
  for (size_t end = 40; end <= 60; ++end)
    steps.emplace_back("the window ending at " + std::to_string(end), wired(end - 40, end));
  const ValueMap last = steps.back().second;
  RealSeries holed = candles.high;
  holed[55] = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::pair<std::string, ValueMap>> others{
      {"high and low swapped", with(with(last, "high", last.at("low")), "low", last.at("high"))},
      {"close as high", with(last, "high", last.at("close"))},
      {"shorter than the period", wired(50, 60)},
      {"two bars", wired(50, 52)},
      {"one bar", wired(50, 51)},
      {"a shorter high", with(last, "high", part(candles.high, 30, 60))},
      {"a NaN in the high", with(last, "high", part(holed, 20, 60))},
      {"only the bundle", ValueMap{{"series", last.at("series")}}},
      {"the bundle and a close", ValueMap{{"series", last.at("series")}, {"close", part(candles.close, 10, 60)}}},
      {"a null low", with(last, "low", Value())},
      {"an empty low", with(last, "low", Value(RealSeries{}))},
      {"integers in the close", with(last, "close", Value(IntSeries{5, 7, 6, 9, 4, 8, 3, 10, 2, 11, 6, 7}))},
      {"nothing wired", ValueMap{}},
      {"wired again", wired(61, 101)},
  };
  steps.insert(steps.end(), others.begin(), others.end());
  for (const Value& params : {Value::map(), Value::object({{"period", 5}}), Value::object({{"period", 9999}})}) {
    const auto prepared = BlueprintIndicatorNodeEvaluator::create("indicator.adx", "n1", params);
    Value mapKept;
    Value readKept;
    Value state = Value::map();
    for (const auto& [what, inputs] : steps) {
      SCOPED_TRACE(what + ", " + params.debugString().toStdString());
      Value plainState = Value::map();
      const Value want =
          *BlueprintIndicatorRegistry::evaluateNode("indicator.adx", "n1", params, Value(inputs), plainState);
      const Value got = prepared->evaluate(Value(inputs), state, &mapKept);
      EXPECT_EQ(got, want);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(got.get("value").toDouble()),
                std::bit_cast<std::uint64_t>(want.get("value").toDouble()));
      std::vector<int> wires;
      std::vector<const Value*> values;
      for (const auto& [port, value] : inputs) {
        wires.push_back(value.isNull() ? -1 : static_cast<int>(values.size()));
        if (!value.isNull()) values.push_back(&value);
      }
      const TemplateRead read(inputs, wires, values);
      expectReadStepMatchesRegistry(*prepared, "indicator.adx", params, read, state, readKept);
    }
  }
}

TEST_F(IndicatorNodeEvaluatorTest, ResolvesTheWindowedFormsAndNothingForOtherNodes) {
  struct Case {
    const char* id;
    Form form;
  };
  for (const Case& c : std::vector<Case>{{"indicator.sma", Form::sma},
                                         {"indicator.rsi", Form::rsi},
                                         {"indicator.vwap", Form::vwap},
                                         {"indicator.bb", Form::bands},
                                         {"indicator.donchian", Form::donchian},
                                         {"indicator.ema", Form::ema},
                                         {"indicator.macd", Form::macd},
                                         {"indicator.keltner", Form::keltner},
                                         {"indicator.momentum", Form::kernel},
                                         {"indicator.roc", Form::kernel},
                                         {"indicator.atr", Form::kernel},
                                         {"indicator.williams_r", Form::kernel},
                                         {"indicator.cci", Form::kernel},
                                         {"indicator.aroon", Form::kernel},
                                         {"indicator.kama", Form::kama},
                                         {"indicator.supertrend", Form::supertrend},
                                         {"indicator.adx", Form::adx},
                                         {"indicator.wavetrend", Form::plain},
                                         {"indicator.obv", Form::plain}}) {
    const auto prepared = BlueprintIndicatorNodeEvaluator::create(c.id, "n1", Value::map());
    ASSERT_NE(prepared, nullptr) << c.id;
    EXPECT_EQ(prepared->form(), c.form) << c.id;
  }
  EXPECT_EQ(BlueprintIndicatorNodeEvaluator::create("math.add", "n1", Value::map()), nullptr);
  EXPECT_EQ(BlueprintIndicatorNodeEvaluator::create("INDICATOR.SMA", "n1", Value::map()), nullptr);
}

}  // namespace
}  // namespace kw
