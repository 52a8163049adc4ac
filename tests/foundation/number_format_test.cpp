/*
 * Pins how integers and reals are read from text and written back, including the edges of their
 * ranges. Most tests walk a table of inputs and expected results, with a trace naming the row that
 * failed. Two go further: one compares the decimal parser with std::from_chars over seeded random
 * texts, the other formats doubles and parses them back. Reals that are parsed are mostly compared
 * by their bits rather than by value.
 */
#include "foundation/number_format.h"

#include <gtest/gtest.h>

#include <QString>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace kw::num {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Comparing with == would let 0.0 pass for -0.0, which differ only in the sign bit.
std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

TEST(NumberFormatTest, TryParseIntAcceptsWholeDecimalAndHexTextOnly) {
  struct Case {
    const char16_t* text;
    std::optional<qint64> want;
  };
  // Leading zeros do not mean octal, so "007" is 7. The smallest value has a magnitude one larger
  // than the greatest, so "-0x8000000000000000" is accepted while the same digits without the
  // minus are refused; the sign has to be known before the range is judged.
  const Case cases[] = {
      {u"0", 0},
      {u"42", 42},
      {u"-42", -42},
      {u"+7", 7},
      {u"  12  ", 12},
      {u"\t-3\n", -3},
      {u"\u00a012\u3000", 12},
      {u"0x10", 16},
      {u"0XfF", 255},
      {u"-0x10", -16},
      {u"007", 7},
      {u"9223372036854775807", std::numeric_limits<qint64>::max()},
      {u"-9223372036854775808", std::numeric_limits<qint64>::min()},
      {u"0x7fffffffffffffff", std::numeric_limits<qint64>::max()},
      {u"-0x8000000000000000", std::numeric_limits<qint64>::min()},
      {u"", std::nullopt},
      {u"   ", std::nullopt},
      {u"+", std::nullopt},
      {u"-", std::nullopt},
      {u"0x", std::nullopt},
      {u"12abc", std::nullopt},
      {u"1.0", std::nullopt},
      {u"1e3", std::nullopt},
      {u"1 2", std::nullopt},
      {u"--1", std::nullopt},
      {u"0x1g", std::nullopt},
      {u"\u0661\u0662", std::nullopt},  // digits of another script
      {u"9223372036854775808", std::nullopt},
      {u"-9223372036854775809", std::nullopt},
      {u"0x8000000000000000", std::nullopt},
      {u"99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    EXPECT_EQ(tryParseInt(QStringView(c.text)), c.want);
  }
}

TEST(NumberFormatTest, TryParseDoubleAcceptsTheRuntimeGrammar) {
  struct Case {
    const char16_t* text;
    double want;
  };
  // Unlike with integers, a value out of range is not refused: 1e400 becomes infinity and 1e-400
  // becomes zero. Digits may be missing on one side of the point, as in ".5" and "5.".
  const Case accepted[] = {
      {u"1", 1.0},          {u"-1.5", -1.5},         {u".5", 0.5},           {u"5.", 5.0},
      {u"1e5", 1e5},        {u"1E-5", 1e-5},         {u"+2", 2.0},           {u"-1.e3", -1000.0},
      {u"+.12e-9", .12e-9}, {u" 3.14 \u00a0", 3.14}, {u"Infinity", kInf},    {u"-Infinity", -kInf},
      {u"+Infinity", kInf}, {u"1e400", kInf},        {u"-1e400", -kInf},     {u"1e-400", 0.0},
      {u"0.1", 0.1},        {u"5e-324", 5e-324},     {u"007.5", 7.5},        {u"1e+2", 100.0},
  };
  for (const Case& c : accepted) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    const auto got = tryParseDouble(QStringView(c.text));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(bits(*got), bits(c.want));
  }
  // Kept out of the table because NaN has many bit patterns; only being NaN is required.
  for (const char16_t* text : {u"NaN", u"-NaN", u" NaN "}) {
    const auto got = tryParseDouble(QStringView(text));
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(std::isnan(*got));
  }
  // The sign must survive when the value is zero, and also when it is too small to hold and
  // shrinks to zero.
  EXPECT_TRUE(std::signbit(*tryParseDouble(u"-0")));
  EXPECT_TRUE(std::signbit(*tryParseDouble(u"-1e-400")));

  // Near misses of the accepted forms: a point with no digits, an exponent with none, doubled
  // signs, names in the wrong case. Hex is refused here although tryParseInt takes it.
  const char16_t* rejected[] = {u"",    u" ",   u"1.2.3", u"1,5", u"12abc",    u"0x10", u".",    u"e5",
                                u"1e",  u"1e+", u"--1",   u"+-1", u"-+1",      u"inf",  u"nan",  u"infinity",
                                u"1 2", u"+",   u"-",     u"1e5x", u"Infinityx", u"\u0661", u"1\u00e9"};
  for (const char16_t* text : rejected) {
    SCOPED_TRACE(QString::fromUtf16(text).toStdString());
    EXPECT_FALSE(tryParseDouble(QStringView(text)).has_value());
  }
}

