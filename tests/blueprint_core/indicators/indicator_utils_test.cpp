#include "blueprint_core/indicators/indicator_utils.h"

#include "blueprint_core/indicators/indicator_tail_scans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>

namespace kw::indicators {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(IndicatorUtilsTest, WindowsAndAveragesOfShortData) {
  const RealSeries oneTwoThree{1, 2, 3};
  EXPECT_EQ(sma(oneTwoThree, 20), 2.0);
  EXPECT_EQ(sma({}, 20), 0.0);
  EXPECT_EQ(smaSeries(oneTwoThree, 2), (RealSeries{1.0, 1.5, 2.5}));
  EXPECT_TRUE(smaSeries({}, 2).empty());

  EXPECT_EQ(emaSeries(RealSeries{10, 20}, 3), (RealSeries{10.0, 15.0}));
  EXPECT_EQ(emaSeries(RealSeries{10, 20}, 1), (RealSeries{10.0, 20.0}));
  EXPECT_EQ(emaSeries(RealSeries{10, 20}, -4), (RealSeries{10.0, 20.0}));
  EXPECT_EQ(ema(RealSeries{10, 20}, 3), 15.0);
  EXPECT_EQ(ema({}, 3), 0.0);

  EXPECT_EQ(atr(RealSeries{1, 3, 2}, 14), 1.5);
  EXPECT_EQ(atr(RealSeries{1, 3, 2}, 1), 1.0);
  EXPECT_EQ(atr(RealSeries{5}, 14), 0.0);
  EXPECT_EQ(atrSeries(RealSeries{1, 3, 2}, 14), (RealSeries{0.0, 2.0, 1.5}));

  EXPECT_EQ(stddev(RealSeries{2, 4}, 2), 1.0);
  EXPECT_EQ(stddev({}, 2), 0.0);
  EXPECT_NEAR(stddev(RealSeries{100, 101, 102}, 20), 0.8165, 1e-4);

  EXPECT_NEAR(vwapApprox(RealSeries{10, 20}, 5), 16.6667, 1e-4);
  EXPECT_EQ(vwapApprox({}, 5), 0.0);
  EXPECT_EQ(vwapApprox(RealSeries{10, 20, 40}, 2), 100.0 / 3.0);  // weights 1, 2 on 20, 40

  EXPECT_EQ(highestValue(RealSeries{3, 1, 2}, 2), 2.0);
  EXPECT_EQ(lowestValue(RealSeries{3, 1, 2}, 0), 2.0);  // a period below 1 takes one value
  EXPECT_EQ(highestValue({}, 5), 0.0);
  EXPECT_EQ(tailWindow(RealSeries{1, 2, 3}, 2).size(), 2u);
  EXPECT_EQ(tailWindow(RealSeries{1, 2, 3}, 9).size(), 3u);
  EXPECT_TRUE(tailWindow({}, 2).empty());

