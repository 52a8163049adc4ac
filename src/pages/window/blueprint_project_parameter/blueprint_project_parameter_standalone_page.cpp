#include "pages/window/blueprint_project_parameter/blueprint_project_parameter_standalone_page.h"

namespace kw {

BlueprintProjectParameterStandalonePage* BlueprintProjectParameterStandalonePage::fromEntry(const AppWindowEntry& entry, QWidget* parent) {
  return new BlueprintProjectParameterStandalonePage(entry.title(), parent);
}

}  // namespace kw
