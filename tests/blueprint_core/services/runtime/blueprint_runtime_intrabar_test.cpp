// Paper steps several times inside each bar while its last candle still
// moves: the stateful indicators end each bar where one step per bar on the
// bar's final candles ends.
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_test_fixture.h"

#include <algorithm>
#include <cmath>

namespace kw::test {
namespace {

namespace keys = runtime::keys;

constexpr qint64 kBarMs = 15 * 60'000;
constexpr int kCandles = 40;
const char* const kIndicators[] = {"stoch", "stochrsi", "psar", "obv", "supertrend"};

// The candles the gateway sees during bar `bar`, its last one `drift` away
// from its final close (drift 0: the bar's final data).
Value candlesAt(qint64 barStartMs, int bar, double drift) {
  RealSeries open, high, low, close, volume;
  IntSeries time;
  for (int i = 0; i < kCandles; ++i) {
    const int k = bar + i;  // each bar shifts the window by one candle
    const double c = 100.0 + 10.0 * std::sin(k * 0.7) + k * 0.3 + (i == kCandles - 1 ? drift : 0.0);
    close.push_back(c);
    open.push_back(c - 0.8);
    high.push_back(std::max(c, c - 0.8) + 1.5 + (i == kCandles - 1 ? std::abs(drift) : 0.0));
    low.push_back(std::min(c, c - 0.8) - 1.5);
    volume.push_back(50.0 + (k % 7) * 10.0 + (i == kCandles - 1 ? 3.0 * std::abs(drift) : 0.0));
    time.push_back(barStartMs - static_cast<qint64>(kCandles - 1 - i) * kBarMs);
  }
  return Value::object({{"open", Value(open)},
                        {"high", Value(high)},
                        {"low", Value(low)},
                        {"close", Value(close)},
                        {"volume", Value(volume)},
                        {"time", Value(time)}});
}

class IntrabarPaperTest : public RuntimeNodeTest {
 protected:
  static constexpr qint64 kBar0 = 1'700'000'100'000 - 1'700'000'100'000 % kBarMs;

  runtime::CompiledBlueprintPtr plan() {
    BlueprintNodeList nodes{node("tick", "event.on_tick"), node("k", "market.get_ohlcv", js(R"({"timeframe":"15m"})")),
                            node("stoch", "indicator.stoch"), node("stochrsi", "indicator.stoch_rsi"),
                            node("psar", "indicator.parabolic_sar"), node("obv", "indicator.obv"),
                            node("supertrend", "indicator.supertrend")};
    BlueprintConnectionList wires;
    for (const char* id : kIndicators) wires.push_back(wire(QStringLiteral("w_") + id, "k", "series", id, "series"));
    return compilePlan(document(nodes, wires));
  }
  // Steps at the given offsets into each bar with the given drifts of its
  // last candle; returns the indicators' state keys and last outputs.
  std::pair<Value, Value> run(int bars, const std::vector<std::pair<qint64, double>>& inBar) {
    const auto p = plan();
    Value state = Value::map();
    Value outputs = Value::map();
    for (int bar = 0; bar < bars; ++bar) {
      const qint64 start = kBar0 + bar * kBarMs;
      for (const auto& [offset, drift] : inBar) {
        gateway_.snapshot.candlePayloads = Value::map();
        gateway_.snapshot.candlePayloads.insert(QStringLiteral("BTCUSDT|15m|200"), candlesAt(start, bar, drift));
        auto result = step(p, QStringLiteral("paper"), state, start + offset);
        for (const char* id : kIndicators) outputs.insert(QString::fromUtf8(id), outputsOf(result, id));
        state = std::move(result.nextRuntimeState);
      }
    }
    Value indicatorState = Value::map();
    for (const auto& [key, v] : state.asMap())
      if (key.startsWith(QStringLiteral("indicator."))) indicatorState.insert(key, v.deepCopy());
    return {indicatorState, outputs};
  }
};

TEST_F(IntrabarPaperTest, SeveralStepsInABarEndAsOneStepOnItsFinalData) {
  const auto once = run(4, {{10'000, 0.0}});
  ASSERT_GT(once.first.size(), 0);
  // The drift reaches the indicators: ending a bar on it ends elsewhere.
  const auto drifted = run(4, {{10'000, 4.0}});
  ASSERT_NE(drifted.first, once.first);
  ASSERT_NE(drifted.second, once.second);
  const struct {
    const char* what;
    std::vector<std::pair<qint64, double>> inBar;
  } cases[] = {
      {"rising then final", {{1'000, 2.5}, {5'000, 4.0}, {10'000, 0.0}}},
      {"falling then final", {{1'000, -3.0}, {10'000, 0.0}}},
      {"final repeated", {{1'000, 0.0}, {5'000, 0.0}, {10'000, 0.0}}},
  };
  for (const auto& c : cases) {
    const auto often = run(4, c.inBar);
    EXPECT_EQ(often.first, once.first) << c.what;
    EXPECT_EQ(often.second, once.second) << c.what;
  }
}

}  // namespace
}  // namespace kw::test
