#pragma once

#include "foundation/value.h"

#include <QString>

#include <initializer_list>

// The neutral rows of Bitget's futures orders, plan orders and positions,
// one form for pushed and fetched objects so that both merge in the order
// service, and the lenient readers every Bitget row mapper shares. Nothing
// here fails or changes its input: an unreadable value reads as 0, "" or
// false.
//
// "First present of a, b" takes the first key whose value exists and is
// not null, even 0 or "", and only then converts it.
namespace kw::bitget {

// Numbers: a number as it is; text trimmed, "," and "%" removed, read as a
// decimal, else the first number inside it; 0 otherwise.
double toDouble(const Value& value);
// Integers: an integer; another number truncated; text as an ISO-8601
// date-time (local time without a zone) in epoch ms, an integer, or a
// positive decimal truncated; 0 otherwise (beyond an integer's range too).
qint64 toInt(const Value& value);
// The first value reading above 0, else 0.
double firstPositiveDouble(std::initializer_list<Value> values);
qint64 firstPositiveInt(std::initializer_list<Value> values);
// A flag as it is; a number other than 0; the text "true", "1" or "yes"
// in any case.
bool toBitgetBool(const Value& value);

// "LONG" or "SHORT" from the trimmed, upper-cased text, else "".
QString normalizeStrictPositionSide(const Value& value);
// "LONG" for "LONG"/"BUY", "SHORT" for "SHORT"/"SELL", else the trimmed,
// upper-cased text ("NET", "").
QString normalizeBitgetPositionSide(const Value& value);
// Bitget's short plan types by their long names ("tp" is "profit_plan",
// "track" and "mtpsl" "moving_plan", ...); any other text lower-cased.
QString normalizePlanType(const QString& text);
// Whether a plan row closes: plan types of take-profit or stop-loss do; a
// "normal_plan" or "profit_loss" does not; others by their order type.
bool inferReduceOnly(bool isPlan, const QString& orderType, const QString& planType);

// Translated labels of an order's status and of its kind; a plain order
// of an unknown type keeps its type text. A normal plan order has the plan
// label, not the take-profit / stop-loss one.
QString resolveOrderStatusLabel(const QString& status);
QString resolveOrderTypeLabel(const QString& orderType, bool isPlan, const QString& planType);

// The upper-cased symbol "|" "BUY" for a long, "SELL" for a short, else the
// upper-cased side: the key of one position row of an account.
QString resolvePositionKey(const Value& positionSide, const Value& side, const QString& symbol);
// The row's product type, else by its symbol's quote ("" when neither).
QString resolvePositionProductType(const Value& row);

// The order row of an order or plan-order object of the socket or of a
// REST list (37 keys).
Value mapFuturesOrder(const Value& record, bool isPlan, const QString& productType);
// The position row (22 keys). An absent productType is read from the
// record. The margin and margin ratio are the exchange's own: "margin" is
// the reported margin (the notional over the leverage when none is
// reported), "marginRatio" the reported ratio in percent.
Value mapFuturesPosition(const Value& record, const std::optional<QString>& productType = std::nullopt);
// A pushed position over the row held under its key: take-profit,
// stop-loss, times and product type the push lacks keep the held ones.
Value mapFuturesPositionFromWs(const Value& record, const Value* held, const QString& productType);

}  // namespace kw::bitget
