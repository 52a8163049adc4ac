// OrderService: prices just set by a modify, laid over the stale rows that
// snapshots and pushes keep reporting for a while.
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/platform/rows/order_trade_line_rows.h"

#include <cmath>

namespace kw {

namespace {

// Shared by the amended-price overlay and the TP/SL overlay. The bound is inclusive: an entry
// 120,000 ms old still holds, and one of 120,001 ms is dropped.
constexpr qint64 kOverlayWindowMs = 120'000;
// Amended prices compare absolutely: the overlay must hold against any
// visible difference, not only beyond a relative tolerance.
constexpr double kAmendedPriceEpsilon = 0.00000001;

// Order matters when reading, because the first key that is not null gives the incoming price.
// When an amended price is laid over a row all five are written, so no alias keeps the stale
// value.
const std::initializer_list<const char*> kLimitPriceKeys{"price", "orderPrice", "orderPx", "ordPx", "px"};

// Tests for null and not for a usable price, so a row with price 0 and px 100 gives 0 and px is
// not looked at.
Value firstPresent(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value value = row.value(literalKey(key));
    if (!value.isNull()) return value;
  }
  return {};
}

// The fallback is taken on empty text, so an id that is present but blank gives way to the other
// spelling.
QString idText(const Value& row, const char* key, const char* fallback) {
  const QString text = OrderRows::text(row.value(literalKey(key)));
  return text.isEmpty() ? OrderRows::text(row.value(QString::fromLatin1(fallback))) : text;
}

double triggerPriceOf(const Value& row) { return OrderRows::toDouble(firstPresent(row, {"triggerPrice", "stopPrice"})); }

}  // namespace

// Price and time sit in two maps under one key, and the overlay needs both entries. A second amend
// of the same order replaces the price and restarts the window.
void OrderService::rememberRecentAmendedOpenOrderPrice(const QString& accountKey, const Value& row, double price) {
  // Written as !(price > 0) so that NaN is refused along with zero and negative prices.
  if (accountKey.isEmpty() || !(price > 0)) return;
  const QString key = OrderRows::openOrderKey(accountKey, row);
  if (key.isEmpty()) return;
  const qint64 now = clock().nowMs();
  amendedOpenOrderPrice_.insert(key, price);
  amendedOpenOrderPriceAtMs_.insert(key, now);
  pendingLimitAmendCueAtMs_.insert(key, now);
}

// Once the marks are gone, the row's own price shows through again at the next overlay. The row
// must give the same key as the one the price was remembered under, or nothing is removed.
void OrderService::clearRecentAmendedOpenOrderPriceCue(const QString& accountKey, const Value& row) {
  const QString key = OrderRows::openOrderKey(accountKey, row);
  amendedOpenOrderPrice_.remove(key);
  amendedOpenOrderPriceAtMs_.remove(key);
  pendingLimitAmendCueAtMs_.remove(key);
}

// The cue pair and the display pair start out equal but are kept apart, so each can end
// separately: the overlay in this file reads and expires the display pair and leaves the cue pair
// alone.
void OrderService::rememberPendingTpSlPrice(const QString& key, double price) {
  const qint64 now = clock().nowMs();
  pendingTpSlCuePrice_.insert(key, price);
  pendingTpSlCueAtMs_.insert(key, now);
  pendingTpSlDisplayPrice_.insert(key, price);
  pendingTpSlDisplayAtMs_.insert(key, now);
}

void OrderService::rememberPendingOrderTpSlCue(const QString& accountKey, bool isTakeProfit, const Value& row,
                                               double price) {
  // Zero is let through, unlike for an amended limit price, because it stands for a leg that was
  // taken off and must hide the old price in stale rows. NaN and negative prices are refused.
  if (accountKey.isEmpty() || !(price >= 0)) return;
  rememberPendingTpSlPrice(OrderRows::pendingOrderCueKey(accountKey, isTakeProfit, row), price);
}

void OrderService::clearPendingOrderTpSlCue(const QString& accountKey, bool isTakeProfit, const Value& row) {
  const QString key = OrderRows::pendingOrderCueKey(accountKey, isTakeProfit, row);
  pendingTpSlCuePrice_.remove(key);
  pendingTpSlCueAtMs_.remove(key);
  pendingTpSlDisplayPrice_.remove(key);
  pendingTpSlDisplayAtMs_.remove(key);
}

