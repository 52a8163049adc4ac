#include "common/services/order/order_service.h"

namespace kw {

void OrderService::onInit() {
  // The ten default adapters (spot and futures of each exchange) are added
  // here once the exchange adapters exist; there is none to add yet.
  adapterNames_.clear();
}

}  // namespace kw
