#include "pages/main/home/data_list/controller/futures_open_order_fields.h"

#include "common/utils/value_readers.h"
#include "foundation/literal_key.h"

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

bool FuturesOpenOrderFields::isAlgo(const Value& row) { return isTrue(get(row, "isAlgo")) || isTrue(get(row, "isPlan")); }

bool FuturesOpenOrderFields::isProtective(const Value& row) {
  return isTrue(get(row, "reduceOnly")) || isTrue(get(row, "closePosition"));
}

QString FuturesOpenOrderFields::accountKey(const Value& row) { return trimmed(get(row, "accountKey")); }

QString FuturesOpenOrderFields::symbol(const Value& row) { return upper(get(row, "symbol")); }

const Value& FuturesOpenOrderFields::get(const Value& row, const char* literal) { return row.get(literalKey(literal)); }

const Value* FuturesOpenOrderFields::find(const Value& row, const char* literal) { return row.find(literalKey(literal)); }

std::pair<QString, QString> FuturesOpenOrderFields::splitSymbol(const QString& symbol) {
  const QString s = symbol.trimmed().toUpper();
  if (s.isEmpty()) return {};
  for (const char* quote : {"USDT", "USDC", "USD", "BTC", "ETH"}) {
    const QLatin1String q(quote);
    if (s.endsWith(q) && s.size() > q.size()) return {s.left(s.size() - q.size()), QString(q)};
  }
  if (s.size() <= 4) return {s, {}};
  return {s.left(s.size() - 4), s.right(4)};
}

bool FuturesOpenOrderFields::near(double a, double b) { return std::abs(a - b) <= 1e-8; }

}  // namespace kw
