#pragma once

#include "foundation/value.h"

#include <QString>
#include <QStringList>

#include <optional>

// The identities under which the open-order list recognises one order
// across snapshots, and the order's time for sorting and matching.
namespace kw {

class FuturesOpenOrderKeys {
 public:
  // The pending modification's key; else account, symbol and the group key,
  // the algo ids (algo rows), the order ids, or a composite of side,
  // position side, type, flags and trigger price. "" without account or
  // symbol.
  static QString resolveFuturesOpenOrderLogicalKey(const Value& row);
  // "group:" and the group key, else the logical key.
  static QString resolveFuturesOpenOrderDisplayKey(const Value& row);
  // Epoch ms of the first of the row's time keys that gives one; values
  // below 1e11 are seconds. 0 when none.
  static qint64 resolveOpenOrderTimeForMatch(const Value& row);
  // Epoch ms of one time value: integers, truncated reals, integer text or
  // ISO-8601 date-time text ("T" or a blank, offset optional, local time
  // without one); 0 otherwise.
  static qint64 readTimeMs(const Value& value);
  // Binance group of a row: its group key, else one derived from the
  // system's "jv_otsl_" client ids and OCO / OTOCO lists; "" for none.
  static QString resolveFuturesOrderGroupKey(const Value& row);
  // The non-blank ids the row carries (orderId, clientOrderId, algoId,
  // clientAlgoId), trimmed.
  static QStringList orderIds(const Value& row);
};

}  // namespace kw
