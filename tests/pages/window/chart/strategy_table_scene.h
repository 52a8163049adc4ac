#pragma once
// A running trend strategy as the chart panels see it: the scene its
// runtime writes, one table of its key values in the top right corner in
// the trend template's colours, and its mount on a futures symbol. For the
// programs that link the screens (the scene builder lives there).
#include "foundation/json_reader.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "pages/window/backtest/chart_visual_scene_builder/chart_visual_scene_builder.h"
#include "trading/chart_window/chart_strategy_scene_source.h"

#include <memory>

namespace kw::test {

inline Value trendTableScene() {
  return json::parse(QByteArrayLiteral(R"({"layers":[{"id":"strategy","nodes":[
    {"kind":"table","id":"n_trend_table","placement":"topRight","title":"Trend",
     "backgroundColor":"#D91F2937","borderColor":"#FF475569","rows":[
      {"cells":[{"text":"EMA21","align":"start","textColor":"#FFFFFFFF"},
                {"text":"101.25","align":"end","textColor":"#FFFFFFFF"}]},
      {"cells":[{"text":"EMA55","align":"start","textColor":"#FFFFFFFF"},
                {"text":"99.80","align":"end","textColor":"#FFFFFFFF"}]},
      {"cells":[{"text":"ADX","align":"start","textColor":"#FFFFFFFF"},
                {"text":"27.4","align":"end","textColor":"#FFFFFFFF"}]}]}]}]})"))
      .value;
}

// The trend strategy running on the futures symbol for every account, with
// the real scene builder: charts of that symbol opened afterwards draw it.
inline void runTrendStrategyOn(const QString& symbol) {
  ChartVisualSceneBuilder::install();
  auto& strategies = ServiceRegistry::instance().put(std::make_unique<ChartStrategySceneSource>());
  strategies.tradeMounts().assign({ChartStrategyMount{.id = QStringLiteral("trend"),
                                                      .accountKey = {},
                                                      .accountPlatform = {},
                                                      .symbol = symbol,
                                                      .marketType = QStringLiteral("futures"),
                                                      .running = true,
                                                      .updatedAtMs = 1}});
  strategies.runtimeSnapshots().set({{QStringLiteral("trend"), ChartStrategyRuntime{true, trendTableScene()}}});
}

}  // namespace kw::test
