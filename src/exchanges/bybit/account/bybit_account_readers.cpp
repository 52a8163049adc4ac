#include "exchanges/bybit/account/bybit_account_readers.h"

#include "common/utils/value_readers.h"
#include "exchanges/bybit/futures/bybit_value_readers.h"
#include "foundation/literal_key.h"

#include <cmath>
#include <vector>

namespace kw::bybit {

namespace {

using value_readers::valueText;

Value balanceRow(const QString& asset, double amount) {
  return Value::object({{QStringLiteral("asset"), asset}, {QStringLiteral("amount"), amount}});
}

ValueList nothingHeld() { return {balanceRow(QStringLiteral("USDT"), 0.0)}; }

// A list as it is, a map as a list of one, anything else as none.
ValueList listOf(const Value& value) {
  if (value.isList()) return value.asList();
  if (value.isMap()) return {value};
  return {};
}

// The first of the fields whose text reads as a number.
std::optional<double> firstNumber(const Value& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value* found = map.find(literalKey(key));
    if (!found || found->isNull()) continue;
    if (const std::optional<double> number = value_readers::toDouble(Value(valueText(*found)))) return number;
  }
  return std::nullopt;
}

bool listHas(const Value& permissions, const char* group, const char* right) {
  return asStringList(permissions.get(QString::fromLatin1(group))).contains(QString::fromLatin1(right));
}

}  // namespace

std::optional<KeyRights> readKeyRights(const Value& answer) {
  const Value* result = answer.find(QStringLiteral("result"));
  if (result && !result->isNull() && !result->isMap()) return std::nullopt;
  const Value resultMap = result && result->isMap() ? *result : Value::map();
  const Value* permissions = resultMap.find(QStringLiteral("permissions"));
  if (permissions && !permissions->isNull() && !permissions->isMap()) return std::nullopt;
  const Value rights = permissions && permissions->isMap() ? *permissions : Value::map();
  const bool readOnly = toInt(resultMap.get(QStringLiteral("readOnly"))) == 1;
  KeyRights out;
  out.spot = !readOnly && listHas(rights, "Spot", "SpotTrade");
  out.futures = !readOnly && listHas(rights, "ContractTrade", "Order") && listHas(rights, "ContractTrade", "Position");
  out.withdraw = listHas(rights, "Wallet", "Withdraw");
  return out;
}

ValueList readWalletBalances(const Value& answer) {
  if (!answer.isMap() || !answer.get(QStringLiteral("retCode")).isNumber() ||
      answer.get(QStringLiteral("retCode")).toDouble() != 0)
    return {};
  const Value& accounts = answer.get(QStringLiteral("result")).get(QStringLiteral("list"));
  if (!accounts.isList() || accounts.asList().empty()) return nothingHeld();
  const Value& coins = accounts.asList().front().get(QStringLiteral("coin"));
  if (!coins.isList()) return nothingHeld();
  ValueList rows;
  for (const Value& coin : coins.asList()) {
    if (!coin.isMap()) continue;
    const QString asset = valueText(coin.get(QStringLiteral("coin"))).toUpper();
    if (asset.isEmpty()) continue;
    const double amount = firstNumber(coin, {"equity", "walletBalance"}).value_or(0.0);
    if (std::isfinite(amount) && amount > 0) rows.push_back(balanceRow(asset, amount));
  }
  return rows.empty() ? nothingHeld() : rows;
}

std::optional<ValueList> readWalletMessage(const Value& message) {
  if (!message.isMap()) return std::nullopt;
  const QString topic = valueText(message.get(QStringLiteral("topic")));
  const QString op = valueText(message.get(QStringLiteral("op")));
  const bool subscribeAnswer = op == QLatin1String("subscribe");
  if (subscribeAnswer && message.get(QStringLiteral("success")).isBool() &&
      !message.get(QStringLiteral("success")).toBool())
    return std::nullopt;
  if (topic.isEmpty() || !topic.toLower().startsWith(QLatin1String("wallet"))) {
    if (!subscribeAnswer || !hasWalletArg(message.get(QStringLiteral("args")))) return std::nullopt;
  }
  const Value* data = message.find(QStringLiteral("data"));
  if (!data) return std::nullopt;
  std::vector<std::pair<QString, double>> amounts;
  double largestTotal = 0;
  for (const Value& account : listOf(*data)) {
    if (!account.isMap()) continue;
    const double total = firstNumber(account, {"totalEquity", "totalWalletBalance"}).value_or(0.0);
    if (std::isfinite(total) && total > largestTotal) largestTotal = total;
    const Value* coins = account.find(QStringLiteral("coin"));
    if (!coins || coins->isNull()) coins = account.find(QStringLiteral("coins"));
    Value nested;
    if (!coins || coins->isNull()) {
      const Value& list = account.get(QStringLiteral("list"));
      if (list.isList() && !list.asList().empty() && list.asList().front().isMap()) {
        const Value& first = list.asList().front();
        nested = first.value(QStringLiteral("coin"));
        if (nested.isNull()) nested = first.value(QStringLiteral("coins"));
        coins = &nested;
      }
    }
    if (!coins) continue;
    for (const Value& coin : listOf(*coins)) {
      if (!coin.isMap()) continue;
      const QString asset = valueText(coin.get(QStringLiteral("coin"))).toUpper();
      if (asset.isEmpty()) continue;
      const std::optional<double> amount = firstNumber(coin, {"equity", "walletBalance", "availableToWithdraw"});
      if (!amount || !std::isfinite(*amount)) continue;
      const double held = std::max(0.0, *amount);
      auto known = std::find_if(amounts.begin(), amounts.end(), [&](const auto& entry) { return entry.first == asset; });
      if (known != amounts.end()) known->second = held;
      else amounts.emplace_back(asset, held);
    }
  }
  if (amounts.empty() && largestTotal > 0) amounts.emplace_back(QStringLiteral("USDT"), largestTotal);
  ValueList rows;
  for (const auto& [asset, amount] : amounts) rows.push_back(balanceRow(asset, amount));
  return rows;
}

}  // namespace kw::bybit