void OrderService::rememberPendingPositionTpSlCue(const QString& accountKey, bool isTakeProfit, const Value& row,
                                                  double price) {
  if (accountKey.isEmpty() || !(price >= 0)) return;
  const QString key = OrderRows::pendingPositionCueKey(accountKey, isTakeProfit, row);
  if (key.isEmpty()) return;
  rememberPendingTpSlPrice(key, price);
  // The side is looked up for the debug line only; the key has been built and the price stored by
  // now.
  QString side = OrderRows::text(row.value(QStringLiteral("positionSide")));
  if (side.isEmpty()) side = OrderRows::text(row.value(QStringLiteral("side")));
  debugPrint(QStringLiteral("[TradeLine][debug][position-cue][remember] accountKey=") + accountKey +
             QStringLiteral(" key=") + key + QStringLiteral(" symbol=") + OrderRows::text(row.value(QStringLiteral("symbol"))) +
             QStringLiteral(" side=") + side + QStringLiteral(" leg=") +
             (isTakeProfit ? QStringLiteral("TP") : QStringLiteral("SL")) + QStringLiteral(" price=") +
             num::formatDouble(price));
}

// Decides which fields an amended price is compared with and written to: triggerPrice and
// stopPrice when true, the limit price keys when false. Platforms other than the two handled here
// end up false.
bool OrderService::usesTriggerAsPrimaryOpenOrderDisplayPrice(const Value& row) {
  // Protective orders keep their own display.
  for (const char* flag : {"reduceOnly", "closePosition", "isTpSl"}) {
    if (OrderRows::isTrue(row.value(QString::fromLatin1(flag)))) return false;
  }
  // Without a positive trigger the row counts as a limit order, even if its type is STOP_MARKET.
  if (!(triggerPriceOf(row) > 0)) return false;
  const QString platform = OrderRows::upperText(row.value(QStringLiteral("platform")));
  if (platform == QLatin1String("BINANCE")) {
    // A non-blank productType or mode keeps a Binance row on its limit price whatever its type
    // says.
    if (!OrderRows::text(row.value(QStringLiteral("productType"))).trimmed().isEmpty() ||
        !OrderRows::text(row.value(QStringLiteral("mode"))).trimmed().isEmpty()) {
      return false;
    }
    static const QStringList triggerTypes{QStringLiteral("STOP_MARKET"), QStringLiteral("TAKE_PROFIT_MARKET"),
                                          QStringLiteral("STOP_LOSS"),   QStringLiteral("TAKE_PROFIT"),
                                          QStringLiteral("STOP_LOSS_LIMIT"), QStringLiteral("TAKE_PROFIT_LIMIT")};
    return triggerTypes.contains(OrderRows::upperText(firstPresent(row, {"type", "orderType"})));
  }
  if (platform == QLatin1String("BITGET")) {
    const QString label = OrderRows::text(row.value(QStringLiteral("typeLabel")));
    // One sign is enough: a flag, a planType or the label text. The label is the last resort for
    // rows that carry no flags.
    if (OrderRows::isTrue(row.value(QStringLiteral("isPlan"))) || OrderRows::isTrue(row.value(QStringLiteral("isAlgo"))) ||
        !OrderRows::text(row.value(QStringLiteral("planType"))).trimmed().isEmpty() ||
        label.contains(QStringLiteral("止盈止损"))) {
      return true;
    }
    return label.contains(QStringLiteral("计划"));
  }
  return false;
}

// The caller always gets a copy, but it differs from the row only for an open-order list and a
// known account.
Value OrderService::applyRecentAmendedOpenOrderPriceIfNeeded(const QString& accountKey, const Value& row,
                                                             const ObservableList<Value>& target) {
  // A shallow copy is enough because the overlays insert top-level keys and do not edit nested
  // values, so the caller's row stays as it was.
  Value copy = row.shallowCopy();
  if (isOpenOrderList(target) && !accountKey.isEmpty()) overlayRecentOpenOrderPrices(accountKey, copy);
  return copy;
}

// Position cues go into the same display map as order cues, so a remembered position price also
// makes this true.
bool OrderService::hasRecentOpenOrderOverlays() const {
  return !amendedOpenOrderPrice_.isEmpty() || !pendingTpSlDisplayPrice_.isEmpty();
}

