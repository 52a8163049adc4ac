#include "runner/plugins/auto_update_plugin.h"

namespace kw {

void AutoUpdatePlugin::registerWithRegistrar(PluginRegistrar&) {}

}  // namespace kw
