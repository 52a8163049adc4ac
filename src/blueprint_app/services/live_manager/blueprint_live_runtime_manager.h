#pragma once
// Runs trade mounts on paper or live: binds each to its account, compiles
// its blueprint with the mount's values, steps it on a timer at its clamped
// cadence and keeps its runtime state and snapshot. Each start makes a new
// run; a stop or restart ends the run, whose step then sends, stores and
// publishes nothing more.
#include "blueprint_app/models/blueprint_trade_mount.h"
#include "blueprint_app/services/blueprint_chart_scene_feed.h"
#include "blueprint_app/services/gateway/blueprint_live_runtime_gateway.h"
#include "blueprint_app/services/gateway/blueprint_live_runtime_order_event_router.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_market_data.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_notifications.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_run.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_scenes.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_snapshot.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_system_events.h"
#include "blueprint_app/services/mounts/blueprint_mount_binding.h"
#include "blueprint_app/services/mounts/blueprint_mount_log.h"
#include "blueprint_app/services/mounts/blueprint_work_offload.h"
#include "blueprint_core/services/runtime/runtime_prepared_context_cache.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace kw {

class BlueprintTradeMountService;

class BlueprintLiveRuntimeManager : public Service {
 public:
  using Snapshots = QMap<QString, BlueprintTradeRuntimeSnapshot>;

  struct Options {
    // The trading gateway over the registry by default; must outlive the
    // manager when given.
    const runtime::BlueprintRuntimeGatewayService* gateway = nullptr;
    // Order service presence and positions for restore decisions.
    std::shared_ptr<const BlueprintLiveRuntimeGatewayServices> services{};
    std::shared_ptr<const BlueprintMountBindingServices> bindingServices{};
    Clock* clock = nullptr;          // the process clock by default
    Scheduler* scheduler = nullptr;  // the process scheduler by default
    // The candle hub and the home board's charts over the registry by default.
    std::shared_ptr<const BlueprintLiveRuntimeMarketDataServices> marketData{};
    // The notification list and sound cues over the registry by default.
    std::shared_ptr<const BlueprintOrderNotificationServices> notificationServices{};
    // Account-list changes, power events and the mount log; the registry by
    // default. The current account comes from `bindingServices`.
    std::shared_ptr<const BlueprintLiveRuntimeSystemEventServices> systemEventServices{};
    // Chart scenes and mount logs: the order rows a restored mount redraws
    // and the logs' folder, the database's by default.
    std::shared_ptr<const BlueprintLiveRuntimeManagerSceneServices> sceneServices{};
    BlueprintMountLog::FolderLocator logFolder{};
    // Where the chart windows read the scenes of running mounts; the
    // registry's when registered, else the charts show none.
    ChartStrategySceneSource* chartScenes = nullptr;
    // The order service's runtime events and the mount logs.
    std::shared_ptr<const BlueprintLiveRuntimeOrderEventServices> orderEventServices{};
    // Where each step's graph evaluation runs; on the calling thread when
    // not given. Used only where values copy on write: otherwise the step
    // shares its state's containers with the kept one, and runs inline.
    WorkOffload stepExecutor{};
  };

  // The store is kept by reference: the registry keeps it alive longer
  // (it removes newer entries first). The terminal's manager, built by the
  // registry with this one, evaluates its steps on the step pool.
  explicit BlueprintLiveRuntimeManager(BlueprintTradeMountService& mountService);
  BlueprintLiveRuntimeManager(BlueprintTradeMountService& mountService, Options options);
  ~BlueprintLiveRuntimeManager() override;

  void onInit() override;
  void onClose() override;

  BlueprintTradeMountService& mountService() const { return store_; }
  ObservableValue<Snapshots>& runtimeSnapshots() { return snapshots_; }
  const ObservableValue<Snapshots>& runtimeSnapshots() const { return snapshots_; }

  bool isRunning(const QString& mountId) const { return timers_.contains(mountId); }
  // The state carried between steps; null when the mount never ran.
  Value runtimeState(const QString& mountId) const { return states_.value(mountId); }

  QCoro::Task<bool> startMount(BlueprintDocumentPtr document, BlueprintTradeMount mount,
                               bool executeImmediately = true, bool restoredFromStartup = false);
  QCoro::Task<void> stopMount(QString mountId, bool persist = true, bool updateSnapshot = true);
  // Parameter values and risk settings only; false when the run would have
  // to restart. Does not store the mount.
  QCoro::Task<bool> updateRunningMount(BlueprintDocumentPtr document, BlueprintTradeMount mount);
  QCoro::Task<void> restoreRunningMounts(std::vector<BlueprintDocumentPtr> documents);

  // True when a running mount trades the chart's symbol in its market: the
  // manager then holds the closing chart's candle subscription and gives it
  // back once no running mount needs it.
  bool retainChartKlineSubscriptionIfRunning(const QString& symbol, const QString& interval,
                                             const QString& marketType);
  const BlueprintLiveRuntimeManagerMarketData& marketData() const { return marketData_; }
  // The "context." and "risk." keys each step starts from.
  static Value runtimeBindingState(const BlueprintTradeMount& mount, const BlueprintTradeRuntimeBinding& binding);

