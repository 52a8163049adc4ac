// The order-free step that redraws a restored mount's chart at once
// instead of after its first timed step.
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_logs.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_restore.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "foundation/errors.h"

#include <exception>

namespace kw {

QCoro::Task<void> BlueprintLiveRuntimeManager::executeStartupChartVisualWarmup(QString mountId) {
  using Scenes = BlueprintLiveRuntimeManagerScenes;
  using Logs = BlueprintLiveRuntimeManagerLogs;
  const LifetimeGuard guard = lifetime_.guard();
  if (!states_.contains(mountId) || !entries_.contains(mountId)) co_return;
  const Entry entry = entries_.value(mountId);
  // The probe draws into its own copy of the scene: the engine changes the
  // scene it is given in place.
  Value probe = states_.value(mountId).shallowCopy();
  if (probe.contains(Scenes::kSceneKey)) probe.insert(Scenes::kSceneKey, Scenes::extract(probe));
  layMarketData(entry, probe);
  probe.insert(BlueprintLiveRuntimeManagerRestore::kStartFired, true);
  // Matches no order intent, so nothing reaches an exchange.
  probe.insert(runtime::keys::chartVisualOnlyExecution, true);
  try {
    auto executeOnceTask = entry.run->engine().executeOnce(stepEvaluation(entry.run), entry.compiled, false,
                                                           name(entry.mount.runtimeMode), probe);
    const std::optional<runtime::BlueprintRuntimeExecuteResult> result = co_await std::move(executeOnceTask);
    if (!result) co_return;  // the run changed while its graphs were evaluated
    const Value warmScene = Scenes::extract(result->nextRuntimeState);
    if (!Scenes::hasContent(warmScene)) co_return;
    // Stopped or restarted meanwhile: the drawing belongs to no run.
    if (!guard || entry.run->ended()) co_return;
    const auto held = states_.find(mountId);
    const Value merged = Scenes::merge(held != states_.end() ? Scenes::extract(*held) : Value::map(), warmScene);
    if (held != states_.end()) held->insert(Scenes::kSceneKey, merged);
    const auto shown = snapshots_.current().find(mountId);
    BlueprintTradeRuntimeSnapshot snapshot =
        shown != snapshots_.current().end() ? *shown : BlueprintTradeRuntimeSnapshot{};
    snapshot.mountId = mountId;
    setSnapshot(snapshot.copyWith(BlueprintTradeMountStatus::running, merged.deepCopy()));
    const Value layers = merged.value(QStringLiteral("layers"));
    appendMountLog(mountId, Logs::kWarmup,
                   Value::object({{QStringLiteral("layerCount"), layers.isList() ? layers.size() : qsizetype(0)}}));
  } catch (...) {
    if (guard && !entry.run->ended()) {
      appendMountLog(mountId, Logs::kWarmupFailed,
                     Value::object({{QStringLiteral("error"), describeException(std::current_exception())}}));
    }
  }
}

}  // namespace kw
