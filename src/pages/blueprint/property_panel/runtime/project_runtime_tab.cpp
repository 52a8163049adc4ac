#include "pages/blueprint/property_panel/runtime/project_runtime_tab.h"

namespace kw {

ProjectRuntimeTab::ProjectRuntimeTab(PropertyPanelController& panel, QWidget* parent)
    : KitWidget(parent), panel_(&panel) {
  setObjectName(QStringLiteral("project_runtime_tab"));
}

ProjectRuntimeTab::~ProjectRuntimeTab() = default;

}  // namespace kw
