#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

// How Bitget's account answers read: the key's rights, the balances over
// REST and the balance pushes of the private socket.
namespace kw::bitget {

// The rights of a key as "authorities" of GET /api/v2/spot/account/info
// name them: "stow" spot trading, "coow" futures orders, "wwow"
// withdrawals. None when the answer is no success or lists none of the
// documented codes, so nothing else is ever read as a right.
struct KeyRights {
  bool spot = false;
  bool futures = false;
  bool withdraw = false;
};
std::optional<KeyRights> readKeyRights(const Value& answer);

// How a size-0 order probe came out: its refusal code names whether the
// key reached the order check (granted) or was turned away (denied); any
// other outcome leaves the right not verified.
enum class ProbeOutcome { Granted, Denied, NotVerified };
ProbeOutcome readProbeCode(const QString& code, const QString& grantedCode);

// The futures balance of GET /api/v2/account/all-account-balance: one row
// {"asset": "USDT", "amount"} summing the futures accounts (the first row
// when none is one); empty for a failed or empty answer.
ValueList readFuturesBalanceAnswer(const Value& answer);
// The rows of GET /api/v2/spot/account/assets, one per coin (available +
// frozen + locked + limitAvailable), largest first; [{"USDT", 0}] when no
// coin is named; empty for a failed or empty answer.
ValueList readSpotAssetsAnswer(const Value& answer);

// The balance rows of an "account" push; none for another frame or one
// without a balance field.
std::optional<ValueList> readBalanceMessage(const Value& message);
bool hasWsBalanceField(const Value& row);
// "equity", else "accountEquity", else "usdtEquity" when above 0, else
// available + frozen + locked when above 0, else "balance".
double resolveWsBalanceAmount(const Value& row);

}  // namespace kw::bitget
