#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

class OrderModifyPort;
class UserStreamOrderPort;

// The take profit and stop loss chosen for a futures entry order (market,
// limit or conditional) that the exchange cannot attach to it: they wait
// here until the position opens, and the entry order's row shows them
// meanwhile.
struct PendingEntryTpSl {
  QString accountKey;
  QString symbol;  // normalised, upper-cased
  OrderSide entrySide = OrderSide::buy;
  // The entry's client id defaults to groupId + "_main", the legs' client
  // algo ids are groupId + "_tp" and "_sl".
  QString groupId;
  QString mainOrderId;
  QString mainClientOrderId;
  QString mainAlgoId;
  QString mainClientAlgoId;
  double takeProfitPrice = 0;  // 0: none
  double stopLossPrice = 0;
  QString triggerPriceType = QStringLiteral("latest");
  QString mode;
  qint64 createdAtMs = 0;
  bool submitted = false;
  // The order a triggered conditional entry order placed.
  QString actualOrderId;
  // An update of the entry order itself reported a fill or a placed order:
  // only then may a position increase send the legs.
  bool mainFilled = false;
  // The entry was seen among the open orders: leaving them without a fill
  // and without a position on its side ends it.
  bool listed = false;
  // A look-up of the entry, no longer listed, is under way.
  bool lookingUp = false;

  // Whether any given id (of any kind) is one of the entry order's ids,
  // the order it placed included.
  bool matchesMainOrder(const QString& algoId, const QString& clientAlgoId, const QString& clientOrderId,
                        const QString& orderId) const;
  bool operator==(const PendingEntryTpSl&) const = default;
};

// The lists' own form of an account key ("id:1" where a window passes
// "Binance:id:1"): records, and the rows written for them, live under it
// alone, so the lists' refreshes replace them. `account` is the key's
// account, when one is known.
QString entryTpSlAccountKey(const QString& accountKey, const std::optional<Value>& account);

// An exchange's hold of the legs its futures entry orders cannot carry:
// the records, the entry's road (held before it leaves, settled by its
// answer), the lists and pushes that arm or end them, and the legs placed
// once the position opened. The exchange's registration makes one per order
// service, which calls it from its own entries.
class EntryTpSlHold {
 public:
  virtual ~EntryTpSlHold() = default;

  // --- The records. A record replaces the account's record of the same
  // group or main client algo id; records last 24 h. The account's listed
  // entry order shows the legs at once; when none does and it is asked, its
  // futures open orders are refreshed.
  virtual void registerRecord(PendingEntryTpSl record, bool refreshOpenOrdersWhenUnpatched) = 0;
  virtual std::vector<PendingEntryTpSl> records(const QString& accountKey) const = 0;
  // Whether the account (in the lists' form) holds any record.
  virtual bool holds(const QString& accountKey) const = 0;
  virtual void cleanupExpired(const QString& accountKey) = 0;
  virtual bool matchesMainOrder(const Value& row, const PendingEntryTpSl& record) const = 0;
  // Copies of the rows; an entry order shows its pending legs and
  // "pendingAttachTpSl", never over a price the exchange reports.
  virtual ValueList decorateOpenOrders(const QString& accountKey, const ValueList& rows) const = 0;
  // After the entry order itself failed: its group's or main client algo
  // id's records go.
  virtual void drop(const QString& accountKey, const QString& groupId, const QString& mainClientAlgoId) = 0;

  // --- The entry's road. An opening entry carrying a take profit or stop
  // loss goes without, its client id set, and its legs are held as a record
  // before it leaves; none for any other request. The answer settles it: a
  // refusal drops it, a success gives it the exchange's ids.
  virtual std::optional<PendingEntryTpSl> holdEntry(const OrderAccount& account, OrderRequest& request) = 0;
  virtual void settleHeldEntry(const PendingEntryTpSl& held, const OrderResult& result) = 0;

  // --- The lists: an account's open orders about to be stored, and a
  // cancel the exchange confirmed.
  virtual void forgetUnlistedEntries(const QString& accountKey, const ValueList& openOrders) = 0;
  virtual void forgetCancelledEntry(const QString& accountKey, const Value& order, const Value& answer) = 0;

  // --- The pushes: an entry order's update, a conditional entry's update
  // and a position's change arm, end or place the records' legs.
  virtual void onEntryOrderUpdate(const QString& accountKey, const Value& update) = 0;
  virtual void onEntryAlgoUpdate(const QString& accountKey, const Value& update) = 0;
  virtual void onPositionDelta(const QString& accountKey, const Value& next, const std::optional<Value>& previous) = 0;
  // Sends the record's legs for the position, take profit then stop loss.
  virtual QCoro::Task<void> submitLegs(Value position, PendingEntryTpSl record) = 0;

  // --- A dragged leg of an entry order that has not fired: its record is
  // rewritten at the new price; none when it has no record.
  virtual std::optional<OrderResult> moveLegOfOrder(const Value& account, const QString& accountKey, bool isTakeProfit,
                                                    const Value& row, double newPrice) = 0;
  virtual std::optional<OrderResult> moveLegOfPosition(const Value& account, const QString& accountKey,
                                                       bool isTakeProfit, const Value& position, double newPrice) = 0;
};

// Made by the order service on first use, handing it its two ports.
using EntryTpSlHoldFactory =
    std::function<std::unique_ptr<EntryTpSlHold>(OrderModifyPort& modify, UserStreamOrderPort& streams)>;

}  // namespace kw
