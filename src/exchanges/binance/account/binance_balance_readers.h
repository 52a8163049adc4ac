#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

// Balance rows {"asset": upper-case name, "amount": double} from Binance's
// account answers and user-stream events. Pure readers: no service, no
// failure; a value of the wrong kind reads as absent.
namespace kw::binance {

// The WebSocket API answer: "result" itself when it is a list (the futures
// "v2/account.balance" form), else its "balances", "assets" or "B". The
// amount is the wallet value when above 0, else free + locked; rows of 0
// stay only for USDT and USDC.
ValueList parseWsApiBalance(const Value& answer);

// GET /fapi/v2/account: "assets" by "walletBalance"; rows of 0 stay only for
// USDT and USDC. An error answer ("code" or "msg") or an empty one: empty.
ValueList readFuturesAccountBalances(const ValueMap& answer);
// GET /api/v3/account: "balances" by free + locked, rows above 0; when none
// is, the one row {"asset": "USDT", "amount": 0.0}. An error answer or an
// empty one: empty.
ValueList readSpotAccountBalances(const ValueMap& answer);

// outboundAccountPosition ("B": "f" + "l") and ACCOUNT_UPDATE ("a"."B":
// "wb"), every row kept, zeros too; none for any other event or a missing
// list.
std::optional<ValueList> readUserBalanceEvent(const Value& event);

// Whether an account answer is Binance's error object ("code" or "msg").
bool isErrorAnswer(const ValueMap& answer);
// The value under key, null when absent.
Value fieldOf(const ValueMap& map, const QString& key);

// The account key of a user-stream socket key: without a trailing
// "_spot_user" or else "_futures_user"; otherwise the key as it is.
QString accountKeyFromUserWsKey(const QString& wsKey);

}  // namespace kw::binance
