#include "support/binance/binance_order_desk.h"

#include "support/binance/binance_imitation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <span>

namespace kw::test {

namespace {

const QString kSymbolPattern = QStringLiteral("^[A-Z0-9-_.]{1,20}$");
const QString kClientIdPattern = QStringLiteral("^[\\.A-Z\\:/a-z0-9_-]{1,36}$");

BinanceOrderAnswer failure(int code, const QString& msg, int status = 400) {
  const QJsonObject body{{QStringLiteral("code"), code}, {QStringLiteral("msg"), msg}};
  return {status, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

BinanceOrderAnswer success(const QJsonObject& body) {
  return {200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

QJsonObject objectOf(const QByteArray& body) { return QJsonDocument::fromJson(body).object(); }

BinanceOrderAnswer mandatory(const QString& name) {
  return failure(-1102, QStringLiteral("Mandatory parameter '%1' was not sent, was empty/null, or malformed.").arg(name));
}

BinanceOrderAnswer illegal(const QString& name, const QString& pattern) {
  return failure(-1100,
                 QStringLiteral("Illegal characters found in parameter '%1'; legal range is '%2'.").arg(name, pattern));
}

BinanceOrderAnswer unknownOrder() { return failure(-2011, QStringLiteral("Unknown order sent.")); }
BinanceOrderAnswer missingOrder() { return failure(-2013, QStringLiteral("Order does not exist.")); }

bool matches(const QString& text, const QString& pattern) {
  return QRegularExpression(pattern).match(text).hasMatch();
}

// Decimals that carry a digit: "0.01000000" has 2.
int significantDecimals(QString text) {
  const qsizetype point = text.indexOf(u'.');
  if (point < 0) return 0;
  while (text.endsWith(u'0')) text.chop(1);
  return int(text.size() - point - 1);
}

bool onStep(double value, double step) {
  const double ratio = value / step;
  return std::fabs(ratio - std::round(ratio)) <= 1e-9 * std::fmax(1.0, std::fabs(ratio));
}

bool isOpen(const BinanceOrder& order) {
  return order.status == u"NEW" || order.status == u"PARTIALLY_FILLED";
}

bool needsPrice(bool spot, const QString& type) {
  static const QStringList spotTypes{"LIMIT", "STOP_LOSS_LIMIT", "TAKE_PROFIT_LIMIT", "LIMIT_MAKER"};
  static const QStringList futuresTypes{"LIMIT", "STOP", "TAKE_PROFIT"};
  return (spot ? spotTypes : futuresTypes).contains(type);
}

bool needsStopPrice(bool spot, const QString& type) {
  static const QStringList spotTypes{"STOP_LOSS", "STOP_LOSS_LIMIT", "TAKE_PROFIT", "TAKE_PROFIT_LIMIT"};
  return spot && spotTypes.contains(type);
}

bool knownType(bool spot, bool algo, const QString& type) {
  static const QStringList spotTypes{"LIMIT",       "MARKET",           "STOP_LOSS",  "STOP_LOSS_LIMIT",
                                     "TAKE_PROFIT", "TAKE_PROFIT_LIMIT", "LIMIT_MAKER"};
  static const QStringList futuresTypes{"LIMIT", "MARKET"};
  static const QStringList algoTypes{"STOP", "STOP_MARKET", "TAKE_PROFIT", "TAKE_PROFIT_MARKET",
                                     "TRAILING_STOP_MARKET"};
  return (spot ? spotTypes : algo ? algoTypes : futuresTypes).contains(type);
}

}  // namespace

QStringList clientIdsOfEveryAllowedCharacter() {
  const QString all = QStringLiteral(".:/_-ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
  QStringList ids;
  for (qsizetype at = 0; at < all.size(); at += 34) ids << all.mid(at, 34);
  return ids;
}

std::optional<QString> BinanceOrderDesk::restAction(BinanceMarket market, const QByteArray& method,
                                                    const QString& path) {
  struct Route {
    const char* method;
    const char* path;
    const char* action;
  };
  static const Route spot[] = {
      {"POST", "/api/v3/order", "order.place"},
      {"DELETE", "/api/v3/order", "order.cancel"},
      {"GET", "/api/v3/order", "order.status"},
      {"POST", "/api/v3/order/cancelReplace", "order.cancelReplace"},
      {"POST", "/api/v3/orderList/oto", "orderList.place.oto"},
      {"POST", "/api/v3/orderList/otoco", "orderList.place.otoco"},
      {"POST", "/api/v3/orderList/oco", "orderList.place.oco"},
      {"DELETE", "/api/v3/orderList", "orderList.cancel"},
      {"GET", "/api/v3/orderList", "orderList.status"},
  };
  static const Route futures[] = {
      {"POST", "/fapi/v1/order", "order.place"},
      {"DELETE", "/fapi/v1/order", "order.cancel"},
      {"GET", "/fapi/v1/order", "order.status"},
      {"PUT", "/fapi/v1/order", "order.modify"},
      {"POST", "/fapi/v1/algoOrder", "algoOrder.place"},
      {"DELETE", "/fapi/v1/algoOrder", "algoOrder.cancel"},
      {"GET", "/fapi/v1/algoOrder", "algoOrder.status"},
  };
  if (market == BinanceMarket::CoinFutures) return std::nullopt;
  for (const Route& route : market == BinanceMarket::Spot ? std::span<const Route>(spot) : std::span<const Route>(futures))
    if (method == route.method && path == QLatin1String(route.path)) return QString::fromLatin1(route.action);
  return std::nullopt;
}

bool BinanceOrderDesk::knowsSocketMethod(BinanceMarket market, const QString& method) {
  static const QStringList spot{"order.place",          "order.cancel",          "order.status",
                                "order.cancelReplace",  "orderList.place.oto",   "orderList.place.otoco",
                                "orderList.place.oco",  "orderList.cancel"};
  static const QStringList futures{"order.place", "order.cancel", "order.status", "order.modify",
                                   "algoOrder.place", "algoOrder.cancel"};
  if (market == BinanceMarket::CoinFutures) return false;
  return (market == BinanceMarket::Spot ? spot : futures).contains(method);
}

BinanceOrderAnswer BinanceOrderDesk::run(BinanceMarket market, const QByteArray& apiKey, const QString& action,
                                         const BinanceParams& params, qint64 now) {
  Book& book = books_[{int(market), apiKey}];
  if (action == u"order.place") return place(market, book, params, now, false);
  if (action == u"algoOrder.place") return place(market, book, params, now, true);
  if (action == u"order.cancel") return cancel(market, book, params, now, false);
  if (action == u"algoOrder.cancel") return cancel(market, book, params, now, true);
  if (action == u"order.status") return query(market, book, params, false);
  if (action == u"algoOrder.status") return query(market, book, params, true);
  if (action == u"order.modify") return modify(market, book, params, now);
  if (action == u"order.cancelReplace") return cancelReplace(market, book, params, now);
  if (action == u"orderList.cancel") return cancelList(book, params, now);
  if (action == u"orderList.status") return queryList(book, params);
  if (action.startsWith(u"orderList.place.")) return placeList(book, action.section(u'.', 2), params, now);
  return failure(-1000, QStringLiteral("Unknown method."));
}

void BinanceOrderDesk::setRules(BinanceMarket market, const QString& symbol, BinanceOrderRules rules) {
  rules_[{int(market), symbol}] = std::move(rules);
}

QList<std::pair<QString, BinanceOrderRules>> BinanceOrderDesk::rules(BinanceMarket market) const {
  QList<std::pair<QString, BinanceOrderRules>> out;
  for (const auto& [key, rules] : rules_)
    if (key.first == int(market)) out.append({key.second, rules});
  return out;
}

QList<BinanceOrder> BinanceOrderDesk::orders(BinanceMarket market, const QByteArray& apiKey, bool openOnly) const {
  const auto found = books_.find({int(market), apiKey});
  if (found == books_.end()) return {};
  QList<BinanceOrder> out;
  for (const BinanceOrder& order : found->second.orders)
    if (!openOnly || isOpen(order)) out.append(order);
  return out;
}

std::optional<BinanceOrderAnswer> BinanceOrderDesk::refuse(BinanceMarket market, const Book& book,
                                                           const BinanceOrder& order, bool withoutQuantity,
                                                           const BinanceOrder* replacing) const {
  const bool spot = market == BinanceMarket::Spot;
  if (order.symbol.isEmpty()) return mandatory(QStringLiteral("symbol"));
  if (!matches(order.symbol, kSymbolPattern)) return illegal(QStringLiteral("symbol"), kSymbolPattern);
  if (order.side.isEmpty()) return mandatory(QStringLiteral("side"));
  if (order.side != u"BUY" && order.side != u"SELL") return failure(-1117, QStringLiteral("Invalid side."));
  if (order.type.isEmpty()) return mandatory(QStringLiteral("type"));
  // Futures conditional orders live in the algo service since 2025-12-09.
  if (!spot && !order.algo && knownType(false, true, order.type)) {
    return failure(-4120, QStringLiteral("Order type not supported for this endpoint. Please use the Algo Order API "
                                         "endpoints instead."));
  }
  if (!knownType(spot, order.algo, order.type)) return failure(-1116, QStringLiteral("Invalid orderType."));
  const QString idName = order.algo ? QStringLiteral("clientAlgoId") : QStringLiteral("newClientOrderId");
  if (!matches(order.clientOrderId, kClientIdPattern)) return illegal(idName, kClientIdPattern);
  if (order.quantity.isEmpty() && !withoutQuantity) return mandatory(QStringLiteral("quantity"));
  if (needsPrice(spot, order.type) && order.price.isEmpty()) return mandatory(QStringLiteral("price"));
  if (order.type == u"LIMIT" && order.timeInForce.isEmpty()) return mandatory(QStringLiteral("timeInForce"));
  if (needsStopPrice(spot, order.type) && order.stopPrice.isEmpty()) return mandatory(QStringLiteral("stopPrice"));
  if (order.algo && order.stopPrice.isEmpty()) return mandatory(QStringLiteral("triggerPrice"));
  for (const BinanceOrder& held : book.orders) {
    if (&held != replacing && isOpen(held) && held.algo == order.algo && held.clientOrderId == order.clientOrderId) {
      return spot ? failure(-2010, QStringLiteral("Duplicate order sent."))
                  : failure(-4116, QStringLiteral("ClientOrderId is duplicated."));
    }
  }
  const auto rules = rules_.find({int(market), order.symbol});
  if (rules == rules_.end()) return std::nullopt;
  const BinanceOrderRules& r = rules->second;
  const auto check = [&](const QString& value, const QString& step, const char* filter) -> std::optional<BinanceOrderAnswer> {
    if (value.isEmpty() || step.isEmpty()) return std::nullopt;
    if (significantDecimals(value) > significantDecimals(step))
      return failure(-1111, QStringLiteral("Precision is over the maximum defined for this asset."));
    if (!onStep(value.toDouble(), step.toDouble()))
      return failure(-1013, QStringLiteral("Filter failure: %1").arg(QLatin1String(filter)));
    return std::nullopt;
  };
  if (auto refused = check(order.quantity, r.stepSize, "LOT_SIZE")) return refused;
  if (auto refused = check(order.price, r.tickSize, "PRICE_FILTER")) return refused;
  if (auto refused = check(order.stopPrice, r.tickSize, "PRICE_FILTER")) return refused;
  if (!r.minNotional.isEmpty() && !(order.reduceOnly && !spot)) {
    const double minimum = r.minNotional.toDouble();
    const double notional = !order.quoteOrderQty.isEmpty() ? order.quoteOrderQty.toDouble()
                            : order.price.isEmpty() ? minimum
                                                    : order.quantity.toDouble() * order.price.toDouble();
    if (notional + 1e-9 * minimum < minimum) {
      return spot ? failure(-1013, QStringLiteral("Filter failure: NOTIONAL"))
                  : failure(-4164, QStringLiteral("Order's notional must be no smaller than %1 (unless you choose "
                                                  "reduce only).").arg(r.minNotional));
    }
  }
  return std::nullopt;
}

BinanceOrderAnswer BinanceOrderDesk::place(BinanceMarket market, Book& book, const BinanceParams& params, qint64 now,
                                           bool algo) {
  BinanceOrder order;
  order.algo = algo;
  order.symbol = params.value(QStringLiteral("symbol"));
  order.side = params.value(QStringLiteral("side"));
  order.type = params.value(QStringLiteral("type"));
  order.timeInForce = params.value(QStringLiteral("timeInForce"));
  order.quantity = params.value(QStringLiteral("quantity"));
  order.price = params.value(QStringLiteral("price"));
  order.stopPrice = params.value(algo ? QStringLiteral("triggerPrice") : QStringLiteral("stopPrice"));
  order.quoteOrderQty = params.value(QStringLiteral("quoteOrderQty"));
  order.reduceOnly = params.value(QStringLiteral("reduceOnly")) == u"true";
  order.clientOrderId = params.value(algo ? QStringLiteral("clientAlgoId") : QStringLiteral("newClientOrderId"),
                                     QStringLiteral("imitation-%1").arg(nextOrderId_));
  if (algo && params.value(QStringLiteral("algoType")) != u"CONDITIONAL")
    return params.contains(QStringLiteral("algoType")) ? failure(-1116, QStringLiteral("Invalid algoType."))
                                                       : mandatory(QStringLiteral("algoType"));
  const bool quoteSized = market == BinanceMarket::Spot && order.type == u"MARKET" && !order.quoteOrderQty.isEmpty();
  // A close of the whole position carries no quantity.
  const bool closePosition = algo && params.value(QStringLiteral("closePosition")) == u"true";
  if (auto refused = refuse(market, book, order, quoteSized || closePosition)) return *refused;
  // One close-position stop per symbol, side and kind (stop or take profit).
  const auto kindOf = [](const QString& type) { return type.startsWith(u"TAKE_PROFIT"); };
  for (const BinanceOrder& held : book.orders) {
    if (closePosition && held.closePosition && isOpen(held) && held.symbol == order.symbol &&
        held.side == order.side && kindOf(held.type) == kindOf(order.type)) {
      return failure(-4130, QStringLiteral("An open stop or take profit order with GTE and closePosition in the "
                                           "direction is existing."));
    }
  }
  order.closePosition = closePosition;
  order.orderId = nextOrderId_++;
  order.time = now;
  if (order.type == u"MARKET" && market == BinanceMarket::Spot) order.status = QStringLiteral("FILLED");
  book.orders.append(order);
  return success(objectOf(orderJson(market, order)));
}

BinanceOrder* BinanceOrderDesk::find(Book& book, const BinanceParams& params, bool algo, const QString& prefix) {
  const auto name = [&](const char* plain, const char* withPrefix) {
    return prefix.isEmpty() ? QString::fromLatin1(plain) : prefix + QLatin1String(withPrefix);
  };
  const QString id = params.value(algo ? QStringLiteral("algoId") : name("orderId", "OrderId"));
  const QString clientId =
      params.value(algo ? QStringLiteral("clientAlgoId") : name("origClientOrderId", "OrigClientOrderId"));
  if (id.isEmpty() && clientId.isEmpty()) return nullptr;
  // Newest first: a client id an ended order held may be in use again.
  for (auto it = book.orders.rbegin(); it != book.orders.rend(); ++it) {
    BinanceOrder& order = *it;
    if (order.algo != algo) continue;
    if (!id.isEmpty() && QString::number(order.orderId) != id) continue;
    if (!clientId.isEmpty() && order.clientOrderId != clientId) continue;
    const QString symbol = params.value(QStringLiteral("symbol"));
    if (!algo && !symbol.isEmpty() && symbol != order.symbol) continue;
    return &order;
  }
  return nullptr;
}

BinanceOrderAnswer BinanceOrderDesk::cancel(BinanceMarket market, Book& book, const BinanceParams& params, qint64 now,
                                            bool algo) {
  if (!algo && params.value(QStringLiteral("symbol")).isEmpty()) return mandatory(QStringLiteral("symbol"));
  BinanceOrder* order = find(book, params, algo);
  if (!order || !isOpen(*order)) return unknownOrder();
  order->status = QStringLiteral("CANCELED");
  order->time = now;
  if (algo) {
    return success({{QStringLiteral("algoId"), order->orderId},
                    {QStringLiteral("clientAlgoId"), order->clientOrderId},
                    {QStringLiteral("code"), QStringLiteral("200")},
                    {QStringLiteral("msg"), QStringLiteral("success")}});
  }
  return success(objectOf(orderJson(market, *order)));
}

BinanceOrderAnswer BinanceOrderDesk::query(BinanceMarket market, Book& book, const BinanceParams& params, bool algo) {
  const BinanceOrder* order = find(book, params, algo);
  if (!order) return missingOrder();
  return success(objectOf(orderJson(market, *order)));
}

BinanceOrderAnswer BinanceOrderDesk::modify(BinanceMarket market, Book& book, const BinanceParams& params, qint64 now) {
  BinanceOrder* order = find(book, params, false);
  if (!order) return missingOrder();
  if (!isOpen(*order)) return missingOrder();
  BinanceOrder changed = *order;
  changed.quantity = params.value(QStringLiteral("quantity"));
  changed.price = params.value(QStringLiteral("price"));
  if (changed.quantity.isEmpty()) return mandatory(QStringLiteral("quantity"));
  if (changed.price.isEmpty()) return mandatory(QStringLiteral("price"));
  if (auto refused = refuse(market, book, changed, false, order)) return *refused;
  order->quantity = changed.quantity;
  order->price = changed.price;
  order->time = now;
  return success(objectOf(orderJson(market, *order)));
}

BinanceOrderAnswer BinanceOrderDesk::cancelReplace(BinanceMarket market, Book& book, const BinanceParams& params,
                                                   qint64 now) {
  const auto result = [](const char* cancel, const char* placed, const QJsonValue& cancelBody,
                         const QJsonValue& placedBody) {
    return QJsonObject{{QStringLiteral("cancelResult"), QLatin1String(cancel)},
                       {QStringLiteral("newOrderResult"), QLatin1String(placed)},
                       {QStringLiteral("cancelResponse"), cancelBody},
                       {QStringLiteral("newOrderResponse"), placedBody}};
  };
  const QString mode = params.value(QStringLiteral("cancelReplaceMode"));
  if (mode != u"STOP_ON_FAILURE" && mode != u"ALLOW_FAILURE") return mandatory(QStringLiteral("cancelReplaceMode"));
  BinanceOrder* old = find(book, params, false, QStringLiteral("cancel"));
  BinanceOrderAnswer cancelled = old && isOpen(*old) ? BinanceOrderAnswer{} : unknownOrder();
  if (cancelled.ok()) {
    old->status = QStringLiteral("CANCELED");
    old->time = now;
    cancelled.body = orderJson(market, *old);
  }
  if (!cancelled.ok() && mode == u"STOP_ON_FAILURE") {
    QJsonObject body{{QStringLiteral("code"), -2022}, {QStringLiteral("msg"), QStringLiteral("Order cancel-replace failed.")}};
    body.insert(QStringLiteral("data"), result("FAILURE", "NOT_ATTEMPTED", objectOf(cancelled.body), QJsonValue::Null));
    return {400, QJsonDocument(body).toJson(QJsonDocument::Compact)};
  }
  const BinanceOrderAnswer placed = place(market, book, params, now, false);
  if (cancelled.ok() && placed.ok())
    return success(result("SUCCESS", "SUCCESS", objectOf(cancelled.body), objectOf(placed.body)));
  QJsonObject body{{QStringLiteral("code"), -2021},
                   {QStringLiteral("msg"), QStringLiteral("Order cancel-replace partially failed.")}};
  body.insert(QStringLiteral("data"), result(cancelled.ok() ? "SUCCESS" : "FAILURE", placed.ok() ? "SUCCESS" : "FAILURE",
                                             objectOf(cancelled.body), objectOf(placed.body)));
  return {cancelled.ok() || placed.ok() ? 409 : 400, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

BinanceOrderAnswer BinanceOrderDesk::placeList(Book& book, const QString& kind, const BinanceParams& params, qint64 now) {
  struct Leg {
    const char* prefix;
    const char* sharedSide;
    const char* sharedQuantity;
  };
  static const std::map<QString, QList<Leg>> kinds{
      {QStringLiteral("oto"), {{"working", "", ""}, {"pending", "", ""}}},
      {QStringLiteral("otoco"),
       {{"working", "", ""}, {"pendingAbove", "pendingSide", "pendingQuantity"},
        {"pendingBelow", "pendingSide", "pendingQuantity"}}},
      {QStringLiteral("oco"), {{"above", "side", "quantity"}, {"below", "side", "quantity"}}},
  };
  const auto found = kinds.find(kind);
  if (found == kinds.end()) return failure(-1000, QStringLiteral("Unknown method."));
  const QString symbol = params.value(QStringLiteral("symbol"));
  QList<BinanceOrder> legs;
  for (const Leg& leg : found->second) {
    const QString prefix = QString::fromLatin1(leg.prefix);
    const auto param = [&](const char* name, const char* shared = "") {
      const QString own = params.value(prefix + QLatin1String(name));
      return own.isEmpty() && *shared ? params.value(QLatin1String(shared)) : own;
    };
    BinanceOrder order;
    order.symbol = symbol;
    order.side = param("Side", leg.sharedSide);
    order.type = param("Type");
    order.quantity = param("Quantity", leg.sharedQuantity);
    order.price = param("Price");
    order.stopPrice = param("StopPrice");
    order.timeInForce = param("TimeInForce");
    order.clientOrderId = param("ClientOrderId");
    if (order.clientOrderId.isEmpty()) order.clientOrderId = QStringLiteral("imitation-%1").arg(nextOrderId_ + legs.size());
    if (order.type.isEmpty()) return mandatory(prefix + QStringLiteral("Type"));
    if (auto refused = refuse(BinanceMarket::Spot, book, order, false)) return *refused;
    for (const BinanceOrder& earlier : legs)
      if (earlier.clientOrderId == order.clientOrderId) return failure(-2010, QStringLiteral("Duplicate order sent."));
    legs.append(order);
  }
  const qint64 listId = nextListId_++;
  const QString listClientId =
      params.value(QStringLiteral("listClientOrderId"), QStringLiteral("imitation-list-%1").arg(listId));
  QJsonArray orders, reports;
  for (BinanceOrder& order : legs) {
    order.orderId = nextOrderId_++;
    order.orderListId = listId;
    order.listClientOrderId = listClientId;
    order.time = now;
    book.orders.append(order);
    orders.append(QJsonObject{{QStringLiteral("symbol"), symbol},
                              {QStringLiteral("orderId"), order.orderId},
                              {QStringLiteral("clientOrderId"), order.clientOrderId}});
    reports.append(objectOf(orderJson(BinanceMarket::Spot, order)));
  }
  return success({{QStringLiteral("orderListId"), listId},
                  {QStringLiteral("contingencyType"), kind == u"oco" ? QStringLiteral("OCO") : QStringLiteral("OTO")},
                  {QStringLiteral("listStatusType"), QStringLiteral("EXEC_STARTED")},
                  {QStringLiteral("listOrderStatus"), QStringLiteral("EXECUTING")},
                  {QStringLiteral("listClientOrderId"), listClientId},
                  {QStringLiteral("transactionTime"), now},
                  {QStringLiteral("symbol"), symbol},
                  {QStringLiteral("orders"), orders},
                  {QStringLiteral("orderReports"), reports}});
}

BinanceOrderAnswer BinanceOrderDesk::cancelList(Book& book, const BinanceParams& params, qint64 now) {
  const QString listId = params.value(QStringLiteral("orderListId"));
  const QString listClientId = params.value(QStringLiteral("listClientOrderId"));
  if (params.value(QStringLiteral("symbol")).isEmpty()) return mandatory(QStringLiteral("symbol"));
  if (listId.isEmpty() && listClientId.isEmpty()) return mandatory(QStringLiteral("orderListId"));
  // The exchange takes the list id when both are sent.
  const auto inList = [&](const BinanceOrder& order) {
    return listId.isEmpty() ? order.orderListId >= 0 && order.listClientOrderId == listClientId
                            : QString::number(order.orderListId) == listId;
  };
  QJsonArray orders, reports;
  qint64 cancelledList = -1;
  for (BinanceOrder& order : book.orders) {
    if (!inList(order) || !isOpen(order)) continue;
    cancelledList = order.orderListId;
    order.status = QStringLiteral("CANCELED");
    order.time = now;
    orders.append(QJsonObject{{QStringLiteral("symbol"), order.symbol},
                              {QStringLiteral("orderId"), order.orderId},
                              {QStringLiteral("clientOrderId"), order.clientOrderId}});
    reports.append(objectOf(orderJson(BinanceMarket::Spot, order)));
  }
  if (orders.isEmpty()) return failure(-2011, QStringLiteral("Unknown order list sent."));
  return success({{QStringLiteral("orderListId"), cancelledList},
                  {QStringLiteral("listStatusType"), QStringLiteral("ALL_DONE")},
                  {QStringLiteral("listOrderStatus"), QStringLiteral("ALL_DONE")},
                  {QStringLiteral("transactionTime"), now},
                  {QStringLiteral("orders"), orders},
                  {QStringLiteral("orderReports"), reports}});
}

BinanceOrderAnswer BinanceOrderDesk::queryList(Book& book, const BinanceParams& params) {
  // No symbol here: the list is found by its id, else its client id sent as origClientOrderId.
  const QString listId = params.value(QStringLiteral("orderListId"));
  const QString listClientId = params.value(QStringLiteral("origClientOrderId"));
  if (listId.isEmpty() && listClientId.isEmpty()) return mandatory(QStringLiteral("orderListId"));
  QJsonArray orders;
  QJsonObject list;
  bool executing = false;
  for (const BinanceOrder& order : book.orders) {
    if (order.orderListId < 0) continue;
    if (listId.isEmpty() ? order.listClientOrderId != listClientId : QString::number(order.orderListId) != listId) continue;
    executing = executing || isOpen(order);
    list = {{QStringLiteral("orderListId"), order.orderListId},
            {QStringLiteral("listClientOrderId"), order.listClientOrderId},
            {QStringLiteral("transactionTime"), order.time},
            {QStringLiteral("symbol"), order.symbol}};
    orders.append(QJsonObject{{QStringLiteral("symbol"), order.symbol},
                              {QStringLiteral("orderId"), order.orderId},
                              {QStringLiteral("clientOrderId"), order.clientOrderId}});
  }
  if (orders.isEmpty()) return failure(-2013, QStringLiteral("Order list does not exist."));
  list.insert(QStringLiteral("listStatusType"), executing ? QStringLiteral("EXEC_STARTED") : QStringLiteral("ALL_DONE"));
  list.insert(QStringLiteral("listOrderStatus"), executing ? QStringLiteral("EXECUTING") : QStringLiteral("ALL_DONE"));
  list.insert(QStringLiteral("orders"), orders);
  return success(list);
}

QByteArray BinanceOrderDesk::orderJson(BinanceMarket market, const BinanceOrder& o) const {
  const QString zero = QStringLiteral("0");
  QJsonObject out;
  if (o.algo) {
    out = {{QStringLiteral("algoId"), o.orderId},           {QStringLiteral("clientAlgoId"), o.clientOrderId},
           {QStringLiteral("algoType"), QStringLiteral("CONDITIONAL")},
           {QStringLiteral("orderType"), o.type},           {QStringLiteral("symbol"), o.symbol},
           {QStringLiteral("side"), o.side},                {QStringLiteral("positionSide"), QStringLiteral("BOTH")},
           {QStringLiteral("timeInForce"), o.timeInForce},  {QStringLiteral("quantity"), o.quantity},
           {QStringLiteral("algoStatus"), o.status},        {QStringLiteral("triggerPrice"), o.stopPrice},
           {QStringLiteral("price"), o.price.isEmpty() ? zero : o.price},
           {QStringLiteral("reduceOnly"), o.reduceOnly},    {QStringLiteral("closePosition"), o.closePosition},
           {QStringLiteral("createTime"), o.time},          {QStringLiteral("updateTime"), o.time}};
  } else if (market == BinanceMarket::Spot) {
    out = {{QStringLiteral("symbol"), o.symbol},           {QStringLiteral("orderId"), o.orderId},
           {QStringLiteral("orderListId"), o.orderListId}, {QStringLiteral("clientOrderId"), o.clientOrderId},
           {QStringLiteral("transactTime"), o.time},       {QStringLiteral("price"), o.price.isEmpty() ? zero : o.price},
           {QStringLiteral("origQty"), o.quantity.isEmpty() ? zero : o.quantity},
           {QStringLiteral("executedQty"), o.executedQty.isEmpty() ? zero : o.executedQty},          {QStringLiteral("cummulativeQuoteQty"), zero},
           {QStringLiteral("origQuoteOrderQty"), o.quoteOrderQty.isEmpty() ? zero : o.quoteOrderQty},
           {QStringLiteral("status"), o.status},           {QStringLiteral("timeInForce"), o.timeInForce},
           {QStringLiteral("type"), o.type},               {QStringLiteral("side"), o.side},
           {QStringLiteral("workingTime"), o.time},        {QStringLiteral("selfTradePreventionMode"), QStringLiteral("NONE")}};
    if (!o.stopPrice.isEmpty()) out.insert(QStringLiteral("stopPrice"), o.stopPrice);
  } else {
    out = {{QStringLiteral("orderId"), o.orderId},         {QStringLiteral("symbol"), o.symbol},
           {QStringLiteral("status"), o.status},           {QStringLiteral("clientOrderId"), o.clientOrderId},
           {QStringLiteral("price"), o.price.isEmpty() ? zero : o.price},
           {QStringLiteral("avgPrice"), zero},             {QStringLiteral("origQty"), o.quantity},
           {QStringLiteral("executedQty"), o.executedQty.isEmpty() ? zero : o.executedQty},          {QStringLiteral("cumQuote"), zero},
           {QStringLiteral("timeInForce"), o.timeInForce}, {QStringLiteral("type"), o.type},
           {QStringLiteral("origType"), o.type},           {QStringLiteral("reduceOnly"), o.reduceOnly},
           {QStringLiteral("side"), o.side},               {QStringLiteral("positionSide"), QStringLiteral("BOTH")},
           {QStringLiteral("workingType"), QStringLiteral("CONTRACT_PRICE")},
           {QStringLiteral("updateTime"), o.time}};
  }
  return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

}  // namespace kw::test
