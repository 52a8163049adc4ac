#pragma once

#include "common/models/order_models.h"
#include "exchanges/shared/order_match.h"
#include "exchanges/shared/order_write.h"
#include "foundation/value.h"
#include "services/platform/order_ws_session.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// What OKX gives the one order road (exchange_shared::sendOrderWrite): its
// signed REST send, its trade-socket answers, its reading of an answer and
// its look-ups of an order.
namespace kw::okx {

// The road's names for OKX; the key of the "unconfirmed, not resent" text
// (it takes @clientOrderId).
exchange_shared::SettleLabels roadLabels(
    const QString& unconfirmedKey = QStringLiteral("okx_order_unconfirmed_not_resent"));

// POST of the body (an object, or a list for the batch paths) signed with
// the account's credentials, once, with the road's context; a path without
// a leading "/" gets one. Never throws.
QCoro::Task<exchange_shared::WriteAnswer> sendSignedWrite(OrderAccount account, Value body, QString path,
                                                          CallContext context);

// One trade-socket operation as the road reads it: not sent (another road
// may be taken), the reply (status 200), the orders push that named the
// order before any reply (read as an accepted reply carrying the pushed
// rows), or no answer.
exchange_shared::WriteAnswer socketWriteAnswer(const OrderWsSessionExchange& sent);

// OKX's reading of an order write's answer. Accepted ("code" "0" and the
// first item's "sCode" "0" or none): success with the answer. Open (none):
// a server error (5xx), a 2xx that is no JSON object or whose "data" is an
// empty list, OKX's refusal of a client id it already holds (51016). Any other answer is OKX's refusal,
// with its message (the item's sMsg, else msg), else `fallback`.
std::optional<OrderResult> readWriteAnswer(const exchange_shared::WriteAnswer& answer, const QString& fallback);

// The first "data" item's "sCode", trimmed.
QString sCodeOf(const Value& answer);

// The first "data" item's "sMsg", else the answer's "msg", else its
// "message" (each trimmed, when not empty), else the fallback.
QString restOrderErrorMessage(const Value& answer, const QString& fallback);

// The first "data" item when it is a map; null otherwise.
Value firstDataItem(const Value& answer);

// Which order a look-up asks for: an ordinary order by instId and ordId
// (else clOrdId), an algo order by algoId (else algoClOrdId).
struct OkxOrderRef {
  QString instId;
  QString orderId;
  QString clientId;
  bool algo = false;
};

// GET /api/v5/trade/order or, for an algo order, /api/v5/trade/order-algo,
// once within the road's answer limit: the row OKX holds, whatever its
// state; no row for OKX's "no such order" (51603) or no answer. Never
// throws.
QCoro::Task<exchange_shared::OrderLookUpAnswer> lookUpOrder(OrderAccount account, OkxOrderRef ref);

// A state OKX gives an order it placed: live, partially_filled, filled,
// canceled, mmp_canceled; for an algo order live, pause,
// partially_effective, effective, canceled, order_failed, partially_failed.
bool isPlacedOrderState(const Value& row, bool algo);

// The look-up of a placement by its client id: a row counts only in a
// placed state.
exchange_shared::OrderLookUp placementLookUp(OrderAccount account, QString instId, QString clientId, bool algo);

// A placement's look-up row read against the body sent: the order sent is
// `placed` (null: success with the row); another order holding the client
// id (OKX refused it with 51016) is a refusal.
exchange_shared::FoundRow placementFound(const Value& body, const QString& clientId,
                                         exchange_shared::FoundRow placed = {});

// A cancel's look-up row read: cancelled is success (the row, with
// "success" true and "cancelSettled" "canceled"), filled is "no longer
// open", still working is the cancel not done.
OrderResult cancelFoundRow(const Value& row, bool algo);

// The road's result of a cancel as the order service reads a cancel:
// the answer's first item (or the row the look-up found) with "success"
// (and "orderId", its ordId, on a success) and, on a failure, "message":
// an sCode saying the order is no longer open (51400, 51401, 51402) reads
// "order_no_longer_open".
Value cancelAnswerOf(const OrderResult& result);

// Asks the order service, when registered, to refresh the account's open
// orders: a change whose outcome stays unknown shows the exchange's truth.
void refreshOrdersAfterUnknownChange(const OrderAccount& account, bool futures);

}  // namespace kw::okx
