#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

// The readers of OKX's account answers: balance rows from the REST balance
// and from the account channels' pushes, the rights of an API key from the
// account configuration and the largest spot order size. They never fail:
// anything unreadable gives fewer rows or none.
namespace kw::okx {

// A balance row {"asset", "amount"} of one "details" (or "balData") item:
// "ccy" upper-cased (none when it is blank or the item is no map), the
// first of "eq", "cashBal", "availBal", "availEq" that reads as a number,
// else 0.
std::optional<Value> balanceRowOf(const Value& item);
// The rows of a /api/v5/account/balance answer: code "0" and a first
// "data" item with a "details" list; empty otherwise.
ValueList readBalanceAnswer(const Value& answer);
// The rows of a decoded "account" or "balance_and_position" push (its first
// data item's "details", else its "balData"); none for any other message.
std::optional<ValueList> readBalanceMessage(const Value& message);

// What a key may do, as the "perm" field of /api/v5/account/config names
// it ("read_only", "trade", "withdraw", comma-separated).
struct KeyRights {
  bool trade = false;
  bool withdraw = false;
  bool operator==(const KeyRights&) const = default;
};
// None unless the answer has code "0" and a first data item whose "perm"
// names at least one right: an unreadable answer proves nothing.
std::optional<KeyRights> readKeyRights(const Value& answer);

// "availBuy" (buy) or "availSell" of a /api/v5/account/max-avail-size
// answer with code "0"; none when it is blank or no number.
std::optional<double> readMaxAvailSize(const Value& answer, bool buy);

}  // namespace kw::okx
