#pragma once

#include "engine/ui_engine.h"

namespace kw {

// Window-frame control (size, position, title of the native window). The runner's
// window-control channel covers what the application uses today; this plugin
// serves no channel of its own yet, so its calls answer "not implemented".
class WindowFramePlugin {
 public:
  static void registerWithRegistrar(PluginRegistrar& registrar);
};

}  // namespace kw
