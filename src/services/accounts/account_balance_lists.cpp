/*
 * Edits the balances and the floating profit of one account inside an observable list of account
 * maps. Each update finds the account by its key, works out the new value and compares it with the
 * stored one, and only a real difference reaches the list's update call. The boolean result tells
 * whether something was written; an unknown account gives false as well. Balance entries are
 * brought to one form, an upper-case asset with a numeric amount, before they are compared or
 * stored.
 */
#include "services/accounts/account_balance_lists.h"

#include "common/utils/account_key_utils.h"
#include "common/utils/value_readers.h"
#include "foundation/json_writer.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace kw {
namespace {

const QString kAsset = QStringLiteral("asset");
const QString kAmount = QStringLiteral("amount");
const QString kBalance = QStringLiteral("balance");
const QString kBalanceText = QStringLiteral("balanceText");
const QString kFloatingPnl = QStringLiteral("floatingPnl");

// A list as it is, a single map as one entry, anything else as none.
ValueList entriesOf(const Value& value) {
  if (value.isList()) return value.asList();
  if (value.isMap()) return ValueList{value};
  return {};
}

// The first of the keys that is present, or null.
Value firstPresent(const Value& map, std::initializer_list<const char*> keys) {
  // Presence decides, not usefulness: a key that is there with an unreadable value still hides the
  // keys after it.
  for (const char* key : keys) {
    const QString name = QString::fromLatin1(key);
    if (map.contains(name)) return map.value(name);
  }
  return {};
}

QString assetOf(const Value& entry, std::initializer_list<const char*> keys) {
  return value_readers::valueText(firstPresent(entry, keys)).trimmed().toUpper();
}

double amountOf(const Value& entry, std::initializer_list<const char*> keys) {
  // An amount that is missing or unreadable becomes 0, so the entry is kept rather than dropped.
  return AccountBalanceLists::parseNumeric(firstPresent(entry, keys)).value_or(0.0);
}

Value balanceEntry(const QString& asset, double amount) {
  ValueMap map;
  map.insert({kAsset, Value(asset)});
  map.insert({kAmount, Value(amount)});
  return Value(std::move(map));
}

// Writes a copy of the account map with the balance and without the older
// text form.
void writeBalance(ObservableList<Value>& accounts, qsizetype index, ValueList balance) {
  accounts.update([&](std::vector<Value>& items) {
    // The change is made on a copy that then replaces the element. The index must come from a
    // lookup in this same list with no change in between.
    Value copy = items[size_t(index)].shallowCopy();
    copy.insert(kBalance, Value(std::move(balance)));
    copy.remove(kBalanceText);
    items[size_t(index)] = std::move(copy);
  });
}

// An account that still carries the text form counts as changed even when its balances match, so
// that the next write removes it.
bool unchanged(const Value& account, const ValueList& balance) {
  return !account.contains(kBalanceText) &&
         AccountBalanceLists::balanceListEquals(account.value(kBalance), balance);
}

}  // namespace

std::optional<double> AccountBalanceLists::parseNumeric(const Value& value) { return value_readers::parseNumeric(value); }

// Entries without an asset name are dropped, and duplicates are neither merged nor summed. For
// example, {symbol: " usdt ", total: 5} and {asset: "BTC"} become BTC 0, USDT 5.
ValueList AccountBalanceLists::normalizeBalanceList(const Value& value) {
  ValueList out;
  for (const Value& entry : entriesOf(value)) {
    if (!entry.isMap()) continue;
    const QString asset = assetOf(entry, {"asset", "symbol", "currency"});
    if (asset.isEmpty()) continue;
    out.push_back(balanceEntry(asset, amountOf(entry, {"amount", "balance", "total"})));
  }
  // Stable, so duplicate assets keep their order.
  std::stable_sort(out.begin(), out.end(), [](const Value& a, const Value& b) {
    return a.value(kAsset).stringRef() < b.value(kAsset).stringRef();
  });
  return out;
}

// Only the stored side is normalised here, so the list passed in must already be in normal form
// and sorted; otherwise a mere difference in order reads as a change. A missing balance equals an
// empty list.
bool AccountBalanceLists::balanceListEquals(const Value& stored, const ValueList& list) {
  return json::write(Value(normalizeBalanceList(stored))) == json::write(Value(list));
}

qsizetype AccountBalanceLists::indexOfAccount(const std::vector<Value>& accounts, const QString& accountKey) {
  for (size_t i = 0; i < accounts.size(); ++i) {
    // The first match wins, and elements that are not maps are skipped.
    if (accounts[i].isMap() && AccountKeyUtils::legacy(accounts[i]) == accountKey) return qsizetype(i);
  }
  return -1;
}

// Replaces the whole balance: an asset that the new entries do not mention disappears from the
// account.
bool AccountBalanceLists::updateBalanceList(ObservableList<Value>& accounts, const QString& accountKey,
                                            const Value& entries) {
  const qsizetype index = indexOfAccount(accounts.items(), accountKey);
  if (index < 0) return false;
  ValueList normalized = normalizeBalanceList(entries);
  if (unchanged(accounts.at(size_t(index)), normalized)) return false;
  writeBalance(accounts, index, std::move(normalized));
  return true;
}

// Lays the new entries over the stored ones, so assets they do not mention stay. Stored BTC 1 and
// USDT 5 with new USDT 7 and ETH 2 give BTC 1, ETH 2, USDT 7.
bool AccountBalanceLists::mergeBalanceList(ObservableList<Value>& accounts, const QString& accountKey,
                                           const Value& entries) {
  const qsizetype index = indexOfAccount(accounts.items(), accountKey);
  if (index < 0) return false;
  const Value& account = accounts.at(size_t(index));
  // Ordered by asset, so the result comes out sorted.
  std::map<QString, double> merged;
  const auto overlay = [&merged](const Value& source) {
    for (const Value& entry : entriesOf(source)) {
      if (!entry.isMap()) continue;
      const QString asset = assetOf(entry, {"asset"});
      if (asset.isEmpty()) continue;
      // Assignment, not addition: for a repeated asset the last entry counts. The stored balance
      // must therefore be laid down before the new entries.
      merged[asset] = amountOf(entry, {"amount", "balance"});
    }
  };
  overlay(account.value(kBalance));
  overlay(entries);
  ValueList result;
  for (const auto& [asset, amount] : merged) result.push_back(balanceEntry(asset, amount));
  if (unchanged(account, result)) return false;
  // The write replaces the element that the account reference was taken from, so the reference
  // must not be read after this point.
  writeBalance(accounts, index, std::move(result));
  return true;
}

bool AccountBalanceLists::updateFloatingPnl(ObservableList<Value>& accounts, const QString& accountKey,
                                            double value) {
  const qsizetype index = indexOfAccount(accounts.items(), accountKey);
  if (index < 0) return false;
  // A missing or unreadable value counts as 0, so reporting 0 for an account without the field
  // writes nothing.
  const double previous = parseNumeric(accounts.at(size_t(index)).value(kFloatingPnl)).value_or(0.0);
  // The comparison is with the stored value, not the last one reported, so small steps add up
  // until they are written. A NaN makes the test false and is written.
  if (std::abs(previous - value) < kFloatingPnlEpsilon) return false;
  accounts.update([&](std::vector<Value>& items) {
    Value copy = items[size_t(index)].shallowCopy();
    copy.insert(kFloatingPnl, Value(value));
    items[size_t(index)] = std::move(copy);
  });
  return true;
}

}  // namespace kw
