#include "pages/main/home/data_list/controller/spot_open_order_merge.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "foundation/literal_key.h"
#include "foundation/value_bits.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/controller/spot_order_rows.h"
#include "pages/main/home/data_list/controller/spot_row_fields.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace kw {

using namespace spot_fields;

namespace {

// A leg without "workingTime" reads 0: it is working.
qint64 workingTime(const Value& row) { return truncated(number(row, "workingTime")); }

QString upperType(const Value& row) { return SpotOrderRows::typeValue(row).toUpper(); }

bool isLimitType(const QString& type) { return type == QLatin1String("LIMIT_MAKER") || type == QLatin1String("LIMIT"); }

// A price on the far side of the entry from the market is the profit side:
// above a buy, below a sell.
QString classifyAroundPrimary(double candidate, const QString& side, double primaryPrice) {
  if (side == QLatin1String("BUY")) return candidate > primaryPrice ? QStringLiteral("tp") : QStringLiteral("sl");
  return candidate < primaryPrice ? QStringLiteral("tp") : QStringLiteral("sl");
}

const QString kListPrefix = QStringLiteral("binance:spot:list:");

// A row's fields the merge reads, each read from the row once: the merge
// asks for a leg's client id and type several times over (its group, the
// primary leg, the kind of protective leg).
class OrderFields {
 public:
  explicit OrderFields(const Value& row) : row_(&row), clientOrderId_(SpotOrderRows::clientOrderId(row)) {}

  const Value& row() const { return *row_; }
  const QString& clientOrderId() const { return clientOrderId_; }
  const QString& lowerClientOrderId() const {
    if (!lowerClientOrderId_) lowerClientOrderId_ = clientOrderId_.toLower();
    return *lowerClientOrderId_;
  }
  const QString& upperType() const {
    if (!upperType_) upperType_ = kw::upperType(*row_);
    return *upperType_;
  }
  const QString& orderListId() const {
    if (!orderListId_) orderListId_ = SpotOrderRows::orderListId(*row_);
    return *orderListId_;
  }

 private:
  const Value* row_;
  QString clientOrderId_;
  mutable std::optional<QString> lowerClientOrderId_;
  mutable std::optional<QString> upperType_;
  mutable std::optional<QString> orderListId_;
};

// The platform upper-cases to "BYBIT". Only "b" and "B" upper-case to a
// "B": any other platform is told without copying it upper-cased.
bool isBybit(const QString& platform) {
  if (platform.isEmpty() || (platform.front() != u'b' && platform.front() != u'B')) return false;
  // Upper-casing never shortens a text: a longer name ("Binance") is not it.
  if (platform.size() > 5) return false;
  return platform.toUpper() == QLatin1String("BYBIT");
}

// A field the grouping found in a row: its place among the row's members
// and its value.
struct Reading {
  size_t place;
  Value value;
};

// The grouping's reads of one row's fields, the client id read once for
// both its group and its identity. Given a tape, each field read that the
// row holds is noted there with its place and value, in the order read;
// with the row's keys, that is all the row's group and identity depend on.
class GroupReads {
 public:
  GroupReads(const Value& row, std::vector<Reading>* tape) : row_(row), tape_(tape) {
    for (const char* name : SpotOrderRows::kClientOrderIdKeys) {
      if (const Value& v = field(name); !v.isNull()) {
        clientOrderId_ = textOf(v);
        break;
      }
    }
  }

  const Value& field(const char* name) {
    const Key& key = literalKey(name);
    if (!tape_) return row_.get(key);
    static const Value none;
    const ValueMap& members = row_.asMap();
    const auto found = members.find(key.text(), key.hash());
    if (found == members.end()) return none;
    tape_->push_back({static_cast<size_t>(found - members.begin()), found->second});
    return found->second;
  }
  QString text(const char* name) { return textOf(field(name)); }
  const QString& clientOrderId() const { return clientOrderId_; }

