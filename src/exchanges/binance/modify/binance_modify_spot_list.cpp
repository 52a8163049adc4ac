// The take profit and stop loss of a Binance spot order list.
// Nothing of a list is amended in place: the list is cancelled and placed
// again for what is still open, under a fresh group id.
#include "common/i18n/translation.h"
#include "common/models/order_rows.h"
#include "exchanges/binance/modify/binance_modify_paths.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "services/platform/rows/order_answer.h"
#include "services/platform/rows/order_move_guard.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "services/platform/rows/tpsl_leg_move.h"
#include "services/platform/rows/trade_line_rule_support.h"
#include "services/settings/config_service.h"

#include <QRegularExpression>

#include <cmath>

namespace kw {

namespace {

// What follows this prefix in a group key serves as a fallback list id: "binance:spot:list:123"
// yields "123".
const QString kListGroupPrefix = QStringLiteral("binance:spot:list:");

// Ids and types are read through this trim, so padding in a stored row cannot break a comparison,
// and a blank value reads as empty, which the callers treat as absent.
QString trimmedText(const Value& row, const char* key) {
  return OrderRows::text(row.value(literalKey(key))).trimmed();
}

QString upperSymbol(const Value& row) { return trimmedText(row, "symbol").toUpper(); }

// Upper case, because the type tests below compare against upper-case names such as "TAKE_PROFIT".
QString typeOf(const Value& row) { return trimmedText(row, "type").toUpper(); }

// Identifies a row when members are merged and when the working order is told apart from its legs.
// Without a resolved key it joins symbol, order id and client id, for example
// "BTCUSDT|42|abc_17_tp".
QString memberKey(const Value& row) {
  const QString key = OrderRows::resolveOrderKey(row);
  if (!key.isEmpty()) return key;
  return QStringList{upperSymbol(row), trimmedText(row, "orderId"), trimmedText(row, "clientOrderId")}.join(u'|');
}

// Accepts 1 to 20 digits. Binance gives an order outside any list the id -1, which fails here
// because of its minus sign, so such a row never supplies an id to cancel by.
bool isListId(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,20}$"));
  return pattern.match(text).hasMatch();
}

// Accepts 1 to 36 letters, digits, hyphens or underscores. A digits-only text passes this test as
// well as isListId, so the caller has to decide which kind of id it is.
bool isListClientId(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9\\-_]{1,36}$"));
  return pattern.match(text).hasMatch();
}

// A leg priced on the working order's far side: above it for a take profit
// of a buy, below it for its stop loss; the other way for a sell.
double resolveLegPrice(const ValueList& members, const Value& main, bool isTakeProfit) {
  const QString side = trimmedText(main, "side").toUpper();
  // Only the fallback for plain limit legs needs this price; when it is not positive, a leg can be
  // recognised by its type alone.
  const double mainPrice = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(main);
  const QString mainKey = memberKey(main);
  for (const Value& member : members) {
    // The working order is skipped because its own row may carry takeProfitPrice or stopLossPrice,
    // and it would then be taken for one of its legs.
    if (memberKey(member) == mainKey) continue;
    const double price = BinanceModifyPaths::firstPositiveBinanceSpotOrderListPrice(member);
    if (!(price > 0)) continue;
    const QString type = typeOf(member);
    // A type that names its purpose settles the matter, whatever its price. The first matching
    // member in list order wins.
    if (isTakeProfit ? type.contains(QLatin1String("TAKE_PROFIT"))
                     : (type.startsWith(QLatin1String("STOP")) || type.contains(QLatin1String("STOP_LOSS")))) {
      return price;
    }
    // A plain limit leg does not say what it is for, so its price decides. With a BUY at 100, a
    // LIMIT_MAKER at 110 is the take profit and one at 95 the stop loss; with a SELL at 100 the
    // two swap. A leg priced exactly at the working order matches neither.
    if ((type == QLatin1String("LIMIT_MAKER") || type == QLatin1String("LIMIT")) && mainPrice > 0 && !side.isEmpty()) {
      const bool above = price > mainPrice;
      const bool below = price < mainPrice;
      const bool buy = side == QLatin1String("BUY");
      if (isTakeProfit ? (buy ? above : below) : (buy ? below : above)) return price;
    }
  }
  return 0;
}

}  // namespace

