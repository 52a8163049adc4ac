#include "pages/main/home/data_list/controller/futures_open_order_pipeline.h"

#include "common/i18n/translation.h"
#include "pages/main/home/data_list/controller/futures_open_order_classifier.h"
#include "pages/main/home/data_list/controller/futures_open_order_fields.h"
#include "pages/main/home/data_list/controller/futures_open_order_keys.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace kw {

namespace {

using F = FuturesOpenOrderFields;
using C = FuturesOpenOrderClassifier;
using K = FuturesOpenOrderKeys;

const Value& field(const Value& row, const char* key) { return F::get(row, key); }

QString firstTrimmed(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QString t = F::trimmed(field(row, key));
    if (!t.isEmpty()) return t;
  }
  return {};
}

ValueList copyRows(const ValueList& rows) {
  ValueList out;
  out.reserve(rows.size());
  for (const Value& row : rows) out.push_back(row.shallowCopy());
  return out;
}

QString normalizeOrderSide(const Value& row) {
  const QString side = F::upper(field(row, "side"));
  return side == QLatin1String("BUY") || side == QLatin1String("SELL") ? side : QString();
}

QString clientId(const Value& row) {
  const QString algo = F::trimmed(field(row, "clientAlgoId"));
  return algo.isEmpty() ? F::trimmed(field(row, "clientOrderId")) : algo;
}

}  // namespace

FuturesOpenOrderPipeline::FuturesOpenOrderPipeline(RowFilter applyFilters)
    : applyFilters_(std::move(applyFilters)),
      pending_(applyFilters_, [this](const QString& from, const QString& to) {
        migrateFuturesOpenOrderDisplayAnchor(from, to);
      }) {
  // Group rows carry translated labels: another language is another result.
  Translations::instance().changes().subscribe([this] { memo_.reset(); }, lifetime_);
}

ValueList FuturesOpenOrderPipeline::applyFuturesOpenOrderFilters(const ValueList& rows, bool useListFilters) {
  pending_.observeLiveRows(rows);
  // Every run settles the pending edits after the frame, the tab counts'
  // runs included, so an edit settles while its list is not shown too.
  if (!pending_.empty()) pending_.scheduleReconcilePendingFuturesOpenOrders(rows);
  const ValueList filtered = useListFilters && applyFilters_ ? applyFilters_(rows) : copyRows(rows);
  const ValueList overlaid = pending_.applyPendingFuturesOpenOrderRows(filtered, useListFilters);
  const ValueList sorted = stableSortOpenOrdersByTimeDesc(attachHtxTpSlToPrimaryOrders(overlaid));
  if (sorted.empty()) return {};
  return stabilizeFuturesOpenOrderDisplayOrder(groupBinanceOrders(sorted));
}

const ValueList& FuturesOpenOrderPipeline::displayRows(const RunInputs& inputs,
                                                       const std::function<ValueList()>& liveRows) {
  if (memo_ && memo_->inputs == inputs && memo_->pendingRevision == pending_.revision()) return memo_->rows;
  ValueList rows = applyFuturesOpenOrderFilters(liveRows ? liveRows() : ValueList{}, inputs.useListFilters);
  // The run may have changed nothing pending, but read the revision after it.
  memo_ = Memo{inputs, pending_.revision(), std::move(rows)};
  return memo_->rows;
}

FuturesOpenOrderModifyPanel FuturesOpenOrderPipeline::bindModifyPanel(
    std::function<bool()> isClosed,
    std::function<QCoro::Task<void>(QString message, std::optional<QString> title)> onError) {
  FuturesOpenOrderModifyPanel panel;
  panel.resolveFuturesOpenOrderType = [](const Value& row) { return C::resolveFuturesOpenOrderType(row); };
  panel.setPendingFuturesOpenOrderModify = [this, guard = lifetime_.guard()](const FuturesOpenOrderModifyOverlay& o) {
    if (guard) pending_.setPendingFuturesOpenOrderModify(o);
  };
  panel.updatePendingFuturesOpenOrderModifyIdentity = [this, guard = lifetime_.guard()](const Value& row,
                                                                                        const Value& nextRow) {
    if (guard) pending_.updatePendingFuturesOpenOrderModifyIdentity(row, nextRow);
  };
  panel.clearPendingFuturesOpenOrderModify = [this, guard = lifetime_.guard()](const Value& row) {
    if (guard) pending_.clearPendingFuturesOpenOrderModify(row);
  };
  panel.isClosed = [guard = lifetime_.guard(), isClosed = std::move(isClosed)] {
    return !guard || (isClosed && isClosed());
  };
  panel.onError = std::move(onError);
  return panel;
}

