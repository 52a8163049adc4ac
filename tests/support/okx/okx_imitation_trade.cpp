#include "support/okx/okx_imitation_trade.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kw::test {

namespace {

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QJsonObject item(const OkxBookAnswer& answer, const QJsonObject& args, bool algo) {
  const QJsonObject& order = answer.order ? *answer.order : args;
  QJsonObject out;
  if (algo) {
    out.insert(QStringLiteral("algoId"), answer.ok() ? order.value(QStringLiteral("algoId")) : QJsonValue(QString()));
    out.insert(QStringLiteral("algoClOrdId"), args.value(QStringLiteral("algoClOrdId")).toString());
  } else {
    out.insert(QStringLiteral("ordId"), answer.ok() ? order.value(QStringLiteral("ordId")) : QJsonValue(QString()));
    out.insert(QStringLiteral("clOrdId"), order.value(QStringLiteral("clOrdId")).toString());
  }
  out.insert(QStringLiteral("tag"), QString());
  out.insert(QStringLiteral("sCode"), answer.sCode);
  out.insert(QStringLiteral("sMsg"), answer.ok() ? QString() : answer.sMsg);
  return out;
}

QJsonObject envelopeOf(const QJsonArray& data, bool ok) {
  return QJsonObject{{"code", ok ? "0" : "1"}, {"msg", ok ? "" : "All operations failed"}, {"data", data}};
}

}  // namespace

OkxTradeImitation::OkxTradeImitation(OkxImitation& okx, OkxPrivateImitation& account) : okx_(okx), account_(account) {
  okx_.opHandlers_.push_back([this](int connection, const QByteArray& text) { return takeFrame(connection, text); });
  okx_.signedHandlers_.insert(okx_.signedHandlers_.begin(),
                              [this](const RecordedRequest& request) { return answerSigned(request); });
}

void OkxTradeImitation::faultNextOrder(OkxTradeFault fault, int times, QString sCode, QString sMsg) {
  fault_ = fault;
  faultTimes_ = times;
  faultCode_ = std::move(sCode);
  faultMsg_ = std::move(sMsg);
}

void OkxTradeImitation::placeThenAnswer(HttpAnswer answer) { placeThen_ = std::move(answer); }

OkxBookAnswer OkxTradeImitation::place(const QByteArray& apiKey, const QJsonObject& args, bool algo) {
  const QString posSide = args.value(QStringLiteral("posSide")).toString();
  const bool hedged = account_.positionMode(apiKey) == u"long_short_mode";
  if (hedged ? posSide.isEmpty() : !posSide.isEmpty())
    return {std::nullopt, QStringLiteral("51000"), QStringLiteral("Parameter posSide error")};
  return book_.place(apiKey, args, algo ? OkxOrderBook::Kind::algo : OkxOrderBook::Kind::order, okx_.serverTime());
}

void OkxTradeImitation::pushOrder(const QByteArray& apiKey, const QJsonObject& order) {
  const QJsonObject frame{{"arg", QJsonObject{{"channel", "orders"}, {"instType", "SWAP"}, {"uid", "44705892343619584"}}},
                          {"data", QJsonArray{order}}};
  account_.pushFrame(apiKey, QStringLiteral("orders:SWAP"), compact(frame));
}

void OkxTradeImitation::reply(int connection, const QString& id, const QString& op, const OkxBookAnswer& answer,
                              const QJsonObject& args) {
  QJsonObject frame = envelopeOf(QJsonArray{item(answer, args, false)}, answer.ok());
  frame.insert(QStringLiteral("id"), id);
  frame.insert(QStringLiteral("op"), op);
  frame.insert(QStringLiteral("inTime"), QString::number(okx_.serverTime() * 1000));
  frame.insert(QStringLiteral("outTime"), QString::number(okx_.serverTime() * 1000));
  if (op == u"order" && reverse_ > 0) {
    held_.append({connection, QString::fromUtf8(compact(frame))});
    if (held_.size() < reverse_) return;
    for (auto it = held_.crbegin(); it != held_.crend(); ++it) okx_.sockets_.sendText(it->second, it->first);
    held_.clear();
    reverse_ = 0;
    return;
  }
  okx_.sockets_.sendText(QString::fromUtf8(compact(frame)), connection);
}

