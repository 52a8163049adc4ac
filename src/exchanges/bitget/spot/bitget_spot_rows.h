#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>
#include <vector>

// The neutral rows of Bitget spot orders, plan orders and fills, one form
// for pushed and fetched objects so that both merge in the order service,
// and the readers of a spot order's size, which may be written in the base
// coin or in the quote coin. Nothing here fails: unreadable values read as
// 0 or "".
namespace kw::bitget {

// "planType" "total", or a size unit naming the quote ("quote", "total",
// "usdt", "usdc").
bool isSpotQuoteSizedOrder(const Value& record);
// The base quantity: a base-size field, else "size" (for a quote-sized
// order the quote amount over the price).
double resolveSpotBaseQty(const Value& record, bool quoteSized, double price);
double resolveSpotQuoteQty(const Value& record, bool quoteSized, double price, double base);
double resolveSpotExecutedQuoteQty(const Value& record, double executed);
// An "algoId" or "planId", or an "orderFilter" naming a plan, trigger or algo.
bool looksLikeSpotPlanOrder(const Value& record);

// "限价条件委托" / "市价条件委托" for plan rows, "限价" / "市价" otherwise.
QString spotTypeLabel(bool isPlan, const QString& type);
// NEW, LIVE, INIT, the not-yet-triggered forms, TRIGGERED and the partial
// fills ("-" and blanks read as "_"); everything else is finished.
bool isActiveSpotOrderStatus(const QString& status);
// The status upper-cased, "-" and blanks as "_".
QString normalizeSpotStatus(const Value& status);

// The open-order or history row (21 keys) of an order object; isAlgo for
// the plan channel.
Value mapSpotOrder(const Value& record, bool isAlgo);
// The trade row (16 keys) of a fill.
Value mapSpotTrade(const Value& record);

// Whether one of the held rows stands for an order being amended here
// (marked "__localOptimisticAmend", the account's, Bitget's) and the pushed
// row is that order: by its id or client id (sameId), else by symbol, side,
// type, price and a quantity that matches too (sameValues).
enum class AmendMatch { none, sameId, sameValues };
AmendMatch spotAmendMatch(const QString& accountKey, const std::vector<Value>& held, const Value& pushed);

}  // namespace kw::bitget

// The rows of the REST lists (unfilled, current plan, history orders and
// fills): the same readers, translated labels, "rawPlanType" and "isAlgo".
namespace kw::bitget {

// "PARTIAL", "FILLED", "CANCEL", "REJECT", "EXPIRE", "TRIGGER", else new;
// translated.
QString spotListStatusLabel(const QString& status);
// Conditional limit or market for a plan row or a trigger above 0, else
// limit or market; translated.
QString spotListTypeLabel(const QString& type, double triggerPrice, bool isPlan);
// The order row (23 keys); forcePlan for the plan list's rows.
Value mapSpotListOrder(const Value& record, bool forcePlan);
// The fill row; "typeLabel" only for a fill with an order type.
Value mapSpotListTrade(const Value& record);
// The fee of a fill from Bitget's documented fee fields: "fee" or
// "fillFee", else "feeDetail" ("totalFee", or the "t" of its "newFees";
// the detail may come as JSON text); none when the record names none.
std::optional<double> readSpotFee(const Value& record);
// The fee coin: "feeCoin" or "fillFeeCoin", else the detail's "feeCoin",
// else the coin a history order's detail is keyed by; "" when none.
QString readSpotFeeAsset(const Value& record);
// "oid:" + orderId, else "coid:" + clientOrderId, else
// "fallback:SYMBOL|SIDE|TYPE|planType|time".
QString spotOpenOrderMergeKey(const Value& row);
// Normal rows, then plan rows; a later row of a key replaces the earlier
// one in its place.
ValueList mergeSpotOpenOrders(const ValueList& normal, const ValueList& plan);
// The records of an answer's "data": a list, or the first list under
// "list", "rows", "data", "orderList", "entrustedList", "fills", "fillList".
ValueList spotListRecords(const Value& data);

}  // namespace kw::bitget
