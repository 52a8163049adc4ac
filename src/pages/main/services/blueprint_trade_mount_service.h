#pragma once

#include "foundation/service_registry.h"

namespace kw {

// Strategies mounted on charts for live trading; it comes with a later issue.
class BlueprintTradeMountService : public Service {
 public:
  BlueprintTradeMountService() = default;
};

}  // namespace kw
