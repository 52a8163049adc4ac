#pragma once

#include "foundation/value.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

namespace kw {

// Spot open orders with their take-profit and stop-loss legs as one row: an
// exchange order list, the terminal's own TP/SL group ("jv_spot_tpsl_…" and
// "jvspottpsl…" client ids) or a Bybit leg naming its parent order shows as
// a merged row built on the group's primary leg. Merged rows come first;
// a further copy of a grouped order is left out.
class SpotOpenOrderMerge {
 public:
  // A group of legs among pendingForUi's rows, merged when first asked.
  class PendingGroup : public RunObject {
   public:
    PendingGroup(QString key, ValueList legs) : key_(std::move(key)), legs_(std::move(legs)) {}
    const QString& key() const { return key_; }
    const ValueList& legs() const { return legs_; }
    // buildMergedRow(key, legs), made once.
    const Value& merged() const;
    QString typeName() const override { return QStringLiteral("SpotOpenOrderGroup"); }

   private:
    QString key_;
    ValueList legs_;
    mutable std::optional<Value> merged_;
  };

  // What pendingForUi read of the rows it was last given and the groups it
  // made of them: each row's fields its group and identity came from, as
  // read. Rows that read the same in all those fields, each at its place (a
  // push of new prices or fills), are grouped as the last ones were, with
  // no key made or hashed again.
  class GroupingMemo {
   public:
    GroupingMemo();
    ~GroupingMemo();
    GroupingMemo(GroupingMemo&&) noexcept;
    GroupingMemo& operator=(GroupingMemo&&) noexcept;

    struct State;  // the last rows' readings and groups

   private:
    friend class SpotOpenOrderMerge;
    std::unique_ptr<State> state_;
  };

  static ValueList mergeForUi(const ValueList& rows);
  // mergeForUi's rows with each merged row left to be made, for a list that
  // makes only the rows it shows: an order of no group as it is, a group as
  // a PendingGroup object in its place. A group whose legs equal those of
  // the same group among earlier (an earlier answer) is that very object,
  // so an unchanged group stays equal and is merged once. Given a memo, the
  // rows are grouped as the memo's last rows were when they read the same,
  // and the memo then holds these rows' grouping.
  static ValueList pendingForUi(const ValueList& rows, const ValueList& earlier = {}, GroupingMemo* memo = nullptr);
  // A row of pendingForUi as mergeForUi gives it.
  static Value made(const Value& row);
  static Value buildMergedRow(const QString& groupKey, const ValueList& legs);
  // "" for a row that belongs to no group.
  static QString groupKey(const Value& row);
  // The group a "jv_spot_tpsl_" / "jvspottpsl" client id carries; "" otherwise.
  static QString tpSlGroupKey(const QString& clientOrderId);
  // The row's identity during one merge: "oid:…", "cid:…" or "fallback:…".
  static QString mergeKey(const Value& row);
  // "tp", "sl" or "" for a leg of a group around its primary leg.
  static QString protectiveLegKind(const Value& leg, const Value& primary, const QString& primarySide,
                                   double primaryPrice);
  static bool isTpOrder(const Value& row);
  static bool isSlOrder(const Value& row);
  // The first of the keys whose value reads as a positive number; 0 when none.
  static double firstPositivePrice(const Value& row, std::initializer_list<const char*> keys);
};

}  // namespace kw
