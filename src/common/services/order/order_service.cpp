#include "common/services/order/order_service.h"

namespace kw {

void OrderService::onInit() {
  // The ten default adapters (spot and futures of each exchange) are added
  // here once the exchange adapters exist; there is none to add yet.
  adapterNames_.clear();
}

void OrderService::updatePositionPrice(const QString& symbol, double price, const QString& exchange) {
  if (symbol.isEmpty() || !(price > 0)) return;
  positionPrices_.insert(symbol.toUpper(), PositionPrice{price, exchange});
}

std::optional<OrderService::PositionPrice> OrderService::positionPrice(const QString& symbol) const {
  const auto it = positionPrices_.constFind(symbol.toUpper());
  if (it == positionPrices_.cend()) return std::nullopt;
  return *it;
}

}  // namespace kw
