#pragma once

#include "foundation/value.h"

#include <initializer_list>
#include <utility>

namespace kw::test {

inline Value orderRow(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

inline Value rowList(std::initializer_list<Value> rows) { return Value(ValueList(rows)); }

}  // namespace kw::test
