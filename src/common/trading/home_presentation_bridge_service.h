#pragma once

#include "foundation/service_registry.h"

namespace kw {

// Lets other windows reach the home board's chart panels. No board has
// registered with it yet.
class HomePresentationBridgeService : public Service {
 public:
  static HomePresentationBridgeService& to() { return find<HomePresentationBridgeService>(); }
};

}  // namespace kw
