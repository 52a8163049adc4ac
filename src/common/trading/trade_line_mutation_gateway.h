#pragma once

#include "foundation/service_registry.h"

namespace kw {

// The port through which dragged chart trade lines change orders. The order
// service provides it; registered permanently under this type.
class TradeLineMutationGateway : public Service {
 public:
  static TradeLineMutationGateway& to() { return find<TradeLineMutationGateway>(); }
  ~TradeLineMutationGateway() override = default;
};

}  // namespace kw
