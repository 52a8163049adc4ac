/*
 * Turns account changes into stops of live mounts, and wake notices into one extra step per
 * running mount. The services class reaches the registry and the log, the system events class
 * keeps the subscriptions and the last seen account, sleep time and start order, and the manager's
 * methods react. Control starts in bindSystemEvents, whose callbacks spawn coroutines or write log
 * lines. Those coroutines suspend between mounts, so they look each mount up again and check the
 * lifetime guard before touching the manager once more.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_system_events.h"

#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/mounts/blueprint_mount_log.h"
#include "common/utils/account_key_utils.h"
#include "common/values/app_constants.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "services/accounts/api_account_service.h"
#include "services/system/system_keep_alive_service.h"

#include <algorithm>
#include <limits>

namespace kw {

// ---- Registry view ---------------------------------------------------------------

BlueprintLiveRuntimeSystemEventServices::BlueprintLiveRuntimeSystemEventServices(BlueprintMountLog* log)
    : log_(log ? std::shared_ptr<BlueprintMountLog>(std::shared_ptr<void>(), log) : std::make_shared<BlueprintMountLog>()) {}

BlueprintLiveRuntimeSystemEventServices::~BlueprintLiveRuntimeSystemEventServices() = default;

void BlueprintLiveRuntimeSystemEventServices::watchAccountList(std::function<void()> onChange,
                                                               Lifetime& lifetime) const {
  AppConstants::apiAccount().changes([onChange = std::move(onChange)](const std::vector<Value>&) { onChange(); },
                                     lifetime);
}

bool BlueprintLiveRuntimeSystemEventServices::listenPowerEvents(BroadcastStream<SystemPowerEvent>::Listener listener,
                                                                Lifetime& lifetime) const {
  // Looked up on each call, so a false answer is not final: a later call succeeds once the service
  // is registered.
  auto* keepAlive = tryFind<SystemKeepAliveService>();
  if (!keepAlive) return false;
  keepAlive->events().listen(std::move(listener), lifetime);
  return true;
}

void BlueprintLiveRuntimeSystemEventServices::appendMountLog(const QString& mountId, const QString& type,
                                                             const Value& payload) const {
  log_->append(mountId, type, payload);
}

// ---- The manager's hold on the events ---------------------------------------------

BlueprintLiveRuntimeManagerSystemEvents::BlueprintLiveRuntimeManagerSystemEvents(
    std::shared_ptr<const BlueprintLiveRuntimeSystemEventServices> services,
    std::shared_ptr<const BlueprintMountBindingServices> accounts)
    : services_(services ? std::move(services) : std::make_shared<const BlueprintLiveRuntimeSystemEventServices>()),
      accounts_(accounts ? std::move(accounts) : std::make_shared<const BlueprintMountBindingServices>()) {}

// With nobody logged in both fields are empty, and observeAccount compares that like any other
// account, so logging out counts as a change.
BlueprintLiveRuntimeManagerSystemEvents::Account BlueprintLiveRuntimeManagerSystemEvents::currentAccount() const {
  const std::optional<Value> current = accounts_->currentLoggedInAccount();
  if (!current) return {};
  const Value platform = current->value(ApiAccountService::kPlatform);
  return {AccountKeyUtils::resolve(*current), platform.isNull() ? QString() : textForm(platform).trimmed()};
}

// The comparison must come before the overwrite. Going from key "k1" on "ABC" to "k1" on "abc"
// answers false, while "k1" to "K1" answers true.
bool BlueprintLiveRuntimeManagerSystemEvents::observeAccount(const Account& current) {
  const bool changed = current.key != observed_.key ||
                       current.platform.compare(observed_.platform, Qt::CaseInsensitive) != 0;
  observed_ = current;
  return changed;
}

void BlueprintLiveRuntimeManagerSystemEvents::watchAccounts(std::function<void()> onChange) {
  if (accountsWatched_) return;
  accountsWatched_ = true;
  // The baseline is taken before subscribing. Otherwise the first list change would be compared
  // with an empty account and look like a switch even if the login stayed the same.
  rememberCurrentAccount();
  services_->watchAccountList(std::move(onChange), accountWatch_);
}

void BlueprintLiveRuntimeManagerSystemEvents::listenPowerEvents(std::function<void(const SystemPowerEvent&)> onEvent) {
  if (powerEventsHeard_) return;
  BroadcastStream<SystemPowerEvent>::Listener listener;
  listener.onData = std::move(onEvent);
  // The subscription stays open after an error.
  listener.onError = [](std::exception_ptr error) {
    debugPrint(QStringLiteral("蓝图系统电源事件监听失败: ") + describeException(error));
  };
  // Keeps the service's answer rather than plain true, so a failed attempt leaves the way open for
  // another call.
  powerEventsHeard_ = services_->listenPowerEvents(std::move(listener), powerEvents_);
}

// Clearing the flags lets both binders subscribe again. The observed account, sleep time and start
// order survive.
void BlueprintLiveRuntimeManagerSystemEvents::release() {
  accountWatch_.release();
  powerEvents_.release();
  accountsWatched_ = false;
  powerEventsHeard_ = false;
}

// A sleep noted at 1000 and a wake at 61000 give 60000; a wake at 900, as after a clock set back,
// gives 0.
qint64 BlueprintLiveRuntimeManagerSystemEvents::sleptMs(qint64 wakeAtMs) const {
  if (!lastWillSleepAtMs_) return 0;
  return std::max<qint64>(0, wakeAtMs - *lastWillSleepAtMs_);
}

QStringList BlueprintLiveRuntimeManagerSystemEvents::inStartOrder(QStringList ids) const {
  const auto order = [this](const QString& id) {
    // An id that never had a noted start sorts last, and the stable sort keeps such ids in the
    // order they came in.
    return startOrder_.value(id, std::numeric_limits<quint64>::max());
  };
  std::stable_sort(ids.begin(), ids.end(), [&](const QString& a, const QString& b) { return order(a) < order(b); });
  return ids;
}

// ---- The manager's reactions ---------------------------------------------------------

void BlueprintLiveRuntimeManager::bindSystemEvents() {
  // The callbacks capture a bare this, so they test the guard before using it.
  const LifetimeGuard guard = lifetime_.guard();
  systemEvents_.watchAccounts([this, guard] {
    // Not awaited: a change during a pass starts a pass of its own.
    if (guard) spawn(stopLiveMountsNotMatchingCurrentAccount());
  });
  systemEvents_.listenPowerEvents([this, guard](const SystemPowerEvent& event) {
    if (guard) handleSystemPowerEvent(event);
  });
}

QCoro::Task<void> BlueprintLiveRuntimeManager::stopLiveMountsNotMatchingCurrentAccount() {
  const LifetimeGuard guard = lifetime_.guard();
  const BlueprintLiveRuntimeManagerSystemEvents::Account current = systemEvents_.currentAccount();
  // Stored before the stops are awaited, so a change during this pass is
  // compared with the newest account.
  if (!systemEvents_.observeAccount(current)) co_return;

  // Walks a separate list of ids, because entries_ can change while a stop is awaited.
  for (const QString& mountId : systemEvents_.inStartOrder(entries_.keys())) {
    // A mount stopped or restarted meanwhile is judged as it is now.
    const auto found = entries_.constFind(mountId);
    if (found == entries_.constEnd() || found->mount.runtimeMode != BlueprintTradeMountRuntimeMode::live) continue;
    // The binding's values win and the mount's own fill in only where they are blank. Key and
    // platform fall back separately, so a binding with just a key is paired with the mount's
    // platform.
    const QString bindingKey = found->binding.accountKey.trimmed();
    const QString mountKey = bindingKey.isEmpty() ? found->mount.accountKey.trimmed() : bindingKey;
    const QString bindingPlatform = found->binding.accountPlatform.trimmed();
    const QString mountPlatform = bindingPlatform.isEmpty() ? found->mount.accountPlatform.trimmed() : bindingPlatform;
    // An empty current key matches nothing, so a logout stops every live mount the loop reaches.
    if (!current.key.isEmpty() &&
        AccountKeyUtils::keysReferToSameAccount(mountKey, current.key, mountPlatform, current.platform)) {
      continue;
    }
    debugPrint(QStringLiteral("[BlueprintLiveRuntime][account-switch] mountId=") + mountId +
               QStringLiteral(" mountAccountKey=") + mountKey + QStringLiteral(" currentAccountKey=") + current.key +
               QStringLiteral(" stopping"));
    // Logged before the stop is awaited, since afterwards the entry behind found may be gone.
    systemEvents_.services().appendMountLog(mountId, QStringLiteral("mount_stopped_account_changed"),
                                            Value::object({{QStringLiteral("reason"), QStringLiteral("account_changed")},
                                                           {QStringLiteral("mountAccountKey"), mountKey},
                                                           {QStringLiteral("mountPlatform"), mountPlatform},
                                                           {QStringLiteral("currentAccountKey"), current.key},
                                                           {QStringLiteral("currentPlatform"), current.platform}}));
    co_await stopMount(mountId);
    // The manager may have been destroyed during the await, and the next round would read its
    // members.
    if (!guard) co_return;
  }
}

void BlueprintLiveRuntimeManager::handleSystemPowerEvent(const SystemPowerEvent& event) {
  // Every kind other than didWake is handled as a sleep notice.
  if (event.kind == SystemPowerEventKind::didWake) {
    spawn(recoverRunningMountsAfterWake(event));
    return;
  }
  // Timers go on as they are: the system holds them while it sleeps.
  systemEvents_.noteSleep(event.timeMs);
  // Only mounts with a timer get the line; a last execution of 0 means none is recorded.
  for (const QString& mountId : systemEvents_.inStartOrder(timers_.keys())) {
    systemEvents_.services().appendMountLog(
        mountId, QStringLiteral("system_will_sleep"),
        Value::object({{QStringLiteral("timeMs"), event.timeMs},
                       {QStringLiteral("lastExecutionAtMs"), lastExecutionAtMs_.value(mountId, 0)}}));
  }
}

// Takes the event by value, because the coroutine goes on after the listener's reference has
// ended.
QCoro::Task<void> BlueprintLiveRuntimeManager::recoverRunningMountsAfterWake(SystemPowerEvent event) {
  const LifetimeGuard guard = lifetime_.guard();
  // The order events may have gone quiet with the order service while asleep.
  bindOrderServiceRuntimeEvents();
  // Worked out once before the loop, so a new sleep notice arriving during a step cannot alter the
  // figure logged for later mounts.
  const qint64 sleptMs = systemEvents_.sleptMs(event.timeMs);
  // One step each, one after the other; the timers keep their own pace, and
  // a mount whose step is still running skips this one.
  for (const QString& mountId : systemEvents_.inStartOrder(entries_.keys())) {
    // Checked anew for each id, as a mount may have been stopped while an earlier one was
    // stepping.
    if (!entries_.contains(mountId) || !timers_.contains(mountId)) continue;
    // Written ahead of the step, so lastExecutionAtMs still shows the run before this recovery.
    systemEvents_.services().appendMountLog(
        mountId, QStringLiteral("system_did_wake_recover"),
        Value::object({{QStringLiteral("timeMs"), event.timeMs},
                       {QStringLiteral("sleptMs"), sleptMs},
                       {QStringLiteral("lastExecutionAtMs"), lastExecutionAtMs_.value(mountId, 0)}}));
    co_await executeOnce(mountId);
    if (!guard) co_return;
  }
}

}  // namespace kw
