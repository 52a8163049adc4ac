#include "support/bitget/bitget_imitation.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

// The signed futures order paths over the order book, in Bitget v2's
// documented forms.
namespace kw::test {

namespace {

// An order as the detail and list paths write it.
QJsonObject futuresOrderRow(const BitgetOrder& order) {
  const QJsonObject& f = order.fields;
  QJsonObject row{{QStringLiteral("symbol"), field(f, "symbol")},
                  {QStringLiteral("size"), field(f, "size")},
                  {QStringLiteral("orderId"), order.orderId},
                  {QStringLiteral("clientOid"), order.clientOid},
                  {QStringLiteral("baseVolume"), order.filled},
                  {QStringLiteral("fee"), QStringLiteral("0")},
                  {QStringLiteral("price"), f.contains(QStringLiteral("price")) ? field(f, "price") : QStringLiteral("0")},
                  {QStringLiteral("priceAvg"), QStringLiteral("0")},
                  {QStringLiteral("state"), order.state},
                  {QStringLiteral("side"), field(f, "side")},
                  {QStringLiteral("force"), f.contains(QStringLiteral("force")) ? field(f, "force") : QStringLiteral("gtc")},
                  {QStringLiteral("totalProfits"), QStringLiteral("0")},
                  {QStringLiteral("posSide"), QStringLiteral("net")},
                  {QStringLiteral("marginCoin"), field(f, "marginCoin")},
                  {QStringLiteral("orderType"), field(f, "orderType")},
                  {QStringLiteral("leverage"), QStringLiteral("20")},
                  {QStringLiteral("marginMode"), field(f, "marginMode")},
                  {QStringLiteral("reduceOnly"), f.contains(QStringLiteral("reduceOnly")) ? field(f, "reduceOnly") : QStringLiteral("NO")},
                  {QStringLiteral("tradeSide"), f.contains(QStringLiteral("tradeSide")) ? field(f, "tradeSide") : QStringLiteral("buy_single")},
                  {QStringLiteral("posMode"), f.contains(QStringLiteral("tradeSide")) ? QStringLiteral("hedge_mode") : QStringLiteral("one_way_mode")},
                  {QStringLiteral("orderSource"), QStringLiteral("normal")},
                  {QStringLiteral("cTime"), QString::number(order.createdMs)},
                  {QStringLiteral("uTime"), QString::number(order.updatedMs)}};
  for (const char* preset : {"presetStopSurplusPrice", "presetStopLossPrice"}) {
    if (f.contains(QLatin1String(preset))) row.insert(QLatin1String(preset), field(f, preset));
  }
  return row;
}

// A plan order as the plan lists write it.
QJsonObject planOrderRow(const BitgetOrder& order) {
  QJsonObject row = order.fields;
  row.insert(QStringLiteral("orderId"), order.orderId);
  row.insert(QStringLiteral("clientOid"), order.clientOid);
  row.insert(QStringLiteral("planStatus"), order.state);
  row.insert(QStringLiteral("cTime"), QString::number(order.createdMs));
  row.insert(QStringLiteral("uTime"), QString::number(order.updatedMs));
  return row;
}

}  // namespace

QJsonArray BitgetImitation::planRows(const QByteArray& apiKey, const RecordedRequest& request, bool live) {
  const QString orderId = request.query.queryItemValue(QStringLiteral("orderId"));
  const QString clientOid = request.query.queryItemValue(QStringLiteral("clientOid"));
  const QString productType = request.query.queryItemValue(QStringLiteral("productType"));
  const QString planType = request.query.queryItemValue(QStringLiteral("planType"));
  QJsonArray rows;
  for (const BitgetOrder& order : orders_.orders(apiKey, BitgetOrderKind::FuturesPlan)) {
    if ((order.state == u"live") != live) continue;
    if (!productType.isEmpty() && field(order.fields, "productType") != productType) continue;
    // "profit_loss" asks the TP/SL kinds, "normal_plan" the trigger orders.
    const bool normal = field(order.fields, "planType") == u"normal_plan";
    if (!planType.isEmpty() && normal != (planType == u"normal_plan")) continue;
    if (!orderId.isEmpty() && order.orderId != orderId) continue;
    if (!clientOid.isEmpty() && order.clientOid != clientOid) continue;
    rows.append(planOrderRow(order));
  }
  return rows;
}

void BitgetImitation::addFuturesRoutes() {
  const auto badParameter = [] { return error(400, QStringLiteral("400172"), QStringLiteral("Parameter verification failed")); };
  const auto placed = [this](const BitgetOrder& order) {
    return ok(compactJson(QJsonObject{{QStringLiteral("orderId"), order.orderId},
                                      {QStringLiteral("clientOid"), order.clientOid}}));
  };
  const auto duplicate = [] { return error(400, QStringLiteral("40786"), QStringLiteral("Duplicate clientOid")); };

  // The position mode and size scale checks of an order body; none when
  // the body passes.
  const auto refusal = [this](const QByteArray& key, const QJsonObject& body) -> std::optional<HttpAnswer> {
    const auto oneWay = oneWayKeys_.find(key);
    if (oneWay != oneWayKeys_.end() && oneWay->second && body.contains(QStringLiteral("tradeSide"))) {
      return error(400, QStringLiteral("40774"),
                   QStringLiteral("The order type for unilateral position must also be the unilateral position type."));
    }
    const auto scale = sizeScales_.find(field(body, "symbol"));
    const QString size = field(body, "size");
    const qsizetype dot = size.indexOf(u'.');
    if (scale != sizeScales_.end() && dot >= 0 && size.size() - dot - 1 > scale->second) {
      return error(400, QStringLiteral("40808"),
                   QStringLiteral("Parameter verification exception size checkScale=%1").arg(scale->second));
    }
    return std::nullopt;
  };

  orders_.route("POST", QStringLiteral("/api/v2/mix/order/place-order"),
                [=, this](const QByteArray& key, const RecordedRequest& request) {
                  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
                  for (const char* required : {"symbol", "productType", "marginMode", "marginCoin", "size", "side",
                                               "orderType"}) {
                    if (field(body, required).isEmpty()) return badParameter();
                  }
                  if (auto refused = refusal(key, body)) return *refused;
                  const BitgetOrder* order = orders_.place(key, BitgetOrderKind::Futures, body, serverTime());
                  return order ? placed(*order) : duplicate();
                });
  orders_.route("POST", QStringLiteral("/api/v2/mix/order/place-plan-order"),
                [=, this](const QByteArray& key, const RecordedRequest& request) {
                  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
                  for (const char* required : {"planType", "symbol", "productType", "marginMode", "marginCoin", "size",
                                               "triggerPrice", "side", "orderType"}) {
                    if (field(body, required).isEmpty()) return badParameter();
                  }
                  if (auto refused = refusal(key, body)) return *refused;
                  const BitgetOrder* order = orders_.place(key, BitgetOrderKind::FuturesPlan, body, serverTime());
                  return order ? placed(*order) : duplicate();
                });
  orders_.route("POST", QStringLiteral("/api/v2/mix/order/place-tpsl-order"),
                [=, this](const QByteArray& key, const RecordedRequest& request) {
                  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
                  for (const char* required : {"marginCoin", "productType", "symbol", "planType", "triggerPrice",
                                               "holdSide"}) {
                    if (field(body, required).isEmpty()) return badParameter();
                  }
                  const BitgetOrder* order = orders_.place(key, BitgetOrderKind::FuturesPlan, body, serverTime());
                  return order ? placed(*order) : duplicate();
                });
  // A whole-position close becomes one filled market order of the book.
  orders_.route("POST", QStringLiteral("/api/v2/mix/order/close-positions"),
                [=, this](const QByteArray& key, const RecordedRequest& request) {
                  QJsonObject body = QJsonDocument::fromJson(request.body).object();
                  if (field(body, "symbol").isEmpty() || field(body, "productType").isEmpty()) return badParameter();
                  body.insert(QStringLiteral("orderType"), QStringLiteral("market"));
                  BitgetOrder* order = orders_.place(key, BitgetOrderKind::Futures, body, serverTime());
                  order->state = QStringLiteral("filled");
                  const QJsonArray done{QJsonObject{{QStringLiteral("orderId"), order->orderId},
                                                    {QStringLiteral("clientOid"), order->orderId}}};
                  return ok(compactJson(QJsonObject{{QStringLiteral("successList"), done},
                                                    {QStringLiteral("failureList"), QJsonArray()}}));
                });
  // The detail of one order by orderId or clientOid; 40109 when the key
  // holds none.
  orders_.route("GET", QStringLiteral("/api/v2/mix/order/detail"),
                [this](const QByteArray& key, const RecordedRequest& request) {
                  const BitgetOrder* order =
                      orders_.find(key, BitgetOrderKind::Futures, request.query.queryItemValue(QStringLiteral("orderId")),
                                   request.query.queryItemValue(QStringLiteral("clientOid")));
                  if (!order) {
                    return error(400, QStringLiteral("40109"),
                                 QStringLiteral("The data of the order cannot be found, please confirm the order number"));
                  }
                  return ok(compactJson(futuresOrderRow(*order)));
                });
  // Open plan orders, narrowed by orderId or clientOid when one is given.
  orders_.route("GET", QStringLiteral("/api/v2/mix/order/orders-plan-pending"),
                [this](const QByteArray& key, const RecordedRequest& request) {
                  return ok(compactJson(QJsonObject{{QStringLiteral("entrustedList"), planRows(key, request, true)},
                                                    {QStringLiteral("endId"), QJsonValue::Null}}));
                });
  // The open normal orders of a product type.
  orders_.route("GET", QStringLiteral("/api/v2/mix/order/orders-pending"),
                [this](const QByteArray& key, const RecordedRequest& request) {
                  const QString productType = request.query.queryItemValue(QStringLiteral("productType"));
                  QJsonArray rows;
                  for (const BitgetOrder& order : orders_.orders(key, BitgetOrderKind::Futures)) {
                    if (order.state != u"live" && order.state != u"partially_filled") continue;
                    if (field(order.fields, "productType") != productType) continue;
                    QJsonObject row = futuresOrderRow(order);
                    row.insert(QStringLiteral("status"), row.take(QStringLiteral("state")));
                    rows.append(row);
                  }
                  return ok(compactJson(QJsonObject{{QStringLiteral("entrustedList"), rows},
                                                    {QStringLiteral("endId"), QJsonValue::Null}}));
                });
  orders_.route("POST", QStringLiteral("/api/v2/mix/order/cancel-order"),
                [this](const QByteArray& key, const RecordedRequest& request) {
                  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
                  BitgetOrder* order =
                      orders_.find(key, BitgetOrderKind::Futures, field(body, "orderId"), field(body, "clientOid"));
                  if (!order || (order->state != u"live" && order->state != u"partially_filled")) {
                    return error(400, QStringLiteral("40768"), QStringLiteral("Order does not exist"));
                  }
                  order->state = QStringLiteral("canceled");
                  order->updatedMs = serverTime();
                  return ok(compactJson(QJsonObject{{QStringLiteral("orderId"), order->orderId},
                                                    {QStringLiteral("clientOid"), order->clientOid}}));
                });
  // Plan orders by id under a plan type: "normal_plan" holds the trigger
  // orders, "profit_loss" and the TP/SL kinds the TP/SL orders, none every
  // kind. What is not found goes to the failure list.
  orders_.route("POST", QStringLiteral("/api/v2/mix/order/cancel-plan-order"),
                [this](const QByteArray& key, const RecordedRequest& request) {
                  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
                  const QString planType = field(body, "planType");
                  QJsonArray done, failed;
                  for (const QJsonValue& entry : body.value(QStringLiteral("orderIdList")).toArray()) {
                    const QJsonObject id = entry.toObject();
                    BitgetOrder* order = orders_.find(key, BitgetOrderKind::FuturesPlan, field(id, "orderId"),
                                                      field(id, "clientOid"));
                    const QString kind = order ? field(order->fields, "planType") : QString();
                    const bool fits = planType.isEmpty() || kind == planType ||
                                      (planType == u"profit_loss" && kind != u"normal_plan");
                    if (!order || order->state != u"live" || !fits) {
                      failed.append(QJsonObject{{QStringLiteral("orderId"), field(id, "orderId")},
                                                {QStringLiteral("clientOid"), field(id, "clientOid")},
                                                {QStringLiteral("errorCode"), QStringLiteral("43025")},
                                                {QStringLiteral("errorMsg"), QStringLiteral("Plan order does not exist")}});
                      continue;
                    }
                    if (plansKeptPending_ > 0) --plansKeptPending_;
                    else order->state = QStringLiteral("cancelled");
                    done.append(QJsonObject{{QStringLiteral("orderId"), order->orderId},
                                            {QStringLiteral("clientOid"), order->clientOid}});
                  }
                  return ok(compactJson(
                      QJsonObject{{QStringLiteral("successList"), done}, {QStringLiteral("failureList"), failed}}));
                });
  // Changes of an open order: each new* key sent overwrites its field.
  const std::pair<const char*, BitgetOrderKind> modifies[] = {
      {"/api/v2/mix/order/modify-plan-order", BitgetOrderKind::FuturesPlan},
      {"/api/v2/mix/order/modify-tpsl-order", BitgetOrderKind::FuturesPlan},
  };
  for (const auto& [path, kind] : modifies) {
    const BitgetOrderKind orderKind = kind;
    orders_.route("POST", QString::fromLatin1(path), [this, orderKind](const QByteArray& key, const RecordedRequest& request) {
      const QJsonObject body = QJsonDocument::fromJson(request.body).object();
      if (auto refused = modifyRefusal(request.path, body)) return *refused;
      BitgetOrder* order = orders_.find(key, orderKind, field(body, "orderId"), field(body, "clientOid"));
      if (!order || order->state != u"live") {
        return error(400, QStringLiteral("40768"), QStringLiteral("Order does not exist"));
      }
      applyPresetLegs(*order, body);
      static const std::pair<const char*, const char*> renames[] = {
          {"newPrice", "price"}, {"newSize", "size"}, {"newTriggerPrice", "triggerPrice"},
          {"newTriggerType", "triggerType"}, {"newPresetStopSurplusPrice", "presetStopSurplusPrice"},
          {"newPresetStopLossPrice", "presetStopLossPrice"},
          {"newStopSurplusTriggerPrice", "stopSurplusTriggerPrice"}, {"newStopLossTriggerPrice", "stopLossTriggerPrice"},
          {"triggerPrice", "triggerPrice"}, {"executePrice", "executePrice"}, {"size", "size"}};
      for (const auto& [sent, held] : renames) {
        if (body.contains(QLatin1String(sent))) order->fields.insert(QLatin1String(held), body.value(QLatin1String(sent)));
      }
      if (body.contains(QStringLiteral("newClientOid"))) order->clientOid = field(body, "newClientOid");
      order->updatedMs = serverTime();
      return ok(compactJson(QJsonObject{{QStringLiteral("orderId"), order->orderId},
                                        {QStringLiteral("clientOid"), order->clientOid}}));
    });
  }
  // Lists whose records the test sets.
  const std::pair<const char*, const char*> scripted[] = {
      {"/api/v2/mix/order/orders-history", "entrustedList"},
      {"/api/v2/mix/order/orders-plan-history", "entrustedList"},
      {"/api/v2/mix/position/all-position", nullptr},
      {"/api/v2/mix/position/history-position", "list"},
      {"/api/v2/mix/account/account", nullptr},
  };
  for (const auto& [path, wrapper] : scripted) {
    const QString listPath = QString::fromLatin1(path);
    const char* const inner = wrapper;
    orders_.route("GET", listPath, [this, listPath, inner](const QByteArray&, const RecordedRequest& request) {
      const auto it = futuresRecords_.find({listPath, request.query.queryItemValue(QStringLiteral("productType"))});
      QByteArray records = it == futuresRecords_.end() ? (inner ? QByteArray("[]") : QByteArray("null")) : it->second;
      if (it == futuresRecords_.end() && listPath == u"/api/v2/mix/order/orders-plan-history") {
        records = compactJson(planRows(request.header("ACCESS-KEY"), request, false));
      }
      if (!inner) return ok(records);
      return ok("{\"" + QByteArray(inner) + "\":" + records + ",\"endId\":null}");
    });
  }
}

}  // namespace kw::test
