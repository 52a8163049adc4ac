/*
 * Connects order-event routing to the order service's stream and to a mount log; the order service
 * is found anew on each subscription.
 */
#include "blueprint_app/services/gateway/blueprint_live_runtime_order_event_services.h"

#include "foundation/service_registry.h"
#include "services/order/order_service.h"

namespace kw {

// Aliasing an empty shared_ptr yields a pointer that does not delete `log`, so that log must
// outlive this object; null creates an owned one.
BlueprintLiveRuntimeOrderEventServices::BlueprintLiveRuntimeOrderEventServices(BlueprintMountLog* log)
    : log_(log ? std::shared_ptr<BlueprintMountLog>(std::shared_ptr<void>(), log) : std::make_shared<BlueprintMountLog>()) {}

BlueprintLiveRuntimeOrderEventServices::~BlueprintLiveRuntimeOrderEventServices() = default;

bool BlueprintLiveRuntimeOrderEventServices::listenRuntimeEvents(Listener listener, Lifetime& lifetime) const {
  auto* orders = tryFind<OrderService>();
  if (!orders) return false;
  orders->runtimeEventStream().listen(std::move(listener), lifetime);
  return true;
}

void BlueprintLiveRuntimeOrderEventServices::appendMountLog(const QString& mountId, const QString& type,
                                                            const Value& event) const {
  log_->append(mountId, type, event);
}

}  // namespace kw