  EXPECT_EQ(meanAbsoluteDeviation(RealSeries{1, 2, 3}, 2), 2.0 / 3.0);
  EXPECT_EQ(meanAbsoluteDeviation({}, 2), 0.0);
  EXPECT_EQ(safeDivide(1, 0.00000005), 0.0);
  EXPECT_EQ(safeDivide(1, -0.0000001), 0.0);
  EXPECT_DOUBLE_EQ(safeDivide(1, 0.0000002), 5000000.0);
  EXPECT_EQ(lastValue({}, 7.0), 7.0);
}

TEST(IndicatorUtilsTest, RsiUsesPlainAveragesOfTheWindow) {
  EXPECT_EQ(rsi(RealSeries{5}, 14), 50.0);
  EXPECT_EQ(rsi(RealSeries{5, 5, 5}, 14), 100.0);
  EXPECT_EQ(rsi(RealSeries{3, 2, 1}, 14), 0.0);
  // Gains 2 + 1, loss 1 over three changes: 100 - 100 / (1 / (1/3) + 1) = 75.
  EXPECT_DOUBLE_EQ(rsi(RealSeries{1, 3, 2, 3}, 14), 75.0);
  // Period 2 sees only the last two changes: gain 1, loss 1.
  EXPECT_EQ(rsi(RealSeries{1, 3, 2, 3}, 2), 50.0);
  EXPECT_EQ(rsiSeries(RealSeries{1, 3, 2}, 14), (RealSeries{50.0, 100.0, 100.0 - 100.0 / (2.0 + 1.0)}));
}

TEST(IndicatorUtilsTest, KamaFollowsTheEfficiencyRatio) {
  EXPECT_EQ(kamaSeries(RealSeries{4, 4, 4, 4}, 10, 2, 30), (RealSeries{4, 4, 4, 4}));
  EXPECT_TRUE(kamaSeries({}, 10, 2, 30).empty());
  // A straight move has efficiency 1: the smoothing is the fast constant
  // squared, (2 / 3)^2.
  const RealSeries k = kamaSeries(RealSeries{1, 2}, 10, 2, 30);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_DOUBLE_EQ(k[1], 1.0 + 4.0 / 9.0);
  // A slow period below fast + 1 is raised to it.
  EXPECT_EQ(kamaSeries(RealSeries{1, 2}, 10, 2, 1), kamaSeries(RealSeries{1, 2}, 10, 2, 3));
}

TEST(IndicatorUtilsTest, AdxApproxIsOneDirectionalIndexOfTheWindow) {
  EXPECT_EQ(adxApprox(RealSeries{1, 2}, 14), 0.0);
  EXPECT_NEAR(adxApprox(RealSeries{1, 3, 2}, 14), 33.3333, 1e-4);  // +DI 66.7, -DI 33.3
  EXPECT_EQ(adxApprox(RealSeries{1, 2, 3}, 14), 100.0);
  EXPECT_EQ(adxApprox(RealSeries{2, 2, 2}, 14), 0.0);
}

TEST(IndicatorUtilsTest, AdxSmoothsTheWilderWay) {
  // Bars worked by hand with period 2: true ranges 3, 2, 3 (+DM 2, 1, 0;
  // -DM 0, 0, 2) give DX 100 and 100/7; their mean is 400/7.
  const RealSeries high{10, 12, 13, 12};
  const RealSeries low{8, 9, 11, 9};
  const RealSeries close{9, 11, 12, 10};
  EXPECT_DOUBLE_EQ(adx(close, high, low, 2), 400.0 / 7.0);
  EXPECT_DOUBLE_EQ(adx(close, high, low, 1), 400.0 / 7.0);  // the period is raised to 2
  // A fifth bar (true range 4, +DM 2) gives DX 140/3, folded in as
  // (ADX * 1 + DX) / 2.
  EXPECT_DOUBLE_EQ(adx(RealSeries{9, 11, 12, 10, 13}, RealSeries{10, 12, 13, 12, 14}, RealSeries{8, 9, 11, 9, 10}, 2),
                   1090.0 / 21.0);
  // Fewer true ranges than the period: the one-series index of the closes.
  EXPECT_EQ(adx(close, high, low, 14), adxApprox(close, 14));
  // The shortest list decides how many bars there are.
  EXPECT_EQ(adx(close, RealSeries{10, 12}, low, 2), 0.0);

  const RealSeries flat(30, 5.0);
  EXPECT_EQ(adx(flat, flat, flat, 14), 0.0);
  EXPECT_EQ(adx(RealSeries{5, 5, 5}, RealSeries{5, 5, 5}, RealSeries{5, 5, 5}, 14), 0.0);
}

// Wilder's recurrence one value at a time, each division on its own, as the
// index is defined: the routine's paired lanes must give its bits.
double adxOneLane(const RealSeries& close, const RealSeries& high, const RealSeries& low, int n) {
  const double dn = n;
  double trSum = 0.0, plusSum = 0.0, minusSum = 0.0, dxSum = 0.0, average = 0.0;
  size_t dxCount = 0;
  for (size_t i = 1; i < close.size(); ++i) {
    const double up = high[i] - high[i - 1];
    const double down = low[i - 1] - low[i];
    const double plusDm = up > down && up > 0.0 ? up : 0.0;
    const double minusDm = down > up && down > 0.0 ? down : 0.0;
    const double tr = std::max({high[i] - low[i], std::abs(high[i] - close[i - 1]), std::abs(low[i] - close[i - 1])});
    if (i - 1 < size_t(n)) {
      trSum += tr;
      plusSum += plusDm;
      minusSum += minusDm;
      if (i - 1 < size_t(n) - 1) continue;
    } else {
      trSum = trSum - trSum / dn + tr;
      plusSum = plusSum - plusSum / dn + plusDm;
      minusSum = minusSum - minusSum / dn + minusDm;
    }
    double dx = 0.0;
    if (trSum > kNearZero) {
      const double plusDi = 100.0 * plusSum / trSum;
      const double minusDi = 100.0 * minusSum / trSum;
      dx = plusDi + minusDi <= kNearZero
               ? 0.0
               : std::clamp(100.0 * std::abs(plusDi - minusDi) / (plusDi + minusDi), 0.0, 100.0);
    }
    ++dxCount;
    if (dxCount <= size_t(n)) {
      dxSum += dx;
      if (dxCount == size_t(n)) average = dxSum / dn;
    } else {
      average = (average * (dn - 1.0) + dx) / dn;
    }
  }
  return dxCount < size_t(n) ? dxSum / double(dxCount) : std::clamp(average, 0.0, 100.0);
}

TEST(IndicatorUtilsTest, AdxGivesTheBitsOfTheOneLaneRecurrence) {
  std::mt19937_64 random(0x616478ULL);
  std::uniform_int_distribution<int> lengths(16, 400);
  std::uniform_int_distribution<int> periods(2, 40);
  std::normal_distribution<double> step(0.0, 1.5);
  std::uniform_real_distribution<double> spread(0.0, 3.0);
  for (int round = 0; round < 2000; ++round) {
    const size_t length = size_t(lengths(random));
    const int period = std::min(periods(random), int(length) - 2);
    RealSeries close(length), high(length), low(length);
    double x = 100.0;
    for (size_t i = 0; i < length; ++i) {
      // Every fifth series has flat stretches, where the sums reach zero.
      x += round % 5 == 4 && i % 7 < 4 ? 0.0 : step(random);
      const double wide = round % 5 == 4 && i % 7 < 4 ? 0.0 : spread(random);
      close[i] = x;
      high[i] = x + wide;
      low[i] = x - wide * 0.5;
      // Whole-number bars, where the up and down moves often tie, and bars
      // with a missing high or low, whose moves compare false both ways.
      if (round % 5 == 2) {
        close[i] = std::round(close[i]);
        high[i] = std::round(high[i]);
        low[i] = std::round(low[i]);
      }
      if (round % 5 == 3 && i % 11 == 5) (i % 2 ? high[i] : low[i]) = std::nan("");
    }
    const double expected = adxOneLane(close, high, low, period);
    const double actual = adx(close, high, low, period);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(actual), std::bit_cast<std::uint64_t>(expected))
        << "round " << round << ": " << actual << " against " << expected;
  }
}

