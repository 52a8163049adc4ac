#include "pages/main/home/data_list/controller/futures_position_state.h"

#include "common/utils/value_readers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

namespace kw {

namespace {

constexpr double kPriceEpsilon = 1e-8;
// Position times below this are seconds.
constexpr qint64 kSecondsBelow = 100'000'000'000;

const std::vector<Key>& positionTimeKeys() {
  static const std::vector<Key> keys{Key("time"),        Key("openTime"),   Key("openTs"),     Key("createTime"),
                                     Key("createdTime"), Key("cTime"),      Key("ctime"),      Key("timestamp"),
                                     Key("uTime"),       Key("updateTime"), Key("updatedTime")};
  return keys;
}

QString text(const Value& row, const QString& key) { return value_readers::valueText(row.get(key)); }
QString text(const Value& row, const Key& key) { return value_readers::valueText(row.get(key)); }

// The panel's lenient number: a number as it is, text parsed, else 0.
double readNumber(const Value& value) { return value_readers::asDouble(value); }

QStringList normalizedAssets(const QStringList& assets) {
  QStringList out;
  for (const QString& asset : assets) {
    const QString normalized = asset.trimmed().toUpper();
    if (!normalized.isEmpty()) out.push_back(normalized);
  }
  return out;
}

// The first of the keys whose value is present (for the asset: not blank).
QString balanceAsset(const Value& entry) {
  for (const char* key : {"asset", "symbol", "currency"}) {
    const QString asset = text(entry, QString::fromLatin1(key)).trimmed().toUpper();
    if (!asset.isEmpty()) return asset;
  }
  return {};
}

double balanceAmount(const Value& entry) {
  for (const char* key : {"amount", "balance", "total"}) {
    const Value& amount = entry.get(QString::fromLatin1(key));
    if (!amount.isNull()) return readNumber(amount);
  }
  return 0;
}

// Removes the entries whose set time (0 when missing) lies more than
// olderThanMs before now and that keep says may go; true when any went.
template <class Keep>
bool dropOlderThan(QHash<QString, double>& values, QHash<QString, qint64>& setAt, qint64 now, qint64 olderThanMs,
                   Keep keep) {
  bool removed = false;
  for (auto it = values.begin(); it != values.end();) {
    const qint64 at = setAt.value(it.key(), 0);
    if (now - at > olderThanMs && !keep(it.key())) {
      setAt.remove(it.key());
      it = values.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  return removed;
}

}  // namespace

FuturesPositionState::FuturesPositionState(FuturesPositionSources sources) : sources_(std::move(sources)) {}

FuturesPositionState::~FuturesPositionState() { expiryTimer_.cancel(); }

void FuturesPositionState::close() {
  closed_ = true;
  expiryTimer_.cancel();
  lifetime_.release();
}

// ---- Rows -------------------------------------------------------------------

ValueList FuturesPositionState::buildCurrentFuturesPositionRows() const {
  ValueList rows;
  if (!sources_.buildCurrentTradingSnapshot) return rows;
  const TradingSnapshot snapshot = sources_.buildCurrentTradingSnapshot();
  rows.reserve(snapshot.futuresPositions().size());
  for (const UnifiedPosition& position : snapshot.futuresPositions()) rows.push_back(position.raw().shallowCopy());
  return rows;
}

ValueList FuturesPositionState::applyFuturesPositionFilters(const ValueList& rows) const {
  ValueList filtered = sources_.applyFilters ? sources_.applyFilters(rows) : rows;
  if (filtered.size() < 2) return filtered;
  struct SortKey {
    qint64 time;
    size_t index;
  };
  // What orders positions of the same time, read only for those: times
  // seldom tie.
  struct Names {
    QString accountKey;
    QString symbol;
    QString positionSide;
    QString side;
  };
  static const Key kAccountKey("accountKey");
  static const Key kSymbol("symbol");
  static const Key kPositionSide("positionSide");
  static const Key kSide("side");
  std::vector<SortKey> keys;
  keys.reserve(filtered.size());
  for (size_t i = 0; i < filtered.size(); ++i) keys.push_back({resolvePositionOrderTime(filtered[i]), i});
  std::vector<std::optional<Names>> names(filtered.size());
  const auto namesOf = [&](size_t index) -> const Names& {
    std::optional<Names>& made = names[index];
    if (!made) {
      const Value& row = filtered[index];
      made = Names{text(row, kAccountKey), text(row, kSymbol).toUpper(), text(row, kPositionSide).toUpper(),
                   text(row, kSide).toUpper()};
    }
    return *made;
  };
  std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
    if (a.time != b.time) return a.time > b.time;
    const Names& x = namesOf(a.index);
    const Names& y = namesOf(b.index);
    for (const auto& [p, q] : {std::pair{&x.accountKey, &y.accountKey}, std::pair{&x.symbol, &y.symbol},
                               std::pair{&x.positionSide, &y.positionSide}, std::pair{&x.side, &y.side}}) {
      const int order = QString::compare(*p, *q, Qt::CaseSensitive);
      if (order != 0) return order < 0;
    }
    return a.index < b.index;
  });
  ValueList sorted;
  sorted.reserve(filtered.size());
  for (const SortKey& key : keys) sorted.push_back(filtered[key.index]);
  return sorted;
}

FuturesPositionSummary FuturesPositionState::buildFuturesPositionSummary(const ValueList& rows) {
  static const Key kUnrealizedPnl("unrealizedPnl");
  static const Key kNotional("notional");
  static const Key kMargin("margin");
  FuturesPositionSummary summary;
  for (const Value& row : rows) {
    summary.floatingPnl += readNumber(row.get(kUnrealizedPnl));
    summary.totalPositionSize += std::fabs(readNumber(row.get(kNotional)));
    summary.totalMargin += readNumber(row.get(kMargin));
  }
  return summary;
}

std::optional<Value> FuturesPositionState::findCurrentFuturesPosition(const QString& closeKey) const {
  for (const Value& row : buildCurrentFuturesPositionRows()) {
    if (buildFuturesCloseKey(row) == closeKey) return row;
  }
  return std::nullopt;
}

std::optional<Value> FuturesPositionState::resolveUnchangedFuturesPosition(const Value& confirmed) const {
  std::optional<Value> current = findCurrentFuturesPosition(buildFuturesCloseKey(confirmed));
  if (!current) return std::nullopt;
  const double now = std::fabs(readNumber(current->get(QStringLiteral("qty"))));
  const double then = std::fabs(readNumber(confirmed.get(QStringLiteral("qty"))));
  if (!(now > 0) || std::fabs(now - then) > kPriceEpsilon) return std::nullopt;
  return current;
}

qint64 FuturesPositionState::resolvePositionOrderTime(const Value& row) {
  for (const Key& key : positionTimeKeys()) {
    qint64 time = value_readers::parseTimeToInt(row.get(key));
    if (time > 0 && time < kSecondsBelow) time *= 1000;
    if (time > 0) return time;
  }
  return 0;
}

// ---- Balances -----------------------------------------------------------------

std::vector<FuturesPositionBalance> FuturesPositionState::resolveCurrentLoginAccountBalanceInfos() const {
  const std::optional<Value> account =
      sources_.resolveCurrentLoginAccount ? sources_.resolveCurrentLoginAccount() : std::nullopt;
  if (!account) return {};
  return resolveBalanceInfos(account->get(QStringLiteral("balance")), {QStringLiteral("USDT"), QStringLiteral("USDC")});
}

std::optional<FuturesPositionBalance> FuturesPositionState::resolveCurrentLoginAccountBalanceInfo(
    const QString& asset) const {
  const std::optional<Value> account =
      sources_.resolveCurrentLoginAccount ? sources_.resolveCurrentLoginAccount() : std::nullopt;
  if (!account) return std::nullopt;
  QStringList preferred;
  if (const QString wanted = asset.trimmed().toUpper(); !wanted.isEmpty()) preferred.push_back(wanted);
  preferred << QStringLiteral("USDT") << QStringLiteral("USDC");
  return resolveBalanceInfo(account->get(QStringLiteral("balance")), preferred);
}

std::vector<FuturesPositionBalance> FuturesPositionState::resolveBalanceInfos(const Value& balance,
                                                                              const QStringList& preferredAssets) {
  const QStringList preferred = normalizedAssets(preferredAssets);
  if (balance.isNull()) return {};
  if (balance.isNumber() || balance.isString()) {
    const double amount = readNumber(balance);
    if (amount > 0) return {{QString(), amount}};
    return {};
  }
  if (balance.isMap()) {
    const QString asset = balanceAsset(balance);
    const double amount = balanceAmount(balance);
    if (!(amount > 0) && !preferred.contains(asset)) return {};
    return {{asset, amount}};
  }
  if (!balance.isList()) return {};
  std::vector<FuturesPositionBalance> entries;
  for (const Value& item : balance.asList()) {
    if (!item.isMap()) continue;
    const QString asset = balanceAsset(item);
    const double amount = balanceAmount(item);
    if (!(amount > 0) && !preferred.contains(asset)) continue;
    const auto same = std::find_if(entries.begin(), entries.end(),
                                   [&](const FuturesPositionBalance& entry) { return entry.asset == asset; });
    if (same != entries.end()) {
      same->amount += amount;
    } else {
      entries.push_back({asset, amount});
    }
  }
  if (entries.empty() || preferred.isEmpty()) return entries;
  std::vector<FuturesPositionBalance> picked;
  QStringList seen;
  for (const QString& asset : preferred) {
    if (seen.contains(asset)) continue;
    seen.push_back(asset);
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const FuturesPositionBalance& e) { return e.asset == asset; });
    if (entry != entries.end()) picked.push_back(*entry);
  }
  if (picked.empty()) picked.push_back(entries.front());
  return picked;
}

