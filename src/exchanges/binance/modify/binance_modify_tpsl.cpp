// Moving the take profit or stop loss of a Binance futures
// order or position. The protective order the line stands for is replaced
// by one at the new trigger (placed before the old one is cancelled, but
// for a close-position stop); legs still waiting for their entry order
// live in its pending record, which is rewritten instead.
#include "exchanges/binance/modify/binance_modify_paths.h"

#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "services/platform/rows/order_move_guard.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/order_trade_line_rows.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kw {

namespace {

QString trimmedText(const Value& row, const char* key) {
  return OrderRows::text(row.value(literalKey(key))).trimmed();
}

QString upperText(const Value& row, const char* key) { return trimmedText(row, key).toUpper(); }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

double numberOf(const Value& row, const char* key) { return OrderRows::toDouble(row.value(literalKey(key))); }

// Uses the same resolver that the order-side key falls back to, so positions and their protective
// orders compare by one kind of key.
QString positionSideKey(const Value& position) {
  return OrderTradeLineRows::resolvePositionKeySide(OrderRows::text(position.value(QStringLiteral("positionSide"))),
                                                    OrderRows::text(position.value(QStringLiteral("side"))));
}

double inlinePrice(const Value& row, bool isTakeProfit) {
  return isTakeProfit ? OrderTradeLineRows::resolveInlineTakeProfitPrice(row)
                      : OrderTradeLineRows::resolveInlineStopLossPrice(row);
}

bool isProtective(const Value& row, bool isTakeProfit) {
  return isTakeProfit ? OrderTradeLineRows::isBinanceTpProtectiveOrder(row)
                      : OrderTradeLineRows::isBinanceSlProtectiveOrder(row);
}

bool isBinanceRow(const Value& row) { return upperText(row, "platform") == QLatin1String("BINANCE"); }

// The key of a candidate: its order key, else every id it has.
QString candidateKey(const Value& row) {
  const QString key = OrderRows::resolveOrderKey(row);
  if (!key.isEmpty()) return key;
  // Blank fields keep their place between the bars, so equal digits in different fields stay
  // apart: orderId 7 gives BTCUSDT|7||| and algoId 7 gives BTCUSDT|||7|.
  QStringList parts;
  for (const char* field : {"symbol", "orderId", "clientOrderId", "algoId", "clientAlgoId"}) {
    parts.push_back(trimmedText(row, field));
  }
  return parts.join(u'|');
}

// One shared id is enough, whichever field it sits under. Blank ids are skipped, so two rows that
// both lack an id do not match on that.
bool carriesAnyToken(const Value& row, const QSet<QString>& tokens) {
  for (const char* field : {"algoId", "clientAlgoId", "orderId", "clientOrderId"}) {
    const QString id = trimmedText(row, field);
    if (!id.isEmpty() && tokens.contains(id)) return true;
  }
  return false;
}

// The keys of the protective order a move replaces that the move's seed
// row did not already hold: a position line and an order line may stand for
// the same order.
QSet<QString> sourceKeysBeyond(const QString& accountKey, const Value& source, const Value& seed) {
  // Source keys {A, B} with seed keys {A} leave {B}. An empty result means that the seed's keys
  // already cover the order, and the callers then take no further ticket.
  QSet<QString> keys = OrderMoveGuard::keysOf(accountKey, source);
  keys.subtract(OrderMoveGuard::keysOf(accountKey, seed));
  return keys;
}

QString priceOrNone(const std::optional<double>& value) {
  return value ? num::formatDouble(*value) : QStringLiteral("null");
}

}  // namespace

// Names the position side an order belongs to. An explicit LONG or SHORT decides; otherwise a
// closing Binance order is read in reverse, so positionSide BOTH with a reduce-only SELL gives
// LONG. Rows that are not closing orders go to the general resolver.
QString BinanceModifyPaths::resolveBinanceTpSlBindingSideKey(const Value& row) {
  const QString positionSide = upperText(row, "positionSide");
  if (positionSide == QLatin1String("LONG") || positionSide == QLatin1String("SHORT")) return positionSide;
  const QString side = upperText(row, "side");
  if (isBinanceRow(row) && (OrderRows::isTrueFlag(row.value(QStringLiteral("reduceOnly"))) ||
                            OrderRows::isTrueFlag(row.value(QStringLiteral("closePosition"))))) {
    // A closing sell protects a long, a closing buy a short.
    if (side == QLatin1String("SELL")) return QStringLiteral("LONG");
    if (side == QLatin1String("BUY")) return QStringLiteral("SHORT");
  }
  return OrderTradeLineRows::resolvePositionKeySide(positionSide, side);
}

