#pragma once

#include "engine/ui_engine.h"

namespace kw {

// The application's version information. It comes with the application-information
// subsystem; until then nothing is served and every call answers "not implemented".
class PackageInfoPlugin {
 public:
  static void registerWithRegistrar(PluginRegistrar& registrar);
};

}  // namespace kw
