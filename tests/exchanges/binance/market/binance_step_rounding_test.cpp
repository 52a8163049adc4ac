#include "exchanges/binance/market/binance_step_rounding.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace kw {
namespace {

using namespace binance;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(BinanceStepRounding, FloorAndCeilToStep) {
  struct Case {
    double value, step, floor, ceil;
  };
  const Case cases[] = {
      {1.23456, 0.001, 1.234, 1.235},
      {1.2341, 0.001, 1.234, 1.235},
      {0.30000000000000004, 0.1, 0.3, 0.3},  // noise stays on the multiple
      {0.3, 0.1, 0.3, 0.3},
      {0.0101, 0.01, 0.01, 0.02},
      {0.0123456, 0.001, 0.012, 0.013},
      {2.675, 0.01, 2.67, 2.68},
      {2.67, 0.01, 2.67, 2.67},  // 267 x 0.01 is a hair below 2.67
      {0.0009, 0.001, 0.0, 0.001},
      {0.123456789, 1e-8, 0.12345678, 0.12345679},
      {0.00000003, 1e-8, 0.00000003, 0.00000003},
      {65432.1, 0.1, 65432.1, 65432.1},
      {17.0, 5.0, 15.0, 20.0},
      {-0.5, 0.1, 0.0, 0.0},  // never below zero
      {1.23456, 0.0, 1.23456, 1.23456},
      {1.23456, -0.01, 1.23456, 1.23456},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " step " << c.step);
    EXPECT_DOUBLE_EQ(floorToStep(c.value, c.step), c.floor);
    EXPECT_DOUBLE_EQ(ceilToStep(c.value, c.step), c.ceil);
  }
}

TEST(BinanceStepRounding, DecimalsTruncationAndText) {
  struct Step {
    double step;
    int decimals;
  };
  for (const Step& c : {Step{0.001, 3}, Step{1.0, 0}, Step{10.0, 0}, Step{0.5, 1}, Step{1e-8, 8}, Step{0.1, 1},
                        Step{0.00025, 5}}) {
    EXPECT_EQ(decimalsFromStep(c.step), c.decimals) << c.step;
  }

  struct Cut {
    int decimals;
    double value, out;
  };
  for (const Cut& c : {Cut{4, 1.234567, 1.2345}, Cut{4, -1.234567, -1.2345}, Cut{2, 0.29, 0.29}, Cut{4, 0.29, 0.29},
                       Cut{8, 0.1, 0.1}, Cut{0, 9.99, 9.0}, Cut{-1, 1.25, 1.25}}) {
    EXPECT_DOUBLE_EQ(truncateDecimals(c.decimals, c.value), c.out) << c.value << " to " << c.decimals;
  }
  EXPECT_TRUE(std::isnan(truncateDecimals(4, kNaN)));
  EXPECT_EQ(truncateDecimals(4, kInf), kInf);

  struct Text {
    double value;
    const char* fmt;
  };
  for (const Text& c : {Text{0.1, "0.1"}, Text{100.0, "100"}, Text{0.0000001, "0.0000001"}, Text{0.0, "0"},
                        Text{-0.0, "0"}, Text{65432.1, "65432.1"}, Text{1.5, "1.5"}, Text{1e-8, "0.00000001"},
                        Text{1e-13, "0"}, Text{kInf, ""}, Text{kNaN, ""}}) {
    EXPECT_EQ(fmtNum(c.value), QString::fromLatin1(c.fmt)) << c.value;
  }

  // The text of a rounded number carries the step's decimals, never noise.
  EXPECT_EQ(decimalText(65432.1, 1), QStringLiteral("65432.1"));
  EXPECT_EQ(decimalText(0.30000000000000004, 1), QStringLiteral("0.3"));
  EXPECT_EQ(decimalText(2.0, 3), QStringLiteral("2"));
  EXPECT_EQ(decimalText(0.00000003, 8), QStringLiteral("0.00000003"));
  EXPECT_EQ(decimalText(kInf, 2), QString());
}

TEST(BinanceStepRounding, PricesToTickRefuseNonFinite) {
  struct Case {
    std::optional<double> tick;
    double price;
    std::optional<double> out;
  };
  const Case cases[] = {
      {0.01, 2.675, 2.67},
      {0.1, 0.30000000000000004, 0.3},
      {std::nullopt, 1.234567, 1.2345},
      {0.01, 0.0, 0.0},
      {0.01, -3.0, -3.0},
      {0.01, kInf, std::nullopt},
      {0.01, -kInf, std::nullopt},
      {std::nullopt, kNaN, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.price);
    const std::optional<double> out = quantizePriceToTick(c.tick, c.price);
    ASSERT_EQ(out.has_value(), c.out.has_value());
    if (out) {
      EXPECT_DOUBLE_EQ(*out, *c.out);
    }
  }
}

}  // namespace
}  // namespace kw
