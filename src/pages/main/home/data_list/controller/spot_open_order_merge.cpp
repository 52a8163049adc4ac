#include "pages/main/home/data_list/controller/spot_open_order_merge.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "foundation/literal_key.h"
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

size_t choosePrimary(const ValueList& legs) {
  for (size_t i = 0; i < legs.size(); ++i) {
    if (SpotOrderRows::clientOrderId(legs[i]).toLower().endsWith(QLatin1String("main"))) return i;
  }
  for (size_t i = 0; i < legs.size(); ++i) {
    if (workingTime(legs[i]) >= 0) return i;
  }
  for (size_t i = 0; i < legs.size(); ++i) {
    const QString t = upperType(legs[i]);
    if (!t.contains(QLatin1String("TAKE_PROFIT")) && !t.contains(QLatin1String("STOP_LOSS")) &&
        !t.startsWith(QLatin1String("STOP"))) {
      return i;
    }
  }
  return 0;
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

MergeIdentity mergeIdentity(const Value& row) {
  if (QString id = text(row, "orderId"); !id.isEmpty()) return {MergeIdentity::Kind::orderId, std::move(id)};
  if (QString cid = SpotOrderRows::clientOrderId(row); !cid.isEmpty()) {
    return {MergeIdentity::Kind::clientOrderId, std::move(cid)};
  }
  return {MergeIdentity::Kind::fallback,
          text(row, "symbol").toUpper() + u'|' + QString::number(truncated(number(row, "time")))};
}

}  // namespace

ValueList SpotOpenOrderMerge::mergeForUi(const ValueList& rows) {
  if (rows.empty()) return rows;
  // Groups in the order of their first row.
  std::vector<std::pair<QString, ValueList>> groups;
  QHash<QString, size_t> groupIndex;
  // The identities of the grouped rows; a row of no group is left out when
  // it shares one. Without the prefixes mergeKey writes: one text less per row.
  QSet<MergeIdentity> grouped;
  std::vector<std::optional<MergeIdentity>> ungrouped(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Value& row = rows[i];
    MergeIdentity identity = mergeIdentity(row);
    const QString group = groupKey(row);
    if (group.isEmpty()) {
      ungrouped[i] = std::move(identity);
      continue;
    }
    auto found = groupIndex.constFind(group);
    if (found == groupIndex.constEnd()) {
      found = groupIndex.insert(group, groups.size());
      groups.emplace_back(group, ValueList{});
    }
    groups[*found].second.push_back(row);
    grouped.insert(std::move(identity));
  }
  if (groups.empty()) return rows;

  ValueList out;
  out.reserve(groups.size() + rows.size());
  for (const auto& [group, legs] : groups) out.push_back(buildMergedRow(group, legs));
  for (size_t i = 0; i < rows.size(); ++i) {
    if (ungrouped[i] && !grouped.contains(*ungrouped[i])) out.push_back(rows[i]);
  }
  return out;
}

