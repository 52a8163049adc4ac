#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

namespace kw {

// The writer of the balance list ("balance") and the floating profit
// ("floatingPnl") in the account maps of the account list. Each write
// replaces the account's map with a changed copy and notifies the list once;
// a write that would change nothing, or names no account in the list, does
// nothing, so a pushed frame that repeats the stored balances wakes no
// watcher.
class AccountBalanceLists {
 public:
  // {"asset", "amount"} entries sorted by asset: "asset", else "symbol",
  // else "currency" (trimmed, upper-cased, never empty); "amount", else
  // "balance", else "total" (0.0 when no number). A single map counts as a
  // one-entry list, anything else as empty.
  static ValueList normalizeBalanceList(const Value& value);
  // Whether the stored value, normalised, writes as the same JSON as `list`.
  static bool balanceListEquals(const Value& stored, const ValueList& list);
  // The first number of a value's text; exponents are read ("1e-5" is 1e-5).
  static std::optional<double> parseNumeric(const Value& value);

  // The account map's index in the list by the account key rule, or -1.
  static qsizetype indexOfAccount(const std::vector<Value>& accounts, const QString& accountKey);

  // Replaces the balance list. True when the account map was rewritten.
  static bool updateBalanceList(ObservableList<Value>& accounts, const QString& accountKey, const Value& entries);
  // Overlays the pushed entries on the stored ones per asset ("asset",
  // "amount" else "balance" only); nothing is removed.
  static bool mergeBalanceList(ObservableList<Value>& accounts, const QString& accountKey, const Value& entries);
  // Sets the floating profit unless it moves by less than 1e-7.
  static bool updateFloatingPnl(ObservableList<Value>& accounts, const QString& accountKey, double value);

  static constexpr double kFloatingPnlEpsilon = 1e-7;
};

}  // namespace kw
