/*
 * Pins the rules for version texts with tables: what normalize accepts and rewrites, what isValid
 * takes, and how compare and isNewerThan order two texts. The table loops name the input on
 * failure, so a new rule needs just a new row. A text that normalize cannot read becomes 0.1.0,
 * and compare treats it as that version too.
 */
#include "blueprint_core/models/blueprint_sem_ver.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

struct NormalizeCase {
  Value input;
  const char* want;
};

TEST(BlueprintSemVerTest, NormalizeGivesCanonicalTextOrTheFallback) {
  // Leading zeros, a lower-case v and outer blanks go, so v01.002.3 gives 1.2.3. An upper-case V
  // or a line break inside the text leads to the fallback.
  const NormalizeCase cases[] = {
      {"v01.002.3", "1.2.3"},
      {" 1.2.3 ", "1.2.3"},
      {"1.2", "0.1.0"},
      {"V1.2.3", "0.1.0"},
      {"1.2.3-beta+exp.sha", "1.2.3-beta+exp.sha"},
      {"1.0.0-a..b", "1.0.0-a..b"},
      {3, "0.1.0"},
      {Value(), "0.1.0"},
      {"", "0.1.0"},
      {"1.2.3\n", "1.2.3"},
      {"1.2.3-x\ny", "0.1.0"},
      {"１.2.3", "0.1.0"},  // full-width digit
      // Beyond 64 bits the digits are kept as they are.
      {"00099999999999999999999.0.1", "99999999999999999999.0.1"},
  };
  for (const NormalizeCase& c : cases) {
    EXPECT_EQ(BlueprintSemVer::normalize(c.input), QString::fromUtf8(c.want)) << c.input.debugString().toStdString();
  }
}

TEST(BlueprintSemVerTest, IsValidTrimsAndRejectsEmptyParts) {
  EXPECT_TRUE(BlueprintSemVer::isValid(" 1.2.3 "));
  EXPECT_TRUE(BlueprintSemVer::isValid("v1.2.3-rc.1+b.7"));
  EXPECT_FALSE(BlueprintSemVer::isValid("1.2.3-"));
  EXPECT_FALSE(BlueprintSemVer::isValid("1.2.3+"));
  EXPECT_FALSE(BlueprintSemVer::isValid("1.2.3-a_b"));
}

struct CompareCase {
  const char* left;
  const char* right;
  int want;
};

TEST(BlueprintSemVerTest, CompareOrdersNumbersThenPrerelease) {
  const CompareCase cases[] = {
      {"1.0.0-alpha", "1.0.0", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha", 1},
      {"1.0.0-alpha.beta", "1.0.0-alpha.1", 1},
      {"1.0.0-rc.10", "1.0.0-rc.9", 1},
      {"1.0.0-Beta", "1.0.0-alpha", -1},
      {"1.0.0+build1", "1.0.0+build2", 0},
      {"not a version", "0.1.0", 0},
      {"v1.2.3", "1.2.3", 0},
      {"1.10.0", "1.9.9", 1},
      {"2.0.0", "10.0.0", -1},
      {"1.0.0-0x1F", "1.0.0-30", 1},  // 0x1F reads as 31
      {"1.0.0--1", "1.0.0-0", -1},    // -1 is numeric
      {"1.0.0-a-", "1.0.0-a0", -1},   // "-" below the digits
      {"1.0.0-a..b", "1.0.0-a.0.b", 1},  // an empty identifier is alphanumeric
      {"1.0.0-99999999999999999999", "1.0.0-1", 1},  // too big for a number: alphanumeric
      {"100000000000000000000.0.0", "99999999999999999999.0.0", 1},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(BlueprintSemVer::compare(c.left, c.right), c.want) << c.left << " vs " << c.right;
    // Swapping the sides must flip the sign: -1 turns into 1 and 0 stays 0. An ordering that
    // favours one side fails here.
    EXPECT_EQ(BlueprintSemVer::compare(c.right, c.left), -c.want) << c.right << " vs " << c.left;
  }
  EXPECT_TRUE(BlueprintSemVer::isNewerThan("1.10.0", "1.9.9"));
  // The check is strict, so equal versions are not newer.
  EXPECT_FALSE(BlueprintSemVer::isNewerThan("1.0.0", "1.0.0"));
}

}  // namespace
}  // namespace kw
