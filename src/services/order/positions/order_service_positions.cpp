// OrderService: futures positions believable between an order and the
// exchange's next snapshot: optimistic rows after an opening market order,
// rows of a just-closed side held back, one row per position slot, and the
// take-profit and stop-loss their protective orders and earlier rows show.
#include "common/utils/general_utils.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/scheduler.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/order/positions/order_position_tpsl.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace kw {

namespace {

// Bridges the time between an order and the exchange's own word on the position. An opening market
// order writes an estimated row with an optimistic mark; incoming rows are filtered for sides just
// closed, merged by slot and given the estimates they lack. The second half rebuilds each row's
// protective prices from the open orders, then from captured or recorded prices. Both halves work
// on futuresPositions, with close marks and protected prices as shared state. A new opening order
// has to clear the close mark of its side, or the filter would hide the position it opens.
constexpr qint64 kRecentCloseWindowMs = 12'000;
constexpr qint64 kOptimisticPositionWindowMs = 20'000;

const QString kOptimisticMark = QStringLiteral("__optimisticPosition");
const QString kOptimisticAt = QStringLiteral("__optimisticPositionAt");

// "LONG"/"BUY" and "SHORT"/"SELL" as a position side key; "" otherwise.
QString longShortOf(const QString& word) {
  if (word == QLatin1String("LONG") || word == QLatin1String("BUY")) return QStringLiteral("LONG");
  if (word == QLatin1String("SHORT") || word == QLatin1String("SELL")) return QStringLiteral("SHORT");
  return {};
}

// rawSymbol steps in when symbol is null, not when it is blank. The result is the normalized
// upper-case pair that the comparisons below rely on.
QString rowSymbol(const Value& row) {
  Value raw = row.value(QStringLiteral("symbol"));
  if (raw.isNull()) raw = row.value(QStringLiteral("rawSymbol"));
  return GeneralUtils::normalizeSymbolPair(OrderRows::text(raw)).toUpper();
}

QString sideText(OrderSide side) { return side == OrderSide::buy ? QStringLiteral("BUY") : QStringLiteral("SELL"); }

QString extraText(const OrderRequest& request, const char* key) {
  const Value value = request.extra.value(literalKey(key));
  return value.isNull() ? QString() : OrderRows::text(value);
}

// The comparable side of a position side and a side.
QString comparablePositionSide(const QString& positionSide, const QString& side) {
  // The position side goes before the side. BOTH with SELL becomes SHORT and so equals a row that
  // says SHORT outright, while BOTH without a readable side stays BOTH.
  const QString position = positionSide.trimmed().toUpper();
  const QString fromPosition = longShortOf(position);
  if (!fromPosition.isEmpty()) return fromPosition;
  const QString fromSide = longShortOf(side.trimmed().toUpper());
  return fromSide.isEmpty() ? position : fromSide;
}

// Unlike comparablePositionSide, this gives an empty text when neither field names a direction.
// isSameFuturesPositionSlot reads that as unknown and not as a value to compare.
QString slotSideKey(const Value& row) {
  const QString fromPosition = longShortOf(OrderRows::upperText(row.value(QStringLiteral("positionSide"))));
  return fromPosition.isEmpty() ? longShortOf(OrderRows::upperText(row.value(QStringLiteral("side")))) : fromPosition;
}

QString productOf(const Value& row) {
  const QString product = OrderRows::upperText(row.value(QStringLiteral("productType")));
  return product.isEmpty() ? OrderRows::upperText(row.value(QStringLiteral("mode"))) : product;
}

// The sign is dropped, so a short held as a negative quantity is measured like a long.
double absQty(const Value& row) { return std::abs(OrderRows::toDouble(row.value(QStringLiteral("qty")))); }

// Text without a number gives 0, which callers take as not known by testing for > 0. A NaN that is
// already a number passes through, hence the isfinite tests where it matters.
double leniently(const Value& value) {
  if (value.isNumber()) return value.toDouble();
  return OrderRows::parseNumeric(value).value_or(0.0);
}

Value optionalNumber(const std::optional<double>& value) { return value ? Value(*value) : Value(); }

}  // namespace

bool OrderService::isTruthyOrderExtraFlag(const Value& value) { return OrderRows::isTruthyFlag(value); }

// Only a futures market order that opens or adds qualifies. Other order types may rest unfilled,
// and an order with reduceOnly, closePosition or the trade side CLOSE shrinks a position, so an
// estimate that adds its quantity would be wrong.
bool OrderService::shouldOptimisticallyUpsertFuturesPosition(const OrderRequest& request) {
  return request.marketType == OrderMarketType::futures && request.type == OrderTypeKind::market &&
         !request.reduceOnly.value_or(false) &&
         !isTruthyOrderExtraFlag(request.extra.value(QStringLiteral("closePosition"))) &&
         extraText(request, "tradeSide").trimmed().toUpper() != QLatin1String("CLOSE");
}

// The position side decides and the side is the fallback. SELL with LONG gives LONG, but SELL with
// BOTH gives SHORT. Whoever marks the close of a one-way long must therefore pass the side of the
// position, not that of the closing order.
QString OrderService::resolveRecentFuturesPositionSideKey(const QString& positionSide, const QString& side) {
  const QString position = positionSide.trimmed().toUpper();
  if (position == QLatin1String("LONG") || position == QLatin1String("BUY")) return QStringLiteral("LONG");
  if (position == QLatin1String("SHORT") || position == QLatin1String("SELL")) return QStringLiteral("SHORT");
  const QString plain = side.trimmed().toUpper();
  if (plain == QLatin1String("BUY")) return QStringLiteral("LONG");
  if (plain == QLatin1String("SELL")) return QStringLiteral("SHORT");
  return {};
}

