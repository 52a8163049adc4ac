#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

// The readers of Bybit's account answers: the rights of an API key, the
// wallet's balance rows over REST and from the private socket's pushes.
// They never fail: anything unreadable gives fewer rows or none.
namespace kw::bybit {

// What a key may do, from the "result" of "/v5/user/query-api". A key
// with "readOnly" 1 trades nothing; a withdrawal right counts either way.
struct KeyRights {
  bool spot = false;
  bool futures = false;
  bool withdraw = false;
  bool operator==(const KeyRights&) const = default;
};
// None when "result" or its "permissions" is present but no map (an
// answer of another form proves nothing); a missing one reads as empty.
std::optional<KeyRights> readKeyRights(const Value& answer);

// The balance rows {"asset", "amount"} of a "/v5/account/wallet-balance"
// answer with retCode 0: the first account's coins with an "equity" (else
// "walletBalance") above 0, in the exchange's order; one USDT row of 0 when
// the account holds none. Empty (could not read) for any other answer.
ValueList readWalletBalances(const Value& answer);

// The rows of a decoded "wallet" push (or a wallet subscribe answer that
// carries data); none for any other message, an empty list for a wallet
// frame without data. A coin's amount is the first of "equity",
// "walletBalance", "availableToWithdraw" that reads as a finite number,
// below 0 read as 0; a later coin of a name replaces the earlier amount in
// its place. Without coins, a positive account total is one USDT row.
std::optional<ValueList> readWalletMessage(const Value& message);

}  // namespace kw::bybit
