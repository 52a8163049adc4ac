#pragma once

#include "support/htx/htx_imitation.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <map>
#include <optional>

// The spot order side of the HTX imitation: one spot order book per access
// key, reached over the spot trade socket and over signed REST.
//
//   HtxImitation htx;
//   HtxImitationOrders accounts(htx);     // accounts and their spot ids
//   HtxImitationSpot spot(htx);
//   spot.setFault(HtxImitationSpot::Fault::withholdAck);
//
// "/ws/trade", every answer gzip-compressed: {"action": "req", "ch":
// "auth", "params": {"authType": "api", "accessKey", "signatureMethod":
// "HmacSHA256", "signatureVersion": "2.1", "timestamp", "signature"}}
// signed with GET over the socket's host and path, answered {"action":
// "req", "ch": "auth", "code": 200, "data": {}} or code 2002; {"cid", "ch":
// "create-order", "params"} placed in the key's book and answered {"cid",
// "ch", "code": 200, "data": order id}; {"cid", "ch": "cancel", "params":
// {"order-ids" | "client-order-ids"}} answered {"cid", "ch", "code": 200,
// "data": {"success": [ids], "failed": [{"order-id", "err-code",
// "err-msg"}]}}; before auth code 2002, another "ch" code 2001
// "invalid.ch". {"pong": n} and {"action": "pong"} are recorded.
//
// REST: POST "/v1/order/orders/place" (the same parameters) {"status":
// "ok", "data": order id}; GET "/v1/order/orders/getClientOrder"
// (clientOrderId) and "/v1/order/orders/<id>" {"status": "ok", "data":
// record} or "base-record-invalid"; GET "/v1/order/openOrders" (account-id,
// size) the open orders without a stop price, "/v2/algo-orders/opening"
// (accountId) {"code": 200, "data": [...]} those with one, in HTX's
// version-2 form. Refusals in HTX's codes: a client id the book holds
// ("order-duplicate-client-order-id"), an amount beyond the scale set
// ("order-orderamount-precision-error", "... scale: `n`"), a wrong account.
namespace kw::test {

struct HtxSpotOrder {
  qint64 id = 0;
  QJsonObject params;  // as they came
  QString state;       // "submitted", "canceled"
  bool overSocket = false;
};

class HtxImitationSpot {
 public:
  enum class Fault {
    none,
    dropBeforeOrder,     // the connection ends on the order frame; nothing placed
    dropAfterOrder,      // placed, then the connection ends unanswered
    withholdAck,         // placed, never answered
    cidlessStatusFirst,  // a status frame without "cid" ahead of the answer
    malformedFirst,      // a frame that is no JSON ahead of the answer
    opNotOffered,        // "create-order" answered code 2001 "invalid.ch"
    emptyCancelData,     // cancels done but answered {"data": {}}
    answersReversed,     // each answer held until the next order's has gone
  };

  explicit HtxImitationSpot(HtxImitation& htx);
  ~HtxImitationSpot();
  HtxImitationSpot(const HtxImitationSpot&) = delete;
  HtxImitationSpot& operator=(const HtxImitationSpot&) = delete;

  void setSpotAccount(const QByteArray& accessKey, qint64 spotAccountId) { accounts_[accessKey] = spotAccountId; }
  QList<HtxSpotOrder> orders(const QByteArray& accessKey) const;
  // Orders not yet cancelled.
  int openCount(const QByteArray& accessKey) const;
  int authRequests() const { return authRequests_; }
  int restPlacements() const { return restPlacements_; }
  QList<QByteArray> pongs() const { return pongs_; }

  void setFault(Fault fault) { fault_ = fault; }
  // What becomes of the next cancel frame's answer (then none again).
  enum class CancelFault {
    none,
    dropAfterCancel,       // cancelled, then the connection ends unanswered
    cutAfterCancel,        // cancelled, then half the answer's text
    withholdAfterCancel,   // cancelled, never answered
    malformedAfterCancel,  // cancelled, then a frame that is no JSON
    cutBeforeCancel,       // nothing cancelled; half a success answer's text
    refuse,                // nothing cancelled; the order named among "failed"
  };
  void setCancelFault(CancelFault fault) { cancelFault_ = fault; }
  void refuseAuth(bool on) { refuseAuth_ = on; }
  // Amounts with more decimals than this are refused (none: any).
  void setAmountScale(std::optional<int> scale) { amountScale_ = scale; }
  // A placement over REST is made, then its answer is lost.
  void dropRestAnswerAfterPlacing(bool on) { dropRestAnswer_ = on; }

 private:
  std::optional<HttpAnswer> route(const RecordedRequest& request);
  void trade(int connection, const QByteArray& text);
  bool verifiesAuth(int connection, const QJsonObject& params) const;
  // Places the order or answers HTX's refusal: {"status": "ok", "data":
  // id} or {"status": "error", "err-code", "err-msg"}.
  QJsonObject place(const QByteArray& accessKey, const QJsonObject& params, bool overSocket);
  const HtxSpotOrder* findOrder(const QByteArray& accessKey, const QString& orderId, const QString& clientId) const;
  static QJsonObject v1Record(const HtxSpotOrder& order);
  static QJsonObject v2AlgoRecord(const HtxSpotOrder& order);

  HtxImitation& htx_;
  std::map<QByteArray, qint64> accounts_;
  std::map<int, QByteArray> authed_;
  std::map<QByteArray, QList<HtxSpotOrder>> books_;
  qint64 nextOrderId_ = 700001;
  int authRequests_ = 0;
  int restPlacements_ = 0;
  QList<QByteArray> pongs_;
  Fault fault_ = Fault::none;
  CancelFault cancelFault_ = CancelFault::none;
  bool refuseAuth_ = false;
  bool dropRestAnswer_ = false;
  std::optional<int> amountScale_;
  std::optional<std::pair<int, QByteArray>> heldAnswer_;  // connection, frame
};

}  // namespace kw::test
