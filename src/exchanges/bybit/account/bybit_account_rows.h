#pragma once

#include "foundation/value.h"

#include <QString>

// The neutral rows of the account's pushed and listed objects other than
// futures orders (bybit_futures_rows.h): futures positions, closed
// positions, spot orders and spot fills. Nothing here keeps state, fails or
// changes its input; missing numbers read as 0.
namespace kw::bybit {

// --- Futures positions.

// The position row of one v5 position object of `category`.
Value mapFuturesPosition(const Value& raw, const QString& category);
// The object's own lower-cased "category", else "inverse" for a topic
// naming inverse, else "linear".
QString resolveCategoryFromTopic(const Value& raw, const QString& topic);
// Upper-cased symbol "|" "BUY" for a long, "SELL" for a short position,
// else the upper-cased side.
QString resolvePositionKey(const QString& positionSide, const QString& side, const QString& symbol);
// The pushed row over the held one: take-profit and stop-loss only when the
// push has them, times only when the push has them.
Value mergePushedPosition(const Value& pushed, const Value* held);
// The closed-position row of one "/v5/position/closed-pnl" object; the
// settle coin of the query stands in for a missing one of the object. The
// object's "side" is its closing order's, so a "Sell" closed a long: the
// row's side and position side are the position's ("BUY", "LONG").
Value mapFuturesPositionHistory(const Value& raw, const QString& category, const QString& querySettleCoin);

// --- Spot orders and fills.

// Trimmed and upper-cased; "PARTIALLYFILLED" reads "PARTIALLY_FILLED",
// "CANCELLED" reads "CANCELED".
QString normalizeSpotStatus(const Value& status);
// The futures orders' working-state rule (isActiveOrderStatus) on the
// normalised state: NEW, PARTIALLY_FILLED, UNTRIGGERED, TRIGGERED work.
bool isActiveSpotStatus(const Value& status);
// The translated type label from "orderType", "stopOrderType" and
// "orderFilter"; "--" without an order type.
QString resolveSpotTypeLabel(const Value& raw);
// A pushed spot order's row ("order" topic).
Value mapSpotOrderFromWs(const Value& raw);
// A pushed spot fill's row ("execution" topic).
Value mapSpotTradeFromWs(const Value& raw);
// A listed spot order's row ("/v5/order/realtime", "/v5/order/history").
Value mapSpotOrder(const Value& raw);
// A listed spot fill's row ("/v5/execution/list").
Value mapSpotTrade(const Value& raw);

}  // namespace kw::bybit
