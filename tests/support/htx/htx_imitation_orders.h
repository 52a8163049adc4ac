#pragma once

#include "support/htx/htx_imitation.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <map>
#include <optional>

// The signed account side of the HTX imitation, one record per access key:
//
//   HtxImitation htx;
//   HtxImitationOrders orders(htx);          // routes the signed REST below
//   htx.addKey("key", "secret");
//   orders.setAccount("key", {.uid = 7, .permission = "readOnly,trade"});
//
// Spot REST, as HTX documents it: "/v1/account/accounts" {"status": "ok",
// "data": [{"id", "type": "spot", "subtype": "", "state": "working"}]};
// "/v2/user/uid" {"code": 200, "data": uid}; "/v2/user/api-key" with
// "access-key" and "uid" {"code": 200, "message": "success", "data":
// [{"accessKey", "permission": "readOnly,trade", "status": "normal"}]}, a
// uid or access key of another account {"code": 1003, "message"}. A key
// without a record answers {"status": "error", "err-code":
// "base-record-invalid"}.
//
// The swap trade socket "/linear-swap-trade", every answer gzip-compressed:
// {"op": "auth", "type": "api", "AccessKeyId", "SignatureMethod",
// "SignatureVersion", "Timestamp", "Signature"} signed with GET over the
// socket's host and path, answered {"op": "auth", "type": "api",
// "err-code": 0, "data": {"user-id"}} or err-code 4002; {"op": "ping",
// "ts"} answered {"op": "pong", "ts"}; "create_cross_order" with a "cid"
// and "data" placed in the key's book and answered {"op", "cid", "status":
// "ok", "data": {"order_id", "order_id_str", "client_order_id"}}; before
// auth err-code 2002, an op it does not know err-code 2001
// "invalid.op/ch". Faults: acknowledgements withheld (the order is still
// placed), a cid-less status frame sent ahead of each answer.
namespace kw::test {

struct HtxImitationAccount {
  qint64 uid = 0;
  QByteArray permission;  // HTX's comma list
  qint64 spotAccountId = 0;
};

class HtxImitationOrders {
 public:
  explicit HtxImitationOrders(HtxImitation& htx);
  ~HtxImitationOrders();
  HtxImitationOrders(const HtxImitationOrders&) = delete;
  HtxImitationOrders& operator=(const HtxImitationOrders&) = delete;

  void setAccount(const QByteArray& accessKey, HtxImitationAccount account);

  // The swap orders the key's book holds, as they came ("data" of the op).
  QList<QByteArray> swapOrders(const QByteArray& accessKey) const;
  int authRequests() const { return authRequests_; }
  void withholdAcks(bool on) { withholdAcks_ = on; }
  void sendCidlessStatusFirst(bool on) { cidlessFirst_ = on; }

 private:
  std::optional<HttpAnswer> route(const RecordedRequest& request);
  void trade(int connection, const QByteArray& text);
  bool verifiesAuth(int connection, const QJsonObject& auth) const;

  HtxImitation& htx_;
  std::map<QByteArray, HtxImitationAccount> accounts_;
  std::map<int, QByteArray> authed_;  // connection -> access key
  std::map<QByteArray, QList<QByteArray>> swapBook_;
  qint64 nextOrderId_ = 100001;
  int authRequests_ = 0;
  bool withholdAcks_ = false;
  bool cidlessFirst_ = false;
};

}  // namespace kw::test
