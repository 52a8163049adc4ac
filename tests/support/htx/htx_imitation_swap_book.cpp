#include "support/htx/htx_imitation_orders.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace kw::test {

namespace {

const QString kPrefix = QStringLiteral("/linear-swap-api/v1/");

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

HttpAnswer okAnswer(const QJsonValue& data, double ts) {
  return HttpAnswer::json(compact({{QStringLiteral("status"), QStringLiteral("ok")},
                                   {QStringLiteral("data"), data},
                                   {QStringLiteral("ts"), ts}}));
}

QJsonObject errorBody(int code, const QString& message, double ts) {
  return {{QStringLiteral("status"), QStringLiteral("error")},
          {QStringLiteral("err_code"), code},
          {QStringLiteral("err_msg"), message},
          {QStringLiteral("ts"), ts}};
}

// A JSON number or text as an integer id (18-digit ids stay exact); 0 for
// none.
qint64 idOf(const QJsonValue& value) {
  if (value.isDouble()) return value.toInteger();
  return value.toString().toLongLong();
}

QString kindOfOp(const QString& op) {
  if (op.contains(u"tpsl")) return QStringLiteral("tpsl");
  if (op.contains(u"trigger")) return QStringLiteral("trigger");
  return QStringLiteral("normal");
}

// The open-order row of a book entry, as HTX lists it.
QJsonObject openRow(const HtxImitationOrders::SwapOrder& order) {
  QJsonObject row = order.data;
  row.insert(QStringLiteral("symbol"), order.data.value(QStringLiteral("contract_code")).toString().section(u'-', 0, 0));
  row.insert(QStringLiteral("order_id"), double(order.orderId));
  row.insert(QStringLiteral("order_id_str"), QString::number(order.orderId));
  row.insert(QStringLiteral("created_at"), double(order.createdMs));
  row.insert(QStringLiteral("status"), order.status);
  row.insert(QStringLiteral("margin_mode"), QStringLiteral("cross"));
  row.insert(QStringLiteral("margin_account"), QStringLiteral("USDT"));
  row.insert(QStringLiteral("order_type"), 1);
  row.insert(QStringLiteral("trade_volume"), order.status == 6 ? order.data.value(QStringLiteral("volume")) : 0);
  if (order.kind == u"tpsl") {
    const bool tp = order.data.contains(QStringLiteral("tp_trigger_price"));
    row.insert(QStringLiteral("tpsl_order_type"), tp ? QStringLiteral("tp") : QStringLiteral("sl"));
    row.insert(QStringLiteral("trigger_price"), order.data.value(tp ? QStringLiteral("tp_trigger_price")
                                                                    : QStringLiteral("sl_trigger_price")));
    row.insert(QStringLiteral("order_price_type"), order.data.value(tp ? QStringLiteral("tp_order_price_type")
                                                                       : QStringLiteral("sl_order_price_type")));
  } else if (order.kind == u"normal") {
    const bool legs = order.data.contains(QStringLiteral("tp_trigger_price")) ||
                      order.data.contains(QStringLiteral("sl_trigger_price"));
    row.insert(QStringLiteral("is_tpsl"), legs ? 1 : 0);
    // The attached legs show only through the relation TP/SL query.
    for (const char* leg : {"tp_trigger_price", "tp_order_price", "tp_order_price_type", "sl_trigger_price",
                            "sl_order_price", "sl_order_price_type"})
      row.remove(QString::fromLatin1(leg));
  }
  return row;
}

}  // namespace

const QList<HtxImitationOrders::SwapOrder>& HtxImitationOrders::swapBook(const QByteArray& accessKey) const {
  static const QList<SwapOrder> none;
  const auto found = swapBook_.find(accessKey);
  return found == swapBook_.end() ? none : found->second;
}

QList<QByteArray> HtxImitationOrders::swapOrders(const QByteArray& accessKey) const {
  QList<QByteArray> out;
  for (const SwapOrder& order : swapBook(accessKey)) out.append(compact(order.data));
  return out;
}

