#pragma once

#include "support/htx/htx_imitation.h"

#include <QByteArray>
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

 private:
  std::optional<HttpAnswer> route(const RecordedRequest& request);

  HtxImitation& htx_;
  std::map<QByteArray, HtxImitationAccount> accounts_;
};

}  // namespace kw::test
