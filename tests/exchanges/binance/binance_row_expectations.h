#pragma once

#include "foundation/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace kw::test {

// The keys a mapping sets: the exchange's own values compare exactly,
// computed reals to a relative 1e-12, and keys that must stay absent.
struct RowKeys {
  std::vector<std::pair<const char*, Value>> equal;
  std::vector<const char*> absent;
};

inline void expectRowKeys(const Value& row, const RowKeys& keys, const char* name) {
  for (const auto& [key, expected] : keys.equal) {
    const QString name16 = QString::fromLatin1(key);
    ASSERT_TRUE(row.contains(name16)) << name << ": no " << key;
    const Value actual = row.value(name16);
    if (expected.isReal() && actual.isReal()) {
      const double want = expected.toDouble();
      EXPECT_NEAR(actual.toDouble(), want, 1e-12 * std::fmax(1.0, std::fabs(want))) << name << ": " << key;
    } else {
      EXPECT_EQ(actual, expected) << name << ": " << key << " is " << actual.debugString().toStdString();
    }
  }
  for (const char* key : keys.absent) EXPECT_FALSE(row.contains(QString::fromLatin1(key))) << name << ": " << key;
}

}  // namespace kw::test
