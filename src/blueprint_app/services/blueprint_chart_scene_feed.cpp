#include "blueprint_app/services/blueprint_chart_scene_feed.h"

namespace kw {

BlueprintChartSceneFeed::BlueprintChartSceneFeed(ObservableList<BlueprintTradeMount>& mounts,
                                                 ObservableValue<Snapshots>& snapshots,
                                                 ChartStrategySceneSource& target)
    : target_(target) {
  mounts.value([this](const std::vector<BlueprintTradeMount>& items) { syncMounts(items); }, lifetime_);
  snapshots.value([this](const Snapshots& all) { syncSnapshots(all); }, lifetime_);
}

BlueprintChartSceneFeed::~BlueprintChartSceneFeed() { lifetime_.release(); }

ChartStrategyMount BlueprintChartSceneFeed::chartMount(const BlueprintTradeMount& mount) {
  ChartStrategyMount out;
  out.id = mount.id;
  out.accountKey = mount.accountKey;
  out.accountPlatform = mount.accountPlatform;
  out.symbol = mount.symbol;
  out.marketType = name(mount.marketType);
  out.running = mount.status == BlueprintTradeMountStatus::running;
  out.updatedAtMs = mount.updatedAtMs;
  return out;
}

void BlueprintChartSceneFeed::syncMounts(const std::vector<BlueprintTradeMount>& mounts) {
  std::vector<ChartStrategyMount> next;
  next.reserve(mounts.size());
  for (const BlueprintTradeMount& mount : mounts) next.push_back(chartMount(mount));
  // Every step rewrites the stored scene; the charts hear of it only when
  // what they read changed.
  if (next != target_.tradeMounts().items()) target_.tradeMounts().assign(std::move(next));
}

void BlueprintChartSceneFeed::syncSnapshots(const Snapshots& snapshots) {
  const std::map<QString, ChartStrategyRuntime>& shown = target_.runtimeSnapshots().current();
  bool changed = shown.size() != static_cast<size_t>(snapshots.size());
  for (auto it = snapshots.cbegin(); !changed && it != snapshots.cend(); ++it) {
    const auto held = shown.find(it.key());
    // Published scenes are never changed in place, so the same map is the
    // same scene; no deep comparison per step.
    changed = held == shown.end() || held->second.running != (it->status == BlueprintTradeMountStatus::running) ||
              !held->second.chartVisualScene.sameRef(it->chartVisualScene);
  }
  if (!changed) return;
  target_.runtimeSnapshots().update([&](std::map<QString, ChartStrategyRuntime>& all) {
    all.clear();
    for (auto it = snapshots.cbegin(); it != snapshots.cend(); ++it) {
      all.emplace(it.key(),
                  ChartStrategyRuntime{it->status == BlueprintTradeMountStatus::running, it->chartVisualScene});
    }
  });
}

}  // namespace kw
