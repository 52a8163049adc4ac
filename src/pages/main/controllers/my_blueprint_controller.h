#pragma once

#include "foundation/service_registry.h"

namespace kw {

// The blueprint list's controller; the editor views come with a later issue.
class MyBlueprintController : public Service {
 public:
  MyBlueprintController() = default;
};

}  // namespace kw