Value SpotOpenOrderMerge::buildMergedRow(const QString& groupKey, const ValueList& legs) {
  if (legs.empty()) return {};
  const size_t primaryIndex = choosePrimary(legs);
  const Value& primary = legs[primaryIndex];
  Value merged = primary;
  if (!merged.isMap()) merged = Value::map();
  const QString side = text(primary, "side").toUpper();
  const double price = number(primary, "price");

  double tp = 0;
  double sl = 0;
  if (groupKey.startsWith(kListPrefix)) {
    for (size_t i = 0; i < legs.size(); ++i) {
      if (i == primaryIndex) continue;
      const Value& leg = legs[i];
      const double candidate = firstPositivePrice(leg, {"takeProfitPrice", "stopLossPrice", "tp", "sl", "tpTriggerPx",
                                                        "slTriggerPx", "triggerPrice", "stopPrice", "price"});
      if (!(candidate > 0)) continue;
      const QString t = upperType(leg);
      if (t.startsWith(QLatin1String("STOP")) || t.contains(QLatin1String("STOP_LOSS"))) {
        sl = candidate;
      } else if (t.contains(QLatin1String("TAKE_PROFIT"))) {
        tp = candidate;
      } else if (isLimitType(t)) {
        if (!(price > 0) || side.isEmpty()) continue;
        (classifyAroundPrimary(candidate, side, price) == QLatin1String("tp") ? tp : sl) = candidate;
      }
    }
  } else {
    for (const Value& leg : legs) {
      const QString kind = protectiveLegKind(leg, primary, side, price);
      if (kind == QLatin1String("tp")) {
        const double v =
            firstPositivePrice(leg, {"takeProfitPrice", "tp", "tpTriggerPx", "triggerPrice", "stopPrice", "price"});
        if (v > 0) tp = v;
      } else if (kind == QLatin1String("sl")) {
        const double v =
            firstPositivePrice(leg, {"stopLossPrice", "sl", "slTriggerPx", "triggerPrice", "stopPrice", "price"});
        if (v > 0) sl = v;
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
  merged.insert(literalKey("groupedOrders"), ValueList(legs));
  const QString type = upperType(primary);
  if (type.contains(QLatin1String("LIMIT"))) {
    merged.insert(literalKey("typeLabel"), tr(literalKey("limit_entrust_label")));
  } else if (type.contains(QLatin1String("MARKET"))) {
    merged.insert(literalKey("typeLabel"), tr(literalKey("market_entrust_label")));
  }
  return merged;
}

QString SpotOpenOrderMerge::groupKey(const Value& row) {
  if (QString own = text(row, "groupKey"); !own.isEmpty()) return own;
  if (const QString list = text(row, "listClientOrderId"); !list.isEmpty()) return kListPrefix + list;
  if (const QString list = SpotOrderRows::orderListId(row); !list.isEmpty()) return kListPrefix + list;
  if (QString tpSl = tpSlGroupKey(SpotOrderRows::clientOrderId(row)); !tpSl.isEmpty()) return tpSl;
  if (text(row, "platform").toUpper() == QLatin1String("BYBIT")) {
    if (const QString link = text(row, "parentOrderLinkId").toLower(); !link.isEmpty()) {
      return QStringLiteral("bybit:plink:") + link;
    }
    if (const QString parent = text(row, "parentOrderId"); !parent.isEmpty())
      return QStringLiteral("bybit:poid:") + parent;
  }
  return {};
}

QString SpotOpenOrderMerge::tpSlGroupKey(const QString& clientOrderId) {
  const QString t = clientOrderId.trimmed().toLower();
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
  const MergeIdentity identity = mergeIdentity(row);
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
  if (leg.sameRef(primary) || leg == primary) return {};
  if (isTpOrder(leg)) return QStringLiteral("tp");
  if (isSlOrder(leg)) return QStringLiteral("sl");
  if (!isLimitType(upperType(leg))) return {};
  const QString list = SpotOrderRows::orderListId(leg);
  const bool sameList = !list.isEmpty() && list == SpotOrderRows::orderListId(primary);
  if (!sameList && workingTime(leg) >= 0) return {};
  const double candidate =
      firstPositivePrice(leg, {"takeProfitPrice", "stopLossPrice", "triggerPrice", "stopPrice", "price"});
  if (!(candidate > 0) || !(primaryPrice > 0) || primarySide.isEmpty()) return {};
  return classifyAroundPrimary(candidate, primarySide, primaryPrice);
}

bool SpotOpenOrderMerge::isTpOrder(const Value& row) {
  if (SpotOrderRows::clientOrderId(row).toLower().endsWith(QLatin1String("tp"))) return true;
  const QString t = upperType(row);
  return t.contains(QLatin1String("TAKE_PROFIT")) ||
         (t.contains(QLatin1String("PROFIT")) && !t.contains(QLatin1String("STOP_LOSS")));
}

bool SpotOpenOrderMerge::isSlOrder(const Value& row) {
  if (SpotOrderRows::clientOrderId(row).toLower().endsWith(QLatin1String("sl"))) return true;
  const QString t = upperType(row);
  return t.contains(QLatin1String("STOP_LOSS")) || t.startsWith(QLatin1String("STOP")) ||
         t.contains(QLatin1String("LOSS"));
}

double SpotOpenOrderMerge::firstPositivePrice(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (const double v = number(row, key); v > 0) return v;
  }
  return 0;
}

}  // namespace kw