// Gathers the rows that belong to the same list as row: first row itself, then its grouped orders,
// then the account's open spot orders. One shared id is enough to join, since a row may lack some
// of them. The symbol must match in every case, for the given row too.
ValueList BinanceModifyPaths::collectBinanceSpotOrderListMembersForModify(const QString& accountKey, const Value& row,
                                                                    const QString& symbol) const {
  const QString wanted = symbol.trimmed().toUpper();
  const QString listId = trimmedText(row, "orderListId");
  const QString listClientId = trimmedText(row, "listClientOrderId");
  const QString groupKey = trimmedText(row, "groupKey");
  // With a listClientOrderId of "abc_17_list" the base is "abc_17". A leg that has only the
  // clientOrderId "abc_17_tp" reduces to the same base and so still joins.
  const QString base = resolveBinanceSpotOrderListBaseGroupId(row);
  std::vector<QString> order;
  QHash<QString, Value> byKey;
  const auto consider = [&](const Value& candidate) {
    if (!candidate.isMap() || upperSymbol(candidate) != wanted) return;
    const QString candidateBase = resolveBinanceSpotOrderListBaseGroupId(candidate);
    const bool joins = (!listId.isEmpty() && trimmedText(candidate, "orderListId") == listId) ||
                       (!listClientId.isEmpty() && trimmedText(candidate, "listClientOrderId") == listClientId) ||
                       (!groupKey.isEmpty() && trimmedText(candidate, "groupKey") == groupKey) ||
                       (!base.isEmpty() && !candidateBase.isEmpty() && candidateBase == base) ||
                       (!base.isEmpty() && trimmedText(candidate, "clientOrderId").startsWith(base));
    if (!joins) return;
    const QString key = memberKey(candidate);
    // A key seen again keeps its first position but takes the later content. The open orders are
    // read last, so their version of an order replaces the one carried inside row.
    if (!byKey.contains(key)) order.push_back(key);
    byKey.insert(key, candidate.shallowCopy());
  };
  consider(row);
  for (const Value& member : OrderRows::groupedOrdersOf(row)) consider(member);
  for (const Value& listed : port_.rows(OrderRowList::spotOpenOrders).items()) {
    // The open order list is filtered by account here, because consider compares only symbols and
    // ids.
    if (trimmedText(listed, "accountKey") == accountKey) consider(listed);
  }
  ValueList members;
  members.reserve(order.size());
  for (const QString& key : order) members.push_back(byKey.value(key));
  return members;
}

// Returns a copy of the working order that carries all a rebuild needs: both leg prices and the
// members. The input row is not changed.
Value BinanceModifyPaths::buildResolvedBinanceSpotMainOrder(const Value& main, const ValueList& members) {
  Value resolved = main.shallowCopy();
  const double takeProfit = resolveBinanceSpotOrderListTakeProfitPrice(members, main);
  const double stopLoss = resolveBinanceSpotOrderListStopLossPrice(members, main);
  // Each leg price is written under both of its names so that the two agree. When no leg was
  // found, nothing is written and a price already on the row stays.
  if (takeProfit > 0) {
    resolved.insert(QStringLiteral("takeProfitPrice"), takeProfit);
    resolved.insert(QStringLiteral("tp"), takeProfit);
  }
  if (stopLoss > 0) {
    resolved.insert(QStringLiteral("stopLossPrice"), stopLoss);
    resolved.insert(QStringLiteral("sl"), stopLoss);
  }
  const QString groupKey = trimmedText(main, "groupKey");
  if (!groupKey.isEmpty()) resolved.insert(QStringLiteral("groupKey"), groupKey);
  resolved.insert(QStringLiteral("groupedOrders"), Value(members));
  resolved.insert(QStringLiteral("groupedOrderCount"), static_cast<qint64>(members.size()));
  resolved.insert(QStringLiteral("binanceSpotOrderList"), true);
  return resolved;
}