std::optional<FuturesPositionBalance> FuturesPositionState::resolveBalanceInfo(const Value& balance,
                                                                              const QStringList& preferred) {
  const std::vector<FuturesPositionBalance> infos = resolveBalanceInfos(balance, preferred);
  if (infos.empty()) return std::nullopt;
  return infos.front();
}

// ---- Close state ----------------------------------------------------------------

QString FuturesPositionState::buildFuturesCloseKey(const Value& row) {
  return text(row, QStringLiteral("accountKey")).trimmed() + u'|' +
         text(row, QStringLiteral("symbol")).trimmed().toUpper() + u'|' +
         text(row, QStringLiteral("positionSide")).trimmed().toUpper() + u'|' +
         text(row, QStringLiteral("side")).trimmed().toUpper();
}

void FuturesPositionState::setFuturesPositionClosing(const Value& row, bool closing, bool partial) {
  const QString key = buildFuturesCloseKey(row);
  QSet<QString> all = closingAllFuturesPositionKeys_.current();
  QSet<QString> parts = closingPartialFuturesPositionKeys_.current();
  all.remove(key);
  parts.remove(key);
  if (closing) (partial ? parts : all).insert(key);
  // The set that gains the key changes first, so a reader woken between the
  // two changes still sees the position closing.
  if (closing && partial) {
    closingPartialFuturesPositionKeys_.set(std::move(parts));
    closingAllFuturesPositionKeys_.set(std::move(all));
  } else {
    closingAllFuturesPositionKeys_.set(std::move(all));
    closingPartialFuturesPositionKeys_.set(std::move(parts));
  }
}

