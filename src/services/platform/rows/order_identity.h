#pragma once

#include "foundation/value.h"

// When two open-order rows are the same order on each exchange, and the
// collapse of duplicates inside one list of rows. Pure: kept rows are copies
// and merged rows new maps.
namespace kw {

class OrderIdentity {
 public:
  // Same instrument and a shared id; OKX algo rows also by group key.
  static bool isSameOkxOrderIdentity(const Value& a, const Value& b);
  static bool isSameHtxOrderIdentity(const Value& a, const Value& b);
  // HTX rows lacking some ids: same symbol, side, type, near amounts and
  // within 3 s.
  static bool isSameHtxOrderByWeakSignature(const Value& a, const Value& b);
  // A local Bitget amend row and the exchange's row of that slot, within 15 s.
  static bool isSameBitgetOptimisticAmendSlot(const Value& a, const Value& b);
  static bool shouldPreferBinanceSpotTriggerOpenOrderDedupCandidate(const Value& current, const Value& candidate);
  static qint64 scoreBinanceSpotTriggerOpenOrderDedupWinner(const Value& row);

  static ValueList deduplicateOkxOrders(const ValueList& rows);
  static ValueList deduplicateHtxOrders(const ValueList& rows);
  // The same collapse on the caller's own list: the kept rows stay as they
  // are (no copies), merged ones are new maps.
  static void deduplicateOkxOrdersInPlace(ValueList& rows);
  static void deduplicateHtxOrdersInPlace(ValueList& rows);
  // The HTX collapse of a list whose other rows are already collapsed, for
  // the one row at `changed`: it is tested against the rest (rows of its
  // symbol only) as the whole-list collapse would, and merged rows keep the
  // earlier place.
  static void collapseHtxRowInPlace(ValueList& rows, size_t changed);
  // Binance spot trigger rows sharing any identity token form one group with
  // one winner; other rows come first, unchanged.
  static ValueList deduplicateBinanceSpotTriggerOpenOrders(const ValueList& rows);
  // Any of the tests above for the row's exchange.
  static bool isSameExchangeOrder(const Value& a, const Value& b);
};

}  // namespace kw