bool OkxTradeImitation::takeFrame(int connection, const QByteArray& text) {
  const auto found = okx_.connections_.find(connection);
  if (found == okx_.connections_.end() || found->second.socket != OkxSocket::Private) return false;
  const QJsonObject request = QJsonDocument::fromJson(text).object();
  const QString op = request.value(QStringLiteral("op")).toString();
  if (op.isEmpty() || op == u"login" || op == u"subscribe" || op == u"unsubscribe") return false;
  ops_.append(op);
  const QString id = request.value(QStringLiteral("id")).toString();
  const QJsonObject args = request.value(QStringLiteral("args")).toArray().at(0).toObject();
  const auto send = [&](const QJsonObject& frame) { okx_.sockets_.sendText(QString::fromUtf8(compact(frame)), connection); };
  if (op != u"order" && op != u"cancel-order" && op != u"amend-order") {
    send({{"event", "error"}, {"code", "60019"}, {"msg", QStringLiteral("Invalid op: ") + op}, {"connId", "5b1c0001"}});
    return true;
  }
  const QByteArray apiKey = account_.loggedInKey(connection);
  if (apiKey.isEmpty()) {
    send({{"id", id}, {"op", op}, {"code", "60011"}, {"msg", "Please log in"}, {"data", QJsonArray{}}});
    return true;
  }
  const auto drop = [&] {
    okx_.sockets_.drop(connection);
    found->second.open = false;
  };
  if (op == u"order") {
    const OkxTradeFault fault = faultTimes_ > 0 ? fault_ : OkxTradeFault::none;
    if (faultTimes_ > 0) --faultTimes_;
    if (fault == OkxTradeFault::dropBeforeFrame) return drop(), true;
    if (fault == OkxTradeFault::refuse) {
      reply(connection, id, op, {std::nullopt, faultCode_, faultMsg_}, args);
      return true;
    }
    const OkxBookAnswer placed = place(apiKey, args, false);
    if (placed.ok() && fault != OkxTradeFault::withholdAll && fault != OkxTradeFault::dropAfterFrame)
      pushOrder(apiKey, *placed.order);
    switch (fault) {
      case OkxTradeFault::dropAfterFrame:
        return drop(), true;
      case OkxTradeFault::withholdReply:
      case OkxTradeFault::withholdAll:
        return true;
      case OkxTradeFault::idlessErrorFirst:
        send({{"event", "error"}, {"code", "60012"}, {"msg", "Invalid request"}, {"connId", "5b1c0001"}});
        break;
      default:
        break;
    }
    reply(connection, id, op, placed, args);
    return true;
  }
  const QString ordId = args.value(QStringLiteral("ordId")).toString();
  const QString clOrdId = args.value(QStringLiteral("clOrdId")).toString();
  const OkxBookAnswer answer =
      op == u"cancel-order"
          ? book_.cancel(apiKey, OkxOrderBook::Kind::order, ordId, clOrdId, args.value(QStringLiteral("instId")).toString())
          : book_.amend(apiKey, OkxOrderBook::Kind::order, ordId, clOrdId, args, okx_.serverTime());
  if (answer.ok()) pushOrder(apiKey, *answer.order);
  reply(connection, id, op, answer, args);
  return true;
}

std::optional<HttpAnswer> OkxTradeImitation::answerSigned(const RecordedRequest& request) {
  const QByteArray apiKey = request.header("OK-ACCESS-KEY");
  const bool algoPath = request.path == u"/api/v5/trade/order-algo";
  const auto answerOf = [](const OkxBookAnswer& answer, const QJsonObject& args, bool algo) {
    return HttpAnswer::json(compact(envelopeOf(QJsonArray{item(answer, args, algo)}, answer.ok())));
  };
  if (request.method == "POST" && (request.path == u"/api/v5/trade/order" || algoPath)) {
    ++restPlacements_;
    const QJsonObject args = QJsonDocument::fromJson(request.body).object();
    const OkxBookAnswer placed = place(apiKey, args, algoPath);
    if (placed.ok() && !algoPath) pushOrder(apiKey, *placed.order);
    if (placeThen_) {
      HttpAnswer then = *placeThen_;
      placeThen_.reset();
      return then;
    }
    return answerOf(placed, args, algoPath);
  }
  if (request.method == "GET" && (request.path == u"/api/v5/trade/order" || algoPath)) {
    const auto param = [&](const char* name) { return request.query.queryItemValue(QLatin1String(name)); };
    const std::optional<QJsonObject> order =
        algoPath ? book_.find(apiKey, OkxOrderBook::Kind::algo, param("algoId"), param("algoClOrdId"))
                 : book_.find(apiKey, OkxOrderBook::Kind::order, param("ordId"), param("clOrdId"), param("instId"));
    if (!order)
      return HttpAnswer::json(compact(QJsonObject{{"code", "51603"}, {"msg", "Order does not exist"}, {"data", QJsonArray{}}}));
    return HttpAnswer::json(compact(QJsonObject{{"code", "0"}, {"msg", ""}, {"data", QJsonArray{*order}}}));
  }
  if (request.method == "POST" && request.path == u"/api/v5/trade/cancel-order") {
    const QJsonObject args = QJsonDocument::fromJson(request.body).object();
    const OkxBookAnswer answer =
        book_.cancel(apiKey, OkxOrderBook::Kind::order, args.value(QStringLiteral("ordId")).toString(),
                     args.value(QStringLiteral("clOrdId")).toString(), args.value(QStringLiteral("instId")).toString());
    return answerOf(answer, args, false);
  }
  return std::nullopt;
}

}  // namespace kw::test
