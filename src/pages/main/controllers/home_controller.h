#pragma once

#include "foundation/service_registry.h"

namespace kw {

// The home screen's controller. Its screen comes with a later issue; for now it
// exists so the main binding can register it.
class HomeController : public Service {
 public:
  HomeController() = default;
};

}  // namespace kw
