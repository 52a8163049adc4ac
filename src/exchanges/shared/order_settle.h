#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kw::exchange_shared {

// What one look-up of an order by its client id found: the exchange's row
// when it holds that order, else what the look-up answered (an error body,
// or null without an answer).
struct OrderLookUpAnswer {
  std::optional<Value> row;
  Value answer;
};
using OrderLookUp = std::function<QCoro::Task<OrderLookUpAnswer>()>;

// A miss is asked again once, this long after: just after a dropped socket
// or a lost answer the exchange may still be processing the order.
inline constexpr qint64 kLookUpAgainAfterMs = 2000;

// How a settle names itself: the platform of the result and of the one
// diagnostic line, and the translation key of the "unconfirmed, not resent"
// failure (it takes @clientOrderId).
struct SettleLabels {
  QString platform;
  QString unconfirmedKey;
};

// Settles a placement whose outcome is unknown (no answer in time, a cut or
// unreadable answer, a duplicate client id refused) by looking the order up,
// never by sending it again: found is a success with the exchange's row (or
// what `found` makes of the row, when given), not found "unconfirmed, not
// resent" (or what `notFound` makes of the last look-up's answer, when
// given). The wait runs on kw::scheduler(). `tag` names the road in the
// diagnostic line ("Spot", "Futures").
using FoundRow = std::function<OrderResult(const Value& row)>;
using NotFound = std::function<OrderResult(const Value& answer)>;
QCoro::Task<OrderResult> settleByLookUp(SettleLabels labels, OrderLookUp lookUp, QString tag, QString clientOrderId,
                                        QString requestId, FoundRow found = {}, NotFound notFound = {});

}  // namespace kw::exchange_shared
