// The manager's side of the order-event routing: which mounts exist for it
// and the subscription.
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"

#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"

#include <algorithm>

namespace kw {

// Delegates to the router, which holds the subscription; this class supplies its view of the
// mounts through orderEventMounts.
void BlueprintLiveRuntimeManager::bindOrderServiceRuntimeEvents() { orderEvents_.bind(); }

// Stored mounts come first, in store order. Runs whose mount is not in the store follow, sorted by
// id so that the list has a fixed order.
std::vector<BlueprintLiveRuntimeOrderEventRouter::Mount> BlueprintLiveRuntimeManager::orderEventMounts() const {
  std::vector<BlueprintLiveRuntimeOrderEventRouter::Mount> mounts;
  const auto describe = [this](const BlueprintTradeMount& mount) {
    BlueprintLiveRuntimeOrderEventRouter::Mount view;
    view.id = mount.id;
    const auto entry = entries_.constFind(mount.id);
    // Entry, timer and state must all be present. If one is missing, the view uses the stored
    // mount's own account, market and symbol, and runningLive stays false.
    const bool running = entry != entries_.constEnd() && timers_.contains(mount.id) && states_.contains(mount.id);
    // A running mount is routed by what its run trades on.
    const BlueprintTradeMount& source = running ? entry->mount : mount;
    view.runningLive = running && source.runtimeMode == BlueprintTradeMountRuntimeMode::live;
    view.accountKey = running ? entry->binding.accountKey : mount.accountKey;
    view.accountPlatform = running ? entry->binding.accountPlatform : mount.accountPlatform;
    view.marketType = running ? entry->binding.marketType : name(mount.marketType);
    view.symbol = source.symbol;
    return view;
  };
  QSet<QString> listed;
  for (const BlueprintTradeMount& mount : store_.mounts().items()) {
    listed.insert(mount.id);
    mounts.push_back(describe(mount));
  }
  QStringList unlisted;
  // A run can hold an entry for a mount the store does not list; leaving it out would hide that
  // run from the router.
  for (auto it = entries_.constBegin(); it != entries_.constEnd(); ++it) {
    if (!listed.contains(it.key())) unlisted << it.key();
  }
  std::sort(unlisted.begin(), unlisted.end());
  // describe looks the entry up again by the mount's id, so an unlisted mount still gets its
  // binding's values while it counts as running.
  for (const QString& id : unlisted) mounts.push_back(describe(entries_.value(id).mount));
  return mounts;
}

}  // namespace kw
