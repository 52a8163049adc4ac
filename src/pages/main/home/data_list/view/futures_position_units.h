#pragma once

#include "foundation/value.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>
#include <unordered_map>
#include <vector>

namespace kw::futures_position_units {

// What a position's sizes are counted in, from its symbol's catalog record
// (else read off the symbol): the base asset its quantity is in ("" where
// the exchange counts contracts), the quote asset its notional is in, and
// its quantity step.
struct Units {
  QString base;
  QString quote;
  std::optional<double> quantityStep;
  bool inContracts = false;  // OKX and HTX count a position in contracts

  // The unit shown after a quantity: the base asset, or the translated
  // contract unit.
  QString quantityUnit() const;
};

Units resolve(const Value& row);

// resolve's answers by the row's platform, symbol and contract mode, kept
// while the futures catalog and the service holding it stay: a list asks
// for the units of every position on each refresh.
class UnitsMemo {
 public:
  const Units& of(const Value& row);
  // The same for the row at place of a list asked for in its order at each
  // refresh (a list keeps its positions' order from push to push): the
  // entry that answered for the place the last time answers again while
  // the row's fields read as its key, without hashing them.
  const Units& ofPlaced(size_t place, const Value& row);

 private:
  // The fields resolve reads the catalog record by, as the row holds them.
  struct RowKey {
    QString platform;
    QString symbol;
    QString mode;
    QString productType;
  };
  // A row's fields read in place: a look-up that finds its units copies
  // none of them.
  struct RowView {
    QStringView platform;
    QStringView symbol;
    QStringView mode;
    QStringView productType;
    bool operator==(const RowView&) const = default;
  };
  static RowView viewOf(const RowKey& key) { return {key.platform, key.symbol, key.mode, key.productType}; }
  struct Hash {
    using is_transparent = void;
    size_t operator()(const RowView& key) const {
      return qHashMulti(0, key.platform, key.symbol, key.mode, key.productType);
    }
    size_t operator()(const RowKey& key) const { return (*this)(viewOf(key)); }
  };
  struct Equal {
    using is_transparent = void;
    bool operator()(const RowView& a, const RowView& b) const { return a == b; }
    bool operator()(const RowKey& a, const RowView& b) const { return viewOf(a) == b; }
    bool operator()(const RowView& a, const RowKey& b) const { return a == viewOf(b); }
    bool operator()(const RowKey& a, const RowKey& b) const { return viewOf(a) == viewOf(b); }
  };

  using Entry = std::pair<const RowKey, Units>;
  // The row's fields, in place for texts and in held for others.
  static RowView read(const Value& row, QString (&held)[4]);
  // Empties the memo when the catalog or its service changed, or it grew past its bound.
  void followCatalog();
  Entry& entryFor(const RowView& view, const Value& row);

  const void* catalog_ = nullptr;
  quint64 revision_ = 0;
  std::unordered_map<RowKey, Units, Hash, Equal> byRow_;
  std::vector<const Entry*> placed_;  // by place; entries stay where they are until the memo empties
};

// The quantity at the symbol's step with its unit ("0.0096 BTC", "3 Cont");
// without a step, up to 8 decimals.
QString quantityText(double quantity, const Units& units);

// The quantity at the symbol's step, without unit or grouping, as an input
// takes it; without a step, up to 8 decimals.
QString quantityInput(double quantity, const Units& units);

// The figure followed by the unit, when there is one.
QString withUnit(const QString& figure, const QString& unit);

}  // namespace kw::futures_position_units