// ---- HTX legs ---------------------------------------------------------------

ValueList FuturesOpenOrderPipeline::attachHtxTpSlToPrimaryOrders(const ValueList& input) {
  ValueList rows = copyRows(input);
  QHash<QString, qsizetype> byId;
  QList<qsizetype> primaries;
  QList<qsizetype> legs;
  for (qsizetype i = 0; i < qsizetype(rows.size()); ++i) {
    const Value& row = rows[size_t(i)];
    if (F::upper(field(row, "platform")) != QLatin1String("HTX")) continue;
    if (F::isAlgo(row)) {
      if (C::isTpSlOrderLike(row)) legs.push_back(i);
      continue;
    }
    primaries.push_back(i);
    for (const char* key : {"orderId", "clientOrderId"}) {
      const QString id = F::trimmed(field(row, key));
      if (!id.isEmpty()) byId.insert(id, i);
    }
  }
  if (primaries.isEmpty() || legs.isEmpty()) return rows;
  for (const qsizetype legIndex : legs) {
    const Value& leg = rows[size_t(legIndex)];
    const double tp = C::extractOrderTakeProfitPrice(leg);
    const double sl = C::extractOrderStopLossPrice(leg);
    if (!(tp > 0) && !(sl > 0)) continue;
    const QString relatedId =
        firstTrimmed(leg, {"relatedOrderId", "relationOrderId", "relation_order_id", "relate_order_id", "source_order_id",
                           "sourceOrderId", "parent_order_id", "parentOrderId", "mainOrderId", "main_order_id"});
    const QString relatedClientId =
        firstTrimmed(leg, {"relatedClientOrderId", "relationClientOrderId", "relation_client_order_id",
                           "source_client_order_id", "sourceClientOrderId", "parent_client_order_id",
                           "parentClientOrderId", "mainClientOrderId", "main_client_order_id"});
    std::optional<qsizetype> target;
    if (!relatedId.isEmpty() && byId.contains(relatedId)) {
      target = byId.value(relatedId);
    } else if (!relatedClientId.isEmpty() && byId.contains(relatedClientId)) {
      target = byId.value(relatedClientId);
    } else {
      target = matchHtxPrimaryOrderIndexByHeuristic(leg, rows, primaries);
    }
    if (!target) continue;
    Value& primary = rows[size_t(*target)];
    if (tp > 0) primary.insert(QStringLiteral("takeProfitPrice"), tp);
    if (sl > 0) primary.insert(QStringLiteral("stopLossPrice"), sl);
  }
  return rows;
}

std::optional<qsizetype> FuturesOpenOrderPipeline::matchHtxPrimaryOrderIndexByHeuristic(
    const Value& leg, const ValueList& rows, const QList<qsizetype>& primaries) {
  const QString account = F::accountKey(leg);
  const QString symbol = F::symbol(leg);
  if (account.isEmpty() || symbol.isEmpty()) return std::nullopt;
  QList<qsizetype> candidates;
  for (const qsizetype i : primaries) {
    const Value& row = rows[size_t(i)];
    if (F::accountKey(row) == account && F::symbol(row) == symbol) candidates.push_back(i);
  }
  if (candidates.isEmpty()) return std::nullopt;
  const QString positionSide = F::upper(field(leg, "positionSide"));
  if (!positionSide.isEmpty() && positionSide != QLatin1String("BOTH")) {
    QList<qsizetype> sameSide;
    for (const qsizetype i : candidates) {
      if (F::upper(field(rows[size_t(i)], "positionSide")) == positionSide) sameSide.push_back(i);
    }
    if (!sameSide.isEmpty()) candidates = sameSide;
  }
  const double legQty = F::num(field(leg, "qty"));
  const qint64 legTime = K::resolveOpenOrderTimeForMatch(leg);
  const auto rank = [&](qsizetype i) {
    const Value& row = rows[size_t(i)];
    const double qtyGap = legQty > 0 ? std::abs(F::num(field(row, "qty")) - legQty) : 0.0;
    const double timeGap = legTime != 0 ? std::abs(double(K::resolveOpenOrderTimeForMatch(row) - legTime)) : 0.0;
    return std::make_tuple(std::isnan(qtyGap) ? std::numeric_limits<double>::infinity() : qtyGap, timeGap, i);
  };
  return *std::min_element(candidates.begin(), candidates.end(),
                           [&](qsizetype a, qsizetype b) { return rank(a) < rank(b); });
}

// ---- Time sort --------------------------------------------------------------

