#include "support/blueprint/backtest_candle_generator.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

// splitmix64: tiny, fast and fully specified, so every build draws alike.
class SplitMix {
 public:
  explicit SplitMix(quint64 seed) : state_(seed) {}
  double uniform() {  // [0, 1)
    quint64 z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  }

 private:
  quint64 state_;
};

}  // namespace

BacktestCandles BacktestCandleGenerator::generate(size_t count, quint64 seed, qint64 startMs, double startPrice) {
  BacktestCandles out;
  for (RealSeries* s : {&out.open, &out.high, &out.low, &out.close, &out.volume}) s->reserve(count);
  out.time.reserve(count);
  SplitMix random(seed);
  double price = startPrice;
  for (size_t i = 0; i < count; ++i) {
    // Roughly normal noise (a sum of four uniforms) around trend swings that
    // last a few days, so trend and range strategies both see their cases.
    const double noise = random.uniform() + random.uniform() + random.uniform() + random.uniform() - 2.0;
    const double trend = 0.0006 * std::sin(static_cast<double>(i) / 300.0);
    const double open = price;
    const double close = open * std::exp(trend + 0.004 * noise);
    out.time.push_back(startMs + static_cast<qint64>(i) * kBarMs);
    out.open.push_back(open);
    out.close.push_back(close);
    out.high.push_back(std::max(open, close) * (1.0 + 0.002 * random.uniform()));
    out.low.push_back(std::min(open, close) * (1.0 - 0.002 * random.uniform()));
    out.volume.push_back(100.0 + 900.0 * random.uniform());
    price = close;
  }
  return out;
}

void BacktestCandleGenerator::seedState(Value& state, const QString& symbol, const BacktestCandles& candles) {
  state.insert(runtime::keys::backtestEnabled, true);
  state.insert(runtime::keys::backtestInterval, QStringLiteral("15m"));
  state.insert(runtime::keys::backtestPrimarySymbol, symbol);
  state.insert(runtime::keys::backtestSeries(symbol), Value(candles.close));
  state.insert(runtime::keys::backtestOpen(symbol), Value(candles.open));
  state.insert(runtime::keys::backtestHigh(symbol), Value(candles.high));
  state.insert(runtime::keys::backtestLow(symbol), Value(candles.low));
  state.insert(runtime::keys::backtestClose(symbol), Value(candles.close));
  state.insert(runtime::keys::backtestVolume(symbol), Value(candles.volume));
  state.insert(runtime::keys::backtestTime(symbol), Value(candles.time));
}

}  // namespace kw
