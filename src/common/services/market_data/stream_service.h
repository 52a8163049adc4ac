#pragma once

#include "foundation/service_registry.h"

namespace kw {

// The market symbol list of the active exchange and market mode. Empty
// until the market-data streams are built.
class StreamService : public Service {
 public:
  static StreamService& to() { return find<StreamService>(); }
};

}  // namespace kw
