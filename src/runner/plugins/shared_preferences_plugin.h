#pragma once

#include "engine/ui_engine.h"

namespace kw {

// The key-value preferences store. It comes with the settings subsystem; until then
// nothing is served and every call answers "not implemented".
class SharedPreferencesPlugin {
 public:
  static void registerWithRegistrar(PluginRegistrar& registrar);
};

}  // namespace kw