TEST(IndicatorUtilsTest, ChopOfFlatAndShortMarkets) {
  const RealSeries flat(10, 5.0);
  EXPECT_EQ(chop(flat, flat, flat, 14), 100.0);
  EXPECT_EQ(chop(RealSeries{5}, {}, {}, 14), 50.0);
  // Missing highs and lows are taken from the closes: true ranges 0, 2, 1
  // over a range of 2, so 100 * log10(1.5) / log10(3).
  EXPECT_NEAR(chop(RealSeries{1, 3, 2}, {}, {}, 14), 36.9070, 1e-4);
  // Own highs and lows: true ranges 2 + 3 over the channel 3 - 0.
  EXPECT_NEAR(chop(RealSeries{1, 2}, RealSeries{2, 3}, RealSeries{0, 0}, 14),
              100.0 * std::log10(5.0 / 3.0) / std::log10(2.0), 1e-9);
}

TEST(IndicatorUtilsTest, SeriesValueOfAnEmptySeriesUsesTheFallback) {
  EXPECT_EQ(indicatorSeriesValue({}, 50.0), Value::object({{"value", 50.0}, {"series", Value(RealSeries{})}}));
  EXPECT_EQ(indicatorSeriesValue(RealSeries{1, 2}),
            Value::object({{"value", 2.0}, {"series", Value(RealSeries{1, 2})}}));
}

// --- expanding routines against the literal prefix form --------------------

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

using Single = std::function<double(SeriesView, int)>;
using Expanding = RealSeries (*)(SeriesView, int);

struct Routine {
  const char* name;
  Single single;
  Expanding expanding;
};

