#include "exchanges/binance/account/binance_balance_readers.h"

#include "exchanges/binance/binance_value_readers.h"

namespace kw::binance {

namespace {

const QString kAsset = QStringLiteral("asset");
const QString kAmount = QStringLiteral("amount");

Value balanceRow(const QString& asset, double amount) {
  return Value::object({{kAsset, asset}, {kAmount, amount}});
}

// The first of the keys a map holds with a value, else null.
Value firstOf(const Value& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value value = map.value(QString::fromLatin1(key));
    if (!value.isNull()) return value;
  }
  return {};
}

QString assetOf(const Value& row, std::initializer_list<const char*> keys) {
  const Value value = firstOf(row, keys);
  return value.isNull() ? QString() : valueText(value).trimmed().toUpper();
}

bool isStableQuote(const QString& asset) { return asset == u"USDT" || asset == u"USDC"; }

ValueList listOf(const Value& value) { return value.isList() ? value.asList() : ValueList{}; }

}  // namespace

ValueList parseWsApiBalance(const Value& answer) {
  const Value result = answer.value(QStringLiteral("result"));
  const Value rows = result.isMap() ? firstOf(result, {"balances", "assets", "B"}) : result;
  ValueList out;
  for (const Value& row : listOf(rows)) {
    if (!row.isMap()) continue;
    const QString asset = assetOf(row, {"asset", "a", "coin", "currency"});
    if (asset.isEmpty()) continue;
    const double free = asDouble(firstOf(row, {"free", "f"}));
    const double locked = asDouble(firstOf(row, {"locked", "l"}));
    const double wallet = asDouble(firstOf(row, {"walletBalance", "wb", "balance"}));
    const double amount = wallet > 0 ? wallet : free + locked;
    if (amount > 0 || isStableQuote(asset)) out.push_back(balanceRow(asset, amount));
  }
  return out;
}

ValueList readFuturesAccountBalances(const ValueMap& answer) {
  if (answer.empty() || isErrorAnswer(answer)) return {};
  ValueList out;
  for (const Value& row : listOf(fieldOf(answer, QStringLiteral("assets")))) {
    if (!row.isMap()) continue;
    const QString asset = assetOf(row, {"asset"});
    if (asset.isEmpty()) continue;
    const double amount = asDouble(row.value(QStringLiteral("walletBalance")));
    if (amount > 0 || isStableQuote(asset)) out.push_back(balanceRow(asset, amount));
  }
  return out;
}

ValueList readSpotAccountBalances(const ValueMap& answer) {
  if (answer.empty() || isErrorAnswer(answer)) return {};
  ValueList out;
  for (const Value& row : listOf(fieldOf(answer, QStringLiteral("balances")))) {
    if (!row.isMap()) continue;
    const QString asset = assetOf(row, {"asset"});
    if (asset.isEmpty()) continue;
    const double amount = asDouble(row.value(QStringLiteral("free"))) + asDouble(row.value(QStringLiteral("locked")));
    if (amount > 0) out.push_back(balanceRow(asset, amount));
  }
  // An account of zeros still shows its quote.
  if (out.empty()) out.push_back(balanceRow(QStringLiteral("USDT"), 0.0));
  return out;
}

std::optional<ValueList> readUserBalanceEvent(const Value& event) {
  if (!event.isMap()) return std::nullopt;
  const QString type = valueText(event.value(QStringLiteral("e")));
  Value rows;
  const char* amountKey = nullptr;
  if (type == u"outboundAccountPosition") {
    rows = event.value(QStringLiteral("B"));
  } else if (type == u"ACCOUNT_UPDATE") {
    rows = event.value(QStringLiteral("a")).value(QStringLiteral("B"));
    amountKey = "wb";
  } else {
    return std::nullopt;
  }
  if (!rows.isList()) return std::nullopt;
  ValueList out;
  for (const Value& row : std::as_const(rows).asList()) {
    if (!row.isMap()) continue;
    const QString asset = assetOf(row, {"a"});
    if (asset.isEmpty()) continue;
    const double amount = amountKey ? asDouble(row.value(QString::fromLatin1(amountKey)))
                                    : asDouble(row.value(QStringLiteral("f"))) + asDouble(row.value(QStringLiteral("l")));
    out.push_back(balanceRow(asset, amount));
  }
  return out;
}

bool isErrorAnswer(const ValueMap& answer) {
  return answer.count(QStringLiteral("code")) > 0 || answer.count(QStringLiteral("msg")) > 0;
}

Value fieldOf(const ValueMap& map, const QString& key) {
  const auto found = map.find(key);
  return found == map.end() ? Value() : found->second;
}

QString accountKeyFromUserWsKey(const QString& wsKey) {
  for (const QLatin1String suffix : {QLatin1String("_spot_user"), QLatin1String("_futures_user")}) {
    if (wsKey.endsWith(suffix)) return wsKey.chopped(suffix.size());
  }
  return wsKey;
}

}  // namespace kw::binance
