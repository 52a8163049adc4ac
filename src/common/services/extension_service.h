#pragma once

#include "foundation/service_registry.h"

namespace kw {

// The extension market's requests. Not available until the market is built.
class ExtensionService : public Service {
 public:
  static ExtensionService& to() { return find<ExtensionService>(); }
};

}  // namespace kw
