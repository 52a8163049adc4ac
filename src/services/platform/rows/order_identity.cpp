/*
 * Decides when two order rows describe one order of an exchange and folds such duplicates into one
 * row. For HTX and OKX each row is reduced to a small identity, compared with the kept identities
 * of the same symbol, and merged on a match through
 * OrderTradeEnrichment::mergeOrderRowsPreferRich, with the later row as the incoming one. The
 * identity is read again after a merge, since the merged row may carry more ids than before.
 * Binance spot trigger rows are grouped by tokens instead, and one row of the group wins whole,
 * without merging. Bitget has only a pair test, for local amend rows.
 */
#include "services/platform/rows/order_identity.h"

#include "common/utils/general_utils.h"
#include "foundation/literal_key.h"
#include "common/models/order_row_keys.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/order_trade_enrichment.h"
#include "services/platform/rows/order_trade_line_rows.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace kw {

namespace {

QString trimmed(const Value& value) { return OrderRows::text(value).trimmed(); }

QString upper(const Value& row, const char* key) { return OrderRows::upperText(row.value(literalKey(key))); }

bool isPlatform(const Value& row, const char* platform) {
  return OrderRows::upperTextIs(row.get(order_keys::kPlatform), QLatin1String(platform));
}

bool bothPlatform(const Value& a, const Value& b, const char* platform) {
  return isPlatform(a, platform) && isPlatform(b, platform);
}

QString pairSymbol(const Value& row) {
  QString symbol = trimmed(row.value(QStringLiteral("symbol")));
  if (symbol.isEmpty()) symbol = trimmed(row.value(QStringLiteral("rawSymbol")));
  return GeneralUtils::normalizeSymbolPair(symbol);
}

// Blank ids are left out, since two rows that both lack an id would otherwise share the empty one.
QSet<QString> ids(const Value& row, std::initializer_list<const char*> keys) {
  QSet<QString> out;
  for (const char* key : keys) {
    const QString id = trimmed(row.value(literalKey(key)));
    if (!id.isEmpty()) out.insert(id);
  }
  return out;
}

bool isPlanRow(const Value& row) { return OrderRows::isTrue(row.value(QStringLiteral("isAlgo"))) || OrderRows::isTrue(row.value(QStringLiteral("isPlan"))); }

// A field blank on either side cannot tell the rows apart, so it passes: BUY against blank is the
// same, BUY against SELL is not.
bool sameWhenBothSet(const Value& a, const Value& b, const char* key) {
  const QString x = upper(a, key);
  const QString y = upper(b, key);
  return x.isEmpty() || y.isEmpty() || x == y;
}

// Zero or less means the figure is unknown and passes: 0 against 100 is accepted, while two
// positive figures must be near each other.
bool nearWhenBothPositive(double x, double y) { return !(x > 0 && y > 0) || OrderRows::isNearDouble(x, y); }

// The first key that is not null decides, even when it reads as 0: baseQty 0 beside qty 5 gives 0,
// not 5.
double firstPresentNumber(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value value = row.value(literalKey(key));
    if (!value.isNull()) return OrderRows::toDouble(value);
  }
  return 0;
}

// A time below the floor counts as unknown and passes. The bound is inclusive: with a window of
// 3000, times 10000 and 13000 pass, 10000 and 13001 do not.
bool withinWindow(const Value& a, const Value& b, qint64 windowMs, qint64 floor) {
  const qint64 x = OrderRows::resolveTimeValue(a);
  const qint64 y = OrderRows::resolveTimeValue(b);
  if (x < floor || y < floor) return true;
  return std::llabs(x - y) <= windowMs;
}

// The collapses keep rows in first-seen order: a row the same as a kept
// one (by the first test that finds one) is merged into it, and the kept
// rows move to the front of the list. This one works on copies of the
// rows, the caller's left as they are.
ValueList collapsedCopy(const ValueList& rows, void (*collapseInPlace)(ValueList&)) {
  // Fewer than two rows hold no duplicate, so the list goes back without copying its rows.
  if (rows.size() < 2) return rows;
  ValueList kept;
  kept.reserve(rows.size());
  for (const Value& row : rows) kept.push_back(row.shallowCopy());
  collapseInPlace(kept);
  return kept;
}

