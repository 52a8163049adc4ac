#pragma once

#include "foundation/service_registry.h"

namespace kw {

// The HTX exchange adapter. Created without arguments, it does no input
// or output; its requests and streams come with the exchange adapter.
class HtxService : public Service {
 public:
  static HtxService& to() { return find<HtxService>(); }
};

}  // namespace kw
