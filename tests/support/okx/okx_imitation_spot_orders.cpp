#include "support/okx/okx_imitation_spot_orders.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kw::test {

namespace {

using Kind = OkxOrderBook::Kind;

QString field(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toString(); }

bool isSwap(const QString& instId) { return instId.toUpper().endsWith(QLatin1String("-SWAP")); }

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// OKX's envelope of one item: code "0" when its sCode is "0", else "1".
QJsonObject envelope(const QJsonArray& items, bool accepted) {
  return {{QStringLiteral("code"), accepted ? QStringLiteral("0") : QStringLiteral("1")},
          {QStringLiteral("msg"), accepted ? QString() : QStringLiteral("All operations failed")},
          {QStringLiteral("data"), items}};
}

QJsonObject item(const QJsonObject& names, const OkxBookAnswer& answer, Kind kind) {
  QJsonObject out;
  const char* id = kind == Kind::algo ? "algoId" : "ordId";
  const char* client = kind == Kind::algo ? "algoClOrdId" : "clOrdId";
  const QJsonObject& source = answer.order ? *answer.order : names;
  out.insert(QLatin1String(client), field(source, client));
  out.insert(QLatin1String(id), field(source, id));
  out.insert(QStringLiteral("tag"), QString());
  out.insert(QStringLiteral("sCode"), answer.sCode);
  out.insert(QStringLiteral("sMsg"), answer.sMsg);
  return out;
}

HttpAnswer itemAnswer(const QJsonObject& names, const OkxBookAnswer& answer, Kind kind) {
  return HttpAnswer::json(json(envelope({item(names, answer, kind)}, answer.ok())));
}

}  // namespace

OkxSpotOrderImitation::OkxSpotOrderImitation(OkxImitation& okx, OkxPrivateImitation& account, OkxOrderBook& book)
    : okx_(okx), account_(account), book_(book) {
  okx_.signedHandlers_.push_back([this](const RecordedRequest& request) { return answerSigned(request); });
  okx_.opHandlers_.insert(okx_.opHandlers_.begin(),
                          [this](int connection, const QByteArray& text) { return takeFrame(connection, text); });
}

std::optional<HttpAnswer> OkxSpotOrderImitation::answerSigned(const RecordedRequest& request) {
  const QByteArray apiKey = request.header("OK-ACCESS-KEY");
  const bool algo = request.path.endsWith(QLatin1String("/order-algo"));
  const Kind kind = algo ? Kind::algo : Kind::order;
  if (request.method == "GET" && (request.path == u"/api/v5/trade/order" || request.path == u"/api/v5/trade/order-algo")) {
    const auto param = [&request](const char* name) {
      return request.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    const QString instId = param("instId");
    if (isSwap(instId)) return std::nullopt;
    const std::optional<QJsonObject> order = algo ? book_.find(apiKey, kind, param("algoId"), param("algoClOrdId"))
                                                  : book_.find(apiKey, kind, param("ordId"), param("clOrdId"), instId);
    if (!order) {
      return HttpAnswer::json(R"({"code":"51603","msg":"Order does not exist","data":[]})");
    }
    return HttpAnswer::json(
        json({{QStringLiteral("code"), QStringLiteral("0")}, {QStringLiteral("msg"), QString()},
              {QStringLiteral("data"), QJsonArray{*order}}}));
  }
  if (request.method != "POST") return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(request.body);
  if (request.path == u"/api/v5/trade/order" || request.path == u"/api/v5/trade/order-algo") {
    const QJsonObject args = document.object();
    if (!document.isObject() || isSwap(field(args, "instId"))) return std::nullopt;
    const QString ordType = field(args, "ordType");
    OkxBookAnswer answer;
    if ((ordType == u"limit" || ordType == u"ioc" || ordType == u"fok") && field(args, "px").isEmpty()) {
      answer = {std::nullopt, QStringLiteral("51000"), QStringLiteral("Parameter px error")};
    } else {
      answer = book_.place(apiKey, args, kind, okx_.serverTime());
    }
    if (answer.ok() && dropAfterPlacing_ > 0) {
      --dropAfterPlacing_;
      return HttpAnswer::dropped();
    }
    return itemAnswer(args, answer, kind);
  }
  if (request.path == u"/api/v5/trade/cancel-algos") {
    if (!document.isArray() || document.array().isEmpty()) return std::nullopt;
    const QJsonObject names = document.array().at(0).toObject();
    if (isSwap(field(names, "instId"))) return std::nullopt;
    const OkxBookAnswer answer =
        book_.cancel(apiKey, Kind::algo, field(names, "algoId"), field(names, "algoClOrdId"), field(names, "instId"));
    return itemAnswer(names, answer, Kind::algo);
  }
  return std::nullopt;
}

bool OkxSpotOrderImitation::takeFrame(int connection, const QByteArray& text) {
  const auto found = okx_.connections_.find(connection);
  if (found == okx_.connections_.end() || found->second.socket != OkxSocket::Private) return false;
  const QJsonObject request = QJsonDocument::fromJson(text).object();
  const QString op = field(request, "op");
  if (op != u"cancel-order" && op != u"amend-order") return false;
  const QJsonObject arg = request.value(QStringLiteral("args")).toArray().at(0).toObject();
  if (isSwap(field(arg, "instId"))) return false;
  const QByteArray apiKey = account_.loggedInKey(connection);
  const auto send = [&](const QByteArray& frame) { okx_.sockets_.sendText(QString::fromUtf8(frame), connection); };
  if (apiKey.isEmpty()) {
    send(json({{QStringLiteral("id"), field(request, "id")}, {QStringLiteral("op"), op},
               {QStringLiteral("code"), QStringLiteral("60011")}, {QStringLiteral("msg"), QStringLiteral("Please log in")},
               {QStringLiteral("data"), QJsonArray{}}}));
    return true;
  }
  if (withholdOps_ > 0) {
    --withholdOps_;
    if (performWithheld_) opReply(apiKey, op, arg);
    return true;
  }
  if (idlessError_) {
    idlessError_ = false;
    send(R"({"event":"error","code":"60012","msg":"Invalid request"})");
    return true;
  }
  QJsonObject reply = QJsonDocument::fromJson(opReply(apiKey, op, arg)).object();
  reply.insert(QStringLiteral("id"), field(request, "id"));
  reply.insert(QStringLiteral("op"), op);
  send(json(reply));
  return true;
}

QByteArray OkxSpotOrderImitation::opReply(const QByteArray& apiKey, const QString& op, const QJsonObject& arg) {
  OkxBookAnswer answer;
  if (refusal_) {
    answer = {std::nullopt, refusal_->first, refusal_->second};
    refusal_.reset();
  } else if (op == u"cancel-order") {
    answer = book_.cancel(apiKey, Kind::order, field(arg, "ordId"), field(arg, "clOrdId"), field(arg, "instId"));
  } else {
    QJsonObject changes;
    if (arg.contains(QStringLiteral("newPx"))) changes.insert(QStringLiteral("newPx"), arg.value(QStringLiteral("newPx")));
    answer = book_.amend(apiKey, Kind::order, field(arg, "ordId"), field(arg, "clOrdId"), changes, okx_.serverTime());
  }
  QJsonObject out = envelope({item(arg, answer, Kind::order)}, answer.ok());
  if (!answer.ok()) out.insert(QStringLiteral("msg"), QString());
  return json(out);
}

}  // namespace kw::test