// What the HTX identity tests read of a row, read once: its trimmed symbol
// (empty for a row of another platform: it matches none), its ids, and its
// own order and client order ids.
struct AnySharedIdIdentity {
  QString symbol;
  // orderId, clientOrderId, algoId, clientAlgoId, trimmed; empty when absent.
  std::array<QString, 4> ids;
  const QString& orderId() const { return ids[0]; }
  const QString& clientOrderId() const { return ids[1]; }
  // Any id the two share.
  bool sharesId(const AnySharedIdIdentity& other) const {
    // Ids are compared across kinds, so an algoId of one row matches an equal orderId of the
    // other. Empty ids are skipped, or two rows lacking any id would match.
    for (const QString& id : ids)
      if (!id.isEmpty() && std::find(other.ids.begin(), other.ids.end(), id) != other.ids.end()) return true;
    return false;
  }
};

// The symbol is only trimmed, with no change of case and no pair normalization, so two spellings
// of one HTX symbol stay apart. OKX identities use the normalized pair instead.
AnySharedIdIdentity htxIdentityOf(const Value& row) {
  if (!isPlatform(row, "HTX")) return {};
  return {trimmed(row.value(QStringLiteral("symbol"))),
          {trimmed(row.value(QStringLiteral("orderId"))), trimmed(row.value(QStringLiteral("clientOrderId"))),
           trimmed(row.value(QStringLiteral("algoId"))), trimmed(row.value(QStringLiteral("clientAlgoId")))}};
}

// False where isSameHtxOrderByWeakSignature rejects the pair on the ids
// alone.
bool weakOpen(const AnySharedIdIdentity& a, const AnySharedIdIdentity& b) {
  // Only orderId and clientOrderId are looked at, as in the weak signature. This must stay in step
  // with that test: a pair refused here never reaches it.
  for (size_t key = 0; key < 2; ++key) {
    const QString& x = a.ids[key];
    const QString& y = b.ids[key];
    if (!x.isEmpty() && !y.isEmpty() && x != y) return false;
  }
  // At least one of the four ids must be missing. A row with only orderId 7 and a row with only
  // clientOrderId c stay open to the weak test.
  return a.orderId().isEmpty() || b.orderId().isEmpty() || a.clientOrderId().isEmpty() || b.clientOrderId().isEmpty();
}

