#include "blueprint_core/indicators/indicator_node_evaluator.h"
#include "blueprint_core/indicators/indicator_registry.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/catalog_test_locale.h"
#include "blueprint_core/services/runtime/backtest/backtest_candle_generator.h"
#include <gtest/gtest.h>
#include <algorithm>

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

TEST_F(IndicatorNodeEvaluatorTest, ResolvesTheWindowedFormsAndNothingForOtherNodes) {
  struct Case {
    const char* id;
    Form form;
  };
  for (const Case& c : std::vector<Case>{{"indicator.sma", Form::sma},
                                         {"indicator.rsi", Form::rsi},
                                         {"indicator.vwap", Form::vwap},
                                         {"indicator.bb", Form::bands},
                                         {"indicator.ema", Form::plain},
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
