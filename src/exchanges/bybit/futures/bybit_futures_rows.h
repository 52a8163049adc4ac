#pragma once

#include "foundation/value.h"

#include <QString>

#include <initializer_list>
#include <optional>

// The neutral rows of Bybit linear and inverse orders and the small
// classifiers they share with the pushed events, the order lists and the
// cancel checks. Nothing here keeps state, fails or changes its input.
namespace kw::bybit {

// The futures row of one v5 order object of `category` ("linear" or
// "inverse"). "avgPrice" is added only with `includeAvgPrice` (the history
// lists). `settleCoin` is the settle coin the caller asked for (the
// open-order queries name it); when blank it is the order's own, else read
// from a linear symbol: "USDC" for ...USDC and ...PERP, else "USDT".
Value mapFuturesOrder(const Value& raw, const QString& category, bool includeAvgPrice,
                      const QString& settleCoin = {});

// The category of a cancel, look-up, leverage or trading-stop call: "inverse"
// for a text naming inverse or coin, "spot", "option", else "linear".
QString resolveCancelCategory(const std::optional<QString>& category);

// The margin coin of a linear row (see mapFuturesOrder); "" for inverse.
QString resolveFuturesMarginCoin(const QString& category, const QString& symbol, const QString& settleCoin);

// Translated label of an order state (trimmed, any case).
QString resolveOrderStatusLabel(const QString& status);

// Whether an order in this state still works. Filled, Cancelled,
// PartiallyFilledCanceled, Rejected, Deactivated and Expired are terminal
// (trimmed, any case, underscores ignored, both spellings of cancelled);
// every other state works, the empty one included. The one rule of the
// lists, the pushes and the cancel checks.
bool isActiveOrderStatus(const QString& status);

// Translated label of an order's kind; `planKind` is "tp", "sl" or "".
QString resolveOrderTypeLabel(bool isPlan, const QString& orderType, const QString& planKind);

// "tp", "sl" or "" for a conditional order: the attached prices first, then
// the stop-order type, then the trigger direction against the position (or
// the side when the position is one-way). Direction 1 fires on a rise.
QString resolvePlanKind(const QString& positionSide, const QString& side, const QString& stopOrderType,
                        qint64 triggerDirection, double stopLoss, double takeProfit);

// positionIdx 0 "BOTH", 1 "LONG", 2 "SHORT"; another index by the side as
// given ("BUY" "LONG", "SELL" "SHORT", else "").
QString resolvePositionSide(qint64 positionIndex, const QString& side);

// The first value above 0: integers as they are, other numbers truncated,
// integer text read; anything else counts as 0. 0 when none is.
qint64 firstPositiveInt(std::initializer_list<Value> values);
// The same over the named fields of a map.
qint64 firstPositiveInt(const Value& raw, std::initializer_list<const char*> keys);

// A truth value as it is, a number other than 0, or text whose lower case
// is exactly "true", "1" or "yes" (no trimming).
bool toBool(const Value& value);

}  // namespace kw::bybit
