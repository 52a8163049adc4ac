#include "exchanges/okx/account/okx_account_readers.h"

#include "common/utils/value_readers.h"

namespace kw::okx {

namespace {

using value_readers::valueText;

bool isOkAnswer(const Value& answer) {
  return answer.isMap() && valueText(answer.value(QStringLiteral("code"))) == QLatin1String("0");
}

// The first item of "data" when it is a map.
std::optional<Value> firstDataItem(const Value& answer) {
  const Value data = answer.value(QStringLiteral("data"));
  if (!data.isList() || data.asList().empty() || !data.asList().front().isMap()) return std::nullopt;
  return data.asList().front();
}

ValueList rowsOf(const Value& items) {
  ValueList rows;
  if (!items.isList()) return rows;
  for (const Value& item : items.asList()) {
    if (std::optional<Value> row = balanceRowOf(item)) rows.push_back(std::move(*row));
  }
  return rows;
}

}  // namespace

std::optional<Value> balanceRowOf(const Value& item) {
  if (!item.isMap()) return std::nullopt;
  const QString asset = valueText(item.value(QStringLiteral("ccy"))).trimmed().toUpper();
  if (asset.isEmpty()) return std::nullopt;
  double amount = 0;
  for (const char* field : {"eq", "cashBal", "availBal", "availEq"}) {
    if (const std::optional<double> number = value_readers::toDouble(item.value(QLatin1String(field)))) {
      amount = *number;
      break;
    }
  }
  return Value::object({{QStringLiteral("asset"), asset}, {QStringLiteral("amount"), amount}});
}

ValueList readBalanceAnswer(const Value& answer) {
  if (!isOkAnswer(answer)) return {};
  const std::optional<Value> first = firstDataItem(answer);
  if (!first) return {};
  return rowsOf(first->value(QStringLiteral("details")));
}

std::optional<ValueList> readBalanceMessage(const Value& message) {
  if (!message.isMap()) return std::nullopt;
  const QString channel = valueText(message.value(QStringLiteral("arg")).value(QStringLiteral("channel")));
  if (channel != QLatin1String("account") && channel != QLatin1String("balance_and_position")) return std::nullopt;
  const std::optional<Value> first = firstDataItem(message);
  if (!first) return std::nullopt;
  for (const char* list : {"details", "balData"}) {
    const Value items = first->value(QLatin1String(list));
    if (items.isList()) return rowsOf(items);
  }
  return std::nullopt;
}

std::optional<KeyRights> readKeyRights(const Value& answer) {
  if (!isOkAnswer(answer)) return std::nullopt;
  const std::optional<Value> first = firstDataItem(answer);
  if (!first) return std::nullopt;
  const Value perm = first->value(QStringLiteral("perm"));
  if (!perm.isString()) return std::nullopt;
  KeyRights rights;
  bool named = false;
  for (const QString& part : perm.stringRef().split(u',')) {
    const QString right = part.trimmed().toLower();
    if (right == QLatin1String("trade")) rights.trade = true;
    if (right == QLatin1String("withdraw")) rights.withdraw = true;
    named = named || right == QLatin1String("read_only") || right == QLatin1String("trade") ||
            right == QLatin1String("withdraw");
  }
  if (!named) return std::nullopt;
  return rights;
}

std::optional<double> readMaxAvailSize(const Value& answer, bool buy) {
  if (!isOkAnswer(answer)) return std::nullopt;
  const std::optional<Value> first = firstDataItem(answer);
  if (!first) return std::nullopt;
  const QString text =
      valueText(first->value(buy ? QStringLiteral("availBuy") : QStringLiteral("availSell"))).trimmed();
  if (text.isEmpty()) return std::nullopt;
  return value_readers::toDouble(Value(text));
}

}  // namespace kw::okx
