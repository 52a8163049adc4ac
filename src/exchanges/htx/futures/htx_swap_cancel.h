#pragma once

#include "foundation/value.h"

#include <QString>
#include <QStringList>

// Reading HTX's answers to a swap cancel, on the socket and over REST: the
// request, the endpoint order, which ids an answer reports cancelled and
// which errors it lists, and the cancel result map the order service reads
// ({"success", "message", "orderId", "algoId", "requestId", "raw"}).
namespace kw::htx {

// What a cancel row names: its kind and its ids.
struct CancelTarget {
  QString symbol;
  QString orderId;        // as the row holds it
  QString clientOrderId;  // as the row holds it
  bool trigger = false;   // "isAlgo" or "isPlan"
  bool tpSl = false;      // "algoSubType" "TPSL" or "isTpSl"

  static CancelTarget ofRow(const Value& row);
  // The order id when non-empty, else the client order id.
  QString identifier() const;
};

// "cancel_cross_tpsl_order", "cancel_cross_trigger_order" or
// "cancel_cross_order".
QString cancelWsOp(const CancelTarget& target);
// The socket frame's text, {"op", "cid", "data": {"contract_code",
// "order_id" | "client_order_id"}}, written straight, as the socket sends
// it; an id of digits goes as a number.
QString buildFuturesCancelWsFrame(const CancelTarget& target, const QString& contractCode, const QString& requestId);
// The REST body: "contract_code" and the order id as text, else the client
// order id.
Value buildFuturesCancelRestBody(const CancelTarget& target, const QString& contractCode);
// "invalid.op/ch", "temporarily unavailable" or "single-asset collateral
// mode" in the answer's message: the socket cannot cancel for a while.
bool shouldFastFallbackWsCancel(const Value& answer);
// The three cancel endpoints under the prefix, in the order the kind asks.
QStringList buildCancelPaths(bool tpSl, bool trigger, const QString& prefix);

// The ids an answer reports cancelled ("successes" in the body, in its
// "data" map, and "data" itself), in order, without repeats.
QStringList extractCancelSuccessIds(const Value& body);
// The errors an answer lists, and its own failing code.
ValueList extractCancelErrors(const Value& body);
QString pickCancelResultId(const QStringList& successIds, const QStringList& targets);
QString resolveCancelErrorMessage(const Value& error);

// The outcome of one okay answer for the target. `namedNothing` is set
// when the answer reported neither a cancelled id nor an error: it does not
// tell whether the order went.
struct CancelReading {
  Value result;
  bool namedNothing = false;
};
CancelReading parseCancelResult(const CancelTarget& target, const Value& body);
// {"success": true, "orderId", "algoId" (trigger kind), extra entries}; the
// ids only when the identifier is non-empty.
Value cancelSuccess(const CancelTarget& target, const QString& id, std::initializer_list<std::pair<QString, Value>> extra);
Value cancelFailure(const QString& message, const Value& raw = {});
// "success" is true.
bool isCancelSuccess(const Value& result);
// "1061", "order does not exist" or "订单不存在" in the message, or an error
// of code 1061 in the raw answer.
bool isOrderNotExistFailure(const Value& result);

}  // namespace kw::htx
