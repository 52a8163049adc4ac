#include "pages/window/create_order/create_order_standalone_page.h"

namespace kw {

CreateOrderStandalonePage* CreateOrderStandalonePage::fromEntry(const AppWindowEntry& entry, QWidget* parent) {
  return new CreateOrderStandalonePage(entry.title(), parent);
}

}  // namespace kw
