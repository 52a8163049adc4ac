#pragma once

#include "common/utils/value_readers.h"
#include "foundation/literal_key.h"
#include "foundation/value.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"

#include <QString>

#include <cmath>
#include <initializer_list>

namespace kw::spot_fields {

// How the spot readers read a neutral row: field names are literals (their
// keys made once), texts trimmed, numbers by the panel's reader.
inline const Value& field(const Value& row, const char* name) { return row.get(literalKey(name)); }
inline QString textOf(const Value& value) { return value_readers::valueText(value).trimmed(); }
inline QString text(const Value& row, const char* name) { return textOf(field(row, name)); }
inline double numberOf(const Value& value) { return HomeDataListController::asNum(value); }
inline double number(const Value& row, const char* name) { return numberOf(field(row, name)); }

// A number truncated towards zero; 0 for what no integer holds.
inline qint64 truncated(double v) {
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) return 0;
  return static_cast<qint64>(std::trunc(v));
}

// The value under the first key the row holds; none when it holds none.
inline const Value* findFirstPresent(const Value& row, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (const Value& v = field(row, name); !v.isNull()) return &v;
  }
  return nullptr;
}

// The value as it is, "" when absent.
inline Value orEmpty(const Value& value) { return value.isNull() ? Value(QString()) : value; }

// Upper-cased, with every character outside A-Z and 0-9 left out.
inline QString cleanSymbol(const QString& symbol) {
  const QString upper = symbol.toUpper();
  QString out;
  out.reserve(upper.size());
  for (const QChar c : upper) {
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) out.append(c);
  }
  return out;
}

// An amount followed by its unit, unless the unit is empty or "--".
inline QString withUnit(const QString& amount, const QString& unit) {
  if (unit.isEmpty() || unit == QLatin1String("--")) return amount;
  return amount + u' ' + unit;
}

}  // namespace kw::spot_fields
