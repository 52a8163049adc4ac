#include "support/htx/htx_imitation_orders.h"

#include <QJsonDocument>
#include <QUrl>

namespace kw::test {

namespace {

HttpAnswer codeAnswer(int code, const QByteArray& message) {
  return HttpAnswer::json("{\"code\":" + QByteArray::number(code) + ",\"message\":\"" + message + "\"}");
}

}  // namespace

HtxImitationOrders::HtxImitationOrders(HtxImitation& htx) : htx_(htx) {
  htx_.setSignedRoutes([this](const RecordedRequest& request) { return route(request); });
  htx_.setTradeRoute([this](int connection, const QByteArray& text) { trade(connection, text); });
}

HtxImitationOrders::~HtxImitationOrders() {
  htx_.setSignedRoutes({});
  htx_.setTradeRoute({});
}


bool HtxImitationOrders::verifiesAuth(int connection, const QJsonObject& auth) const {
  const QByteArray key = auth.value(QStringLiteral("AccessKeyId")).toString().toUtf8();
  const std::optional<QByteArray> secret = htx_.secretOf(key);
  if (!secret || auth.value(QStringLiteral("SignatureMethod")).toString() != u"HmacSHA256" ||
      auth.value(QStringLiteral("SignatureVersion")).toString() != u"2")
    return false;
  const QByteArray query = "AccessKeyId=" + QUrl::toPercentEncoding(QString::fromUtf8(key)) +
                           "&SignatureMethod=HmacSHA256&SignatureVersion=2&Timestamp=" +
                           QUrl::toPercentEncoding(auth.value(QStringLiteral("Timestamp")).toString());
  const QUrl url = htx_.sockets().openingRequest(connection).url();
  const QByteArray text = HtxImitation::preSignText("GET", url.host().toUtf8(), url.path(), query);
  return HtxImitation::sign(text, *secret) == auth.value(QStringLiteral("Signature")).toString().toUtf8();
}

void HtxImitationOrders::trade(int connection, const QByteArray& text) {
  const QJsonObject request = QJsonDocument::fromJson(text).object();
  const QString op = request.value(QStringLiteral("op")).toString();
  const auto send = [&](const QJsonObject& answer) {
    htx_.sendFrame(connection, QJsonDocument(answer).toJson(QJsonDocument::Compact));
  };
  const double ts = double(htx_.serverTime());
  if (op == u"ping")
    return send(
        {{QStringLiteral("op"), QStringLiteral("pong")}, {QStringLiteral("ts"), request.value(QStringLiteral("ts"))}});
  if (op == u"auth") {
    ++authRequests_;
    QJsonObject answer{
        {QStringLiteral("op"), op}, {QStringLiteral("type"), QStringLiteral("api")}, {QStringLiteral("ts"), ts}};
    if (verifiesAuth(connection, request)) {
      authed_[connection] = request.value(QStringLiteral("AccessKeyId")).toString().toUtf8();
      answer.insert(QStringLiteral("err-code"), 0);
      answer.insert(QStringLiteral("data"), QJsonObject{{QStringLiteral("user-id"), QStringLiteral("4242")}});
    } else {
      answer.insert(QStringLiteral("err-code"), 4002);
      answer.insert(QStringLiteral("err-msg"), QStringLiteral("signature not valid"));
    }
    return send(answer);
  }
  QJsonObject answer{{QStringLiteral("op"), op},
                     {QStringLiteral("cid"), request.value(QStringLiteral("cid"))},
                     {QStringLiteral("ts"), ts}};
  const auto authed = authed_.find(connection);
  const auto refuse = [&](int code, const char* message) {
    answer.insert(QStringLiteral("status"), QStringLiteral("error"));
    answer.insert(QStringLiteral("err-code"), code);
    answer.insert(QStringLiteral("err-msg"), QString::fromLatin1(message));
    send(answer);
  };
  if (authed == authed_.end()) return refuse(2002, "authentication required");
  if (cidlessFirst_)
    send({{QStringLiteral("op"), op}, {QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("ts"), ts}});
  swapTrade(connection, authed->second, request, answer);
}

void HtxImitationOrders::setAccount(const QByteArray& accessKey, HtxImitationAccount account) {
  accounts_[accessKey] = std::move(account);
}

std::optional<HttpAnswer> HtxImitationOrders::route(const RecordedRequest& request) {
  const QByteArray key = request.query.queryItemValue(QStringLiteral("AccessKeyId")).toUtf8();
  const auto found = accounts_.find(key);
  if (found == accounts_.end())
    return HtxImitation::error(QStringLiteral("base-record-invalid"), QStringLiteral("record invalid"));
  const HtxImitationAccount& account = found->second;
  if (request.method == "GET" && request.path == u"/v1/account/accounts") {
    return HttpAnswer::json("{\"status\":\"ok\",\"data\":[{\"id\":" + QByteArray::number(account.spotAccountId) +
                            ",\"type\":\"spot\",\"subtype\":\"\",\"state\":\"working\"}]}");
  }
  if (request.method == "GET" && request.path == u"/v2/user/uid")
    return HttpAnswer::json("{\"code\":200,\"data\":" + QByteArray::number(account.uid) + "}");
  if (request.method == "GET" && request.path == u"/v2/user/api-key") {
    if (request.query.queryItemValue(QStringLiteral("access-key")).toUtf8() != key ||
        request.query.queryItemValue(QStringLiteral("uid")) != QString::number(account.uid))
      return codeAnswer(1003, "invalid uid or access key");
    return HttpAnswer::json("{\"code\":200,\"message\":\"success\",\"data\":[{\"accessKey\":\"" + key +
                            "\",\"note\":\"kwelt\",\"permission\":\"" + account.permission +
                            "\",\"ipAddresses\":\"\",\"validDays\":-1,\"status\":\"normal\"}]}");
  }
  return swapRoute(key, request);
}

}  // namespace kw::test
