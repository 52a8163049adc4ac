#pragma once

#include "foundation/service_registry.h"

namespace kw {

class BlueprintLiveRuntimeManager;
class BlueprintTradeMountService;

// The blueprint editor's controller; the editor comes with a later issue.
// It is made with the runtime manager and mount service of the registry.
class BlueprintController : public Service {
 public:
  BlueprintController(BlueprintLiveRuntimeManager& runtimeManager, BlueprintTradeMountService& mountService)
      : runtimeManager_(&runtimeManager), mountService_(&mountService) {}

  BlueprintLiveRuntimeManager& runtimeManager() const { return *runtimeManager_; }
  BlueprintTradeMountService& mountService() const { return *mountService_; }

 private:
  BlueprintLiveRuntimeManager* runtimeManager_;
  BlueprintTradeMountService* mountService_;
};

}  // namespace kw