 private:
  const Value& row_;
  std::vector<Reading>* tape_;
  QString clientOrderId_;
};

QString groupKeyOf(GroupReads& order) {
  if (QString own = order.text("groupKey"); !own.isEmpty()) return own;
  if (const QString list = order.text("listClientOrderId"); !list.isEmpty()) return kListPrefix + list;
  if (const QString list = SpotOrderRows::orderListIdOf(order.field("orderListId")); !list.isEmpty()) {
    return kListPrefix + list;
  }
  if (QString tpSl = SpotOpenOrderMerge::tpSlGroupKey(order.clientOrderId()); !tpSl.isEmpty()) return tpSl;
  if (isBybit(order.text("platform"))) {
    if (const QString link = order.text("parentOrderLinkId").toLower(); !link.isEmpty()) {
      return QStringLiteral("bybit:plink:") + link;
    }
    if (const QString parent = order.text("parentOrderId"); !parent.isEmpty())
      return QStringLiteral("bybit:poid:") + parent;
  }
  return {};
}

bool isTp(const OrderFields& order) {
  if (order.lowerClientOrderId().endsWith(QLatin1String("tp"))) return true;
  const QString& t = order.upperType();
  return t.contains(QLatin1String("TAKE_PROFIT")) ||
         (t.contains(QLatin1String("PROFIT")) && !t.contains(QLatin1String("STOP_LOSS")));
}

bool isSl(const OrderFields& order) {
  if (order.lowerClientOrderId().endsWith(QLatin1String("sl"))) return true;
  const QString& t = order.upperType();
  return t.contains(QLatin1String("STOP_LOSS")) || t.startsWith(QLatin1String("STOP")) ||
         t.contains(QLatin1String("LOSS"));
}

enum class LegKind { none, takeProfit, stopLoss };

LegKind aroundPrimary(double candidate, const QString& side, double primaryPrice) {
  return classifyAroundPrimary(candidate, side, primaryPrice) == QLatin1String("tp") ? LegKind::takeProfit
                                                                                     : LegKind::stopLoss;
}

LegKind protectiveKindOf(const OrderFields& leg, const OrderFields& primary, const QString& primarySide,
                         double primaryPrice) {
  if (leg.row().sameRef(primary.row()) || leg.row() == primary.row()) return LegKind::none;
  if (isTp(leg)) return LegKind::takeProfit;
  if (isSl(leg)) return LegKind::stopLoss;
  if (!isLimitType(leg.upperType())) return LegKind::none;
  const QString& list = leg.orderListId();
  const bool sameList = !list.isEmpty() && list == primary.orderListId();
  if (!sameList && workingTime(leg.row()) >= 0) return LegKind::none;
  const double candidate = SpotOpenOrderMerge::firstPositivePrice(
      leg.row(), {"takeProfitPrice", "stopLossPrice", "triggerPrice", "stopPrice", "price"});
  if (!(candidate > 0) || !(primaryPrice > 0) || primarySide.isEmpty()) return LegKind::none;
  return aroundPrimary(candidate, primarySide, primaryPrice);
}

size_t choosePrimary(const std::vector<OrderFields>& legs) {
  for (size_t i = 0; i < legs.size(); ++i) {
    if (legs[i].lowerClientOrderId().endsWith(QLatin1String("main"))) return i;
  }
  for (size_t i = 0; i < legs.size(); ++i) {
    if (workingTime(legs[i].row()) >= 0) return i;
  }
  for (size_t i = 0; i < legs.size(); ++i) {
    const QString& t = legs[i].upperType();
    if (!t.contains(QLatin1String("TAKE_PROFIT")) && !t.contains(QLatin1String("STOP_LOSS")) &&
        !t.startsWith(QLatin1String("STOP"))) {
      return i;
    }
  }
  return 0;
}

// The most members a merge adds to the primary's: take profit and stop
// loss twice each, the group's key, flag, count and orders, the type label.
constexpr size_t kMergedKeys = 9;

Value mergedRowOf(const QString& groupKey, const std::vector<OrderFields>& legs) {
  if (legs.empty()) return {};
  const size_t primaryIndex = choosePrimary(legs);
  const OrderFields& primaryFields = legs[primaryIndex];
  const Value& primary = primaryFields.row();
  // The primary's members (copied with their buckets, no key hashed again)
  // with room for the ones the merge adds.
  ValueMap members = primary.isMap() ? primary.asMap() : ValueMap();
  members.reserve(members.size() + kMergedKeys);
  Value merged(std::move(members));
  const QString side = text(primary, "side").toUpper();
  const double price = number(primary, "price");

  double tp = 0;
  double sl = 0;
  if (groupKey.startsWith(kListPrefix)) {
    for (size_t i = 0; i < legs.size(); ++i) {
      if (i == primaryIndex) continue;
      const OrderFields& leg = legs[i];
      const double candidate = SpotOpenOrderMerge::firstPositivePrice(
          leg.row(), {"takeProfitPrice", "stopLossPrice", "tp", "sl", "tpTriggerPx", "slTriggerPx", "triggerPrice",
                      "stopPrice", "price"});
      if (!(candidate > 0)) continue;
      const QString& t = leg.upperType();
      if (t.startsWith(QLatin1String("STOP")) || t.contains(QLatin1String("STOP_LOSS"))) {
        sl = candidate;
      } else if (t.contains(QLatin1String("TAKE_PROFIT"))) {
        tp = candidate;
      } else if (isLimitType(t)) {
        if (!(price > 0) || side.isEmpty()) continue;
        (aroundPrimary(candidate, side, price) == LegKind::takeProfit ? tp : sl) = candidate;
      }
    }
  } else {
    for (const OrderFields& leg : legs) {
      switch (protectiveKindOf(leg, primaryFields, side, price)) {
        case LegKind::takeProfit:
          if (const double v = SpotOpenOrderMerge::firstPositivePrice(
                  leg.row(), {"takeProfitPrice", "tp", "tpTriggerPx", "triggerPrice", "stopPrice", "price"});
              v > 0)
            tp = v;
          break;
        case LegKind::stopLoss:
          if (const double v = SpotOpenOrderMerge::firstPositivePrice(
                  leg.row(), {"stopLossPrice", "sl", "slTriggerPx", "triggerPrice", "stopPrice", "price"});
              v > 0)
            sl = v;
          break;
        case LegKind::none:
          break;
      }
    }
  }

  if (tp > 0) {
    merged.insert(literalKey("takeProfitPrice"), tp);
    merged.insert(literalKey("tp"), tp);
  }
  if (sl > 0) {
    merged.insert(literalKey("stopLossPrice"), sl);
    merged.insert(literalKey("sl"), sl);
  }
  merged.insert(literalKey("groupKey"), groupKey);
  merged.insert(literalKey("isGrouped"), true);
  merged.insert(literalKey("groupedOrderCount"), static_cast<qint64>(legs.size()));
  ValueList grouped;
  grouped.reserve(legs.size());
  for (const OrderFields& leg : legs) grouped.push_back(leg.row());
  merged.insert(literalKey("groupedOrders"), std::move(grouped));
  const QString& type = primaryFields.upperType();
  if (type.contains(QLatin1String("LIMIT"))) {
    merged.insert(literalKey("typeLabel"), tr(literalKey("limit_entrust_label")));
  } else if (type.contains(QLatin1String("MARKET"))) {
    merged.insert(literalKey("typeLabel"), tr(literalKey("market_entrust_label")));
  }
  return merged;
}

// A row's identity during one merge as mergeKey writes it: the kind its
// prefix names and the text after it. Two keys are equal exactly when both
// parts are.
struct MergeIdentity {
  enum class Kind { orderId, clientOrderId, fallback };
  Kind kind;
  QString text;
  bool operator==(const MergeIdentity&) const = default;
  friend size_t qHash(const MergeIdentity& identity, size_t seed = 0) {
    return qHashMulti(seed, static_cast<int>(identity.kind), identity.text);
  }
};

MergeIdentity mergeIdentity(GroupReads& order) {
  if (QString id = order.text("orderId"); !id.isEmpty()) return {MergeIdentity::Kind::orderId, std::move(id)};
  if (!order.clientOrderId().isEmpty()) return {MergeIdentity::Kind::clientOrderId, order.clientOrderId()};
  return {MergeIdentity::Kind::fallback,
          order.text("symbol").toUpper() + u'|' + QString::number(truncated(numberOf(order.field("time"))))};
}

// The rows sorted into their groups, in the order of each group's first
// row, and the rows of no group that stay (a row of no group is left out
// when a grouped row shares its identity).
struct Grouping {
  std::vector<std::pair<QString, std::vector<size_t>>> groups;  // each leg's index into the rows
  std::vector<size_t> alone;                                    // indices into the rows
};

// Given a tape, the fields each row was found to hold are noted there, row
// after row, and where each row's end in ends.
Grouping groupRows(const ValueList& rows, std::vector<Reading>* tape = nullptr, std::vector<size_t>* ends = nullptr) {
  Grouping out;
  // Room for every row up front: a push of a thousand orders would grow
  // each table many times over.
  QHash<QString, size_t> groupIndex;
  groupIndex.reserve(static_cast<qsizetype>(rows.size()));
  out.groups.reserve(rows.size());
  // Without the prefixes mergeKey writes: one text less per row.
  QSet<MergeIdentity> grouped;
  grouped.reserve(static_cast<qsizetype>(rows.size()));
  std::vector<std::pair<size_t, MergeIdentity>> ungrouped;
  ungrouped.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    GroupReads order(rows[i], tape);
    MergeIdentity identity = mergeIdentity(order);
    QString group = groupKeyOf(order);
    if (ends) ends->push_back(tape->size());
    if (group.isEmpty()) {
      ungrouped.emplace_back(i, std::move(identity));
      continue;
    }
    auto found = groupIndex.constFind(group);
    if (found == groupIndex.constEnd()) {
      found = groupIndex.insert(group, out.groups.size());
      out.groups.emplace_back(std::move(group), std::vector<size_t>{});
    }
    out.groups[*found].second.push_back(i);
    grouped.insert(std::move(identity));
  }
  out.alone.reserve(ungrouped.size());
  for (const auto& [index, identity] : ungrouped) {
    if (!grouped.contains(identity)) out.alone.push_back(index);
  }
  return out;
}

}  // namespace

