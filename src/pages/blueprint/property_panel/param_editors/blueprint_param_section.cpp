#include "pages/blueprint/property_panel/param_editors/blueprint_param_section.h"

namespace kw {

BlueprintParamSection::BlueprintParamSection(PropertyPanelController& panel, QWidget* parent)
    : KitWidget(parent), panel_(&panel) {}

BlueprintParamSection::~BlueprintParamSection() = default;

void BlueprintParamSection::showNode(const BlueprintNodeSchema&, const BlueprintNodeInstance&) {}

}  // namespace kw
