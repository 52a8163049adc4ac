#pragma once

#include "common/models/order_models.h"
#include "exchanges/shared/client_id_fit.h"
#include "exchanges/shared/order_match.h"
#include "exchanges/shared/order_write.h"
#include "foundation/value.h"
#include "services/platform/order_ws_session.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>

namespace kw {
class ByBitService;
struct BybitOrderRef;
}  // namespace kw

// What Bybit's order writes (placements, cancels, amends, the position's
// trading stop) give the shared order road (exchange_shared::sendOrderWrite):
// Bybit's reading of an answer, REST or trade socket, its look-up of one
// order, and what a cancel's look-up row means.
namespace kw::bybit {

// Bybit's refusal of an orderLinkId the account holds already: after a send
// whose outcome is open, that order may be the write itself.
inline constexpr qint64 kDuplicateLinkIdCode = 110072;

// Bybit's orderLinkId: at most 36 letters, digits, "-" and "_".
inline constexpr exchange_shared::ClientIdRule kLinkIdRule{36, "-_"};
// The caller's id as the orderLinkId that goes out
// (exchange_shared::fitClientId); `otherwise` when it leaves nothing.
QString fitLinkId(const QString& callersId, const QString& otherwise);
// A placement's result naming, under "clientOrderId", the orderLinkId Bybit
// holds when it is not the caller's own id, so the caller's records can
// find the order by it.
OrderResult namingSentLinkId(OrderResult result, const QString& callersId, const QString& sent);

// How a write names Bybit's refusal, from its answer.
using RefusalText = QString (*)(const Value& answer);
// "retMsg", else "msg", else "message", trimmed.
QString refusalMessage(const Value& answer);

// Bybit's reading of an answer that came: retCode 0 is done (the answer is
// the result's raw); another retCode is Bybit's refusal, final with its text
// and the answer, unless it is one of `openCodes`. A server error (5xx), or a
// 2xx that is not Bybit's envelope (not JSON, cut, no retCode), leaves the
// outcome open. Any other status (403 "access too frequent", 401, 429) is a
// refusal: Bybit's text when it gave one, else the translated HTTP failure.
std::optional<OrderResult> readOrderWrite(const exchange_shared::WriteAnswer& answer, RefusalText text,
                                          std::initializer_list<qint64> openCodes = {});

// One trade-socket exchange as the road's answer: not sent when the frame
// never left, no answer (status 0) when no reply came, else the reply as a
// 200.
exchange_shared::WriteAnswer answerOfExchange(const OrderWsSessionExchange& sent);

// The send of a REST order write: the body, written once, POSTed signed to
// `path` with the road's context (on a kept connection when asked).
using WriteSend = std::function<QCoro::Task<exchange_shared::WriteAnswer>(CallContext)>;
WriteSend signedWrite(ByBitService* service, SecretText apiKey, SecretText apiSecret, Value body, QString path,
                      bool keptConnection = false);

// The road's look-up of one order (ByBitService::lookUpFuturesOrder, by its
// orderLinkId or its order id), each request within the order answer limit:
// the row found, else "not listed" or "look-up failed".
QCoro::Task<exchange_shared::OrderLookUpAnswer> lookUpForWrite(ByBitService* service, BybitOrderRef ref);

// A placement's look-up row read against the order object sent: the order
// sent is placed (success with the row); another order holding the
// orderLinkId (Bybit refused it with 110072) is a refusal.
exchange_shared::FoundRow placementFound(const Value& order, const QString& linkId);

// Whether an order state is one a cancel leaves: Cancelled,
// PartiallyFilledCanceled, Deactivated (a conditional order cancelled).
bool isCancelledState(const QString& state);
// What a cancel's look-up row means: a cancelled order is the cancel done
// (the row, "verifiedBy" "rest_query"); a filled or working one is a failure
// naming its state, the row as raw with "cancelSettled" (the state,
// lower-cased).
OrderResult cancelFound(const Value& row);
// A cancel's result in the form the order service reads: success, the raw
// answer, and "orderId" / "orderLinkId" (from the answer, else those given);
// a failure {"success": false, "message", "raw"?, "code"?, "cancelSettled"?}.
Value cancelAnswerOf(const OrderResult& result, const QString& orderId, const QString& orderLinkId);

}  // namespace kw::bybit