int HtxImitationOrders::openSwapOrders(const QByteArray& accessKey) const {
  const QList<SwapOrder>& book = swapBook(accessKey);
  return int(std::count_if(book.begin(), book.end(), [](const SwapOrder& o) { return o.status == 2 || o.status == 3; }));
}

qint64 HtxImitationOrders::addSwapOrder(const QByteArray& accessKey, const QString& kind, QJsonObject data) {
  QString refusal;
  placeSwap(accessKey, kind, data, false, &refusal);
  return refusal.isEmpty() ? swapBook_[accessKey].back().orderId : 0;
}

bool HtxImitationOrders::fillSwapOrder(const QByteArray& accessKey, qint64 orderId) {
  for (SwapOrder& order : swapBook_[accessKey]) {
    if (order.orderId != orderId || (order.status != 2 && order.status != 3)) continue;
    order.status = 6;
    return true;
  }
  return false;
}

QJsonObject HtxImitationOrders::placeSwap(const QByteArray& accessKey, const QString& kind, const QJsonObject& data,
                                          bool viaSocket, QString* refusal) {
  const double volume = data.value(QStringLiteral("volume")).toDouble();
  const double ts = double(htx_.serverTime());
  if (refusePlacements_ > 0) {
    --refusePlacements_;
    *refusal = QStringLiteral("refused");
    return errorBody(refusalCode_, refusalMessage_, ts);
  }
  if (!(volume >= 1) || volume != std::floor(volume)) {
    *refusal = QStringLiteral("volume");
    return errorBody(1067, QStringLiteral("Invalid volume"), ts);
  }
  QList<SwapOrder>& book = swapBook_[accessKey];
  const qint64 clientId = idOf(data.value(QStringLiteral("client_order_id")));
  if (clientId != 0 && std::any_of(book.begin(), book.end(), [&](const SwapOrder& o) {
        return idOf(o.data.value(QStringLiteral("client_order_id"))) == clientId;
      })) {
    *refusal = QStringLiteral("duplicate");
    return errorBody(1050, QStringLiteral("Customers' order number is repeated."), ts);
  }
  SwapOrder order;
  order.orderId = nextOrderId_++;
  order.kind = kind;
  order.data = data;
  order.createdMs = htx_.serverTime();
  order.viaSocket = viaSocket;
  if (kind != u"normal")
    order.status = 2;
  else
    order.status = data.value(QStringLiteral("order_price_type")).toString() == u"opponent" ? 6 : 3;
  book.append(order);
  const QJsonObject ids{{QStringLiteral("order_id"), double(order.orderId)},
                        {QStringLiteral("order_id_str"), QString::number(order.orderId)}};
  if (kind == u"tpsl") {
    const bool tp = data.contains(QStringLiteral("tp_trigger_price"));
    return {{QStringLiteral("tp_order"), tp ? QJsonValue(ids) : QJsonValue()},
            {QStringLiteral("sl_order"), tp ? QJsonValue() : QJsonValue(ids)}};
  }
  QJsonObject answer = ids;
  if (clientId != 0) answer.insert(QStringLiteral("client_order_id"), QJsonValue(clientId));
  return answer;
}

QJsonObject HtxImitationOrders::cancelSwap(const QByteArray& accessKey, const QString& kind, const QJsonObject& data) {
  const qint64 orderId = idOf(data.value(QStringLiteral("order_id")));
  const qint64 clientId = idOf(data.value(QStringLiteral("client_order_id")));
  QStringList successes;
  QJsonArray errors;
  bool found = false;
  for (SwapOrder& order : swapBook_[accessKey]) {
    if (order.kind != kind) continue;
    const bool same = orderId != 0 ? order.orderId == orderId
                                   : clientId != 0 && idOf(order.data.value(QStringLiteral("client_order_id"))) == clientId;
    if (!same || (order.status != 2 && order.status != 3)) continue;
    order.status = 7;
    successes.append(QString::number(order.orderId));
    found = true;
  }
  if (!found) {
    errors.append(QJsonObject{{QStringLiteral("order_id"), QString::number(orderId != 0 ? orderId : clientId)},
                              {QStringLiteral("err_code"), 1061},
                              {QStringLiteral("err_msg"), QStringLiteral("This order doesn't exist.")}});
  }
  return {{QStringLiteral("errors"), errors}, {QStringLiteral("successes"), successes.join(u',')}};
}

