#pragma once
// What the live runtime manager hears from the rest of the system: changes
// of the account list (a live mount trades only the account it started on)
// and the runner's sleep and wake notices (a wake runs one step of every
// running mount at once).
#include "blueprint_app/services/mounts/blueprint_mount_binding.h"
#include "foundation/observable.h"
#include "foundation/value.h"
#include "services/system/system_power_event.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kw {

class BlueprintMountLog;

// The neighbours these reactions reach, over the registry by default. Tests
// replace it.
class BlueprintLiveRuntimeSystemEventServices {
 public:
  // Writes through `log` when given (the manager's, so one writer keeps each
  // file), else through a log of its own.
  explicit BlueprintLiveRuntimeSystemEventServices(BlueprintMountLog* log = nullptr);
  virtual ~BlueprintLiveRuntimeSystemEventServices();

  // Calls `onChange` after every later change of the user's account list.
  virtual void watchAccountList(std::function<void()> onChange, Lifetime& lifetime) const;
  // Listens to the keep-alive service's power events; false, with nothing
  // subscribed, while that service is not registered.
  virtual bool listenPowerEvents(BroadcastStream<SystemPowerEvent>::Listener listener, Lifetime& lifetime) const;
  // One line in the mount's log.
  virtual void appendMountLog(const QString& mountId, const QString& type, const Value& payload) const;

 private:
  std::shared_ptr<BlueprintMountLog> log_;
};

// The manager's hold on both event sources, the account it saw last, the
// last sleep notice and the order in which its mounts started (the
// reactions visit mounts in that order).
class BlueprintLiveRuntimeManagerSystemEvents {
 public:
  // Null members read the registry.
  BlueprintLiveRuntimeManagerSystemEvents(std::shared_ptr<const BlueprintLiveRuntimeSystemEventServices> services,
                                          std::shared_ptr<const BlueprintMountBindingServices> accounts);

  struct Account {
    QString key;       // "" when nobody is logged in
    QString platform;  // trimmed; "" when absent
  };

  const BlueprintLiveRuntimeSystemEventServices& services() const { return *services_; }
  Account currentAccount() const;

  // Stores the current account as the observed one and answers whether it
  // differs from the one observed before (key exactly, platform ignoring
  // letter case).
  bool observeAccount(const Account& current);
  void rememberCurrentAccount() { observeAccount(currentAccount()); }

  // Each binder sets up once until release(); `listen` answers whether it
  // could.
  bool accountsWatched() const { return accountsWatched_; }
  void watchAccounts(std::function<void()> onChange);
  bool powerEventsHeard() const { return powerEventsHeard_; }
  void listenPowerEvents(std::function<void(const SystemPowerEvent&)> onEvent);
  void release();

  void noteSleep(qint64 timeMs) { lastWillSleepAtMs_ = timeMs; }
  // Since the last sleep notice, which stays for a later wake; 0 without one
  // or when the wake is not later.
  qint64 sleptMs(qint64 wakeAtMs) const;

  void noteStarted(const QString& mountId) { startOrder_.insert(mountId, ++starts_); }
  // The ids, earliest start first.
  QStringList inStartOrder(QStringList ids) const;

 private:
  std::shared_ptr<const BlueprintLiveRuntimeSystemEventServices> services_;
  std::shared_ptr<const BlueprintMountBindingServices> accounts_;
  bool accountsWatched_ = false;
  Lifetime accountWatch_;
  Account observed_;
  bool powerEventsHeard_ = false;
  Lifetime powerEvents_;
  std::optional<qint64> lastWillSleepAtMs_;
  QHash<QString, quint64> startOrder_;
  quint64 starts_ = 0;
};

}  // namespace kw
