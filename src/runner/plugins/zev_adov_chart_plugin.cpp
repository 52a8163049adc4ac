#include "runner/plugins/zev_adov_chart_plugin.h"

namespace kw {

void ZevAdovChartPlugin::registerWithRegistrar(PluginRegistrar&) {}

}  // namespace kw
