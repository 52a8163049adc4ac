#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// The signed REST roads of OKX orders: one POST whose answer is read the
// same whatever came back, and the exchange's own failure text.
namespace kw::okx {

// What a signed order POST came back with. status is 0 when no answer
// arrived; `unanswered` then says the request may have reached OKX (the
// network failed), which only a look-up settles.
struct OkxRestAnswer {
  int status = 0;
  std::optional<Value> body{};  // the JSON answer, when it is an object
  bool unanswered = false;
  QString error{};  // the failure's text when no answer arrived
};

// POST of the body (an object, or a list for the batch paths) signed with
// the account's credentials; a path without a leading "/" gets one. An
// error status comes back as its answer, never as an exception. Sent once:
// the HTTP client never repeats it. Never throws.
QCoro::Task<OkxRestAnswer> postSignedOrderRequest(OrderAccount account, Value body, QString path);

// The first "data" item's "sMsg", else the answer's "msg", else its
// "message" (each trimmed, when not empty), else the fallback.
QString restOrderErrorMessage(const Value& answer, const QString& fallback);

// The first "data" item when it is a map; null otherwise.
Value firstDataItem(const Value& answer);

// What a look-up by client id found: the order as OKX holds it, and
// whether OKX answered at all (an answer without the order says OKX holds
// no such order; no answer says nothing).
struct OkxClientIdLookUp {
  std::optional<Value> order{};
  bool answered = false;
};

// GET /api/v5/trade/order (instId and clOrdId) or, for an algo order,
// /api/v5/trade/order-algo (algoClOrdId), signed with the account's
// credentials. An empty client id looks nothing up. Never throws.
QCoro::Task<OkxClientIdLookUp> lookUpOrderByClientId(OrderAccount account, QString instId, QString clientId,
                                                     bool algo);

}  // namespace kw::okx
