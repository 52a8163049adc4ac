#pragma once

#include "common/models/order_models.h"
#include "exchanges/shared/client_id_fit.h"
#include "exchanges/shared/order_match.h"
#include "exchanges/shared/order_write.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// Bitget's part of the order road (exchanges/shared/order_write.h): the
// signed POST of a write, the reading of its answer, and the look-ups that
// settle a write whose answer was lost, cut, held or unreadable. Every
// Bitget order carries a clientOid, the caller's or one made here, so that
// such an order is found again, never placed again.
namespace kw::bitget {

// A fresh clientOid in the form Bitget accepts (letters, digits and "_",
// at most 32 characters): "kw" + epoch milliseconds + "_" + a random number.
QString makeClientOid();
// The clientOids sent: at most 40 letters, digits, "-" and "_". Bitget's
// pages name no rule of their own; this is the form of their examples and
// the bound they give a socket request's id.
inline constexpr exchange_shared::ClientIdRule kClientOidRule{40, "-_"};
// The caller's clientOid trimmed and fitted to that rule
// (exchange_shared::fitClientId), else (none, or nothing left) a fresh one.
QString clientOidFor(const QString& given);

// Whether a refusal says an order with this clientOid exists already.
bool isDuplicateClientOid(const Value& answer);

// The order with this clientOid in the "data" of a detail or list answer:
// the map itself when it names an orderId, else the element of a list (or
// of the list under "entrustedList" or "orderList") whose clientOid is the
// one asked for.
std::optional<Value> orderRowByClientOid(const Value& data, const QString& clientOid);
// The same by orderId when it is given, else by clientOid ("planId" and
// "clientOrderId" read too).
std::optional<Value> orderRowById(const Value& data, const QString& orderId, const QString& clientOid);

// Bitget's reading of a write's answer: "code" "00000" is done (the answer
// as raw); a refusal spelt out ("code" other than "00000", below HTTP 500)
// fails with the translated error and the answer as raw; a duplicate
// clientOid, a server error or an unreadable answer leaves it open.
std::optional<OrderResult> readWriteAnswer(const exchange_shared::WriteAnswer& answer);
// The "code" of an answer as text, empty when there is none.
QString answerCode(const Value& answer);

// A write of Bitget: one signed POST of body to path, Bitget's reading,
// and the labels whose "unconfirmed" failure takes @clientOrderId. The
// caller adds the look-up (and what a found row means).
exchange_shared::OrderWrite orderWrite(const OrderAccount& account, const QString& path, Value body, QString tag,
                                       QString id, QString requestId,
                                       const char* unconfirmedKey = "bitget_order_unconfirmed_not_resent");

// One signed look-up GET, within the order answer limit: the row `pick`
// finds in the answer's "data" when the answer is Bitget's acceptance,
// else the answer itself (an error body, or null when none came).
using RowPick = std::function<std::optional<Value>(const Value& data)>;
QCoro::Task<exchange_shared::OrderLookUpAnswer> lookUpOnce(OrderAccount account, QString path, ValueMap query,
                                                           RowPick pick);
// The look-up of an order by clientOid on a detail or list path.
exchange_shared::OrderLookUp lookUpByClientOid(OrderAccount account, QString path, ValueMap query, QString clientOid);
// A placement's look-up row read against the body sent: the order sent is
// placed (success with the row); another order holding the clientOid
// (Bitget refused it as a duplicate) is a refusal.
exchange_shared::FoundRow placementFound(const Value& body, const QString& clientOid);

// What one write came to: the result, the exchange's refusal when its
// answer settled it as one (so a caller may send another form of it), the
// body of the answer when one came, and whether a look-up found the order.
struct WriteOutcome {
  OrderResult result;
  std::optional<Value> refusal;
  Value answer;
  bool found = false;
};
QCoro::Task<WriteOutcome> sendWrite(exchange_shared::OrderWrite write);

// The account form of three keys.
OrderAccount accountOf(SecretText apiKey, SecretText apiSecret, SecretText apiPassphrase);

}  // namespace kw::bitget
