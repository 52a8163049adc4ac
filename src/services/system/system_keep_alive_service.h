#pragma once

#include "foundation/method_channel.h"
#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "services/system/system_power_event.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace kw {

// Asks the runner to keep the computer from idle sleep and hears its sleep
// and wake notices on "jov_view/system_keep_alive". A runner that does not
// answer leaves keep-alive not active, with a status text saying why.
class SystemKeepAliveService : public Service {
 public:
  static const QString kChannelName;

  explicit SystemKeepAliveService(BinaryMessenger& messenger = defaultMessenger());
  ~SystemKeepAliveService() override;

  static SystemKeepAliveService& to() { return find<SystemKeepAliveService>(); }

  void onInit() override;
  void onClose() override;

  // Requests keep-alive and applies the answer. Never fails.
  virtual QCoro::Task<void> start();

  ObservableValue<bool>& keepAliveWanted() { return keepAliveWanted_; }
  ObservableValue<bool>& isActive() { return isActive_; }
  ObservableValue<QString>& statusText() { return statusText_; }
  // Sleep and wake notices; a listener gets only those after it subscribed.
  BroadcastStream<SystemPowerEvent>& events() { return events_; }

 private:
  QCoro::Task<void> invokeKeepAliveMethod();
  void applyNativeStatus(const Value& reply);
  void handleNativeMethodCall(const MethodCall& call, const MethodResult& result);
  void emitPowerEvent(SystemPowerEventKind kind);

  MethodChannel channel_;
  ObservableValue<bool> keepAliveWanted_{true};
  ObservableValue<bool> isActive_{false};
  ObservableValue<QString> statusText_;
  BroadcastStream<SystemPowerEvent> events_;
  // A request still waiting for the runner must not touch a removed service.
  Lifetime lifetime_;
};

}  // namespace kw