const Routine kRoutines[] = {
    {"sma", sma, smaSeries},
    {"ema", ema, emaSeries},
    {"atr", atr, atrSeries},
    {"rsi", rsi, rsiSeries},
    {"stddev", stddev, rollingStddevSeries},
    {"highest", highestValue, highestSeries},
    {"lowest", lowestValue, lowestSeries},
    {"vwap", vwapApprox, vwapApproxSeries},
};

// Element i must be the single-value routine applied to a copy of the first
// i + 1 elements, to the last bit.
void expectLiteralPrefixForm(const RealSeries& series, int period, const std::string& what) {
  for (const Routine& r : kRoutines) {
    const RealSeries got = r.expanding(series, period);
    ASSERT_EQ(got.size(), series.size()) << r.name << " " << what;
    for (size_t i = 0; i < series.size(); ++i) {
      const RealSeries prefix(series.begin(), series.begin() + static_cast<ptrdiff_t>(i) + 1);
      const double want = r.single(prefix, period);
      ASSERT_TRUE(sameBits(got[i], want))
          << r.name << " " << what << " period " << period << " at " << i << ": " << got[i] << " vs " << want;
    }
  }
}

// Random series of several shapes: noisy walks, few repeated levels (ties
// and flat windows), signed zeros, and NaN holes.
RealSeries randomSeries(std::mt19937_64& random, size_t length, int shape) {
  std::normal_distribution<double> step(0.0, 1.0);
  std::uniform_int_distribution<int> level(-2, 2);
  std::uniform_int_distribution<int> pick(0, 9);
  RealSeries out(length);
  double x = 100.0;
  for (size_t i = 0; i < length; ++i) {
    switch (shape) {
      case 0:
        x += step(random);
        out[i] = x;
        break;
      case 1:
        out[i] = 100.0 + level(random);
        break;
      case 2:
        out[i] = pick(random) < 5 ? 0.0 : -0.0;
        break;
      default:
        x += step(random);
        out[i] = pick(random) == 0 ? kNaN : x;
        break;
    }
  }
  return out;
}

TEST(IndicatorUtilsPropertyTest, ExpandingRoutinesEqualTheLiteralPrefixForm) {
  std::mt19937_64 random(0x6b77656c74ULL);
  std::uniform_int_distribution<size_t> lengths(0, 80);
  std::uniform_int_distribution<int> periods(-1, 40);
  for (int round = 0; round < 200; ++round) {
    const int shape = round % 4;
    const RealSeries series = randomSeries(random, lengths(random), shape);
    expectLiteralPrefixForm(series, periods(random),
                            "round " + std::to_string(round) + " shape " + std::to_string(shape));
  }
}

TEST(IndicatorUtilsPropertyTest, LongSeriesWithTemplatePeriodsEqualTheLiteralPrefixForm) {
  std::mt19937_64 random(20240611);
  const RealSeries walk = randomSeries(random, 600, 0);
  const RealSeries levels = randomSeries(random, 600, 1);
  for (int period : {1, 2, 14, 20, 55, 200, 500, 900}) {
    expectLiteralPrefixForm(walk, period, "walk");
    expectLiteralPrefixForm(levels, period, "levels");
  }
}

// Every routine's form with room gives the plain form's elements to the
// bit, in a block that holds `room` of them: appending up to there moves
// nothing. Less room than elements is no room.
TEST(IndicatorUtilsPropertyTest, SeriesMadeWithRoomHaveThePlainElements) {
  using WithRoom = RealSeries (*)(SeriesView, int, size_t);
  struct Forms {
    const char* name;
    Expanding plain;
    WithRoom roomy;
  };
  static const Forms kForms[] = {
      {"sma", smaSeries, smaSeries},
      {"ema", emaSeries, emaSeries},
      {"atr", atrSeries, atrSeries},
      {"rsi", rsiSeries, rsiSeries},
      {"stddev", rollingStddevSeries, rollingStddevSeries},
      {"highest", highestSeries, highestSeries},
      {"lowest", lowestSeries, lowestSeries},
      {"vwap", vwapApproxSeries, vwapApproxSeries},
      {"kama", [](SeriesView s, int p) { return kamaSeries(s, p, 2, 30); },
       [](SeriesView s, int p, size_t room) { return kamaSeries(s, p, 2, 30, room); }},
      {"stddev around", [](SeriesView s, int p) { return rollingStddevSeriesAround(s, p, smaSeries(s, p)); },
       [](SeriesView s, int p, size_t room) { return rollingStddevSeriesAround(s, p, smaSeries(s, p), room); }},
  };
  std::mt19937_64 random(0x726f6f6dULL);
  std::uniform_int_distribution<int> periods(-1, 50);
  for (int round = 0; round < 300; ++round) {
    // NaN holes among them, which send the extremes another way.
    const RealSeries series = randomSeries(random, static_cast<size_t>(round % 120), round % 4);
    const int period = periods(random);
    for (size_t room : {size_t{0}, series.size() / 2, 2 * series.size() + 1}) {
      for (const Forms& f : kForms) {
        SCOPED_TRACE(std::string(f.name) + " round " + std::to_string(round) + " room " + std::to_string(room));
        const RealSeries want = f.plain(series, period);
        RealSeries got = f.roomy(series, period, room);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) ASSERT_TRUE(sameBits(got[i], want[i])) << "at " << i;
        ASSERT_GE(got.capacity(), std::max(room, want.size()));
        const double* block = got.data();
        while (got.size() < room) got.push_back(1.0);
        if (!got.empty()) {
          EXPECT_EQ(got.data(), block);
        }
      }
    }
  }
}

