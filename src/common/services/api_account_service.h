#pragma once

#include "foundation/service_registry.h"

namespace kw {

// The user's exchange API accounts. Holds none until the account store is
// built.
class ApiAccountService : public Service {
 public:
  static ApiAccountService& to() { return find<ApiAccountService>(); }
};

}  // namespace kw
