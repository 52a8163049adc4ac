/*
 * Runs mounted blueprints as repeating steps. startMount checks and compiles the blueprint, ends
 * the previous run, stores the mount, fills state, entry and snapshot, then arms a timer whose
 * ticks reach executeOnce. A step evaluates a copy of the mount's state and puts the result back
 * into `states_`, `snapshots_` and the mount log. Other calls may get in at a co_await, so code
 * after a wait checks the lifetime guard, the start generation or the run before it touches shared
 * maps. Order events are queued into the same `states_`, so the router must be told when a step
 * starts, is stored or is dropped.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"

#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_cadence.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_logs.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_restore.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_worker.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_core/services/runtime/gateway/runtime_gateway_context_rules.h"
#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"

#include <exception>
#include <utility>

namespace kw {

namespace {

using Scenes = BlueprintLiveRuntimeManagerScenes;
using Logs = BlueprintLiveRuntimeManagerLogs;
const QString& kSceneKey = Scenes::kSceneKey;
const QString kCompileFailed = QStringLiteral("Blueprint compile failed; mount cannot start.");

bool isLive(const BlueprintTradeMount& mount) { return mount.runtimeMode == BlueprintTradeMountRuntimeMode::live; }

// Works on top-level keys: one present in both maps takes the value from `keys`, and one found in
// `state` alone stays. Laying {b:3} over {a:1, b:2} gives {a:1, b:3}, so a key missing from `keys`
// does not clear an old value.
void layOver(Value& state, const Value& keys) {
  for (const auto& [key, value] : keys.asMap()) state.insert(key, value);
}

// Hands a step's graph evaluation to `executor` and answers whether the step
// may still go on once it comes back: not after a stop, a restart or a hot
// update of its run.
QCoro::Task<bool> evaluateOn(WorkOffload executor, BlueprintLiveRuntimeManagerRunPtr run, quint64 valuesGeneration,
                             std::function<void()> evaluate) {
  // The parameters are taken by value and live in the coroutine frame, so the run can still be
  // asked after the wait even if its entry was erased meanwhile.
  auto task = executor(std::move(evaluate));
  co_await std::move(task);
  co_return run->accepts(valuesGeneration);
}

// Sets the step pool alone, because an empty stepExecutor means that steps run inline on the
// calling thread. The other options stay unset, and the constructor falls back to its defaults for
// them.
BlueprintLiveRuntimeManager::Options terminalOptions() {
  BlueprintLiveRuntimeManager::Options options;
  options.stepExecutor = BlueprintLiveRuntimeManagerWorker::onStepPool;
  return options;
}

// Begins with an empty snapshot, so the trigger and counts of an earlier one are not carried over.
// Callers that want to keep them use copyWith on the existing snapshot.
BlueprintTradeRuntimeSnapshot freshSnapshot(const QString& mountId, BlueprintTradeMountStatus status,
                                            const QString& error = {}, const Value& scene = Value::map()) {
  BlueprintTradeRuntimeSnapshot snapshot;
  snapshot.mountId = mountId;
  snapshot.status = status;
  snapshot.lastError = error;
  snapshot.chartVisualScene = scene;
  return snapshot;
}

}  // namespace

BlueprintLiveRuntimeManager::BlueprintLiveRuntimeManager(BlueprintTradeMountService& mountService)
    : BlueprintLiveRuntimeManager(mountService, terminalOptions()) {}

// A given step executor is used only where Value containers copy on write; otherwise steps run
// inline, since a state handed to another thread would still share its containers with the kept
// one. The order-event router receives `states_` itself, not a copy, and two callbacks into this
// object.
BlueprintLiveRuntimeManager::BlueprintLiveRuntimeManager(BlueprintTradeMountService& mountService, Options options)
    : store_(mountService),
      ownGateway_(options.gateway ? nullptr
                                  : std::make_unique<BlueprintLiveRuntimeGateway>(options.services, options.clock)),
      gateway_(options.gateway ? *options.gateway : *ownGateway_),
      services_(options.services ? options.services : std::make_shared<const BlueprintLiveRuntimeGatewayServices>()),
      stepExecutor_(options.stepExecutor && detail::copiesOnWrite() ? std::move(options.stepExecutor)
                                                                     : WorkOffload(runWorkInline)),
      binding_(options.bindingServices),
      clock_(options.clock ? *options.clock : clock()),
      scheduler_(options.scheduler ? *options.scheduler : scheduler()),
      marketData_(options.marketData),
      notifications_(options.notificationServices),
      sceneServices_(options.sceneServices ? options.sceneServices
                                           : std::make_shared<const BlueprintLiveRuntimeManagerSceneServices>()),
      log_(options.logFolder, &clock_),
      systemEvents_(options.systemEventServices
                        ? options.systemEventServices
                        : std::make_shared<const BlueprintLiveRuntimeSystemEventServices>(&log_),
                    options.bindingServices),
      orderEvents_(states_,
                   {[this] { return orderEventMounts(); },
                    [this](const QString& mountId, OrderServiceRuntimeEventKind kind,
                           const BlueprintLiveOrderWrite& order) { notifyOrderEvent(mountId, kind, order); }},
                   services_,
                   options.orderEventServices ? options.orderEventServices
                                              : std::make_shared<const BlueprintLiveRuntimeOrderEventServices>(&log_)) {
  // With no scene source in the options or the registry, no feed is built; scenes are still kept
  // in the snapshots.
  ChartStrategySceneSource* charts = options.chartScenes ? options.chartScenes : tryFind<ChartStrategySceneSource>();
  if (charts) chartFeed_ = std::make_unique<BlueprintChartSceneFeed>(store_.mounts(), snapshots_, *charts);
}

BlueprintLiveRuntimeManager::~BlueprintLiveRuntimeManager() { onClose(); }

// startMount makes the same two calls again, so a start does not rely on anything having been
// bound here.
void BlueprintLiveRuntimeManager::onInit() {
  bindOrderServiceRuntimeEvents();
  bindSystemEvents();
}

// The order matters: timers are cancelled so that no tick begins a step, then runs are ended so
// that a returning step publishes nothing, and only then are the worker's steps waited for. The
// destructor calls this too, so it must also work on maps that are already empty.
void BlueprintLiveRuntimeManager::onClose() {
  for (TimerHandle& timer : timers_) timer.cancel();
  for (Entry& entry : entries_) entry.run->end();
  BlueprintLiveRuntimeManagerWorker::waitForSteps();
  timers_.clear();
  // Not awaited: the hub takes the references back whenever it answers.
  spawn(marketData_.releaseAll());
  entries_.clear();
  executing_.clear();
  chartFeed_.reset();
  // Guards taken earlier test false from here on, so a start, stop or step that resumes later
  // returns without using the members.
  lifetime_.release();
  systemEvents_.release();
  orderEvents_.close();
}

// ---- Mount pieces --------------------------------------------------------------

BlueprintMountBindingSubject BlueprintLiveRuntimeManager::bindingSubject(const BlueprintTradeMount& mount) {
  BlueprintMountBindingSubject subject;
  subject.mountId = mount.id;
  subject.accountKey = mount.accountKey;
  subject.accountPlatform = mount.accountPlatform;
  subject.symbol = mount.symbol;
  subject.blueprintName = mount.blueprintName;
  subject.live = isLive(mount);
  subject.marketType = name(mount.marketType);
  subject.leverage = mount.leverage();
  subject.parameterValues = mount.parameterValues;
  return subject;
}

// Gives the mount back untouched when name, version and hash all match, so updatedAtMs moves only
// with the blueprint. canHotUpdate later compares the refreshed hash with the running one, which
// is how a document with a changed hash is refused a hot update.
BlueprintTradeMount BlueprintLiveRuntimeManager::mountWithCurrentBlueprintSnapshot(
    const BlueprintDocument& document, const BlueprintTradeMount& mount) const {
  const QString name = BlueprintMountBinding::blueprintDisplayName(document);
  const QString hash = BlueprintMountBinding::blueprintDocumentHash(document);
  if (mount.blueprintName == name && mount.blueprintVersion == document.version() && mount.blueprintHash == hash) {
    return mount;
  }
  BlueprintTradeMount::Changes changes;
  changes.blueprintName = name;
  changes.blueprintVersion = document.version();
  changes.blueprintHash = hash;
  changes.updatedAtMs = clock_.nowMs();
  return mount.copyWith(changes);
}

// Overwrites configuration keys and leaves the rest of the state alone. New states and hot updates
// both pass through here, so what a strategy has gathered under other keys survives an update.
void BlueprintLiveRuntimeManager::applyRuntimeConfigState(const BlueprintTradeMount& mount,
                                                          const BlueprintTradeRuntimeBinding& binding, Value& state) {
  layOver(state, runtimeBindingState(mount, binding));
  // The live gateway trades only when this reads true: the user confirmed
  // this mount's live trading in the mount window.
  state.insert(QStringLiteral("runtime.liveConfirmed"), mount.liveConfirmed());
  state.insert(QStringLiteral("risk.maxOrderValue"), mount.maxOrderValue());
  state.insert(QStringLiteral("risk.maxDailyOrders"), mount.maxDailyOrders());
  // Needs a real boolean: a missing entry, a number or the text "true" all read as false, so
  // reversing stays off unless the config holds true itself.
  const Value allowReverse = mount.riskConfig.value(QStringLiteral("allowReverse"));
  state.insert(QStringLiteral("risk.allowReverse"), allowReverse.isBool() && allowReverse.toBool());
}

// The leverage is worked out from mount and binding together, so new states, hot updates and the
// refresh before a step follow one rule.
Value BlueprintLiveRuntimeManager::runtimeBindingState(const BlueprintTradeMount& mount,
                                                       const BlueprintTradeRuntimeBinding& binding) {
  return BlueprintLiveRuntimeManagerMarketData::runtimeBindingState(
      mount, binding, BlueprintMountBinding::mountRuntimeLeverage(bindingSubject(mount), binding));
}

// The two context keys go in before the binding keys are laid over them, so a binding key of the
// same name would win. executeOnce and updateRunningMount also fall back to this when `states_`
// has no entry for the mount.
Value BlueprintLiveRuntimeManager::initialRuntimeState(const BlueprintTradeMount& mount,
                                                       const BlueprintTradeRuntimeBinding& binding) {
  Value state = Value::map();
  state.insert(QStringLiteral("context.mountId"), mount.id);
  state.insert(QStringLiteral("context.symbol"), mount.symbol);
  applyRuntimeConfigState(mount, binding, state);
  return state;
}

qint64 BlueprintLiveRuntimeManager::executionCadenceMs(const BlueprintTradeMount& mount,
                                                       const BlueprintTradeRuntimeBinding& binding) {
  return BlueprintLiveRuntimeManagerCadence::executionCadenceMs(isLive(mount), binding.interval);
}

// A paper binding leaves the mount's own account key in place, so the stored mount does not lose
// it to the shared paper key. An empty platform in the binding likewise keeps the mount's.
BlueprintTradeMount BlueprintLiveRuntimeManager::boundMount(const BlueprintTradeMount& mount,
                                                            const BlueprintTradeRuntimeBinding& binding) const {
  BlueprintTradeMount::Changes changes;
  changes.accountKey =
      binding.accountKey == BlueprintMountBinding::kPaperAccountKey ? mount.accountKey : binding.accountKey;
  changes.accountPlatform = binding.accountPlatform.isEmpty() ? mount.accountPlatform : binding.accountPlatform;
  changes.status = BlueprintTradeMountStatus::running;
  changes.updatedAtMs = clock_.nowMs();
  // An empty string clears the error; a field left unset in `changes` would keep the mount's old
  // value.
  changes.lastError = QString();
  return mount.copyWith(changes);
}

runtime::BlueprintRuntimeService::GraphEvaluation BlueprintLiveRuntimeManager::stepEvaluation(
    const BlueprintLiveRuntimeManagerRunPtr& run) const {
  // The values generation is read when this closure is made, not when it is called, so a hot
  // update in between makes evaluateOn answer false. Executor and run are captured by value and
  // passed on as copies, so the task depends neither on this manager nor on the closure.
  return [executor = stepExecutor_, run, valuesGeneration = run->valuesGeneration()](std::function<void()> evaluate) {
    return evaluateOn(executor, run, valuesGeneration, std::move(evaluate));
  };
}

// An unknown mount counts as 0 and startMount adds one per call. With two starts waiting, holding
// 4 and 5, only the one holding 5 passes. stopMount compares the number but does not raise it.
bool BlueprintLiveRuntimeManager::isCurrentStart(const QString& mountId, quint64 generation) const {
  return startGenerations_.value(mountId) == generation;
}

// ---- Lifecycle -------------------------------------------------------------------

QCoro::Task<bool> BlueprintLiveRuntimeManager::startMount(BlueprintDocumentPtr document, BlueprintTradeMount mount,
                                                          bool executeImmediately, bool restoredFromStartup) {
  const LifetimeGuard guard = lifetime_.guard();
  bindOrderServiceRuntimeEvents();
  bindSystemEvents();
  const QString mountId = mount.id;
  // Only the newest start of a mount may go on past its waits.
  const quint64 generation = ++startGenerations_[mountId];
  mount = mountWithCurrentBlueprintSnapshot(*document, mount);

  // The checks run in order and the first to fail sets the message. `binding` and `compiled` are
  // filled inside the conditions, so an empty `failure` also means that both hold a value, which
  // the dereferences further down rely on.
  QString failure;
  std::optional<BlueprintTradeRuntimeBinding> binding;
  std::optional<CompiledBlueprint> compiled;
  if (!blueprintSupportsTradeMountMarket(*document, mount.marketType)) {
    failure = tr(QStringLiteral("blueprint_trade_mount_unsupported_market"),
                 {{QStringLiteral("blueprint"),
                   BlueprintMountBinding::mountBlueprintDisplayName(*document, mount.blueprintName)},
                  {QStringLiteral("market"), tr(mount.marketType == BlueprintTradeMountMarketType::spot
                                                    ? QStringLiteral("spot_label")
                                                    : QStringLiteral("futures_label"))}});
  } else if (binding = binding_.resolveRuntimeBinding(*document, bindingSubject(mount)); !binding) {
    failure = tr(QStringLiteral("please_login_account"));
  } else if (isLive(mount) && !mount.liveConfirmed()) {
    failure = tr(QStringLiteral("blueprint_trade_mount_live_unconfirmed"));
  } else if (compiled = binding_.compileForMount(document, bindingSubject(mount), *binding); !compiled) {
    failure = kCompileFailed;
  }
  if (!failure.isEmpty()) {
    // A run under way must not go on trading while the store shows the
    // failure.
    co_await stopMount(mountId, false, false);
    // A newer start may have taken the mount during the wait; writing this failure would then
    // cover the newer run's status.
    if (!guard || !isCurrentStart(mountId, generation)) co_return false;
    co_await failMount(mount, failure);
    co_return false;
  }

  // Looked up and copied before the next wait, because the map may change during it and leave the
  // iterator dangling. Only a running snapshot lends its scene; after a stop or an error the new
  // run begins without one.
  const auto previous = snapshots_.current().find(mountId);
  // Shown until the new run draws.
  Value previousScene =
      previous != snapshots_.current().end() && previous->status == BlueprintTradeMountStatus::running
          ? previous->chartVisualScene
          : Value::map();
  // Both flags are off, so store and snapshot pass from the old run to the new one without showing
  // "stopped" in between.
  co_await stopMount(mountId, false, false);
  if (!guard || !isCurrentStart(mountId, generation)) co_return false;

  mount = boundMount(mount, *binding);
  {
    // Set apart from boundMount, which the hot update shares and which must leave the start time
    // as it was.
    BlueprintTradeMount::Changes started;
    started.startedAtMs = clock_.nowMs();
    mount = mount.copyWith(started);
  }
  // restoreRunningMounts picks mounts by their stored status, so once this write is done the mount
  // is restored after an app restart, even if its first step has not run yet.
  co_await store_.upsert(mount);
  if (!guard || !isCurrentStart(mountId, generation)) co_return false;

  Value state = initialRuntimeState(mount, *binding);
  if (restoredFromStartup) {
    const bool liveFutures = isLive(mount) && binding->isFutures();
    BlueprintLiveRuntimeManagerRestore::primeStartupRestore(liveFutures, *document, binding->interval,
                                                            clock_.nowMs(), state);
    // The saved scene, else the mount's past orders redrawn from the rows.
    Value seed = mount.chartVisualScene.isMap() ? mount.chartVisualScene.deepCopy() : Value::map();
    if (!Scenes::hasContent(seed)) {
      seed = co_await Scenes::restoredOrderPlotSceneForMount(*sceneServices_, mountId);
      if (!guard || !isCurrentStart(mountId, generation)) co_return false;
    }
    // `seed` is a deep copy or a newly built scene, so merging it cannot write into the scene held
    // by the mount.
    if (Scenes::hasContent(seed)) state.insert(kSceneKey, Scenes::merge(Scenes::extract(state), seed));
  }
  // Shared, because a step keeps its run past the entry's removal and asks it on return whether it
  // has ended.
  auto run = std::make_shared<BlueprintLiveRuntimeManagerRun>(mountId, generation, gateway_, clock_);
  const Value startScene = Scenes::hasContent(previousScene) ? previousScene : Scenes::extract(state);
  // The stopped run's state goes with its scene, which may be at the caps.
  if (const auto stopped = states_.find(mountId); stopped != states_.end()) {
    // Weighed before the exchange, which leaves an empty Value in the hash and hands the large one
    // over.
    const bool heavy = Scenes::isHeavy(stopped->get(kSceneKey));
    releaseOnStepExecutor(std::exchange(*stopped, Value()), heavy);
  }
  // There is no wait from here until the snapshot is set, so ticks and resumed coroutines do not
  // meet this run's state beside another run's entry.
  states_[mountId] = std::move(state);
  entries_.insert(mountId, Entry{std::make_shared<const CompiledBlueprint>(std::move(*compiled)), mount, *binding, run});
  systemEvents_.noteStarted(mountId);
  failedSinceStart_.remove(mountId);
  appendMountLog(mountId, Logs::kMountStarted,
                 Logs::startedPayload(name(mount.runtimeMode), *document, *entries_.value(mountId).compiled, mount, *binding));

  BlueprintTradeRuntimeSnapshot snapshot = freshSnapshot(mountId, BlueprintTradeMountStatus::running, {}, startScene);
  setSnapshot(snapshot);
  const bool previousHeavy = Scenes::isHeavy(previousScene);
  releaseOnStepExecutor(std::exchange(previousScene, Value()), previousHeavy);
  // Needed only when a restore found no scene to show. From here the test is run->ended() instead
  // of the generation, because a plain stop ends the run without raising the generation.
  if (restoredFromStartup && !Scenes::hasContent(snapshot.chartVisualScene)) {
    co_await executeStartupChartVisualWarmup(mountId);
    if (!guard || run->ended()) co_return false;
  }

  const qint64 cadenceMs = executionCadenceMs(mount, *binding);
  // The immediate path awaits the first step and arms the timer afterwards, so the first period
  // counts from that step's end. Until a timer is set, updateRunningMount refuses the mount.
  if (executeImmediately) {
    co_await executeOnce(mountId);
    if (!guard || run->ended()) co_return false;
    schedulePeriodicExecution(mountId, cadenceMs);
  } else {
    scheduleDelayedFirstExecution(mountId, cadenceMs);
  }
  // Comes after the timer is set, because runningKlineBindings skips mounts without one; any
  // earlier, this mount's own candle subscription would be counted as unused.
  auto releaseUnusedTask = marketData_.releaseUnused(runningKlineBindings());
  co_await std::move(releaseUnusedTask);
  co_return true;
}

// Timer, entry and flags go before the first wait, so the stop takes effect at once even when
// storing it takes time. The mount's state stays in `states_` until the next start replaces it.
QCoro::Task<void> BlueprintLiveRuntimeManager::stopMount(QString mountId, bool persist, bool updateSnapshot) {
  const LifetimeGuard guard = lifetime_.guard();
  // A start made while this stop waits owns the mount from then on: the late
  // stop must not mark the newer run stopped.
  const quint64 generation = startGenerations_.value(mountId);
  if (auto timer = timers_.find(mountId); timer != timers_.end()) {
    timer->cancel();
    timers_.erase(timer);
  }
  if (auto entry = entries_.find(mountId); entry != entries_.end()) {
    // Erasing the entry is not enough: a step under way holds the run by shared pointer and would
    // still publish unless the run is marked ended.
    entry->run->end();
    entries_.erase(entry);
  }
  // The step of an ended run returns without clearing this flag. Left set, it would make
  // executeOnce return at once for the next run.
  executing_.remove(mountId);
  lastExecutionAtMs_.remove(mountId);
  // Timer and entry are gone by now, so this mount no longer counts among the bindings in use.
  // startMount passes false and does its own release once the new timer is set.
  if (persist) {
    auto releaseUnusedTask = marketData_.releaseUnused(runningKlineBindings());
    co_await std::move(releaseUnusedTask);
    if (!guard || !isCurrentStart(mountId, generation)) co_return;
    co_await store_.updateStatus(mountId, BlueprintTradeMountStatus::stopped);
    if (!guard || !isCurrentStart(mountId, generation)) co_return;
  }
  if (updateSnapshot) {
    // The old scene is held in `shown` while the snapshot is replaced, so that a large one is
    // freed on the step executor and not by the overwrite. An existing snapshot keeps its trigger
    // and counts and gets an empty scene.
    const auto existing = snapshots_.current().find(mountId);
    Value shown = existing == snapshots_.current().end() ? Value() : existing->chartVisualScene;
    setSnapshot(existing == snapshots_.current().end()
                    ? freshSnapshot(mountId, BlueprintTradeMountStatus::stopped)
                    : existing->copyWith(BlueprintTradeMountStatus::stopped, Value::map()));
    const bool heavy = Scenes::isHeavy(shown);
    releaseOnStepExecutor(std::move(shown), heavy);
  }
  // Also written for the stop inside startMount, so a "stopped" line precedes the "started" one
  // even if the mount was not running.
  appendMountLog(mountId, Logs::kMountStopped);
}

// Marks the store and the snapshot but leaves timer and run alone, so after a failed step the next
// tick tries again. The mount comes by value because it is read after the wait.
QCoro::Task<void> BlueprintLiveRuntimeManager::failMount(BlueprintTradeMount mount, QString message) {
  const LifetimeGuard guard = lifetime_.guard();
  co_await store_.updateStatus(mount.id, BlueprintTradeMountStatus::error, message);
  if (!guard) co_return;
  const auto existing = snapshots_.current().find(mount.id);
  Value shown = existing == snapshots_.current().end() ? Value() : existing->chartVisualScene;
  setSnapshot(freshSnapshot(mount.id, BlueprintTradeMountStatus::error, message));
  const bool heavy = Scenes::isHeavy(shown);
  releaseOnStepExecutor(std::move(shown), heavy);
}

// A light value is simply freed on return. A heavy one moves into the closure, which empties it
// while running on the executor, so the freeing happens there and not when the closure is
// destroyed. If someone else still holds the value, only a reference is dropped.
void BlueprintLiveRuntimeManager::releaseOnStepExecutor(Value held, bool heavy) {
  if (!heavy) return;
  spawn(stepExecutor_([held = std::move(held)]() mutable { held = Value(); }));
}

Completion BlueprintLiveRuntimeManager::appendMountLog(const QString& mountId, const QString& type,
                                                       const Value& payload) {
  return log_.append(mountId, type, payload);
}

// The snapshot in memory changes at once, but the scene's write to the store is spawned and not
// awaited; callers must not assume that it is stored on return.
void BlueprintLiveRuntimeManager::setSnapshot(const BlueprintTradeRuntimeSnapshot& snapshot) {
  snapshots_.update([&](Snapshots& all) { all.insert(snapshot.mountId, snapshot); });
  spawn(store_.updateChartVisualScene(snapshot.mountId, snapshot.chartVisualScene));
}

// Whatever identifies the run has to match. Parameter values, leverage and risk limits are not
// compared, so those are what a hot update can change. Symbols are compared in normalized form and
// platforms without regard to case, so "abc" matches "ABC".
bool BlueprintLiveRuntimeManager::canHotUpdate(const Entry& entry, const BlueprintTradeRuntimeBinding& binding,
                                               const BlueprintTradeMount& mount) const {
  const BlueprintTradeMount& running = entry.mount;
  return running.blueprintId == mount.blueprintId && running.blueprintHash == mount.blueprintHash &&
         runtime::gateway::normalizeSymbolPair(Value(running.symbol)) ==
             runtime::gateway::normalizeSymbolPair(Value(mount.symbol)) &&
         running.marketType == mount.marketType && running.runtimeMode == mount.runtimeMode &&
         entry.binding.accountKey == binding.accountKey &&
         entry.binding.accountPlatform.toUpper() == binding.accountPlatform.toUpper() &&
         entry.binding.marketType == binding.marketType && entry.binding.interval == binding.interval;
}

QCoro::Task<bool> BlueprintLiveRuntimeManager::updateRunningMount(BlueprintDocumentPtr document,
                                                                  BlueprintTradeMount mount) {
  const auto found = entries_.constFind(mount.id);
  // Without a timer the mount is either not running or still in its start, and the update is
  // refused. The refusals below also come before the first change to the run, so false means that
  // it goes on as it was.
  if (found == entries_.constEnd() || !timers_.contains(mount.id)) co_return false;
  const Entry entry = *found;
  mount = mountWithCurrentBlueprintSnapshot(*document, mount);
  if (!blueprintSupportsTradeMountMarket(*document, mount.marketType)) co_return false;
  if (isLive(mount) && !mount.liveConfirmed()) co_return false;
  const auto binding = binding_.resolveRuntimeBinding(*document, bindingSubject(mount));
  if (!binding || !canHotUpdate(entry, *binding, mount)) co_return false;
  auto compiled = binding_.compileForMount(document, bindingSubject(mount), *binding);
  if (!compiled) co_return false;
  // A step out on the worker was evaluated with the old values: it is
  // dropped when it comes back.
  entry.run->noteValuesUpdated();

  mount = boundMount(mount, *binding);
  // The mount passed in may carry other times; those of the running entry are put back, so an
  // update does not look like a new start.
  BlueprintTradeMount::Changes kept;
  kept.startedAtMs = entry.mount.startedAtMs;
  kept.stoppedAtMs = entry.mount.stoppedAtMs;
  mount = mount.copyWith(kept);
  // The entry keeps the same run object, so the timer stays valid and a step still out can learn
  // from it that its values are outdated.
  entries_.insert(mount.id,
                  Entry{std::make_shared<const CompiledBlueprint>(std::move(*compiled)), mount, *binding, entry.run});
  if (!states_.contains(mount.id)) states_.insert(mount.id, initialRuntimeState(mount, *binding));
  Value& state = states_[mount.id];
  applyRuntimeConfigState(mount, *binding, state);
  state.insert(QStringLiteral("chart.visual.forceRefresh"), true);
  if (const auto snapshot = snapshots_.current().find(mount.id); snapshot != snapshots_.current().end()) {
    // The nullopt keeps the scene on show, while the empty string clears an earlier error.
    setSnapshot(snapshot->copyWith(BlueprintTradeMountStatus::running, std::nullopt, QString()));
  }
  appendMountLog(mount.id, Logs::kMountHotUpdated, Logs::hotUpdatedPayload(name(mount.runtimeMode), mount, *binding));
  // If a step is still out, this call returns at once because of the `executing_` flag; that step
  // is then refused on its return and spawns a new one with the updated values.
  co_await executeOnce(mount.id);
  co_return true;
}

QCoro::Task<void> BlueprintLiveRuntimeManager::restoreRunningMounts(std::vector<BlueprintDocumentPtr> documents) {
  const LifetimeGuard guard = lifetime_.guard();
  co_await store_.load();
  if (!guard) co_return;
  QHash<QString, BlueprintDocumentPtr> byId;
  // If two documents share an id, the later one in the list is used.
  for (const BlueprintDocumentPtr& document : documents) byId.insert(document->id(), document);
  // A copy, because starting a mount writes to the store while this loop is waiting.
  const std::vector<BlueprintTradeMount> stored = store_.mounts().items();
  for (const BlueprintTradeMount& mount : stored) {
    // The status comes from the copy, but isRunning is asked afresh, so a mount started during an
    // earlier wait is left alone.
    if (mount.status != BlueprintTradeMountStatus::running || isRunning(mount.id)) continue;
    if (const BlueprintDocumentPtr document = byId.value(mount.blueprintId)) {
      appendMountLog(
          mount.id, Logs::kRestoreAttempt,
          Value::object({{QStringLiteral("runtimeMode"), name(mount.runtimeMode)}, {QStringLiteral("symbol"), mount.symbol}}));
      // Mounts start one after another, with a delayed first step. The result is ignored: a failed
      // start has recorded its own error and must not keep the remaining mounts from being
      // restored.
      co_await startMount(document, mount, false, true);
    } else {
      const QString message = tr(QStringLiteral("blueprint_trade_mount_blueprint_missing"));
      // With the status now "error", the next restore skips this mount until it is started again.
      co_await store_.updateStatus(mount.id, BlueprintTradeMountStatus::error, message);
      if (!guard) co_return;
      setSnapshot(freshSnapshot(mount.id, BlueprintTradeMountStatus::error, message));
      appendMountLog(mount.id, Logs::kRestoreFailed,
                     Value::object({{QStringLiteral("reason"), QStringLiteral("blueprint_missing")},
                                    {QStringLiteral("blueprintId"), mount.blueprintId}}));
    }
    if (!guard) co_return;
  }
}

bool BlueprintLiveRuntimeManager::retainChartKlineSubscriptionIfRunning(const QString& symbol,
                                                                       const QString& interval,
                                                                       const QString& marketType) {
  return marketData_.retain(interval, marketType, symbol, runningKlineBindings());
}

std::vector<BlueprintKlineBinding> BlueprintLiveRuntimeManager::runningKlineBindings() const {
  std::vector<BlueprintKlineBinding> running;
  for (auto it = entries_.constBegin(); it != entries_.constEnd(); ++it) {
    // An entry without a timer is still in its start and is not counted. Mounts on the same
    // candles each add an element, so the list may hold equal bindings.
    if (!timers_.contains(it.key())) continue;
    const auto kline = BlueprintLiveRuntimeManagerMarketData::klineBindingForMount(it->mount, it->binding);
    if (kline) running.push_back(*kline);
  }
  return running;
}

void BlueprintLiveRuntimeManager::notifyOrderEvent(const QString& mountId, OrderServiceRuntimeEventKind kind,
                                                   const BlueprintLiveOrderWrite& order) {
  const auto entry = entries_.find(mountId);
  // Its entry lives from the start to the stop, its first step included.
  if (entry == entries_.end() || entry->run->ended()) return;
  // An order that carries no time is reported with the present one.
  notifications_.notifyOrderEvent(entry->mount, entry->binding, kind, order, order.timeMs.value_or(clock_.nowMs()));
}

// ---- Timers and one execution -------------------------------------------------------

void BlueprintLiveRuntimeManager::layMarketData(const Entry& entry, Value& state) const {
  // Repeated before a step's evaluation, so the step reads the binding and candles of its current
  // entry and not those left by the step before.
  layOver(state, runtimeBindingState(entry.mount, entry.binding));
  marketData_.attachChartWindowOhlcvSnapshot(entry.mount, entry.binding, state);
}

void BlueprintLiveRuntimeManager::setTimer(const QString& mountId, TimerHandle timer) {
  // One timer per mount: a new one replaces and cancels the old.
  if (auto old = timers_.find(mountId); old != timers_.end()) old->cancel();
  timers_.insert(mountId, std::move(timer));
}

void BlueprintLiveRuntimeManager::scheduleDelayedFirstExecution(const QString& mountId, qint64 cadenceMs) {
  const LifetimeGuard guard = lifetime_.guard();
  setTimer(mountId, scheduler_.singleShot(BlueprintLiveRuntimeManagerCadence::kFirstExecutionDelayMs,
                                          [this, guard, mountId, cadenceMs] {
                                            if (!guard || !entries_.contains(mountId)) return;
                                            // Spawned, not awaited, so the periodic timer is armed
                                            // while the first step may still be out. The entry is
                                            // checked again because the part of the step that runs
                                            // inside spawn may lead to a stop, and a timer set
                                            // after that would tick for a stopped mount.
                                            spawn(executeOnce(mountId));
                                            if (entries_.contains(mountId)) schedulePeriodicExecution(mountId, cadenceMs);
                                          }));
}

void BlueprintLiveRuntimeManager::schedulePeriodicExecution(const QString& mountId, qint64 cadenceMs) {
  const LifetimeGuard guard = lifetime_.guard();
  // A tick that finds the previous step still out is dropped, not queued. With a cadence of 1000
  // ms and a step lasting 2500 ms from time 0, the ticks at 1000 and 2000 do nothing and the one
  // at 3000 runs.
  setTimer(mountId, scheduler_.periodic(cadenceMs, [this, guard, mountId] {
             if (guard) spawn(executeOnce(mountId));
           }));
}

QCoro::Task<void> BlueprintLiveRuntimeManager::executeOnce(QString mountId) {
  const LifetimeGuard guard = lifetime_.guard();
  const auto found = entries_.constFind(mountId);
  if (found == entries_.constEnd() || executing_.contains(mountId)) co_return;
  // Copied, because a hot update or a stop may replace or erase the entry during the waits; the
  // copy keeps the compiled graph and the run alive for this step.
  const Entry entry = *found;
  const BlueprintLiveRuntimeManagerRunPtr run = entry.run;
  executing_.insert(mountId);
  // A stopped run's late step must not clear the flag of the run after it.
  const auto finish = [&] {
    if (guard && entries_.contains(mountId) && entries_.value(mountId).run == run) executing_.remove(mountId);
  };

  // Told before the state is copied, so events that arrive after the copy are held and can be
  // queued again into the state this step stores.
  orderEvents_.stepStarted(mountId);
  Value state = states_.contains(mountId) ? states_.value(mountId).shallowCopy()
                                          : initialRuntimeState(entry.mount, entry.binding);
  layMarketData(entry, state);
  BlueprintLiveRuntimeManagerRestore::DecisionInputs inputs;
  inputs.hasOrderService = services_->hasOrderService();
  inputs.futures = entry.binding.isFutures();
  inputs.symbol = entry.mount.symbol;
  inputs.accountKey = entry.binding.accountKey;
  inputs.accountPlatform = entry.binding.accountPlatform;
  // Positions are fetched only while a restore decision is pending and an order service exists;
  // other steps skip the lookup.
  if (state.value(BlueprintLiveRuntimeManagerRestore::kPendingDecision).toBool() && inputs.hasOrderService) {
    inputs.positions = services_->futuresPositions();
  }
  BlueprintLiveRuntimeManagerRestore::prepareOnStartDecision(inputs, clock_.nowMs(), state);

  // The graphs are evaluated by the step executor on the values handed to
  // it (the state moves in; its containers copy on write); the snapshot
  // before and the matching, trading and publishing after stay here.
  const quint64 valuesGeneration = run->valuesGeneration();
  const runtime::BlueprintRuntimeService::GraphEvaluation evaluation = stepEvaluation(run);
  std::optional<runtime::BlueprintRuntimeExecuteResult> result;
  QString error;
  // Errors are turned into text here and handled after the block, because C++ does not allow
  // co_await inside a catch handler and failMount has to be awaited.
  try {
    auto executeOnceTask = run->engine().executeOnce(evaluation, entry.compiled, isLive(entry.mount),
                                                     name(entry.mount.runtimeMode), std::move(state));
    result = co_await std::move(executeOnceTask);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = QStringLiteral("unknown error");
  }
  if (!guard || run->ended()) co_return;  // an ended run publishes nothing
  // Tested before the result is looked at, so an error raised with outdated values is not reported
  // either.
  if (!run->accepts(valuesGeneration)) {
    // A hot update came while the step was out: the state keeps the update's
    // values and the events queued meanwhile, and steps again with them.
    orderEvents_.stepDropped(mountId);
    // Has to come before the spawn: with the flag still set, the new step would return at once.
    finish();
    spawn(executeOnce(mountId));
    co_return;
  }

  if (!result) {
    debugPrint(QStringLiteral("蓝图挂载实例执行失败: ") + error);
    // Remembered so that the next step that succeeds sets the stored status back to running.
    failedSinceStart_.insert(mountId);
    co_await failMount(entry.mount, error);
    finish();
    co_return;
  }

  lastExecutionAtMs_.insert(mountId, clock_.nowMs());
  // The step's state moves in: the events queued meanwhile go into the
  // state the mount keeps, shared with nobody.
  states_[mountId] = std::move(result->nextRuntimeState);
  orderEvents_.stepStored(mountId, states_[mountId]);
  {
    // A reading copy, gone before anything else writes the kept state.
    const Value kept = states_.value(mountId);
    // The published scene must not see the next step's writes: a deep copy
    // where values are shared references, a plain copy where they copy on
    // write (the next step's writes then copy what they touch).
    const auto previous = snapshots_.current().find(mountId);
    const Value scene = Scenes::afterExecution(kept.contains(kSceneKey), Scenes::extract(kept),
                                               previous != snapshots_.current().end() ? &*previous : nullptr);
    // The scene shown so far loses its other holders here; at the caps its
    // lists hold millions of values, so the last reference is let go on the
    // step executor.
    Value retired = previous != snapshots_.current().end() ? previous->chartVisualScene : Value();
    BlueprintTradeRuntimeSnapshot snapshot = freshSnapshot(mountId, BlueprintTradeMountStatus::running, {}, scene);
    snapshot.lastTrigger = result->trigger;
    snapshot.orderCount = static_cast<qint64>(result->orderIntents.size());
    snapshot.diagnosticCount = static_cast<qint64>(result->diagnostics.size());
    // Replaces the map entry that `previous` points to, so whatever is needed from the old
    // snapshot has been copied out above.
    setSnapshot(snapshot);
    // Passed as heavy without weighing it, so the scene replaced by a step goes to the executor
    // whatever its size.
    releaseOnStepExecutor(std::move(retired), true);
    appendMountLog(mountId, Logs::kExecution,
                   Logs::executionPayload(name(entry.mount.runtimeMode), *result, entry.mount, entry.binding,
                                          BlueprintLiveRuntimeManagerMarketData::executionMarketSummary(
                                              entry.mount, entry.binding, kept)));
  }
  // After the step's record is queued.
  notifications_.publishOrderNotifications(entry.mount, *result, entry.binding);

  // remove answers true only if a step has failed since the start or the last recovery, so the
  // store is read and rewritten once per recovery and not on each step.
  if (failedSinceStart_.remove(mountId)) {
    // The store showed the failure; the run is healthy again. The run's
    // start time stays.
    const std::optional<BlueprintTradeMount> stored = co_await store_.findById(mountId);
    // A mount deleted from the store meanwhile is not written back, and a run that ended during
    // the read is not marked running.
    if (guard && !run->ended() && stored) {
      BlueprintTradeMount::Changes changes;
      changes.status = BlueprintTradeMountStatus::running;
      changes.lastError = QString();
      changes.updatedAtMs = clock_.nowMs();
      auto upsertTask = store_.upsert(stored->copyWith(changes));
      co_await std::move(upsertTask);
    }
  }
  // Cleared last, so no tick begins another step while the recovered status is still being stored.
  finish();
}

}  // namespace kw
