#pragma once

#include "foundation/service_registry.h"

namespace kw {

// The Bybit exchange adapter. Created without arguments, it does no input
// or output; its requests and streams come with the exchange adapter.
class ByBitService : public Service {
 public:
  static ByBitService& to() { return find<ByBitService>(); }
};

}  // namespace kw
