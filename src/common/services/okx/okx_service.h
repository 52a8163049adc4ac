#pragma once

#include "foundation/service_registry.h"

namespace kw {

// The OKX exchange adapter. Created without arguments, it does no input
// or output; its requests and streams come with the exchange adapter.
class OkxService : public Service {
 public:
  static OkxService& to() { return find<OkxService>(); }
};

}  // namespace kw