// Builds account|PAIR|LONG or account|PAIR|SHORT. If any part is missing the key is empty, which
// means no mark: nothing is stored under it and no row is hidden by it.
QString OrderService::resolveRecentFuturesPositionCloseKey(const QString& accountKey, const QString& positionSide,
                                                           const QString& side, const QString& symbol) {
  const QString account = accountKey.trimmed();
  const QString pair = GeneralUtils::normalizeSymbolPair(symbol).toUpper();
  const QString sideKey = resolveRecentFuturesPositionSideKey(positionSide, side);
  if (account.isEmpty() || pair.isEmpty() || sideKey.isEmpty()) return {};
  return account + u'|' + pair + u'|' + sideKey;
}

void OrderService::markRecentFuturesPositionClose(const QString& accountKey, const QString& positionSide,
                                                  const QString& side, const QString& symbol) {
  const QString key = resolveRecentFuturesPositionCloseKey(accountKey, positionSide, side, symbol);
  if (key.isEmpty()) return;
  cleanupExpiredRecentFuturesPositionCloseMarks();
  // The insert overwrites an earlier time, so closing the same side again starts the window anew.
  recentPositionCloseAtMs_.insert(key, clock().nowMs());
  debugPrint(QStringLiteral("[OrderService][futures-close][mark-recent] accountKey=") + accountKey.trimmed() +
             QStringLiteral(" symbol=") + symbol + QStringLiteral(" sideKey=") + key.section(u'|', -1));
}

void OrderService::cleanupExpiredRecentFuturesPositionCloseMarks() {
  if (recentPositionCloseAtMs_.isEmpty()) return;
  const qint64 now = clock().nowMs();
  for (auto it = recentPositionCloseAtMs_.begin(); it != recentPositionCloseAtMs_.end();) {
    // The window is 12 seconds: a mark set at 5'000 still stands at 17'000 and is removed from
    // 17'001 on. erase answers the next iterator, so the loop head must not advance as well.
    it = now - *it > kRecentCloseWindowMs ? recentPositionCloseAtMs_.erase(it) : std::next(it);
  }
}

// A row without quantity is let through, since it already says that the position is closed. Only a
// row that still shows a size can be a late picture from before the close.
bool OrderService::shouldSuppressRecentClosedFuturesPosition(const QString& accountKey, const Value& row) const {
  if (absQty(row) <= 0) return false;
  const auto textOf = [&](const char* key) { return OrderRows::text(row.value(literalKey(key))); };
  const QString key = resolveRecentFuturesPositionCloseKey(accountKey, textOf("positionSide"), textOf("side"), textOf("symbol"));
  if (key.isEmpty()) return false;
  // A mark past its window no longer hides anything, swept or not.
  const auto it = recentPositionCloseAtMs_.constFind(key);
  return it != recentPositionCloseAtMs_.cend() && clock().nowMs() - *it <= kRecentCloseWindowMs;
}

// Filters rows in place, and just when they are meant for futuresPositions: the address of the
// target is compared, so rows on their way to another list stay untouched.
void OrderService::filterRecentClosedFuturesPositions(const QString& accountKey, ValueList& rows,
                                                      const ObservableList<Value>& target) {
  if (&target != &futuresPositions || accountKey.trimmed().isEmpty() || rows.empty() ||
      recentPositionCloseAtMs_.isEmpty()) {
    return;
  }
  cleanupExpiredRecentFuturesPositionCloseMarks();
  if (recentPositionCloseAtMs_.isEmpty()) return;
  rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const Value& row) {
    if (!shouldSuppressRecentClosedFuturesPosition(accountKey, row)) return false;
    QString side = OrderRows::text(row.value(QStringLiteral("positionSide")));
    if (side.isEmpty()) side = OrderRows::text(row.value(QStringLiteral("side")));
    debugPrint(QStringLiteral("[OrderService][futures-close][suppress-stale-position] accountKey=") + accountKey +
               QStringLiteral(" symbol=") + OrderRows::text(row.value(QStringLiteral("symbol"))) +
               QStringLiteral(" side=") + side);
    return true;
  }), rows.end());
}

void OrderService::clearRecentFuturesPositionCloseAfterOpeningOrderIfNeeded(const OrderAccount& account,
                                                                            const OrderRequest& request) {
  if (!shouldOptimisticallyUpsertFuturesPosition(request) || account.accountKey.trimmed().isEmpty()) return;
  // Without this the new position would stay hidden for up to 12 seconds after a close on the same
  // side. The account key is mapped in the same way as for the optimistic row, and an absent
  // position side lets the order side choose the key.
  recentPositionCloseAtMs_.remove(resolveRecentFuturesPositionCloseKey(pendingTpSlAccountKey(account.accountKey),
                                                                       extraText(request, "positionSide"),
                                                                       sideText(request.side), request.symbol));
}

// A position side named by the request is used as it stands, in upper case. Without one, a Binance
// row gets BOTH and its direction has to be read from side; elsewhere BUY gives LONG and SELL
// gives SHORT.
QString OrderService::resolveOptimisticFuturesPositionSide(const QString& platform, const OrderRequest& request,
                                                           const QString& side) {
  const QString fromExtra = extraText(request, "positionSide").trimmed().toUpper();
  if (!fromExtra.isEmpty()) return fromExtra;
  if (platform.trimmed().toUpper() == QLatin1String("BINANCE")) return QStringLiteral("BOTH");
  if (side == QLatin1String("BUY")) return QStringLiteral("LONG");
  if (side == QLatin1String("SELL")) return QStringLiteral("SHORT");
  return {};
}

QString OrderService::resolveOptimisticFuturesMarginType(const Value& marginType, const OrderRequest& request) {
  // The request's own settings go before the margin type the row already shows. A word that is
  // neither cross nor isolated is passed over and does not end the search.
  for (const Value& candidate : {request.extra.value(QStringLiteral("marginType")),
                                 request.extra.value(QStringLiteral("marginMode")),
                                 request.extra.value(QStringLiteral("tdMode")), marginType}) {
    const QString text = OrderRows::upperText(candidate);
    if (text == QLatin1String("CROSS") || text == QLatin1String("CROSSED")) return QStringLiteral("CROSS");
    if (text == QLatin1String("ISOLATED")) return QStringLiteral("ISOLATED");
  }
  return {};
}

