#include "pages/main/home/data_list/controller/futures_open_order_fields.h"

#include "common/utils/value_readers.h"

#include <cmath>

namespace kw {

double FuturesOpenOrderFields::num(const Value& value) { return value_readers::asDouble(value); }

bool FuturesOpenOrderFields::truthy(const Value& value) {
  if (value.isBool()) return value.toBool();
  if (value.isNumber()) return value.toDouble() != 0.0;
  const QString t = text(value).trimmed().toLower();
  return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes");
}

QString FuturesOpenOrderFields::text(const Value& value) { return value_readers::valueText(value); }

bool FuturesOpenOrderFields::isAlgo(const Value& row) { return isTrue(row.get(QStringLiteral("isAlgo"))) || isTrue(row.get(QStringLiteral("isPlan"))); }

bool FuturesOpenOrderFields::isProtective(const Value& row) {
  return isTrue(row.get(QStringLiteral("reduceOnly"))) || isTrue(row.get(QStringLiteral("closePosition")));
}

QString FuturesOpenOrderFields::accountKey(const Value& row) { return trimmed(row.get(QStringLiteral("accountKey"))); }

QString FuturesOpenOrderFields::symbol(const Value& row) { return upper(row.get(QStringLiteral("symbol"))); }

bool FuturesOpenOrderFields::near(double a, double b) { return std::abs(a - b) <= 1e-8; }

}  // namespace kw
