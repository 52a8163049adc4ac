#pragma once
// A plan stepped over seeded backtest bars with the engine's own chart
// nodes, as the backtest host steps it: the chart scene left at the end;
// the ERROR diagnostics of every step go to `errors` when one is given.
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/services/runtime/gateway/fake_runtime_gateway.h"
#include "support/blueprint/backtest_candle_generator.h"

#include <QStringList>

namespace kw::test {

inline Value runBacktestChartScene(const runtime::CompiledBlueprintPtr& plan, const BacktestCandles& candles,
                                   QStringList* errors = nullptr) {
  ManualScheduler clock{candles.time[0]};
  FakeRuntimeGateway gateway;
  runtime::BlueprintRuntimeService service{gateway, clock};
  Value state = Value::map();
  BacktestCandleGenerator::seedState(state, QStringLiteral("BTCUSDT"), candles);
  for (qint64 bar = 0; bar < static_cast<qint64>(candles.size()); ++bar) {
    state.insert(runtime::keys::backtestIndex, bar);
    auto result = service.executeBacktestStep(plan, false, std::move(state), candles.time[static_cast<size_t>(bar)]);
    if (errors)
      for (const auto& d : result.diagnostics)
        if (d.level == QStringLiteral("ERROR")) *errors << d.message;
    state = result.nextRuntimeState;
  }
  return state.value(runtime::keys::chartVisualScene);
}

}  // namespace kw::test
