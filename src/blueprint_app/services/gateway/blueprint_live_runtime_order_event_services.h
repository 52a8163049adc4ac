#pragma once
// What the order-event routing reaches besides the database: the order
// service's runtime stream and the mount logs, looked up at the moment of
// the call. Tests replace it with a loopback stream and a recording log.
#include "blueprint_app/services/mounts/blueprint_mount_log.h"
#include "foundation/observable.h"
#include "foundation/value.h"
#include "services/order/order_service_runtime_event.h"

#include <QString>

#include <memory>

namespace kw {

class BlueprintLiveRuntimeOrderEventServices {
 public:
  using Listener = BroadcastStream<OrderServiceRuntimeEvent>::Listener;

  // Writes through `log` when given (the manager's), else through its own.
  explicit BlueprintLiveRuntimeOrderEventServices(BlueprintMountLog* log = nullptr);
  virtual ~BlueprintLiveRuntimeOrderEventServices();
  BlueprintLiveRuntimeOrderEventServices(const BlueprintLiveRuntimeOrderEventServices&) = delete;
  BlueprintLiveRuntimeOrderEventServices& operator=(const BlueprintLiveRuntimeOrderEventServices&) = delete;

  // Listens to `OrderService::runtimeEventStream` until the lifetime is
  // released; false while no order service is registered.
  virtual bool listenRuntimeEvents(Listener listener, Lifetime& lifetime) const;
  // One line of the mount's log ("order_event", "position_event").
  virtual void appendMountLog(const QString& mountId, const QString& type, const Value& event) const;

 private:
  std::shared_ptr<BlueprintMountLog> log_;
};

}  // namespace kw