bool FuturesPositionState::isFuturesPositionClosing(const Value& row) const {
  return isFuturesPositionAllClosing(row) || isFuturesPositionPartialClosing(row);
}

// Asked for every action cell on each refresh: the row's key is made only
// while some close is under way.
bool FuturesPositionState::isFuturesPositionAllClosing(const Value& row) const {
  const auto& keys = closingAllFuturesPositionKeys_.current();
  return !keys.isEmpty() && keys.contains(buildFuturesCloseKey(row));
}

bool FuturesPositionState::isFuturesPositionPartialClosing(const Value& row) const {
  const auto& keys = closingPartialFuturesPositionKeys_.current();
  return !keys.isEmpty() && keys.contains(buildFuturesCloseKey(row));
}

// ---- Pending take-profit / stop-loss ---------------------------------------------

void FuturesPositionState::setPendingFuturesTpSl(const Value& row, std::optional<double> tp,
                                                 std::optional<double> sl) {
  const QString key = buildFuturesCloseKey(row);
  const qint64 now = clock().nowMs();
  // The time goes in first: a reader woken by the map sees its age.
  if (tp) {
    pendingFuturesTpSetAt_.insert(key, now);
    pendingFuturesTpByKey_.update([&](QHash<QString, double>& map) { map.insert(key, *tp); });
  }
  if (sl) {
    pendingFuturesSlSetAt_.insert(key, now);
    pendingFuturesSlByKey_.update([&](QHash<QString, double>& map) { map.insert(key, *sl); });
  }
  scheduleExpiryCheck();
}

