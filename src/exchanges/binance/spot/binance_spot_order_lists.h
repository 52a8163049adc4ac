#pragma once

#include "exchanges/binance/market/binance_symbol_meta.h"
#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

// Binance spot order lists (a working limit order with take-profit and
// stop-loss orders that wait for its fill) and the optimistic open-order row
// the spot adapter hands the order service after every placement. Pure
// builders: the adapter sends and registers.
namespace kw::binance {

// One pending order of a list: its type follows its price against the
// working price, so it can differ from the key the price came from.
struct BinanceSpotPendingOrderLeg {
  QString type;  // "TAKE_PROFIT" or "STOP_LOSS"
  double stopPrice = 0.0;
  QString idSuffix;  // "tp" or "sl"
  bool operator==(const BinanceSpotPendingOrderLeg&) const = default;
};

// A spot limit request whose extra "binanceSpotOrderListType" is "OTO" or
// "OTOCO" (trimmed, any case).
bool shouldUseSpotOrderListRest(const OrderRequest& request);

// The id fitted to Binance's client id rule (letters, digits and ".:/_-")
// at maxLength characters (exchange_shared::fitClientId); an empty one is
// `emptyPrefix` and epoch ms.
QString normalizeSpotId(const QString& id, const QString& emptyPrefix, int maxLength);
// normalizeSpotId with "bsl" and 31, so that id + "_list" stays within
// Binance's 36.
QString normalizeSpotOrderListGroupId(const QString& id);

// After a buy the leg above the working price takes profit; after a sell
// the leg at or above it stops the loss.
BinanceSpotPendingOrderLeg buildSpotPendingOrderLeg(const QString& suffix, OrderSide workingSide, double stopPrice,
                                                    double workingPrice);

// A value above 0 rounded to the tick while it stays above 0; none otherwise.
std::optional<double> positivePrice(std::optional<double> value, const std::optional<BinanceSpotSymbolMeta>& meta);

// The caller's "binanceSpotOrderListGroupId" when the key holds a value
// (even a blank one), else the client order id, else a fresh
// "jv_binance_spot_order_list_<ms>"; normalised.
QString resolveSpotOrderListGroupId(const OrderRequest& request);

// The list to send, or the reason nothing is sent. `request` is the copy the
// optimistic row is built from: base quantity and prices as sent.
struct SpotOrderListPlan {
  QString kind;  // "OTO" or "OTOCO"
  ValueMap params;  // unsigned
  OrderRequest request;
  QString failure;
};
// With both a take-profit and a stop-loss price the list goes as an OTOCO
// whatever was asked, so no leg is dropped; a leg on the wrong side of the
// working price is refused.
SpotOrderListPlan planSpotOrderList(const OrderRequest& request, const std::optional<BinanceSpotSymbolMeta>& meta,
                                    const QString& groupId, qint64 timestampMs);

// The spot open-order row of a placement from the request and the
// exchange's answer (a socket reply, a REST body or a looked-up order);
// an empty map when the order cannot be identified.
Value buildBinanceSpotOptimisticOpenOrder(const QString& accountKey, const OrderRequest& request, const Value& answer);

}  // namespace kw::binance