// The order of the list is the order of preference. Zero, negative and non-finite values are
// passed over, and 0 as the answer means that none was usable.
double OrderService::firstPositiveOrderNumber(const ValueList& values) {
  for (const Value& value : values) {
    const double number = leniently(value);
    if (std::isfinite(number) && number > 0) return number;
  }
  return 0;
}

bool OrderService::isSameFuturesPositionRow(const Value& row, const QString& positionSide, const QString& side,
                                            const QString& symbol) {
  const QString pair = GeneralUtils::normalizeSymbolPair(symbol).toUpper();
  if (rowSymbol(row) != pair) return false;
  return comparablePositionSide(OrderRows::text(row.value(QStringLiteral("positionSide"))),
                                OrderRows::text(row.value(QStringLiteral("side")))) ==
         comparablePositionSide(positionSide, side);
}

// Writes the position an opening order should lead to and answers true once it is in the list. A
// matching row grows and a pair without rows gets a new one; a pair held only in another direction
// is left alone. sentAtMs serves to see whether a push has already counted the fill; with 0 this
// is not known, and the order's quantity is added.
bool OrderService::upsertOptimisticFuturesPositionAfterOpeningOrderIfNeeded(const OrderAccount& account,
                                                                            const OrderRequest& request,
                                                                            qint64 sentAtMs) {
  if (!shouldOptimisticallyUpsertFuturesPosition(request)) return false;
  const QString platform = account.platform.trimmed();
  if (platform.toUpper() == QLatin1String("BITGET")) return false;
  // The row lives under the key the account's pushes and snapshots write,
  // not the window's form of it, so they meet it.
  const QString accountKey = pendingTpSlAccountKey(account.accountKey);
  const QString symbol = request.symbol.trimmed().toUpper();
  if (accountKey.isEmpty() || symbol.isEmpty()) return false;
  const QString side = sideText(request.side);
  const QString positionSide = resolveOptimisticFuturesPositionSide(platform, request, side);
  if (positionSide.isEmpty()) return false;
  const double added = std::abs(request.quantity);
  if (!std::isfinite(added) || added <= 0) return false;

  ValueList current = currentAccountOrders(futuresPositions, accountKey);
  const QString pair = GeneralUtils::normalizeSymbolPair(symbol).toUpper();
  // match points into current, this function's own list, and is written through at the end.
  // Nothing may be added to or removed from current before that, or the iterator would be invalid.
  auto match = std::find_if(current.begin(), current.end(),
                            [&](const Value& row) { return isSameFuturesPositionRow(row, positionSide, side, symbol); });
  if (match == current.end() &&
      std::any_of(current.begin(), current.end(), [&](const Value& row) { return rowSymbol(row) == pair; })) {
    // The order may reduce or reverse the other side's position.
    return false;
  }

  const std::optional<double> close = lastKlineClose(symbol);
  const Value& extra = request.extra;
  const auto extraOf = [&](const char* key) { return extra.value(literalKey(key)); };
  // Stands in for the fill price, which is not known yet: the reference price, then the order's
  // price, its trigger and the last kline close. It is 0 when none of them is positive.
  const double orderPrice = firstPositiveOrderNumber({optionalNumber(request.referencePrice), optionalNumber(request.price),
                                                      optionalNumber(request.triggerPrice), optionalNumber(close)});
  double mark = close ? *close : orderPrice;
  // The leverage the order was sent under; none known is no 1x.
  double leverage = firstPositiveOrderNumber({extraOf("leverage"), extraOf("lever"), extraOf("runtimeLeverage"),
                                              extraOf("mountLeverage"), extraOf("contextLeverage")});
  // The prices the adapter sends with the order, read as it reads them.
  const double takeProfit = std::max(request.attachedTpSlPrice(true).value_or(0.0), 0.0);
  const double stopLoss = std::max(request.attachedTpSlPrice(false).value_or(0.0), 0.0);

  Value row = match != current.end() ? match->shallowCopy() : Value::map();
  // The exchange's row pushed since the order went out holds its fill
  // already: it keeps its size and entry and takes what it lacks.
  const bool filledByPush = match != current.end() && !OrderRows::isTrue(match->value(kOptimisticMark)) &&
                            sentAtMs > 0 && latestWsPositionAtMs_.value(accountKey) >= sentAtMs;
  // With no kline close at hand, the price the push brought is preferred to the one taken from the
  // order.
  if (filledByPush && !close && leniently(row.value(QStringLiteral("currentPrice"))) > 0) {
    mark = leniently(row.value(QStringLiteral("currentPrice")));
  }
  // A request that names no leverage takes the one the row already shows, which may still be 0 for
  // unknown.
  if (!(leverage > 0)) leverage = leniently(row.value(QStringLiteral("leverage")));
  const double oldQty = absQty(row);
  const double oldAvg = OrderRows::toDouble(row.value(QStringLiteral("openAvgPrice")));
  double average = oldAvg;
  const bool exchangeEntry = filledByPush && oldAvg > 0;
  // Two units at 100 and one more at 130 give (100 * 2 + 1 * 130) / 3 = 110. Without an earlier
  // size or average the order price becomes the entry, and without an order price the old average
  // stands. An entry price reported by the push is not recomputed, as it includes this fill
  // already.
  if (!exchangeEntry && oldQty > 0 && oldAvg > 0 && orderPrice > 0) {
    average = (oldAvg * oldQty + added * orderPrice) / (oldQty + added);
  } else if (!exchangeEntry && orderPrice > 0) {
    average = orderPrice;
  }
  if (!(mark > 0)) mark = average > 0 ? average : orderPrice;
  // Adding the quantity to a row that a push has already brought up to date would count the fill
  // twice.
  const double qty = filledByPush ? oldQty : oldQty + added;
  const double notional = mark > 0 ? mark * qty : 0;
  // With a mark of 120, a quantity of 3 and a leverage of 10, the notional is 360 and the margin
  // 36. An unknown leverage gives 0 here instead of a division by zero, and putPositive then
  // leaves the margin unwritten.
  const double margin = notional > 0 && leverage > 0 ? notional / leverage : 0;
  const qint64 now = clock().nowMs();

  // Zero stands for unknown in these figures, so it is not written and a value the row already
  // holds survives.
  const auto putPositive = [&](const char* key, double value) {
    if (value > 0) row.insert(QString::fromLatin1(key), value);
  };
  row.insert(QStringLiteral("symbol"), symbol);
  row.insert(QStringLiteral("side"), side);
  row.insert(QStringLiteral("positionSide"), positionSide);
  row.insert(QStringLiteral("qty"), qty);
  putPositive("openAvgPrice", average);
  putPositive("currentPrice", mark);
  putPositive("notional", notional);
  putPositive("margin", margin);
  putPositive("leverage", leverage);
  // Makes sure the three figures exist as numbers: a missing one becomes 0, and one the row
  // already had keeps its value.
  for (const char* key : {"unrealizedPnl", "pnlRatio", "marginRatio"}) {
    row.insert(QString::fromLatin1(key), OrderRows::toDouble(row.value(literalKey(key))));
  }
  const QString marginType = resolveOptimisticFuturesMarginType(row.value(QStringLiteral("marginType")), request);
  if (!marginType.isEmpty()) row.insert(QStringLiteral("marginType"), marginType);
  row.insert(QStringLiteral("isPerpetual"),
             GeneralUtils::resolveIsPerpetual(symbol) || OrderRows::isTrue(row.value(QStringLiteral("isPerpetual"))));
  putPositive("takeProfitPrice", takeProfit);
  putPositive("stopLossPrice", stopLoss);
  // A position that grows keeps its opening time, while time moves on with each estimate.
  if (!(OrderRows::toDouble(row.value(QStringLiteral("openTime"))) > 0)) row.insert(QStringLiteral("openTime"), now);
  row.insert(QStringLiteral("time"), now);
  // The mark makes the row give way to a real one in a merge and lets
  // preserveRecentOptimisticFuturesPositions carry it over. A row the push has already filled gets
  // none, being the exchange's own row with some gaps closed.
  if (!filledByPush) {
    row.insert(kOptimisticMark, true);
    row.insert(kOptimisticAt, now);
  }

  ensurePositionKlineSubscribed(platform, symbol);
  if (mark > 0) OrderRows::applyPriceToPosition(row, mark);
  applyEquityMarginRatio(row, accountKey);
  if (match != current.end()) {
    *match = row;
  } else {
    current.push_back(row);
  }
  // This replaces the account's whole list, so current has to contain the untouched rows of the
  // other symbols too.
  wsReplaceByAccount(futuresPositions, accountKey,
                     wsDecorateOrders(current, accountKey, resolveAccountLabel(accountKey), platform));
  debugPrint(QStringLiteral("[OrderService][futures-position][optimistic-open] platform=") + platform.toUpper() +
             QStringLiteral(" accountKey=") + accountKey + QStringLiteral(" symbol=") + symbol +
             QStringLiteral(" side=") + side + QStringLiteral(" positionSide=") + positionSide +
             QStringLiteral(" qty=") + QString::number(qty) + QStringLiteral(" avg=") +
             (row.contains(QStringLiteral("openAvgPrice")) ? QString::number(row.value(QStringLiteral("openAvgPrice")).toDouble())
                                                           : QString()));
  return true;
}

