#include "exchanges/bybit/futures/bybit_value_readers.h"

#include "common/utils/value_readers.h"
#include "foundation/literal_key.h"

#include <cmath>

namespace kw::bybit {

bool isOkResponse(const Value& answer) {
  const Value code = answer.value(QStringLiteral("retCode"));
  if (code.isNumber()) return code.toDouble() == 0;
  return code.isString() && code.stringRef() == QLatin1String("0");
}

QString resolveApiError(const Value& answer) {
  for (const char* key : {"retMsg", "msg"}) {
    const Value message = answer.value(literalKey(key));
    if (!message.isNull()) return value_readers::valueText(message);
  }
  return QStringLiteral("Bybit API error");
}

double toDouble(const Value& value) {
  if (!value.isNumber() && !value.isString()) return 0;
  const double number = value_readers::asDouble(value);
  return std::isfinite(number) ? number : 0;
}

qint64 toInt(const Value& value) {
  if (!value.isNumber() && !value.isString()) return 0;
  return value_readers::toInt(value).value_or(0);
}

QStringList asStringList(const Value& value) {
  QStringList out;
  if (!value.isList()) return out;
  for (const Value& element : value.asList())
    if (element.isString()) out.append(element.stringRef());
  return out;
}

bool hasAnyPermission(const QStringList& granted, const QStringList& wanted) {
  for (const QString& entry : granted)
    if (wanted.contains(entry)) return true;
  return false;
}

bool hasWalletArg(const Value& args) {
  const QString wallet = QStringLiteral("wallet");
  if (args.isString()) return args.stringRef().trimmed() == wallet;
  if (!args.isList()) return false;
  for (const Value& element : args.asList())
    if (!element.isNull() && value_readers::valueText(element) == wallet) return true;
  return false;
}

}  // namespace kw::bybit
