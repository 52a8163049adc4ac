// Numbers read from payload values.
#include "blueprint_app/services/blueprint_runtime_payload_search.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kw {
namespace {

using Search = BlueprintRuntimePayloadSearch;

// Texts read the way QString::toDouble reads them, 0 for what it refuses.
TEST(PayloadSearchNumberTest, TextsReadAsTheirDoubleText) {
  for (const char* text :
       {"0.500", "-12.25", " 7.1 ", "007.5", "-0", "0.1", "123456789012345678901234", "1234567890123456789012345",
        "0.00000000000000000000001", "1e3", "+1.5", "5.", ".5", "-.5", "1-2", "1..2", "--1", "-", ".", "", " ",
        "1,5", "0x10", "inf", "-nan", "1 2", "12abc", "99.99999999999999999999", "٣"}) {
    const QString qt = QString::fromUtf8(text);
    bool ok = false;
    const double expected = qt.trimmed().toDouble(&ok);
    const double read = Search::toDouble(Value(qt));
    SCOPED_TRACE(text);
    if (!ok) {
      EXPECT_EQ(read, 0.0);
    } else {
      EXPECT_EQ(read, expected);
      EXPECT_EQ(std::signbit(read), std::signbit(expected));
    }
  }
  EXPECT_EQ(Search::toDouble(Value(2.5)), 2.5);
  EXPECT_EQ(Search::toDouble(Value()), 0.0);
}

}  // namespace
}  // namespace kw
