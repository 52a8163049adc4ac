#include "exchanges/htx/account/htx_balance_readers.h"

#include "common/utils/value_readers.h"
#include "exchanges/shared/answer_fields.h"

#include <cmath>
#include <vector>

namespace kw::htx {

namespace {

using exchange_shared::firstPresent;
using value_readers::valueText;

// A text or number read as a finite double; 0 for anything else.
double numberOrZero(const Value& value) {
  const std::optional<double> number = value.isNull() ? std::nullopt : value_readers::toDouble(value);
  return number && std::isfinite(*number) ? *number : 0.0;
}

bool holdsAny(const Value& map, std::initializer_list<const char*> keys) {
  if (!map.isMap()) return false;
  for (const char* key : keys)
    if (map.contains(QLatin1String(key))) return true;
  return false;
}

Value row(const QString& asset, double amount) {
  return Value::object({{QStringLiteral("asset"), asset}, {QStringLiteral("amount"), amount}});
}

ValueList mapsOf(const Value& list) {
  ValueList maps;
  for (const Value& item : list.asList())
    if (item.isMap()) maps.push_back(item);
  return maps;
}

// Totals per asset in the order each asset came first.
class AssetTotals {
 public:
  void add(const QString& asset, double amount) {
    for (auto& [name, total] : totals_) {
      if (name == asset) {
        total += amount;
        return;
      }
    }
    totals_.emplace_back(asset, amount);
  }
  bool empty() const { return totals_.empty(); }
  ValueList rows() const {
    ValueList out;
    for (const auto& [name, total] : totals_) out.push_back(row(name, total));
    return out;
  }

