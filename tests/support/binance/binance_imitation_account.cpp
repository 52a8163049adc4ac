#include "support/binance/binance_imitation.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

// The account lists of the imitation: the signed GETs that list a key's
// orders, trades and positions, written in the exchange's query forms from
// the order desk's books.
namespace kw::test {

namespace {

const QString kZero = QStringLiteral("0");
const QString kZeros = QStringLiteral("0.00000000");
// What GET /fapi/v1/symbolConfig reports for a symbol whose leverage was never set.
constexpr int kDefaultLeverage = 20;

QString orZero(const QString& text) { return text.isEmpty() ? kZero : text; }

bool isOpenStatus(const QString& status) { return status == u"NEW" || status == u"PARTIALLY_FILLED"; }

HttpAnswer listAnswer(const QJsonArray& rows) {
  return HttpAnswer::json(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

// GET /api/v3/order's form.
QJsonObject spotOrder(const BinanceOrder& o, const QString& status, const QString& filledPrice) {
  const bool filled = status == u"FILLED";
  const QString executed = filled ? orZero(o.quantity) : orZero(o.executedQty);
  const double quote = filled ? o.quantity.toDouble() * filledPrice.toDouble() : 0.0;
  QJsonObject out{{QStringLiteral("symbol"), o.symbol},
                  {QStringLiteral("orderId"), o.orderId},
                  {QStringLiteral("orderListId"), o.orderListId},
                  {QStringLiteral("clientOrderId"), o.clientOrderId},
                  {QStringLiteral("price"), orZero(o.price)},
                  {QStringLiteral("origQty"), orZero(o.quantity)},
                  {QStringLiteral("executedQty"), executed},
                  {QStringLiteral("cummulativeQuoteQty"), QString::number(quote, 'f', 8)},
                  {QStringLiteral("status"), status},
                  {QStringLiteral("timeInForce"), o.timeInForce.isEmpty() ? QStringLiteral("GTC") : o.timeInForce},
                  {QStringLiteral("type"), o.type},
                  {QStringLiteral("side"), o.side},
                  {QStringLiteral("stopPrice"), orZero(o.stopPrice)},
                  {QStringLiteral("icebergQty"), kZeros},
                  {QStringLiteral("time"), o.time},
                  {QStringLiteral("updateTime"), o.time},
                  {QStringLiteral("isWorking"), !o.type.contains(u"STOP") && !o.type.contains(u"TAKE_PROFIT")},
                  // Pending legs of a list work only once the working leg fills.
                  {QStringLiteral("workingTime"), o.orderListId >= 0 && o.type != u"LIMIT" ? -1 : o.time},
                  {QStringLiteral("origQuoteOrderQty"), orZero(o.quoteOrderQty)},
                  {QStringLiteral("selfTradePreventionMode"), QStringLiteral("NONE")}};
  return out;
}

// GET /fapi/v1/order's form.
QJsonObject futuresOrder(const BinanceOrder& o) {
  return {{QStringLiteral("avgPrice"), kZero},
          {QStringLiteral("clientOrderId"), o.clientOrderId},
          {QStringLiteral("cumQuote"), kZero},
          {QStringLiteral("executedQty"), orZero(o.executedQty)},
          {QStringLiteral("orderId"), o.orderId},
          {QStringLiteral("origQty"), orZero(o.quantity)},
          {QStringLiteral("origType"), o.type},
          {QStringLiteral("price"), orZero(o.price)},
          {QStringLiteral("reduceOnly"), o.reduceOnly},
          {QStringLiteral("side"), o.side},
          {QStringLiteral("positionSide"), QStringLiteral("BOTH")},
          {QStringLiteral("status"), o.status},
          {QStringLiteral("stopPrice"), orZero(o.stopPrice)},
          {QStringLiteral("closePosition"), false},
          {QStringLiteral("symbol"), o.symbol},
          {QStringLiteral("time"), o.time},
          {QStringLiteral("timeInForce"), o.timeInForce.isEmpty() ? QStringLiteral("GTC") : o.timeInForce},
          {QStringLiteral("type"), o.type},
          {QStringLiteral("updateTime"), o.time},
          {QStringLiteral("workingType"), QStringLiteral("CONTRACT_PRICE")},
          {QStringLiteral("priceProtect"), false},
          {QStringLiteral("priceMatch"), QStringLiteral("NONE")},
          {QStringLiteral("selfTradePreventionMode"), QStringLiteral("NONE")},
          {QStringLiteral("goodTillDate"), 0}};
}

// GET /fapi/v1/openAlgoOrders' form.
QJsonObject algoOrder(const BinanceOrder& o) {
  return {{QStringLiteral("algoId"), o.orderId},
          {QStringLiteral("clientAlgoId"), o.clientOrderId},
          {QStringLiteral("algoType"), QStringLiteral("CONDITIONAL")},
          {QStringLiteral("orderType"), o.type},
          {QStringLiteral("symbol"), o.symbol},
          {QStringLiteral("side"), o.side},
          {QStringLiteral("positionSide"), QStringLiteral("BOTH")},
          {QStringLiteral("timeInForce"), o.timeInForce.isEmpty() ? QStringLiteral("GTC") : o.timeInForce},
          {QStringLiteral("quantity"), orZero(o.quantity)},
          {QStringLiteral("algoStatus"), o.status},
          {QStringLiteral("triggerPrice"), orZero(o.stopPrice)},
          {QStringLiteral("price"), orZero(o.price)},
          {QStringLiteral("icebergQuantity"), QJsonValue()},
          {QStringLiteral("selfTradePreventionMode"), QStringLiteral("NONE")},
          {QStringLiteral("workingType"), QStringLiteral("CONTRACT_PRICE")},
          {QStringLiteral("priceMatch"), QStringLiteral("NONE")},
          // The desk takes an order without a quantity only when it closes the position.
          {QStringLiteral("closePosition"), o.quantity.isEmpty()},
          {QStringLiteral("priceProtect"), false},
          {QStringLiteral("reduceOnly"), o.reduceOnly},
          {QStringLiteral("createTime"), o.time},
          {QStringLiteral("updateTime"), o.time},
          {QStringLiteral("triggerTime"), 0},
          {QStringLiteral("goodTillDate"), 0}};
}

// GET /fapi/v3/positionRisk's defaults: a flat cross position.
QJsonObject position(const QJsonObject& given) {
  QJsonObject out{{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                  {QStringLiteral("positionSide"), QStringLiteral("BOTH")},
                  {QStringLiteral("positionAmt"), QStringLiteral("0.000")},
                  {QStringLiteral("entryPrice"), kZero},
                  {QStringLiteral("breakEvenPrice"), kZero},
                  {QStringLiteral("markPrice"), kZero},
                  {QStringLiteral("unRealizedProfit"), kZeros},
                  {QStringLiteral("liquidationPrice"), kZero},
                  {QStringLiteral("isolatedMargin"), kZeros},
                  {QStringLiteral("notional"), kZero},
                  {QStringLiteral("marginAsset"), QStringLiteral("USDT")},
                  {QStringLiteral("isolatedWallet"), kZero},
                  {QStringLiteral("initialMargin"), kZero},
                  {QStringLiteral("maintMargin"), kZero},
                  {QStringLiteral("positionInitialMargin"), kZero},
                  {QStringLiteral("openOrderInitialMargin"), kZero},
                  {QStringLiteral("adl"), 0},
                  {QStringLiteral("bidNotional"), kZero},
                  {QStringLiteral("askNotional"), kZero},
                  {QStringLiteral("updateTime"), 0}};
  for (auto it = given.begin(); it != given.end(); ++it) out.insert(it.key(), it.value());
  return out;
}

}  // namespace

void BinanceImitation::setPositions(const QByteArray& apiKey, QList<QJsonObject> positions) {
  positions_[apiKey] = std::move(positions);
}

QString BinanceImitation::positionAmount(const QByteArray& apiKey, const QString& symbol) const {
  const auto set = positions_.find(apiKey);
  if (set == positions_.end()) return {};
  for (const QJsonObject& row : set->second) {
    if (row.value(QStringLiteral("symbol")).toString() == symbol) return row.value(QStringLiteral("positionAmt")).toString();
  }
  return {};
}

void BinanceImitation::fillSpotOrder(const QByteArray& apiKey, qint64 orderId, const QString& price) {
  spotFills_[{apiKey, orderId}] = price;
}

std::optional<HttpAnswer> BinanceImitation::accountRequest(const RecordedRequest& request, BinanceMarket market) {
  static const QStringList spotPaths{QStringLiteral("/api/v3/openOrders"), QStringLiteral("/api/v3/openOrderList"),
                                     QStringLiteral("/api/v3/allOrders"), QStringLiteral("/api/v3/myTrades")};
  static const QStringList futuresPaths{QStringLiteral("/fapi/v1/openOrders"),
                                        QStringLiteral("/fapi/v1/openAlgoOrders"), QStringLiteral("/fapi/v1/allOrders"),
                                        QStringLiteral("/fapi/v3/positionRisk"), QStringLiteral("/fapi/v1/symbolConfig")};
  const QStringList& paths = market == BinanceMarket::Spot ? spotPaths : futuresPaths;
  if (request.method != "GET" || !paths.contains(request.path)) return std::nullopt;
  if (auto failure = verifySigned(request, market)) return failure;
  const QByteArray apiKey = request.header("X-MBX-APIKEY");
  const QString symbol = request.query.queryItemValue(QStringLiteral("symbol"));
  const bool perSymbol = request.path.endsWith(u"allOrders") || request.path.endsWith(u"myTrades") ||
                         request.path.endsWith(u"openAlgoOrders");
  if (perSymbol && symbol.isEmpty()) {
    return error(400, -1102, QStringLiteral("Mandatory parameter 'symbol' was not sent, was empty/malformed."));
  }
  const auto wanted = [&](const BinanceOrder& o) { return symbol.isEmpty() || o.symbol == symbol; };

  QJsonArray rows;
  if (market == BinanceMarket::Spot) {
    const auto fill = [&](const BinanceOrder& o) -> std::optional<QString> {
      const auto found = spotFills_.find({apiKey, o.orderId});
      if (found != spotFills_.end()) return found->second;
      if (o.status == u"FILLED") return o.price;
      return std::nullopt;
    };
    const auto statusOf = [&](const BinanceOrder& o) { return fill(o) ? QStringLiteral("FILLED") : o.status; };
    const QList<BinanceOrder> book = desk_.orders(market, apiKey);
    if (request.path == u"/api/v3/openOrderList") {
      // Lists name their legs only; the legs themselves are open orders.
      std::map<qint64, QJsonObject> lists;
      std::map<qint64, QJsonArray> legs;
      for (const BinanceOrder& o : book) {
        if (o.orderListId < 0 || !isOpenStatus(statusOf(o))) continue;
        legs[o.orderListId].append(QJsonObject{{QStringLiteral("symbol"), o.symbol},
                                               {QStringLiteral("orderId"), o.orderId},
                                               {QStringLiteral("clientOrderId"), o.clientOrderId}});
        lists.try_emplace(o.orderListId, QJsonObject{{QStringLiteral("orderListId"), o.orderListId},
                                                     {QStringLiteral("listStatusType"), QStringLiteral("EXEC_STARTED")},
                                                     {QStringLiteral("listOrderStatus"), QStringLiteral("EXECUTING")},
                                                     {QStringLiteral("listClientOrderId"), o.listClientOrderId},
                                                     {QStringLiteral("transactionTime"), o.time},
                                                     {QStringLiteral("symbol"), o.symbol}});
        if (o.type == u"LIMIT") lists[o.orderListId].insert(QStringLiteral("contingencyType"), QStringLiteral("OTO"));
      }
      for (auto& [id, list] : lists) {
        if (!list.contains(QStringLiteral("contingencyType")))
          list.insert(QStringLiteral("contingencyType"), QStringLiteral("OCO"));
        list.insert(QStringLiteral("orders"), legs[id]);
        rows.append(list);
      }
    } else if (request.path == u"/api/v3/myTrades") {
      const auto trade = [&](const BinanceOrder& o, qint64 id, const QString& price, const QString& qty,
                             const QString& commission, const QString& commissionAsset, qint64 at) {
        const double quote = qty.toDouble() * price.toDouble();
        rows.append(QJsonObject{{QStringLiteral("symbol"), o.symbol},
                                {QStringLiteral("id"), id},
                                {QStringLiteral("orderId"), o.orderId},
                                {QStringLiteral("orderListId"), o.orderListId},
                                {QStringLiteral("price"), orZero(price)},
                                {QStringLiteral("qty"), orZero(qty)},
                                {QStringLiteral("quoteQty"), QString::number(quote, 'f', 8)},
                                {QStringLiteral("commission"), commission},
                                {QStringLiteral("commissionAsset"), commissionAsset},
                                {QStringLiteral("time"), at},
                                {QStringLiteral("isBuyer"), o.side == u"BUY"},
                                {QStringLiteral("isMaker"), o.type != u"MARKET"},
                                {QStringLiteral("isBestMatch"), true}});
      };
      const auto made = userFills_.find({int(market), apiKey});
      qint64 tradeId = 1;
      for (const BinanceOrder& o : book) {
        if (!wanted(o)) continue;
        // The fills fillOrder() made, each with its commission in the quote
        // asset as its execution report gives it.
        bool listed = false;
        if (made != userFills_.end()) {
          for (const UserFill& f : made->second) {
            if (f.orderId != o.orderId) continue;
            trade(o, f.tradeId, f.price, f.qty, f.commission, QStringLiteral("USDT"), f.time);
            listed = true;
          }
        }
        if (listed) continue;
        const std::optional<QString> price = fill(o);
        if (!price) continue;
        trade(o, o.orderId * 10 + tradeId++, *price, o.quantity, kZeros, QStringLiteral("BNB"), o.time);
      }
    } else {
      const bool openOnly = request.path == u"/api/v3/openOrders";
      for (const BinanceOrder& o : book) {
        const QString status = statusOf(o);
        if (!wanted(o) || (openOnly && !isOpenStatus(status))) continue;
        rows.append(spotOrder(o, status, fill(o).value_or(QString())));
      }
    }
    return listAnswer(rows);
  }

  if (request.path == u"/fapi/v1/symbolConfig") {
    // Every symbol the key holds a position in or set a leverage on; a
    // symbol never set has the exchange's default leverage.
    QStringList symbols;
    for (const QJsonObject& given : positions_[apiKey]) {
      const QString name = position(given).value(QStringLiteral("symbol")).toString();
      if (!symbols.contains(name)) symbols.append(name);
    }
    for (auto it = leverages_.cbegin(); it != leverages_.cend(); ++it)
      if (!symbols.contains(it.key())) symbols.append(it.key());
    std::sort(symbols.begin(), symbols.end());
    for (const QString& name : symbols) {
      if (!symbol.isEmpty() && name != symbol) continue;
      bool isolated = false;
      for (const QJsonObject& given : positions_[apiKey]) {
        const QJsonObject row = position(given);
        if (row.value(QStringLiteral("symbol")).toString() == name)
          isolated = isolated || row.value(QStringLiteral("isolatedMargin")).toString().toDouble() != 0;
      }
      rows.append(QJsonObject{{QStringLiteral("symbol"), name},
                              {QStringLiteral("marginType"), isolated ? QStringLiteral("ISOLATED") : QStringLiteral("CROSSED")},
                              {QStringLiteral("isAutoAddMargin"), QStringLiteral("false")},
                              {QStringLiteral("leverage"), leverages_.value(name, kDefaultLeverage)},
                              {QStringLiteral("maxNotionalValue"), QStringLiteral("1000000")}});
    }
    return listAnswer(rows);
  }
  if (request.path == u"/fapi/v3/positionRisk") {
    for (const QJsonObject& given : positions_[apiKey]) {
      const QJsonObject row = position(given);
      if (symbol.isEmpty() || row.value(QStringLiteral("symbol")).toString() == symbol) rows.append(row);
    }
    return listAnswer(rows);
  }
  const bool algo = request.path == u"/fapi/v1/openAlgoOrders";
  const bool openOnly = request.path != u"/fapi/v1/allOrders";
  for (const BinanceOrder& o : desk_.orders(market, apiKey, openOnly)) {
    if (o.algo != algo || !wanted(o)) continue;
    rows.append(algo ? algoOrder(o) : futuresOrder(o));
  }
  return listAnswer(rows);
}

}  // namespace kw::test
