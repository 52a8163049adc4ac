#include "jov_view_chart/indicator_settings/indicator_number_text.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

struct NumberCase {
  const char* text;
  std::optional<int> period;
  std::optional<double> real;
};

TEST(IndicatorNumberTextTest, ReadsOnlyPlainDigitsAndPlainDecimals) {
  const NumberCase cases[] = {
      {"14", 14, 14.0},   {" 7 ", 7, 7.0},         {"1e3", {}, {}},     {"0x10", {}, {}},
      {"-3", {}, {}},     {"+3", {}, {}},          {"5000", 5000, 5000.0}, {"5001", 5001, 5001.0},
      {"0", {}, 0.0},     {"", {}, {}},            {"  ", {}, {}},      {"1.5", {}, 1.5},
      {"2.5", {}, 2.5},   {"2.", {}, 2.0},         {".5", {}, 0.5},     {".", {}, {}},
      {"1.2.3", {}, {}},  {"inf", {}, {}},         {"nan", {}, {}},     {"abc", {}, {}},
      {"99999999999", {}, 99999999999.0},          {"1 2", {}, {}},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IndicatorNumberText::period(QString::fromLatin1(c.text)), c.period);
    EXPECT_EQ(IndicatorNumberText::real(QString::fromLatin1(c.text)), c.real);
  }
}

TEST(IndicatorNumberTextTest, RealsShowTheShortestFormWithAFraction) {
  EXPECT_EQ(IndicatorNumberText::formatReal(2), "2.0");
  EXPECT_EQ(IndicatorNumberText::formatReal(0.02), "0.02");
  EXPECT_EQ(IndicatorNumberText::formatReal(0.1 + 0.2), "0.30000000000000004");
}

}  // namespace
}  // namespace kw
