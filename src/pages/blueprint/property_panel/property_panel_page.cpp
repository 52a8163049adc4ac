#include "pages/blueprint/property_panel/property_panel_page.h"

namespace kw {

PropertyPanelPage::PropertyPanelPage(PropertyPanelController& panel, QWidget* parent)
    : KitWidget(parent), panel_(&panel) {
  setObjectName(QStringLiteral("property_panel"));
}

PropertyPanelPage::~PropertyPanelPage() = default;

}  // namespace kw
