#pragma once

#include "support/bybit/bybit_imitation_private.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <utility>

// The trading side of the Bybit imitation: the trade socket "/v5/trade"
// and the REST placement, both on the account side's order book per API
// key (bybit_imitation_private.h), with the faults orders meet on the way.
//
//   BybitImitation bybit;
//   BybitPrivateImitation account(bybit);
//   BybitTradeImitation trade(bybit, account);
//   trade.faultNextOp("order.create", BybitTradeFault::dropAfterFrame);
//   ... the terminal places an order ...
//   EXPECT_EQ(trade.countByLinkId("key", "my-link-id"), 1);
//
// Login {"reqId"?, "op": "auth", "args": [apiKey, expires, signature]}, the
// signature the hex HMAC-SHA256 of "GET/realtime" + expires (a number or
// its text), answered {"reqId"?, "retCode", "retMsg", "op": "auth",
// "connId"}: 10003 for an unknown key, 10004 "Invalid sign", 10001 for an
// expiry passed or other arguments, 20001 "Repeat auth" on a socket logged
// in already. {"op": "ping"} gets {"retCode": 0, "op": "pong"}.
//
// Operations {"reqId", "header": {"X-BAPI-TIMESTAMP", ...}, "op", "args":
// [one object]}: "order.create" and "order.cancel" for the categories
// linear, inverse and spot, answered {"reqId", "retCode", "retMsg", "op",
// "data": {"orderId", "orderLinkId"}, "retExtInfo", "header", "connId"}.
// Before a login 10003 "Please login first"; any other op 10404 "op type
// is not found". A placement checks the order as Bybit does: qty, a price
// for a limit order, a trigger direction (futures) on the right side of the
// symbol's last price when one is set (110093 "expect Rising" / 110092
// "expect Falling"), and an orderLinkId the key does not hold (110072
// "OrderLinkedID is duplicate"). A market order is held as Filled, a
// trigger order as Untriggered, a limit order as New; each placed or
// cancelled order is pushed on the key's private "order" topic.
//
// REST, signed and verified first: POST "/v5/order/create" (one object,
// the same checks), answered {"retCode", "retMsg", "result": {"orderId",
// "orderLinkId"}}.
namespace kw::test {

enum class BybitTradeFault {
  none,
  dropBeforeFrame,   // the connection goes before the operation is read: nothing done
  dropAfterFrame,    // done, then the connection goes unanswered
  withholdReply,     // done, no reply
  refuse,            // nothing done; answered with the fault's retCode and retMsg
  idlessReply,       // done; the reply carries no reqId
  malformedFirst,    // done; a malformed frame, then the reply
  malformedOnly,     // done; a malformed frame instead of the reply
  cutAfterFrame,     // done; the reply broken off mid-frame, then the connection goes
  cutBeforeActing,   // nothing done; a success reply broken off mid-frame, then the connection goes
  opNotOffered,      // nothing done; 10404 "op type is not found"
};

class BybitTradeImitation {
 public:
  BybitTradeImitation(BybitImitation& bybit, BybitPrivateImitation& account);
  ~BybitTradeImitation();

  // The next `times` socket operations named op ("order.create",
  // "order.cancel") meet the fault.
  void faultNextOp(const QString& op, BybitTradeFault fault, int times = 1, int retCode = 0, QString retMsg = {});
  // The same for one operation named op after `skip` more of them pass
  // untouched (the second placement of a group, say).
  void faultOpAfter(const QString& op, int skip, BybitTradeFault fault, int retCode = 0, QString retMsg = {});
  // A working order of the key filled whole, as a fill meanwhile does:
  // the book holds it Filled and the private "order" topic is told.
  bool fillByLinkId(const QByteArray& apiKey, const QString& orderLinkId);
  // The book's working orders of the key in a category.
  int workingCount(const QByteArray& apiKey, const QString& category) const;
  // The next REST placement the book takes is answered with `answer` (a
  // dropped connection, say) instead of its own.
  void placeThenAnswer(HttpAnswer answer) { placeThen_ = std::move(answer); }
  // The next market order the book takes (socket or REST) ends in `status`
  // instead of Filled, with `fields` over Bybit's own (a close IOC finds no
  // liquidity: "Cancelled" with rejectReason "EC_NoImmediateQtyToFill"; a
  // partial fill: "PartiallyFilledCanceled" with its cumExecQty; "New": it
  // still works), pushed so on the private "order" topic.
  void endNextMarketAs(const QString& status, QJsonObject fields = {}) { marketEnd_ = {status, std::move(fields)}; }
  // The last price a trigger direction is checked against; none: no check.
  void setLastPrice(const QString& symbol, double price) { lastPrices_[symbol] = price; }

  // The book's orders of the key carrying that orderLinkId.
  int countByLinkId(const QByteArray& apiKey, const QString& orderLinkId) const;
  std::optional<QJsonObject> orderByLinkId(const QByteArray& apiKey, const QString& orderLinkId) const;
  // The operation frames received, in order, as received (logins and
  // pings not included), and their ops.
  const QList<QByteArray>& opFrames() const { return opFrames_; }
  QStringList ops() const;
  // Login frames received, and those accepted.
  int logins() const { return logins_; }
  int acceptedLogins() const { return acceptedLogins_; }
  // The REST placements received (verified or not).
  int restPlacements() const { return restPlacements_; }
  // Trade sockets open now, and the latest one (-1: none).
  int openConnections() const;
  int latestConnection() const { return latest_; }
  // Ends every open trade socket without a close frame.
  int dropSockets();

  struct Placed {
    int retCode = 0;
    QString retMsg;
    QJsonObject order;  // the book's order when placed
  };
  // A placement or a cancel on the key's book, as both roads do them.
  Placed place(const QByteArray& apiKey, const QJsonObject& args);
  Placed cancel(const QByteArray& apiKey, const QJsonObject& args);

 private:
  struct Session {
    QByteArray apiKey;  // empty until logged in
    bool open = true;
  };
  struct Fault {
    BybitTradeFault fault = BybitTradeFault::none;
    int times = 0;
    int retCode = 0;
    QString retMsg;
    int skip = 0;
  };
  void receive(int connection, const QByteArray& text);
  void answerLogin(int connection, const QJsonObject& request);
  std::optional<HttpAnswer> answerSigned(const RecordedRequest& request);
  Fault takeFault(const QString& op);
  void send(int connection, const QJsonObject& frame);

  BybitImitation& bybit_;
  BybitPrivateImitation& account_;
  std::map<int, Session> sessions_;
  std::map<QString, Fault> faults_;  // by op
  std::map<QString, double> lastPrices_;
  std::optional<HttpAnswer> placeThen_;
  std::optional<std::pair<QString, QJsonObject>> marketEnd_;
  QList<QByteArray> opFrames_;
  int logins_ = 0;
  int acceptedLogins_ = 0;
  int restPlacements_ = 0;
  int latest_ = -1;
  int nextOrderId_ = 0;
};

}  // namespace kw::test
