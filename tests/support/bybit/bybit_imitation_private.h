#pragma once

#include "support/bybit/bybit_imitation.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// The account side of the Bybit imitation: the private socket
// "/v5/private" with its login, topics and pushes, and the signed account
// and order paths over one order book per API key of the imitation's key
// table.
//
//   BybitImitation bybit;
//   BybitPrivateImitation account(bybit);
//   bybit.addKey("key", "secret");
//   account.setWallet("key", {{"USDT", "10.5", "10.5"}});
//   account.addOrder("key", order);                 // a v5 order object
//   ... the terminal logs in and subscribes ...
//   account.pushOrder("key", order);                // to its subscribers
//
// Login: {"op": "auth", "args": [apiKey, expires, signature]}, the
// signature the hex HMAC-SHA256 of "GET/realtime" + expires, expires not
// in the past of the imitation's clock; or the REST-style {"args":
// [apiKey, timestamp, "5000", the REST signature over timestamp + key +
// "5000"]}. Answers {"success", "ret_msg", "op": "auth", "conn_id"}:
// "error:USVC1111" for an unknown key or a wrong signature, "Params Error"
// for another form of arguments, "auth expired" for an expiry passed.
// Scripted: the next logins withheld, or answered "Params Error" whatever
// they carry.
//
// Topics "wallet", "order", "execution", "position" (a category suffix
// such as "order.linear" is taken too) need a login ("Request not
// authorized" before it) and are acknowledged {"success": true, "ret_msg":
// "", "op": "subscribe", "conn_id"}. Pushes are {"id", "topic",
// "creationTime", "data": [...]} to the logged-in connections of the key
// subscribed to the topic.
//
// REST, signed and verified by BybitImitation first: GET
// "/v5/user/query-api" (the key's rights), "/v5/account/wallet-balance"
// (accountType UNIFIED; the key's coins), "/v5/order/realtime" (the book's
// working orders of the category, filtered by settleCoin, symbol, orderId,
// orderLinkId), "/v5/order/history" (the book's other orders),
// "/v5/position/list" (by settleCoin), "/v5/execution/list",
// "/v5/position/closed-pnl" (by category alone, as Bybit takes no settle
// coin there),
// and POST "/v5/order/cancel" (110001 "order not exists or too late to
// cancel" for an order the book does not hold working), "/v5/order/amend"
// (the working order's prices; 110001 "order not exists or too late to
// replace" otherwise),
// "/v5/position/set-leverage" (110043 "leverage not modified" for the
// leverage held) and "/v5/position/trading-stop" (a position of the symbol
// and positionIdx, each leg on its side of the mark price, else Bybit's
// base_price refusal).
namespace kw::test {

struct BybitCoin {
  QString coin;
  QString equity;
  QString walletBalance;
};

// A login frame as it arrived.
struct BybitLoginCall {
  int connection = 0;
  QByteArray apiKey;
  int argCount = 0;
  bool answered = false;
  bool success = false;
};

class BybitPrivateImitation {
 public:
  explicit BybitPrivateImitation(BybitImitation& bybit);
  ~BybitPrivateImitation();

  // Account state per API key. The rights are query-api's "result":
  // {"readOnly", "permissions": {"Spot", "ContractTrade", "Wallet", ...}}.
  void setRights(const QByteArray& apiKey, const QJsonObject& result);
  void setWallet(const QByteArray& apiKey, QList<BybitCoin> coins);
  // v5 order objects; "category" says which list they belong to
  // ("linear" when absent), "orderStatus" whether they work.
  void addOrder(const QByteArray& apiKey, const QJsonObject& order);
  QList<QJsonObject> orders(const QByteArray& apiKey) const;
  void setPositions(const QByteArray& apiKey, QList<QJsonObject> positions);
  void setExecutions(const QByteArray& apiKey, QList<QJsonObject> executions);
  void setClosedPnl(const QByteArray& apiKey, QList<QJsonObject> rows);
  // The leverage set for the category's symbol; "" when none was.
  QString leverage(const QByteArray& apiKey, const QString& category, const QString& symbol) const;
  QList<QJsonObject> positions(const QByteArray& apiKey) const { return accounts_.count(apiKey) ? accounts_.at(apiKey).positions : QList<QJsonObject>{}; }

  // Login script: the next `times` logins get no answer / get "Params
  // Error".
  void withholdLogins(int times) { withhold_ = times; }
  void answerParamsError(int times) { paramsError_ = times; }
  const QList<BybitLoginCall>& logins() const { return logins_; }
  bool loggedIn(int connection) const;
  // Topics a connection subscribed, in order, repeats included (-1: the
  // latest private connection).
  QStringList subscriptions(int connection = -1) const;
  int latestConnection() const { return latest_; }
  // Every private socket open now.
  int openConnections() const;

  // Pushes to the subscribers of the key; each returns how many it reached.
  // An order push also writes the order into the book.
  int pushOrder(const QByteArray& apiKey, const QJsonObject& order);
  int push(const QByteArray& apiKey, const QString& topic, const QJsonArray& data);
  int pushWallet(const QByteArray& apiKey);
  // Ends the key's private sockets without a close frame.
  int dropSockets();

 private:
  struct Account {
    QJsonObject rights;
    QList<BybitCoin> coins;
    QList<QJsonObject> orders;
    QList<QJsonObject> positions;
    QList<QJsonObject> executions;
    QList<QJsonObject> closedPnl;
    std::map<QString, QString> leverage;  // category|symbol: buyLeverage
  };
  struct Session {
    QByteArray apiKey;  // empty until logged in
    QStringList topics;
    bool open = true;
  };

  void receive(int connection, const QByteArray& text);
  void answerLogin(int connection, const QJsonObject& request);
  void answerSubscribe(int connection, const QJsonObject& request);
  std::optional<HttpAnswer> answerSigned(const RecordedRequest& request);
  HttpAnswer setLeverage(const QByteArray& apiKey, const QByteArray& body);
  HttpAnswer amend(const QByteArray& apiKey, const QByteArray& body);
  HttpAnswer tradingStop(const QByteArray& apiKey, const QByteArray& body);
  HttpAnswer ordersAnswer(const QByteArray& apiKey, const QUrlQuery& query, bool working) const;
  HttpAnswer cancel(const QByteArray& apiKey, const QByteArray& body);
  void send(int connection, const QByteArray& frame);

  BybitImitation& bybit_;
  std::map<QByteArray, Account> accounts_;
  std::map<int, Session> sessions_;
  QList<BybitLoginCall> logins_;
  int withhold_ = 0;
  int paramsError_ = 0;
  int latest_ = -1;
  int pushId_ = 0;
};

}  // namespace kw::test
