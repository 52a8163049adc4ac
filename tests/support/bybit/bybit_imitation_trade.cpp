#include "support/bybit/bybit_imitation_trade.h"

#include "foundation/scheduler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>

#include <algorithm>

namespace kw::test {

namespace {

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QString field(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
  if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return value.toString();
}

QString connIdOf(int connection) { return QStringLiteral("t0b%1-imitation").arg(connection); }

bool working(const QJsonObject& order) {
  const QString status = order.value(QStringLiteral("orderStatus")).toString();
  return status == u"New" || status == u"PartiallyFilled" || status == u"Untriggered";
}

// "0.0015" stays as written; a number as its shortest text.
QString numberText(const QJsonValue& value) {
  if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
  return value.toString();
}

}  // namespace

BybitTradeImitation::BybitTradeImitation(BybitImitation& bybit, BybitPrivateImitation& account)
    : bybit_(bybit), account_(account) {
  bybit_.trade_.accept = [this](int connection) {
    sessions_[connection] = Session{};
    latest_ = connection;
  };
  bybit_.trade_.receive = [this](int connection, const QByteArray& text) { receive(connection, text); };
  bybit_.trade_.disconnected = [this](int connection) { sessions_[connection].open = false; };
  bybit_.trade_.answerSigned = [this](const RecordedRequest& request) { return answerSigned(request); };
}

BybitTradeImitation::~BybitTradeImitation() { bybit_.trade_ = {}; }

void BybitTradeImitation::faultNextOp(const QString& op, BybitTradeFault fault, int times, int retCode, QString retMsg) {
  faults_[op] = Fault{fault, times, retCode, std::move(retMsg)};
}

void BybitTradeImitation::faultOpAfter(const QString& op, int skip, BybitTradeFault fault, int retCode, QString retMsg) {
  faults_[op] = Fault{fault, 1, retCode, std::move(retMsg), skip};
}

BybitTradeImitation::Fault BybitTradeImitation::takeFault(const QString& op) {
  const auto found = faults_.find(op);
  if (found == faults_.end() || found->second.times <= 0) return {};
  if (found->second.skip > 0) {
    --found->second.skip;
    return {};
  }
  --found->second.times;
  return found->second;
}

bool BybitTradeImitation::fillByLinkId(const QByteArray& apiKey, const QString& orderLinkId) {
  std::optional<QJsonObject> held = orderByLinkId(apiKey, orderLinkId);
  if (!held || !working(*held)) return false;
  QJsonObject order = *held;
  order.insert(QStringLiteral("orderStatus"), QStringLiteral("Filled"));
  order.insert(QStringLiteral("cumExecQty"), order.value(QStringLiteral("qty")));
  order.insert(QStringLiteral("leavesQty"), QStringLiteral("0"));
  order.insert(QStringLiteral("updatedTime"), QString::number(bybit_.serverTime()));
  account_.addOrder(apiKey, order);
  account_.push(apiKey, QStringLiteral("order"), QJsonArray{order});
  return true;
}

int BybitTradeImitation::workingCount(const QByteArray& apiKey, const QString& category) const {
  int n = 0;
  for (const QJsonObject& order : account_.orders(apiKey)) {
    const QString held = order.value(QStringLiteral("category")).toString();
    n += (held.isEmpty() ? QStringLiteral("linear") : held) == category && working(order);
  }
  return n;
}

int BybitTradeImitation::countByLinkId(const QByteArray& apiKey, const QString& orderLinkId) const {
  int n = 0;
  for (const QJsonObject& order : account_.orders(apiKey))
    n += order.value(QStringLiteral("orderLinkId")).toString() == orderLinkId;
  return n;
}

std::optional<QJsonObject> BybitTradeImitation::orderByLinkId(const QByteArray& apiKey, const QString& orderLinkId) const {
  for (const QJsonObject& order : account_.orders(apiKey))
    if (order.value(QStringLiteral("orderLinkId")).toString() == orderLinkId) return order;
  return std::nullopt;
}

QStringList BybitTradeImitation::ops() const {
  QStringList out;
  for (const QByteArray& frame : opFrames_) out.append(QJsonDocument::fromJson(frame).object().value(QStringLiteral("op")).toString());
  return out;
}

int BybitTradeImitation::openConnections() const {
  return int(std::count_if(bybit_.connections_.begin(), bybit_.connections_.end(),
                           [](const auto& entry) { return entry.second.tradeSocket && entry.second.open; }));
}

int BybitTradeImitation::dropSockets() {
  QList<int> open;
  for (const auto& [connection, state] : bybit_.connections_)
    if (state.tradeSocket && state.open) open.append(connection);
  for (const int connection : open) bybit_.sockets().drop(connection);
  return int(open.size());
}

void BybitTradeImitation::send(int connection, const QJsonObject& frame) {
  bybit_.sockets().sendText(QString::fromUtf8(compact(frame)), connection);
}

BybitTradeImitation::Placed BybitTradeImitation::place(const QByteArray& apiKey, const QJsonObject& args) {
  const QString category = field(args, "category");
  if (category != u"linear" && category != u"inverse" && category != u"spot")
    return {10001, QStringLiteral("params error: category"), {}};
  const QString symbol = field(args, "symbol");
  const QString side = field(args, "side");
  const QString orderType = field(args, "orderType");
  if (symbol.isEmpty() || (side != u"Buy" && side != u"Sell") || (orderType != u"Limit" && orderType != u"Market"))
    return {10001, QStringLiteral("params error: symbol, side or orderType"), {}};
  if (!(numberText(args.value(QStringLiteral("qty"))).toDouble() > 0)) return {10001, QStringLiteral("params error: qty"), {}};
  if (orderType == u"Limit" && !(numberText(args.value(QStringLiteral("price"))).toDouble() > 0))
    return {10001, QStringLiteral("params error: price"), {}};
  const QString trigger = numberText(args.value(QStringLiteral("triggerPrice")));
  if (!trigger.isEmpty() && category != u"spot") {
    const int direction = args.value(QStringLiteral("triggerDirection")).toInt();
    if (direction != 1 && direction != 2) return {10001, QStringLiteral("params error: triggerDirection"), {}};
    if (const auto last = lastPrices_.find(symbol); last != lastPrices_.end()) {
      const double at = trigger.toDouble();
      if (direction == 1 && at <= last->second)
        return {110093, QStringLiteral("expect Rising, but trigger_price[%1] <= current[%2]??LastPrice").arg(trigger).arg(last->second), {}};
      if (direction == 2 && at >= last->second)
        return {110092, QStringLiteral("expect Falling, but trigger_price[%1] >= current[%2]??LastPrice").arg(trigger).arg(last->second), {}};
    }
  }
  const QString linkId = field(args, "orderLinkId");
  if (!linkId.isEmpty() && countByLinkId(apiKey, linkId) > 0)
    return {110072, QStringLiteral("OrderLinkedID is duplicate"), {}};
  QJsonObject order = args;
  const QString qty = numberText(args.value(QStringLiteral("qty")));
  order.insert(QStringLiteral("qty"), qty);
  if (!trigger.isEmpty()) order.insert(QStringLiteral("triggerPrice"), trigger);
  if (order.contains(QStringLiteral("price"))) order.insert(QStringLiteral("price"), numberText(args.value(QStringLiteral("price"))));
  order.insert(QStringLiteral("orderId"), QStringLiteral("bb-%1-%2").arg(QString::fromLatin1(apiKey.left(4))).arg(++nextOrderId_));
  order.insert(QStringLiteral("orderLinkId"), linkId);
  const bool filled = trigger.isEmpty() && orderType == u"Market";
  order.insert(QStringLiteral("orderStatus"), !trigger.isEmpty() ? QStringLiteral("Untriggered")
                                              : filled          ? QStringLiteral("Filled")
                                                                : QStringLiteral("New"));
  order.insert(QStringLiteral("cumExecQty"), filled ? qty : QStringLiteral("0"));
  order.insert(QStringLiteral("leavesQty"), filled ? QStringLiteral("0") : qty);
  if (filled && marketEnd_) {
    order.insert(QStringLiteral("orderStatus"), marketEnd_->first);
    order.insert(QStringLiteral("cumExecQty"), QStringLiteral("0"));
    order.insert(QStringLiteral("leavesQty"), marketEnd_->first == u"New" ? qty : QStringLiteral("0"));
    for (auto it = marketEnd_->second.begin(); it != marketEnd_->second.end(); ++it) order.insert(it.key(), it.value());
    marketEnd_.reset();
  }
  order.insert(QStringLiteral("createdTime"), QString::number(bybit_.serverTime()));
  order.insert(QStringLiteral("updatedTime"), QString::number(bybit_.serverTime()));
  account_.addOrder(apiKey, order);
  account_.push(apiKey, QStringLiteral("order"), QJsonArray{order});
  return {0, QStringLiteral("OK"), order};
}

BybitTradeImitation::Placed BybitTradeImitation::cancel(const QByteArray& apiKey, const QJsonObject& args) {
  const QString category = field(args, "category");
  const QString symbol = field(args, "symbol");
  const QString orderId = field(args, "orderId");
  const QString orderLinkId = field(args, "orderLinkId");
  if (category.isEmpty() || symbol.isEmpty() || (orderId.isEmpty() && orderLinkId.isEmpty()))
    return {10001, QStringLiteral("params error: symbol, orderId or orderLinkId"), {}};
  for (const QJsonObject& held : account_.orders(apiKey)) {
    const QString heldCategory = held.value(QStringLiteral("category")).toString();
    if ((heldCategory.isEmpty() ? QStringLiteral("linear") : heldCategory) != category ||
        held.value(QStringLiteral("symbol")).toString() != symbol)
      continue;
    const bool same = orderId.isEmpty() ? held.value(QStringLiteral("orderLinkId")).toString() == orderLinkId
                                        : held.value(QStringLiteral("orderId")).toString() == orderId;
    if (!same) continue;
    if (!working(held)) break;
    QJsonObject order = held;
    order.insert(QStringLiteral("orderStatus"), QStringLiteral("Cancelled"));
    order.insert(QStringLiteral("updatedTime"), QString::number(bybit_.serverTime()));
    account_.addOrder(apiKey, order);
    account_.push(apiKey, QStringLiteral("order"), QJsonArray{order});
    return {0, QStringLiteral("OK"), order};
  }
  return {110001, QStringLiteral("order not exists or too late to cancel"), {}};
}

void BybitTradeImitation::answerLogin(int connection, const QJsonObject& request) {
  ++logins_;
  Session& session = sessions_[connection];
  const auto answer = [&](int retCode, const QString& msg) {
    QJsonObject frame{{"retCode", retCode}, {"retMsg", msg}, {"op", "auth"}, {"connId", connIdOf(connection)}};
    if (request.contains(QStringLiteral("reqId"))) frame.insert(QStringLiteral("reqId"), request.value(QStringLiteral("reqId")));
    send(connection, frame);
  };
  if (!session.apiKey.isEmpty()) return answer(20001, QStringLiteral("Repeat auth"));
  const QJsonArray args = request.value(QStringLiteral("args")).toArray();
  if (args.size() != 3) return answer(10001, QStringLiteral("Params Error"));
  const QByteArray apiKey = args.at(0).toString().toUtf8();
  const auto key = bybit_.keys_.find(apiKey);
  if (key == bybit_.keys_.end()) return answer(10003, QStringLiteral("Invalid apikey"));
  const QByteArray expires =
      args.at(1).isDouble() ? QByteArray::number(qint64(args.at(1).toDouble())) : args.at(1).toString().toUtf8();
  if (expires.isEmpty() || expires.toLongLong() < bybit_.serverTime()) return answer(10001, QStringLiteral("Params Error: expires"));
  const QByteArray expected =
      QMessageAuthenticationCode::hash("GET/realtime" + expires, key->second, QCryptographicHash::Sha256).toHex();
  if (args.at(2).toString().toUtf8() != expected) return answer(10004, QStringLiteral("Invalid sign"));
  session.apiKey = apiKey;
  ++acceptedLogins_;
  answer(0, QStringLiteral("OK"));
}

void BybitTradeImitation::receive(int connection, const QByteArray& text) {
  const QJsonDocument document = QJsonDocument::fromJson(text);
  const QJsonObject request = document.object();
  const QString op = request.value(QStringLiteral("op")).toString();
  if (op == u"auth") return answerLogin(connection, request);
  if (op == u"ping") {
    send(connection, {{"retCode", 0}, {"retMsg", "OK"}, {"op", "pong"}, {"data", QJsonArray{"1"}}, {"connId", connIdOf(connection)}});
    return;
  }
  opFrames_.append(text);
  const QString reqId = request.value(QStringLiteral("reqId")).toString();
  const auto reply = [&](int retCode, const QString& retMsg, const QJsonObject& data, bool withId = true) {
    QJsonObject frame{{"retCode", retCode},
                      {"retMsg", retMsg},
                      {"op", op},
                      {"data", data},
                      {"retExtInfo", QJsonObject{}},
                      {"header", QJsonObject{{"X-Bapi-Limit", "10"},
                                             {"X-Bapi-Limit-Status", "9"},
                                             {"Timenow", QString::number(bybit_.serverTime())}}},
                      {"connId", connIdOf(connection)}};
    if (withId) frame.insert(QStringLiteral("reqId"), reqId);
    send(connection, frame);
  };
  const Session& session = sessions_[connection];
  if (op != u"order.create" && op != u"order.cancel") return reply(10404, QStringLiteral("op type is not found"), {});
  if (session.apiKey.isEmpty()) return reply(10003, QStringLiteral("Please login first"), {});
  const Fault fault = takeFault(op);
  switch (fault.fault) {
    case BybitTradeFault::dropBeforeFrame:
      bybit_.sockets().drop(connection);
      return;
    case BybitTradeFault::refuse:
      return reply(fault.retCode, fault.retMsg, {});
    case BybitTradeFault::opNotOffered:
      return reply(10404, QStringLiteral("op type is not found"), {});
    case BybitTradeFault::cutBeforeActing:
      bybit_.sockets().sendText(QStringLiteral("{\"reqId\":\"") + reqId + QStringLiteral("\",\"retCode\":0,\"retMsg\":\"OK\",\"op\":\"") +
                                    op + QStringLiteral("\",\"data\":{\"orderId\":"),
                                connection);
      bybit_.sockets().drop(connection);
      return;
    default:
      break;
  }
  const QJsonObject args = request.value(QStringLiteral("args")).toArray().at(0).toObject();
  const Placed done = op == u"order.create" ? place(session.apiKey, args) : cancel(session.apiKey, args);
  const QJsonObject data =
      done.retCode == 0 ? QJsonObject{{"orderId", done.order.value(QStringLiteral("orderId"))},
                                      {"orderLinkId", done.order.value(QStringLiteral("orderLinkId"))}}
                        : QJsonObject{};
  const auto malformed = [&] {
    bybit_.sockets().sendText(QStringLiteral("{\"retCode\":0,\"op\":\"") + op + QStringLiteral("\",\"data\":{"), connection);
  };
  switch (fault.fault) {
    case BybitTradeFault::dropAfterFrame:
      bybit_.sockets().drop(connection);
      return;
    case BybitTradeFault::withholdReply:
      return;
    case BybitTradeFault::malformedOnly:
      return malformed();
    case BybitTradeFault::cutAfterFrame: {
      const QByteArray whole = compact(QJsonObject{{"reqId", reqId}, {"retCode", done.retCode}, {"retMsg", done.retMsg},
                                                   {"op", op}, {"data", data}});
      bybit_.sockets().sendText(QString::fromUtf8(whole.left(whole.size() / 2)), connection);
      bybit_.sockets().drop(connection);
      return;
    }
    case BybitTradeFault::malformedFirst:
      malformed();
      break;
    default:
      break;
  }
  reply(done.retCode, done.retMsg, data, fault.fault != BybitTradeFault::idlessReply);
}

std::optional<HttpAnswer> BybitTradeImitation::answerSigned(const RecordedRequest& request) {
  if (request.method != "POST" || request.path != u"/v5/order/create") return std::nullopt;
  ++restPlacements_;
  if (std::optional<HttpAnswer> refused = bybit_.verifySigned(request)) return refused;
  const QJsonDocument document = QJsonDocument::fromJson(request.body);
  if (!document.isObject()) return BybitImitation::refusal(10001, QStringLiteral("params error: body"));
  const Placed done = place(request.header("X-BAPI-API-KEY"), document.object());
  if (done.retCode != 0) return BybitImitation::refusal(done.retCode, done.retMsg);
  if (placeThen_) {
    HttpAnswer then = *placeThen_;
    placeThen_.reset();
    return then;
  }
  const QJsonObject result{{"orderId", done.order.value(QStringLiteral("orderId"))},
                           {"orderLinkId", done.order.value(QStringLiteral("orderLinkId"))}};
  return HttpAnswer::json("{\"retCode\":0,\"retMsg\":\"OK\",\"result\":" + compact(result) +
                          ",\"retExtInfo\":{},\"time\":" + QByteArray::number(bybit_.serverTime()) + '}');
}

}  // namespace kw::test