bool OrderService::isBybitOneWayPosition(const Value& row) {
  if (OrderRows::upperText(row.value(QStringLiteral("platform"))) != QLatin1String("BYBIT")) return false;
  const QString positionSide = OrderRows::upperText(row.value(QStringLiteral("positionSide")));
  return positionSide.isEmpty() || positionSide == QLatin1String("BOTH");
}

// A blank platform or product is unknown and does not separate two rows, but the symbol must be
// known and equal. Two known directions decide by themselves. If one is missing, the rows share a
// slot only on Bybit and if one of them is one-way, so a row with BOTH and no side meets the LONG
// row of its symbol.
bool OrderService::isSameFuturesPositionSlot(const Value& a, const Value& b) {
  const QString platformA = OrderRows::upperText(a.value(QStringLiteral("platform")));
  const QString platformB = OrderRows::upperText(b.value(QStringLiteral("platform")));
  if (!platformA.isEmpty() && !platformB.isEmpty() && platformA != platformB) return false;
  const QString symbolA = rowSymbol(a);
  if (symbolA.isEmpty() || symbolA != rowSymbol(b)) return false;
  const QString productA = productOf(a);
  const QString productB = productOf(b);
  if (!productA.isEmpty() && !productB.isEmpty() && productA != productB) return false;
  const QString sideA = slotSideKey(a);
  const QString sideB = slotSideKey(b);
  if (!sideA.isEmpty() && !sideB.isEmpty()) return sideA == sideB;
  const QString platform = platformA.isEmpty() ? platformB : platformA;
  return platform == QLatin1String("BYBIT") && (isBybitOneWayPosition(a) || isBybitOneWayPosition(b));
}

