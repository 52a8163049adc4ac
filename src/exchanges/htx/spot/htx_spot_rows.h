#pragma once

#include "foundation/value.h"

#include <QString>

#include <initializer_list>
#include <optional>

// The neutral rows of HTX spot orders, ordinary and conditional, read from
// the version-1 records (hyphenated keys) and the version-2 ones (camel
// case) alike: the row itself, the status and type tables, the search for
// the records inside an answer and the removal of repeats. Every reader is
// lenient; a field naming several keys takes the first present, not-null
// one, even when it is zero or empty.
namespace kw::htx {

// Trimmed text of the first value that is neither empty nor "null" in any
// letter case; "" when none is.
QString firstNonEmptyText(std::initializer_list<Value> values);
// The same over the keys of a map.
QString firstNonEmptyField(const Value& map, std::initializer_list<const char*> keys);
// The decimal of the first present key (0 when none or unreadable); the
// trimmed upper-cased text of the first present key ("" when none).
double decimalField(const Value& raw, std::initializer_list<const char*> keys);
QString upperField(const Value& raw, std::initializer_list<const char*> keys);
// The map elements of a list, each copied.
ValueList mapElements(const Value& list);

struct SpotOrderSource {
  int typeTab = 0;              // 0 ordinary, 1 TP/SL, 2 other conditional
  bool conditional = false;     // read from the conditional-order interface
  bool preferCreatedTime = false;
};

// The spot order row (symbol, side, type, prices, quantities, status with
// its label, time, ids, the plan flags and "htxHistoryTypeTab").
Value mapSpotOrder(const Value& raw, const SpotOrderSource& source = {});
// "BUY-LIMIT", "SELL-STOP-LIMIT", ...: the record's own type, else one
// derived from its side and price.
QString resolveSpotOrderType(const Value& raw);
QString resolveSpotOrderSide(const Value& raw, const QString& type);
// Upper-cased, "-" and blanks as "_", "NEW" when empty.
QString resolveSpotOrderStatus(const Value& raw);
QString resolveSpotStatusLabel(const QString& status);
// 1 for a take-profit/stop-loss conditional record, else 2.
int resolveSpotTypeTab(const Value& raw);
// Open: submitted, pre-submitted, created, new, partially filled,
// effective, ordering. Every cancelled state is finished, partially filled
// ones included.
bool isSpotActiveStatus(const QString& status);

// The records of an okay answer: "data" as a list, else the first list of
// maps under "data"'s "orders", "order", "list", "rows", "data", "result",
// else "data" itself when it reads as one order.
ValueList extractSpotRows(const Value& answer);
bool looksLikeSpotOrderMap(const Value& map);

// "ord:" id, else "cl:" client id, else "fallback:" symbol|side|time; rows
// without a key are dropped, a later row of a key replaces the kept one in
// its place when its time is not older.
QString spotOrderDedupKey(const Value& row);
ValueList dedupeSpotOrders(const ValueList& rows);

// --- Fills.
// What a spot trade row holds, read by the caller from its kind of record.
struct SpotTradeFields {
  Value symbol;
  QString side, type;
  std::optional<QString> typeLabel;  // written after "type" when given
  double price = 0, qty = 0;
  double turnover = 0;  // "quoteQty" when above 0, else qty times price
  double fee = 0;
  Value feeAsset;       // null writes ""
  qint64 time = 0;
  Value orderId, tradeId;
};
// {"symbol", "side", "type"[, "typeLabel"], "price", "qty", "quoteQty",
// "fee", "feeAsset", "time", "orderId", "tradeId"}.
Value spotTradeRow(const SpotTradeFields& fields);
// The fee and its asset of a fill record, pushed or listed.
double spotTradeFee(const Value& raw);
Value spotTradeFeeAsset(const Value& raw);
// The trade row of a listed fill ("/v1/order/matchresults").
Value mapSpotTrade(const Value& raw);
// "trade:" trade id, else "ord:" order id "|" SYMBOL "|" time; a later row
// of a key replaces the kept one in its place, whatever the times.
QString spotTradeDedupKey(const Value& row);
ValueList dedupeSpotTrades(const ValueList& rows);

// The spot account id of a "/v1/account/accounts" answer: the first
// entry of type "spot" with an id, else the first entry's id; none.
std::optional<QString> pickSpotAccountId(const Value& answer);

}  // namespace kw::htx
