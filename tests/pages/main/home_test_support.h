#pragma once

#include "foundation/service_registry.h"
#include "services/settings/config_service.h"
#include "support/board_services.h"

#include <memory>

namespace kw::test {

// A fresh registry with what the home controller and its chart models read:
// settings, the order service, the trading snapshot and the presentation
// bridge; no accounts.
inline ConfigService& registerHomeServices() {
  auto& r = ServiceRegistry::instance();
  r.reset();
  ConfigService& config = r.put(std::make_unique<ConfigService>());
  putBoardServices();
  return config;
}

}  // namespace kw::test