// The first-seen collapse of rows whose identity (read once per row: its
// `symbol`, empty for a row the test never matches) only matches within a
// symbol: a row is tested against the kept rows of its symbol only, in
// kept order, by match(kept identities, their slots, identity, row) giving
// the first kept slot that is the same order, if any. The same outcome as
// testing every kept row, without reading every pair of a long list again.
template <class Identity, class IdentityOf, class Match>
void collapseBySymbol(ValueList& rows, IdentityOf identityOf, Match match) {
  if (rows.size() < 2) return;
  // Entry k describes rows[k] for each slot below `kept`, so both must be updated together on a
  // merge or an append.
  std::vector<Identity> identities;  // of the kept rows
  identities.reserve(rows.size());
  QHash<QString, std::vector<size_t>> keptBySymbol;
  // Slots are kept ascending because match takes the first hit in kept order. Filing slot 2 into
  // {0, 4} gives {0, 2, 4}, which matters when a merged row changes symbol.
  const auto file = [&keptBySymbol](const QString& symbol, size_t at) {
    if (symbol.isEmpty()) return;
    std::vector<size_t>& slots = keptBySymbol[symbol];
    slots.insert(std::upper_bound(slots.begin(), slots.end(), at), at);
  };
  // Slots below `kept` hold finished rows. `kept` never passes `i`, so compacting in place
  // overwrites no row that is still to be read.
  size_t kept = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    Identity identity = identityOf(rows[i]);
    // A row with an empty symbol is never tested and is always kept.
    if (!identity.symbol.isEmpty()) {
      std::optional<size_t> found;
      if (const auto slots = keptBySymbol.constFind(identity.symbol); slots != keptBySymbol.cend())
        found = match(identities, *slots, identity, rows[i]);
      if (found) {
        // The kept row is the existing side and the later one the incoming side, so the later
        // row's values win where both are usable.
        rows[*found] = OrderTradeEnrichment::mergeOrderRowsPreferRich(rows[*found], rows[i]);
        // Read again so that ids gained by the merge count for later rows: {orderId 1}, {orderId
        // 1, clientOrderId c}, {clientOrderId c} end as one row.
        Identity merged = identityOf(rows[*found]);
        if (merged.symbol != identities[*found].symbol) {
          std::vector<size_t>& slots = keptBySymbol[identities[*found].symbol];
          // The slot is erased before file() runs, as an insertion there may rehash the table and
          // leave this reference dangling.
          slots.erase(std::find(slots.begin(), slots.end(), *found));
          file(merged.symbol, *found);
        }
        identities[*found] = std::move(merged);
        continue;
      }
    }
    // The test avoids moving a row onto itself while nothing has been merged yet.
    if (kept != i) rows[kept] = std::move(rows[i]);
    // Filing must come before the identity is moved away on the next line, because it reads the
    // symbol.
    file(identity.symbol, kept);
    identities.push_back(std::move(identity));
    ++kept;
  }
  // Cuts off the tail, which holds only merged rows and rows already moved forward.
  rows.resize(kept);
}

// The HTX collapse: by the ids read once, then by the weak signature only
// where the ids leave it open.
void collapseHtxInPlace(ValueList& rows) {
  collapseBySymbol<AnySharedIdIdentity>(
      rows, htxIdentityOf,
      [&rows](const std::vector<AnySharedIdIdentity>& kept, const std::vector<size_t>& slots, const AnySharedIdIdentity& identity,
              const Value& row) -> std::optional<size_t> {
        // All slots are tried by id before any is tried by signature, so a shared id in slot 3
        // beats a mere likeness in slot 0.
        for (const size_t k : slots)
          if (kept[k].sharesId(identity)) return k;
        for (const size_t k : slots)
          if (weakOpen(kept[k], identity) && OrderIdentity::isSameHtxOrderByWeakSignature(rows[k], row)) return k;
        return std::nullopt;
      });
}

// What the OKX identity test reads of a row, read once: its pair symbol
// (empty for a row of another platform: it matches none), its group key,
// whether it is an algo row, and its ids.
struct GroupOrIdIdentity {
  QString symbol;
  QString group;
  bool algo = false;
  QSet<QString> ids;

  // A group key joins two rows only if at least one is an algo row. Two plain rows with the same
  // group key stay separate unless they share an id.
  bool sameOrder(const GroupOrIdIdentity& other) const {
    if (!group.isEmpty() && group == other.group && (algo || other.algo)) return true;
    return ids.intersects(other.ids);
  }
};

// An algo id alone is enough, so a row without either flag can still match by group key.
bool isOkxAlgoRow(const Value& row) {
  return isPlanRow(row) || !trimmed(row.value(QStringLiteral("algoId"))).isEmpty() ||
         !trimmed(row.value(QStringLiteral("clientAlgoId"))).isEmpty() ||
         !trimmed(row.value(QStringLiteral("algoClOrdId"))).isEmpty();
}

// The values go into one set whatever key they came from, so an orderId in one row matches the
// same value under ordId in another.
const std::initializer_list<const char*> kOkxIdKeys{"orderId", "clientOrderId", "algoId", "clientAlgoId",
                                                    "ordId",   "clOrdId",       "algoClOrdId"};

GroupOrIdIdentity okxIdentityOf(const Value& row) {
  if (!isPlatform(row, "OKX")) return {};
  return {pairSymbol(row), OrderRows::resolveOrderGroupKey(row), isOkxAlgoRow(row), ids(row, kOkxIdKeys)};
}

