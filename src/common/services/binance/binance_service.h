#pragma once

#include "foundation/service_registry.h"

namespace kw {

// The Binance exchange adapter. Created without arguments, it does no input
// or output; its requests and streams come with the exchange adapter.
class BinanceService : public Service {
 public:
  static BinanceService& to() { return find<BinanceService>(); }
};

}  // namespace kw
