#pragma once

#include "foundation/service_registry.h"

namespace kw {

// The blueprint canvas's controller; the editor views come with a later issue.
class BlueprintCanvasController : public Service {
 public:
  BlueprintCanvasController() = default;
};

}  // namespace kw
