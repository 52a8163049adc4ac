#pragma once

#include "support/bitget/bitget_imitation.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// The account side of the Bitget imitation: the login and the channels of
// "/v2/ws/private", their pushes, and the signed account REST paths, per
// API key of the imitation's key table.
//
//   BitgetImitation bitget;
//   BitgetPrivateImitation account(bitget);
//   bitget.addKey("key", "secret", "phrase");
//   account.setSpotAssets("key", {{"USDT", "12.5", "0"}});
//   ... the terminal logs in and subscribes ...
//   account.pushAccount("key", "SPOT", R"([{"coin":"USDT","available":"3"}])");
//
// Login: {"op": "login", "args": [{"apiKey", "passphrase", "timestamp",
// "sign"}]}, the timestamp epoch milliseconds within 30 s of the
// imitation's clock (30014 out of time, 30013 not a number), the sign the
// Base64 HMAC-SHA256 of timestamp + "GET/user/verify" (30015); an unknown
// key 30011, a wrong passphrase 30012. Refusals are {"event": "error",
// "code", "msg"}, a success {"event": "login", "code": 0}. Scripted: the
// next logins withheld (no answer) or refused with a code of the test's
// choice.
//
// Channels ("account", "orders", "orders-algo", "positions", "fill") need
// a login (30004 before it) and are acknowledged {"event": "subscribe",
// "arg"}.
//
// REST, signed and verified by BitgetImitation: GET
// /api/v2/spot/account/info (the key's "authorities"), GET
// /api/v2/spot/account/assets and GET /api/v2/account/all-account-balance.
// POST /api/v2/spot/wallet/withdrawal is counted and refused.
namespace kw::test {

struct BitgetSpotAsset {
  QString coin, available, frozen;
};

struct BitgetFuturesAccount {
  QString accountType, usdtBalance;
};

// A login frame as it arrived.
struct BitgetLoginCall {
  int connection = 0;
  QByteArray apiKey;
  QString timestamp;
  QString code;  // what the imitation answered ("0"), or empty when it withheld the answer
};

class BitgetPrivateImitation {
 public:
  explicit BitgetPrivateImitation(BitgetImitation& bitget);

  // "stow", "coow", "wwow", ... as the account information lists them.
  void setAuthorities(const QByteArray& apiKey, QStringList authorities);
  void setSpotAssets(const QByteArray& apiKey, QList<BitgetSpotAsset> assets);
  void setFuturesAccounts(const QByteArray& apiKey, QList<BitgetFuturesAccount> accounts);
  int withdrawalRequests() const { return withdrawals_; }

  void withholdLogins(int times);
  void refuseLogins(const QString& code, const QString& msg, int times = 1);
  const QList<BitgetLoginCall>& logins() const { return logins_; }
  bool loggedIn(int connection) const;
  // "instType/channel/instId-or-coin" of a private connection in
  // subscription order, frames sent again included (-1: the latest).
  QStringList privateSubscriptions(int connection = -1) const;
  int latestPrivateConnection() const { return latest_; }
  // Private connections that sent a frame and are still open.
  int openPrivateConnections() const;

  // A push {"action", "arg": {"instType", "channel", "instId" | "coin"},
  // "data", "ts"} to the logged-in connections of the key subscribed to
  // that channel and instType; returns how many it reached.
  int push(const QByteArray& apiKey, const QString& instType, const QString& channel, const QByteArray& data,
           const QString& action = QStringLiteral("snapshot"));
  int pushAccount(const QByteArray& apiKey, const QString& instType, const QByteArray& data) {
    return push(apiKey, instType, QStringLiteral("account"), data);
  }
  // The book's spot order (SPOT "orders") or spot plan order (SPOT
  // "orders-algo") of that id as the orders channel writes it; a filled
  // size reads as one fill of it.
  int pushSpotOrder(const QByteArray& apiKey, const QString& orderId);

 private:
  struct Account {
    QStringList authorities{QStringLiteral("stor"), QStringLiteral("stow"), QStringLiteral("coor"),
                            QStringLiteral("coow")};
    QList<BitgetSpotAsset> assets;
    QList<BitgetFuturesAccount> futures;
  };
  struct Session {
    bool open = true;
    QByteArray apiKey;  // empty until logged in
    QStringList args;
  };
  struct LoginScript {
    int withhold = 0;
    int refuse = 0;
    QString code, msg;
  };

  bool takeFrame(int connection, const QByteArray& text);
  void answerLogin(int connection, const QJsonObject& request);
  std::optional<HttpAnswer> answerSigned(const RecordedRequest& request);
  void send(int connection, const QByteArray& frame);

  BitgetImitation& bitget_;
  std::map<QByteArray, Account> accounts_;
  std::map<int, Session> sessions_;
  LoginScript script_;
  QList<BitgetLoginCall> logins_;
  int latest_ = -1;
  int withdrawals_ = 0;
};

}  // namespace kw::test