struct SpotOpenOrderMerge::GroupingMemo::State {
  // Each row's keys in their order, row after row: a row of the same keys in
  // the same order lacks every field the grouping found missing in the row
  // before it and holds the others at the same places.
  std::vector<QString> keys;
  std::vector<size_t> keyEnds;   // where each row's keys end
  std::vector<Reading> tape;     // the fields the grouping found, row after row
  std::vector<size_t> tapeEnds;  // where each row's end in the tape
  Grouping grouping;

  explicit State(const ValueList& rows) {
    size_t count = 0;
    for (const Value& row : rows) count += row.asMap().size();
    keys.reserve(count);
    keyEnds.reserve(rows.size());
    for (const Value& row : rows) {
      for (const auto& [key, value] : row.asMap()) keys.push_back(key);
      keyEnds.push_back(keys.size());
    }
    tape.reserve(rows.size() * 3);
    tapeEnds.reserve(rows.size());
    grouping = groupRows(rows, &tape, &tapeEnds);
  }

  // Whether each of rows holds the keys the row at its place held, and the
  // fields the grouping found there are the same to the bit (a real's sign
  // included: -0.0 is written otherwise than 0.0; a container only when it
  // is the very one, which a write copies first): then its group and
  // identity are that row's, and so is the grouping of them all. A row
  // that is no map never does.
  bool readsAsBefore(const ValueList& rows) const {
    if (rows.size() != keyEnds.size()) return false;
    size_t key = 0;
    size_t at = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!rows[i].isMap()) return false;
      const auto& members = rows[i].asMap().values_container();
      if (members.size() != keyEnds[i] - key) return false;
      for (const auto& member : members) {
        if (!QStringEqual{}(member.first, keys[key++])) return false;
      }
      for (const size_t end = tapeEnds[i]; at < end; ++at) {
        if (!sameValueBits(members[tape[at].place].second, tape[at].value)) return false;
      }
    }
    return true;
  }
};

