#pragma once

#include "foundation/value.h"

#include <QString>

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