TEST(NumberFormatTest, ParsesRealsToTheNearestDouble) {
  // Values at the edges of the range, and texts a naive parser rounds wrongly.
  struct Case {
    const char* text;
    std::uint64_t want;
  };
  // The two long texts differ in their last digit. The first is exactly 1 + 2^-53, halfway between
  // 1 and the next double, and goes to the even one, 1. The second lies just above halfway and
  // must round up. A parser that cuts off digits after the first twenty or so would read both
  // alike.
  const Case cases[] = {
      {"2.2250738585072011e-308", 0x000fffffffffffffu},  // largest subnormal
      {"2.2250738585072014e-308", 0x0010000000000000u},  // smallest normal
      {"2.4703282292062328e-324", 0x0000000000000001u},  // just above half the smallest subnormal
      {"2.4703282292062327e-324", 0x0000000000000000u},  // just below: zero
      {"1.7976931348623157e308", 0x7fefffffffffffffu},
      {"1.7976931348623159e308", 0x7ff0000000000000u},  // rounds past the largest: infinity
      {"1.00000000000000011102230246251565404236316680908203125", 0x3ff0000000000000u},  // tie to even
      {"1.00000000000000011102230246251565404236316680908203126", 0x3ff0000000000001u},
      {"5.8339553793802237e+23", bits(5.8339553793802237e+23)},
      {"1.3927926388013963e-143", bits(1.3927926388013963e-143)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = parseDecimalAscii(c.text);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(bits(*got), c.want);
  }
  // This parser is stricter than tryParseDouble, which accepts a leading plus and surrounding
  // spaces.
  EXPECT_FALSE(parseDecimalAscii("+1").has_value());
  EXPECT_FALSE(parseDecimalAscii("inf").has_value());
  EXPECT_FALSE(parseDecimalAscii(" 1").has_value());
}

// Short decimals take a quicker road than long ones; both must land on the
// double from_chars finds, at the edges of that road (2^53, 10^22) and
// across a seeded spread of prices, sizes and exponents.
TEST(NumberFormatTest, ShortAndLongDecimalsReadAsFromChars) {
  // A failed ASSERT leaves only this lambda, so the remaining texts are still tried. The texts
  // must stay within the range of double, as from_chars reports an error outside it.
  const auto expectAsFromChars = [](const std::string& text) {
    SCOPED_TRACE(text);
    double want = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), want);
    ASSERT_EQ(r.ec, std::errc());
    const auto got = parseDecimalAscii(text);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(bits(*got), bits(want));
  };
  // 2^53 is 9007199254740992; one more has no double of its own and rounds back to it. 1e22 is the
  // last power of ten that a double holds exactly, 1e23 the first it does not. The padded zeros
  // add length without adding value.
  for (const char* text : {"9007199254740992", "9007199254740993", "9007199254740993e-3", "900719925474099.3",
                           "1e22", "1e23", "1e-22", "1e-23", "123e20", "4.5e-21", "-0", "-0.000", "-0e5",
                           "0.1", "37000.10", "0.00000001", "00000000000000000000001.5", "3.0e0",
                           "1.000000000000000000000"}) {
    expectAsFromChars(text);
  }
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    // Shifting by 0 to 63 bits spreads the lengths, from about twenty digits down to one;
    // unshifted numbers would nearly all be long.
    std::string digits = std::to_string(random() >> (random() % 64));
    // The position may equal the length, which means no point at all. Position 0 gives ".57",
    // which the next lines turn into "0.57".
    const std::size_t point = random() % (digits.size() + 1);
    if (point < digits.size()) digits.insert(point, ".");
    if (digits.front() == '.') digits.insert(0, "0");
    if (digits.back() == '.') digits.push_back('0');
    // About a third of the texts get an exponent from -30 to 29. The cast comes before the
    // subtraction, since in unsigned arithmetic anything below 30 would wrap round.
    if (random() % 3 == 0) digits += "e" + std::to_string(static_cast<int>(random() % 60) - 30);
    expectAsFromChars((random() % 2 ? "-" : "") + digits);
  }
}

