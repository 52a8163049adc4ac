#include "pages/window/debug/view/blue_prints_debug_panels.h"

#include "pages/window/debug/controller/blue_prints_debug_controller.h"

namespace kw {

// Stubs until the panels land.
BluePrintsDebugTabStrip::BluePrintsDebugTabStrip(BluePrintsDebugController& controller, QWidget* parent)
    : KitWidget(parent), controller_(controller) {
  setFixedHeight(kHeight);
}
BluePrintsDebugTabStrip::~BluePrintsDebugTabStrip() = default;

BluePrintsDebugTabContent::BluePrintsDebugTabContent(BluePrintsDebugController& controller, QWidget* parent)
    : KitWidget(parent), controller_(controller) {}
BluePrintsDebugTabContent::~BluePrintsDebugTabContent() = default;

}  // namespace kw
