#include "support/htx/htx_imitation_orders.h"

namespace kw::test {

namespace {

HttpAnswer codeAnswer(int code, const QByteArray& message) {
  return HttpAnswer::json("{\"code\":" + QByteArray::number(code) + ",\"message\":\"" + message + "\"}");
}

}  // namespace

HtxImitationOrders::HtxImitationOrders(HtxImitation& htx) : htx_(htx) {
  htx_.setSignedRoutes([this](const RecordedRequest& request) { return route(request); });
}

HtxImitationOrders::~HtxImitationOrders() { htx_.setSignedRoutes({}); }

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
  return std::nullopt;
}

}  // namespace kw::test
