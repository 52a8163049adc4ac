#pragma once

#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>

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

  // Loads the user's blueprint workspace once; there is none to load until
  // the editor comes.
  QCoro::Task<void> ensureBlueprintWorkspaceLoaded() { co_return; }

 private:
  BlueprintLiveRuntimeManager* runtimeManager_;
  BlueprintTradeMountService* mountService_;
};

}  // namespace kw
