#pragma once

#include "foundation/service_registry.h"

#include <QHash>
#include <QString>

#include <optional>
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

  // The newest price of a symbol and the exchange that quoted it.
  struct PositionPrice {
    double price = 0.0;
    QString exchange;
    bool operator==(const PositionPrice&) const = default;
  };
  // Records the newest price of the upper-cased symbol; an empty symbol or a
  // price not above 0 is ignored. The futures position rows take it once
  // the order lists exist.
  void updatePositionPrice(const QString& symbol, double price, const QString& exchange);
  std::optional<PositionPrice> positionPrice(const QString& symbol) const;

 private:
  std::vector<QString> adapterNames_;
  QHash<QString, PositionPrice> positionPrices_;  // by upper-cased symbol
};

}  // namespace kw