void HtxImitationOrders::sendTradeAnswer(int connection, const QJsonObject& answer) {
  if (malformedFirst_) htx_.sendFrame(connection, "{\"op\":");
  if (reverseBatch_ > 0) {
    heldReplies_.append({connection, answer});
    if (heldReplies_.size() < reverseBatch_) return;
    reverseBatch_ = 0;
    const QList<std::pair<int, QJsonObject>> held = std::exchange(heldReplies_, {});
    for (auto it = held.rbegin(); it != held.rend(); ++it) htx_.sendFrame(it->first, compact(it->second));
    return;
  }
  htx_.sendFrame(connection, compact(answer));
}

void HtxImitationOrders::swapTrade(int connection, const QByteArray& accessKey, const QJsonObject& request,
                                   QJsonObject answer) {
  const QString op = request.value(QStringLiteral("op")).toString();
  const QJsonObject data = request.value(QStringLiteral("data")).toObject();
  const bool create = op == u"create_cross_order" || op == u"create_cross_trigger_order" ||
                      op == u"create_cross_tpsl_order";
  const bool cancel = op == u"cancel_cross_order" || op == u"cancel_cross_trigger_order" ||
                      op == u"cancel_cross_tpsl_order";
  const auto refuse = [&](int code, const QString& message) {
    answer.insert(QStringLiteral("status"), QStringLiteral("error"));
    answer.insert(QStringLiteral("err-code"), code);
    answer.insert(QStringLiteral("err-msg"), message);
    sendTradeAnswer(connection, answer);
  };
  if ((!create && !cancel) || refusedOps_.contains(op)) return refuse(2001, QStringLiteral("invalid.op/ch"));
  if (cancel) {
    if (cancelUnavailable_) return refuse(4008, QStringLiteral("cancel is temporarily unavailable"));
    const DropCancel drop = std::exchange(dropCancel_, DropCancel::none);
    if (drop == DropCancel::beforeCancel) return htx_.sockets().drop(connection);
    const QJsonObject cancelled = cancelSwap(accessKey, kindOfOp(op), data);
    if (drop == DropCancel::afterCancel) return htx_.sockets().drop(connection);
    answer.insert(QStringLiteral("status"), QStringLiteral("ok"));
    answer.insert(QStringLiteral("data"), cancelled);
    return sendTradeAnswer(connection, answer);
  }
  ++swapSocketOrderFrames_;
  if (dropBeforeOrder_) {
    htx_.sockets().drop(connection);
    return;
  }
  QString refusal;
  const QJsonObject placed = placeSwap(accessKey, kindOfOp(op), data, true, &refusal);
  if (dropAfterOrder_) {
    htx_.sockets().drop(connection);
    return;
  }
  if (withholdAcks_) return;
  if (!refusal.isEmpty()) {
    return refuse(placed.value(QStringLiteral("err_code")).toInt(), placed.value(QStringLiteral("err_msg")).toString());
  }
  answer.insert(QStringLiteral("status"), QStringLiteral("ok"));
  answer.insert(QStringLiteral("data"), placed);
  sendTradeAnswer(connection, answer);
}

