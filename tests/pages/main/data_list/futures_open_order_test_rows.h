#pragma once

#include "foundation/value.h"

#include <QStringList>

#include <initializer_list>
#include <string>
#include <utility>

namespace kw::test {

inline Value orderRow(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

inline Value rowList(std::initializer_list<Value> rows) { return Value(ValueList(rows)); }

// Joined, so that a failed comparison prints readable text.
inline std::string joined(const QStringList& ids) { return ids.join(u',').toStdString(); }

}  // namespace kw::test
