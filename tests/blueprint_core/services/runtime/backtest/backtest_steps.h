#pragma once
// Steps a plan over seeded bars as the backtest host does: "backtest.index"
// set before each step at the bar's time, the next state carried on, no
// traces.
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "support/blueprint/backtest_candle_generator.h"

#include <utility>

namespace kw::test {

// Bars 0 .. bars - 1 from the state seeded for "BTCUSDT"; `onStep(bar,
// result)` sees each step's result before its state moves on. The state
// after the last bar.
template <class OnStep>
Value stepBacktestBars(runtime::BlueprintRuntimeService& service, const runtime::CompiledBlueprintPtr& plan,
                       const BacktestCandles& candles, qint64 bars, OnStep&& onStep) {
  Value state = Value::map();
  BacktestCandleGenerator::seedState(state, QStringLiteral("BTCUSDT"), candles);
  for (qint64 bar = 0; bar < bars; ++bar) {
    state.insert(runtime::keys::backtestIndex, bar);
    auto result = service.executeBacktestStep(plan, false, std::move(state), candles.time[static_cast<size_t>(bar)]);
    onStep(bar, result);
    state = std::move(result.nextRuntimeState);
  }
  return state;
}

}  // namespace kw::test