SpotOpenOrderMerge::GroupingMemo::GroupingMemo() = default;
SpotOpenOrderMerge::GroupingMemo::~GroupingMemo() = default;
SpotOpenOrderMerge::GroupingMemo::GroupingMemo(GroupingMemo&&) noexcept = default;
SpotOpenOrderMerge::GroupingMemo& SpotOpenOrderMerge::GroupingMemo::operator=(GroupingMemo&&) noexcept = default;

ValueList SpotOpenOrderMerge::mergeForUi(const ValueList& rows) {
  if (rows.empty()) return rows;
  const Grouping grouping = groupRows(rows);
  if (grouping.groups.empty()) return rows;
  ValueList out;
  out.reserve(grouping.groups.size() + grouping.alone.size());
  for (const auto& [group, legs] : grouping.groups) {
    std::vector<OrderFields> fields;
    fields.reserve(legs.size());
    for (const size_t i : legs) fields.emplace_back(rows[i]);
    out.push_back(mergedRowOf(group, fields));
  }
  for (const size_t i : grouping.alone) out.push_back(rows[i]);
  return out;
}

ValueList SpotOpenOrderMerge::pendingForUi(const ValueList& rows, const ValueList& earlier, GroupingMemo* memo) {
  if (rows.empty()) return rows;
  std::optional<Grouping> own;
  const Grouping* kept = nullptr;
  if (memo) {
    if (!memo->state_ || !memo->state_->readsAsBefore(rows)) memo->state_ = std::make_unique<GroupingMemo::State>(rows);
    kept = &memo->state_->grouping;
  } else {
    kept = &own.emplace(groupRows(rows));
  }
  const Grouping& grouping = *kept;
  if (grouping.groups.empty()) return rows;
  // The earlier answer's group of a key: the groups of a push mostly come
  // in the order of the last one's, so the group at the same place is
  // asked first, and the earlier groups are looked up by key only once one
  // is not there.
  const auto pendingAt = [&](size_t place) -> const PendingGroup* {
    if (place >= earlier.size() || earlier[place].kind() != Value::Kind::object) return nullptr;
    return dynamic_cast<const PendingGroup*>(earlier[place].asObject().get());
  };
  std::optional<QHash<QString, size_t>> byKey;
  const auto earlierGroup = [&](size_t place, const QString& key) -> std::optional<size_t> {
    if (const PendingGroup* there = pendingAt(place); there && there->key() == key) return place;
    if (!byKey) {
      byKey.emplace();
      for (size_t i = 0; i < earlier.size(); ++i) {
        if (const PendingGroup* pending = pendingAt(i)) byKey->insert(pending->key(), i);
      }
    }
    const auto found = byKey->constFind(key);
    return found == byKey->constEnd() ? std::nullopt : std::optional<size_t>(*found);
  };
  ValueList out;
  out.reserve(grouping.groups.size() + grouping.alone.size());
  for (const auto& [group, indices] : grouping.groups) {
    ValueList legs;
    legs.reserve(indices.size());
    for (const size_t i : indices) legs.push_back(rows[i]);
    const std::optional<size_t> same = earlierGroup(out.size(), group);
    if (same && pendingAt(*same)->legs() == legs) {
      out.push_back(earlier[*same]);
    } else {
      out.push_back(Value(std::shared_ptr<RunObject>(std::make_shared<PendingGroup>(group, std::move(legs)))));
    }
  }
  for (const size_t i : grouping.alone) out.push_back(rows[i]);
  return out;
}

