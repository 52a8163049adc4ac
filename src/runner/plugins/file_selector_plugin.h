#pragma once

#include "engine/ui_engine.h"

namespace kw {

// The file open and save dialogs. They come with the files subsystem; until then
// nothing is served and every call answers "not implemented".
class FileSelectorPlugin {
 public:
  static void registerWithRegistrar(PluginRegistrar& registrar);
};

}  // namespace kw
