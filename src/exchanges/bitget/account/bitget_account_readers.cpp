#include "exchanges/bitget/account/bitget_account_readers.h"

#include "common/utils/value_readers.h"
#include "exchanges/bitget/bitget_answers.h"

#include <QSet>

#include <algorithm>
#include <map>

namespace kw::bitget {

namespace {

using value_readers::valueText;

Value balanceRow(const QString& asset, double amount) {
  return Value::object({{QStringLiteral("asset"), asset}, {QStringLiteral("amount"), amount}});
}

// The "data" list of a successful map answer; empty otherwise.
ValueList dataRows(const Value& answer) {
  if (!answer.isMap() || valueText(answer.value(QStringLiteral("code"))) != QLatin1String("00000")) return {};
  const Value data = answer.value(QStringLiteral("data"));
  return data.isList() ? data.asList() : ValueList{};
}

double num(const Value& row, const char* key) { return parseNum(row.value(QLatin1String(key))); }

bool isFuturesAccountType(const Value& row) {
  const QString type = valueText(row.value(QStringLiteral("accountType"))).trimmed().toLower();
  if (type == QLatin1String("futures") || type == QLatin1String("future")) return true;
  for (const char* part : {"futures", "future", "mix", "contract"}) {
    if (type.contains(QLatin1String(part))) return true;
  }
  return false;
}

double firstPositive(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const double v = num(row, key);
    if (v > 0) return v;
  }
  return 0;
}

}  // namespace

std::optional<KeyRights> readKeyRights(const Value& answer) {
  if (!answer.isMap() || valueText(answer.value(QStringLiteral("code"))) != QLatin1String("00000")) {
    return std::nullopt;
  }
  static const QSet<QString> documented{
      QStringLiteral("coor"), QStringLiteral("cpor"), QStringLiteral("stor"), QStringLiteral("smor"),
      QStringLiteral("ttor"), QStringLiteral("wtor"), QStringLiteral("taxr"), QStringLiteral("chor"),
      QStringLiteral("p2pr"), QStringLiteral("pllr"), QStringLiteral("coow"), QStringLiteral("cpow"),
      QStringLiteral("stow"), QStringLiteral("smow"), QStringLiteral("ttow"), QStringLiteral("wtow"),
      QStringLiteral("wwow"), QStringLiteral("chow"), QStringLiteral("p2pw"), QStringLiteral("pllw"),
      QStringLiteral("taxw")};
  const Value authorities = answer.value(QStringLiteral("data")).value(QStringLiteral("authorities"));
  if (!authorities.isList()) return std::nullopt;
  QSet<QString> codes;
  for (const Value& entry : authorities.asList()) {
    const QString code = valueText(entry).trimmed().toLower();
    if (documented.contains(code)) codes.insert(code);
  }
  if (codes.isEmpty()) return std::nullopt;
  return KeyRights{codes.contains(QStringLiteral("stow")), codes.contains(QStringLiteral("coow")),
                   codes.contains(QStringLiteral("wwow"))};
}

ProbeOutcome readProbeCode(const QString& code, const QString& grantedCode) {
  if (code == grantedCode) return ProbeOutcome::Granted;
  if (code == QLatin1String("40014") || code == QLatin1String("40035")) return ProbeOutcome::Denied;
  return ProbeOutcome::NotVerified;
}

ValueList readFuturesBalanceAnswer(const Value& answer) {
  ValueList rows;
  for (const Value& row : dataRows(answer)) {
    if (row.isMap()) rows.push_back(row);
  }
  if (rows.empty()) return {};
  ValueList kept;
  for (const Value& row : rows) {
    if (isFuturesAccountType(row)) kept.push_back(row);
  }
  if (kept.empty()) kept.push_back(rows.front());
  double sum = 0;
  for (const Value& row : kept) sum += firstPositive(row, {"usdtBalance", "usdtEquity", "accountEquity"});
  return {balanceRow(QStringLiteral("USDT"), sum)};
}

ValueList readSpotAssetsAnswer(const Value& answer) {
  const ValueList rows = dataRows(answer);
  if (rows.empty()) return {};
  std::map<QString, double> amounts;
  for (const Value& row : rows) {
    if (!row.isMap()) continue;
    const Value coinValue = firstPresent(row, {"coin", "asset", "currency"});
    const QString coin = valueText(coinValue).trimmed().toUpper();
    if (coin.isEmpty()) continue;
    amounts[coin] += num(row, "available") + num(row, "frozen") + num(row, "locked") + num(row, "limitAvailable");
  }
  if (amounts.empty()) return {balanceRow(QStringLiteral("USDT"), 0.0)};
  std::vector<std::pair<QString, double>> sorted(amounts.begin(), amounts.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  ValueList out;
  for (const auto& [coin, amount] : sorted) out.push_back(balanceRow(coin, amount));
  return out;
}

bool hasWsBalanceField(const Value& row) {
  for (const char* key : {"equity", "accountEquity", "usdtEquity", "available", "frozen", "locked", "balance"}) {
    if (row.contains(QLatin1String(key))) return true;
  }
  return false;
}

double resolveWsBalanceAmount(const Value& row) {
  const double equity = firstPositive(row, {"equity", "accountEquity", "usdtEquity"});
  if (equity > 0) return equity;
  const double held = num(row, "available") + num(row, "frozen") + num(row, "locked");
  if (held > 0) return held;
  return num(row, "balance");
}

std::optional<ValueList> readBalanceMessage(const Value& message) {
  if (!message.isMap()) return std::nullopt;
  const Value arg = message.value(QStringLiteral("arg"));
  if (!arg.isMap() || valueText(arg.value(QStringLiteral("channel"))) != QLatin1String("account")) return std::nullopt;
  const Value data = message.value(QStringLiteral("data"));
  if (!data.isList()) return std::nullopt;
  ValueList out;
  for (const Value& row : data.asList()) {
    if (!row.isMap()) continue;
    const QString coin = valueText(row.value(QStringLiteral("coin"))).toUpper();
    QString asset = valueText(row.value(QStringLiteral("marginCoin"))).toUpper();
    if (asset.isEmpty()) asset = coin;
    if (asset.isEmpty() || !hasWsBalanceField(row)) continue;
    out.push_back(balanceRow(asset, resolveWsBalanceAmount(row)));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace kw::bitget
