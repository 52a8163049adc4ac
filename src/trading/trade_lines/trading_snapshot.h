#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"
#include "trading/trade_lines/trade_line_query.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kw {

// One row of the order service's lists, frozen when the record is made:
// later changes of the list or the source row never reach it. Identities
// are read through ordered alias keys, the first non-blank text winning.
class UnifiedTradeRecord {
 public:
  // A shallow, insertion-ordered copy of a map row (an empty map otherwise).
  static Value freezeRaw(const Value& row);

  const Value& raw() const { return raw_; }
  QString accountKey() const;
  QString symbol() const;    // normalised pair
  QString platform() const;  // upper-cased
  QString groupKey() const;
  QString positionSide() const;  // upper-cased
  QString debugDescribeIdentity() const;

 protected:
  explicit UnifiedTradeRecord(Value raw) : raw_(std::move(raw)) {}

 private:
  Value raw_;
};

// An open order of the spot or the futures list.
class UnifiedOrder : public UnifiedTradeRecord {
 public:
  static UnifiedOrder fromRaw(const Value& row, OrderMarketType marketType);

  OrderMarketType marketType() const { return marketType_; }
  QString orderId() const;
  QString clientOrderId() const;
  QString debugDescribeIdentity() const;

 private:
  UnifiedOrder(Value raw, OrderMarketType marketType) : UnifiedTradeRecord(std::move(raw)), marketType_(marketType) {}

  OrderMarketType marketType_;
};

// A futures position.
class UnifiedPosition : public UnifiedTradeRecord {
 public:
  static UnifiedPosition fromRaw(const Value& row);
  QString debugDescribeIdentity() const;

 private:
  explicit UnifiedPosition(Value raw) : UnifiedTradeRecord(std::move(raw)) {}
};

// The open orders and positions of one account (or of all, for no
// account) at one moment, in the order service's list order.
class TradingSnapshot {
 public:
  TradingSnapshot() = default;
  static TradingSnapshot empty() { return {}; }
  TradingSnapshot(std::vector<UnifiedOrder> spotOpenOrders, std::vector<UnifiedOrder> futuresOpenOrders,
                  std::vector<UnifiedPosition> futuresPositions)
      : spotOpenOrders_(std::move(spotOpenOrders)),
        futuresOpenOrders_(std::move(futuresOpenOrders)),
        futuresPositions_(std::move(futuresPositions)) {}

  const std::vector<UnifiedOrder>& spotOpenOrders() const { return spotOpenOrders_; }
  const std::vector<UnifiedOrder>& futuresOpenOrders() const { return futuresOpenOrders_; }
  const std::vector<UnifiedPosition>& futuresPositions() const { return futuresPositions_; }

 private:
  std::vector<UnifiedOrder> spotOpenOrders_;
  std::vector<UnifiedOrder> futuresOpenOrders_;
  std::vector<UnifiedPosition> futuresPositions_;
};

// Where snapshots come from, and which account a chart's trade lines
// belong to.
class TradingSnapshotGateway {
 public:
  virtual ~TradingSnapshotGateway() = default;

  // New records over the current rows of every account.
  virtual std::vector<UnifiedOrder> spotOpenOrders() const = 0;
  virtual std::vector<UnifiedOrder> futuresOpenOrders() const = 0;
  virtual std::vector<UnifiedPosition> futuresPositions() const = 0;
  // The logged-in account's key, else the first active account's; none
  // when neither gives a key.
  virtual std::optional<QString> resolveCurrentAccountKey() const = 0;

  // The rows of the account whose key equals the trimmed key exactly; a
  // blank or absent key keeps every account's rows.
  TradingSnapshot buildSnapshot(const std::optional<QString>& accountKey) const;
  // The current account's rows; empty when there is no current account.
  TradingSnapshot buildCurrentAccountSnapshot() const;
  // The current account, unless exactly one other account holds rows of
  // the query's symbol (and mode) while the current one holds none; with
  // no current account, the only account holding such rows.
  std::optional<QString> resolveTradeLineAccountKey(const TradeLineQuery& query) const;
  // The accounts holding rows of the query, each once, in order of first
  // appearance.
  QStringList collectTradeLineAccountKeys(const TradeLineQuery& query) const;
};

// The snapshots of the order service's lists, as they are at each call.
class OrderServiceTradingSnapshotGateway : public TradingSnapshotGateway {
 public:
  static OrderServiceTradingSnapshotGateway& instance();

  std::vector<UnifiedOrder> spotOpenOrders() const override;
  std::vector<UnifiedOrder> futuresOpenOrders() const override;
  std::vector<UnifiedPosition> futuresPositions() const override;
  std::optional<QString> resolveCurrentAccountKey() const override;
};

}  // namespace kw
