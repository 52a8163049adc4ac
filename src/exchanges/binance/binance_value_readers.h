#pragma once

#include "common/utils/value_readers.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

// The lenient readers, status sets and label look-ups that the Binance row
// mappers share. None of them fails: every input of any kind gives a result.
namespace kw::binance {

// The lenient readers every exchange's rows share have their home in
// common/utils; the Binance mappers read them by these names.
using value_readers::asDouble;
using value_readers::parseTimeToInt;
using value_readers::toBool;
using value_readers::toDouble;
using value_readers::toInt;
using value_readers::valueText;

// Whether an order in this status can still fill (the text is upper-cased).
// Spot has no "PENDING_REPLACE".
bool isActiveOrderStatus(const Value& status);
bool isActiveSpotOrderStatus(const Value& status);

// Translated labels of the current language. An unknown status is given
// back unchanged, an unknown futures type as it is, an unknown spot type
// upper-cased.
QString resolveOrderStatusLabel(const Value& status);
QString resolveFuturesOrderTypeLabel(const QString& type);
QString resolveSpotOrderTypeLabel(const Value& type);

// "ISOLATED", "CROSS", any other text upper-cased, or "" for none.
QString resolveMarginType(const Value& value);
// The label of "ISOLATED" or "CROSS"; "" for anything else.
QString marginTypeLabel(const QString& marginType);

}  // namespace kw::binance
