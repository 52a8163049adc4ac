#pragma once

// Rows whose field names share one text per name across the rows, as the
// terminal's rows hold them: the exchanges' mappings name fields with
// literals and the JSON reader keeps one text per key of a payload. A row
// built from an initializer list of C strings makes every name anew for
// each row: thousands of small texts scattered over the heap, which every
// look-up that finds a field compares its name with.
#include "foundation/value.h"

#include <QHash>
#include <QString>

namespace kw::bench {

inline Value withSharedKeys(const Value& row) {
  if (!row.isMap()) return row;
  static QHash<QString, QString> names;
  ValueMap out;
  out.reserve(row.asMap().size());
  for (const auto& [key, value] : row.asMap()) {
    auto name = names.constFind(key);
    if (name == names.constEnd()) name = names.insert(key, key);
    out.emplace(*name, value);
  }
  return Value(std::move(out));
}

template <class Rows>
Rows withSharedKeys(const Rows& rows) {
  Rows out;
  out.reserve(rows.size());
  for (const Value& row : rows) out.push_back(withSharedKeys(row));
  return out;
}

}  // namespace kw::bench
