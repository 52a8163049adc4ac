#pragma once

#include "jov_view_chart/core/k_line_entity.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kw::test {

using OptionalSeries = std::vector<std::optional<double>>;

// Candles a minute apart whose open, high, low and close all equal the given
// close, with one volume for all.
inline std::vector<KLineEntity> closeCandles(const std::vector<double>& closes, double volume = 1) {
  std::vector<KLineEntity> candles;
  qint64 t = 0;
  for (const double c : closes) {
    candles.push_back(KLineEntity{c, c, c, c, volume, t});
    t += 60'000;
  }
  return candles;
}

// A seeded random walk: closes near 100, highs and lows around open and
// close, volumes from 0 to 1,000 (some exactly 0).
inline std::vector<KLineEntity> randomWalk(size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> step(-1.0, 1.0);
  std::uniform_real_distribution<double> spread(0.0, 0.5);
  std::uniform_int_distribution<int> volume(-100, 1000);
  std::vector<KLineEntity> candles;
  double close = 100;
  for (size_t i = 0; i < count; ++i) {
    const double open = close;
    close = std::max(1.0, close + step(random));
    const double high = std::max(open, close) + spread(random);
    const double low = std::min(open, close) - spread(random);
    candles.push_back(KLineEntity{open, high, low, close, double(std::max(0, volume(random))), qint64(i) * 60'000});
  }
  return candles;
}

// Two series agree: the same entries present, values within a relative 1e-9.
inline bool sameSeries(const OptionalSeries& a, const OptionalSeries& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].has_value() != b[i].has_value()) return false;
    if (a[i] && std::abs(*a[i] - *b[i]) > 1e-9 * std::max(1.0, std::abs(*b[i]))) return false;
  }
  return true;
}

// A list the test may still rewrite in place, as an owner that breaks the
// never-changed rule would.
struct MutableList {
  std::shared_ptr<std::vector<KLineEntity>> candles;
  KLineList list() const { return candles; }

  static MutableList walk(size_t count, std::uint32_t seed = 7) {
    return {std::make_shared<std::vector<KLineEntity>>(randomWalk(count, seed))};
  }
};

// The ways a chart's candles change under a cached indicator.
enum class CandleChange { none, newestClose, newestVolume, appended, sameLengthNewList, olderRewrite };

// Applies the change and gives the list the chart hands over next.
inline KLineList changed(MutableList& data, CandleChange change) {
  switch (change) {
    case CandleChange::none:
      break;
    case CandleChange::newestClose:
      // A tick that rises above the candle's high lifts the high with it.
      data.candles->back().close += 3;
      data.candles->back().high = std::max(data.candles->back().high, data.candles->back().close);
      break;
    case CandleChange::newestVolume:
      data.candles->back().volume += 500;
      break;
    case CandleChange::appended: {
      auto longer = std::make_shared<std::vector<KLineEntity>>(*data.candles);
      longer->push_back(longer->back());
      longer->back().timestamp += 60'000;
      longer->back().close += 2;
      return longer;
    }
    case CandleChange::sameLengthNewList: {
      // Another symbol with the same count and the same newest candle.
      auto other = std::make_shared<std::vector<KLineEntity>>(randomWalk(data.candles->size(), 8));
      other->back() = data.candles->back();
      return other;
    }
    case CandleChange::olderRewrite:
      for (size_t i = 0; i + 1 < data.candles->size(); ++i) {
        KLineEntity& candle = (*data.candles)[i];
        candle = KLineEntity{candle.open * 1.5, candle.high * 1.5, candle.low * 1.5, candle.close * 1.5,
                             candle.volume, candle.timestamp};
      }
      break;
  }
  return data.list();
}

// One row of a cache test: a change of the candles, whether markDirty
// follows it, and whether the kind's series must follow.
struct CacheRow {
  const char* name;
  CandleChange change;
  bool markDirty;
  bool recomputes;
};

// A test-case name from a row's description: letters and digits kept, the rest "_".
inline std::string caseName(std::string name) {
  for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

}  // namespace kw::test