// A real row beats an optimistic one whatever their times. Between two of a kind the later time
// wins, and b wins a tie, so callers pass the newer row second.
Value OrderService::mergeFuturesPositionRowsPreferReal(const Value& a, const Value& b) {
  const bool optimisticA = OrderRows::isTrue(a.value(kOptimisticMark));
  const bool optimisticB = OrderRows::isTrue(b.value(kOptimisticMark));
  bool winnerIsB = true;
  if (optimisticA == optimisticB) {
    winnerIsB = OrderRows::resolveTimeValue(b) >= OrderRows::resolveTimeValue(a);
  } else {
    winnerIsB = optimisticA;
  }
  const Value& winner = winnerIsB ? b : a;
  const Value& loser = winnerIsB ? a : b;
  Value merged = loser.shallowCopy();
  // The winner's keys overwrite the loser's, zeros included, and the loser's remain where the
  // winner has no such key. The steps below correct the cases where this plain overlay would lose
  // something known.
  for (const auto& [key, value] : winner.asMap()) merged.insert(key, value);
  // A figure the winner leaves at zero is not known there yet: the other
  // row's stands until the exchange tells one.
  for (const QString& key : {QStringLiteral("leverage"), QStringLiteral("currentPrice")}) {
    const Value& known = loser.get(key);
    if (!(leniently(winner.get(key)) > 0) && leniently(known) > 0) merged.insert(key, known);
  }
  // The copy of the loser may have brought its optimistic mark along. If it stayed, a confirmed
  // row would go on being treated as an estimate.
  if (!OrderRows::isTrue(winner.value(kOptimisticMark))) {
    merged.remove(kOptimisticMark);
    merged.remove(kOptimisticAt);
  }
  // A winner without a readable direction borrows it from the loser, so the merged row does not
  // lose its side. side is taken over if blank, positionSide also if it says BOTH.
  if (slotSideKey(winner).isEmpty() && !slotSideKey(loser).isEmpty()) {
    const Value loserSide = loser.value(QStringLiteral("side"));
    if (OrderRows::text(merged.value(QStringLiteral("side"))).trimmed().isEmpty() && !loserSide.isNull()) {
      merged.insert(QStringLiteral("side"), loserSide);
    }
    const QString positionSide = OrderRows::upperText(merged.value(QStringLiteral("positionSide")));
    const Value loserPositionSide = loser.value(QStringLiteral("positionSide"));
    if ((positionSide.isEmpty() || positionSide == QLatin1String("BOTH")) && !loserPositionSide.isNull()) {
      merged.insert(QStringLiteral("positionSide"), loserPositionSide);
    }
  }
  return merged;
}

// A merged row stays where the first row of its slot stood, and if nothing was merged the input
// comes back as it is. A row without a symbol has no bucket, so it is compared with nothing and
// kept.
ValueList OrderService::deduplicateFuturesPositionRows(const ValueList& rows) {
  if (rows.size() < 2) return rows;
  ValueList kept;
  kept.reserve(rows.size());
  bool merged = false;
  // Rows of one slot share their symbol: each row is compared only with the
  // kept rows of its symbol, in their order, instead of with every row.
  QHash<QString, std::vector<size_t>> keptBySymbol;
  for (const Value& row : rows) {
    const QString symbol = rowSymbol(row);
    std::vector<size_t>* bucket = symbol.isEmpty() ? nullptr : &keptBySymbol[symbol];
    std::optional<size_t> slot;
    if (bucket) {
      for (const size_t index : *bucket) {
        if (isSameFuturesPositionSlot(kept[index], row)) {
          slot = index;
          break;
        }
      }
    }
    if (!slot) {
      // The size is read before the push and is thus the index the row is about to get. Buckets
      // hold indexes because they stay right when kept grows.
      if (bucket) bucket->push_back(kept.size());
      kept.push_back(row.shallowCopy());
    } else {
      kept[*slot] = mergeFuturesPositionRowsPreferReal(kept[*slot], row);
      merged = true;
    }
  }
  return merged ? kept : rows;
}

// Fills a gap only: an incoming row with a finite positive leverage keeps it, and the others take
// it from an earlier row of the same slot. If no earlier row knows a leverage, the search is
// skipped altogether.
void OrderService::carryKnownFuturesLeverage(ValueList& rows, const ValueList& listed) {
  const QString key = QStringLiteral("leverage");
  const auto known = [&](const Value& row) {
    const double leverage = leniently(row.value(key));
    return std::isfinite(leverage) && leverage > 0;
  };
  if (std::none_of(listed.begin(), listed.end(), known)) return;
  for (Value& row : rows) {
    if (known(row)) continue;
    const auto before = std::find_if(listed.begin(), listed.end(), [&](const Value& earlier) {
      return known(earlier) && isSameFuturesPositionSlot(earlier, row);
    });
    if (before == listed.end()) continue;
    // The row is copied before the insert, so the change does not show in other places that share
    // the original.
    row = row.shallowCopy();
    row.insert(key, before->value(key));
  }
}

// Gives incoming rows the estimates they do not cover yet. An incoming row with the same position
// key stands as it is, one of the same slot under another key is merged with the estimate, and an
// estimate with no counterpart is appended while it is young enough.
void OrderService::preserveRecentOptimisticFuturesPositions(const QString& accountKey, ValueList& rows,
                                                            const ValueList& listed,
                                                            const ObservableList<Value>& target) {
  if (&target != &futuresPositions || accountKey.trimmed().isEmpty()) return;
  const auto isOptimistic = [&](const Value& row) { return OrderRows::isTrue(row.value(kOptimisticMark)); };
  // Most replacements meet no optimistic row.
  if (std::none_of(listed.begin(), listed.end(), isOptimistic)) return;
  const size_t incoming = rows.size();
  QSet<QString> cueKeys;
  for (const Value& row : rows) {
    const QString key = OrderRows::positionKey(row);
    if (!key.isEmpty()) cueKeys.insert(key);
  }
  const qint64 now = clock().nowMs();
  ValueList kept;
  for (const Value& current : listed) {
    if (!isOptimistic(current)) continue;
    if (!(std::abs(leniently(current.value(QStringLiteral("qty")))) > 0)) continue;
    // A side just closed must not come back through its own older estimate.
    if (shouldSuppressRecentClosedFuturesPosition(accountKey, current)) continue;
    const QString key = OrderRows::positionKey(current);
    if (key.isEmpty() || cueKeys.contains(key)) continue;
    const auto slot =
        std::find_if(rows.begin(), rows.end(), [&](const Value& r) { return isSameFuturesPositionSlot(current, r); });
    // The merge happens whatever the age of the estimate; the time limit below concerns estimates
    // for which no row came in. The incoming row is passed second, so a real one wins and the
    // estimate only fills its gaps.
    if (slot != rows.end()) {
      *slot = mergeFuturesPositionRowsPreferReal(current, *slot);
      continue;
    }
    Value stamp = current.value(kOptimisticAt);
    if (stamp.isNull()) stamp = current.value(QStringLiteral("time"));
    const qint64 at = OrderRows::resolveTimeValue(Value::object({{QStringLiteral("time"), stamp}}));
    // The window is 20 seconds: an estimate from 10'000 is kept at 29'999 and dropped at 30'000.
    // One without a readable time is not kept, as nothing would ever make it expire.
    if (at > 0 && now - at < kOptimisticPositionWindowMs) {
      kept.push_back(current.shallowCopy());
      // Adding the key keeps a second listed estimate with the same key from being appended too.
      cueKeys.insert(key);
    }
  }
  if (kept.empty()) return;
  debugPrint(QStringLiteral("[OrderService][positions-keep-optimistic] accountKey=") + accountKey +
             QStringLiteral(" preserved=") + QString::number(kept.size()) + QStringLiteral(" next=") +
             QString::number(incoming));
  for (Value& row : kept) rows.push_back(std::move(row));
}

