#pragma once

#include "engine/ui_engine.h"

namespace kw {

// The secure key store (the desktop's secret service). It comes with the login and
// credential subsystem; until then nothing is served and every call answers
// "not implemented".
class SecureStoragePlugin {
 public:
  static void registerWithRegistrar(PluginRegistrar& registrar);
};

}  // namespace kw