 private:
  std::vector<std::pair<QString, double>> totals_;
};

}  // namespace

std::optional<QString> spotAccountIdFrom(const Value& answer) {
  const Value& data = answer.get(QStringLiteral("data"));
  if (!data.isList() || data.asList().empty()) return std::nullopt;
  for (const Value& account : data.asList()) {
    if (account.isMap() && valueText(account.get(QStringLiteral("type"))) == u"spot" &&
        !account.get(QStringLiteral("id")).isNull()) {
      return valueText(account.get(QStringLiteral("id")));
    }
  }
  const Value& first = data.asList().front();
  if (!first.isMap() || first.get(QStringLiteral("id")).isNull()) return std::nullopt;
  return valueText(first.get(QStringLiteral("id")));
}

std::optional<ValueList> spotBalanceRows(const Value& answer) {
  const Value& data = answer.get(QStringLiteral("data"));
  if (data.isNull()) return ValueList{};
  if (!data.isMap()) return std::nullopt;
  const Value& list = data.get(QStringLiteral("list"));
  if (list.isNull()) return ValueList{};
  if (!list.isList()) return std::nullopt;
  ValueList rows;
  for (const Value& entry : list.asList()) {
    if (!entry.isMap()) continue;
    const QString currency = valueText(entry.get(QStringLiteral("currency")));
    if (currency.isEmpty()) continue;
    const double amount = numberOrZero(entry.get(QStringLiteral("balance")));
    if (amount > 0) rows.push_back(row(currency.toUpper(), amount));
  }
  if (rows.empty()) rows.push_back(row(QStringLiteral("USDT"), 0.0));
  return rows;
}

ValueList futuresBalanceRows(const Value& answer) {
  AssetTotals totals;
  for (const Value& record : extractListFromRest(answer, {"data", "accounts", "list"})) {
    QString asset = valueText(firstPresent(record, {"valuation_asset", "asset"})).trimmed().toUpper();
    if (asset.isEmpty()) asset = QStringLiteral("USDT");
    const Value& balance = record.get(QStringLiteral("balance"));
    const std::optional<double> given = balance.isNull() ? std::nullopt : value_readers::toDouble(balance);
    totals.add(asset, given && std::isfinite(*given) ? *given : resolveFuturesAmount(record));
  }
  return totals.rows();
}

ValueList extractListFromRest(const Value& answer, std::initializer_list<const char*> members) {
  const Value& data = answer.get(QStringLiteral("data"));
  if (data.isList()) return mapsOf(data);
  if (!data.isMap()) return {};
  for (const char* member : members) {
    const Value& list = data.get(QLatin1String(member));
    if (list.isList()) return mapsOf(list);
  }
  if (holdsAny(data, {"margin_asset", "margin_balance", "marginBalance"})) return {data};
  return {};
}

ValueList extractListFromWs(const Value& node) {
  if (node.isList()) return mapsOf(node);
  if (!node.isMap()) return {};
  for (const char* member : {"data", "list", "accounts"}) {
    const Value& list = node.get(QLatin1String(member));
    if (list.isList()) return mapsOf(list);
  }
  if (holdsAny(node, {"margin_asset", "margin_balance", "marginBalance", "valuation_asset", "balance"})) return {node};
  return {};
}

QString resolveFuturesAsset(const Value& record) {
  QString asset = valueText(firstPresent(record, {"valuation_asset", "valuationAsset", "margin_asset", "marginAsset",
                                                  "margin_account", "marginAccount", "settle_asset", "settleAsset"}))
                      .trimmed();
  if (asset.isEmpty()) asset = valueText(firstPresent(record, {"symbol", "contract_code", "contractCode"})).trimmed();
  if (asset.contains(QLatin1Char('-'))) asset = asset.split(QLatin1Char('-')).last();
  return asset.toUpper();
}

double resolveFuturesAmount(const Value& record) {
  for (const char* key : {"balance", "margin_balance", "marginBalance", "margin_available", "marginAvailable",
                          "available_balance", "availableBalance", "account_balance", "accountBalance", "total_equity",
                          "totalEquity", "withdraw_available", "withdrawAvailable", "equity", "total_margin_balance"}) {
    const double amount = numberOrZero(record.get(QLatin1String(key)));
    if (amount > 0) return amount;
  }
  return 0.0;
}

std::optional<double> resolveSpotBalanceFromWsItem(const Value& item) {
  for (const char* key : {"balance", "accountBalance", "account_balance", "totalBalance", "total_balance", "available",
                          "availableBalance", "available_balance", "availBalance", "avail_balance"}) {
    if (const std::optional<double> number = parseHtxNumber(item.get(QLatin1String(key)))) return number;
  }
  return std::nullopt;
}

std::optional<double> parseHtxNumber(const Value& value) {
  if (value.isNull()) return std::nullopt;
  if (value.isNumber()) {
    const double number = value.toDouble();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
  }
  if (value.isMap()) {
    for (const char* key : {"balance", "available", "value", "amount"}) {
      if (value.contains(QLatin1String(key))) {
        if (const std::optional<double> number = parseHtxNumber(value.get(QLatin1String(key)))) return number;
      }
    }
    for (const auto& [key, inner] : value.asMap()) {
      if (const std::optional<double> number = parseHtxNumber(inner)) return number;
    }
    return std::nullopt;
  }
  const QString text = valueText(value).trimmed();
  if (text.isEmpty()) return std::nullopt;
  if (const std::optional<double> number = value_readers::toDouble(Value(text)); number && std::isfinite(*number))
    return number;
  return value_readers::parseNumeric(Value(text));
}

std::optional<ValueList> parseBalanceMessage(const Value& message) {
  if (!message.isMap()) return std::nullopt;
  if (valueText(message.get(QStringLiteral("ch"))).startsWith(QLatin1String("accounts.update"))) {
    ValueList items;
    const Value& data = message.get(QStringLiteral("data"));
    if (data.isList()) {
      items = data.asList();
    } else if (data.isMap()) {
      const Value& list = data.get(QStringLiteral("list"));
      if (list.isList() && !list.asList().empty()) {
        items = list.asList();
      } else if (holdsAny(data, {"currency", "asset", "coin"})) {
        items = {data};
      }
    }
    if (items.empty() && holdsAny(message, {"currency", "asset", "coin"})) items = {message};
    ValueList rows;
    for (const Value& item : items) {
      if (!item.isMap()) continue;
      const QString currency = valueText(firstPresent(item, {"currency", "asset", "coin"})).trimmed();
      if (currency.isEmpty()) continue;
      const std::optional<double> amount = resolveSpotBalanceFromWsItem(item);
      if (amount) rows.push_back(row(currency.toUpper(), *amount));
    }
    if (rows.empty()) return std::nullopt;
    return rows;
  }
  if (valueText(message.get(QStringLiteral("topic"))).contains(QLatin1String("account"))) {
    const Value& data = message.get(QStringLiteral("data"));
    AssetTotals totals;
    for (const Value& record : extractListFromWs(data.isNull() ? message.get(QStringLiteral("dataList")) : data)) {
      const QString asset = resolveFuturesAsset(record);
      if (!asset.isEmpty()) totals.add(asset, resolveFuturesAmount(record));
    }
    if (totals.empty()) return std::nullopt;
    return totals.rows();
  }
  return std::nullopt;
}

}  // namespace kw::htx