  // The order-event routing calls this for each order event it routed to a
  // mount, with the values it records for the order. Only a running mount's
  // current run is told; a stopped or ended one tells nothing.
  void notifyOrderEvent(const QString& mountId, OrderServiceRuntimeEventKind kind,
                        const BlueprintLiveOrderWrite& order);

  // ---- Pieces the steps use, public for their tests ----------------------------
  static BlueprintMountBindingSubject bindingSubject(const BlueprintTradeMount& mount);
  BlueprintTradeMount mountWithCurrentBlueprintSnapshot(const BlueprintDocument& document,
                                                        const BlueprintTradeMount& mount) const;
  static Value initialRuntimeState(const BlueprintTradeMount& mount, const BlueprintTradeRuntimeBinding& binding);
  static void applyRuntimeConfigState(const BlueprintTradeMount& mount, const BlueprintTradeRuntimeBinding& binding,
                                      Value& state);
  static qint64 executionCadenceMs(const BlueprintTradeMount& mount, const BlueprintTradeRuntimeBinding& binding);

 private:
  struct Entry {
    runtime::CompiledBlueprintPtr compiled;
    BlueprintTradeMount mount;
    BlueprintTradeRuntimeBinding binding;
    BlueprintLiveRuntimeManagerRunPtr run;
  };

  QCoro::Task<void> failMount(BlueprintTradeMount mount, QString message);
  QCoro::Task<void> executeOnce(QString mountId);
  void setTimer(const QString& mountId, TimerHandle timer);
  void scheduleDelayedFirstExecution(const QString& mountId, qint64 cadenceMs);
  void schedulePeriodicExecution(const QString& mountId, qint64 cadenceMs);
  void setSnapshot(const BlueprintTradeRuntimeSnapshot& snapshot);
  BlueprintTradeMount boundMount(const BlueprintTradeMount& mount, const BlueprintTradeRuntimeBinding& binding) const;
  bool isCurrentStart(const QString& mountId, quint64 generation) const;
  // A step's graph evaluation on the step executor, for the run as it is
  // now: the step goes on only while the run stays so.
  runtime::BlueprintRuntimeService::GraphEvaluation stepEvaluation(const BlueprintLiveRuntimeManagerRunPtr& run) const;
  bool canHotUpdate(const Entry& entry, const BlueprintTradeRuntimeBinding& binding,
                    const BlueprintTradeMount& mount) const;
  // Of the mounts with a timer.
  std::vector<BlueprintKlineBinding> runningKlineBindings() const;
  // Chart scenes and mount logs.
  QCoro::Task<void> executeStartupChartVisualWarmup(QString mountId);
  // The binding keys and a matching chart's candles over a step's state.
  void layMarketData(const Entry& entry, Value& state) const;
  Completion appendMountLog(const QString& mountId, const QString& type, const Value& payload = Value::map());
  // Lets go of a value on the step executor when `heavy` (its scene is at
  // the caps: the last reference frees millions of values, more than the UI
  // thread may hold for); else here, at once.
  void releaseOnStepExecutor(Value held, bool heavy);

  BlueprintTradeMountService& store_;
  std::unique_ptr<BlueprintLiveRuntimeGateway> ownGateway_;
  const runtime::BlueprintRuntimeGatewayService& gateway_;
  std::shared_ptr<const BlueprintLiveRuntimeGatewayServices> services_;
  WorkOffload stepExecutor_;
  BlueprintMountBinding binding_;
  const Clock& clock_;
  Scheduler& scheduler_;

  ObservableValue<Snapshots> snapshots_;
  QHash<QString, TimerHandle> timers_;
  QHash<QString, Entry> entries_;
  QHash<QString, Value> states_;
  QSet<QString> executing_;
  QSet<QString> failedSinceStart_;
  QHash<QString, qint64> lastExecutionAtMs_;
  QHash<QString, quint64> startGenerations_;
  BlueprintLiveRuntimeManagerMarketData marketData_;
  BlueprintLiveRuntimeManagerNotifications notifications_;
  std::shared_ptr<const BlueprintLiveRuntimeManagerSceneServices> sceneServices_;
  BlueprintMountLog log_;
  std::unique_ptr<BlueprintChartSceneFeed> chartFeed_;
  Lifetime lifetime_;

  // ---- Account switches, sleep and wake (..._manager_system_events.cpp) ----
 public:
  // Stops every running live mount whose account is no longer the current
  // one; nothing when the current account did not change.
  QCoro::Task<void> stopLiveMountsNotMatchingCurrentAccount();

 private:
  // Each source once, until onClose; called by onInit and every start.
  void bindSystemEvents();
  void handleSystemPowerEvent(const SystemPowerEvent& event);
  QCoro::Task<void> recoverRunningMountsAfterWake(SystemPowerEvent event);

  BlueprintLiveRuntimeManagerSystemEvents systemEvents_;

  // ---- Order events routed to mounts (blueprint_live_runtime_manager_orders.cpp) ----
 public:
  // Subscribes to the order service's runtime events once; called again at
  // each start while the order service is missing.
  void bindOrderServiceRuntimeEvents();

 private:
  std::vector<BlueprintLiveRuntimeOrderEventRouter::Mount> orderEventMounts() const;
  BlueprintLiveRuntimeOrderEventRouter orderEvents_;
};

}  // namespace kw
