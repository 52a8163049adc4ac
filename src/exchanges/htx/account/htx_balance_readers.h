#pragma once

#include "foundation/value.h"

#include <QString>

#include <initializer_list>
#include <optional>

// HTX balances as the account's balance list holds them: rows {"asset":
// the currency upper-cased, "amount"}. Spot answers give one row per
// entry (an available and a frozen entry of one currency stay two rows);
// swap answers and pushes are summed per asset in first-seen order.
namespace kw::htx {

// The spot account's id from "/v1/account/accounts": the first row of type
// "spot", else the first row's id; none without one.
std::optional<QString> spotAccountIdFrom(const Value& answer);
// The rows of "/v1/account/accounts/{id}/balance" (an okay answer): every
// positive entry; the single row USDT 0 when none is. None when "data" is
// no map or its "list" no list (an empty list when either is absent).
std::optional<ValueList> spotBalanceRows(const Value& answer);
// The rows of "swap_balance_valuation" (an okay answer), per asset.
ValueList futuresBalanceRows(const Value& answer);

// The records of an answer's "data": its maps when it is a list, else the
// first of `members` that is a list, else the data itself when it is an
// account record.
ValueList extractListFromRest(const Value& answer, std::initializer_list<const char*> members);
// The records of a push's node, likewise, for "data", "list", "accounts".
ValueList extractListFromWs(const Value& node);

// The asset of a swap record: its margin or valuation asset, else the
// quote of its contract code ("BTC-USDT" gives "USDT"), upper-cased.
QString resolveFuturesAsset(const Value& record);
// The first positive of a swap record's balance fields; 0 when none is.
double resolveFuturesAmount(const Value& record);
// The first of a spot push item's balance fields that holds a number (the
// total balance before the available one); 0 counts.
std::optional<double> resolveSpotBalanceFromWsItem(const Value& item);
// A number, a map's "balance", "available", "value" or "amount" (else any
// of its values), or the first number in a text ("12.5 USDT" is 12.5).
std::optional<double> parseHtxNumber(const Value& value);

// The balance rows of a decoded user-socket message: the spot
// "accounts.update" channel or a swap notification whose topic names
// accounts; none for any other message or one without rows.
std::optional<ValueList> parseBalanceMessage(const Value& message);

}  // namespace kw::htx
