#pragma once

#include "common/models/order_models.h"
#include "exchanges/okx/spot/okx_order_rest.h"
#include "exchanges/shared/order_write.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

// OKX's cancels and amends on the one order road: what each sends is the
// caller's (a trade-socket operation, a REST path), the reading and the
// look-up that settles an open outcome are these.
namespace kw::okx {

using WriteSend = std::function<QCoro::Task<exchange_shared::WriteAnswer>(CallContext)>;

// The send of a signed REST POST of body to path.
WriteSend restSend(OrderAccount account, Value body, QString path);

// A cancel of the order ref names: sent once, read as OKX answers a
// cancel, an open outcome settled by looking the order up (cancelled is
// success, filled "no longer open", still working the cancel not done).
// The answer as the order service reads a cancel (cancelAnswerOf).
// requestId names the write in the diagnostic lines (one is made when
// empty).
QCoro::Task<Value> cancelOnRoad(OrderAccount account, OkxOrderRef ref, WriteSend send, QString requestId = {});

// Whether the order's row shows what an amend body asks: every "new..."
// field of the body (and of each of its "attachAlgoOrds" arguments, on one
// of the row's attached entries) under its plain name ("newPx" as "px",
// "newTpTriggerPx" as "tpTriggerPx"), numbers compared as numbers; "0" and
// blank alike.
bool rowShowsAmend(const Value& row, const Value& body);

// An amend of the order ref names: sent once, read as OKX answers it, an
// open outcome settled by looking the order up until its row shows the
// amend (rowShowsAmend of `body`). An amend that stays unconfirmed asks
// the order service to refresh the account's orders.
QCoro::Task<OrderResult> amendOnRoad(OrderAccount account, OkxOrderRef ref, Value body, WriteSend send, bool futures,
                                     QString fallback, QString requestId = {});

}  // namespace kw::okx
