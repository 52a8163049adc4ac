#pragma once
// Keeps the chart panels' strategy source in step with the stored mounts
// and the manager's snapshots, so the chart window of a running mount draws
// the scene the mount publishes.
#include "blueprint_app/models/blueprint_trade_mount.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_snapshot.h"
#include "foundation/observable.h"
#include "trading/chart_window/chart_strategy_scene_source.h"

#include <QMap>
#include <QString>

namespace kw {

class BlueprintChartSceneFeed {
 public:
  using Snapshots = QMap<QString, BlueprintTradeRuntimeSnapshot>;

  // All three must outlive the feed.
  BlueprintChartSceneFeed(ObservableList<BlueprintTradeMount>& mounts, ObservableValue<Snapshots>& snapshots,
                          ChartStrategySceneSource& target);
  ~BlueprintChartSceneFeed();
  BlueprintChartSceneFeed(const BlueprintChartSceneFeed&) = delete;
  BlueprintChartSceneFeed& operator=(const BlueprintChartSceneFeed&) = delete;

  static ChartStrategyMount chartMount(const BlueprintTradeMount& mount);

 private:
  void syncMounts(const std::vector<BlueprintTradeMount>& mounts);
  void syncSnapshots(const Snapshots& snapshots);

  ChartStrategySceneSource& target_;
  Lifetime lifetime_;
};

}  // namespace kw
