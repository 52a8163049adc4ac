#pragma once

#include "support/okx/okx_imitation_private.h"
#include "support/okx/okx_order_book.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <map>
#include <optional>

// The trading side of the OKX imitation, swap and spot alike: the trade ops
// on the logged-in "/ws/v5/private" socket and the REST order paths, all on
// one order book per API key (okx_order_book.h), with the faults orders
// meet on the way.
//
//   OkxImitation okx;
//   OkxPrivateImitation account(okx);
//   OkxTradeImitation trade(okx, account);
//   trade.faultNextOrder(OkxTradeFault::dropAfterFrame);
//   ... the terminal places an order ...
//   EXPECT_EQ(trade.book().count("key"), 1);
//
// Socket ops {"id", "op", "args": [one object]}: "order", "cancel-order"
// and "amend-order" answer {"id", "op", "code", "msg", "data": [{"ordId",
// "clOrdId", "sCode", "sMsg"}], "inTime", "outTime"}, "code" "1" when the
// item is refused; a socket that has not logged in gets 60011; any other
// op {"event": "error", "code": "60019", "msg": "Invalid op: <op>"}. A swap
// order placed, amended or cancelled is pushed on the key's "orders"
// channel; spot orders are not pushed. A swap order's position side must
// fit the key's mode (51000 "Parameter posSide error"); a limit order
// without "px" is 51000 "Parameter px error".
//
// REST, signed: POST /api/v5/trade/order and order-algo (one object, the
// same checks; a client id the key already holds is 51016), POST
// amend-order (an ordinary order: "newPx" and the "attachAlgoOrds" given)
// and amend-algos (an algo order's "newTpTriggerPx", ...), GET
// /api/v5/trade/order (instId, ordId or clOrdId; 51603 when none) and
// order-algo (algoId or algoClOrdId), POST cancel-order and cancel-algos
// (a list; its first item). Answers are OKX's {"code", "msg", "data":
// [{..., "sCode", "sMsg"}]}; a refused item has code "1".
namespace kw::test {

enum class OkxTradeFault {
  none,
  dropBeforeFrame,   // the connection goes before the order is read: nothing placed
  dropAfterFrame,    // the order is placed, then the connection goes unanswered
  withholdReply,     // placed and pushed, no reply
  withholdAll,       // placed, neither pushed nor answered
  idlessErrorFirst,  // an error event without an id before the reply
  idlessErrorOnly,   // an error event without an id instead of the reply; nothing done
  ignore,            // read, then nothing done and nothing answered
  refuse,            // the item refused with the fault's sCode and sMsg
};

class OkxTradeImitation {
 public:
  OkxTradeImitation(OkxImitation& okx, OkxPrivateImitation& account);

  OkxOrderBook& book() { return book_; }
  const OkxOrderBook& book() const { return book_; }

  // The next `times` socket orders (op "order") meet the fault.
  void faultNextOrder(OkxTradeFault fault, int times = 1, QString sCode = {}, QString sMsg = {});
  // The next `times` socket ops named op ("order", "cancel-order",
  // "amend-order") meet the fault.
  void faultNextOp(const QString& op, OkxTradeFault fault, int times = 1, QString sCode = {}, QString sMsg = {});
  // The replies of the next `count` socket orders are held and sent
  // together, last first.
  void reverseNextReplies(int count) { reverse_ = count; }
  // The next REST placement the book takes is answered with `answer` (a
  // dropped connection, a server error) instead of its own answer.
  void placeThenAnswer(HttpAnswer answer);
  // The next REST request to `path` ("/api/v5/trade/amend-order", ...):
  // refused with sCode and sMsg (nothing done), or done and then answered
  // with `answer` (a dropped connection, a server error).
  void refuseNextRest(const QString& path, QString sCode, QString sMsg);
  void doThenAnswer(const QString& path, HttpAnswer answer);
  // The REST amends received ("amend-order", "amend-algos"), their bodies.
  const QList<QJsonObject>& restAmends() const { return restAmends_; }
  // The socket ops received, in order ("order", "cancel-order", ...).
  const QList<QString>& ops() const { return ops_; }
  // The REST order POSTs received.
  int restPlacements() const { return restPlacements_; }

 private:
  bool takeFrame(int connection, const QByteArray& text);
  std::optional<HttpAnswer> answerSigned(const RecordedRequest& request);
  // Places args for the key: the book's answer after the position-side
  // check.
  OkxBookAnswer place(const QByteArray& apiKey, const QJsonObject& args, bool algo);
  // A swap order on the key's "orders" channel; a spot order is not pushed.
  void pushOrder(const QByteArray& apiKey, const QJsonObject& order);
  // The fault the next op of that name meets, counted down.
  struct Fault {
    OkxTradeFault fault = OkxTradeFault::none;
    int times = 0;
    QString sCode, sMsg;
  };
  Fault takeFault(const QString& op);
  void reply(int connection, const QString& id, const QString& op, const OkxBookAnswer& answer,
             const QJsonObject& args);

  OkxImitation& okx_;
  OkxPrivateImitation& account_;
  OkxOrderBook book_;
  std::map<QString, Fault> faults_;  // by op
  std::optional<HttpAnswer> placeThen_;
  std::map<QString, std::pair<QString, QString>> restRefusals_;  // by path: sCode, sMsg
  std::map<QString, HttpAnswer> restThen_;                       // by path
  QList<QJsonObject> restAmends_;
  QList<QString> ops_;
  int restPlacements_ = 0;
  int reverse_ = 0;
  QList<std::pair<int, QString>> held_;  // connection, reply
};

}  // namespace kw::test
