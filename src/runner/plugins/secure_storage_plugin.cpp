#include "runner/plugins/secure_storage_plugin.h"

namespace kw {

void SecureStoragePlugin::registerWithRegistrar(PluginRegistrar&) {}

}  // namespace kw
