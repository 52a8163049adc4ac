#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kw::binance {

// What one look-up of an order by its client id found: the exchange's row
// when it holds that order, else what the look-up answered (an error body,
// or null without an answer).
struct OrderLookUpAnswer {
  std::optional<Value> row;
  Value answer;
};
using OrderLookUp = std::function<QCoro::Task<OrderLookUpAnswer>()>;

// A miss is asked again once, this long after: just after a dropped order
// socket or a lost answer the exchange may still be processing the order.
inline constexpr qint64 kLookUpAgainAfterMs = 2000;

// Settles a placement whose outcome is unknown (no answer in time, a cut or
// unreadable answer, a duplicate client id refused) by looking the order up,
// never by sending it again: found is a success with the exchange's row, not
// found "unconfirmed, not resent". The wait runs on kw::scheduler(). `tag`
// names the road in the one diagnostic line ("Spot", "Futures").
QCoro::Task<OrderResult> settleByLookUp(OrderLookUp lookUp, QString tag, QString clientOrderId, QString requestId);

// Whether a cancel's answer leaves the order's fate open: no readable answer
// (an unanswered cancel may have worked), or, after an earlier try whose
// answer never came, -2011 "Unknown order sent." (that try may have
// cancelled it).
bool cancelNeedsOrderQuery(bool answered, const ValueMap& answer, bool afterUnansweredTry);

// The cancel's answer once a query of the order settled it, marked
// "cancelSettled" so that the lists refresh: a cancelled or expired order
// succeeds; a filled or triggered one, an open one and a query that failed
// each fail with their own text. An order the exchange does not know keeps
// the cancel's own answer.
Value settledCancelAnswer(const OrderLookUpAnswer& query, const Value& cancelAnswer);

}  // namespace kw::binance
