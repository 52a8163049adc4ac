#pragma once

#include "support/okx/okx_imitation.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// The account side of the OKX imitation: the socket login on
// "/ws/v5/private" and "/ws/v5/business", the private channels, their
// pushes, and the signed account REST paths, per API key of the
// imitation's key table.
//
//   OkxImitation okx;
//   OkxPrivateImitation account(okx);
//   okx.addKey("key", "secret", "passphrase");
//   account.setBalances("key", {{"USDT", "12.5"}});
//   ... the terminal logs in and subscribes ...
//   account.pushAccount("key");                    // to its subscribers
//
// Login: {"op": "login", "args": [{"apiKey", "passphrase", "timestamp",
// "sign"}]}, the timestamp whole epoch seconds within 30 s of the
// imitation's clock (60004 for another form, 60006 when out of time), the
// sign the Base64 HMAC-SHA256 of timestamp + "GET/users/self/verify"
// (60007); an unknown key 60005, a wrong passphrase 60024. Refusals are
// {"event": "error", "code", "msg", "connId"}, a success {"event":
// "login", "code": "0", "msg": "", "connId"}. Scripted: the next logins
// withheld (no answer at all) or refused with a code of the test's choice.
//
// Private channels ("account", "balance_and_position", "positions" and
// "orders" on the private socket, "orders-algo" on the business one) need
// a login (60011 before it) and are acknowledged {"event": "subscribe",
// "arg", "connId"}.
//
// REST, signed and verified by OkxImitation: GET /api/v5/account/balance
// (the key's balances as "details"), GET /api/v5/account/config (the
// key's "perm" and "posMode") and GET /api/v5/account/max-avail-size
// (instId, tdMode; the key's availBuy and availSell of the id).
namespace kw::test {

struct OkxBalance {
  QString ccy;
  QString eq;
  QString cashBal{};
  QString availBal{};
  QString availEq{};
};

// A login frame as it arrived.
struct OkxLoginCall {
  int connection = 0;
  OkxSocket socket = OkxSocket::Private;
  QByteArray apiKey;
  QString timestamp;
  QString code;  // what the imitation answered ("0"), or empty when it withheld the answer
};

class OkxPrivateImitation {
 public:
  explicit OkxPrivateImitation(OkxImitation& okx);

  // Account state per API key.
  void setBalances(const QByteArray& apiKey, QList<OkxBalance> balances);
  // "read_only", "read_only,trade", "read_only,withdraw,trade", ...
  void setPerm(const QByteArray& apiKey, const QString& perm);
  void setPositionMode(const QByteArray& apiKey, const QString& posMode);
  void setMaxAvailSize(const QByteArray& apiKey, const QString& instId, const QString& availBuy,
                       const QString& availSell);

  // Login script: the next `times` logins get no answer; the next `times`
  // logins are refused with the code (an "error" event, or with
  // asLoginEvent a "login" event carrying the code).
  void withholdLogins(int times);
  void refuseLogins(const QString& code, const QString& msg, int times = 1, bool asLoginEvent = false);
  const QList<OkxLoginCall>& logins() const { return logins_; }
  bool loggedIn(int connection) const;
  // The API key a connection logged in with; empty before a login.
  QByteArray loggedInKey(int connection) const;
  // "channel" or "channel:instType" of a connection in subscription order,
  // frames sent again included (-1: the latest private-channel connection).
  QStringList privateSubscriptions(int connection = -1) const;

  // Pushes of the key's balances to the logged-in connections of that key
  // subscribed to the channel; each returns how many it reached.
  int pushAccount(const QByteArray& apiKey);
  int pushBalanceAndPosition(const QByteArray& apiKey);
  // A recorded frame as it is to the key's logged-in connections subscribed
  // to the arg ("channel" or "channel:instType", as privateSubscriptions()
  // spells it).
  int pushFrame(const QByteArray& apiKey, const QString& arg, const QByteArray& frame) {
    return push(apiKey, arg, frame);
  }

  // The key's position mode, for the trade part of the imitation.
  QString positionMode(const QByteArray& apiKey) const;

 private:
  struct Account {
    QList<OkxBalance> balances;
    QString perm = QStringLiteral("read_only,trade");
    QString posMode = QStringLiteral("net_mode");
    std::map<QString, std::pair<QString, QString>> maxAvail;  // instId: availBuy, availSell
  };
  struct Session {
    QByteArray apiKey;  // empty until logged in
    QStringList args;
  };
  struct LoginScript {
    int withhold = 0;
    int refuse = 0;
    QString code, msg;
    bool asLoginEvent = false;
  };

  bool takeFrame(int connection, const QByteArray& text);
  void answerLogin(int connection, const QJsonObject& request);
  bool answerSubscribe(int connection, const QString& op, const QJsonArray& args);
  std::optional<HttpAnswer> answerSigned(const RecordedRequest& request);
  void send(int connection, const QByteArray& frame);
  QString connId(int connection) const;
  int push(const QByteArray& apiKey, const QString& channel, const QByteArray& frame);

  OkxImitation& okx_;
  std::map<QByteArray, Account> accounts_;
  std::map<int, Session> sessions_;
  LoginScript script_;
  QList<OkxLoginCall> logins_;
  int latestPrivate_ = -1;
};

}  // namespace kw::test
