#include "kit/components/chart/depth/depth_chart_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw::detail {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<DepthPoint> priced(std::initializer_list<double> prices) {
  std::vector<DepthPoint> side;
  for (double p : prices) side.push_back({p, 1, double(side.size() + 1)});
  return side;
}

std::vector<DepthPoint> sized(std::initializer_list<double> quantities) {
  std::vector<DepthPoint> side;
  for (double q : quantities) side.push_back({100, q, q});
  return side;
}

TEST(DepthChartNumbersTest, CountsTheDecimalsOfTheShortestTextWithinTheirBounds) {
  struct Case {
    int max;
    double x;
    int decimals;
  };
  for (const Case& c : {
           Case{12, 43250.5, 1}, Case{12, 43250.25, 2}, Case{12, 0.00012345, 8},
           Case{12, 1.5e-7, 8},  // exponent text: mantissa digits minus the exponent
           Case{12, 1e-7, 7}, Case{12, 1e21, 0}, Case{12, 1.5e22, 0},
           Case{12, 100, 0},  // a whole value has no decimals
           Case{12, -0.125, 3}, Case{2, 0.125, 2}, Case{12, 0.1 + 0.2, 12}, Case{8, 1e-12, 8},
           Case{12, 0, 0}, Case{12, kNaN, 0}, Case{12, kInf, 0}, Case{12, -kInf, 0},
       }) {
    EXPECT_EQ(DepthChartNumbers::decimalPlacesForValue(c.max, c.x), c.decimals) << c.x << " within " << c.max;
  }
  struct Significant {
    double x;
    int decimals;
  };
  for (const Significant& c : {Significant{1234.5, 0}, Significant{12.3, 2}, Significant{0.05, 5},
                               Significant{1, 3}, Significant{1e-9, 8}, Significant{1e7, 0}, Significant{0, 0},
                               Significant{-3, 0}, Significant{kNaN, 0}, Significant{kInf, 0}}) {
    EXPECT_EQ(DepthChartNumbers::decimalsForSignificantDigits(c.x), c.decimals) << c.x;
  }
}

TEST(DepthChartNumbersTest, InfersThePriceAndAxisDecimalsWithinTheirBounds) {
  std::vector<DepthPoint> many = priced({});
  for (int i = 0; i < DepthChartNumbers::kInferredLevels; ++i) many.push_back({double(40000 + i), 1, double(i + 1)});
  many.push_back({0.00012345, 1, 200});  // past the levels read
  struct Case {
    const char* what;
    std::vector<DepthPoint> bids;
    std::vector<DepthPoint> asks;
    int decimals;
  };
  for (const Case& c : {
           Case{"no levels", {}, {}, 2},
           Case{"whole prices", priced({43250, 43249}), {}, 2},
           Case{"halves and quarters", priced({43250.5}), priced({43250.25}), 2},
           Case{"a fine ask", priced({43250.5}), priced({0.00012345}), 8},
           Case{"finer than twelve", {}, priced({1.0000000000001}), 12},
           Case{"the 121st level is not read", many, {}, 2},
           Case{"prices that are no number", priced({kNaN, kInf}), {}, 2},
       }) {
    EXPECT_EQ(DepthChartNumbers::inferPriceDecimals(c.bids, c.asks), c.decimals) << c.what;
  }
  struct Axis {
    double bidTotal;
    double askTotal;
    int decimals;
  };
  for (const Axis& c : {Axis{0.05, 0, 5}, Axis{0, 1234.5, 2}, Axis{0.5, 0.05, 4}, Axis{0, 0, 2},
                        Axis{1e-12, 0, 8}, Axis{kNaN, 0.05, 5}, Axis{-7, -1, 2}, Axis{kInf, 0, 2}}) {
    EXPECT_EQ(DepthChartNumbers::inferAxisQtyDecimals(c.bidTotal, c.askTotal), c.decimals)
        << c.bidTotal << " / " << c.askTotal;
  }
}

TEST(DepthChartNumbersTest, InfersTheTipDecimalsFromTheLowerFifthOfTheQuantities) {
  struct Case {
    const char* what;
    std::vector<DepthPoint> bids;
    std::vector<DepthPoint> asks;
    int axis;
    int decimals;
  };
  for (const Case& c : {
           Case{"no positive quantity: the axis count", sized({0, -1, kNaN}), {}, 3, 3},
           Case{"the axis count beyond eight", {}, {}, 11, 8},
           // Sorted 0.5 1 2 3 4: index floor(5 * 0.2) = 1 is 1, no decimals; the axis count wins.
           Case{"coarser than the axis", sized({4, 3}), sized({2, 1, 0.5}), 2, 2},
           // Sorted 0.001234 0.5 ...: index 0 of 2 values.
           Case{"finer than the axis", sized({0.5}), sized({0.001234}), 2, 6},
           Case{"at most six past the axis", sized({0.000000012345}), {}, 0, 6},
           Case{"at most eight", sized({0.000000012345}), {}, 2, 8},
       }) {
    EXPECT_EQ(DepthChartNumbers::inferTipQtyDecimals(c.bids, c.asks, c.axis), c.decimals) << c.what;
  }
}

TEST(DepthChartNumbersTest, WritesQuantitiesAndPricesWithExactlyTheirDecimals) {
  struct Case {
    int decimals;
    double x;
    const char* text;
  };
  for (const Case& c : {
           Case{2, 1500000, "1.50M"}, Case{4, 2000000000, "2.00B"}, Case{2, 999.5, "999.50"},
           Case{4, 999.5, "999.5000"}, Case{0, 1000, "1.00K"}, Case{3, 999999.999, "1000.00K"},
           Case{3, 0, "0.000"}, Case{2, -1500000, "-1500000.00"}, Case{2, kNaN, "NaN"},
           Case{2, kInf, "InfinityB"},
       }) {
    EXPECT_EQ(DepthChartNumbers::fmtQty(c.decimals, c.x), QString::fromUtf8(c.text)) << c.x;
  }
  for (const Case& c : {Case{2, 43250.5, "43,250.50"}, Case{1, -1234567.24, "-1,234,567.2"}, Case{8, 0.00012345, "0.00012345"}, Case{0, 2.5, "3"},
                        Case{2, -0.001, "-0.00"}, Case{12, 1, "1.000000000000"}, Case{2, kNaN, "NaN"}}) {
    EXPECT_EQ(DepthChartNumbers::fmtPrice(c.decimals, c.x), QString::fromUtf8(c.text)) << c.x;
  }
}

}  // namespace
}  // namespace kw::detail
