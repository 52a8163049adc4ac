#include "pages/main/main_page_size_guard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace kw {
namespace {

TEST(MainPageSizeGuardTest, RawSizesDropWhatCannotBeLaidOut) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    QSizeF constraints;
    QSizeF raw;
  };
  const Case cases[] = {{{1330, 748}, {1330, 748}}, {{inf, 600}, {0, 600}}, {{800, nan}, {800, 0}},
                        {{-5, 300}, {0, 300}},      {{-0.0, 10}, {0, 10}},  {{-inf, -inf}, {0, 0}}};
  for (const Case& c : cases) {
    const QSizeF raw = MainPageSizeGuard::resolveRawContentSize(c.constraints);
    EXPECT_EQ(raw, c.raw) << c.constraints.width() << "x" << c.constraints.height();
    EXPECT_FALSE(std::signbit(raw.width()));
  }
}

// Each case starts from a guard that last laid out at `stable` (none: a new
// page) and is given `size`.
TEST(MainPageSizeGuardTest, ShrinksAreTransientOnlyWhenSmallAndSharp) {
  struct Case {
    const char* name;
    std::optional<QSizeF> stable;
    QSizeF size;
    bool transient;
    QSizeF effective;
    std::optional<QSizeF> stableAfter;
  };
  const QSizeF big(1600, 900);
  const Case cases[] = {
      {"minimise to a corner", big, {400, 300}, true, big, big},
      {"too short", big, {700, 200}, true, big, big},
      {"small but kept 45 %", QSizeF(500, 300), {300, 200}, false, {300, 200}, QSizeF(300, 200)},
      {"at least 480 x 220 is never transient", big, {500, 250}, false, {500, 250}, QSizeF(500, 250)},
      {"first small size becomes stable", std::nullopt, {300, 200}, false, {300, 200}, QSizeF(300, 200)},
      {"zero width", big, {0, 500}, true, big, big},
      {"zero width without a stable size", std::nullopt, {0, 500}, true, {0, 500}, std::nullopt},
  };
  for (const Case& c : cases) {
    MainPageSizeGuard guard;
    if (c.stable) guard.resolveEffectiveContentSize(*c.stable);
    EXPECT_EQ(guard.isTransientMinimizeSize(c.size), c.transient) << c.name;
    EXPECT_EQ(guard.resolveEffectiveContentSize(c.size), c.effective) << c.name;
    EXPECT_EQ(guard.stableSize(), c.stableAfter) << c.name;
  }
}

}  // namespace
}  // namespace kw
