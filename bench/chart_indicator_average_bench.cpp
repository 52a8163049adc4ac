// The price-pane overlays' full computation (MA, EMA, WMA, BOLL, SAR, VWAP,
// SuperTrend) over 1,000, 10,000 and 100,000 candles of a seeded walk,
// through the renderer as the painter reaches it (markDirty, then
// updateData), each beside a plain loop of the same formula on the same
// candles. "ns_per_candle" is the time per candle; the renderers compute all
// their lines, so MA (ten lines), EMA and WMA (three lines and seven of
// period 0) are set to one line of period 20 to compare like with like.
#include "jov_view_chart/indicators/overlays/boll_renderer.h"
#include "jov_view_chart/indicators/overlays/ema_renderer.h"
#include "jov_view_chart/indicators/overlays/ma_renderer.h"
#include "jov_view_chart/indicators/overlays/sar_renderer.h"
#include "jov_view_chart/indicators/overlays/super_trend_renderer.h"
#include "jov_view_chart/indicators/overlays/vwap_renderer.h"
#include "jov_view_chart/indicators/overlays/wma_renderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace {

using kw::KLineEntity;
using kw::KLineList;
using Series = std::vector<std::optional<double>>;

constexpr int kPeriod = 20;

const KLineList& walk(size_t n) {
  static std::map<size_t, KLineList> lists;
  KLineList& list = lists[n];
  if (!list) {
    auto candles = std::make_shared<std::vector<KLineEntity>>();
    std::mt19937_64 random(n);
    std::normal_distribution<double> step(0.0, 0.8);
    std::exponential_distribution<double> wick(2.0);
    std::uniform_real_distribution<double> size(10.0, 500.0);
    double close = 20000.0;
    for (size_t i = 0; i < n; ++i) {
      const double open = close;
      close += step(random);
      candles->push_back(KLineEntity{open, std::max(open, close) + wick(random), std::min(open, close) - wick(random),
                                     close, size(random), qint64(i) * 60'000});
    }
    list = candles;
  }
  return list;
}

void reportPerCandle(benchmark::State& state, size_t n) {
  state.counters["ns_per_candle"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename Renderer, typename Setup>
void runRenderer(benchmark::State& state, Setup setup) {
  const KLineList& candles = walk(size_t(state.range(0)));
  Renderer renderer;
  setup(renderer);
  for (auto _ : state) {
    renderer.markDirty();
    renderer.updateData(candles);
    benchmark::ClobberMemory();
  }
  reportPerCandle(state, candles->size());
}

template <typename Loop>
void runLoop(benchmark::State& state, Loop loop) {
  const std::vector<KLineEntity>& c = *walk(size_t(state.range(0)));
  for (auto _ : state) {
    Series out(c.size());
    loop(c, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  reportPerCandle(state, c.size());
}

template <typename R>
void oneLine(R& r) {
  r.setPeriods({kPeriod});
}

void BM_MA(benchmark::State& s) { runRenderer<kw::MARenderer>(s, oneLine<kw::MARenderer>); }
void BM_MA_Loop(benchmark::State& s) {
  runLoop(s, [](const auto& c, Series& out) {
    double sum = 0;
    for (size_t i = 0; i < c.size(); ++i) {
      sum += c[i].close;
      if (i >= kPeriod) sum -= c[i - kPeriod].close;
      out[i] = sum / double(std::min<size_t>(i + 1, kPeriod));
    }
  });
}
void BM_EMA(benchmark::State& s) { runRenderer<kw::EMARenderer>(s, oneLine<kw::EMARenderer>); }
void BM_EMA_Loop(benchmark::State& s) {
  runLoop(s, [](const auto& c, Series& out) {
    const double a = 2.0 / (kPeriod + 1);
    double ema = c[0].close;
    for (size_t i = 0; i < c.size(); ++i) out[i] = ema = i == 0 ? ema : c[i].close * a + ema * (1 - a);
  });
}
void BM_WMA(benchmark::State& s) { runRenderer<kw::WMARenderer>(s, oneLine<kw::WMARenderer>); }
void BM_WMA_Loop(benchmark::State& s) {
  runLoop(s, [](const auto& c, Series& out) {
    double sum = 0;
    double weighted = 0;
    for (size_t i = 0; i < c.size(); ++i) {
      const size_t length = std::min<size_t>(i + 1, kPeriod);
      weighted += i < kPeriod ? double(i + 1) * c[i].close : kPeriod * c[i].close - sum;
      sum += c[i].close;
      if (i >= kPeriod) sum -= c[i - kPeriod].close;
      out[i] = weighted / (double(length) * double(length + 1) / 2);
    }
  });
}
void BM_BOLL(benchmark::State& s) {
  runRenderer<kw::BollRenderer>(s, [](kw::BollRenderer&) {});
}
void BM_BOLL_Loop(benchmark::State& s) {
  // Three series, as the renderer fills.
  const std::vector<KLineEntity>& c = *walk(size_t(s.range(0)));
  for (auto _ : s) {
    Series upper(c.size()), middle(c.size()), lower(c.size());
    double sum = 0;
    double squares = 0;
    for (size_t i = 0; i < c.size(); ++i) {
      sum += c[i].close;
      squares += c[i].close * c[i].close;
      if (i >= kPeriod) {
        sum -= c[i - kPeriod].close;
        squares -= c[i - kPeriod].close * c[i - kPeriod].close;
      }
      const double d = double(std::min<size_t>(i + 1, kPeriod));
      const double mean = sum / d;
      const double sd = std::sqrt(std::max(0.0, squares / d - mean * mean));
      middle[i] = mean;
      upper[i] = mean + 2 * sd;
      lower[i] = mean - 2 * sd;
    }
    benchmark::DoNotOptimize(upper.data());
    benchmark::DoNotOptimize(lower.data());
    benchmark::ClobberMemory();
  }
  reportPerCandle(s, c.size());
}
void BM_VWAP(benchmark::State& s) {
  runRenderer<kw::VWAPRenderer>(s, [](kw::VWAPRenderer& r) { r.setPeriod(kPeriod); });
}
void BM_VWAP_Loop(benchmark::State& s) {
  runLoop(s, [](const auto& c, Series& out) {
    double pv = 0;
    double v = 0;
    for (size_t i = 0; i < c.size(); ++i) {
      pv += (c[i].high + c[i].low + c[i].close) / 3 * c[i].volume;
      v += c[i].volume;
      if (i >= kPeriod) {
        const KLineEntity& o = c[i - kPeriod];
        pv -= (o.high + o.low + o.close) / 3 * o.volume;
        v -= o.volume;
      }
      if (v > 0) out[i] = pv / v;
    }
  });
}
void BM_SAR(benchmark::State& s) {
  runRenderer<kw::SARRenderer>(s, [](kw::SARRenderer&) {});
}
void BM_SAR_Loop(benchmark::State& s) {
  runLoop(s, [](const auto& c, Series& out) {
    bool up = c[1].close >= c[0].close;
    double sar = up ? std::min(c[0].low, c[1].low) : std::max(c[0].high, c[1].high);
    double ep = up ? std::max(c[0].high, c[1].high) : std::min(c[0].low, c[1].low);
    double af = 0.02;
    out[0] = out[1] = sar;
    for (size_t i = 2; i < c.size(); ++i) {
      sar += (ep - sar) * af;
      if (up) {
        sar = std::min({sar, c[i - 1].low, c[i - 2].low});
        if (c[i].low < sar) {
          sar = ep, ep = c[i].low, af = 0.02, up = false;
        } else if (c[i].high > ep) {
          ep = c[i].high, af = std::min(af + 0.02, 0.2);
        }
      } else {
        sar = std::max({sar, c[i - 1].high, c[i - 2].high});
        if (c[i].high > sar) {
          sar = ep, ep = c[i].high, af = 0.02, up = true;
        } else if (c[i].low < ep) {
          ep = c[i].low, af = std::min(af + 0.02, 0.2);
        }
      }
      out[i] = sar;
    }
  });
}
void BM_SuperTrend(benchmark::State& s) {
  runRenderer<kw::SuperTrendRenderer>(s, [](kw::SuperTrendRenderer&) {});
}
void BM_SuperTrend_Loop(benchmark::State& s) {
  const std::vector<KLineEntity>& c = *walk(size_t(s.range(0)));
  const size_t p = 10;
  for (auto _ : s) {
    Series out(c.size());
    std::vector<bool> trends(c.size());
    double atr = 0;
    double upper = 0;
    double lower = 0;
    bool up = true;
    for (size_t i = 0; i < c.size(); ++i) {
      const double range = c[i].high - c[i].low;
      const double tr = i == 0 ? range
                               : std::max({range, std::abs(c[i].high - c[i - 1].close),
                                           std::abs(c[i].low - c[i - 1].close)});
      atr = i == 0 ? tr : i < p ? (atr * double(i) + tr) / double(i + 1) : (atr * double(p - 1) + tr) / double(p);
      const double mid = (c[i].high + c[i].low) / 2;
      const double bu = mid + 3 * atr;
      const double bl = mid - 3 * atr;
      if (i == 0) {
        upper = bu, lower = bl;
      } else {
        const double pu = upper;
        const double pl = lower;
        if (bu < pu || c[i - 1].close > pu) upper = bu;
        if (bl > pl || c[i - 1].close < pl) lower = bl;
        up = c[i].close > pu ? true : c[i].close < pl ? false : up;
      }
      trends[i] = up;
      out[i] = up ? lower : upper;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  reportPerCandle(s, c.size());
}

#define KW_OVERLAY_BENCH(name) BENCHMARK(name)->Arg(1'000)->Arg(10'000)->Arg(100'000)->ArgName("candles")
KW_OVERLAY_BENCH(BM_MA);
KW_OVERLAY_BENCH(BM_MA_Loop);
KW_OVERLAY_BENCH(BM_EMA);
KW_OVERLAY_BENCH(BM_EMA_Loop);
KW_OVERLAY_BENCH(BM_WMA);
KW_OVERLAY_BENCH(BM_WMA_Loop);
KW_OVERLAY_BENCH(BM_BOLL);
KW_OVERLAY_BENCH(BM_BOLL_Loop);
KW_OVERLAY_BENCH(BM_VWAP);
KW_OVERLAY_BENCH(BM_VWAP_Loop);
KW_OVERLAY_BENCH(BM_SAR);
KW_OVERLAY_BENCH(BM_SAR_Loop);
KW_OVERLAY_BENCH(BM_SuperTrend);
KW_OVERLAY_BENCH(BM_SuperTrend_Loop);

}  // namespace
