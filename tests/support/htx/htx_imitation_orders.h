#pragma once

#include "support/htx/htx_imitation.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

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
//
// The swap book (htx_imitation_swap_book.cpp), one per access key, serves
// the socket ops "create_cross_order", "create_cross_trigger_order",
// "create_cross_tpsl_order" and their "cancel_cross_*" ops, and the signed
// POSTs under "/linear-swap-api/v1/": "swap_cross_order",
// "swap_cross_trigger_order", "swap_cross_tpsl_order" (answers
// {"status": "ok", "data": {"order_id", "order_id_str", "client_order_id"}}
// or, for TP/SL, {"tp_order" | "sl_order": {...}}); "swap_cross_cancel",
// "swap_cross_trigger_cancel", "swap_cross_tpsl_cancel" ({"data":
// {"errors": [{"order_id", "err_code": 1061, "err_msg"}], "successes":
// "id,id"}}); "swap_cross_openorders", "swap_cross_trigger_openorders",
// "swap_cross_tpsl_openorders" (and the isolated lists, always empty)
// {"data": {"orders": [...], "total_page", "current_page", "total_size"}};
// "swap_cross_order_info" by "order_id" or "client_order_id" (an order not
// held err_code 1061); "swap_cross_trigger_hisorders" and
// "swap_cross_tpsl_hisorders" (the ended orders of that kind, status 4
// fired or 6 cancelled, in the open lists' form); "swap_cross_relation_tpsl_order". A market order
// fills at once (status 6, no longer open); a limit order rests (status
// 3); trigger and TP/SL orders wait (status 2). Refusals in HTX's form
// {"status": "error", "err_code", "err_msg"}: a volume that is not a whole
// number of contracts 1067, a client order id the book holds 1050. The
// order query answers the order's status (3 resting, 6 filled, 7
// cancelled) with its "trade_volume".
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

  // --- The swap book.
  struct SwapOrder {
    qint64 orderId = 0;
    QString kind;  // "normal", "trigger", "tpsl"
    QJsonObject data;  // as sent, "data" of the op or the REST body
    qint64 createdMs = 0;
    int status = 3;  // 3 resting, 2 waiting to trigger, 6 filled, 7 cancelled
    bool viaSocket = false;
  };
  const QList<SwapOrder>& swapBook(const QByteArray& accessKey) const;
  // Places an order as if sent (kind "normal", "trigger" or "tpsl").
  qint64 addSwapOrder(const QByteArray& accessKey, const QString& kind, QJsonObject data);
  int openSwapOrders(const QByteArray& accessKey) const;
  // Socket faults on order ops: the connection ends before the order is
  // placed, or after it is placed without an answer; these ops answer
  // 2001 "invalid.op/ch"; cancels answer "temporarily unavailable"; a
  // malformed frame goes ahead of each answer.
  void dropBeforeOrder(bool on) { dropBeforeOrder_ = on; }
  void dropAfterOrder(bool on) { dropAfterOrder_ = on; }
  void refuseOps(QStringList ops) { refusedOps_ = std::move(ops); }
  void cancelTemporarilyUnavailable(bool on) { cancelUnavailable_ = on; }
  void sendMalformedFirst(bool on) { malformedFirst_ = on; }
  // Answers of the next `count` order ops are held and sent together, last
  // first, once `count` are held.
  void replyOutOfOrder(int count) { reverseBatch_ = count; }
  // The next `times` REST placements are placed, then their answers dropped.
  void dropRestAnswerAfterPlacing(int times = 1) { dropRestAfterPlacing_ = times; }
  int swapSocketOrderFrames() const { return swapSocketOrderFrames_; }
  // Modification faults. The order fills now, as if the market met it
  // (status 6, its whole volume traded); false when the book holds no
  // waiting or resting order of that id.
  bool fillSwapOrder(const QByteArray& accessKey, qint64 orderId);
  // The next socket cancel ends the connection without an answer, after
  // cancelling the order (done) or before (not done).
  void dropNextCancelAnswer(bool done) { dropCancel_ = done ? DropCancel::afterCancel : DropCancel::beforeCancel; }
  // The next `times` placements, on the socket and over REST, are refused
  // with HTX's error, nothing placed.
  void refuseNextPlacements(int times, int code, QString message) {
    refusePlacements_ = times;
    refusalCode_ = code;
    refusalMessage_ = std::move(message);
  }

 private:
  std::optional<HttpAnswer> route(const RecordedRequest& request);
  void trade(int connection, const QByteArray& text);
  bool verifiesAuth(int connection, const QJsonObject& auth) const;

  HtxImitation& htx_;
  std::map<QByteArray, HtxImitationAccount> accounts_;
  std::map<int, QByteArray> authed_;  // connection -> access key
  std::optional<HttpAnswer> swapRoute(const QByteArray& accessKey, const RecordedRequest& request);
  void swapTrade(int connection, const QByteArray& accessKey, const QJsonObject& request, QJsonObject answer);
  QJsonObject placeSwap(const QByteArray& accessKey, const QString& kind, const QJsonObject& data, bool viaSocket,
                        QString* refusal);
  QJsonObject cancelSwap(const QByteArray& accessKey, const QString& kind, const QJsonObject& data);
  void sendTradeAnswer(int connection, const QJsonObject& answer);
  std::map<QByteArray, QList<SwapOrder>> swapBook_;
  bool dropBeforeOrder_ = false;
  bool dropAfterOrder_ = false;
  QStringList refusedOps_;
  bool cancelUnavailable_ = false;
  bool malformedFirst_ = false;
  int reverseBatch_ = 0;
  QList<std::pair<int, QJsonObject>> heldReplies_;
  int dropRestAfterPlacing_ = 0;
  int swapSocketOrderFrames_ = 0;
  enum class DropCancel { none, beforeCancel, afterCancel };
  DropCancel dropCancel_ = DropCancel::none;
  int refusePlacements_ = 0;
  int refusalCode_ = 0;
  QString refusalMessage_;
  qint64 nextOrderId_ = 100001;
  int authRequests_ = 0;
  bool withholdAcks_ = false;
  bool cidlessFirst_ = false;
};

}  // namespace kw::test