// The shapes above, then infinities among the values and a flat level; one
// series in ten is short (up to three values).
RealSeries hostileSeries(std::mt19937_64& random, int round) {
  std::uniform_int_distribution<size_t> lengths(0, 160);
  std::uniform_int_distribution<size_t> shortLengths(0, 3);
  const size_t length = round % 10 == 0 ? shortLengths(random) : lengths(random);
  const int shape = round % 6;
  if (shape < 4) return randomSeries(random, length, shape);
  if (shape == 5) return RealSeries(length, 42.125);
  RealSeries out = randomSeries(random, length, 0);
  std::uniform_int_distribution<int> pick(0, 11);
  const double kInf = std::numeric_limits<double>::infinity();
  for (double& v : out) {
    const int p = pick(random);
    if (p == 0) v = kInf;
    if (p == 1) v = -kInf;
    if (p == 2) v = kNaN;
  }
  return out;
}

TEST(IndicatorUtilsPropertyTest, SingleValueIsTheLastElementOfItsSeries) {
  std::mt19937_64 random(0x73696e676c65ULL);
  std::uniform_int_distribution<int> periods(-1, 60);
  for (int round = 0; round < 10000; ++round) {
    const RealSeries series = hostileSeries(random, round);
    const int period = periods(random);
    for (const Routine& r : kRoutines) {
      const RealSeries whole = r.expanding(series, period);
      ASSERT_EQ(whole.size(), series.size()) << r.name << " round " << round;
      if (series.empty()) continue;
      const double single = r.single(series, period);
      ASSERT_TRUE(sameBits(single, whole.back()))
          << r.name << " round " << round << " period " << period << ": " << single << " vs " << whole.back();
    }
    // The heads a moved window recomputes: the series' first elements.
    using Head = void (*)(SeriesView, int, size_t, double*);
    using Expanding = RealSeries (*)(SeriesView, int);
    static const std::tuple<const char*, Head, Expanding> kHeads[] = {{"sma head", smaHead, smaSeries},
                                                                      {"stddev head", stddevHead, rollingStddevSeries},
                                                                      {"rsi head", rsiHead, rsiSeries}};
    for (const auto& [name, head, expanding] : kHeads) {
      const RealSeries whole = expanding(series, period);
      RealSeries first(series.size(), -1.0);
      const size_t count = series.size() - std::min<size_t>(series.size(), static_cast<size_t>(round % 3));
      head(series, period, count, first.data());
      for (size_t i = 0; i < count; ++i)
        ASSERT_TRUE(sameBits(first[i], whole[i])) << name << " round " << round << " period " << period << " at " << i;
    }
    // The deviations around a given middle line: the Bollinger node's head
    // and single elements, each around its window's mean taken from the line.
    {
      const RealSeries means = smaSeries(series, period);
      const RealSeries whole = rollingStddevSeries(series, period);
      RealSeries first(series.size(), -1.0);
      const size_t count = series.size() - std::min<size_t>(series.size(), static_cast<size_t>(round % 3));
      stddevHeadAround(series, period, count, means.data(), first.data());
      for (size_t i = 0; i < series.size(); ++i) {
        const double single = stddevAround(SeriesView(series).first(i + 1), period, means[i]);
        ASSERT_TRUE(sameBits(single, whole[i]))
            << "stddev around round " << round << " period " << period << " at " << i;
        if (i < count) {
          ASSERT_TRUE(sameBits(first[i], whole[i]))
              << "stddev head around round " << round << " period " << period << " at " << i;
        }
      }
    }
    // Kaufman's average against its volatility summed window by window.
    const RealSeries kama = kamaSeries(series, period, 2, 30);
    ASSERT_EQ(kama.size(), series.size());
    const size_t e = static_cast<size_t>(std::max(period, 1));
    double previous = series.empty() ? 0.0 : series[0];
    for (size_t i = 1; i < series.size(); ++i) {
      const size_t start = i > e ? i - e : 0;
      double volatility = 0.0;
      for (size_t j = start + 1; j <= i; ++j) volatility += std::abs(series[j] - series[j - 1]);
      const double er = volatility <= kNearZero ? 0.0 : std::abs(series[i] - series[start]) / volatility;
      const double root = er * (2.0 / 3.0 - 2.0 / 31.0) + 2.0 / 31.0;
      // A NaN step is the one quiet NaN, whichever operand's NaN the sum passed on.
      previous = previous + root * root * (series[i] - previous);
      if (std::isnan(previous)) previous = kNaN;
      ASSERT_TRUE(sameBits(kama[i], previous)) << "kama round " << round << " at " << i;
    }
    // The MACD lines in one pass against the averages taken one by one.
    const MacdLines lines = macdSeries(series, period, period + 7, period / 2);
    RealSeries macd = emaSeries(series, period);
    const RealSeries slow = emaSeries(series, period + 7);
    for (size_t i = 0; i < macd.size(); ++i) macd[i] -= slow[i];
    const RealSeries signal = emaSeries(macd, period / 2);
    ASSERT_EQ(lines.macd.size(), series.size());
    for (size_t i = 0; i < series.size(); ++i) {
      ASSERT_TRUE(sameBits(lines.macd[i], macd[i]) && sameBits(lines.signal[i], signal[i]) &&
                  sameBits(lines.hist[i], macd[i] - signal[i]))
          << "macd round " << round << " at " << i;
    }
  }
}