// Picks the working order in three steps: by client id, by type, and at last the given row itself,
// so a result comes back even when no member was collected.
Value BinanceModifyPaths::resolveBinanceSpotMainOrderForModify(const QString& accountKey, const Value& row,
                                                         const QString& symbol) const {
  const ValueList members = collectBinanceSpotOrderListMembersForModify(accountKey, row, symbol);
  const Value* main = nullptr;
  for (const Value& member : members) {
    // The client id is tried first because it is the surer sign: a LIMIT_MAKER take profit leg has
    // neither STOP nor TAKE_PROFIT in its type and could pass the type test below.
    if (trimmedText(member, "clientOrderId").toLower().endsWith(QLatin1String("main"))) {
      main = &member;
      break;
    }
  }
  if (!main) {
    for (const Value& member : members) {
      const QString type = typeOf(member);
      if (!type.contains(QLatin1String("STOP")) && !type.contains(QLatin1String("TAKE_PROFIT"))) {
        main = &member;
        break;
      }
    }
  }
  // main points into members, so members has to outlive this call; the row built from it holds its
  // own copy.
  return buildResolvedBinanceSpotMainOrder(main ? *main : row.shallowCopy(), members);
}

double BinanceModifyPaths::resolveBinanceSpotOrderListTakeProfitPrice(const ValueList& members, const Value& main) {
  return resolveLegPrice(members, main, true);
}

double BinanceModifyPaths::resolveBinanceSpotOrderListStopLossPrice(const ValueList& members, const Value& main) {
  return resolveLegPrice(members, main, false);
}

// Takes the first usable price in this key order, triggers before the plain price. A stop-limit
// leg with stopPrice 95 and price 94.5 gives 95, the level that fires it. Zero, negative and
// non-finite values are passed over, and 0 means that none was found.
double BinanceModifyPaths::firstPositiveBinanceSpotOrderListPrice(const Value& row) {
  for (const char* key : {"takeProfitPrice", "stopLossPrice", "tp", "sl", "tpTriggerPx", "slTriggerPx", "triggerPrice",
                          "stopPrice", "price"}) {
    const double value = OrderRows::toDouble(row.value(literalKey(key)));
    if (std::isfinite(value) && value > 0) return value;
  }
  return 0;
}

// Cuts the role ending off a client id to get the part the list's orders share: "abc_17_list" and
// "abc_17_main" both give "abc_17". The list's own client id is preferred, and the fixed text at
// the end serves rows that have neither id.
QString BinanceModifyPaths::resolveBinanceSpotOrderListBaseGroupId(const Value& row) {
  static const QRegularExpression listEnding(QStringLiteral("_list$"));
  static const QRegularExpression legEnding(QStringLiteral("_(main|tp|sl)$"));
  QString listClientId = trimmedText(row, "listClientOrderId");
  if (!listClientId.isEmpty()) return listClientId.remove(listEnding);
  QString clientId = trimmedText(row, "clientOrderId");
  if (!clientId.isEmpty()) return clientId.remove(legEnding);
  return QStringLiteral("jv_binance_spot_order_list");
}

double BinanceModifyPaths::resolveBinanceSpotMainOrderRemainingQty(const Value& main) {
  const double quantity = OrderRows::toDouble(main.value(QStringLiteral("qty")));
  if (!std::isfinite(quantity) || !(quantity > 0)) return 0;
  double filled = OrderRows::toDouble(main.value(QStringLiteral("executedQty")));
  // filledQty is read only when executedQty is missing, zero or not a number.
  if (!(filled > 0)) filled = OrderRows::toDouble(main.value(QStringLiteral("filledQty")));
  if (!std::isfinite(filled) || !(filled > 0)) return quantity;
  // A working order that filled wholly has nothing left to place again.
  return quantity - filled > 1e-12 ? quantity - filled : 0;
}

