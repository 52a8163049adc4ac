#pragma once

#include "foundation/value.h"

#include <QStringList>

#include <initializer_list>

namespace kw::exchange_shared {

// The first of the keys whose value is present and not none; none when no
// key holds one (or the value is no map). Exchanges name one field in
// several ways across their endpoints.
Value firstPresent(const Value& map, std::initializer_list<const char*> keys);
// The value under one key; none when absent or the value is no map.
Value fieldOf(const Value& map, const char* key);
// A field name (a string literal) as a key hashed once per thread: row
// mappers read dozens of fields a row.
const Key& fieldKey(const char* name);
// The same over keys hashed once, read in place: the row mappers' form.
const Value& firstPresentRef(const Value& map, std::initializer_list<const Key*> keys);
// The ids of a text that lists them apart by commas or white space (ASCII),
// empty pieces left out: "1,2 3" gives 1, 2 and 3.
QStringList splitIdList(const QString& text);

}  // namespace kw::exchange_shared