// The one-scan forms against the routines they stand for, written out: the
// extremes against highestValue and lowestValue, the range position against
// its two scans, the CCI against its mean and mean absolute deviation.
// The exponential averages as first written: every step settled before
// the next one reads it. The routines carry their chains unsettled and
// settle what they hand out, which must give these bits, NaNs and
// infinities of either sign included.
TEST(IndicatorUtilsPropertyTest, ExponentialAveragesGiveTheBitsOfSettlingEveryStep) {
  const auto settledStep = [](double x, double previous, int period) {
    const double alpha = 2.0 / (static_cast<double>(std::max(period, 1)) + 1.0);
    const double v = x * alpha + previous * (1.0 - alpha);
    return std::isnan(v) ? std::numeric_limits<double>::quiet_NaN() : v;
  };
  std::mt19937_64 random(0x656d61ULL);
  std::uniform_int_distribution<int> periods(-1, 60);
  for (int round = 0; round < 10000; ++round) {
    const RealSeries series = hostileSeries(random, round);
    if (series.empty()) continue;
    const int period = periods(random);
    RealSeries want(series.size());
    want[0] = series[0];
    for (size_t i = 1; i < series.size(); ++i) want[i] = settledStep(series[i], want[i - 1], period);
    const RealSeries got = emaSeries(series, period);
    for (size_t i = 0; i < series.size(); ++i)
      ASSERT_TRUE(sameBits(got[i], want[i])) << "ema round " << round << " at " << i;
    ASSERT_TRUE(sameBits(ema(series, period), want.back())) << "single ema round " << round;

    const int fastPeriod = std::max(period, 1);
    const int slowPeriod = fastPeriod + 7;
    const int signalPeriod = fastPeriod / 2 + 1;
    double fast = series[0];
    double slow = series[0];
    double signal = fast - slow;
    const MacdLines lines = macdSeries(series, fastPeriod, slowPeriod, signalPeriod);
    for (size_t i = 0; i < series.size(); ++i) {
      if (i > 0) {
        fast = settledStep(series[i], fast, fastPeriod);
        slow = settledStep(series[i], slow, slowPeriod);
        signal = settledStep(fast - slow, signal, signalPeriod);
      }
      ASSERT_TRUE(sameBits(lines.macd[i], fast - slow) && sameBits(lines.signal[i], signal) &&
                  sameBits(lines.hist[i], (fast - slow) - signal))
          << "macd round " << round << " at " << i;
    }
  }
}