std::optional<HttpAnswer> HtxImitationOrders::swapRoute(const QByteArray& accessKey, const RecordedRequest& request) {
  if (request.method != "POST" || !request.path.startsWith(kPrefix)) return std::nullopt;
  const QString name = request.path.mid(kPrefix.size());
  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
  const double ts = double(htx_.serverTime());
  QList<SwapOrder>& book = swapBook_[accessKey];

  if (name == u"swap_cross_order" || name == u"swap_cross_trigger_order" || name == u"swap_cross_tpsl_order") {
    QString refusal;
    const QJsonObject placed = placeSwap(accessKey, kindOfOp(name), body, false, &refusal);
    if (!refusal.isEmpty()) return HttpAnswer::json(compact(placed));
    if (dropRestAfterPlacing_ > 0) {
      --dropRestAfterPlacing_;
      return HttpAnswer::dropped();
    }
    return okAnswer(placed, ts);
  }
  if (name == u"swap_cross_cancel" || name == u"swap_cross_trigger_cancel" || name == u"swap_cross_tpsl_cancel")
    return okAnswer(cancelSwap(accessKey, kindOfOp(name), body), ts);

  const auto listOf = [&](const QString& kind) {
    QJsonArray orders;
    for (const SwapOrder& order : book) {
      if (order.kind == kind && (order.status == 2 || order.status == 3)) orders.append(openRow(order));
    }
    return okAnswer(QJsonObject{{QStringLiteral("orders"), orders},
                                {QStringLiteral("total_page"), 1},
                                {QStringLiteral("current_page"), 1},
                                {QStringLiteral("total_size"), orders.size()}},
                    ts);
  };
  if (name == u"swap_cross_openorders") return listOf(QStringLiteral("normal"));
  if (name == u"swap_cross_trigger_openorders") return listOf(QStringLiteral("trigger"));
  if (name == u"swap_cross_tpsl_openorders") return listOf(QStringLiteral("tpsl"));
  if (name == u"swap_trigger_openorders" || name == u"swap_tpsl_openorders") return listOf(QString());

  // Ended trigger and TP/SL orders with HTX's history statuses: 4 fired,
  // 6 cancelled.
  if (name == u"swap_cross_tpsl_hisorders" || name == u"swap_cross_trigger_hisorders") {
    const QString kind = name.contains(u"tpsl") ? QStringLiteral("tpsl") : QStringLiteral("trigger");
    const QString code = body.value(QStringLiteral("contract_code")).toString();
    QJsonArray orders;
    for (const SwapOrder& order : book) {
      if (order.kind != kind || order.status == 2 || order.status == 3) continue;
      if (!code.isEmpty() && order.data.value(QStringLiteral("contract_code")).toString() != code) continue;
      QJsonObject row = openRow(order);
      row.insert(QStringLiteral("status"), order.status == 7 ? 6 : 4);
      orders.append(row);
    }
    return okAnswer(QJsonObject{{QStringLiteral("orders"), orders},
                                {QStringLiteral("total_page"), 1},
                                {QStringLiteral("current_page"), 1},
                                {QStringLiteral("total_size"), orders.size()}},
                    ts);
  }
  if (name == u"swap_cross_order_info") {
    const qint64 orderId = idOf(body.value(QStringLiteral("order_id")));
    const qint64 clientId = idOf(body.value(QStringLiteral("client_order_id")));
    QJsonArray rows;
    for (const SwapOrder& order : book) {
      if (order.kind != u"normal") continue;
      if ((orderId != 0 && order.orderId == orderId) ||
          (orderId == 0 && clientId != 0 && idOf(order.data.value(QStringLiteral("client_order_id"))) == clientId))
        rows.append(openRow(order));
    }
    if (rows.isEmpty()) return HttpAnswer::json(compact(errorBody(1061, QStringLiteral("This order doesn't exist."), ts)));
    return okAnswer(rows, ts);
  }
  if (name == u"swap_cross_relation_tpsl_order") {
    const qint64 orderId = idOf(body.value(QStringLiteral("order_id")));
    QJsonArray legs;
    for (const SwapOrder& order : book) {
      if (order.orderId != orderId) continue;
      for (const char* leg : {"tp", "sl"}) {
        const QString trigger = QString::fromLatin1(leg) + QStringLiteral("_trigger_price");
        if (order.data.contains(trigger))
          legs.append(QJsonObject{{QStringLiteral("tpsl_order_type"), QString::fromLatin1(leg)},
                                  {QStringLiteral("trigger_price"), order.data.value(trigger)}});
      }
    }
    return okAnswer(QJsonObject{{QStringLiteral("contract_code"), body.value(QStringLiteral("contract_code"))},
                                {QStringLiteral("tpsl_order_info"), legs}},
                    ts);
  }
  return std::nullopt;
}

}  // namespace kw::test