// The OKX collapse by the identity test, each row's identity read once.
void collapseOkxInPlace(ValueList& rows) {
  collapseBySymbol<GroupOrIdIdentity>(rows, okxIdentityOf,
                                [](const std::vector<GroupOrIdIdentity>& kept, const std::vector<size_t>& slots,
                                   const GroupOrIdIdentity& identity, const Value&) -> std::optional<size_t> {
                                  for (const size_t k : slots)
                                    if (kept[k].sameOrder(identity)) return k;
                                  return std::nullopt;
                                });
}

}  // namespace

bool OrderIdentity::isSameOkxOrderIdentity(const Value& a, const Value& b) {
  if (!bothPlatform(a, b, "OKX")) return false;
  const GroupOrIdIdentity x = okxIdentityOf(a);
  // A row without a usable symbol matches nothing, even when its ids are equal.
  if (x.symbol.isEmpty()) return false;
  const GroupOrIdIdentity y = okxIdentityOf(b);
  return x.symbol == y.symbol && x.sameOrder(y);
}

// No separate platform test is needed: a row of another platform gets an empty symbol, which fails
// either here or in the comparison with the other row.
bool OrderIdentity::isSameHtxOrderIdentity(const Value& a, const Value& b) {
  const AnySharedIdIdentity x = htxIdentityOf(a);
  if (x.symbol.isEmpty()) return false;
  const AnySharedIdIdentity y = htxIdentityOf(b);
  return x.symbol == y.symbol && x.sharesId(y);
}