TEST(IndicatorUtilsPropertyTest, OneScanFormsGiveTheBitsOfTheirPlainForms) {
  std::mt19937_64 random(0x6f6e6573ULL);
  std::uniform_int_distribution<int> periods(-1, 60);
  for (int round = 0; round < 10000; ++round) {
    const RealSeries series = hostileSeries(random, round);
    const int period = periods(random);
    SCOPED_TRACE("round " + std::to_string(round) + " period " + std::to_string(period));
    const Extremes extremes = windowExtremes(series, period);
    ASSERT_TRUE(sameBits(extremes.highest, highestValue(series, period)));
    ASSERT_TRUE(sameBits(extremes.lowest, lowestValue(series, period)));
    if (series.empty()) {
      ASSERT_EQ(cci(series, period), 0.0);
      continue;
    }
    const SeriesView window = tailWindow(series, period);
    const double hh = highestValue(window, period);
    const double ll = lowestValue(window, period);
    const double position =
        hh - ll > kNearZero ? std::clamp((series.back() - ll) / (hh - ll) * 100.0, 0.0, 100.0) : 50.0;
    ASSERT_TRUE(sameBits(rangePosition(window, series.back()), position));
    // A NaN is the one quiet NaN, whichever the steps passed on.
    const double williams = std::clamp(0.0 - safeDivide(hh - series.back(), hh - ll) * 100.0, -100.0, 0.0);
    ASSERT_TRUE(sameBits(williamsR(series, period), std::isnan(williams) ? kNaN : williams))
        << williamsR(series, period) << " vs " << williams;
    const double mean = sma(window, period);
    const double md = meanAbsoluteDeviation(window, mean) * 0.015;
    const double plainCci = std::abs(md) > kNearZero ? (series.back() - mean) / md : 0.0;
    ASSERT_TRUE(sameBits(cci(series, period), plainCci)) << cci(series, period) << " vs " << plainCci;
  }
}

// The one scan looks at values in pairs, two pairs a round, and at the
// one value they leave over: the first zero of a window can stand in any
// of them, and its sign is the scans' extreme. A NaN first value is both
// extremes; a later NaN is passed over wherever it stands.
TEST(IndicatorUtilsTest, WindowExtremesKeepTheScansSignedZerosAndNaNs) {
  struct Case {
    RealSeries series;
    double highest;
    double lowest;
  };
  const Case cases[] = {
      {{-1.0, -1.0, 0.0, -0.0, -1.0}, 0.0, -1.0},
      {{-1.0, -1.0, -0.0, 0.0, -1.0}, -0.0, -1.0},
      {{1.0, 1.0, -0.0, 0.0, 1.0}, 1.0, -0.0},
      {{1.0, 1.0, 0.0, -0.0, 1.0}, 1.0, 0.0},
      // Three rounds and the one left over: the zeros in a round's second
      // pair and in the last value.
      {{-1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -0.0, -1.0, -1.0, -1.0, -1.0, -1.0, 0.0}, -0.0, -1.0},
      {{1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.0, 1.0, 1.0, 1.0, 1.0, -0.0}, 1.0, 0.0},
      {{-0.0, 2.0, 2.0, 2.0, 2.0, 2.0, 0.0}, 2.0, -0.0},
      {{kNaN, 1.0, -2.0, 3.0, 0.0, -0.0}, kNaN, kNaN},
      {{1.0, kNaN, -2.0, kNaN, 3.0, kNaN, 0.5, kNaN}, 3.0, -2.0},
      {{1.0, 2.0, 0.5, 1.5, 0.75, 1.25, kNaN}, 2.0, 0.5},
  };
  for (const Case& c : cases) {
    const Extremes extremes = windowExtremes(c.series, 14);
    EXPECT_TRUE(sameBits(extremes.highest, c.highest)) << extremes.highest;
    EXPECT_TRUE(sameBits(extremes.lowest, c.lowest)) << extremes.lowest;
  }
}

}  // namespace
}  // namespace kw::indicators