void FuturesPositionState::clearPendingFuturesTpSl(const Value& row, bool clearTp, bool clearSl) {
  const QString key = buildFuturesCloseKey(row);
  const auto drop = [&key](ObservableValue<QHash<QString, double>>& pending, QHash<QString, qint64>& setAt) {
    setAt.remove(key);
    if (pending.current().contains(key)) pending.update([&](QHash<QString, double>& map) { map.remove(key); });
  };
  if (clearTp) drop(pendingFuturesTpByKey_, pendingFuturesTpSetAt_);
  if (clearSl) drop(pendingFuturesSlByKey_, pendingFuturesSlSetAt_);
  scheduleExpiryCheck();
}

void FuturesPositionState::scheduleReconcilePendingFuturesTpSl(const ValueList& rows) {
  if (closed_ || pendingFuturesTpSlReconcileScheduled_) return;
  if (pendingFuturesTpByKey_.current().isEmpty() && pendingFuturesSlByKey_.current().isEmpty()) return;
  pendingFuturesTpSlReconcileScheduled_ = true;
  ValueList copies;
  copies.reserve(rows.size());
  for (const Value& row : rows) copies.push_back(row.shallowCopy());
  const LifetimeGuard guard = lifetime_.guard();
  auto run = [this, guard, copies = std::move(copies)] {
    if (!guard) return;
    pendingFuturesTpSlReconcileScheduled_ = false;
    if (!closed_) reconcilePendingFuturesTpSl(copies);
  };
  if (sources_.afterFrame) {
    sources_.afterFrame(std::move(run));
  } else {
    scheduler().post(std::move(run));
  }
}

void FuturesPositionState::cleanupExpiredPendingTpSl() {
  const qint64 now = clock().nowMs();
  const auto none = [](const QString&) { return false; };
  QHash<QString, double> tp = pendingFuturesTpByKey_.current();
  if (dropOlderThan(tp, pendingFuturesTpSetAt_, now, kPendingExpireMs, none)) pendingFuturesTpByKey_.set(std::move(tp));
  QHash<QString, double> sl = pendingFuturesSlByKey_.current();
  if (dropOlderThan(sl, pendingFuturesSlSetAt_, now, kPendingExpireMs, none)) pendingFuturesSlByKey_.set(std::move(sl));
}