ValueList FuturesOpenOrderPipeline::stableSortOpenOrdersByTimeDesc(const ValueList& rows) {
  if (rows.size() < 2) return rows;
  struct SortKey {
    qint64 time;
    QString account, symbol, side, type;
  };
  std::vector<SortKey> keys;
  keys.reserve(rows.size());
  for (const Value& row : rows) {
    keys.push_back({K::resolveOpenOrderTimeForMatch(row), F::text(field(row, "accountKey")),
                    F::text(field(row, "symbol")).toUpper(), F::text(field(row, "side")).toUpper(),
                    F::text(field(row, "type")).toUpper()});
  }
  std::vector<size_t> order(rows.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const SortKey& x = keys[a];
    const SortKey& y = keys[b];
    if (x.time != y.time) return x.time > y.time;
    if (const int c = x.account.compare(y.account); c != 0) return c < 0;
    if (const int c = x.symbol.compare(y.symbol); c != 0) return c < 0;
    if (const int c = x.side.compare(y.side); c != 0) return c < 0;
    return x.type.compare(y.type) < 0;
  });
  ValueList out;
  out.reserve(rows.size());
  for (const size_t i : order) out.push_back(rows[i]);
  return out;
}

// ---- Binance groups ---------------------------------------------------------

ValueList FuturesOpenOrderPipeline::groupBinanceOrders(const ValueList& rows) {
  struct Group {
    QString key;
    ValueList members;
    double tp = 0;
    double sl = 0;
  };
  std::vector<Group> groups;
  QHash<QString, size_t> groupIndex;
  // Each output slot is a passing row or a group, by index.
  struct Slot {
    std::optional<Value> row;
    size_t group = 0;
  };
  std::vector<Slot> slots;
  for (const Value& row : rows) {
    const QString key = F::upper(field(row, "platform")) == QLatin1String("BINANCE") ? K::resolveFuturesOrderGroupKey(row)
                                                                                     : QString();
    if (key.isEmpty()) {
      slots.push_back({row.shallowCopy(), 0});
      continue;
    }
    const auto found = groupIndex.constFind(key);
    if (found == groupIndex.cend()) {
      groupIndex.insert(key, groups.size());
      slots.push_back({std::nullopt, groups.size()});
      groups.push_back({key, {row}, C::extractOrderTakeProfitPrice(row), C::extractOrderStopLossPrice(row)});
      continue;
    }
    Group& group = groups[*found];
    group.members.push_back(row);
    if (const double tp = C::extractOrderTakeProfitPrice(row); tp > 0) group.tp = tp;
    if (const double sl = C::extractOrderStopLossPrice(row); sl > 0) group.sl = sl;
  }
  ValueList out;
  out.reserve(slots.size());
  for (Slot& slot : slots) {
    if (slot.row) {
      out.push_back(std::move(*slot.row));
      continue;
    }
    const Group& group = groups[slot.group];
    const std::optional<qsizetype> primary = resolveBinanceGroupedPrimaryOrder(group.members);
    const Value& source = group.members[size_t(primary.value_or(0))];
    Value row = source.shallowCopy();
    row.insert(QStringLiteral("groupKey"), group.key);
    row.insert(QStringLiteral("isGrouped"), true);
    row.insert(QStringLiteral("groupedOrderCount"), qint64(group.members.size()));
    Value members = Value::list();
    for (const Value& member : group.members) members.append(member.shallowCopy());
    row.insert(QStringLiteral("groupedOrders"), members);
    const QString side = normalizeOrderSide(source);
    if (!side.isEmpty()) row.insert(QStringLiteral("side"), side);
    if (const double trigger = resolveBinanceGroupedPrimaryTriggerPrice(group.members); trigger > 0) {
      row.insert(QStringLiteral("stopPrice"), trigger);
    }
    if (group.tp > 0) row.insert(QStringLiteral("takeProfitPrice"), group.tp);
    if (group.sl > 0) row.insert(QStringLiteral("stopLossPrice"), group.sl);
    if (group.tp > 0 && group.sl > 0) {
      const bool market = F::text(field(row, "type")).toUpper().contains(QLatin1String("MARKET"));
      row.insert(QStringLiteral("typeLabel"), tr(market ? QStringLiteral("market_take_profit_stop_loss_label")
                                                        : QStringLiteral("limit_take_profit_stop_loss_label")));
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::optional<qsizetype> FuturesOpenOrderPipeline::resolveBinanceGroupedPrimaryOrder(const ValueList& members) {
  const auto firstWhere = [&](auto&& rule) -> std::optional<qsizetype> {
    for (qsizetype i = 0; i < qsizetype(members.size()); ++i) {
      const Value& m = members[size_t(i)];
      if (rule(m) && !normalizeOrderSide(m).isEmpty()) return i;
    }
    return std::nullopt;
  };
  if (auto i = firstWhere([](const Value& m) {
        const double n = F::num(field(m, "strategySubId"));
        return std::isfinite(n) && std::trunc(n) == 1.0;
      }))
    return i;
  if (auto i = firstWhere([](const Value& m) {
        const Value* v = m.find(QStringLiteral("firstDrivenId"));
        return v && !v->isNull() && !F::trimmed(*v).isEmpty() && F::num(*v) == 0.0;
      }))
    return i;
  if (auto i = firstWhere([](const Value& m) { return clientId(m).toLower().endsWith(QLatin1String("_main")); }))
    return i;
  if (auto i = firstWhere([](const Value& m) {
        const QString id = clientId(m);
        const QString upper = id.toUpper();
        return (upper.contains(QLatin1String("OTOCO")) || upper.contains(QLatin1String("OCO"))) &&
               id.endsWith(QLatin1String("_1"));
      }))
    return i;
  return firstWhere([](const Value& m) {
    return !F::truthy(field(m, "reduceOnly")) && !F::truthy(field(m, "closePosition"));
  });
}

double FuturesOpenOrderPipeline::resolveBinanceGroupedPrimaryTriggerPrice(const ValueList& members) {
  if (members.empty()) return 0;
  const Value& source = members[size_t(resolveBinanceGroupedPrimaryOrder(members).value_or(0))];
  for (const char* key : {"stopPrice", "triggerPrice", "price"}) {
    const double v = F::num(field(source, key));
    if (v > 0) return v;
  }
  return 0;
}

// ---- Stable display order ---------------------------------------------------

ValueList FuturesOpenOrderPipeline::stabilizeFuturesOpenOrderDisplayOrder(const ValueList& input) {
  ValueList rows = input;
  if (rows.size() >= 2) {
    std::vector<std::optional<int>> remembered;
    remembered.reserve(rows.size());
    for (const Value& row : rows) {
      const QString key = K::resolveFuturesOpenOrderDisplayKey(row);
      const auto found = key.isEmpty() ? displayOrder_.cend() : displayOrder_.constFind(key);
      remembered.push_back(found == displayOrder_.cend() ? std::nullopt : std::optional<int>(*found));
    }
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Insertion sort: a row moves before an earlier one only when both have
    // a remembered place and its own is lower.
    for (size_t i = 1; i < order.size(); ++i) {
      for (size_t j = i; j > 0; --j) {
        const auto& a = remembered[order[j]];
        const auto& b = remembered[order[j - 1]];
        if (!(a && b && *a < *b)) break;
        std::swap(order[j], order[j - 1]);
      }
    }
    ValueList sorted;
    sorted.reserve(rows.size());
    for (const size_t i : order) sorted.push_back(rows[i]);
    rows = std::move(sorted);
  }
  rememberFuturesOpenOrderDisplayOrder(rows);
  return rows;
}

void FuturesOpenOrderPipeline::rememberFuturesOpenOrderDisplayOrder(const ValueList& rows) {
  displayOrder_.clear();
  for (qsizetype i = 0; i < qsizetype(rows.size()); ++i) {
    const QString key = K::resolveFuturesOpenOrderDisplayKey(rows[size_t(i)]);
    if (!key.isEmpty()) displayOrder_.insert(key, int(i));
  }
}

void FuturesOpenOrderPipeline::migrateFuturesOpenOrderDisplayAnchor(const QString& from, const QString& to) {
  if (from.isEmpty() || to.isEmpty() || from == to) return;
  const auto found = displayOrder_.constFind(from);
  if (found == displayOrder_.cend() || displayOrder_.contains(to)) return;
  displayOrder_.insert(to, *found);
}

// ---- Cancel state -----------------------------------------------------------

void FuturesOpenOrderPipeline::setFuturesOrderCanceling(const Value& row, bool canceling) {
  const QString key = C::buildFuturesCancelKey(row);
  const bool changed = canceling ? !cancelingKeys_.contains(key) : cancelingKeys_.contains(key);
  if (!changed) return;
  if (canceling) {
    cancelingKeys_.insert(key);
  } else {
    cancelingKeys_.remove(key);
  }
  cancelingChanged_.emit();
}

bool FuturesOpenOrderPipeline::isFuturesOrderCanceling(const Value& row) const {
  return cancelingKeys_.contains(C::buildFuturesCancelKey(row));
}

}  // namespace kw