// Finds the protective order a line stands for by narrowing step by step: shared id, then side,
// then price. It returns nothing only when the symbol is blank or no protective order of the
// wanted kind exists; once there is one candidate, some row is returned.
std::optional<Value> BinanceModifyPaths::resolveBinanceTpSlSourceOrder(const QString& accountKey, bool isTakeProfit,
                                                                 const QString& symbol,
                                                                 const std::optional<Value>& position,
                                                                 const std::optional<Value>& seedOrder) const {
  const QString wanted = symbol.trimmed().toUpper();
  if (wanted.isEmpty()) return std::nullopt;
  // The position decides the side when there is one; the seed order is asked only in its absence.
  const QString sideKey = position ? positionSideKey(*position)
                                   : (seedOrder ? resolveBinanceTpSlBindingSideKey(*seedOrder) : QString());
  QSet<QString> tokens;
  const auto addToken = [&tokens](const Value& row, const char* key) {
    const QString id = trimmedText(row, key);
    if (!id.isEmpty()) tokens.insert(id);
  };
  if (position) {
    // Only the ids of the wanted kind are taken, so a position's stop loss cannot be matched while
    // its take profit is being moved, or the reverse.
    addToken(*position, isTakeProfit ? "tpAlgoId" : "slAlgoId");
    addToken(*position, isTakeProfit ? "tpClientAlgoId" : "slClientAlgoId");
  }
  if (seedOrder) {
    for (const char* key : {"algoId", "clientAlgoId", "orderId", "clientOrderId"}) addToken(*seedOrder, key);
  }

  // Insertion-ordered: a later copy of the same order replaces the value in
  // the first one's place.
  std::vector<QString> order;
  QHash<QString, Value> byKey;
  // Admits only closing orders of this symbol on Binance. An entry order with inline take profit
  // or stop loss prices lacks both flags and stays out, so it cannot be cancelled as if it were
  // the protective leg.
  const auto admit = [&](const Value& row) {
    if (!row.isMap() || !isBinanceRow(row) || upperText(row, "symbol") != wanted) return;
    if (!OrderRows::isTrueFlag(row.value(QStringLiteral("reduceOnly"))) &&
        !OrderRows::isTrueFlag(row.value(QStringLiteral("closePosition")))) {
      return;
    }
    const QString key = candidateKey(row);
    if (!byKey.contains(key)) order.push_back(key);
    byKey.insert(key, row.shallowCopy());
  };
  // The seed and its grouped members go in ahead of the list. An order found in both keeps its
  // early place but takes the list's values.
  if (seedOrder) {
    admit(*seedOrder);
    const Value grouped = seedOrder->value(QStringLiteral("groupedOrders"));
    if (grouped.isList()) {
      for (const Value& member : grouped.asList()) admit(member);
    }
  }
  for (const Value& row : port_.rows(OrderRowList::futuresOpenOrders).items()) {
    if (trimmedText(row, "accountKey") == accountKey) admit(row);
  }
  ValueList candidates;
  for (const QString& key : order) {
    const Value& row = byKey[key];
    // Tested after collecting, so the last copy of each order is judged and not the first.
    if (isProtective(row, isTakeProfit)) candidates.push_back(row);
  }
  if (candidates.empty()) return std::nullopt;

  // A shared id outranks side and price, and ends the search at once.
  if (!tokens.isEmpty()) {
    for (const Value& row : candidates) {
      if (carriesAnyToken(row, tokens)) return row;
    }
  }
  // Narrows by side only if something is left: when no candidate is on the wanted side, all of
  // them stay in play.
  if (!sideKey.isEmpty()) {
    ValueList sameSide;
    for (const Value& row : candidates) {
      if (resolveBinanceTpSlBindingSideKey(row) == sideKey) sameSide.push_back(row);
    }
    if (!sameSide.empty()) candidates = std::move(sameSide);
  }
  if (candidates.size() == 1) return candidates.front();

  // The price shown on the line chooses among several legs. With a reference of 105 and legs at
  // 100, 104 and 110, if none counts as near, 104 wins at a distance of 1. Without a reference the
  // first candidate is taken.
  const double reference = position ? inlinePrice(*position, isTakeProfit)
                                    : (seedOrder ? inlinePrice(*seedOrder, isTakeProfit) : 0.0);
  if (!(reference > 0)) return candidates.front();
  for (const Value& row : candidates) {
    const double price = inlinePrice(row, isTakeProfit);
    if (price > 0 && OrderRows::isNearDouble(price, reference)) return row;
  }
  // Else the closest; a candidate without a price counts as infinitely far.
  const auto distance = [&](const Value& row) {
    const double price = inlinePrice(row, isTakeProfit);
    return price > 0 ? std::abs(price - reference) : std::numeric_limits<double>::infinity();
  };
  // On a tie the earliest candidate wins, which also covers the case where none has a price. The
  // list is not empty here, so the iterator can be dereferenced.
  const auto closest = std::min_element(candidates.begin(), candidates.end(),
                                        [&](const Value& a, const Value& b) { return distance(a) < distance(b); });
  return *closest;
}

