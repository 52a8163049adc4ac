#include "pages/main/home/data_list/controller/futures_open_order_pending_modifications.h"

#include "common/i18n/translation.h"
#include "pages/main/home/data_list/controller/futures_open_order_classifier.h"
#include "pages/main/home/data_list/controller/futures_open_order_fields.h"
#include "pages/main/home/data_list/controller/futures_open_order_keys.h"

#include <algorithm>

namespace kw {

namespace {

using F = FuturesOpenOrderFields;
using C = FuturesOpenOrderClassifier;
using K = FuturesOpenOrderKeys;

const Value& field(const Value& row, const char* key) { return F::get(row, key); }

const QString kPendingModifyKey = QStringLiteral("pendingModifyKey");
const QString kIsPendingModify = QStringLiteral("isPendingModify");

struct SourceIds {
  const char* source;
  const char* live;
};
constexpr SourceIds kSourceIds[] = {{"pendingSourceOrderId", "orderId"},
                                    {"pendingSourceClientOrderId", "clientOrderId"},
                                    {"pendingSourceAlgoId", "algoId"},
                                    {"pendingSourceClientAlgoId", "clientAlgoId"}};

// What identifies a listed order for "was it there before": its ids, or
// its logical key when it carries none.
QStringList listedIdentities(const Value& row) {
  QStringList ids = K::orderIds(row);
  if (ids.isEmpty()) {
    const QString key = K::resolveFuturesOpenOrderLogicalKey(row);
    if (!key.isEmpty()) ids.push_back(key);
  }
  return ids;
}

QString textOr(const Value& value, const QString& fallback) {
  const QString t = F::trimmed(value);
  return t.isEmpty() ? fallback : F::text(value);
}

double quantityOf(const Value& row) {
  const Value* base = row.find(QStringLiteral("baseQty"));
  return base && !base->isNull() ? F::num(*base) : F::num(field(row, "qty"));
}

}  // namespace

FuturesOpenOrderPendingModifications::FuturesOpenOrderPendingModifications(RowFilter applyFilters,
                                                                           AnchorMigration migrateDisplayAnchor)
    : applyFilters_(std::move(applyFilters)), migrateDisplayAnchor_(std::move(migrateDisplayAnchor)) {}

FuturesOpenOrderPendingModifications::~FuturesOpenOrderPendingModifications() { expiryTimer_.cancel(); }

void FuturesOpenOrderPendingModifications::close() {
  closed_ = true;
  expiryTimer_.cancel();
  lifetime_.release();
}

Value FuturesOpenOrderPendingModifications::pendingRow(const QString& logicalKey) const {
  const auto found = rows_.find(logicalKey);
  return found == rows_.end() ? Value() : found->second.row;
}

QStringList FuturesOpenOrderPendingModifications::keys() const {
  QStringList out;
  for (const auto& [key, entry] : rows_) out.push_back(key);
  return out;
}

// ---- Storing, re-keying, dropping ------------------------------------------

Value FuturesOpenOrderPendingModifications::buildPendingRow(const FuturesOpenOrderModifyOverlay& overlay,
                                                            const QString& key, qint64 now) const {
  const Value& source = overlay.row;
  Value row = source.shallowCopy();
  row.insert(QStringLiteral("price"), overlay.price);
  row.insert(QStringLiteral("qty"), overlay.qty);
  row.insert(QStringLiteral("baseQty"), overlay.qty);
  if (overlay.price > 0 && overlay.qty > 0) row.insert(QStringLiteral("quoteQty"), overlay.price * overlay.qty);
  row.insert(QStringLiteral("takeProfitPrice"), overlay.takeProfitPrice);
  row.insert(QStringLiteral("stopLossPrice"), overlay.stopLossPrice);
  row.insert(QStringLiteral("status"), textOr(field(source, "status"), QStringLiteral("NEW")));
  row.insert(QStringLiteral("statusLabel"),
             textOr(field(source, "statusLabel"), tr(QStringLiteral("waiting_execution_label"))));
  const QString pendingId = QStringLiteral("pending_modify_") + QString::number(now);
  row.insert(QStringLiteral("orderId"), pendingId);
  row.insert(QStringLiteral("clientOrderId"), pendingId);
  row.insert(kIsPendingModify, true);
  row.insert(kPendingModifyKey, key);
  row.insert(QStringLiteral("pendingTpChanged"), overlay.tpChanged);
  row.insert(QStringLiteral("pendingSlChanged"), overlay.slChanged);
  row.insert(QStringLiteral("pendingAllowSameIdentityApply"), overlay.allowSameIdentityApply);
  row.insert(QStringLiteral("pendingOpenOrderTypeTab"), qint64(C::resolveFuturesOpenOrderType(source)));
  // A second edit of a row that is itself a pending copy keeps the ids of
  // the order the first edit started from.
  const bool fromPending = F::isTrue(field(source, "isPendingModify"));
  for (const SourceIds& ids : kSourceIds) {
    const QString id = fromPending ? F::trimmed(field(source, ids.source)) : F::trimmed(field(source, ids.live));
    row.insert(QString::fromLatin1(ids.source), id);
  }
  const qint64 time = K::resolveOpenOrderTimeForMatch(source);
  row.insert(QStringLiteral("time"), time > 0 ? time : now);
  return row;
}

void FuturesOpenOrderPendingModifications::setPendingFuturesOpenOrderModify(const FuturesOpenOrderModifyOverlay& overlay) {
  const QString key = K::resolveFuturesOpenOrderLogicalKey(overlay.row);
  if (key.isEmpty()) return;
  const qint64 now = clock().nowMs();
  Entry entry{buildPendingRow(overlay, key, now), now, {}};
  // Editing again: the orders "there before" are those before the first edit.
  if (const auto found = rows_.find(key); found != rows_.end()) {
    entry.idsBefore = found->second.idsBefore;
  } else {
    entry.idsBefore = listedIds();
  }
  store(key, std::move(entry));
}

void FuturesOpenOrderPendingModifications::updatePendingFuturesOpenOrderModifyIdentity(const Value& row,
                                                                                      const Value& nextRow) {
  const QString oldKey = K::resolveFuturesOpenOrderLogicalKey(row);
  if (oldKey.isEmpty()) return;
  const auto found = rows_.find(oldKey);
  if (found == rows_.end()) return;
  Entry entry = found->second;
  const Value pending = entry.row;
  const qint64 now = clock().nowMs();
  Value merged = pending.shallowCopy();
  for (const auto& [key, value] : nextRow.asMap()) merged.insert(key, value);

  const auto pick = [&](const char* key, const Value& fallback) -> Value {
    if (!F::trimmed(field(nextRow, key)).isEmpty()) return field(nextRow, key);
    if (!F::trimmed(field(pending, key)).isEmpty()) return field(pending, key);
    return fallback;
  };
  const qint64 nextTime = K::readTimeMs(field(nextRow, "time"));
  const qint64 pendingTime = K::readTimeMs(field(pending, "time"));
  merged.insert(QStringLiteral("time"), nextTime > 0 ? field(nextRow, "time") : pendingTime > 0 ? field(pending, "time") : Value(now));
  merged.insert(QStringLiteral("updateTime"),
                K::readTimeMs(field(nextRow, "updateTime")) > 0 ? field(nextRow, "updateTime") : Value(now));
  merged.insert(QStringLiteral("status"), pick("status", QStringLiteral("SUBMITTED")));
  merged.insert(QStringLiteral("statusLabel"), pick("statusLabel", tr(QStringLiteral("waiting_execution_label"))));

  QString newKey = K::resolveFuturesOpenOrderLogicalKey(merged);
  if (newKey.isEmpty()) newKey = oldKey;
  rows_.erase(oldKey);
  entry.row = merged;
  entry.stampedAt = now;
  store(newKey, std::move(entry));
}

void FuturesOpenOrderPendingModifications::clearPendingFuturesOpenOrderModify(const Value& row) {
  const QString key = K::resolveFuturesOpenOrderLogicalKey(row);
  if (key.isEmpty()) return;
  if (removeKey(key)) {
    armExpiryTimer();
    notify();
  }
}

void FuturesOpenOrderPendingModifications::store(const QString& key, Entry entry) {
  rows_.insert_or_assign(key, std::move(entry));
  armExpiryTimer();
  notify();
}

bool FuturesOpenOrderPendingModifications::removeKey(const QString& key) { return rows_.erase(key) > 0; }

void FuturesOpenOrderPendingModifications::notify() {
  ++revision_;
  changed_.emit();
}

// Kept as they are; their ids are read only when an edit starts.
void FuturesOpenOrderPendingModifications::observeLiveRows(const ValueList& rows) { lastLiveRows_ = rows; }

QSet<QString> FuturesOpenOrderPendingModifications::listedIds() const {
  QSet<QString> ids;
  for (const Value& row : lastLiveRows_) {
    if (F::isTrue(row.get(kIsPendingModify))) continue;
    for (const QString& id : listedIdentities(row)) ids.insert(id);
  }
  return ids;
}

// ---- Expiry -----------------------------------------------------------------

void FuturesOpenOrderPendingModifications::cleanupExpiredPendingOpenOrders() {
  const qint64 now = clock().nowMs();
  QStringList expired;
  for (const auto& [key, entry] : rows_) {
    if (entry.stampedAt <= 0 || now - entry.stampedAt > kLifetimeMs) expired.push_back(key);
  }
  for (const QString& key : expired) removeKey(key);
  if (!expired.isEmpty()) notify();
}

// Expiry does not wait for the list to be drawn: one timer for the oldest
// entry, set again after every change.
void FuturesOpenOrderPendingModifications::armExpiryTimer() {
  if (closed_ || rows_.empty()) {
    expiryTimer_.cancel();
    expiryDueAt_ = 0;
    return;
  }
  qint64 oldest = rows_.begin()->second.stampedAt;
  for (const auto& [key, entry] : rows_) oldest = std::min(oldest, entry.stampedAt);
  const qint64 due = oldest + kLifetimeMs + 1;
  if (expiryTimer_.isActive() && expiryDueAt_ == due) return;
  expiryTimer_.cancel();
  expiryDueAt_ = due;
  expiryTimer_ = scheduler().singleShot(std::max<qint64>(0, due - clock().nowMs()), [this, guard = lifetime_.guard()] {
    if (!guard || closed_) return;
    expiryDueAt_ = 0;
    cleanupExpiredPendingOpenOrders();
    armExpiryTimer();
  });
}

// ---- Overlay ----------------------------------------------------------------

ValueList FuturesOpenOrderPendingModifications::applyPendingFuturesOpenOrderRows(const ValueList& rows,
                                                                                 bool useListFilters) {
  if (rows_.empty()) return rows;
  ValueList copies;
  for (const auto& [key, entry] : rows_) copies.push_back(entry.row.shallowCopy());
  if (useListFilters && applyFilters_) copies = applyFilters_(copies);
  if (copies.empty()) return rows;

  tsl::ordered_map<QString, Value> index;
  for (const Value& copy : copies) {
    const QString key = K::resolveFuturesOpenOrderLogicalKey(copy);
    if (!key.isEmpty()) index.insert_or_assign(key, copy);
  }
  if (index.empty()) return rows;

  static const Entry kNoEntry{};
  const auto entryOf = [this](const QString& key) -> const Entry& {
    const auto found = rows_.find(key);
    return found == rows_.end() ? kNoEntry : found->second;
  };

  QSet<QString> used;
  ValueList out;
  out.reserve(rows.size() + index.size());
  for (const Value& live : rows) {
    QString match;
    const QString ownKey = K::resolveFuturesOpenOrderLogicalKey(live);
    if (!ownKey.isEmpty() && index.contains(ownKey)) {
      match = ownKey;
    } else {
      for (const auto& [key, pending] : index) {
        if (used.contains(key)) continue;
        if (isSamePendingOpenOrderSlot(live, pending) && mayStandInFor(live, entryOf(key))) {
          match = key;
          break;
        }
      }
    }
    // A copy stands for one live order; any further live row stays visible.
    if (!match.isEmpty() && !used.contains(match)) {
      used.insert(match);
      out.push_back(index.at(match).shallowCopy());
    } else {
      out.push_back(live.shallowCopy());
    }
  }
  for (const auto& [key, pending] : index) {
    if (!used.contains(key)) out.push_back(pending.shallowCopy());
  }
  return out;
}

bool FuturesOpenOrderPendingModifications::isSamePendingOpenOrderSlot(const Value& live, const Value& pending) const {
  const QString account = F::accountKey(live);
  if (account.isEmpty() || account != F::accountKey(pending)) return false;
  const QString symbol = F::symbol(live);
  if (symbol.isEmpty() || symbol != F::symbol(pending)) return false;
  if (F::isAlgo(live) != F::isAlgo(pending)) return false;
  for (const char* key : {"side", "positionSide"}) {
    const QString a = F::upper(field(live, key));
    const QString b = F::upper(field(pending, key));
    if (!a.isEmpty() && !b.isEmpty() && a != b) return false;
  }
  if (F::isProtective(live) != F::isProtective(pending)) return false;
  if (F::isAlgo(pending)) {
    const double a = F::num(field(live, "stopPrice"));
    const double b = F::num(field(pending, "stopPrice"));
    return !(a > 0 && b > 0) || F::near(a, b);
  }
  const QString a = F::upper(field(live, "type"));
  const QString b = F::upper(field(pending, "type"));
  return a.isEmpty() || b.isEmpty() || a == b;
}

// Only an order that was not listed when the edit started, and that is not
// the edited order itself, can be the edited order under new ids.
bool FuturesOpenOrderPendingModifications::mayStandInFor(const Value& live, const Entry& entry) const {
  for (const QString& id : listedIdentities(live)) {
    if (entry.idsBefore.contains(id)) return false;
  }
  for (const SourceIds& ids : kSourceIds) {
    const QString source = F::trimmed(field(entry.row, ids.source));
    if (!source.isEmpty() && source == F::trimmed(field(live, ids.live))) return false;
  }
  return true;
}

// ---- Reconcile --------------------------------------------------------------

void FuturesOpenOrderPendingModifications::scheduleReconcilePendingFuturesOpenOrders(const ValueList& rows) {
  if (rows_.empty() || reconcileScheduled_ || closed_) return;
  reconcileScheduled_ = true;
  ValueList copies;
  copies.reserve(rows.size());
  for (const Value& row : rows) copies.push_back(row.shallowCopy());
  scheduler().post([this, guard = lifetime_.guard(), copies = std::move(copies)] {
    if (!guard) return;
    reconcileScheduled_ = false;
    if (closed_) return;
    reconcilePendingFuturesOpenOrders(copies);
  });
}

void FuturesOpenOrderPendingModifications::reconcilePendingFuturesOpenOrders(const ValueList& rows) {
  if (rows_.empty()) return;
  cleanupExpiredPendingOpenOrders();
  if (rows_.empty()) {
    armExpiryTimer();
    return;
  }
  std::vector<const Value*> live;
  for (const Value& row : rows) {
    if (!F::isTrue(row.get(kIsPendingModify))) live.push_back(&row);
  }
  QStringList applied;
  for (const auto& [key, entry] : rows_) {
    for (const Value* row : live) {
      if (!isModifiedOpenOrderApplied(*row, entry)) continue;
      if (migrateDisplayAnchor_) {
        migrateDisplayAnchor_(K::resolveFuturesOpenOrderDisplayKey(entry.row), K::resolveFuturesOpenOrderDisplayKey(*row));
      }
      applied.push_back(key);
      break;
    }
  }
  for (const QString& key : applied) {
    removeKey(key);
    notify();
  }
  armExpiryTimer();
}

bool FuturesOpenOrderPendingModifications::isLiveOrderStillOriginalForPending(const Value& live,
                                                                              const Value& pending) const {
  if (F::isTrue(field(pending, "pendingAllowSameIdentityApply"))) return false;
  for (const SourceIds& ids : kSourceIds) {
    const QString source = F::trimmed(field(pending, ids.source));
    if (!source.isEmpty() && source == F::trimmed(field(live, ids.live))) return true;
  }
  return false;
}

bool FuturesOpenOrderPendingModifications::isModifiedOpenOrderApplied(const Value& live, const Entry& entry) const {
  const Value& pending = entry.row;
  if (isLiveOrderStillOriginalForPending(live, pending)) return false;
  const QString liveKey = K::resolveFuturesOpenOrderLogicalKey(live);
  const bool sameKey = !liveKey.isEmpty() && liveKey == K::resolveFuturesOpenOrderLogicalKey(pending);
  if (!sameKey && !(isSamePendingOpenOrderSlot(live, pending) && mayStandInFor(live, entry))) return false;
  if (!F::near(F::num(field(live, "price")), F::num(field(pending, "price")))) return false;
  const double liveQty = quantityOf(live);
  const double pendingQty = quantityOf(pending);
  if (liveQty > 0 && pendingQty > 0 && !F::near(liveQty, pendingQty)) return false;

  const bool anyAlgo = F::isAlgo(live) || F::isAlgo(pending);
  const auto legMatches = [&](double pendingPrice, double livePrice, bool changed) {
    const bool pendingSet = pendingPrice > 0;
    const bool liveSet = livePrice > 0;
    if (!pendingSet) return !liveSet;
    if (!anyAlgo) return F::near(pendingPrice, liveSet ? livePrice : 0.0);
    if (changed) return liveSet && F::near(pendingPrice, livePrice);
    return !liveSet || F::near(pendingPrice, livePrice);
  };
  return legMatches(C::extractOrderTakeProfitPrice(pending), C::extractOrderTakeProfitPrice(live),
                    F::isTrue(field(pending, "pendingTpChanged"))) &&
         legMatches(C::extractOrderStopLossPrice(pending), C::extractOrderStopLossPrice(live),
                    F::isTrue(field(pending, "pendingSlChanged")));
}

}  // namespace kw
