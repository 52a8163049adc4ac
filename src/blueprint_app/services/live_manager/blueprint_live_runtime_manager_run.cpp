/*
 * Ties a run's engine to a gateway that reads the run's ended flag, so end() affects the next live
 * operation without telling the engine.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_run.h"

namespace kw {

// The lambda captures this, so the run must keep its address.
BlueprintLiveRuntimeManagerRun::BlueprintLiveRuntimeManagerRun(QString mountId, quint64 generation,
                                                               const runtime::BlueprintRuntimeGatewayService& gateway,
                                                               const Clock& clock)
    : mountId_(std::move(mountId)),
      generation_(generation),
      gateway_(gateway, [this] { return ended_; }),
      engine_(gateway_, clock, catalog_) {}

}  // namespace kw