// Returns a copy of the first position with this account, symbol and side. When the order yields
// no side key, the side is not compared and the first position of the symbol is taken.
std::optional<Value> BinanceModifyPaths::resolveBinancePositionForTpSlOrder(const QString& accountKey, const Value& order,
                                                                      const QString& symbol) const {
  const QString sideKey = resolveBinanceTpSlBindingSideKey(order);
  const QString wanted = symbol.trimmed().toUpper();
  for (const Value& row : port_.rows(OrderRowList::futuresPositions).items()) {
    if (trimmedText(row, "accountKey") != accountKey || !isBinanceRow(row) || upperText(row, "symbol") != wanted) {
      continue;
    }
    if (!sideKey.isEmpty() && positionSideKey(row) != sideKey) continue;
    return row.shallowCopy();
  }
  return std::nullopt;
}

// Prefers the standing order's own id, then the one the position recorded for this leg, and makes
// a fresh id only when all are blank. The close-position path sends this id as it is; the
// place-first path swaps it for a fresh one.
QString BinanceModifyPaths::resolveBinanceTpSlClientId(bool isTakeProfit, const std::optional<Value>& position,
                                                 const Value& sourceOrder) {
  QString id = trimmedText(sourceOrder, "clientAlgoId");
  if (id.isEmpty()) id = trimmedText(sourceOrder, "clientOrderId");
  if (id.isEmpty() && position) id = trimmedText(*position, isTakeProfit ? "tpClientAlgoId" : "slClientAlgoId");
  if (!id.isEmpty()) return id;
  return freshBinanceTpSlClientId(isTakeProfit, QString());
}

// Builds the id from the clock in milliseconds. If that equals the standing id, the stamp goes up
// by one: with a standing stamp of 1000 at time 1000 the new id carries 1001. Two open orders must
// not share a client id.
QString BinanceModifyPaths::freshBinanceTpSlClientId(bool isTakeProfit, const QString& standing) {
  const QString suffix = isTakeProfit ? QStringLiteral("_tp") : QStringLiteral("_sl");
  qint64 stamp = clock().nowMs();
  QString id = QStringLiteral("jv_tpsl_drag_") + QString::number(stamp) + suffix;
  if (id == standing.trimmed()) id = QStringLiteral("jv_tpsl_drag_") + QString::number(++stamp) + suffix;
  return id;
}

