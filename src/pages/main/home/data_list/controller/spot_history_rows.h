#pragma once

#include "foundation/value.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kw {

// The spot trade-history and asset tabs' rows: each trade completed from
// the order it belongs to (found once per rebuild through a look-up), its
// fee read from whatever shape the exchange sent, and the login account's
// balances summed per asset.
class SpotHistoryRows {
 public:
  // Lookup key → a copy of the newest order row under it.
  using TradeOrderLookup = QHash<QString, Value>;
  // A record's look-up key (recordLookupKey, or one kept from before).
  using RecordKey = std::function<QString(const Value& record)>;
  // History rows first, then open orders: on equal times the later wins.
  static TradeOrderLookup buildTradeOrderLookup(const ValueList& historyOrders, const ValueList& openOrders);
  static TradeOrderLookup buildTradeOrderLookup(const ValueList& historyOrders, const ValueList& openOrders,
                                                const RecordKey& keyOf);
  // account|SYMBOL|order; "" unless all three are non-empty.
  static QString tradeLookupKey(const Value& accountKey, const Value& orderId, const Value& symbol);
  // The key of a trade or order row: of its accountKey, orderId and symbol.
  static QString recordLookupKey(const Value& record);
  static std::optional<Value> findTradeOrder(const Value& trade, const TradeOrderLookup& lookup);
  // The 18-key row of the trade table.
  static Value buildTradeRow(const Value& trade, const TradeOrderLookup& lookup);
  // The same row for a trade and the order found for it (none: the trade alone).
  static Value buildTradeRowWith(const Value& trade, const std::optional<Value>& order);

  static QString tradeTypeValue(const Value& trade, const std::optional<Value>& order);
  static QString tradeTypeLabel(const Value& trade, const std::optional<Value>& order);
  static double tradePrice(const Value& trade, const std::optional<Value>& order);
  static double tradeQty(const Value& trade, const std::optional<Value>& order);
  static double tradeQuoteQty(const Value& trade, const std::optional<Value>& order, double price, double qty);
  static std::optional<double> tradeFee(const Value& row);
  // Numbers, numeric texts (with units after them), maps and lists, recursively.
  static std::optional<double> parseFlexibleFee(const Value& value);
  static QString tradeFeeAsset(const Value& trade);  // "--" when none

  // Cell texts of a trade row: eight decimals, then the unit.
  static QString decimal8(double value);
  static QString tradeFeeText(const Value& row);
  static QString tradeQtyText(const Value& row);
  static QString tradeQuoteText(const Value& row);

  struct BalanceEntry {
    QString asset;  // upper-cased; "" for a single stored amount
    double amount = 0;
    bool operator==(const BalanceEntry&) const = default;
  };
  static std::vector<BalanceEntry> resolveAllBalanceInfos(const Value& balance);
  // One row per balance of the account record: platform, account,
  // accountKey, asset, amount.
  static ValueList assetRows(const Value& account);
  // Rows whose asset or account contains the keyword, in any case.
  static ValueList filterAssetRowsByKeyword(const ValueList& rows, const QString& keyword);
};

// The trade tab's rows from one rebuild to the next. A refresh hands the
// same shared records again, so a record is known by its data: a trade seen
// before, joined with the same order record, keeps the row it gave, and the
// look-up key of a record seen before is not worked out again. A changed or
// rebuilt record is built anew; what a rebuild did not see is let go.
class SpotTradeRowCache {
 public:
  SpotHistoryRows::TradeOrderLookup lookup(const ValueList& historyOrders, const ValueList& openOrders);
  // One row per trade, in their order, as SpotHistoryRows::buildTradeRow gives it.
  ValueList rows(const ValueList& trades, const SpotHistoryRows::TradeOrderLookup& lookup);

 private:
  struct Keyed {
    Value record;  // held, so its data is not reused for another record while known
    QString key;
  };
  struct Built {
    Value trade;
    Value order;  // null: none was found
    Value row;
  };
  // The record's look-up key: kept from the last refresh when it was known
  // then, else worked out; either way known in `seen` from now on.
  static QString keyOf(const Value& record, const QHash<const void*, Keyed>& previous,
                       QHash<const void*, Keyed>& seen);

  QHash<const void*, Keyed> orderKeys_;
  QHash<const void*, Keyed> tradeKeys_;
  QHash<const void*, Built> built_;
};

}  // namespace kw