Value SpotOpenOrderMerge::made(const Value& row) {
  if (row.kind() != Value::Kind::object) return row;
  const std::shared_ptr<RunObject> object = row.asObject();
  const auto* pending = dynamic_cast<const PendingGroup*>(object.get());
  return pending ? pending->merged() : row;
}

const Value& SpotOpenOrderMerge::PendingGroup::merged() const {
  if (!merged_) merged_ = buildMergedRow(key_, legs_);
  return *merged_;
}

Value SpotOpenOrderMerge::buildMergedRow(const QString& groupKey, const ValueList& legs) {
  std::vector<OrderFields> fields;
  fields.reserve(legs.size());
  for (const Value& leg : legs) fields.emplace_back(leg);
  return mergedRowOf(groupKey, fields);
}

QString SpotOpenOrderMerge::groupKey(const Value& row) {
  GroupReads order(row, nullptr);
  return groupKeyOf(order);
}

QString SpotOpenOrderMerge::tpSlGroupKey(const QString& clientOrderId) {
  const QStringView trimmed = QStringView(clientOrderId).trimmed();
  // Both prefixes start with a "j", which only "j" and "J" lower-case to:
  // any other id is no group's, and need not be copied to be lower-cased.
  if (trimmed.isEmpty() || (trimmed.front() != u'j' && trimmed.front() != u'J')) return {};
  // An ASCII id is told without lower-casing all of it, and one the
  // terminal wrote (lower case already) without lower-casing at all. Any
  // other character may change the length lower-casing gives.
  char16_t any = 0;
  bool lower = true;
  for (const QChar c : trimmed) {
    any |= c.unicode();
    lower = lower && !(c >= u'A' && c <= u'Z');
  }
  if (any < 0x80) {
    // The id read in lower case against the literals (lower case): equal
    // exactly where the case-blind comparison of ASCII is.
    const auto folded = [](QChar c) { return c >= u'A' && c <= u'Z' ? char16_t(c.unicode() + 32) : c.unicode(); };
    const auto at = [&](qsizetype from, QLatin1String literal) {
      if (from < 0) return false;
      for (qsizetype i = 0; i < literal.size(); ++i) {
        if (folded(trimmed[from + i]) != char16_t(literal[i].unicode())) return false;
      }
      return true;
    };
    const auto starts = [&](QLatin1String prefix) { return trimmed.size() >= prefix.size() && at(0, prefix); };
    const auto ends = [&](QLatin1String suffix) { return at(trimmed.size() - suffix.size(), suffix); };
    const auto keyOf = [&](qsizetype cut) {
      QString key = trimmed.left(trimmed.size() - cut).toString();
      return lower ? key : std::move(key).toLower();
    };
    if (starts(QLatin1String("jv_spot_tpsl_"))) {
      if (ends(QLatin1String("_main"))) return keyOf(5);
      if (ends(QLatin1String("_tp")) || ends(QLatin1String("_sl"))) return keyOf(3);
      return {};
    }
    if (starts(QLatin1String("jvspottpsl"))) {
      if (ends(QLatin1String("main"))) return keyOf(4);
      if (ends(QLatin1String("tp")) || ends(QLatin1String("sl"))) return keyOf(2);
    }
    return {};
  }
  const QString t = trimmed.toString().toLower();
  if (t.startsWith(QLatin1String("jv_spot_tpsl_"))) {
    if (t.endsWith(QLatin1String("_main"))) return t.left(t.size() - 5);
    if (t.endsWith(QLatin1String("_tp")) || t.endsWith(QLatin1String("_sl"))) return t.left(t.size() - 3);
    return {};
  }
  if (t.startsWith(QLatin1String("jvspottpsl"))) {
    if (t.endsWith(QLatin1String("main"))) return t.left(t.size() - 4);
    if (t.endsWith(QLatin1String("tp")) || t.endsWith(QLatin1String("sl"))) return t.left(t.size() - 2);
  }
  return {};
}

