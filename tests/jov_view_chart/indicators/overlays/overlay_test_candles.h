#pragma once

#include "jov_view_chart/indicator_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace kw::test {

using OptionalSeries = std::vector<std::optional<double>>;

// Candles a minute apart whose open, high, low and close are all the value.
inline KLineList closes(const std::vector<double>& values) {
  std::vector<KLineEntity> candles;
  qint64 t = 0;
  for (const double v : values) {
    candles.push_back(KLineEntity{v, v, v, v, 1, t});
    t += 60'000;
  }
  return listOf(std::move(candles));
}

// One candle's high, low and close; its open is the close.
struct Bar {
  double high, low, close;
};

// Candles a minute apart from these bars, volume 1.
inline KLineList bars(const std::vector<Bar>& values) {
  std::vector<KLineEntity> candles;
  qint64 t = 0;
  for (const Bar& b : values) {
    candles.push_back(KLineEntity{b.close, b.high, b.low, b.close, 1, t});
    t += 60'000;
  }
  return listOf(std::move(candles));
}

// Same slots present, values within `tolerance` times max(1, |expected|).
inline void expectSeries(const OptionalSeries& actual, const OptionalSeries& expected, double tolerance = 1e-12) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    ASSERT_EQ(actual[i].has_value(), expected[i].has_value()) << "at " << i;
    if (actual[i]) {
      EXPECT_NEAR(*actual[i], *expected[i], tolerance * std::max(1.0, std::abs(*expected[i]))) << "at " << i;
    }
  }
}

}  // namespace kw::test
