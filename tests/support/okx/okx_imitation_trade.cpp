#include "support/okx/okx_imitation_trade.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kw::test {

namespace {

using Kind = OkxOrderBook::Kind;

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QString field(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toString(); }

bool isSwap(const QString& instId) { return instId.toUpper().endsWith(QLatin1String("-SWAP")); }

// One item of an answer: the ids of the order as it stands, else those the
// request named.
QJsonObject item(const OkxBookAnswer& answer, const QJsonObject& args, bool algo) {
  const QJsonObject& order = answer.order ? *answer.order : args;
  QJsonObject out;
  if (algo) {
    out.insert(QStringLiteral("algoId"), field(order, "algoId"));
    out.insert(QStringLiteral("algoClOrdId"), field(order, "algoClOrdId"));
  } else {
    out.insert(QStringLiteral("ordId"), field(order, "ordId"));
    out.insert(QStringLiteral("clOrdId"), field(order, "clOrdId"));
  }
  out.insert(QStringLiteral("tag"), QString());
  out.insert(QStringLiteral("sCode"), answer.sCode);
  out.insert(QStringLiteral("sMsg"), answer.ok() ? QString() : answer.sMsg);
  return out;
}

QJsonObject envelopeOf(const QJsonArray& data, bool ok) {
  return QJsonObject{{"code", ok ? "0" : "1"}, {"msg", ok ? "" : "All operations failed"}, {"data", data}};
}

HttpAnswer answerOf(const OkxBookAnswer& answer, const QJsonObject& args, bool algo) {
  return HttpAnswer::json(compact(envelopeOf(QJsonArray{item(answer, args, algo)}, answer.ok())));
}

}  // namespace

OkxTradeImitation::OkxTradeImitation(OkxImitation& okx, OkxPrivateImitation& account) : okx_(okx), account_(account) {
  okx_.opHandlers_.push_back([this](int connection, const QByteArray& text) { return takeFrame(connection, text); });
  okx_.signedHandlers_.insert(okx_.signedHandlers_.begin(),
                              [this](const RecordedRequest& request) { return answerSigned(request); });
}

void OkxTradeImitation::faultNextOrder(OkxTradeFault fault, int times, QString sCode, QString sMsg) {
  faultNextOp(QStringLiteral("order"), fault, times, std::move(sCode), std::move(sMsg));
}

void OkxTradeImitation::faultNextOp(const QString& op, OkxTradeFault fault, int times, QString sCode, QString sMsg) {
  faults_[op] = Fault{fault, times, std::move(sCode), std::move(sMsg)};
}

OkxTradeImitation::Fault OkxTradeImitation::takeFault(const QString& op) {
  const auto found = faults_.find(op);
  if (found == faults_.end() || found->second.times <= 0) return {};
  --found->second.times;
  return found->second;
}

void OkxTradeImitation::placeThenAnswer(HttpAnswer answer) { placeThen_ = std::move(answer); }

void OkxTradeImitation::refuseNextRest(const QString& path, QString sCode, QString sMsg) {
  restRefusals_[path] = {std::move(sCode), std::move(sMsg)};
}

void OkxTradeImitation::doThenAnswer(const QString& path, HttpAnswer answer) { restThen_[path] = std::move(answer); }

OkxBookAnswer OkxTradeImitation::place(const QByteArray& apiKey, const QJsonObject& args, bool algo) {
  if (isSwap(field(args, "instId"))) {
    const QString posSide = field(args, "posSide");
    const bool hedged = account_.positionMode(apiKey) == u"long_short_mode";
    if (hedged ? posSide.isEmpty() : !posSide.isEmpty())
      return {std::nullopt, QStringLiteral("51000"), QStringLiteral("Parameter posSide error")};
  }
  const QString ordType = field(args, "ordType");
  if ((ordType == u"limit" || ordType == u"ioc" || ordType == u"fok") && field(args, "px").isEmpty())
    return {std::nullopt, QStringLiteral("51000"), QStringLiteral("Parameter px error")};
  return book_.place(apiKey, args, algo ? Kind::algo : Kind::order, okx_.serverTime());
}

