#pragma once

#include "foundation/service_registry.h"

#include <QString>

#include <vector>

namespace kw {

// The unified order service over the exchanges' order adapters. The adapters
// come with the exchange adapters, so registration installs none yet and
// every order operation is unavailable.
class OrderService : public Service {
 public:
  static OrderService& to() { return find<OrderService>(); }

  void onInit() override;

  // Names of the order adapters installed ("Binance futures", ...).
  const std::vector<QString>& adapterNames() const { return adapterNames_; }

 private:
  std::vector<QString> adapterNames_;
};

}  // namespace kw
