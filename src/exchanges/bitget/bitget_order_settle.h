#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// Every Bitget order carries a clientOid, the caller's or one made here, so
// that an order whose answer was lost (or whose resend was refused as a
// duplicate) is settled by looking it up, never by placing it again.
namespace kw::bitget {

// A fresh clientOid in the form Bitget accepts (letters, digits and "_",
// at most 32 characters): "kw" + epoch milliseconds + "_" + a random number.
QString makeClientOid();
// The caller's clientOid trimmed, else a fresh one.
QString clientOidFor(const QString& given);

// Whether a refusal says an order with this clientOid exists already.
bool isDuplicateClientOid(const Value& answer);

// The order with this clientOid in the "data" of a detail or list answer:
// the map itself when it names an orderId, else the element of a list (or
// of the list under "entrustedList" or "orderList") whose clientOid is the
// one asked for.
std::optional<Value> orderRowByClientOid(const Value& data, const QString& clientOid);

// Settles an order whose placement answer is unknown by a signed GET of
// detailPath with query plus "clientOid": found is a success with the row,
// else a failure saying the order is unconfirmed and was not resent. A miss
// is asked again once on kw::scheduler(). `tag` names the road in the one
// diagnostic line ("Futures", "Plan", "Spot").
QCoro::Task<OrderResult> settleByClientOid(OrderAccount account, QString detailPath, ValueMap query, QString tag,
                                           QString clientOid, QString requestId);

}  // namespace kw::bitget