// Changes the row in place, first the amended price and then the TP/SL legs. The second step runs
// whether or not the first found, applied or expired anything. With 101 remembered and a push
// still saying 100 five seconds later, a limit row leaves here with 101.
void OrderService::overlayRecentOpenOrderPrices(const QString& accountKey, Value& row) {
  // Nothing remembered: no keys to build for every row of a snapshot.
  if (!hasRecentOpenOrderOverlays()) return;
  const QString key = OrderRows::openOrderKey(accountKey, row);
  const auto price = amendedOpenOrderPrice_.constFind(key);
  const auto at = amendedOpenOrderPriceAtMs_.constFind(key);
  if (price != amendedOpenOrderPrice_.cend() && at != amendedOpenOrderPriceAtMs_.cend() && *price > 0) {
    // Expiry is lazy: no timer runs, and an old entry goes away when a row with its key next
    // passes through.
    if (clock().nowMs() - *at <= kOverlayWindowMs) {
      const double amended = *price;
      const bool trigger = usesTriggerAsPrimaryOpenOrderDisplayPrice(row);
      const double incoming = trigger ? triggerPriceOf(row) : OrderRows::toDouble(firstPresent(row, kLimitPriceKeys));
      // A row that already agrees is left alone, but the entry stays until its window ends. If a
      // push brings 101 and a slower snapshot then brings 100 again, the snapshot is still
      // corrected to 101.
      if (std::abs(incoming - amended) > kAmendedPriceEpsilon) {
        if (trigger) {
          row.insert(QStringLiteral("triggerPrice"), amended);
          row.insert(QStringLiteral("stopPrice"), amended);
        } else {
          for (const char* limitKey : kLimitPriceKeys) row.insert(QString::fromLatin1(limitKey), amended);
        }
        debugPrint((trigger ? QStringLiteral("[TradeLine][modify][protect-stale-trigger] accountKey=")
                            : QStringLiteral("[TradeLine][modify][protect-stale-price] accountKey=")) +
                   accountKey + QStringLiteral(" orderId=") + idText(row, "orderId", "ordId") +
                   QStringLiteral(" clOrdId=") + idText(row, "clientOrderId", "clOrdId") +
                   QStringLiteral(" incomingPrice=") + num::formatDouble(incoming) + QStringLiteral(" protectedPrice=") +
                   num::formatDouble(amended));
      }
    } else {
      // The limit-amend cue mark expires on its own 30 s rule.
      amendedOpenOrderPrice_.remove(key);
      amendedOpenOrderPriceAtMs_.remove(key);
    }
  }
  applyRecentPendingTpSlPriceIfNeeded(accountKey, row);
}

// TP and SL have separate keys, so one leg can be overlaid or expire while the other keeps what
// the row reported.
void OrderService::applyRecentPendingTpSlPriceIfNeeded(const QString& accountKey, Value& row) {
  if (pendingTpSlDisplayPrice_.isEmpty()) return;
  const qint64 now = clock().nowMs();
  for (const bool isTakeProfit : {true, false}) {
    const QString key = OrderRows::pendingOrderCueKey(accountKey, isTakeProfit, row);
    if (key.isEmpty()) continue;
    const auto price = pendingTpSlDisplayPrice_.constFind(key);
    const auto at = pendingTpSlDisplayAtMs_.constFind(key);
    if (price == pendingTpSlDisplayPrice_.cend() || at == pendingTpSlDisplayAtMs_.cend() || *price < 0) continue;
    if (now - *at > kOverlayWindowMs) {
      // Removal invalidates the iterators found above, so the loop moves on without reading them
      // again.
      pendingTpSlDisplayPrice_.remove(key);
      pendingTpSlDisplayAtMs_.remove(key);
      continue;
    }
    const double remembered = *price;
    const double incoming = isTakeProfit ? OrderTradeLineRows::resolveInlineTakeProfitPrice(row)
                                         : OrderTradeLineRows::resolveInlineStopLossPrice(row);
    if (OrderRows::isNearDouble(incoming, remembered)) continue;
    if (isTakeProfit) {
      // A remembered 0 takes this path too: a stale row reporting a take profit of 50 gets 0 in
      // takeProfitPrice, tp, tpOrdPx and tpTriggerPx.
      OrderTradeLineRows::applyTakeProfitPriceToOpenOrderRow(row, remembered);
    } else {
      OrderTradeLineRows::applyStopLossPriceToOpenOrderRow(row, remembered);
    }
    debugPrint(QStringLiteral("[TradeLine][modify-tpsl][protect-stale-") +
               (isTakeProfit ? QStringLiteral("tp") : QStringLiteral("sl")) + QStringLiteral("] accountKey=") +
               accountKey + QStringLiteral(" orderId=") + idText(row, "orderId", "ordId") + QStringLiteral(" algoId=") +
               OrderRows::text(row.value(QStringLiteral("algoId"))) + QStringLiteral(" incomingPrice=") +
               num::formatDouble(incoming) + QStringLiteral(" protectedPrice=") + num::formatDouble(remembered));
  }
}

}  // namespace kw