QString SpotOpenOrderMerge::mergeKey(const Value& row) {
  GroupReads order(row, nullptr);
  const MergeIdentity identity = mergeIdentity(order);
  switch (identity.kind) {
    case MergeIdentity::Kind::orderId:
      return QStringLiteral("oid:") + identity.text;
    case MergeIdentity::Kind::clientOrderId:
      return QStringLiteral("cid:") + identity.text;
    case MergeIdentity::Kind::fallback:
      break;
  }
  return QStringLiteral("fallback:") + identity.text;
}

QString SpotOpenOrderMerge::protectiveLegKind(const Value& leg, const Value& primary, const QString& primarySide,
                                              double primaryPrice) {
  switch (protectiveKindOf(OrderFields(leg), OrderFields(primary), primarySide, primaryPrice)) {
    case LegKind::takeProfit:
      return QStringLiteral("tp");
    case LegKind::stopLoss:
      return QStringLiteral("sl");
    case LegKind::none:
      break;
  }
  return {};
}

bool SpotOpenOrderMerge::isTpOrder(const Value& row) { return isTp(OrderFields(row)); }

bool SpotOpenOrderMerge::isSlOrder(const Value& row) { return isSl(OrderFields(row)); }

double SpotOpenOrderMerge::firstPositivePrice(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (const double v = number(row, key); v > 0) return v;
  }
  return 0;
}

}  // namespace kw
