#pragma once

#include "engine/ui_engine.h"

namespace kw {

// Drives the software updater. Linux has no updater service for this program yet, so
// nothing is served: every call from the application answers "not implemented".
class AutoUpdatePlugin {
 public:
  static void registerWithRegistrar(PluginRegistrar& registrar);
};

}  // namespace kw
