#pragma once

#include "services/platform/entry_tpsl_hold.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace kw {

class OrderModifyPort;
class UserStreamOrderPort;

// Binance's futures order takes no take profit or stop loss: the legs an
// entry carries wait in one of these until the entry fills or triggers and
// its position grows.
using PendingBinanceFuturesTriggeredTpSl = PendingEntryTpSl;

// The order service's hold of Binance futures entries' legs. An order
// update (ORDER_TRADE_UPDATE "o") of an entry order reporting a fill arms
// its record; an algo update whose conditional entry order placed an order
// arms it too, and one that ended without an order drops it. Only an armed
// record is consumed by an increase of its symbol and side, its legs sent
// TP then SL.
class BinanceFuturesEntryTpSlHold final : public EntryTpSlHold {
 public:
  BinanceFuturesEntryTpSlHold(OrderModifyPort& modify, UserStreamOrderPort& streams)
      : modify_(modify), streams_(streams) {}

  void registerRecord(PendingEntryTpSl record, bool refreshOpenOrdersWhenUnpatched) override;
  std::vector<PendingEntryTpSl> records(const QString& accountKey) const override;
  bool holds(const QString& accountKey) const override { return byAccount_.contains(accountKey); }
  void cleanupExpired(const QString& accountKey) override;
  bool matchesMainOrder(const Value& row, const PendingEntryTpSl& record) const override;
  ValueList decorateOpenOrders(const QString& accountKey, const ValueList& rows) const override;
  void drop(const QString& accountKey, const QString& groupId, const QString& mainClientAlgoId) override;

  std::optional<PendingEntryTpSl> holdEntry(const OrderAccount& account, OrderRequest& request) override;
  void settleHeldEntry(const PendingEntryTpSl& held, const OrderResult& result) override;

  void forgetUnlistedEntries(const QString& accountKey, const ValueList& openOrders) override;
  void forgetCancelledEntry(const QString& accountKey, const Value& order, const Value& answer) override;

  void onEntryOrderUpdate(const QString& accountKey, const Value& update) override;
  void onEntryAlgoUpdate(const QString& accountKey, const Value& update) override;
  void onPositionDelta(const QString& accountKey, const Value& next, const std::optional<Value>& previous) override;
  QCoro::Task<void> submitLegs(Value position, PendingEntryTpSl record) override;

  std::optional<OrderResult> moveLegOfOrder(const Value& account, const QString& accountKey, bool isTakeProfit,
                                            const Value& row, double newPrice) override;
  std::optional<OrderResult> moveLegOfPosition(const Value& account, const QString& accountKey, bool isTakeProfit,
                                               const Value& position, double newPrice) override;

 private:
  using Record = PendingBinanceFuturesTriggeredTpSl;

  QString listKey(const QString& accountKey) const;
  // The account's listed entry orders show their records' legs; when none
  // changed and it is asked, the futures open orders are fetched.
  void show(const QString& accountKey, bool refreshWhenUnpatched);
  // The entry's final state settles its record: anything filled places the
  // legs (once), an end with nothing filled drops it, a failed look-up or an
  // order still open keeps it for the next refresh.
  QCoro::Task<void> settleUnlistedEntry(Record record);
  // Sends the record's legs for the position, at most once per record (the
  // user stream and a refresh may both see the fill); the record goes once
  // they were sent.
  void placeLegs(Record& record, Value position);
  // A leg that could not be placed: the position it should close is said to
  // be unprotected, in an alert and in the message centre.
  void reportUnprotectedPosition(const Record& record, bool isTakeProfit, const QString& reason);
  // The account's record the row or position belongs to; valid until the
  // records change.
  Record* findByOrder(const QString& accountKey, const Value& row);
  Record* findByPosition(const QString& accountKey, const Value& position);
  OrderResult moveLeg(const Value& account, bool isTakeProfit, const Value& row, Record& group, double newPrice,
                      const std::optional<Value>& cueOrder, const std::optional<Value>& cuePosition);

  OrderModifyPort& modify_;
  UserStreamOrderPort& streams_;
  QHash<QString, std::vector<Record>> byAccount_;  // oldest first
};

}  // namespace kw
