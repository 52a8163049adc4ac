#pragma once

// One value against another, to the bit: whether writing one over the other
// would change anything.

#include "foundation/value.h"

#include <QString>

#include <bit>

namespace kw {

// Whether `a` and `b` are the same value to the bit: the same kind; truth
// values and integers by value, reals by their bits (0.0 and -0.0 differ, a
// NaN's payload counts), texts by content, and containers only when they
// are the very same one. A write of `b` over `a` would change nothing.
inline bool sameValueBits(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::null:
      return true;
    case Value::Kind::boolean:
      return a.toBool() == b.toBool();
    case Value::Kind::integer:
      return a.toInt() == b.toInt();
    case Value::Kind::real:
      return std::bit_cast<quint64>(a.toDouble()) == std::bit_cast<quint64>(b.toDouble());
    case Value::Kind::string: {
      const QString& x = a.stringRef();
      const QString& y = b.stringRef();
      return x.size() == y.size() && (x.constData() == y.constData() || x == y);
    }
    default:
      return a.sameRef(b);
  }
}

}  // namespace kw
