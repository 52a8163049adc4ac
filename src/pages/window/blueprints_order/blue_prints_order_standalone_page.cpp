#include "pages/window/blueprints_order/blue_prints_order_standalone_page.h"

namespace kw {

BluePrintsOrderStandalonePage* BluePrintsOrderStandalonePage::fromEntry(const AppWindowEntry& entry, QWidget* parent) {
  return new BluePrintsOrderStandalonePage(entry.title(), parent);
}

}  // namespace kw
