#include "runner/plugins/window_frame_plugin.h"

namespace kw {

void WindowFramePlugin::registerWithRegistrar(PluginRegistrar&) {}

}  // namespace kw