// Judges by traits when the ids cannot settle it. Two rows without conflicting ids, alike in side,
// type and amounts, match when 2 s apart and not when 4 s apart.
bool OrderIdentity::isSameHtxOrderByWeakSignature(const Value& a, const Value& b) {
  if (!bothPlatform(a, b, "HTX")) return false;
  const QString symbol = trimmed(a.value(QStringLiteral("symbol")));
  if (symbol.isEmpty() || symbol != trimmed(b.value(QStringLiteral("symbol")))) return false;
  // Stays true only if both rows carry both ids.
  bool bothFull = true;
  for (const char* key : {"orderId", "clientOrderId"}) {
    const QString x = trimmed(a.value(literalKey(key)));
    const QString y = trimmed(b.value(literalKey(key)));
    if (!x.isEmpty() && !y.isEmpty() && x != y) return false;
    bothFull = bothFull && !x.isEmpty() && !y.isEmpty();
  }
  // Rows with both ids on both sides are matched by identity only.
  if (bothFull) return false;
  if (!sameWhenBothSet(a, b, "side") || !sameWhenBothSet(a, b, "type")) return false;
  // Unlike side and type, a missing plan flag is not a wildcard: it counts as false and must
  // agree.
  if (isPlanRow(a) != isPlanRow(b)) return false;
  for (const char* key : {"qty", "price", "stopPrice"}) {
    if (!nearWhenBothPositive(OrderRows::toDouble(a.value(literalKey(key))),
                              OrderRows::toDouble(b.value(literalKey(key))))) {
      return false;
    }
  }
  // The floor of 1 makes a time of 0 unknown, so a row without a time is not refused for it.
  return withinWindow(a, b, 3'000, 1);
}

// Compares the traits of an order and reads no ids, so a local amend row can be paired with an
// exchange row under another id.
bool OrderIdentity::isSameBitgetOptimisticAmendSlot(const Value& a, const Value& b) {
  if (!bothPlatform(a, b, "BITGET")) return false;
  // One side must be a local amend row. Two exchange rows are never joined here, however alike
  // they are.
  if (!OrderRows::isTrue(a.value(QStringLiteral("__localOptimisticAmend"))) && !OrderRows::isTrue(b.value(QStringLiteral("__localOptimisticAmend")))) {
    return false;
  }
  const QString symbol = pairSymbol(a);
  if (symbol.isEmpty() || symbol != pairSymbol(b)) return false;
  for (const char* key : {"side", "positionSide", "tradeSide", "type"}) {
    if (!sameWhenBothSet(a, b, key)) return false;
  }
  const auto closing = [](const Value& row) {
    return OrderRows::isTrue(row.value(QStringLiteral("reduceOnly"))) || OrderRows::isTrue(row.value(QStringLiteral("closePosition")));
  };
  if (isPlanRow(a) != isPlanRow(b) || closing(a) != closing(b)) return false;
  // The other price keys are read only when `price` is null. A present 0 is returned as 0, which
  // the comparison below treats as unknown.
  const auto price = [](const Value& row) {
    const Value own = row.value(QStringLiteral("price"));
    return own.isNull() ? firstPresentNumber(row, {"orderPrice", "orderPx", "ordPx", "px"}) : OrderRows::toDouble(own);
  };
  // Each figure is read from both rows in the same way, and one that is missing on either side
  // does not part them.
  const std::function<double(const Value&)> figures[] = {
      price,
      [](const Value& row) { return firstPresentNumber(row, {"baseQty", "qty"}); },
      [](const Value& row) { return firstPresentNumber(row, {"triggerPrice", "stopPrice"}); },
      &OrderTradeLineRows::resolveInlineTakeProfitPrice,
      &OrderTradeLineRows::resolveInlineStopLossPrice,
  };
  for (const auto& figure : figures) {
    if (!nearWhenBothPositive(figure(a), figure(b))) return false;
  }
  return withinWindow(a, b, 15'000, 1);
}

qint64 OrderIdentity::scoreBinanceSpotTriggerOpenOrderDedupWinner(const Value& row) {
  qint64 score = 0;
  if (OrderRows::isTrue(row.value(QStringLiteral("__localOptimisticAmend")))) score += 1'000'000;
  if (OrderRows::isTrue(row.value(QStringLiteral("__localOptimisticSubmit")))) score += 500'000;
  if (OrderRows::isTrue(row.value(QStringLiteral("__preserveDuringTradeLineResubmit")))) score += 250'000;
  // The time part is held within 0 to 999,999, so a row with the amend mark scores at least
  // 1,000,000 and beats every row without any of the three marks.
  return score + std::clamp<qint64>(OrderRows::resolveTimeValue(row), 0, 999'999);
}

bool OrderIdentity::shouldPreferBinanceSpotTriggerOpenOrderDedupCandidate(const Value& current, const Value& candidate) {
  const QString mark = QStringLiteral("__preserveDuringTradeLineResubmit");
  const bool currentMarked = OrderRows::isTrue(current.value(mark));
  const bool candidateMarked = OrderRows::isTrue(candidate.value(mark));
  // When just one row is marked and the two differ in server identity, the unmarked row wins
  // whatever the scores say. This must come first, since the mark itself adds 250,000 to the
  // score.
  if (currentMarked != candidateMarked &&
      OrderTradeLineRows::hasDifferentBinanceSpotTriggerServerIdentity(current, candidate)) {
    return !candidateMarked;
  }
  // A tie goes to the candidate, so of two equal rows the later one is taken.
  return scoreBinanceSpotTriggerOpenOrderDedupWinner(candidate) >= scoreBinanceSpotTriggerOpenOrderDedupWinner(current);
}

ValueList OrderIdentity::deduplicateOkxOrders(const ValueList& rows) { return collapsedCopy(rows, collapseOkxInPlace); }

ValueList OrderIdentity::deduplicateHtxOrders(const ValueList& rows) { return collapsedCopy(rows, collapseHtxInPlace); }

void OrderIdentity::deduplicateOkxOrdersInPlace(ValueList& rows) { collapseOkxInPlace(rows); }

void OrderIdentity::deduplicateHtxOrdersInPlace(ValueList& rows) { collapseHtxInPlace(rows); }

void OrderIdentity::collapseHtxRowInPlace(ValueList& rows, size_t changed) {
  if (changed >= rows.size() || rows.size() < 2) return;
  AnySharedIdIdentity identity = htxIdentityOf(rows[changed]);
  if (identity.symbol.isEmpty()) return;
  // A merge can bring ids that match yet another row, so the search starts again after each one.
  // Every round removes a row, so the loop ends.
  for (;;) {
    // The other rows of the symbol, in list order: the ids first, then the
    // weak signature, as the whole-list collapse tries them.
    std::vector<std::pair<size_t, AnySharedIdIdentity>> candidates;
    for (size_t j = 0; j < rows.size(); ++j) {
      // The symbol alone is compared first, to spare reading all ids of unrelated rows. The
      // identity read next then drops rows of other platforms.
      if (j == changed || trimmed(rows[j].value(QStringLiteral("symbol"))) != identity.symbol) continue;
      AnySharedIdIdentity other = htxIdentityOf(rows[j]);
      if (other.symbol == identity.symbol) candidates.emplace_back(j, std::move(other));
    }
    std::optional<size_t> match;
    for (const auto& [j, other] : candidates) {
      if (other.sharesId(identity)) {
        match = j;
        break;
      }
    }
    if (!match) {
      for (const auto& [j, other] : candidates) {
        // The pair is put in list order, the earlier row as the kept one, whichever of them
        // changed.
        const bool earlier = j < changed;
        const Value& kept = earlier ? rows[j] : rows[changed];
        const Value& later = earlier ? rows[changed] : rows[j];
        if (weakOpen(earlier ? other : identity, earlier ? identity : other) &&
            isSameHtxOrderByWeakSignature(kept, later)) {
          match = j;
          break;
        }
      }
    }
    if (!match) return;
    // If row 5 changed and matches row 2, the merge lands in slot 2 and row 5 is erased. Erasing
    // the higher index leaves the lower one valid.
    const size_t keptAt = std::min(*match, changed);
    const size_t laterAt = std::max(*match, changed);
    rows[keptAt] = OrderTradeEnrichment::mergeOrderRowsPreferRich(rows[keptAt], rows[laterAt]);
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(laterAt));
    changed = keptAt;
    identity = htxIdentityOf(rows[changed]);
    if (identity.symbol.isEmpty()) return;
  }
}

ValueList OrderIdentity::deduplicateBinanceSpotTriggerOpenOrders(const ValueList& rows) {
  struct Group {
    QSet<QString> tokens;
    Value winner;
  };
  ValueList out;
  std::vector<Group> groups;
  for (const Value& row : rows) {
    QSet<QString> tokens;
    if (isPlatform(row, "BINANCE") && OrderTradeLineRows::isBinanceSpotTriggerTradeLineRow(row)) {
      tokens = OrderTradeLineRows::resolveBinanceSpotTriggerIdentityTokens(row);
    }
    // Rows that are no Binance spot trigger rows, or yield no tokens, skip grouping and go
    // straight to the output.
    if (tokens.isEmpty()) {
      out.push_back(row);
      continue;
    }
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.tokens.intersects(tokens); });
    if (group == groups.end()) {
      groups.push_back({tokens, row});
      continue;
    }
    // The group keeps the tokens of losing rows too, so rows with {a}, {a, b} and {b} in that
    // order form one group whichever row wins.
    group->tokens.unite(tokens);
    if (shouldPreferBinanceSpotTriggerOpenOrderDedupCandidate(group->winner, row)) group->winner = row;
  }
  for (Group& group : groups) out.push_back(std::move(group.winner));
  return out;
}

// Each test checks the platform of both rows itself, so rows of different platforms never match.
// Binance rows have no test here and give false.
bool OrderIdentity::isSameExchangeOrder(const Value& a, const Value& b) {
  return isSameHtxOrderIdentity(a, b) || isSameHtxOrderByWeakSignature(a, b) || isSameOkxOrderIdentity(a, b) ||
         isSameBitgetOptimisticAmendSlot(a, b);
}

}  // namespace kw
