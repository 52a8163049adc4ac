#include "runner/plugins/package_info_plugin.h"

namespace kw {

void PackageInfoPlugin::registerWithRegistrar(PluginRegistrar&) {}

}  // namespace kw
