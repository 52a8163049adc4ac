#pragma once

#include "common/models/order_models.h"
#include "exchanges/shared/order_settle.h"
#include "foundation/value.h"
#include "services/transport/call_context.h"
#include "services/transport/http_service_response.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kw::exchange_shared {

// How long one request of the order road (a placement, a cancel, an amend,
// a take-profit/stop-loss change, and each look-up settling one) waits for
// its answer, on every exchange and on REST and sockets alike: a strategy
// step waiting on an order has one bound.
inline constexpr qint64 kOrderAnswerLimitMs = 8000;

// The context of a write of the order road: one attempt, never resent by
// the transport, given up after kOrderAnswerLimitMs. `base` keeps its
// probe and its kept connection.
CallContext orderWriteContext(CallContext base = {});

// What one send of a write brought back, whatever carried it.
struct WriteAnswer {
  // False: nothing left the terminal (no socket, refused before sending),
  // so the write may still go by another road.
  bool sent = true;
  // The HTTP status (a socket reply counts as 200); 0 when no whole answer
  // came: lost, cut, held past the limit, or the send failed on the way.
  int status = 0;
  // The answer decoded: the body of a 2xx or of an error status; null when
  // there was none or it was not JSON.
  Value body;
  // The answer's text when it was not JSON, or what failed on the way.
  QString text;
  // Retry-After of a 429 or 418, when given.
  QString retryAfter;

  bool answered() const { return status > 0; }
  // A whole answer that is a JSON object or list.
  bool readable() const { return status > 0 && (body.isMap() || body.isList()); }
};

// The answer of one HTTP request of the order road, failures included:
// HttpService's failure statuses and network failures become answers, so
// a caller never has to catch them.
WriteAnswer answerOf(const HttpServiceResponse<Value>& response);
using HttpWriteSend = std::function<QCoro::Task<HttpServiceResponse<Value>>(CallContext)>;
QCoro::Task<WriteAnswer> sendHttpWrite(HttpWriteSend send, CallContext context);

// One write as a venue hands it to the road.
//
//   exchange_shared::OrderWrite write{
//       .labels = {kPlatform, "okx_order_unconfirmed_not_resent"}, .tag = "Spot",
//       .clientOrderId = clientId, .requestId = requestId,
//       .send = [=](CallContext ctx) { return sendHttpWrite(signedPostOf(body), ctx); },
//       .read = readPlacement,                       // the venue's reading of an answer
//       .lookUp = [=] { return lookUpByClientId(account, clientId); }};
//   OrderResult result = co_await exchange_shared::sendOrderWrite(std::move(write));
struct OrderWrite {
  SettleLabels labels;
  // Names the road in the diagnostic lines ("Spot", "Futures", "Cancel").
  QString tag;
  // The id the look-up finds the order by (a client id, or the exchange's
  // order id for a cancel), named in the "unconfirmed" message.
  QString clientOrderId;
  QString requestId;
  // Sends the write once with the context given (orderWriteContext()).
  std::function<QCoro::Task<WriteAnswer>(CallContext)> send;
  // The venue's reading of an answer that came: the result when the answer
  // settles the write (done, or refused by the exchange), none when it
  // leaves the outcome open (an unreadable 200, a cut success body, a
  // server error, a duplicate client id refused). An answer that did not
  // come never reaches it. Null: a readable 2xx is success, anything else
  // is open.
  std::function<std::optional<OrderResult>(const WriteAnswer&)> read;
  // The venue's look-up of the order; null settles an open outcome as
  // "unconfirmed" without asking.
  OrderLookUp lookUp;
  // What a found row means (a placement: placed; a cancel: the row's state
  // says whether it was cancelled or filled first). Null: success with the row.
  FoundRow found;
  // What finding nothing means, given the last look-up's answer (a cancel:
  // the exchange's "no such order" keeps the cancel's own answer). Null:
  // "unconfirmed, not resent". (Initialised, so a write naming only the
  // fields before it still lists every field it must.)
  NotFound notFound = {};
};

// Sends the write once, within kOrderAnswerLimitMs, and settles an open
// outcome by the venue's look-up, asked again once after
// kLookUpAgainAfterMs: found is the truth with the exchange's row, not found
// is "unconfirmed, not resent". Never sends the write a second time.
QCoro::Task<OrderResult> sendOrderWrite(OrderWrite write);

}  // namespace kw::exchange_shared