// The source order is itself a closing order, so its side is used unchanged. A position's side has
// to be reversed: LONG closes with a sell, SHORT with a buy. When nothing tells the side, sell is
// the default.
OrderSide BinanceModifyPaths::resolveBinanceTpSlCloseSide(const std::optional<Value>& position, const Value& sourceOrder) {
  const QString side = upperText(sourceOrder, "side");
  if (side == QLatin1String("BUY")) return OrderSide::buy;
  if (side == QLatin1String("SELL")) return OrderSide::sell;
  if (!position) return OrderSide::sell;
  const QString positionSide = upperText(*position, "positionSide");
  if (positionSide == QLatin1String("LONG")) return OrderSide::sell;
  if (positionSide == QLatin1String("SHORT")) return OrderSide::buy;
  return upperText(*position, "side") == QLatin1String("SELL") ? OrderSide::buy : OrderSide::sell;
}

// True when the target itself is still listed, and also when another protective order of the same
// kind stands on that side. A blank side key drops the side test, so either side then counts.
bool BinanceModifyPaths::isBinanceTargetTpSlOrderStillOpen(const QString& accountKey, bool isTakeProfit,
                                                     const QString& sideKey, const QString& symbol,
                                                     const Value& target) const {
  const QString wanted = symbol.trimmed().toUpper();
  if (wanted.isEmpty()) return false;
  QSet<QString> tokens;
  for (const char* key : {"algoId", "orderId", "clientAlgoId", "clientOrderId"}) {
    const QString id = trimmedText(target, key);
    if (!id.isEmpty()) tokens.insert(id);
  }
  for (const Value& row : port_.rows(OrderRowList::futuresOpenOrders).items()) {
    if (trimmedText(row, "accountKey") != accountKey || !isBinanceRow(row) || upperText(row, "symbol") != wanted) {
      continue;
    }
    // Checked ahead of the side, so an order known by its id counts even if its side reads
    // differently.
    if (carriesAnyToken(row, tokens)) return true;
    if (!sideKey.isEmpty() && resolveBinanceTpSlBindingSideKey(row) != sideKey) continue;
    if (isProtective(row, isTakeProfit)) return true;
  }
  return false;
}

// Entry point for a line that belongs to an order. The row only seeds the search; what gets
// replaced is the protective order found from it, and the position is then looked up from that
// order and may be absent.
QCoro::Task<OrderResult> BinanceModifyPaths::modifyBinanceOpenOrderTpSlByAccountKey(Value account, QString accountKey,
                                                                              bool isTakeProfit, Value row,
                                                                              QString symbol, double newPrice) {
  const std::optional<Value> source = resolveBinanceTpSlSourceOrder(accountKey, isTakeProfit, symbol, std::nullopt, row);
  if (!source) {
    // With no protective order listed, the leg may still be waiting in the pending record. Only
    // when that has nothing to update either is the move reported as not found.
    if (std::optional<OrderResult> pending =
            port_.updatePendingTriggeredTpSlOfOrder(account, accountKey, isTakeProfit, row, newPrice)) {
      co_return std::move(*pending);
    }
    co_return OrderResult::fail(tr(QStringLiteral("not_found_modifiable_tp_sl_order")), trimmedText(account, "platform"),
                                QStringLiteral("binance-open-order-tpsl-target-missing"));
  }
  const QSet<QString> keys = sourceKeysBeyond(accountKey, *source, row);
  // Declared outside the condition so that the ticket lives in the coroutine frame and lasts until
  // the replacement has finished. A failed begin means that another move holds one of these keys,
  // and this one stops before touching the order.
  std::optional<OrderMoveGuard::Ticket> ticket;
  if (!keys.isEmpty() && !(ticket = port_.moveGuard().tryBegin(keys))) co_return port_.moveInProgress(trimmedText(account, "platform"));
  const std::optional<Value> position = resolveBinancePositionForTpSlOrder(accountKey, *source, symbol);
  QCoro::Task<OrderResult> replace = replaceBinanceTpSlProtectiveOrderByAccountKey(
      account, accountKey, *source, position, isTakeProfit, newPrice, QStringLiteral("open-order"), *source, symbol);
  co_return co_await std::move(replace);
}

