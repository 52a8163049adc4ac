#include "pages/main/home/data_list/controller/futures_open_order_fields.h"

#include "common/utils/value_readers.h"

#include <cmath>
#include <memory>
#include <unordered_map>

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

namespace {

const Key& keyOf(const char* literal) {
  thread_local std::unordered_map<const char*, std::unique_ptr<Key>> keys;
  std::unique_ptr<Key>& key = keys[literal];
  if (!key) key = std::make_unique<Key>(literal);
  return *key;
}

}  // namespace

const Value& FuturesOpenOrderFields::get(const Value& row, const char* literal) { return row.get(keyOf(literal)); }

const Value* FuturesOpenOrderFields::find(const Value& row, const char* literal) { return row.find(keyOf(literal)); }

bool FuturesOpenOrderFields::near(double a, double b) { return std::abs(a - b) <= 1e-8; }

}  // namespace kw
