#include "runner/plugins/file_selector_plugin.h"

namespace kw {

void FileSelectorPlugin::registerWithRegistrar(PluginRegistrar&) {}

}  // namespace kw
