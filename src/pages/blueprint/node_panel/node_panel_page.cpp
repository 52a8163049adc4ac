#include "pages/blueprint/node_panel/node_panel_page.h"

#include "pages/blueprint/node_panel/node_panel_controller.h"

namespace kw {

NodePanelPage::NodePanelPage(NodePanelController& controller, QWidget* parent)
    : QWidget(parent), controller_(&controller) {}
NodePanelPage::~NodePanelPage() = default;

}  // namespace kw
