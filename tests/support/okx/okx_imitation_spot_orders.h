#pragma once

#include "support/okx/okx_imitation.h"
#include "support/okx/okx_imitation_private.h"
#include "support/okx/okx_order_book.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The spot order roads of the OKX imitation, on the key's order book:
//
//   OkxImitation okx;
//   OkxPrivateImitation account(okx);
//   OkxOrderBook book;
//   OkxSpotOrderImitation spot(okx, account, book);
//   ... the terminal places, cancels, amends ...
//   EXPECT_EQ(book.count("key"), 1);
//
// REST, signed and verified by OkxImitation, for instruments that are not
// swaps: POST /api/v5/trade/order and /api/v5/trade/order-algo (one
// object; a client id the key already holds is 51016, a limit without
// "px" 51000), GET /api/v5/trade/order (instId, ordId or clOrdId; 51603
// when unknown) and GET /api/v5/trade/order-algo (algoId or algoClOrdId),
// POST /api/v5/trade/cancel-algos (a list). Answers are OKX's
// {"code", "msg", "data": [{..., "sCode", "sMsg"}]}; a refused item has
// code "1".
//
// The trade socket ops "cancel-order" and "amend-order" on a logged-in
// "/ws/v5/private" connection ({"id", "op", "args": [one object]}),
// answered {"id", "op", "code", "msg", "data": [...]}; a connection that
// has not logged in is refused 60011 without an id ... as OKX does.
//
// Fault switches: the next `times` placements are made and their answer
// dropped (the order stands, the client hears nothing); the next socket
// ops get no reply at all (made or not), an id-less error frame, or a
// non-zero sCode.
namespace kw::test {

class OkxSpotOrderImitation {
 public:
  OkxSpotOrderImitation(OkxImitation& okx, OkxPrivateImitation& account, OkxOrderBook& book);

  void dropAnswersAfterPlacing(int times) { dropAfterPlacing_ = times; }
  // The next `times` socket ops: made (or not) and no reply sent.
  void withholdOpReplies(int times, bool perform) {
    withholdOps_ = times;
    performWithheld_ = perform;
  }
  // The next socket op is answered by an error frame without an id.
  void answerNextOpWithIdlessError() { idlessError_ = true; }
  // The next socket op is refused with this sCode (code "1").
  void refuseNextOp(const QString& sCode, const QString& sMsg) { refusal_ = {sCode, sMsg}; }

 private:
  std::optional<HttpAnswer> answerSigned(const RecordedRequest& request);
  bool takeFrame(int connection, const QByteArray& text);
  QByteArray opReply(const QByteArray& apiKey, const QString& op, const QJsonObject& arg);

  OkxImitation& okx_;
  OkxPrivateImitation& account_;
  OkxOrderBook& book_;
  int dropAfterPlacing_ = 0;
  int withholdOps_ = 0;
  bool performWithheld_ = false;
  bool idlessError_ = false;
  std::optional<std::pair<QString, QString>> refusal_;
};

}  // namespace kw::test
