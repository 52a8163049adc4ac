#pragma once

#include "foundation/value.h"

#include <QString>

// The legs of a Binance spot order list (OCO, OTO, OTOCO), which the
// exchange lists one by one among the open orders, shown as one row: the
// main leg carrying the other legs' take-profit and stop-loss prices.
// Pure: input rows are never changed.
namespace kw::binance {

inline const QString kSpotOrderListGroupPrefix = QStringLiteral("binance:spot:list:");

// The prefix and the order-list id when it is a real one (not blank, "-1"
// or "0"), else the list client id; "" without either. One rule for every
// row of a list, so a list never changes key between its rows.
QString spotOrderListGroupKey(const QString& orderListId, const QString& listClientOrderId);
// A row's key by the rule above, else its own "groupKey" when it carries
// the prefix; "" for a row of no list.
QString resolveSpotOrderListGroupKey(const Value& row);

// Index into legs (at least one): a client id ending "main", else the first
// working plain leg, else the first plain leg, else the first.
qsizetype resolveSpotOrderListMainOrder(const ValueList& legs);
// 0 when none is found.
double resolveSpotOrderListTakeProfitPrice(const ValueList& legs);
double resolveSpotOrderListStopLossPrice(const ValueList& legs);

// The main leg's copy with the list's prices, key and legs.
Value buildSpotOrderListRow(const ValueList& legs, const QString& groupKey);

// Every group of two or more rows becomes one row; once any row has a group
// key the result is sorted newest first ("time", else "updateTime").
ValueList collapseSpotGroupedOpenOrders(const ValueList& rows);

}  // namespace kw::binance
