#pragma once
// Turns a replay's filled order intents into the backtest's trade list:
// openings become records at the top of the list, closings complete the
// open records they close.
#include "blueprint_core/services/runtime/matching/blueprint_runtime_order_intent.h"
#include "foundation/observable.h"
#include "foundation/value.h"
#include "pages/blueprint/index/runs/blueprint_backtest_records.h"

#include <QHash>
#include <QString>

#include <deque>
#include <functional>
#include <set>
#include <vector>

namespace kw {

// What a record takes when its intent does not say: the replay worker
// strips the market and leverage from the intents it delivers, so they come
// from the run's runtime seed.
struct BlueprintOrderRecordContext {
  QString marketType = QStringLiteral("spot");
  double leverage = 1;

  // "context.marketType" and "backtest.leverage" of a replay's runtime state.
  static BlueprintOrderRecordContext fromRuntimeState(const Value& state);
};

// The backtest's trade list, newest first, notifying its listeners after
// each change. A deque, so that a new record goes on top without moving the
// ones already listed.
class BlueprintOrderRecordList {
 public:
  using Items = std::deque<BlueprintOrderRecord>;

  const Items& items() const { return items_; }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const BlueprintOrderRecord& at(size_t i) const { return items_.at(i); }

  void prepend(BlueprintOrderRecord record) {
    items_.push_front(std::move(record));
    changed_.emit(items_);
  }
  void append(BlueprintOrderRecord record) {
    items_.push_back(std::move(record));
    changed_.emit(items_);
  }
  void replaceAt(size_t i, BlueprintOrderRecord record) {
    items_.at(i) = std::move(record);
    changed_.emit(items_);
  }
  void clear() {
    items_.clear();
    changed_.emit(items_);
  }

  void changes(std::function<void(const Items&)> cb, Lifetime& lifetime) {
    changed_.subscribe(std::move(cb), lifetime);
  }
  void value(std::function<void(const Items&)> cb, Lifetime& lifetime) {
    cb(items_);
    changed_.subscribe(std::move(cb), lifetime);
  }

 private:
  Items items_;
  Signal<Items> changed_;
};

// The open records of a trade list by symbol and side, and by position
// cycle, so that a close finds its opens without walking the list. It
// follows a list that only the reducer changes, where records are only added
// at the top; a list whose length is not the one it last saw (emptied or
// changed elsewhere) is indexed again from scratch.
class BlueprintOpenOrderIndex {
 private:
  friend class BlueprintOrderRecordReducer;
  // Records are named by their place counted from the oldest, which stays
  // as newer ones are added at the top.
  struct Side {
    std::set<size_t> open;
    QHash<qint64, std::vector<size_t>> byCycle;
  };

  void sync(const BlueprintOrderRecordList::Items& records);
  void addOpen(const BlueprintOrderRecord& record, size_t serial);
  // The places of the opens a close of that cycle completes, oldest first.
  std::vector<size_t> matching(const QString& symbol, const QString& side, qint64 cycleOpenTimeMs) const;
  void removeClosed(const QString& symbol, const QString& side, const std::vector<size_t>& serials,
                    const BlueprintOrderRecordList::Items& records);

  QHash<QString, Side> sides_;  // symbol, "\n", upper-cased side
  size_t seen_ = 0;
};

class BlueprintOrderRecordReducer {
 public:
  // The one shared instance; the reducer holds no state of its own.
  static const BlueprintOrderRecordReducer& shared();

  void appendOrderRecord(const runtime::BlueprintRuntimeOrderIntent& intent, qint64 barTimeMs,
                         BlueprintOrderRecordList& records, const BlueprintOrderRecordContext& context = {}) const;
  // The same, finding the opens a close completes through `index`, which
  // belongs to `records` alone.
  void appendOrderRecord(const runtime::BlueprintRuntimeOrderIntent& intent, qint64 barTimeMs,
                         BlueprintOrderRecordList& records, const BlueprintOrderRecordContext& context,
                         BlueprintOpenOrderIndex& index) const;
  bool shouldRecordOrderIntent(const runtime::BlueprintRuntimeOrderIntent& intent) const;
  BlueprintOrderRecord buildOrderRecord(const runtime::BlueprintRuntimeOrderIntent& intent, qint64 barTimeMs,
                                        const BlueprintOrderRecordContext& context = {}) const;

  // Whether an order's label names an addition to a position.
  static bool matchesAddPositionLabel(const QString& label);

 private:
  void append(const runtime::BlueprintRuntimeOrderIntent& intent, qint64 barTimeMs, BlueprintOrderRecordList& records,
              const BlueprintOrderRecordContext& context, BlueprintOpenOrderIndex* index) const;
  void appendCloseRecord(const runtime::BlueprintRuntimeOrderIntent& intent, const BlueprintOrderRecord& close,
                         BlueprintOrderRecordList& records, BlueprintOpenOrderIndex* index) const;
  static std::vector<size_t> findOpenIndexes(qint64 cycleOpenTimeMs, const BlueprintOrderRecordList::Items& records,
                                             const QString& side, const QString& symbol);
  static double resolveGrossPnl(const QString& side, double closePrice, double entryPrice, double qty);
  static QString resolveRemark(qint64 cycleOpenTimeMs, const Value& extra, bool closing, qint64 openTimeMs);
  static qint64 resolveCycleOpenTimeMs(const Value& extra, bool closing, qint64 openTimeMs, qint64 barTimeMs);

 public:
  // The text "futures", "future" or "contract" (trimmed, any case) is
  // futures, anything else spot.
  static QString normalizeMarketType(const Value& value);
  // The number (1 when unreadable) clamped to 1..125.
  static double normalizeLeverage(const Value& value);
};

}  // namespace kw
