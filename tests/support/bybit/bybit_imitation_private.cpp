#include "support/bybit/bybit_imitation_private.h"

#include "foundation/scheduler.h"
#include "support/json_text.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QUrlQuery>

#include <cmath>

namespace kw::test {

namespace {

QByteArray quoted(const QString& text) { return jsonQuoted(text); }

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }
QByteArray compact(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

QByteArray envelope(const QByteArray& result) {
  return "{\"retCode\":0,\"retMsg\":\"OK\",\"result\":" + result + ",\"retExtInfo\":{},\"time\":" +
         QByteArray::number(kw::clock().nowMs()) + '}';
}

QByteArray connId(int connection) { return "\"p0a8" + QByteArray::number(connection) + "-imitation\""; }

const QStringList kTopics{"wallet", "order", "execution", "position"};

// Working orders as Bybit's open-order list holds them.
bool working(const QJsonObject& order) {
  const QString status = order.value(QStringLiteral("orderStatus")).toString();
  return status == u"New" || status == u"PartiallyFilled" || status == u"Untriggered";
}

QString categoryOf(const QJsonObject& object) {
  const QString category = object.value(QStringLiteral("category")).toString();
  return category.isEmpty() ? QStringLiteral("linear") : category;
}

// "wallet", "order.linear" -> "order"
QString baseTopic(const QString& topic) { return topic.section(u'.', 0, 0); }

bool settlesIn(const QJsonObject& order, const QString& settleCoin) {
  if (settleCoin.isEmpty()) return true;
  const QString symbol = order.value(QStringLiteral("symbol")).toString();
  const bool usdc = symbol.endsWith(QLatin1String("USDC")) || symbol.endsWith(QLatin1String("PERP"));
  return settleCoin == (usdc ? u"USDC" : u"USDT");
}

}  // namespace

BybitPrivateImitation::BybitPrivateImitation(BybitImitation& bybit) : bybit_(bybit) {
  bybit_.private_.accept = [this](int connection) {
    sessions_[connection] = Session{};
    latest_ = connection;
  };
  bybit_.private_.receive = [this](int connection, const QByteArray& text) { receive(connection, text); };
  bybit_.private_.disconnected = [this](int connection) { sessions_[connection].open = false; };
  bybit_.private_.answerSigned = [this](const RecordedRequest& request) { return answerSigned(request); };
}

BybitPrivateImitation::~BybitPrivateImitation() { bybit_.private_ = {}; }

void BybitPrivateImitation::setRights(const QByteArray& apiKey, const QJsonObject& result) {
  accounts_[apiKey].rights = result;
}

void BybitPrivateImitation::setWallet(const QByteArray& apiKey, QList<BybitCoin> coins) {
  accounts_[apiKey].coins = std::move(coins);
}

void BybitPrivateImitation::addOrder(const QByteArray& apiKey, const QJsonObject& order) {
  QList<QJsonObject>& book = accounts_[apiKey].orders;
  const QString id = order.value(QStringLiteral("orderId")).toString();
  for (QJsonObject& held : book) {
    if (!id.isEmpty() && held.value(QStringLiteral("orderId")).toString() == id) {
      for (auto it = order.begin(); it != order.end(); ++it) held.insert(it.key(), it.value());
      return;
    }
  }
  book.append(order);
}

QList<QJsonObject> BybitPrivateImitation::orders(const QByteArray& apiKey) const {
  const auto found = accounts_.find(apiKey);
  return found == accounts_.end() ? QList<QJsonObject>{} : found->second.orders;
}

void BybitPrivateImitation::setPositions(const QByteArray& apiKey, QList<QJsonObject> positions) {
  accounts_[apiKey].positions = std::move(positions);
}

void BybitPrivateImitation::setExecutions(const QByteArray& apiKey, QList<QJsonObject> executions) {
  accounts_[apiKey].executions = std::move(executions);
}

void BybitPrivateImitation::setClosedPnl(const QByteArray& apiKey, QList<QJsonObject> rows) {
  accounts_[apiKey].closedPnl = std::move(rows);
}

bool BybitPrivateImitation::loggedIn(int connection) const {
  const auto found = sessions_.find(connection);
  return found != sessions_.end() && found->second.open && !found->second.apiKey.isEmpty();
}

QStringList BybitPrivateImitation::subscriptions(int connection) const {
  const auto found = sessions_.find(connection < 0 ? latest_ : connection);
  return found == sessions_.end() ? QStringList{} : found->second.topics;
}

int BybitPrivateImitation::openConnections() const {
  int open = 0;
  for (const auto& [index, session] : sessions_) open += session.open ? 1 : 0;
  return open;
}

void BybitPrivateImitation::send(int connection, const QByteArray& frame) {
  bybit_.sockets().sendText(QString::fromUtf8(frame), connection);
}

void BybitPrivateImitation::receive(int connection, const QByteArray& text) {
  const QJsonObject request = QJsonDocument::fromJson(text).object();
  const QString op = request.value(QStringLiteral("op")).toString();
  if (op == u"auth") return answerLogin(connection, request);
  if (op == u"subscribe") return answerSubscribe(connection, request);
  if (op == u"ping") {
    send(connection, "{\"success\":true,\"ret_msg\":\"pong\",\"conn_id\":" + connId(connection) + ",\"op\":\"ping\"}");
    return;
  }
  send(connection, "{\"success\":false,\"ret_msg\":\"error:unknown op\",\"conn_id\":" + connId(connection) +
                       ",\"op\":" + quoted(op) + '}');
}

void BybitPrivateImitation::answerLogin(int connection, const QJsonObject& request) {
  const QJsonArray args = request.value(QStringLiteral("args")).toArray();
  BybitLoginCall call{connection, args.at(0).toString().toUtf8(), int(args.size())};
  const auto answer = [&](bool success, const QString& msg) {
    call.answered = true;
    call.success = success;
    logins_.append(call);
    if (success) sessions_[connection].apiKey = call.apiKey;
    send(connection, "{\"success\":" + QByteArray(success ? "true" : "false") + ",\"ret_msg\":" + quoted(msg) +
                         ",\"op\":\"auth\",\"conn_id\":" + connId(connection) + '}');
  };
  if (withhold_ > 0) {
    --withhold_;
    logins_.append(call);
    return;
  }
  if (paramsError_ > 0) {
    --paramsError_;
    return answer(false, QStringLiteral("Params Error"));
  }
  const auto key = bybit_.keys_.find(call.apiKey);
  if (key == bybit_.keys_.end()) return answer(false, QStringLiteral("error:USVC1111"));
  QByteArray expected;
  if (args.size() == 3 && args.at(1).isString()) {
    const QByteArray expires = args.at(1).toString().toUtf8();
    if (expires.toLongLong() < bybit_.serverTime()) return answer(false, QStringLiteral("auth expired"));
    expected = QMessageAuthenticationCode::hash("GET/realtime" + expires, key->second, QCryptographicHash::Sha256)
                   .toHex();
  } else if (args.size() == 4 && args.at(2).toString() == u"5000") {
    const QByteArray timestamp = args.at(1).toString().toUtf8();
    expected = BybitImitation::signatureOf(BybitImitation::preHash(timestamp, call.apiKey, "5000", {}), key->second);
  } else {
    return answer(false, QStringLiteral("Params Error"));
  }
  const bool signedRight = args.at(int(args.size()) - 1).toString().toUtf8() == expected;
  answer(signedRight, signedRight ? QString() : QStringLiteral("error:USVC1111"));
}

void BybitPrivateImitation::answerSubscribe(int connection, const QJsonObject& request) {
  Session& session = sessions_[connection];
  const QByteArray reqId = quoted(request.value(QStringLiteral("req_id")).toString());
  const auto answer = [&](bool success, const QString& msg) {
    send(connection, "{\"success\":" + QByteArray(success ? "true" : "false") + ",\"ret_msg\":" + quoted(msg) +
                         ",\"conn_id\":" + connId(connection) + ",\"req_id\":" + reqId + ",\"op\":\"subscribe\"}");
  };
  if (session.apiKey.isEmpty()) return answer(false, QStringLiteral("Request not authorized"));
  const QJsonArray args = request.value(QStringLiteral("args")).toArray();
  for (const QJsonValue& arg : args) {
    if (!kTopics.contains(baseTopic(arg.toString())))
      return answer(false, QStringLiteral("error:handler not found,topic:") + arg.toString());
  }
  for (const QJsonValue& arg : args) session.topics.append(arg.toString());
  answer(true, QString());
}

int BybitPrivateImitation::push(const QByteArray& apiKey, const QString& topic, const QJsonArray& data) {
  int reached = 0;
  for (const auto& [connection, session] : sessions_) {
    if (!session.open || session.apiKey != apiKey) continue;
    bool subscribed = false;
    for (const QString& held : session.topics) subscribed = subscribed || baseTopic(held) == topic;
    if (!subscribed) continue;
    send(connection, "{\"id\":\"" + QByteArray::number(++pushId_) + "\",\"topic\":" + quoted(topic) +
                         ",\"creationTime\":" + QByteArray::number(bybit_.serverTime()) + ",\"data\":" +
                         compact(data) + '}');
    ++reached;
  }
  return reached;
}

int BybitPrivateImitation::pushOrder(const QByteArray& apiKey, const QJsonObject& order) {
  addOrder(apiKey, order);
  return push(apiKey, QStringLiteral("order"), QJsonArray{order});
}

int BybitPrivateImitation::pushWallet(const QByteArray& apiKey) {
  QJsonArray coins;
  for (const BybitCoin& c : accounts_[apiKey].coins)
    coins.append(QJsonObject{{"coin", c.coin}, {"equity", c.equity}, {"walletBalance", c.walletBalance}});
  return push(apiKey, QStringLiteral("wallet"),
              QJsonArray{QJsonObject{{"accountType", "UNIFIED"}, {"totalEquity", ""}, {"coin", coins}}});
}

int BybitPrivateImitation::dropSockets() {
  int dropped = 0;
  for (auto& [connection, session] : sessions_) {
    if (!session.open) continue;
    bybit_.sockets().drop(connection);
    ++dropped;
  }
  return dropped;
}

std::optional<HttpAnswer> BybitPrivateImitation::answerSigned(const RecordedRequest& request) {
  static const QStringList gets{"/v5/user/query-api",   "/v5/account/wallet-balance", "/v5/order/realtime",
                                "/v5/order/history",    "/v5/position/list",          "/v5/execution/list",
                                "/v5/position/closed-pnl"};
  const bool get = request.method == "GET" && gets.contains(request.path);
  static const QStringList posts{"/v5/order/cancel", "/v5/order/amend", "/v5/position/set-leverage",
                                 "/v5/position/trading-stop"};
  const bool post = request.method == "POST" && posts.contains(request.path);
  if (!get && !post) return std::nullopt;
  if (std::optional<HttpAnswer> refused = bybit_.verifySigned(request)) return refused;
  const QByteArray apiKey = request.header("X-BAPI-API-KEY");
  Account& account = accounts_[apiKey];
  const QUrlQuery& query = request.query;
  if (request.path == u"/v5/user/query-api") return HttpAnswer::json(envelope(compact(account.rights)));
  if (request.path == u"/v5/account/wallet-balance") {
    if (query.queryItemValue(QStringLiteral("accountType")) != u"UNIFIED")
      return BybitImitation::refusal(10001, QStringLiteral("accountType only support UNIFIED."));
    QJsonArray coins;
    for (const BybitCoin& c : account.coins)
      coins.append(QJsonObject{{"coin", c.coin}, {"equity", c.equity}, {"walletBalance", c.walletBalance}});
    return HttpAnswer::json(envelope(compact(QJsonObject{
        {"list", QJsonArray{QJsonObject{{"accountType", "UNIFIED"}, {"totalEquity", ""}, {"coin", coins}}}}})));
  }
  if (request.path == u"/v5/order/realtime") return ordersAnswer(apiKey, query, true);
  if (request.path == u"/v5/order/history") return ordersAnswer(apiKey, query, false);
  if (request.path == u"/v5/order/cancel") return cancel(apiKey, request.body);
  if (request.path == u"/v5/order/amend") return amend(apiKey, request.body);
  if (request.path == u"/v5/position/set-leverage") return setLeverage(apiKey, request.body);
  if (request.path == u"/v5/position/trading-stop") return tradingStop(apiKey, request.body);
  const QString category = query.queryItemValue(QStringLiteral("category"));
  const QList<QJsonObject>& rows = request.path == u"/v5/position/list"     ? account.positions
                                   : request.path == u"/v5/execution/list" ? account.executions
                                                                            : account.closedPnl;
  QJsonArray list;
  for (const QJsonObject& row : rows) {
    if (!category.isEmpty() && categoryOf(row) != category) continue;
    if (request.path == u"/v5/position/list" && !settlesIn(row, query.queryItemValue(QStringLiteral("settleCoin"))))
      continue;
    list.append(row);
  }
  return HttpAnswer::json(envelope(compact(QJsonObject{{"category", category}, {"list", list}, {"nextPageCursor", ""}})));
}

HttpAnswer BybitPrivateImitation::ordersAnswer(const QByteArray& apiKey, const QUrlQuery& query, bool workingOnly) const {
  const QString category = query.queryItemValue(QStringLiteral("category"));
  if (category.isEmpty()) return BybitImitation::refusal(10001, QStringLiteral("params error: category"));
  const QString settleCoin = query.queryItemValue(QStringLiteral("settleCoin"));
  const QString symbol = query.queryItemValue(QStringLiteral("symbol"));
  const QString orderId = query.queryItemValue(QStringLiteral("orderId"));
  const QString orderLinkId = query.queryItemValue(QStringLiteral("orderLinkId"));
  if (workingOnly && category == u"linear" && settleCoin.isEmpty() && symbol.isEmpty() && orderId.isEmpty() &&
      orderLinkId.isEmpty())
    return BybitImitation::refusal(10001, QStringLiteral("Missing some parameters that must be filled in, symbol or "
                                                         "settleCoin or baseCoin"));
  QJsonArray list;
  for (const QJsonObject& order : orders(apiKey)) {
    if (categoryOf(order) != category || working(order) != workingOnly) continue;
    if (!settlesIn(order, settleCoin)) continue;
    if (!symbol.isEmpty() && order.value(QStringLiteral("symbol")).toString() != symbol) continue;
    if (!orderId.isEmpty() && order.value(QStringLiteral("orderId")).toString() != orderId) continue;
    if (!orderLinkId.isEmpty() && order.value(QStringLiteral("orderLinkId")).toString() != orderLinkId) continue;
    list.append(order);
  }
  return HttpAnswer::json(envelope(compact(QJsonObject{{"category", category}, {"list", list}, {"nextPageCursor", ""}})));
}

HttpAnswer BybitPrivateImitation::cancel(const QByteArray& apiKey, const QByteArray& body) {
  const QJsonObject request = QJsonDocument::fromJson(body).object();
  const QString category = request.value(QStringLiteral("category")).toString();
  const QString symbol = request.value(QStringLiteral("symbol")).toString();
  const QString orderId = request.value(QStringLiteral("orderId")).toString();
  const QString orderLinkId = request.value(QStringLiteral("orderLinkId")).toString();
  if (category.isEmpty() || symbol.isEmpty() || (orderId.isEmpty() && orderLinkId.isEmpty()))
    return BybitImitation::refusal(10001, QStringLiteral("params error: symbol, orderId or orderLinkId"));
  for (QJsonObject& order : accounts_[apiKey].orders) {
    if (categoryOf(order) != category || order.value(QStringLiteral("symbol")).toString() != symbol) continue;
    const bool same = orderId.isEmpty() ? order.value(QStringLiteral("orderLinkId")).toString() == orderLinkId
                                        : order.value(QStringLiteral("orderId")).toString() == orderId;
    if (!same) continue;
    if (!working(order)) break;
    order.insert(QStringLiteral("orderStatus"), QStringLiteral("Cancelled"));
    return HttpAnswer::json(envelope(compact(QJsonObject{{"orderId", order.value(QStringLiteral("orderId"))},
                                                         {"orderLinkId", order.value(QStringLiteral("orderLinkId"))}})));
  }
  return BybitImitation::refusal(110001, QStringLiteral("order not exists or too late to cancel"));
}

// The working order's prices as the request names them; "0" removes a
// take-profit or stop-loss.
HttpAnswer BybitPrivateImitation::amend(const QByteArray& apiKey, const QByteArray& body) {
  const QJsonObject request = QJsonDocument::fromJson(body).object();
  const QString orderId = request.value(QStringLiteral("orderId")).toString();
  const QString orderLinkId = request.value(QStringLiteral("orderLinkId")).toString();
  for (QJsonObject& order : accounts_[apiKey].orders) {
    if (categoryOf(order) != request.value(QStringLiteral("category")).toString() ||
        order.value(QStringLiteral("symbol")).toString() != request.value(QStringLiteral("symbol")).toString())
      continue;
    const bool same = orderId.isEmpty() ? order.value(QStringLiteral("orderLinkId")).toString() == orderLinkId
                                        : order.value(QStringLiteral("orderId")).toString() == orderId;
    if (!same) continue;
    if (!working(order)) break;
    for (const char* key : {"price", "triggerPrice", "triggerBy", "takeProfit", "tpTriggerBy", "tpLimitPrice",
                            "stopLoss", "slTriggerBy", "slLimitPrice"})
      if (request.contains(QString::fromLatin1(key)))
        order.insert(QString::fromLatin1(key), request.value(QString::fromLatin1(key)));
    return HttpAnswer::json(envelope(compact(QJsonObject{{"orderId", order.value(QStringLiteral("orderId"))},
                                                         {"orderLinkId", order.value(QStringLiteral("orderLinkId"))}})));
  }
  return BybitImitation::refusal(110001, QStringLiteral("order not exists or too late to replace"));
}

HttpAnswer BybitPrivateImitation::setLeverage(const QByteArray& apiKey, const QByteArray& body) {
  const QJsonObject request = QJsonDocument::fromJson(body).object();
  const QString buy = request.value(QStringLiteral("buyLeverage")).toString();
  if (buy.isEmpty() || buy != request.value(QStringLiteral("sellLeverage")).toString() || buy.toDouble() <= 0)
    return BybitImitation::refusal(10001, QStringLiteral("params error: buyLeverage"));
  const QString slot = request.value(QStringLiteral("category")).toString() + u'|' +
                       request.value(QStringLiteral("symbol")).toString();
  QString& held = accounts_[apiKey].leverage[slot];
  if (held == buy) return BybitImitation::refusal(110043, QStringLiteral("leverage not modified"));
  held = buy;
  return HttpAnswer::json(envelope("{}"));
}

QString BybitPrivateImitation::leverage(const QByteArray& apiKey, const QString& category, const QString& symbol) const {
  const auto account = accounts_.find(apiKey);
  if (account == accounts_.end()) return {};
  const auto found = account->second.leverage.find(category + u'|' + symbol);
  return found == account->second.leverage.end() ? QString() : found->second;
}

// Bybit's own checks: a position to protect, and each leg on its side of
// the mark price, refused in Bybit's words with prices scaled by 1e8.
HttpAnswer BybitPrivateImitation::tradingStop(const QByteArray& apiKey, const QByteArray& body) {
  const QJsonObject request = QJsonDocument::fromJson(body).object();
  const QString symbol = request.value(QStringLiteral("symbol")).toString();
  const int index = request.value(QStringLiteral("positionIdx")).toInt();
  if (request.value(QStringLiteral("tpslMode")).toString() != u"Full")
    return BybitImitation::refusal(10001, QStringLiteral("params error: tpslMode"));
  for (QJsonObject& position : accounts_[apiKey].positions) {
    if (position.value(QStringLiteral("symbol")).toString() != symbol ||
        position.value(QStringLiteral("positionIdx")).toInt() != index)
      continue;
    const bool buy = position.value(QStringLiteral("side")).toString() == u"Buy";
    const double mark = position.value(QStringLiteral("markPrice")).toString().toDouble();
    const auto scaled = [](double price) { return QString::number(qint64(std::llround(price * 1e8))); };
    for (const char* leg : {"takeProfit", "stopLoss"}) {
      const QString key = QString::fromLatin1(leg);
      if (!request.contains(key)) continue;
      const double price = request.value(key).toString().toDouble();
      const bool takeProfit = key == u"takeProfit";
      const bool above = takeProfit == buy;
      if (price > 0 && (above ? price <= mark : price >= mark)) {
        return BybitImitation::refusal(
            10001, QStringLiteral("%1:%2 set for %3 position should %4 than base_price:%5??LastPrice")
                       .arg(takeProfit ? u"TakeProfit" : u"StopLoss", scaled(price), buy ? u"Buy" : u"Sell",
                            above ? u"greater" : u"lower", scaled(mark)));
      }
    }
    for (const char* leg : {"takeProfit", "stopLoss"})
      if (request.contains(QString::fromLatin1(leg)))
        position.insert(QString::fromLatin1(leg), request.value(QString::fromLatin1(leg)));
    return HttpAnswer::json(envelope("{}"));
  }
  return BybitImitation::refusal(10001, QStringLiteral("can not set tp/sl/ts for zero position"));
}

}  // namespace kw::test