// SELL and the short-side tags give a sell; any other text, an empty one included, gives a buy.
OrderSide BinanceModifyPaths::resolveBinanceSpotOrderSide(const Value& side) {
  const QString text = OrderRows::text(side).trimmed().toUpper();
  if (text == QLatin1String("SELL") || TradeLineRuleSupport::isShortSideTag(text)) return OrderSide::sell;
  return OrderSide::buy;
}

// Moves one leg by rebuilding the whole list. The working order is resolved first, because the
// list has to be placed again with both legs and the dragged row alone may know only its own
// price.
QCoro::Task<OrderResult> BinanceModifyPaths::modifyBinanceSpotOpenOrderTpSlByAccountKey(Value account, QString accountKey,
                                                                                  bool isTakeProfit, Value row,
                                                                                  QString symbol, double newPrice) {
  const Value main = resolveBinanceSpotMainOrderForModify(accountKey, row, symbol);
  const TpSlLegMove legs = TpSlLegMove::of(main, isTakeProfit, newPrice);
  traceTpSlStart(
      QStringLiteral("[TradeLine][modify-tpsl][binance-spot-open-order]"), accountKey, symbol, isTakeProfit,
      QStringLiteral(" orderListId=") + trimmedText(main, "orderListId") + QStringLiteral(" listClientOrderId=") +
          trimmedText(main, "listClientOrderId") + QStringLiteral(" orderId=") + trimmedText(main, "orderId") +
          QStringLiteral(" clientOrderId=") + trimmedText(main, "clientOrderId") + QStringLiteral(" price=") +
          num::formatDouble(OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(main)) + legs.trace());
  // No order price is passed, so the new list keeps the working order's present price.
  QCoro::Task<OrderResult> replace =
      replaceBinanceSpotOrderListByAccountKey(account, accountKey, main, symbol, legs.stopLoss, legs.takeProfit);
  const OrderResult result = co_await std::move(replace);
  traceTpSlSubmit(QStringLiteral("[TradeLine][modify-tpsl][binance-spot-open-order]"), result);
  co_return result;
}

// Sets both legs from the given numbers. Leg prices found on the standing list are not carried
// over, so a caller who wants to keep one has to pass it again.
QCoro::Task<OrderResult> BinanceModifyPaths::updateBinanceSpotOpenOrderTpSlByAccountKey(QString accountKey, Value row,
                                                                                  QString symbol, double stopLoss,
                                                                                  double takeProfit) {
  const std::optional<Value> account = port_.findAccount(accountKey);
  if (!account) {
    co_return OrderResult::fail(tr(QStringLiteral("account_not_found")), QString(), QStringLiteral("account-not-found"));
  }
  // The ticket is a local of this coroutine and so is held until the replacement has answered. A
  // second change of the same order meanwhile gets the in-progress answer instead of starting
  // another cancel.
  const std::optional<OrderMoveGuard::Ticket> ticket = port_.moveGuard().tryBegin(OrderMoveGuard::keysOf(accountKey, row));
  if (!ticket) co_return port_.moveInProgress(trimmedText(*account, "platform"));
  const Value main = resolveBinanceSpotMainOrderForModify(accountKey, row, symbol);
  QCoro::Task<OrderResult> replace =
      replaceBinanceSpotOrderListByAccountKey(*account, accountKey, main, symbol, stopLoss, takeProfit);
  co_return co_await std::move(replace);
}

