#pragma once

#include "foundation/value.h"
#include "services/transport/call_context.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// The pieces of the OKX swap order fetches that hold no service state: the
// identity that folds an algo row into the row it repeats, and the contract
// value the position rows carry.
namespace kw::okx {

// The row's trimmed, non-empty "orderId", "clientOrderId", "algoId",
// "clientAlgoId", "ordId", "clOrdId", "algoClOrdId" and "attachAlgoClOrdId".
QSet<QString> fetchedAlgoOrderIds(const Value& row);
// The same non-empty symbol (trimmed, any case) and at least one shared id;
// rows without ids never match.
bool isSameFetchedAlgoOrder(const Value& existing, const Value& incoming);
// Appends the row, or writes it over the first held row it repeats (keys
// only the held row has stay).
void mergeFetchedAlgoRow(ValueList& rows, const Value& row);

// Base units per contract of a USDT- or USDC-margined swap, from the
// symbol catalog's OKX row ("ctVal", "ctValCcy" of its extra); 0 when the
// catalog does not say, or for a coin-margined swap, whose PnL is no price
// difference times a base amount.
double swapContractValue(const QString& instId);

// One signed GET of a list: `onList` sees the answer's items, then `each`
// takes them in order. A failure of the request, the answer or a mapping is
// printed after `errorPrefix`; what `each` took before it stays taken.
// True when the request failed unheard: with no HTTP status that reached
// the context's probe (no answer at all, an unreadable one). The fetches
// then fail as a whole (failUnheard), so that the order service keeps the
// rows it holds rather than take "no orders" from a request that never got
// through.
QCoro::Task<bool> forEachListed(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret, QString path,
                                ValueMap query, CallContext context, QString errorPrefix,
                                std::function<void(const ValueList&)> onList,
                                std::function<void(const Value&)> each);
[[noreturn]] void failUnheard(const char* what);

// Whether a cancel's sCode says the order is no longer open (filled,
// cancelled or gone): 51400, 51401, 51402.
bool isNoLongerOpenCode(const QString& sCode);

}  // namespace kw::okx
