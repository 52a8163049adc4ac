#include "support/bitget/bitget_imitation.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

// The signed spot order paths over the order book, in Bitget v2's
// documented forms.
namespace kw::test {

namespace {

int decimalsOf(const QString& number) {
  const qsizetype dot = number.indexOf(u'.');
  return dot < 0 ? 0 : int(number.size() - dot - 1);
}

// An order as the detail and list paths write it.
QJsonObject spotOrderRow(const BitgetOrder& order) {
  const QJsonObject& f = order.fields;
  QJsonObject row{{QStringLiteral("userId"), QStringLiteral("1001")},
                     {QStringLiteral("symbol"), field(f, "symbol")},
                     {QStringLiteral("orderId"), order.orderId},
                     {QStringLiteral("clientOid"), order.clientOid},
                     {QStringLiteral("price"), f.contains(QStringLiteral("price")) ? field(f, "price") : QStringLiteral("0")},
                     {QStringLiteral("size"), field(f, "size")},
                     {QStringLiteral("orderType"), field(f, "orderType")},
                     {QStringLiteral("side"), field(f, "side")},
                     {QStringLiteral("status"), order.state},
                     {QStringLiteral("priceAvg"), QStringLiteral("0")},
                     {QStringLiteral("baseVolume"), order.filled},
                     {QStringLiteral("quoteVolume"), QStringLiteral("0")},
                     {QStringLiteral("enterPointSource"), QStringLiteral("API")},
                     {QStringLiteral("orderSource"), QStringLiteral("normal")},
                     {QStringLiteral("cTime"), QString::number(order.createdMs)},
                     {QStringLiteral("uTime"), QString::number(order.updatedMs)}};
  // The preset legs the order was placed or replaced with.
  for (const char* preset : {"presetTakeProfitPrice", "executeTakeProfitPrice", "presetStopLossPrice", "executeStopLossPrice"}) {
    if (f.contains(QLatin1String(preset))) row.insert(QLatin1String(preset), field(f, preset));
  }
  return row;
}

QJsonObject spotPlanRow(const BitgetOrder& order) {
  QJsonObject row = order.fields;
  row.insert(QStringLiteral("orderId"), order.orderId);
  row.insert(QStringLiteral("clientOid"), order.clientOid);
  row.insert(QStringLiteral("status"), order.state);
  row.insert(QStringLiteral("cTime"), QString::number(order.createdMs));
  row.insert(QStringLiteral("uTime"), QString::number(order.updatedMs));
  return row;
}

}  // namespace

void BitgetImitation::setSpotRules(const QString& symbol, int sizeScale, const QString& maxPrice) {
  spotRules_[symbol] = SpotRule{sizeScale, maxPrice};
}

void BitgetImitation::addSpotRoutes() {
  const auto badParameter = [] { return error(400, QStringLiteral("40019"), QStringLiteral("Parameter cannot be empty")); };
  const auto placed = [this](const BitgetOrder& order) {
    return ok(compactJson(QJsonObject{{QStringLiteral("orderId"), order.orderId},
                                      {QStringLiteral("clientOid"), order.clientOid}}));
  };
  const auto duplicate = [] { return error(400, QStringLiteral("43118"), QStringLiteral("Duplicate clientOid")); };
  // The symbol's refusals, none when its size and price pass.
  const auto refusal = [this](const QJsonObject& body, const char* priceKey) -> std::optional<HttpAnswer> {
    const auto rule = spotRules_.find(field(body, "symbol"));
    if (rule == spotRules_.end()) return std::nullopt;
    if (rule->second.sizeScale >= 0 && decimalsOf(field(body, "size")) > rule->second.sizeScale) {
      return error(400, QStringLiteral("40808"),
                   QStringLiteral("Parameter verification exception size checkScale=%1").arg(rule->second.sizeScale));
    }
    const QString price = field(body, priceKey);
    if (!rule->second.maxPrice.isEmpty() && !price.isEmpty() && price.toDouble() > rule->second.maxPrice.toDouble()) {
      return error(400, QStringLiteral("41118"),
                   QStringLiteral("The order price cannot be higher than %1").arg(rule->second.maxPrice));
    }
    return std::nullopt;
  };

  orders_.route("POST", QStringLiteral("/api/v2/spot/trade/place-order"),
                [=, this](const QByteArray& key, const RecordedRequest& request) {
                  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
                  for (const char* required : {"symbol", "side", "orderType", "force", "size"}) {
                    if (field(body, required).isEmpty()) return badParameter();
                  }
                  if (field(body, "orderType") == u"limit" && field(body, "price").isEmpty()) return badParameter();
                  if (auto refused = refusal(body, "price")) return *refused;
                  const BitgetOrder* order = orders_.place(key, BitgetOrderKind::Spot, body, serverTime());
                  return order ? placed(*order) : duplicate();
                });
  orders_.route("POST", QStringLiteral("/api/v2/spot/trade/place-plan-order"),
                [=, this](const QByteArray& key, const RecordedRequest& request) {
                  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
                  for (const char* required : {"symbol", "side", "triggerPrice", "orderType", "size", "triggerType"}) {
                    if (field(body, required).isEmpty()) return badParameter();
                  }
                  if (field(body, "orderType") == u"limit" && field(body, "executePrice").isEmpty()) {
                    return badParameter();
                  }
                  if (auto refused = refusal(body, "executePrice")) return *refused;
                  const BitgetOrder* order = orders_.place(key, BitgetOrderKind::SpotPlan, body, serverTime());
                  return order ? placed(*order) : duplicate();
                });
  // One order by orderId or clientOid, as a list of at most one.
  orders_.route("GET", QStringLiteral("/api/v2/spot/trade/orderInfo"),
                [this](const QByteArray& key, const RecordedRequest& request) {
                  const BitgetOrder* order =
                      orders_.find(key, BitgetOrderKind::Spot, request.query.queryItemValue(QStringLiteral("orderId")),
                                   request.query.queryItemValue(QStringLiteral("clientOid")));
                  QJsonArray rows;
                  if (order) rows.append(spotOrderRow(*order));
                  return ok(compactJson(rows));
                });
  // Open plan orders, of a symbol when one is given.
  orders_.route("GET", QStringLiteral("/api/v2/spot/trade/current-plan-order"),
                [this](const QByteArray& key, const RecordedRequest& request) {
                  const QString symbol = request.query.queryItemValue(QStringLiteral("symbol"));
                  QJsonArray rows;
                  for (const BitgetOrder& order : orders_.orders(key, BitgetOrderKind::SpotPlan)) {
                    if (order.state != u"live") continue;
                    if (symbol.isEmpty() || field(order.fields, "symbol") == symbol) rows.append(spotPlanRow(order));
                  }
                  return ok(compactJson(QJsonObject{{QStringLiteral("nextFlag"), false},
                                                    {QStringLiteral("idLessThan"), QString()},
                                                    {QStringLiteral("orderList"), rows}}));
                });
  // Ended plan orders of a symbol within startTime..endTime (each
  // required, at most 90 days apart), their "status" "executed" or
  // "cancelled".
  orders_.route("GET", QStringLiteral("/api/v2/spot/trade/history-plan-order"),
                [=, this](const QByteArray& key, const RecordedRequest& request) {
                  const QString symbol = request.query.queryItemValue(QStringLiteral("symbol"));
                  const qint64 start = request.query.queryItemValue(QStringLiteral("startTime")).toLongLong();
                  const qint64 end = request.query.queryItemValue(QStringLiteral("endTime")).toLongLong();
                  if (symbol.isEmpty() || start <= 0 || end <= 0) return badParameter();
                  if (end < start || end - start > 90LL * 24 * 3600 * 1000) {
                    return error(400, QStringLiteral("40034"), QStringLiteral("Parameter startTime/endTime error"));
                  }
                  QJsonArray rows;
                  for (const BitgetOrder& order : orders_.orders(key, BitgetOrderKind::SpotPlan)) {
                    if (order.state == u"live" || field(order.fields, "symbol") != symbol) continue;
                    if (order.createdMs > end || order.updatedMs < start) continue;
                    rows.append(spotPlanRow(order));
                  }
                  return ok(compactJson(QJsonObject{{QStringLiteral("nextFlag"), false},
                                                    {QStringLiteral("idLessThan"), QString()},
                                                    {QStringLiteral("orderList"), rows}}));
                });

  // Cancels by orderId, else clientOid; 43001 for an order the key does
  // not hold open.
  const auto cancelRoute = [this](BitgetOrderKind kind, const char* cancelledState) {
    return [this, kind, cancelledState](const QByteArray& key, const RecordedRequest& request) {
      const QJsonObject body = QJsonDocument::fromJson(request.body).object();
      BitgetOrder* order = orders_.find(key, kind, field(body, "orderId"), field(body, "clientOid"));
      if (!order || (order->state != u"live" && order->state != u"partially_filled")) {
        return error(400, QStringLiteral("43001"), QStringLiteral("The order does not exist"));
      }
      order->state = QString::fromLatin1(cancelledState);
      order->updatedMs = serverTime();
      return ok(compactJson(QJsonObject{{QStringLiteral("orderId"), order->orderId},
                                        {QStringLiteral("clientOid"), order->clientOid}}));
    };
  };
  orders_.route("POST", QStringLiteral("/api/v2/spot/trade/cancel-order"), cancelRoute(BitgetOrderKind::Spot, "cancelled"));
  orders_.route("POST", QStringLiteral("/api/v2/spot/trade/cancel-plan-order"),
                cancelRoute(BitgetOrderKind::SpotPlan, "cancelled"));
  // The open limit order cancelled and a new one placed under newClientOid;
  // an order it cannot replace answers "success": "failure" in its data.
  orders_.route("POST", QStringLiteral("/api/v2/spot/trade/cancel-replace-order"),
                [=, this](const QByteArray& key, const RecordedRequest& request) {
                  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
                  for (const char* required : {"symbol", "price", "size", "newClientOid"}) {
                    if (field(body, required).isEmpty()) return badParameter();
                  }
                  BitgetOrder* old = orders_.find(key, BitgetOrderKind::Spot, field(body, "orderId"), field(body, "clientOid"));
                  const auto failed = [&](const char* msg) {
                    return ok(compactJson(QJsonObject{{QStringLiteral("orderId"), field(body, "orderId")},
                                                      {QStringLiteral("clientOid"), field(body, "newClientOid")},
                                                      {QStringLiteral("success"), QStringLiteral("failure")},
                                                      {QStringLiteral("msg"), QString::fromLatin1(msg)}}));
                  };
                  if (!old || old->state != u"live" || field(old->fields, "orderType") != u"limit") {
                    return failed("The order does not exist");
                  }
                  old->state = QStringLiteral("cancelled");
                  old->updatedMs = serverTime();
                  if (replacementRefusals_ > 0) {
                    --replacementRefusals_;
                    return failed("Insufficient balance");
                  }
                  QJsonObject fields = old->fields;
                  for (const char* name : {"price", "size", "presetTakeProfitPrice", "executeTakeProfitPrice",
                                          "presetStopLossPrice", "executeStopLossPrice"}) {
                    if (body.contains(QLatin1String(name))) fields.insert(QLatin1String(name), body.value(QLatin1String(name)));
                    else fields.remove(QLatin1String(name));
                  }
                  fields.insert(QStringLiteral("clientOid"), field(body, "newClientOid"));
                  const BitgetOrder* placedOrder = orders_.place(key, BitgetOrderKind::Spot, fields, serverTime());
                  if (!placedOrder) return duplicate();
                  return ok(compactJson(QJsonObject{{QStringLiteral("orderId"), placedOrder->orderId},
                                                    {QStringLiteral("clientOid"), placedOrder->clientOid},
                                                    {QStringLiteral("success"), QStringLiteral("success")},
                                                    {QStringLiteral("msg"), QString()}}));
                });

  // The lists: open orders, finished orders, and one fill per order with a
  // filled size.
  const auto spotList = [this](const QByteArray& key, const std::function<bool(const BitgetOrder&)>& take,
                               const std::function<QJsonObject(const BitgetOrder&)>& row) {
    QJsonArray rows;
    for (const BitgetOrder& order : orders_.orders(key, BitgetOrderKind::Spot)) {
      if (take(order)) rows.append(row(order));
    }
    return ok(compactJson(rows));
  };
  const auto isOpen = [](const BitgetOrder& o) { return o.state == u"live" || o.state == u"partially_filled"; };
  orders_.route("GET", QStringLiteral("/api/v2/spot/trade/unfilled-orders"),
                [=](const QByteArray& key, const RecordedRequest&) { return spotList(key, isOpen, spotOrderRow); });
  orders_.route("GET", QStringLiteral("/api/v2/spot/trade/history-orders"),
                [=](const QByteArray& key, const RecordedRequest&) {
                  return spotList(key, [&](const BitgetOrder& o) { return !isOpen(o); }, [](const BitgetOrder& o) {
                    QJsonObject row = spotOrderRow(o);
                    row.insert(QStringLiteral("feeDetail"),
                               QStringLiteral(R"({"newFees":{"c":0,"d":0,"deduction":false,"r":-0.0001,"t":-0.0001,"totalDeductionFee":0},"BTC":{"deduction":false,"feeCoinCode":"BTC","totalDeductionFee":0,"totalFee":-0.0001}})"));
                    return row;
                  });
                });
  orders_.route("GET", QStringLiteral("/api/v2/spot/trade/fills"), [=](const QByteArray& key, const RecordedRequest&) {
    return spotList(key, [](const BitgetOrder& o) { return o.filled.toDouble() > 0; }, [](const BitgetOrder& o) {
      const double price = field(o.fields, "price").toDouble();
      return QJsonObject{{QStringLiteral("userId"), QStringLiteral("1001")},
                         {QStringLiteral("symbol"), field(o.fields, "symbol")},
                         {QStringLiteral("orderId"), o.orderId},
                         {QStringLiteral("tradeId"), o.orderId + QStringLiteral("-1")},
                         {QStringLiteral("orderType"), field(o.fields, "orderType")},
                         {QStringLiteral("side"), field(o.fields, "side")},
                         {QStringLiteral("priceAvg"), field(o.fields, "price")},
                         {QStringLiteral("size"), o.filled},
                         {QStringLiteral("amount"), QString::number(o.filled.toDouble() * price)},
                         {QStringLiteral("feeDetail"), QJsonObject{{QStringLiteral("deduction"), QStringLiteral("no")},
                                                                   {QStringLiteral("feeCoin"), QStringLiteral("BTC")},
                                                                   {QStringLiteral("totalDeductionFee"), QString()},
                                                                   {QStringLiteral("totalFee"), QStringLiteral("-0.0001")}}},
                         {QStringLiteral("tradeScope"), QStringLiteral("taker")},
                         {QStringLiteral("cTime"), QString::number(o.createdMs)},
                         {QStringLiteral("uTime"), QString::number(o.updatedMs)}};
    });
  });
}

}  // namespace kw::test