// Works in a fixed order: find the list's id, check and build the new order, cancel the old list,
// submit the new one, then drop the old rows. Each failure up to and including the cancel returns
// before anything new is placed.
QCoro::Task<OrderResult> BinanceModifyPaths::replaceBinanceSpotOrderListByAccountKey(Value account, QString accountKey,
                                                                               Value mainOrder, QString symbol,
                                                                               double stopLoss, double takeProfit,
                                                                               std::optional<double> orderPrice) {
  const QString platform = trimmedText(account, "platform");
  symbol = symbol.trimmed().toUpper();
  const QString base = resolveBinanceSpotOrderListBaseGroupId(mainOrder);
  const QString rawListId = trimmedText(mainOrder, "orderListId");
  const QString rawListClientId = trimmedText(mainOrder, "listClientOrderId");
  const QString groupKey = trimmedText(mainOrder, "groupKey");
  // Empty when the group key lacks the prefix, which switches off the matches and fallbacks that
  // use it.
  const QString derivedId = groupKey.startsWith(kListGroupPrefix) ? groupKey.mid(kListGroupPrefix.size()) : QString();

  // The working order comes first, so its own ids win over those of the other rows. The rows are
  // not made unique: one order can be here as a group member and again as a listed row, and the
  // logged lookupRows counts both.
  ValueList lookup{mainOrder.shallowCopy()};
  for (const Value& member : OrderRows::groupedOrdersOf(mainOrder)) lookup.push_back(member);
  for (const Value& listed : port_.rows(OrderRowList::spotOpenOrders).items()) {
    if (trimmedText(listed, "accountKey") != accountKey) continue;
    QString listedSymbol = upperSymbol(listed);
    // Some rows may carry their symbol only as rawSymbol; without this fallback they would be left
    // out of the lookup and of the clean-up at the end.
    if (listedSymbol.isEmpty()) listedSymbol = trimmedText(listed, "rawSymbol").toUpper();
    if (listedSymbol != symbol) continue;
    const QString id = trimmedText(listed, "orderListId");
    const QString clientId = trimmedText(listed, "listClientOrderId");
    const bool shares = (!rawListId.isEmpty() && id == rawListId) ||
                        (!rawListClientId.isEmpty() && clientId == rawListClientId) ||
                        (!groupKey.isEmpty() && trimmedText(listed, "groupKey") == groupKey) ||
                        (!derivedId.isEmpty() && (id == derivedId || clientId == derivedId)) ||
                        (!base.isEmpty() && resolveBinanceSpotOrderListBaseGroupId(listed) == base);
    // Copied, since the clean-up uses these rows after two waits, during which the open order list
    // may change.
    if (shares) lookup.push_back(listed.shallowCopy());
  }
  QString listId;
  // Takes the first well-formed id rather than the first non-empty one, so a row that still shows
  // -1 does not hide the real id on a sibling.
  for (const Value& candidate : lookup) {
    if (isListId(trimmedText(candidate, "orderListId"))) {
      listId = trimmedText(candidate, "orderListId");
      break;
    }
  }
  if (listId.isEmpty() && isListId(rawListId)) listId = rawListId;
  // Last resort for the numeric id: the tail of the group key, if it consists of digits.
  if (listId.isEmpty() && isListId(derivedId)) listId = derivedId;
  QString listClientId;
  for (const Value& candidate : lookup) {
    if (isListClientId(trimmedText(candidate, "listClientOrderId"))) {
      listClientId = trimmedText(candidate, "listClientOrderId");
      break;
    }
  }
  if (listClientId.isEmpty() && isListClientId(rawListClientId)) listClientId = rawListClientId;
  // The group key's tail is tried as a client id only while no numeric id is known. A tail of
  // "123" passes both patterns and would otherwise be taken for both ids.
  if (listClientId.isEmpty() && listId.isEmpty() && isListClientId(derivedId)) listClientId = derivedId;
  const QString lookupCount = QString::number(lookup.size());
  // One of the two ids is enough to cancel by. With neither, the call ends here and the standing
  // list is left as it is.
  if (listId.isEmpty() && listClientId.isEmpty()) {
    debugPrint(QStringLiteral("[TradeLine][modify][binance-spot-open-order][missing-order-list-id] accountKey=") +
               accountKey + QStringLiteral(" symbol=") + symbol + QStringLiteral(" rawOrderListId=") + rawListId +
               QStringLiteral(" rawListClientOrderId=") + rawListClientId + QStringLiteral(" groupKey=") + groupKey +
               QStringLiteral(" derivedGroupId=") + derivedId + QStringLiteral(" baseGroupId=") + base +
               QStringLiteral(" clientOrderId=") + trimmedText(mainOrder, "clientOrderId") +
               QStringLiteral(" lookupRows=") + lookupCount);
    co_return OrderResult::fail(tr(QStringLiteral("not_found_modifiable_tp_sl_order")), platform,
                                QStringLiteral("binance-spot-order-list-id-missing"));
  }
  debugPrint(QStringLiteral("[TradeLine][modify][binance-spot-open-order][resolved-order-list-id] accountKey=") +
             accountKey + QStringLiteral(" symbol=") + symbol + QStringLiteral(" orderListId=") + listId +
             QStringLiteral(" listClientOrderId=") + listClientId + QStringLiteral(" rawOrderListId=") + rawListId +
             QStringLiteral(" rawListClientOrderId=") + rawListClientId + QStringLiteral(" groupKey=") + groupKey +
             QStringLiteral(" baseGroupId=") + base + QStringLiteral(" lookupRows=") + lookupCount);

  // Every check that can refuse the move runs before the cancel: once the
  // list is cancelled, only the exchange can refuse the new one.
  const double price = orderPrice && *orderPrice > 0
                           ? *orderPrice
                           : OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(mainOrder);
  // A leg price of 0 is allowed and means no such leg. NaN has to be refused here: it fails every
  // later "> 0" test, so the leg would silently be left out of the new list.
  if (!std::isfinite(price) || !(price > 0) || !std::isfinite(stopLoss) || !std::isfinite(takeProfit)) {
    co_return OrderResult::fail(tr(QStringLiteral("limit_order_requires_valid_entrust_price")), platform,
                                QStringLiteral("binance-spot-order-list-price-invalid"));
  }
  // Taken from the row as it was resolved before the cancel; a fill that arrives during the waits
  // below does not change this number.
  const double quantity = resolveBinanceSpotMainOrderRemainingQty(mainOrder);
  if (!(quantity > 0)) {
    co_return OrderResult::fail(tr(QStringLiteral("invalid_remaining_qty_cannot_modify_tpsl")), platform,
                                QStringLiteral("binance-spot-order-list-qty-invalid"));
  }
  // The time in milliseconds sets the new ids apart from those of the cancelled list. Base
  // "abc_17" at 1700000000000 gives the group "abc_17_1700000000000", whose working order gets the
  // ending "_main" that the lookups above search for.
  const QString groupId = base + QLatin1Char('_') + QString::number(clock().nowMs());
  Value extra = Value::map();
  // The settings service is optional here; without it the request simply carries no dataSource.
  if (auto* config = tryFind<ConfigService>()) extra.insert(QStringLiteral("dataSource"), config->defaultDataSource().current());
  extra.insert(QStringLiteral("triggerPriceType"), mainOrder.value(QStringLiteral("triggerPriceType")));
  // Both legs make an OTOCO, one leg an OTO. With neither, none of these keys is set and the
  // request is a plain limit order, which is how the last leg is removed.
  if (takeProfit > 0 || stopLoss > 0) {
    extra.insert(QStringLiteral("binanceSpotOrderListType"),
                 takeProfit > 0 && stopLoss > 0 ? QStringLiteral("OTOCO") : QStringLiteral("OTO"));
    extra.insert(QStringLiteral("binanceSpotOrderListGroupId"), groupId);
    if (takeProfit > 0) extra.insert(QStringLiteral("tp_trigger_price"), takeProfit);
    if (stopLoss > 0) extra.insert(QStringLiteral("sl_trigger_price"), stopLoss);
  }
  // An empty time in force becomes GTC in the request below; any other value is carried over from
  // the old order.
  const QString timeInForce = trimmedText(mainOrder, "timeInForce");
  const OrderRequest request{.platform = platform,
                             .symbol = symbol,
                             .marketType = OrderMarketType::spot,
                             .side = resolveBinanceSpotOrderSide(mainOrder.value(QStringLiteral("side"))),
                             .type = OrderTypeKind::limit,
                             .quantity = quantity,
                             .quantityUnit = OrderQuantityUnit::base,
                             .referencePrice = price,
                             .price = price,
                             .timeInForce = timeInForce.isEmpty() ? QStringLiteral("GTC") : timeInForce,
                             .clientOrderId = groupId + QStringLiteral("_main"),
                             .extra = extra};

  const OrderAccount orderAccount = port_.toOrderAccount(accountKey, account);
  // The road's own checks of the new list run before the cancel.
  OrderRequest checked = request;
  // The check gets its own copy, so whatever it adjusts there does not reach the const request
  // that is submitted later.
  if (std::optional<OrderResult> refused = port_.prepareOrderRequest(orderAccount, checked)) co_return std::move(*refused);
  Value answer;
  // Taken before the first wait and tested after each one, because the service may close while
  // this coroutine is suspended.
  const LifetimeGuard guard = port_.lifetimeGuard();
  if (port_.canCancelSpotOrderList()) {
    // Named values, never both ids: the list id wins.
    const QString byListClientId = listId.isEmpty() ? listClientId : QString();
    QCoro::Task<Value> cancel = port_.cancelSpotOrderList(orderAccount, symbol, listId, byListClientId);
    answer = co_await std::move(cancel);
  } else {
    // Shaped like a failed cancel answer, so the check below handles a missing cancel function and
    // a refused cancel in the same way.
    answer = Value::object({{QStringLiteral("success"), false},
                            {QStringLiteral("message"), tr(QStringLiteral("binance_spot_order_list_cancel_unavailable"))}});
  }
  // Without a confirmed cancel nothing new is placed, as the old and the new list could then both
  // stand. The raw answer goes along with the failure.
  if (!OrderAnswer::succeeded(answer)) {
    const QString message = OrderAnswer::messageOf(answer);
    co_return OrderResult::fail(
        message.isEmpty() ? tr(QStringLiteral("platform_cancel_failed"), {{QStringLiteral("platform"), platform}}) : message,
        platform, QStringLiteral("binance-spot-order-list-cancel-failed"), answer);
  }
  if (!guard) {
    // The service closed meanwhile: the cancelled list is not reported as moved.
    co_return OrderResult::fail(tr(QStringLiteral("order_cancelled_not_replaced")), platform,
                                QStringLiteral("order-cancelled-not-replaced"));
  }
  // From here on the old list is gone, so a failure means that the order has no replacement, not
  // that nothing happened.
  QCoro::Task<OrderResult> submitTask = port_.submitOrderByAccountKey(accountKey, request);
  const OrderResult submit = co_await std::move(submitTask);
  // With the service closed, the exchange's answer is returned as it came and port_ is no longer
  // used.
  if (!guard) co_return submit;
  // A refused submit is reported as cancelled but not replaced, with the refusal attached. The
  // clean-up below runs only after a success.
  if (!submit.success) co_return port_.cancelledNotReplaced(accountKey, false, submit);
  // The old list's rows go now, as cancelled by us: without a user stream
  // nothing else takes them out before the merge window ends, and a later
  // report of their cancel sounds no cue.
  for (const Value& replaced : lookup) {
    port_.rememberRecentLocalOpenOrderCancel(accountKey, replaced);
    port_.removeOrderByAccount(OrderRowList::spotOpenOrders, accountKey, replaced);
  }
  co_return submit;
}

}  // namespace kw
