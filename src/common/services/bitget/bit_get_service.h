#pragma once

#include "foundation/service_registry.h"

namespace kw {

// The Bitget exchange adapter. Created without arguments, it does no input
// or output; its requests and streams come with the exchange adapter.
class BitGetService : public Service {
 public:
  static BitGetService& to() { return find<BitGetService>(); }
};

}  // namespace kw
