#include "support/htx/htx_imitation_user.h"

#include <QJsonDocument>
#include <QUrl>

namespace kw::test {

namespace {

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

}  // namespace

HtxImitationUser::HtxImitationUser(HtxImitation& htx) : htx_(htx) {
  htx_.setSocketRoute(kSpotPath, [this](int connection, const QByteArray& text) { spot(connection, text); });
  htx_.setSocketRoute(kSwapPath, [this](int connection, const QByteArray& text) { swap(connection, text); });
}

HtxImitationUser::~HtxImitationUser() {
  htx_.setSocketRoute(kSpotPath, {});
  htx_.setSocketRoute(kSwapPath, {});
}

bool HtxImitationUser::verifies(int connection, const QJsonObject& params, const char* keyName,
                                const char* methodName, const char* versionName, const char* timestampName,
                                const char* signatureName, const char* version) const {
  const auto text = [&](const char* name) { return params.value(QLatin1String(name)).toString(); };
  const QByteArray key = text(keyName).toUtf8();
  const std::optional<QByteArray> secret = htx_.secretOf(key);
  if (!secret || text(methodName) != u"HmacSHA256" || text(versionName) != QLatin1String(version)) return false;
  // The names sort as HTX sorts them: key, method, version, timestamp.
  const QByteArray query = QByteArray(keyName) + '=' + QUrl::toPercentEncoding(QString::fromUtf8(key)) + '&' +
                           methodName + "=HmacSHA256&" + versionName + '=' + version + '&' + timestampName + '=' +
                           QUrl::toPercentEncoding(text(timestampName));
  const QUrl url = htx_.sockets().openingRequest(connection).url();
  const QByteArray signedText = HtxImitation::preSignText("GET", url.host().toUtf8(), url.path(), query);
  return HtxImitation::sign(signedText, *secret) == text(signatureName).toUtf8();
}

void HtxImitationUser::spot(int connection, const QByteArray& text) {
  State& state = states_[connection];
  state.path = kSpotPath;
  const QJsonObject request = QJsonDocument::fromJson(text).object();
  const QString action = request.value(QStringLiteral("action")).toString();
  const QString ch = request.value(QStringLiteral("ch")).toString();
  const auto send = [&](const QJsonObject& answer) {
    htx_.sockets().sendText(QString::fromUtf8(compact(answer)), connection);
  };
  if (action == u"req" && ch == u"auth") {
    ++authRequests_;
    const QJsonObject params = request.value(QStringLiteral("params")).toObject();
    const bool ok = !refuseAuth_ && params.value(QStringLiteral("authType")).toString() == u"api" &&
                    verifies(connection, params, "accessKey", "signatureMethod", "signatureVersion", "timestamp",
                             "signature", "2.1");
    if (ok) state.accessKey = params.value(QStringLiteral("accessKey")).toString().toUtf8();
    if (withholdAuth_) return;
    QJsonObject answer{{QStringLiteral("action"), action}, {QStringLiteral("ch"), ch}};
    answer.insert(QStringLiteral("code"), ok ? 200 : 2002);
    if (ok) {
      answer.insert(QStringLiteral("data"), QJsonObject{});
    } else {
      answer.insert(QStringLiteral("message"), QStringLiteral("auth.fail"));
    }
    return send(answer);
  }
  if (action != u"sub" && action != u"unsub") return;
  state.requests.append(action + u' ' + ch);
  QJsonObject answer{{QStringLiteral("action"), action}, {QStringLiteral("ch"), ch}};
  if (state.accessKey.isEmpty()) {
    answer.insert(QStringLiteral("code"), 2002);
    answer.insert(QStringLiteral("message"), QStringLiteral("unauthorized"));
    return send(answer);
  }
  if (action == u"sub" && !state.held.contains(ch)) state.held.append(ch);
  if (action == u"unsub") state.held.removeAll(ch);
  answer.insert(QStringLiteral("code"), 200);
  answer.insert(QStringLiteral("data"), QJsonObject{});
  send(answer);
}

void HtxImitationUser::swap(int connection, const QByteArray& text) {
  State& state = states_[connection];
  state.path = kSwapPath;
  const QJsonObject request = QJsonDocument::fromJson(text).object();
  const QString op = request.value(QStringLiteral("op")).toString();
  const double ts = double(htx_.serverTime());
  if (op == u"auth") {
    ++authRequests_;
    const bool ok = !refuseAuth_ && request.value(QStringLiteral("type")).toString() == u"api" &&
                    verifies(connection, request, "AccessKeyId", "SignatureMethod", "SignatureVersion", "Timestamp",
                             "Signature", "2");
    if (ok) state.accessKey = request.value(QStringLiteral("AccessKeyId")).toString().toUtf8();
    if (withholdAuth_) return;
    QJsonObject answer{{QStringLiteral("op"), op}, {QStringLiteral("type"), QStringLiteral("api")},
                       {QStringLiteral("ts"), ts}, {QStringLiteral("err-code"), ok ? 0 : 2003}};
    if (ok) {
      answer.insert(QStringLiteral("data"), QJsonObject{{QStringLiteral("user-id"), QStringLiteral("4242")}});
    } else {
      answer.insert(QStringLiteral("err-msg"), QStringLiteral("auth.fail"));
    }
    return htx_.sendFrame(connection, compact(answer));
  }
  if (op != u"sub" && op != u"unsub") return;
  const QString topic = request.value(QStringLiteral("topic")).toString();
  state.requests.append(op + u' ' + topic);
  QJsonObject answer{{QStringLiteral("op"), op},
                     {QStringLiteral("cid"), request.value(QStringLiteral("cid"))},
                     {QStringLiteral("topic"), topic},
                     {QStringLiteral("ts"), ts}};
  if (state.accessKey.isEmpty()) {
    answer.insert(QStringLiteral("err-code"), 2002);
    answer.insert(QStringLiteral("err-msg"), QStringLiteral("unauthorized"));
    return htx_.sendFrame(connection, compact(answer));
  }
  if (op == u"sub" && !state.held.contains(topic)) state.held.append(topic);
  if (op == u"unsub") state.held.removeAll(topic);
  answer.insert(QStringLiteral("err-code"), 0);
  htx_.sendFrame(connection, compact(answer));
}

int HtxImitationUser::lastOn(const QString& path) const {
  int last = -1;
  for (const auto& [connection, state] : states_)
    if (state.path == path) last = connection;
  return last;
}

QStringList HtxImitationUser::held(const QString& path, int connection) const {
  const auto found = states_.find(connection < 0 ? lastOn(path) : connection);
  return found == states_.end() ? QStringList() : found->second.held;
}

QStringList HtxImitationUser::requests(const QString& path, int connection) const {
  const auto found = states_.find(connection < 0 ? lastOn(path) : connection);
  return found == states_.end() ? QStringList() : found->second.requests;
}

QList<int> HtxImitationUser::authed(const QString& path, const QByteArray& accessKey) const {
  QList<int> out;
  for (const auto& [connection, state] : states_)
    if (state.path == path && state.accessKey == accessKey && htx_.openConnections(path).contains(connection))
      out.append(connection);
  return out;
}

int HtxImitationUser::pushSpot(const QByteArray& accessKey, const QString& channel, const QByteArray& dataJson) {
  int sent = 0;
  for (const int connection : authed(kSpotPath, accessKey)) {
    if (!states_[connection].held.contains(channel)) continue;
    htx_.sockets().sendText(QStringLiteral(R"({"action":"push","ch":")") + channel + QStringLiteral(R"(","data":)") +
                                QString::fromUtf8(dataJson) + u'}',
                            connection);
    ++sent;
  }
  return sent;
}

int HtxImitationUser::pushSwap(const QByteArray& accessKey, const QString& topic, const QByteArray& dataJson) {
  int sent = 0;
  const QString family = topic.section(QLatin1Char('.'), 0, 0);
  for (const int connection : authed(kSwapPath, accessKey)) {
    const QStringList& held = states_[connection].held;
    if (!held.contains(topic) && !held.contains(family + QStringLiteral(".*"))) continue;
    htx_.sendFrame(connection, R"({"op":"notify","topic":")" + topic.toUtf8() + R"(","ts":)" +
                                   QByteArray::number(htx_.serverTime()) + R"(,"data":)" + dataJson + '}');
    ++sent;
  }
  return sent;
}

}  // namespace kw::test
