#pragma once

#include "foundation/service_registry.h"

namespace kw {

class BlueprintTradeMountService;

// Runs the mounted strategies live; it comes with a later issue. It is made
// with the mount service found in the registry, which outlives it there
// (the registry removes newer entries first).
class BlueprintLiveRuntimeManager : public Service {
 public:
  explicit BlueprintLiveRuntimeManager(BlueprintTradeMountService& mountService) : mountService_(&mountService) {}

  BlueprintTradeMountService& mountService() const { return *mountService_; }

 private:
  BlueprintTradeMountService* mountService_;
};

}  // namespace kw
