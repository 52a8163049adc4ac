#include "support/bitget/bitget_imitation_private.h"

#include <QJsonDocument>

#include <cstdlib>

namespace kw::test {

namespace {

constexpr qint64 kLoginWindowMs = 30'000;
const QString kPrivatePath = QStringLiteral("/v2/ws/private");

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QByteArray errorFrame(const QString& code, const QString& msg) {
  return compact(QJsonObject{{QStringLiteral("event"), QStringLiteral("error")},
                             {QStringLiteral("code"), code.toInt()},
                             {QStringLiteral("msg"), msg}});
}

bool knownPrivateChannel(const QString& channel) {
  static const QStringList channels{QStringLiteral("account"), QStringLiteral("orders"), QStringLiteral("orders-algo"),
                                    QStringLiteral("positions"), QStringLiteral("fill")};
  return channels.contains(channel);
}

QString argKey(const QJsonObject& arg) {
  const QString id = arg.contains(QStringLiteral("coin")) ? arg.value(QStringLiteral("coin")).toString()
                                                          : arg.value(QStringLiteral("instId")).toString();
  return arg.value(QStringLiteral("instType")).toString() + u'/' + arg.value(QStringLiteral("channel")).toString() +
         u'/' + id;
}

QByteArray bitgetOk(const QByteArray& data, qint64 now) {
  return R"({"code":"00000","msg":"success","requestTime":)" + QByteArray::number(now) + R"(,"data":)" + data + "}";
}

}  // namespace

BitgetPrivateImitation::BitgetPrivateImitation(BitgetImitation& bitget) : bitget_(bitget) {
  bitget_.addFrameHandler([this](int connection, const QByteArray& text) { return takeFrame(connection, text); });
  bitget_.addSignedHandler([this](const RecordedRequest& request) { return answerSigned(request); });
  QObject::connect(&bitget_.sockets(), &LoopbackWebSocketServer::disconnected, &bitget_,
                   [this](int connection) {
                     if (auto it = sessions_.find(connection); it != sessions_.end()) it->second.open = false;
                   });
}

void BitgetPrivateImitation::setAuthorities(const QByteArray& apiKey, QStringList authorities) {
  accounts_[apiKey].authorities = std::move(authorities);
}

void BitgetPrivateImitation::setSpotAssets(const QByteArray& apiKey, QList<BitgetSpotAsset> assets) {
  accounts_[apiKey].assets = std::move(assets);
}

void BitgetPrivateImitation::setFuturesAccounts(const QByteArray& apiKey, QList<BitgetFuturesAccount> accounts) {
  accounts_[apiKey].futures = std::move(accounts);
}

void BitgetPrivateImitation::withholdLogins(int times) { script_.withhold = times; }

void BitgetPrivateImitation::refuseLogins(const QString& code, const QString& msg, int times) {
  script_.refuse = times;
  script_.code = code;
  script_.msg = msg;
}

bool BitgetPrivateImitation::loggedIn(int connection) const {
  const auto it = sessions_.find(connection);
  return it != sessions_.end() && !it->second.apiKey.isEmpty();
}

int BitgetPrivateImitation::openPrivateConnections() const {
  int open = 0;
  for (const auto& [connection, session] : sessions_) open += session.open ? 1 : 0;
  return open;
}

QStringList BitgetPrivateImitation::privateSubscriptions(int connection) const {
  const auto it = sessions_.find(connection < 0 ? latest_ : connection);
  return it == sessions_.end() ? QStringList() : it->second.args;
}

void BitgetPrivateImitation::send(int connection, const QByteArray& frame) {
  bitget_.sockets().sendText(QString::fromUtf8(frame), connection);
}

bool BitgetPrivateImitation::takeFrame(int connection, const QByteArray& text) {
  if (bitget_.sockets().openingRequest(connection).url().path() != kPrivatePath) return false;
  Session& session = sessions_[connection];
  latest_ = connection;
  const QJsonObject request = QJsonDocument::fromJson(text).object();
  const QString op = request.value(QStringLiteral("op")).toString();
  if (op == u"login") {
    answerLogin(connection, request);
    return true;
  }
  if (op != u"subscribe" && op != u"unsubscribe") {
    send(connection, errorFrame(QStringLiteral("30003"), QStringLiteral("Illegal request")));
    return true;
  }
  for (const QJsonValue& entry : request.value(QStringLiteral("args")).toArray()) {
    const QJsonObject arg = entry.toObject();
    if (session.apiKey.isEmpty()) {
      send(connection, errorFrame(QStringLiteral("30004"), QStringLiteral("User needs to log in")));
      continue;
    }
    if (!knownPrivateChannel(arg.value(QStringLiteral("channel")).toString())) {
      send(connection, errorFrame(QStringLiteral("30001"), QStringLiteral("channel doesn't exist")));
      continue;
    }
    if (op == u"subscribe") session.args.append(argKey(arg));
    else session.args.removeAll(argKey(arg));
    send(connection, compact(QJsonObject{{QStringLiteral("event"), op}, {QStringLiteral("arg"), arg}}));
  }
  return true;
}

void BitgetPrivateImitation::answerLogin(int connection, const QJsonObject& request) {
  const QJsonObject arg = request.value(QStringLiteral("args")).toArray().at(0).toObject();
  BitgetLoginCall call{connection, arg.value(QStringLiteral("apiKey")).toString().toUtf8(),
                       arg.value(QStringLiteral("timestamp")).toString(), {}};
  const auto finish = [&](const QString& code, const QString& msg) {
    call.code = code;
    logins_.append(call);
    if (code == u"0") {
      sessions_[connection].apiKey = call.apiKey;
      send(connection, R"({"event":"login","code":0,"msg":""})");
    } else {
      send(connection, errorFrame(code, msg));
    }
  };
  if (script_.withhold > 0) {
    --script_.withhold;
    logins_.append(call);
    return;
  }
  if (script_.refuse > 0) {
    --script_.refuse;
    return finish(script_.code, script_.msg);
  }
  if (!bitget_.knowsKey(call.apiKey)) return finish(QStringLiteral("30011"), QStringLiteral("Invalid ACCESS_KEY"));
  if (arg.value(QStringLiteral("passphrase")).toString().toUtf8() != bitget_.passphraseOf(call.apiKey)) {
    return finish(QStringLiteral("30012"), QStringLiteral("Invalid ACCESS_PASSPHRASE"));
  }
  bool numeric = false;
  const qint64 timestamp = call.timestamp.toLongLong(&numeric);
  if (!numeric) return finish(QStringLiteral("30013"), QStringLiteral("Invalid ACCESS_TIMESTAMP"));
  if (std::llabs(bitget_.serverTime() - timestamp) > kLoginWindowMs) {
    return finish(QStringLiteral("30014"), QStringLiteral("Request timestamp expired"));
  }
  const QByteArray expected = BitgetImitation::sign(call.timestamp.toUtf8() + "GET/user/verify",
                                                    bitget_.secretOf(call.apiKey));
  if (arg.value(QStringLiteral("sign")).toString().toUtf8() != expected) {
    return finish(QStringLiteral("30015"), QStringLiteral("Invalid signature"));
  }
  finish(QStringLiteral("0"), {});
}

std::optional<HttpAnswer> BitgetPrivateImitation::answerSigned(const RecordedRequest& request) {
  const Account& account = accounts_[request.header("ACCESS-KEY")];
  const qint64 now = bitget_.serverTime();
  if (request.method == "POST" && request.path == u"/api/v2/spot/wallet/withdrawal") {
    ++withdrawals_;
    return BitgetImitation::error(400, QStringLiteral("40014"), QStringLiteral("Incorrect permissions"));
  }
  if (request.method != "GET") return std::nullopt;
  if (request.path == u"/api/v2/spot/account/info") {
    const QJsonObject data{{QStringLiteral("userId"), QStringLiteral("1001")},
                           {QStringLiteral("authorities"), QJsonArray::fromStringList(account.authorities)}};
    return HttpAnswer::json(bitgetOk(compact(data), now));
  }
  if (request.path == u"/api/v2/spot/account/assets") {
    QJsonArray rows;
    for (const BitgetSpotAsset& a : account.assets) {
      rows.append(QJsonObject{{QStringLiteral("coin"), a.coin},
                              {QStringLiteral("available"), a.available},
                              {QStringLiteral("frozen"), a.frozen},
                              {QStringLiteral("locked"), QStringLiteral("0")},
                              {QStringLiteral("limitAvailable"), QStringLiteral("0")}});
    }
    return HttpAnswer::json(bitgetOk(QJsonDocument(rows).toJson(QJsonDocument::Compact), now));
  }
  if (request.path == u"/api/v2/account/all-account-balance") {
    QJsonArray rows;
    for (const BitgetFuturesAccount& a : account.futures) {
      rows.append(QJsonObject{{QStringLiteral("accountType"), a.accountType},
                              {QStringLiteral("usdtBalance"), a.usdtBalance}});
    }
    return HttpAnswer::json(bitgetOk(QJsonDocument(rows).toJson(QJsonDocument::Compact), now));
  }
  return std::nullopt;
}

int BitgetPrivateImitation::push(const QByteArray& apiKey, const QString& instType, const QString& channel,
                                 const QByteArray& data, const QString& action) {
  const bool byCoin = channel == u"account";
  const QJsonObject arg{{QStringLiteral("instType"), instType},
                        {QStringLiteral("channel"), channel},
                        {byCoin ? QStringLiteral("coin") : QStringLiteral("instId"), QStringLiteral("default")}};
  const QByteArray text = R"({"action":")" + action.toUtf8() + R"(","arg":)" + compact(arg) + R"(,"data":)" + data +
                          R"(,"ts":)" + QByteArray::number(bitget_.serverTime()) + '}';
  int sent = 0;
  for (const auto& [connection, session] : sessions_) {
    if (!session.open || session.apiKey != apiKey || !session.args.contains(argKey(arg))) continue;
    send(connection, text);
    ++sent;
  }
  return sent;
}

int BitgetPrivateImitation::pushSpotOrder(const QByteArray& apiKey, const QString& orderId) {
  for (const BitgetOrderKind kind : {BitgetOrderKind::Spot, BitgetOrderKind::SpotPlan}) {
    const BitgetOrder* order = bitget_.orders().find(apiKey, kind, orderId, {});
    if (!order) continue;
    QJsonObject row = order->fields;
    row.remove(QStringLiteral("symbol"));
    row.insert(QStringLiteral("instId"), field(order->fields, "symbol"));
    row.insert(QStringLiteral("orderId"), order->orderId);
    row.insert(QStringLiteral("clientOid"), order->clientOid);
    row.insert(QStringLiteral("newSize"), field(order->fields, "size"));
    row.insert(QStringLiteral("accBaseVolume"), order->filled);
    if (order->filled.toDouble() > 0) {
      row.insert(QStringLiteral("baseVolume"), order->filled);
      row.insert(QStringLiteral("fillPrice"), field(order->fields, "price"));
      row.insert(QStringLiteral("tradeId"), order->orderId + QStringLiteral("-1"));
      row.insert(QStringLiteral("fillTime"), QString::number(order->updatedMs));
    }
    row.insert(QStringLiteral("status"), order->state);
    row.insert(QStringLiteral("cTime"), QString::number(order->createdMs));
    row.insert(QStringLiteral("uTime"), QString::number(order->updatedMs));
    const QString channel = kind == BitgetOrderKind::Spot ? QStringLiteral("orders") : QStringLiteral("orders-algo");
    return push(apiKey, QStringLiteral("SPOT"), channel, QJsonDocument(QJsonArray{row}).toJson(QJsonDocument::Compact));
  }
  return 0;
}

}  // namespace kw::test
