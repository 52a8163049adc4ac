#pragma once

#include "foundation/service_registry.h"

namespace kw {

// The market quotes page's controller; its page comes with a later issue.
class MarketTradeController : public Service {
 public:
  MarketTradeController() = default;
};

}  // namespace kw