void FuturesPositionState::reconcilePendingFuturesTpSl(const ValueList& rows) {
  if (pendingFuturesTpByKey_.current().isEmpty() && pendingFuturesSlByKey_.current().isEmpty()) {
    scheduleExpiryCheck();
    return;
  }
  cleanupExpiredPendingTpSl();
  const qint64 now = clock().nowMs();
  QSet<QString> present;
  QHash<QString, double> tp = pendingFuturesTpByKey_.current();
  QHash<QString, double> sl = pendingFuturesSlByKey_.current();
  bool tpChanged = false;
  bool slChanged = false;
  const auto settle = [now](QHash<QString, double>& pending, QHash<QString, qint64>& setAt, const QString& key,
                            double live) {
    const auto it = pending.find(key);
    if (it == pending.end() || std::fabs(*it - live) > kPriceEpsilon) return false;
    const auto at = setAt.find(key);
    if (at != setAt.end() && *at >= 1 && now - *at < kPendingMatchedHoldMs) return false;
    pending.erase(it);
    setAt.remove(key);
    return true;
  };
  for (const Value& row : rows) {
    const QString key = buildFuturesCloseKey(row);
    present.insert(key);
    tpChanged |= settle(tp, pendingFuturesTpSetAt_, key, readNumber(row.get(QStringLiteral("takeProfitPrice"))));
    slChanged |= settle(sl, pendingFuturesSlSetAt_, key, readNumber(row.get(QStringLiteral("stopLossPrice"))));
  }
  const auto isPresent = [&present](const QString& key) { return present.contains(key); };
  tpChanged |= dropOlderThan(tp, pendingFuturesTpSetAt_, now, kPendingAbsentHoldMs, isPresent);
  slChanged |= dropOlderThan(sl, pendingFuturesSlSetAt_, now, kPendingAbsentHoldMs, isPresent);
  if (tpChanged) pendingFuturesTpByKey_.set(std::move(tp));
  if (slChanged) pendingFuturesSlByKey_.set(std::move(sl));
  scheduleExpiryCheck();
}

double FuturesPositionState::resolveDisplayTpForFuturesPosition(const Value& row, double live) const {
  const auto& pending = pendingFuturesTpByKey_.current();
  const auto it = pending.constFind(buildFuturesCloseKey(row));
  return it != pending.constEnd() ? *it : live;
}

double FuturesPositionState::resolveDisplaySlForFuturesPosition(const Value& row, double live) const {
  const auto& pending = pendingFuturesSlByKey_.current();
  const auto it = pending.constFind(buildFuturesCloseKey(row));
  return it != pending.constEnd() ? *it : live;
}

void FuturesPositionState::scheduleExpiryCheck() {
  if (closed_) return;
  if (pendingFuturesTpByKey_.current().isEmpty() && pendingFuturesSlByKey_.current().isEmpty()) {
    expiryTimer_.cancel();
    return;
  }
  const qint64 now = clock().nowMs();
  // The next moment a rule can remove something, but no later than a recheck
  // against rows that may have changed meanwhile.
  qint64 due = now + kPendingRecheckMs;
  const auto consider = [&](const QHash<QString, double>& pending, const QHash<QString, qint64>& setAt) {
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
      const qint64 at = setAt.value(it.key(), 0);
      for (const qint64 moment : {at + kPendingAbsentHoldMs + 1, at + kPendingMatchedHoldMs, at + kPendingExpireMs + 1}) {
        if (moment > now) due = std::min(due, moment);
      }
    }
  };
  consider(pendingFuturesTpByKey_.current(), pendingFuturesTpSetAt_);
  consider(pendingFuturesSlByKey_.current(), pendingFuturesSlSetAt_);
  if (expiryTimer_.isActive() && expiryDueMs_ == due) return;
  expiryTimer_.cancel();
  expiryDueMs_ = due;
  const LifetimeGuard guard = lifetime_.guard();
  expiryTimer_ = scheduler().singleShot(due - now, [this, guard] {
    if (guard) runExpiryCheck();
  });
}

void FuturesPositionState::runExpiryCheck() {
  if (closed_) return;
  reconcilePendingFuturesTpSl(buildCurrentFuturesPositionRows());
}

}  // namespace kw
