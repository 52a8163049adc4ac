#include "support/okx/okx_imitation_private.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrlQuery>

#include <cstdlib>

namespace kw::test {

namespace {

QByteArray quoted(const QString& text) {
  return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

QByteArray envelope(const QByteArray& data) { return "{\"code\":\"0\",\"msg\":\"\",\"data\":" + data + '}'; }

const QStringList kPrivateChannels{"account", "balance_and_position", "positions", "orders"};
const QString kBusinessChannel = QStringLiteral("orders-algo");

QByteArray detailsOf(const QList<OkxBalance>& balances, bool balData, qint64 now) {
  QByteArray out = "[";
  for (const OkxBalance& b : balances) {
    if (out.size() > 1) out += ',';
    if (balData) {
      out += "{\"ccy\":" + quoted(b.ccy) + ",\"cashBal\":" + quoted(b.cashBal.isEmpty() ? b.eq : b.cashBal) +
             ",\"uTime\":" + quoted(QString::number(now)) + '}';
    } else {
      out += "{\"ccy\":" + quoted(b.ccy) + ",\"eq\":" + quoted(b.eq) + ",\"cashBal\":" + quoted(b.cashBal) +
             ",\"availBal\":" + quoted(b.availBal) + ",\"availEq\":" + quoted(b.availEq) +
             ",\"frozenBal\":\"0\",\"uTime\":" + quoted(QString::number(now)) + '}';
    }
  }
  return out + ']';
}

QByteArray accountEntry(const QList<OkxBalance>& balances, qint64 now) {
  return "{\"adjEq\":\"\",\"totalEq\":\"0\",\"uTime\":" + quoted(QString::number(now)) +
         ",\"details\":" + detailsOf(balances, false, now) + '}';
}

}  // namespace

OkxPrivateImitation::OkxPrivateImitation(OkxImitation& okx) : okx_(okx) {
  okx_.opHandlers_.push_back([this](int connection, const QByteArray& text) { return takeFrame(connection, text); });
  okx_.signedHandlers_.push_back([this](const RecordedRequest& request) { return answerSigned(request); });
}

void OkxPrivateImitation::setBalances(const QByteArray& apiKey, QList<OkxBalance> balances) {
  accounts_[apiKey].balances = std::move(balances);
}

void OkxPrivateImitation::setPerm(const QByteArray& apiKey, const QString& perm) { accounts_[apiKey].perm = perm; }

void OkxPrivateImitation::setPositionMode(const QByteArray& apiKey, const QString& posMode) {
  accounts_[apiKey].posMode = posMode;
}

void OkxPrivateImitation::setMaxAvailSize(const QByteArray& apiKey, const QString& instId, const QString& availBuy,
                                          const QString& availSell) {
  accounts_[apiKey].maxAvail[instId] = {availBuy, availSell};
}

void OkxPrivateImitation::withholdLogins(int times) { script_.withhold = times; }

void OkxPrivateImitation::refuseLogins(const QString& code, const QString& msg, int times, bool asLoginEvent) {
  script_.refuse = times;
  script_.code = code;
  script_.msg = msg;
  script_.asLoginEvent = asLoginEvent;
}

bool OkxPrivateImitation::loggedIn(int connection) const {
  const auto found = sessions_.find(connection);
  return found != sessions_.end() && !found->second.apiKey.isEmpty();
}

QByteArray OkxPrivateImitation::loggedInKey(int connection) const {
  const auto found = sessions_.find(connection);
  return found == sessions_.end() ? QByteArray() : found->second.apiKey;
}

QStringList OkxPrivateImitation::privateSubscriptions(int connection) const {
  if (connection < 0) connection = latestPrivate_;
  const auto found = sessions_.find(connection);
  return found == sessions_.end() ? QStringList() : found->second.args;
}

QString OkxPrivateImitation::connId(int connection) const {
  return QString::number(0x5b1c0000u + unsigned(connection), 16);
}

void OkxPrivateImitation::send(int connection, const QByteArray& frame) {
  okx_.sockets_.sendText(QString::fromUtf8(frame), connection);
}

bool OkxPrivateImitation::takeFrame(int connection, const QByteArray& text) {
  const auto found = okx_.connections_.find(connection);
  if (found == okx_.connections_.end() || found->second.socket == OkxSocket::Public) return false;
  const QJsonDocument document = QJsonDocument::fromJson(text);
  if (!document.isObject()) {
    // A private socket answers what it cannot read as OKX does; the
    // business socket's public part says the same.
    if (found->second.socket != OkxSocket::Private) return false;
    send(connection, "{\"event\":\"error\",\"code\":\"60012\",\"msg\":" +
                         quoted(QStringLiteral("Invalid request: ") + QString::fromUtf8(text)) +
                         ",\"connId\":" + quoted(connId(connection)) + '}');
    return true;
  }
  const QJsonObject request = document.object();
  const QString op = request.value(QStringLiteral("op")).toString();
  if (op == u"login") {
    answerLogin(connection, request);
    return true;
  }
  if (op == u"subscribe" || op == u"unsubscribe")
    return answerSubscribe(connection, op, request.value(QStringLiteral("args")).toArray());
  return false;
}

void OkxPrivateImitation::answerLogin(int connection, const QJsonObject& request) {
  const QJsonObject arg = request.value(QStringLiteral("args")).toArray().at(0).toObject();
  OkxLoginCall call{connection,
                    okx_.connections_[connection].socket,
                    arg.value(QStringLiteral("apiKey")).toString().toUtf8(),
                    arg.value(QStringLiteral("timestamp")).toString(),
                    {}};
  const auto refuse = [&](const QString& code, const QString& msg) {
    call.code = code;
    logins_.append(call);
    send(connection, "{\"event\":\"error\",\"code\":" + quoted(code) + ",\"msg\":" + quoted(msg) +
                         ",\"connId\":" + quoted(connId(connection)) + '}');
  };
  if (script_.withhold > 0) {
    --script_.withhold;
    logins_.append(call);
    return;
  }
  if (script_.refuse > 0) {
    --script_.refuse;
    if (!script_.asLoginEvent) return refuse(script_.code, script_.msg);
    call.code = script_.code;
    logins_.append(call);
    send(connection, "{\"event\":\"login\",\"code\":" + quoted(script_.code) + ",\"msg\":" + quoted(script_.msg) +
                         ",\"connId\":" + quoted(connId(connection)) + '}');
    return;
  }
  const auto key = okx_.keys_.find(call.apiKey);
  if (key == okx_.keys_.end()) return refuse(QStringLiteral("60005"), QStringLiteral("Invalid apiKey"));
  static const QRegularExpression seconds(QStringLiteral("^\\d{10}$"));
  if (!seconds.match(call.timestamp).hasMatch())
    return refuse(QStringLiteral("60004"), QStringLiteral("Invalid timestamp"));
  if (std::abs(okx_.serverTime() / 1000 - call.timestamp.toLongLong()) > 30)
    return refuse(QStringLiteral("60006"), QStringLiteral("Timestamp request expired"));
  if (arg.value(QStringLiteral("passphrase")).toString().toUtf8() != key->second.passphrase)
    return refuse(QStringLiteral("60024"), QStringLiteral("Wrong passphrase"));
  const QByteArray expected = QMessageAuthenticationCode::hash(call.timestamp.toUtf8() + "GET/users/self/verify",
                                                               key->second.secret, QCryptographicHash::Sha256)
                                  .toBase64();
  if (arg.value(QStringLiteral("sign")).toString().toLatin1() != expected)
    return refuse(QStringLiteral("60007"), QStringLiteral("Invalid sign"));
  call.code = QStringLiteral("0");
  logins_.append(call);
  sessions_[connection].apiKey = call.apiKey;
  send(connection, "{\"event\":\"login\",\"code\":\"0\",\"msg\":\"\",\"connId\":" + quoted(connId(connection)) + '}');
}

bool OkxPrivateImitation::answerSubscribe(int connection, const QString& op, const QJsonArray& args) {
  const OkxSocket socket = okx_.connections_[connection].socket;
  const auto isPrivate = [&](const QString& channel) {
    return socket == OkxSocket::Private ? kPrivateChannels.contains(channel) : channel == kBusinessChannel;
  };
  bool any = false;
  for (const QJsonValue& value : args)
    any = any || isPrivate(value.toObject().value(QStringLiteral("channel")).toString());
  if (!any) return false;
  Session& session = sessions_[connection];
  latestPrivate_ = connection;
  for (const QJsonValue& value : args) {
    const QJsonObject object = value.toObject();
    const QString channel = object.value(QStringLiteral("channel")).toString();
    const QString instType = object.value(QStringLiteral("instType")).toString();
    if (!isPrivate(channel)) {
      send(connection, "{\"event\":\"error\",\"code\":\"60018\",\"msg\":" +
                           quoted(QStringLiteral("Wrong URL or channel:%1 doesn't exist.").arg(channel)) +
                           ",\"connId\":" + quoted(connId(connection)) + '}');
      continue;
    }
    if (session.apiKey.isEmpty()) {
      send(connection, "{\"event\":\"error\",\"code\":\"60011\",\"msg\":\"Please log in\",\"connId\":" +
                           quoted(connId(connection)) + '}');
      continue;
    }
    const QString arg = instType.isEmpty() ? channel : channel + u':' + instType;
    if (op == u"subscribe") session.args.append(arg);
    if (op == u"unsubscribe") session.args.removeAll(arg);
    send(connection, "{\"event\":" + quoted(op) + ",\"arg\":" + QJsonDocument(object).toJson(QJsonDocument::Compact) +
                         ",\"connId\":" + quoted(connId(connection)) + '}');
  }
  return true;
}

std::optional<HttpAnswer> OkxPrivateImitation::answerSigned(const RecordedRequest& request) {
  if (request.method != "GET") return std::nullopt;
  const Account& account = accounts_[request.header("OK-ACCESS-KEY")];
  const qint64 now = okx_.serverTime();
  if (request.path == u"/api/v5/account/balance") {
    return HttpAnswer::json(envelope('[' + accountEntry(account.balances, now) + ']'));
  }
  if (request.path == u"/api/v5/account/config") {
    return HttpAnswer::json(
        envelope("[{\"uid\":\"44705892343619584\",\"acctLv\":\"2\",\"posMode\":" + quoted(account.posMode) +
                 ",\"autoLoan\":false,\"level\":\"Lv1\",\"label\":\"api\","
                 "\"ip\":\"\",\"perm\":" +
                 quoted(account.perm) + ",\"roleType\":\"0\"}]"));
  }
  if (request.path == u"/api/v5/account/max-avail-size") {
    const QString instId = request.query.queryItemValue(QStringLiteral("instId"));
    if (instId.isEmpty())
      return OkxImitation::error(400, QStringLiteral("50014"), QStringLiteral("Parameter instId can not be empty."));
    const auto found = account.maxAvail.find(instId);
    const std::pair<QString, QString> avail =
        found == account.maxAvail.end() ? std::pair<QString, QString>{} : found->second;
    return HttpAnswer::json(envelope("[{\"instId\":" + quoted(instId) + ",\"availBuy\":" + quoted(avail.first) +
                                     ",\"availSell\":" + quoted(avail.second) + "}]"));
  }
  return std::nullopt;
}

int OkxPrivateImitation::push(const QByteArray& apiKey, const QString& channel, const QByteArray& frame) {
  int reached = 0;
  for (const auto& [connection, session] : sessions_) {
    const auto found = okx_.connections_.find(connection);
    if (found == okx_.connections_.end() || !found->second.open || session.apiKey != apiKey) continue;
    if (!session.args.contains(channel)) continue;
    send(connection, frame);
    ++reached;
  }
  return reached;
}

int OkxPrivateImitation::pushAccount(const QByteArray& apiKey) {
  const qint64 now = okx_.serverTime();
  return push(apiKey, QStringLiteral("account"),
              "{\"arg\":{\"channel\":\"account\",\"uid\":\"44705892343619584\"},\"data\":[" +
                  accountEntry(accounts_[apiKey].balances, now) + "]}");
}

int OkxPrivateImitation::pushBalanceAndPosition(const QByteArray& apiKey) {
  const qint64 now = okx_.serverTime();
  return push(apiKey, QStringLiteral("balance_and_position"),
              "{\"arg\":{\"channel\":\"balance_and_position\",\"uid\":\"44705892343619584\"},\"data\":[{\"pTime\":" +
                  quoted(QString::number(now)) + ",\"eventType\":\"snapshot\",\"balData\":" +
                  detailsOf(accounts_[apiKey].balances, true, now) + ",\"posData\":[],\"trades\":[]}]}");
}

}  // namespace kw::test
