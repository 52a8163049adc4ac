#pragma once

#include "foundation/service_registry.h"

namespace kw {

// The user's blueprint workspace. Created without arguments; the workspace
// itself comes with the blueprint editor.
class BlueprintWorkspaceService : public Service {
 public:
  static BlueprintWorkspaceService& to() { return find<BlueprintWorkspaceService>(); }
};

}  // namespace kw