void OkxTradeImitation::pushOrder(const QByteArray& apiKey, const QJsonObject& order) {
  if (!isSwap(field(order, "instId"))) return;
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
  const QString op = field(request, "op");
  if (op.isEmpty() || op == u"login" || op == u"subscribe" || op == u"unsubscribe") return false;
  ops_.append(op);
  const QString id = field(request, "id");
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
  const auto idlessError = [&] {
    send({{"event", "error"}, {"code", "60012"}, {"msg", "Invalid request"}, {"connId", "5b1c0001"}});
  };
  const Fault fault = takeFault(op);
  switch (fault.fault) {
    case OkxTradeFault::dropBeforeFrame:
      return drop(), true;
    case OkxTradeFault::ignore:
      return true;
    case OkxTradeFault::idlessErrorOnly:
      return idlessError(), true;
    case OkxTradeFault::refuse:
      reply(connection, id, op, {std::nullopt, fault.sCode, fault.sMsg}, args);
      return true;
    default:
      break;
  }
  const OkxBookAnswer answer =
      op == u"order"          ? place(apiKey, args, false)
      : op == u"cancel-order" ? book_.cancel(apiKey, Kind::order, field(args, "ordId"), field(args, "clOrdId"),
                                             field(args, "instId"))
                              : book_.amend(apiKey, Kind::order, field(args, "ordId"), field(args, "clOrdId"), args,
                                            okx_.serverTime());
  if (answer.ok() && fault.fault != OkxTradeFault::withholdAll && fault.fault != OkxTradeFault::dropAfterFrame)
    pushOrder(apiKey, *answer.order);
  switch (fault.fault) {
    case OkxTradeFault::dropAfterFrame:
      return drop(), true;
    case OkxTradeFault::withholdReply:
    case OkxTradeFault::withholdAll:
      return true;
    case OkxTradeFault::idlessErrorFirst:
      idlessError();
      break;
    default:
      break;
  }
  reply(connection, id, op, answer, args);
  return true;
}

std::optional<HttpAnswer> OkxTradeImitation::answerSigned(const RecordedRequest& request) {
  const QByteArray apiKey = request.header("OK-ACCESS-KEY");
  const bool algoPath = request.path == u"/api/v5/trade/order-algo";
  if (request.method == "POST" && (request.path == u"/api/v5/trade/order" || algoPath)) {
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isObject()) return std::nullopt;
    ++restPlacements_;
    const QJsonObject args = document.object();
    const OkxBookAnswer placed = place(apiKey, args, algoPath);
    if (placed.ok() && !algoPath) pushOrder(apiKey, *placed.order);
    if (placed.ok() && placeThen_) {
      HttpAnswer then = *placeThen_;
      placeThen_.reset();
      return then;
    }
    return answerOf(placed, args, algoPath);
  }
  if (request.method == "GET" && (request.path == u"/api/v5/trade/order" || algoPath)) {
    const auto param = [&](const char* name) {
      return request.query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    };
    const std::optional<QJsonObject> order =
        algoPath ? book_.find(apiKey, Kind::algo, param("algoId"), param("algoClOrdId"))
                 : book_.find(apiKey, Kind::order, param("ordId"), param("clOrdId"), param("instId"));
    if (!order)
      return HttpAnswer::json(compact(QJsonObject{{"code", "51603"}, {"msg", "Order does not exist"}, {"data", QJsonArray{}}}));
    return HttpAnswer::json(compact(QJsonObject{{"code", "0"}, {"msg", ""}, {"data", QJsonArray{*order}}}));
  }
  const bool amendAlgos = request.path == u"/api/v5/trade/amend-algos";
  if (request.method == "POST" && (request.path == u"/api/v5/trade/amend-order" || amendAlgos)) {
    const QJsonObject args = QJsonDocument::fromJson(request.body).object();
    restAmends_.append(args);
    if (const auto refusal = restRefusals_.find(request.path); refusal != restRefusals_.end()) {
      const OkxBookAnswer refused{std::nullopt, refusal->second.first, refusal->second.second};
      restRefusals_.erase(refusal);
      return answerOf(refused, args, amendAlgos);
    }
    const Kind kind = amendAlgos ? Kind::algo : Kind::order;
    const OkxBookAnswer answer =
        book_.amend(apiKey, kind, field(args, amendAlgos ? "algoId" : "ordId"),
                    field(args, amendAlgos ? "algoClOrdId" : "clOrdId"), args, okx_.serverTime());
    if (answer.ok() && !amendAlgos) pushOrder(apiKey, *answer.order);
    if (const auto then = restThen_.find(request.path); then != restThen_.end()) {
      HttpAnswer out = then->second;
      restThen_.erase(then);
      return out;
    }
    return answerOf(answer, args, amendAlgos);
  }
  if (request.method == "POST" && request.path == u"/api/v5/trade/cancel-order") {
    const QJsonObject args = QJsonDocument::fromJson(request.body).object();
    const OkxBookAnswer answer =
        book_.cancel(apiKey, Kind::order, field(args, "ordId"), field(args, "clOrdId"), field(args, "instId"));
    if (const auto then = restThen_.find(request.path); then != restThen_.end()) {
      HttpAnswer out = then->second;
      restThen_.erase(then);
      return out;
    }
    return answerOf(answer, args, false);
  }
  if (request.method == "POST" && request.path == u"/api/v5/trade/cancel-algos") {
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isArray() || document.array().isEmpty()) return std::nullopt;
    const QJsonObject names = document.array().at(0).toObject();
    const OkxBookAnswer answer =
        book_.cancel(apiKey, Kind::algo, field(names, "algoId"), field(names, "algoClOrdId"), field(names, "instId"));
    if (const auto then = restThen_.find(request.path); then != restThen_.end()) {
      HttpAnswer out = then->second;
      restThen_.erase(then);
      return out;
    }
    return answerOf(answer, names, true);
  }
  return std::nullopt;
}

}  // namespace kw::test