// Same course as for an order line, but the position is the seed: its recorded leg ids, side and
// inline price lead to the protective order, and the pending record is searched by position.
QCoro::Task<OrderResult> BinanceModifyPaths::modifyBinancePositionTpSlByAccountKey(Value account, QString accountKey,
                                                                             bool isTakeProfit, Value position,
                                                                             QString symbol, double newPrice) {
  const std::optional<Value> source = resolveBinanceTpSlSourceOrder(accountKey, isTakeProfit, symbol, position, std::nullopt);
  if (!source) {
    if (std::optional<OrderResult> pending =
            port_.updatePendingTriggeredTpSlOfPosition(account, accountKey, isTakeProfit, position, newPrice)) {
      co_return std::move(*pending);
    }
    co_return OrderResult::fail(tr(QStringLiteral("not_found_modifiable_tp_sl_order")), trimmedText(account, "platform"),
                                QStringLiteral("binance-position-tpsl-target-missing"));
  }
  // A drag of the order's own line may already hold these keys, in which case this move is turned
  // away.
  const QSet<QString> keys = sourceKeysBeyond(accountKey, *source, position);
  std::optional<OrderMoveGuard::Ticket> ticket;
  if (!keys.isEmpty() && !(ticket = port_.moveGuard().tryBegin(keys))) co_return port_.moveInProgress(trimmedText(account, "platform"));
  QCoro::Task<OrderResult> replace = replaceBinanceTpSlProtectiveOrderByAccountKey(
      account, accountKey, *source, position, isTakeProfit, newPrice, QStringLiteral("position"), *source, symbol);
  co_return co_await std::move(replace);
}

