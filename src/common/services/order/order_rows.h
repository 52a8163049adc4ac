#pragma once

#include "foundation/value.h"

#include <QString>

// Pure functions over the neutral order and position rows: string-keyed maps
// with one vocabulary for every exchange ("symbol", "orderId", "qty",
// "accountKey", ...). None changes its input or fails.
namespace kw {

class OrderRows {
 public:
  // Copies with "platform", "accountKey", "account" and "accountName" set,
  // earlier values overwritten.
  static ValueList decorateOrders(const ValueList& rows, const QString& accountKey, const QString& accountLabel,
                                  const QString& platform);
  // Without the rows whose upper-cased status is "NEW": a waiting order is
  // no history.
  static ValueList filterHistoryOrders(const ValueList& rows);
  // Newest first by resolveTimeValue; equal times keep their order.
  static ValueList sortByTimeDesc(const ValueList& rows);
  // The first present of "openTime", "time", "uTime", "updateTime", "cTime",
  // "createTime", "createdTime", "timestamp" as epoch ms; 0 for none.
  static qint64 resolveTimeValue(const Value& row);
  // Upper-cased symbol, "|" and the first non-empty order id; an OKX row
  // without ids falls back to its group key.
  static QString resolveOrderKey(const Value& row);
  // The row's group key, else one derived from its client ids (the system's
  // "jv_otsl_" legs, OCO and OTOCO lists); empty when none.
  static QString resolveOrderGroupKey(const Value& row);
  // The text of an identifier or label: null gives "", numbers their text.
  static QString text(const Value& value);
  // Trimmed, upper-cased text, for platform, side, type, status comparisons.
  static QString upperText(const Value& value);
};

}  // namespace kw
