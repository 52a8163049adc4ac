#include "runner/plugins/shared_preferences_plugin.h"

namespace kw {

void SharedPreferencesPlugin::registerWithRegistrar(PluginRegistrar&) {}

}  // namespace kw
