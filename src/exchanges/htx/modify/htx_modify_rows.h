#pragma once

#include "common/models/order_rows.h"
#include "foundation/literal_key.h"
#include "foundation/value.h"

#include <QString>

#include <cmath>

// The small row readers the HTX modify paths share.
namespace kw::htx_modify {

inline QString trimmedOf(const Value& row, const char* key) {
  return OrderRows::text(row.value(literalKey(key))).trimmed();
}

// A number that is not finite reads as 0.
inline double numberOf(const Value& row, const char* key) {
  const double value = OrderRows::toDouble(row.value(literalKey(key)));
  return std::isfinite(value) ? value : 0;
}

}  // namespace kw::htx_modify