// Checks the move, builds the replacement, then takes one of two roads: reduce-only legs are
// placed before the old one is cancelled, while a close-position stop is cancelled first and put
// back if the new one is refused. Cues and local rows are touched only after a successful
// placement, so an earlier return leaves them showing the old price.
QCoro::Task<OrderResult> BinanceModifyPaths::replaceBinanceTpSlProtectiveOrderByAccountKey(
    Value account, QString accountKey, Value cueOrder, std::optional<Value> position, bool isTakeProfit,
    double newPrice, QString kind, Value sourceOrder, QString symbol) {
  const QString platform = trimmedText(account, "platform");
  const QString tag = QStringLiteral("[TradeLine][modify-tpsl][binance-") + kind + QLatin1Char(']');
  // Used for the log and for the still-open test after a failed cancel; the request gets its own
  // position side below.
  const QString sideKey = position ? positionSideKey(*position) : resolveBinanceTpSlBindingSideKey(sourceOrder);
  debugPrint(tag + QStringLiteral("[start] accountKey=") + accountKey + QStringLiteral(" symbol=") + symbol +
             QStringLiteral(" isTakeProfit=") + flag(isTakeProfit) + QStringLiteral(" newPrice=") +
             num::formatDouble(newPrice) + QStringLiteral(" sideKey=") + sideKey + QStringLiteral(" algoId=") +
             trimmedText(sourceOrder, "algoId") + QStringLiteral(" clientAlgoId=") +
             trimmedText(sourceOrder, "clientAlgoId") + QStringLiteral(" orderId=") + trimmedText(sourceOrder, "orderId") +
             QStringLiteral(" clientOrderId=") + trimmedText(sourceOrder, "clientOrderId") +
             QStringLiteral(" takeProfitPrice=") + OrderRows::text(sourceOrder.value(QStringLiteral("takeProfitPrice"))) +
             QStringLiteral(" stopLossPrice=") + OrderRows::text(sourceOrder.value(QStringLiteral("stopLossPrice"))) +
             QStringLiteral(" type=") + OrderRows::text(sourceOrder.value(QStringLiteral("type"))) +
             QStringLiteral(" isAlgo=") + flag(OrderRows::isTrueFlag(sourceOrder.value(QStringLiteral("isAlgo")))));

  // Everything that can refuse the move is settled before the cancel, so a
  // refusal never leaves the position unprotected.
  double quantity = numberOf(sourceOrder, "baseQty");
  // The request is sent in base units, so the order's base size comes first, then the position's
  // size, and the order's plain qty last. An order without baseQty on a position of 0.5 is
  // replaced with 0.5, whatever its qty says.
  if (!(quantity > 0) && position) quantity = numberOf(*position, "qty");
  if (!(quantity > 0)) quantity = numberOf(sourceOrder, "qty");
  // Refuses NaN and infinity as well as zero and negative sizes, while the old order is still
  // untouched.
  if (!std::isfinite(quantity) || !(quantity > 0)) {
    co_return OrderResult::fail(tr(QStringLiteral("platform_tpsl_qty_invalid_cannot_modify"),
                                   {{QStringLiteral("platform"), platform}}),
                                platform, QStringLiteral("binance-tpsl-qty-invalid"));
  }
  const OrderSide closeSide = resolveBinanceTpSlCloseSide(position, sourceOrder);
  // The order's own value comes first. If both are blank, the field is left out of the request
  // altogether.
  QString positionSide = trimmedText(sourceOrder, "positionSide");
  if (positionSide.isEmpty() && position) positionSide = trimmedText(*position, "positionSide");
  QString mode;
  if (position) mode = OrderRows::firstText(*position, {"productType", "mode"});
  if (mode.isEmpty()) mode = OrderRows::firstText(sourceOrder, {"productType", "mode"});
  const QString clientId = resolveBinanceTpSlClientId(isTakeProfit, position, sourceOrder);
  // Any one of the three marks is enough. It decides where the client id travels: under
  // clientAlgoId in the extra fields for an algo order, otherwise as the request's clientOrderId,
  // never in both.
  const bool useAlgoIdentity = OrderRows::isTrueFlag(sourceOrder.value(QStringLiteral("isAlgo"))) ||
                               !trimmedText(sourceOrder, "algoId").isEmpty() ||
                               !trimmedText(sourceOrder, "clientAlgoId").isEmpty();
  // Takes the first finite, positive value in the order listed. With currentPrice 0 and markPrice
  // 64000 it is 64000; the target price comes last, as a stand-by when neither position nor order
  // offers one.
  std::optional<double> referencePrice;
  {
    std::vector<double> references;
    if (position) {
      for (const char* key : {"currentPrice", "markPrice", "openAvgPrice"}) references.push_back(numberOf(*position, key));
    }
    references.push_back(numberOf(sourceOrder, "price"));
    references.push_back(newPrice);
    for (const double value : references) {
      if (std::isfinite(value) && value > 0) {
        referencePrice = value;
        break;
      }
    }
  }
  // A close-position stop closes whatever the position holds when it fires;
  // its replacement must do the same, not close a fixed size.
  const bool closePosition = OrderRows::isTrueFlag(sourceOrder.value(QStringLiteral("closePosition")));
  // The request's type is marketStopLoss for both kinds, so this field is what tells a take profit
  // from a stop.
  Value extra = Value::object({{QStringLiteral("algoOrderType"), isTakeProfit ? QStringLiteral("TAKE_PROFIT_MARKET")
                                                                               : QStringLiteral("STOP_MARKET")}});
  if (!positionSide.isEmpty()) extra.insert(QStringLiteral("positionSide"), positionSide);
  if (useAlgoIdentity) extra.insert(QStringLiteral("clientAlgoId"), clientId);
  if (closePosition) extra.insert(QStringLiteral("closePosition"), true);
  // As built here, the request carries the standing order's client id where there is one. That
  // suits the cancel-first road; the place-first road must replace it before sending.
  OrderRequest request{.platform = platform,
                       .symbol = symbol,
                       .marketType = OrderMarketType::futures,
                       .side = closeSide,
                       .type = OrderTypeKind::marketStopLoss,
                       .quantity = quantity,
                       .quantityUnit = OrderQuantityUnit::base,
                       .referencePrice = referencePrice,
                       .triggerPrice = newPrice,
                       .reduceOnly = true,
                       .clientOrderId = useAlgoIdentity ? std::nullopt : std::optional<QString>(clientId),
                       .mode = mode.isEmpty() ? std::nullopt : std::optional<QString>(mode),
                       .extra = extra};
  // The road's own checks of the replacement run before the cancel, so a
  // request it would refuse never costs the standing order.
  OrderRequest checked = request;
  // The check is given a copy, so anything it fills in or changes does not reach the request that
  // is sent later.
  if (std::optional<OrderResult> refused = port_.prepareOrderRequest(port_.toOrderAccount(accountKey, account), checked)) {
    co_return std::move(*refused);
  }

  // The cancel options are set on a copy, because the source order is read again below for its
  // client id and its old trigger.
  Value cancelRow = sourceOrder.shallowCopy();
  cancelRow.insert(QStringLiteral("platform"), QStringLiteral("Binance"));
  cancelRow.insert(QStringLiteral("symbol"), symbol);
  cancelRow.insert(QStringLiteral("disableGroupedCancel"), true);
  cancelRow.insert(QStringLiteral("suppressTradeLineCancelOverride"), true);
  const QString submitLine =
      tag + QStringLiteral("[submit] accountKey=") + accountKey + QStringLiteral(" symbol=") + symbol +
      QStringLiteral(" isTakeProfit=") + flag(isTakeProfit) + QStringLiteral(" qty=") + num::formatDouble(quantity) +
      QStringLiteral(" closeSide=") + (closeSide == OrderSide::buy ? QStringLiteral("BUY") : QStringLiteral("SELL")) +
      QStringLiteral(" useAlgoIdentity=") + flag(useAlgoIdentity) + QStringLiteral(" positionSide=") + positionSide +
      QStringLiteral(" mode=") + mode + QStringLiteral(" closePosition=") + flag(closePosition) +
      QStringLiteral(" reference=") + priceOrNone(referencePrice);
  // Captures the tag by reference, which holds across the awaits because both live in the
  // coroutine frame.
  const auto logResult = [&tag](const OrderResult& result) {
    debugPrint(tag + QStringLiteral("[result] success=") + flag(result.success) + QStringLiteral(" message=") +
               result.message.value_or(QString()) + QStringLiteral(" requestId=") + result.requestId);
  };
  // An order under the cancelled one's client id, which the cancel marked
  // as gone: without this it would stay hidden.
  const auto unhide = [&] {
    // The one id is given under both names, so the entry is described alike whether the order is
    // an algo order or a plain one.
    port_.clearRecentSuppressedOpenOrder(accountKey, Value::object({{QStringLiteral("symbol"), symbol},
                                                              {QStringLiteral("platform"), QStringLiteral("Binance")},
                                                              {QStringLiteral("clientAlgoId"), clientId},
                                                              {QStringLiteral("clientOrderId"), clientId}}));
  };
  // Taken before the first await and tested after every one, since the service may close in
  // between.
  const LifetimeGuard guard = port_.lifetimeGuard();
  OrderResult submit;
  if (!closePosition) {
    // Reduce-only legs may stand side by side: the new one is placed under
    // a fresh client id before the old one goes.
    QString standing = OrderRows::firstText(sourceOrder, {"clientAlgoId", "clientOrderId"});
    // The standing id is needed only so that the fresh one is sure to differ from it.
    if (standing.isEmpty() && position) standing = trimmedText(*position, isTakeProfit ? "tpClientAlgoId" : "slClientAlgoId");
    const QString freshId = freshBinanceTpSlClientId(isTakeProfit, standing);
    if (useAlgoIdentity) {
      // Overwrites the standing id put there when the request was built; sent unchanged, it would
      // clash with the order that is still open.
      request.extra.insert(QStringLiteral("clientAlgoId"), freshId);
    } else {
      request.clientOrderId = freshId;
    }
    debugPrint(submitLine + QStringLiteral(" clientId=") + freshId + QStringLiteral(" placeFirst=true"));
    QCoro::Task<OrderResult> swapping = port_.placeLegThenCancelOld(accountKey, cancelRow, request, isTakeProfit);
    submit = co_await std::move(swapping);
    if (!guard) co_return submit;
    logResult(submit);
    // A failed swap ends here, before any cue or local row takes the new price.
    if (!submit.success) co_return submit;
  } else {
    // Binance holds one close-position stop per side and kind (-4130): the
    // old one goes first, and a refused placement puts it back as it was.
    QCoro::Task<OrderResult> cancelTask = port_.cancelFuturesOrderByAccountKey(accountKey, cancelRow);
    const OrderResult cancel = co_await std::move(cancelTask);
    if (!guard) {
      // The service closed meanwhile: a cancelled order is not reported as moved.
      co_return port_.cancelOutcomeAfterClose(cancel, platform);
    }
    if (!cancel.success) {
      // The old order may still protect the position, or its fate is unknown:
      // a second protective order is never placed beside it.
      const bool stillOpen = isBinanceTargetTpSlOrderStillOpen(accountKey, isTakeProfit, sideKey, symbol, cancelRow);
      debugPrint(tag + QStringLiteral("[cancel] success=false stillOpen=") + flag(stillOpen) +
                 QStringLiteral(" message=") + cancel.message.value_or(QString()));
      // The failure is returned whether or not the order is still listed; the lookup above serves
      // the log only.
      co_return cancel;
    }
    debugPrint(submitLine + QStringLiteral(" clientId=") + clientId);
    QCoro::Task<OrderResult> submitTask = port_.submitOrderByAccountKey(accountKey, request);
    submit = co_await std::move(submitTask);
    // Once the service has closed, the outcome is handed back as it is and the local updates are
    // skipped, even after a success.
    if (!guard) co_return submit;
    logResult(submit);
    if (!submit.success) {
      // Looks for the old trigger in the inline price, then stopPrice, then triggerPrice: an
      // inline price of 0 with stopPrice 95 restores at 95.
      double oldPrice = inlinePrice(sourceOrder, isTakeProfit);
      for (const char* key : {"stopPrice", "triggerPrice"}) {
        if (!(oldPrice > 0)) oldPrice = numberOf(sourceOrder, key);
      }
      // Without a usable old trigger there is nothing to restore from, so the result must say that
      // the order is gone and was not replaced.
      if (!std::isfinite(oldPrice) || !(oldPrice > 0)) co_return port_.cancelledNotReplaced(accountKey, true, submit);
      // Differs from the refused request in the trigger alone; side, size, close-position flag and
      // client id stay the same.
      OrderRequest restore = request;
      restore.triggerPrice = oldPrice;
      debugPrint(tag + QStringLiteral("[restore] clientId=") + clientId + QStringLiteral(" trigger=") +
                 num::formatDouble(oldPrice));
      QCoro::Task<OrderResult> restoring = port_.submitOrderByAccountKey(accountKey, restore);
      const OrderResult restored = co_await std::move(restoring);
      if (!guard) co_return submit;
      // Both placements failed, so the position is left without this leg. The first refusal is
      // passed on as the reason, not the second.
      if (!restored.success) co_return port_.cancelledNotReplaced(accountKey, true, submit);
      // The old leg stands again; the refusal is what the trader is told.
      unhide();
      // The restored order is a new one to the exchange, with a server id that the local rows do
      // not know yet, hence the scheduled refresh.
      port_.markLatestWsOpenOrderUpdate(accountKey, clock().nowMs());
      port_.wsScheduleFuturesOpenOrdersRefresh(accountKey, true);
      co_return submit;
    }
    // The replacement keeps the cancelled order's client id.
    if (!clientId.isEmpty()) unhide();
  }

  // Exactly one of the two is filled, so the updates below carry a price for the moved leg only.
  const std::optional<double> takeProfit = isTakeProfit ? std::optional<double>(newPrice) : std::nullopt;
  const std::optional<double> stopLoss = isTakeProfit ? std::nullopt : std::optional<double>(newPrice);
  // The new price is both remembered as a cue and written into the rows at once, so the line
  // stands at its target before the exchange reports the order.
  port_.rememberPendingOrderTpSlCue(accountKey, isTakeProfit, cueOrder, newPrice);
  port_.optimisticallyUpdateFuturesOpenOrderTpSl(accountKey, cueOrder, stopLoss, takeProfit);
  // The same leg can be drawn on the position's line as well, so that gets the same treatment. An
  // order line without a matching position skips it.
  if (position) {
    port_.rememberPendingPositionTpSlCue(accountKey, isTakeProfit, *position, newPrice);
    port_.optimisticallyUpdateFuturesPositionTpSl(accountKey, *position, stopLoss, takeProfit);
  }
  // A snapshot within the next seconds merges instead of dropping the new
  // order the exchange may not list yet.
  port_.markLatestWsOpenOrderUpdate(accountKey, clock().nowMs());
  co_return submit;
}

}  // namespace kw