TEST(NumberFormatTest, FormatDoubleWritesTheRuntimeForm) {
  struct Case {
    double value;
    const char* want;
  };
  // Plain digits run from 1e-6 up to just below 1e21, padded with zeros where needed; outside that
  // an exponent is used. The digits are the fewest that read back to the same double, so 0.1 stays
  // short while 0.1 + 0.2 needs seventeen. The literal 9007199254740993.0 is already ...992 once
  // it is a double.
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-2.5, "-2.5"},
      {12.5, "12.5"},
      {100.0, "100.0"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123.456, "123.456"},
      {1e20, "100000000000000000000.0"},
      {1.2345678901234568e20, "123456789012345680000.0"},
      {9.999999999999999e20, "999999999999999900000.0"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {-1e21, "-1e+21"},
      {1e-6, "0.000001"},
      {1.5e-6, "0.0000015"},
      {0.000123, "0.000123"},
      {9.99e-7, "9.99e-7"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {9007199254740993.0, "9007199254740992.0"},
      {kNaN, "NaN"},
      {kInf, "Infinity"},
      {-kInf, "-Infinity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(formatDouble(c.value), QString::fromLatin1(c.want));
  }
}

TEST(NumberFormatTest, FormattedRealsReadBackBitExact) {
  // Covers subnormals, both ends of the normal range and values that need many digits. A failure
  // can lie in the formatter or in the parser, as both take part.
  const double values[] = {0.1, 1e-7, 5e-324, 1.7976931348623157e308, 2.2250738585072014e-308,
                           2.2250738585072011e-308, 5.8339553793802237e+23, 1.0 / 3.0, -123456.789e-300};
  for (double v : values) {
    const QString text = formatDouble(v);
    SCOPED_TRACE(text.toStdString());
    const auto back = tryParseDouble(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(bits(*back), bits(v));
  }
}

TEST(NumberFormatTest, ToStringAsFixedRoundsTheExactValueWithTiesAwayFromZero) {
  struct Case {
    double value;
    int digits;
    const char* want;
  };
  // Rounding goes by the value the double holds, not by its short text. 0.125 is held exactly, so
  // it is a true tie and goes away from zero to 0.13; 1.005 is held slightly low and gives 1.00.
  // From 1e21 on, the digit count is ignored and the exponent form is written. A negative value
  // that rounds to zero keeps its minus.
  const Case cases[] = {
      {0.125, 2, "0.13"},  // exact tie: printf would give 0.12
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.5, 0, "1"},
      {1.5, 0, "2"},
      {0.25, 1, "0.3"},
      {9.5, 0, "10"},
      {99.5, 0, "100"},
      {2251799813685248.5, 0, "2251799813685249"},
      {562949953421312.125, 2, "562949953421312.13"},  // tie where the next double is a whole step away
      {1.005, 2, "1.00"},  // 1.00499999999999989...
      {2.675, 2, "2.67"},
      {0.35, 1, "0.3"},
      {0.05, 1, "0.1"},  // 0.05000000000000000277...
      {5.25, 0, "5"},
      {1.0, 3, "1.000"},
      {4321.12345678, 3, "4321.123"},
      {4321.12345678, 5, "4321.12346"},
      {123456789012345.0, 3, "123456789012345.000"},
      {1e16, 4, "10000000000000000.0000"},
      {0.1, 20, "0.10000000000000000555"},
      {0.0, 2, "0.00"},
      {-0.0, 2, "-0.00"},
      {-0.001, 2, "-0.00"},
      {-1.005, 2, "-1.00"},
      {1e21, 2, "1e+21"},
      {-1.5e22, 3, "-1.5e+22"},
      {kNaN, 2, "NaN"},
      {kInf, 2, "Infinity"},
      {-kInf, 0, "-Infinity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(toStringAsFixed(c.value, c.digits), QString::fromLatin1(c.want));
  }
}

TEST(NumberFormatTest, FormatIntIsPlainDecimal) {
  EXPECT_EQ(formatInt(0), u"0");
  EXPECT_EQ(formatInt(-42), u"-42");
  // The smallest value has no positive counterpart in qint64, so a formatter that negates first
  // would overflow on it.
  EXPECT_EQ(formatInt(std::numeric_limits<qint64>::min()), u"-9223372036854775808");
}

}  // namespace
}  // namespace kw::num
