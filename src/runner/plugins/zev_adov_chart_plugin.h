#pragma once

#include "engine/ui_engine.h"

namespace kw {

// The chart package's native side. It comes with the chart subsystem; until then
// nothing is served and every call answers "not implemented".
class ZevAdovChartPlugin {
 public:
  static void registerWithRegistrar(PluginRegistrar& registrar);
};

}  // namespace kw
