#pragma once

#include "common/models/order_models.h"
#include "exchanges/bybit/market/bybit_order_numbers.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

// The trading rules of a Bybit spot symbol as the spot catalog holds them,
// and the flooring of an order's quantity and prices to them. Nothing here
// asks the network; a symbol the catalog does not know is sent unquantised
// and Bybit judges it.
namespace kw::bybit {

// Each field is a finite number above 0, or absent: a catalog value that is
// none of these is skipped, so no rule of 0, below 0 or NaN ever floors an
// order.
struct SpotSymbolMeta {
  std::optional<double> qtyStep{};
  std::optional<double> minQty{};       // printed only, never enforced
  std::optional<double> minNotional{};  // minimum order value, quote currency
  std::optional<double> tickSize{};
  bool operator==(const SpotSymbolMeta&) const = default;
};

// The rules of a catalog row: "extra" (a map or its JSON text) with its
// lot-size and price filters, "min_trade" and "price_place". For each field
// the first key present decides; a value there that is no finite number
// above 0 leaves the field absent. Without a tick, "price_place" decimals
// (0 to 18) give one.
SpotSymbolMeta readSpotSymbolMeta(const Value& row);
// The rules of the settings' spot catalog row of ByBit's symbol; none
// without a row (or without the settings).
std::optional<SpotSymbolMeta> catalogSpotSymbolMeta(const QString& symbol);
// "qtyStep=.. minQty=.. minNotional=.. tickSize=.." ("-" for absent).
QString describeSpotSymbolMeta(const std::optional<SpotSymbolMeta>& meta);


// The quantity floored to qtyStep; kept as it is when not above 0, without
// a step, or when below one step.
double quantizeSpotQuantity(const std::optional<SpotSymbolMeta>& meta, double quantity);
// The price floored to tickSize, without a tick cut to 4 decimals; none,
// and a price not above 0, as it is.
std::optional<double> quantizeSpotPrice(const std::optional<SpotSymbolMeta>& meta, std::optional<double> price);
// The request with quantity, price and trigger price quantised; the
// reference price and the attached take-profit and stop-loss stay.
OrderRequest applySpotSymbolMeta(const std::optional<SpotSymbolMeta>& meta, const OrderRequest& request);


}  // namespace kw::bybit
