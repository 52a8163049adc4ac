#pragma once

#include "support/htx/htx_imitation.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>

// HTX's two private user sockets behind the imitation:
//
//   HtxImitation htx;
//   HtxImitationUser user(htx);
//   htx.addKey("key", "secret");
//
// "/ws/v2" (text frames): {"action": "req", "ch": "auth", "params":
// {"authType": "api", "accessKey", "signatureMethod": "HmacSHA256",
// "signatureVersion": "2.1", "timestamp", "signature"}} signed with GET over
// the socket's host and "/ws/v2", answered {"action": "req", "code": 200,
// "ch": "auth", "data": {}} or code 2002 "auth.fail"; {"action": "sub" |
// "unsub", "ch"} answered {"action", "code": 200, "ch", "data": {}} (code
// 2002 before auth). Pushes: {"action": "push", "ch": "accounts.update#2",
// "data"}.
//
// "/linear-swap-notification" (gzip frames): {"op": "auth", "type": "api",
// ...} signed as the trade socket's, answered {"op": "auth", "type": "api",
// "err-code": 0, "ts", "data": {"user-id"}} or err-code 2003 "auth.fail";
// {"op": "sub", "topic", "cid"} answered {"op": "sub", "cid", "topic",
// "err-code": 0} (2002 before auth). Pushes: {"op": "notify", "topic",
// "ts", "data"}.
namespace kw::test {

class HtxImitationUser {
 public:
  explicit HtxImitationUser(HtxImitation& htx);
  ~HtxImitationUser();
  HtxImitationUser(const HtxImitationUser&) = delete;
  HtxImitationUser& operator=(const HtxImitationUser&) = delete;

  // Faults: auth answers withheld or refused while on.
  void withholdAuth(bool on) { withholdAuth_ = on; }
  void refuseAuth(bool on) { refuseAuth_ = on; }

  int authRequests() const { return authRequests_; }
  // The channels (spot) or topics (swap) a connection holds, in the order
  // they were subscribed; and every sub/unsub frame it sent, as
  // "sub <ch>" / "unsub <ch>" (-1: the latest connection on that path).
  QStringList held(const QString& path, int connection = -1) const;
  QStringList requests(const QString& path, int connection = -1) const;
  // The authed connections of the key on a path.
  QList<int> authed(const QString& path, const QByteArray& accessKey) const;

  // A spot push of one channel to the key's authed connections holding it;
  // a swap notification of one topic to those holding it (or its "*"
  // form). Each returns the connections it went to.
  int pushSpot(const QByteArray& accessKey, const QString& channel, const QByteArray& dataJson);
  int pushSwap(const QByteArray& accessKey, const QString& topic, const QByteArray& dataJson);

  static inline const QString kSpotPath = QStringLiteral("/ws/v2");
  static inline const QString kSwapPath = QStringLiteral("/linear-swap-notification");

 private:
  struct State {
    QString path;
    QByteArray accessKey;  // empty until authed
    QStringList held;
    QStringList requests;
  };
  void spot(int connection, const QByteArray& text);
  void swap(int connection, const QByteArray& text);
  bool verifies(int connection, const QJsonObject& params, const char* keyName, const char* methodName,
                const char* versionName, const char* timestampName, const char* signatureName,
                const char* version) const;
  int lastOn(const QString& path) const;

  HtxImitation& htx_;
  std::map<int, State> states_;
  int authRequests_ = 0;
  bool withholdAuth_ = false;
  bool refuseAuth_ = false;
};

}  // namespace kw::test