namespace {

// Gathers the key names of one protective side, so the same code can serve the take profit and the
// stop loss.
struct TpSlSide {
  bool isTakeProfit;
  const char* price;
  const char* algoId;
  const char* clientAlgoId;
};
constexpr TpSlSide kTpSide{true, "takeProfitPrice", "tpAlgoId", "tpClientAlgoId"};
constexpr TpSlSide kSlSide{false, "stopLossPrice", "slAlgoId", "slClientAlgoId"};

// Any key but the first three falls through to slClientAlgoId, so pass only the id keys named in
// kTpSide and kSlSide.
QString capturedId(const PositionTpSl& record, const char* key) {
  const QLatin1String name(key);
  if (name == QLatin1String("tpAlgoId")) return record.tpAlgoId;
  if (name == QLatin1String("tpClientAlgoId")) return record.tpClientAlgoId;
  if (name == QLatin1String("slAlgoId")) return record.slAlgoId;
  return record.slClientAlgoId;
}

QString trimmedId(const Value& row, const char* key) { return OrderRows::text(row.value(literalKey(key))).trimmed(); }

bool isProtectiveOpenOrder(const Value& row) {
  return OrderRows::isTrue(row.value(QStringLiteral("reduceOnly"))) || OrderRows::isTrue(row.value(QStringLiteral("closePosition"))) ||
         OrderRows::isTrue(row.value(QStringLiteral("isTpSl")));
}

}  // namespace

// True while an open Bitget order of the same account and symbol protects this side and shows a
// positive price. The position is resolved with false and the order with true, which brings both
// to one side key before they are compared.
bool OrderService::shouldAutoSeedBitgetPositionTpSl(const QString& accountKey, const QString& platform,
                                                    const Value& position) const {
  if (platform.trimmed().toUpper() != QLatin1String("BITGET") || accountKey.isEmpty()) return false;
  const QString symbol = rowSymbol(position);
  const QString side = OrderPositionTpSl::resolveBitgetPositionProtectiveSideKey(
      false, position.value(QStringLiteral("positionSide")), position.value(QStringLiteral("side")));
  if (symbol.isEmpty() || side.isEmpty()) return false;
  return std::any_of(futuresOpenOrders.items().begin(), futuresOpenOrders.items().end(), [&](const Value& row) {
    if (OrderRows::text(row.value(QStringLiteral("accountKey"))).trimmed() != accountKey) return false;
    if (OrderRows::upperText(row.value(QStringLiteral("platform"))) != QLatin1String("BITGET")) return false;
    if (rowSymbol(row) != symbol || !isProtectiveOpenOrder(row)) return false;
    if (OrderPositionTpSl::resolveBitgetPositionProtectiveSideKey(true, row.value(QStringLiteral("positionSide")),
                                                                  row.value(QStringLiteral("side"))) != side) {
      return false;
    }
    for (const char* key : {"takeProfitPrice", "stopLossPrice", "tpOrdPx", "slTriggerPx"}) {
      if (OrderRows::toDouble(row.value(literalKey(key))) > 0) return true;
    }
    return false;
  });
}

// The price alone has to match, under any of the five keys and within the tolerance of
// isNearDouble. Whether the order is a take profit or a stop loss is not looked at.
bool OrderService::isPositionTpSlPriceStillOrdered(const QString& accountKey, const Value& position,
                                                   double price) const {
  const QString symbol = rowSymbol(position);
  if (symbol.isEmpty() || !(price > 0)) return false;
  return std::any_of(futuresOpenOrders.items().begin(), futuresOpenOrders.items().end(), [&](const Value& row) {
    if (OrderRows::text(row.value(QStringLiteral("accountKey"))) != accountKey || rowSymbol(row) != symbol) return false;
    for (const char* key : {"takeProfitPrice", "stopLossPrice", "stopPrice", "triggerPrice", "price"}) {
      const double ordered = OrderRows::toDouble(row.value(literalKey(key)));
      if (ordered > 0 && OrderRows::isNearDouble(ordered, price)) return true;
    }
    return false;
  });
}

