#pragma once

#include "common/models/order_models.h"
#include "exchanges/htx/futures/htx_swap_cancel.h"
#include "exchanges/shared/order_match.h"
#include "exchanges/shared/order_write.h"
#include "foundation/value.h"
#include "services/platform/order_ws_session.h"

#include <QString>

#include <optional>

// HTX's side of the order road: what a trade-socket exchange is as an
// answer, HTX's reading of its placement and cancel answers (REST
// {"status": "ok" | "error", "err-code" | "err_code", "err-msg" |
// "err_msg"}, sockets {"code": 200, "data"}), and what a looked-up row
// says of a cancel.
namespace kw::htx {

// Not sent (no socket, refused before sending), sent without an answer, or
// the socket's reply as a 200.
exchange_shared::WriteAnswer writeAnswerOfSocket(const OrderWsSessionExchange& sent);

// A spot placement answer: success with HTX's answer, a refusal in HTX's
// words; none for an answer that leaves the outcome open (unreadable, a
// server error, a client id HTX already holds).
std::optional<OrderResult> readSpotPlacementAnswer(const exchange_shared::WriteAnswer& answer);

// A spot cancel answer for the order (its id, else its client id):
// success when it names the order cancelled, a failure when it names it
// failed or refuses; none when it names nothing.
std::optional<OrderResult> readSpotCancelAnswer(const exchange_shared::WriteAnswer& answer, const QString& orderId,
                                                const QString& clientOrderId);
// A spot order record looked up after a cancel: cancelled (or being
// cancelled) is a success; filled, or still open, a failure saying so.
OrderResult spotCancelFoundRow(const Value& record);

// A swap placement answer, REST (`rest`) or socket: success with HTX's
// answer, a refusal in its words; none for an unreadable answer or a server
// error.
std::optional<OrderResult> readSwapPlacementAnswer(const exchange_shared::WriteAnswer& answer, bool rest);

// A swap cancel answer, socket or REST: success when it names the order
// cancelled, a refusal; none when it names nothing, says the order is not
// there, or cannot be read (the order's own state tells then).
std::optional<OrderResult> readSwapCancelAnswer(const CancelTarget& target, const exchange_shared::WriteAnswer& answer,
                                                bool rest);
// A readable REST refusal saying the order is not at this endpoint.
bool saysOrderNotThere(const CancelTarget& target, const exchange_shared::WriteAnswer& answer);
// What the looked-up state says of a cancel: {"order": order information},
// {"listed": true} (still open), {"history": the history row}.
OrderResult swapCancelFoundRow(const CancelTarget& target, const Value& row);

// A placement's look-up row read against what was sent: the order sent is
// placed (success with the row); another order holding the client id (HTX
// refused it as a duplicate) is a refusal. Spot: the "create-order" params
// against the row's "order"; swap: the order body against the order
// information row.
exchange_shared::FoundRow spotPlacementFound(const Value& params, const QString& clientOrderId);
exchange_shared::FoundRow swapPlacementFound(const Value& body, const QString& clientOrderId);

// The {"success", "message", "raw"[, "cancelSettled"]} map cancels hand on,
// from a result of the order road.
Value cancelMapOf(const OrderResult& result);

}  // namespace kw::htx