// Gives back prices that the rebuilt rows lack, each side on its own. The row's protect window
// decides how: 0 restores nothing, a negative one restores without a time limit, and a positive
// one needs a live record or the permission to start one.
void OrderService::restoreExistingPositionTpSlIfMissing(const QString& accountKey, ValueList& positions,
                                                        const PositionTpSlCapture& capture) {
  if (positions.empty() || capture.isEmpty()) return;
  const qint64 now = clock().nowMs();
  for (Value& row : positions) {
    const QString positionKey = OrderRows::positionKey(row);
    if (positionKey.isEmpty()) continue;
    const auto found = capture.constFind(positionKey);
    if (found == capture.cend()) continue;
    const PositionTpSl& previous = *found;
    const qint64 window = OrderPositionTpSl::resolvePositionTpSlProtectWindowMs(row);
    const QString platform = OrderRows::upperText(row.value(QStringLiteral("platform")));
    const bool binance = platform == QLatin1String("BINANCE");
    // Says whether a missing price may start a record of its own. Binance and OKX rows may; a
    // Bitget row may just while an open protective order backs it.
    const bool mayArm = binance || platform == QLatin1String("OKX") ||
                        shouldAutoSeedBitgetPositionTpSl(accountKey, platform, row);

    const auto restoreSide = [&](const TpSlSide& side) {
      const QString priceKey = QString::fromLatin1(side.price);
      const double incoming = OrderRows::toDouble(row.value(priceKey));
      const double before = side.isTakeProfit ? previous.takeProfitPrice : previous.stopLossPrice;
      const QString cueKey = OrderRows::pendingPositionCueKey(accountKey, side.isTakeProfit, row);
      const bool hasRecord = !cueKey.isEmpty() && protectedPositionTpSlPrice_.contains(cueKey);
      const double recordPrice = hasRecord ? protectedPositionTpSlPrice_.value(cueKey) : 0;
      // Price and time are stored in two maps under one key and must go together, or a later
      // record could be judged by an old time.
      const auto forget = [&] {
        if (cueKey.isEmpty()) return;
        protectedPositionTpSlPrice_.remove(cueKey);
        protectedPositionTpSlAtMs_.remove(cueKey);
      };
      // The row has a price of its own again, so the record has done its work and is removed.
      if (incoming > 0) {
        forget();
        return false;
      }
      // The recorded price goes before the captured one. With neither there is nothing to restore,
      // and what is left of a record is cleared.
      const double candidate = recordPrice > 0 ? recordPrice : before;
      if (!(candidate > 0)) {
        forget();
        return false;
      }
      if (window == 0) return false;
      if (window > 0) {
        // A record made at 1'000 with a window of 5'000 is live up to and including 6'000. After
        // that it has to be armed again or it is forgotten.
        const bool live = recordPrice > 0 && now - protectedPositionTpSlAtMs_.value(cueKey) <= window;
        if (!live) {
          // Once a Binance record has run out, the value comes back only
          // while an open order still carries it.
          const bool arm = binance && hasRecord ? isPositionTpSlPriceStillOrdered(accountKey, row, before) : mayArm;
          if (!arm || !(before > 0) || cueKey.isEmpty()) {
            forget();
            return false;
          }
          // This starts the window: until it ends, later calls can restore the price from the
          // record even if the captured row no longer shows it.
          protectedPositionTpSlPrice_.insert(cueKey, before);
          protectedPositionTpSlAtMs_.insert(cueKey, now);
        }
      }
      row.insert(priceKey, candidate);
      // The ids come back together with the price they belong to. One the row already has is not
      // overwritten.
      for (const char* key : {side.algoId, side.clientAlgoId}) {
        const QString id = capturedId(previous, key);
        if (trimmedId(row, key).isEmpty() && !id.isEmpty()) row.insert(QString::fromLatin1(key), id);
      }
      return true;
    };
    const bool restoredTp = restoreSide(kTpSide);
    const bool restoredSl = restoreSide(kSlSide);
    // This pass also reaches sides whose price came from the open orders and was not restored:
    // they may still lack an id that the earlier row knew. A side that shows no price gets no id
    // either.
    for (const auto& [side, restored] : {std::pair{kTpSide, restoredTp}, std::pair{kSlSide, restoredSl}}) {
      const bool shows = restored || OrderRows::toDouble(row.value(QString::fromLatin1(side.price))) > 0;
      for (const char* key : {side.algoId, side.clientAlgoId}) {
        const QString id = capturedId(previous, key);
        if (shows && trimmedId(row, key).isEmpty() && !id.isEmpty()) row.insert(QString::fromLatin1(key), id);
      }
    }
  }
}

// Holds a recorded price against incoming rows that still show another one. Unlike the restore it
// replaces positive prices as well, but just for Bybit and Bitget. A window of 0 switches it off,
// and a negative one lets the record stand without a time limit.
void OrderService::applyRecentProtectedPositionTpSlIfNeeded(ValueList& positions, const QString& accountKey) {
  if (positions.empty() || accountKey.isEmpty()) return;
  const qint64 now = clock().nowMs();
  for (Value& row : positions) {
    const QString platform = OrderRows::upperText(row.value(QStringLiteral("platform")));
    const qint64 window = OrderPositionTpSl::resolvePositionTpSlProtectWindowMs(row);
    if ((platform != QLatin1String("BYBIT") && platform != QLatin1String("BITGET")) || window == 0) continue;
    for (const TpSlSide& side : {kTpSide, kSlSide}) {
      const QString cueKey = OrderRows::pendingPositionCueKey(accountKey, side.isTakeProfit, row);
      if (cueKey.isEmpty()) continue;
      const double protectedPrice = protectedPositionTpSlPrice_.value(cueKey);
      if (!(protectedPrice > 0)) continue;
      if (window > 0 && now - protectedPositionTpSlAtMs_.value(cueKey) > window) {
        protectedPositionTpSlPrice_.remove(cueKey);
        protectedPositionTpSlAtMs_.remove(cueKey);
        continue;
      }
      const double incoming = OrderRows::toDouble(row.value(QString::fromLatin1(side.price)));
      // A price that already agrees leaves the row alone, yet the record stays. A later row with
      // the old price is therefore still corrected until the window ends.
      if (OrderRows::isNearDouble(incoming, protectedPrice)) continue;
      row.insert(QString::fromLatin1(side.price), protectedPrice);
      // Named arrays: a conditional over two brace lists leaves the loop
      // reading arrays that ended with the condition.
      static constexpr std::array<const char*, 2> kTakeProfitMirrors{"tpOrdPx", "tp"};
      static constexpr std::array<const char*, 2> kStopLossMirrors{"slTriggerPx", "sl"};
      for (const char* mirror : side.isTakeProfit ? kTakeProfitMirrors : kStopLossMirrors) {
        row.insert(QString::fromLatin1(mirror), protectedPrice);
      }
      QString shownSide = OrderRows::text(row.value(QStringLiteral("positionSide")));
      if (shownSide.isEmpty()) shownSide = OrderRows::text(row.value(QStringLiteral("side")));
      debugPrint(QStringLiteral("[TradeLine][modify-tpsl][protect-stale-position-") +
                 (side.isTakeProfit ? QStringLiteral("tp") : QStringLiteral("sl")) + QStringLiteral("] accountKey=") +
                 accountKey + QStringLiteral(" symbol=") + OrderRows::text(row.value(QStringLiteral("symbol"))) +
                 QStringLiteral(" side=") + shownSide + QStringLiteral(" incomingPrice=") + QString::number(incoming) +
                 QStringLiteral(" protectedPrice=") + QString::number(protectedPrice));
    }
  }
}

// The names in the set are compared with a normalized key, so a new entry has to be written in the
// form normalizePlatformKey gives.
bool OrderService::preservesPositionTpSlWhenMissing(const QString& platform) {
  static const QSet<QString> platforms{QStringLiteral("OKX"), QStringLiteral("BINANCE"), QStringLiteral("BYBIT"),
                                       QStringLiteral("HTX"), QStringLiteral("BITGET")};
  return platforms.contains(normalizePlatformKey(platform));
}

// Rebuilds the protective prices of all the account's positions from nothing, so that a price
// whose order is gone does not linger. The earlier prices must be captured before the rows are
// cleared, or there would be nothing left to restore.
void OrderService::syncPositionsTpSl(const QString& accountKey, bool preserveExistingWhenMissing) {
  if (accountKey.isEmpty()) return;
  ValueList positions = currentAccountOrders(futuresPositions, accountKey);
  if (positions.empty()) return;
  const PositionTpSlCapture capture =
      preserveExistingWhenMissing ? OrderPositionTpSl::captureExistingPositionTpSlByKey(positions) : PositionTpSlCapture{};
  for (Value& row : positions) {
    row.insert(QStringLiteral("takeProfitPrice"), 0.0);
    row.insert(QStringLiteral("stopLossPrice"), 0.0);
    for (const char* key : {"tpAlgoId", "tpClientAlgoId", "slAlgoId", "slClientAlgoId"}) row.remove(QString::fromLatin1(key));
  }
  const ValueList openOrders = currentAccountOrders(futuresOpenOrders, accountKey);
  if (!openOrders.empty()) OrderPositionTpSl::applyFuturesTpSlFromOpenOrders(positions, openOrders);
  if (preserveExistingWhenMissing && !capture.isEmpty()) restoreExistingPositionTpSlIfMissing(accountKey, positions, capture);
  // Runs last, so a price still protected wins over what the open orders and the restore have put
  // into the row.
  applyRecentProtectedPositionTpSlIfNeeded(positions, accountKey);
  replaceByAccount(futuresPositions, accountKey, positions);
}

void OrderService::wsSyncPositionsTpSl(const QString& accountKey, bool preserveExistingWhenMissing) {
  syncPositionsTpSl(accountKey, preserveExistingWhenMissing);
}

// Does the same work for just the symbols the pushed orders name. An order without a symbol could
// concern any position, so it leads to the full sync instead. Nothing is captured here: a price
// whose order is gone disappears unless a protected record holds it.
void OrderService::wsSyncPositionsTpSlForOrders(const QString& accountKey, const ValueList& pushedOrders) {
  if (accountKey.isEmpty()) return;
  QSet<QString> symbols;
  for (const Value& order : pushedOrders) {
    const QString symbol = OrderPositionTpSl::matchSymbolOf(order);
    if (symbol.isEmpty()) {
      syncPositionsTpSl(accountKey);
      return;
    }
    symbols.insert(symbol);
  }
  if (symbols.isEmpty()) return;
  ValueList positions = currentAccountOrders(futuresPositions, accountKey);
  std::vector<size_t> touched;
  ValueList subset;
  for (size_t i = 0; i < positions.size(); ++i) {
    if (!symbols.contains(OrderPositionTpSl::matchSymbolOf(positions[i]))) continue;
    touched.push_back(i);
    // Copies are cleared and filled below, which leaves the originals unchanged for the comparison
    // at the end.
    subset.push_back(positions[i].shallowCopy());
  }
  if (subset.empty()) return;
  for (Value& row : subset) {
    row.insert(QStringLiteral("takeProfitPrice"), 0.0);
    row.insert(QStringLiteral("stopLossPrice"), 0.0);
    for (const char* key : {"tpAlgoId", "tpClientAlgoId", "slAlgoId", "slClientAlgoId"}) row.remove(QString::fromLatin1(key));
  }
  ValueList openOrders;
  for (const Value& row : futuresOpenOrders.items()) {
    if (symbols.contains(OrderPositionTpSl::matchSymbolOf(row)) && OrderRows::isOfAccount(row, accountKey))
      openOrders.push_back(row);
  }
  if (!openOrders.empty()) OrderPositionTpSl::applyFuturesTpSlFromOpenOrders(subset, openOrders);
  applyRecentProtectedPositionTpSlIfNeeded(subset, accountKey);
  bool changed = false;
  for (size_t k = 0; k < touched.size(); ++k) {
    // touched and subset are filled in step, so subset[k] is the new form of
    // positions[touched[k]]. Rows that came out equal are not written back, and if all did, the
    // list is not replaced at all.
    if (subset[k] == positions[touched[k]]) continue;
    positions[touched[k]] = std::move(subset[k]);
    changed = true;
  }
  if (changed) replaceByAccount(futuresPositions, accountKey, positions);
}

}  // namespace kw
