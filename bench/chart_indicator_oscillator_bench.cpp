// The chart's oscillators (RSI, MFI, MACD, KDJ, Donchian, ATR, CCI, OBV):
// each kind's full series computation over 1,000, 10,000 and 100,000 candles
// of a seeded walk, beside a plain hand-written loop of the same formula on
// std::vector<double> in the same run. "ns_per_candle" is the time per
// candle. CciAtCap runs CCI at the largest period (5,000) over 10,000
// candles, the one series whose cost grows with the period; compare it with
// one 60 Hz frame (16.7 ms). The OBV loop computes the total and both of its
// averages, as the renderer does.
#include "jov_view_chart/indicators/overlays/don_chian_renderer.h"
#include "jov_view_chart/indicators/sub_panes/atr_renderer.h"
#include "jov_view_chart/indicators/sub_panes/cci_renderer.h"
#include "jov_view_chart/indicators/sub_panes/kdj_renderer.h"
#include "jov_view_chart/indicators/sub_panes/macd_renderer.h"
#include "jov_view_chart/indicators/sub_panes/mfi_renderer.h"
#include "jov_view_chart/indicators/sub_panes/obv_renderer.h"
#include "jov_view_chart/indicators/sub_panes/rsi_renderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

namespace {

using kw::KLineEntity;

const std::vector<KLineEntity>& walk(size_t count) {
  static std::vector<KLineEntity> candles = [] {
    std::vector<KLineEntity> out;
    std::mt19937_64 random(2026);
    std::normal_distribution<double> step(0.0, 0.8);
    std::exponential_distribution<double> wick(2.0);
    std::uniform_real_distribution<double> size(10.0, 500.0);
    double close = 20000.0;
    for (size_t i = 0; i < 100'000; ++i) {
      const double open = close;
      close += step(random);
      out.push_back({open, std::max(open, close) + wick(random), std::min(open, close) - wick(random), close,
                     size(random), qint64(i) * 60'000});
    }
    return out;
  }();
  static std::vector<KLineEntity> slice;
  slice.assign(candles.begin(), candles.begin() + qint64(count));
  return slice;
}

template <typename Body>
void run(benchmark::State& state, Body body) {
  const std::vector<KLineEntity>& candles = walk(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(body(candles));
  state.counters["ns_per_candle"] = benchmark::Counter(double(state.iterations()) * double(candles.size()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- the hand-written loops -------------------------------------------------

std::vector<double> loopRsi(const std::vector<KLineEntity>& c, int p) {
  std::vector<double> out(c.size(), NAN);
  double gain = 0, loss = 0;
  for (int k = 1; k <= p; ++k) {
    const double d = c[k].close - c[k - 1].close;
    gain += d > 0 ? d : 0;
    loss += d < 0 ? -d : 0;
  }
  gain /= p;
  loss /= p;
  for (size_t k = size_t(p); k < c.size(); ++k) {
    if (k > size_t(p)) {
      const double d = c[k].close - c[k - 1].close;
      gain = (gain * (p - 1) + (d > 0 ? d : 0)) / p;
      loss = (loss * (p - 1) + (d < 0 ? -d : 0)) / p;
    }
    out[k] = loss == 0 ? 100 : 100 - 100 / (1 + gain / loss);
  }
  return out;
}

std::vector<double> loopMfi(const std::vector<KLineEntity>& c, int p) {
  std::vector<double> out(c.size(), NAN), pos(c.size(), 0), neg(c.size(), 0);
  for (size_t k = 1; k < c.size(); ++k) {
    const double tp = (c[k].high + c[k].low + c[k].close) / 3;
    const double prev = (c[k - 1].high + c[k - 1].low + c[k - 1].close) / 3;
    (tp > prev ? pos : neg)[k] = tp == prev ? 0 : c[k].volume * tp;
  }
  double sp = 0, sn = 0;
  for (size_t k = 0; k < c.size(); ++k) {
    sp += pos[k];
    sn += neg[k];
    if (k >= size_t(p)) {
      sp -= pos[k - p];
      sn -= neg[k - p];
      out[k] = sp + sn == 0 ? 50 : 100 * sp / (sp + sn);
    }
  }
  return out;
}

std::vector<double> loopEma(const std::vector<double>& v, int p) {
  std::vector<double> out(v.size(), NAN);
  const double a = 2.0 / (p + 1);
  double sum = 0, prev = 0;
  int count = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    if (std::isnan(v[i])) continue;
    if (count < p) {
      sum += v[i];
      if (++count < p) continue;
      prev = sum / p;
    } else {
      prev = v[i] * a + prev * (1 - a);
    }
    out[i] = prev;
  }
  return out;
}

std::vector<double> loopMacd(const std::vector<KLineEntity>& c) {
  std::vector<double> close(c.size());
  for (size_t i = 0; i < c.size(); ++i) close[i] = c[i].close;
  const std::vector<double> fast = loopEma(close, 12), slow = loopEma(close, 26);
  std::vector<double> dif(c.size());
  for (size_t i = 0; i < c.size(); ++i) dif[i] = fast[i] - slow[i];
  const std::vector<double> dea = loopEma(dif, 9);
  for (size_t i = 0; i < c.size(); ++i) dif[i] -= dea[i];
  return dif;
}

template <typename Better>
std::vector<double> loopExtremes(const std::vector<KLineEntity>& c, int p, double KLineEntity::*field, Better better) {
  std::vector<double> out(c.size());
  std::deque<size_t> q;
  for (size_t i = 0; i < c.size(); ++i) {
    while (!q.empty() && better(c[i].*field, c[q.back()].*field)) q.pop_back();
    q.push_back(i);
    if (q.front() + size_t(p) <= i) q.pop_front();
    out[i] = c[q.front()].*field;
  }
  return out;
}

std::vector<double> loopKdj(const std::vector<KLineEntity>& c) {
  const std::vector<double> hi = loopExtremes(c, 9, &KLineEntity::high, std::greater_equal<double>());
  const std::vector<double> lo = loopExtremes(c, 9, &KLineEntity::low, std::less_equal<double>());
  std::vector<double> j(c.size());
  double k = 50, d = 50;
  for (size_t i = 0; i < c.size(); ++i) {
    const double rsv = hi[i] == lo[i] ? 50 : (c[i].close - lo[i]) / (hi[i] - lo[i]) * 100;
    k = (k * 2 + rsv) / 3;
    d = (d * 2 + k) / 3;
    j[i] = 3 * k - 2 * d;
  }
  return j;
}

std::vector<double> loopDonchian(const std::vector<KLineEntity>& c) {
  std::vector<double> mid = loopExtremes(c, 20, &KLineEntity::high, std::greater_equal<double>());
  const std::vector<double> lo = loopExtremes(c, 20, &KLineEntity::low, std::less_equal<double>());
  for (size_t i = 0; i < c.size(); ++i) mid[i] = (mid[i] + lo[i]) / 2;
  return mid;
}

std::vector<double> loopAtr(const std::vector<KLineEntity>& c, int p) {
  std::vector<double> out(c.size(), NAN);
  const auto tr = [&](size_t i) {
    return i == 0 ? c[0].high - c[0].low
                  : std::max({c[i].high - c[i].low, std::abs(c[i].high - c[i - 1].close),
                              std::abs(c[i].low - c[i - 1].close)});
  };
  double atr = 0;
  for (int i = 0; i < p; ++i) atr += tr(size_t(i));
  atr /= p;
  out[size_t(p) - 1] = atr;
  for (size_t i = size_t(p); i < c.size(); ++i) out[i] = atr = (atr * (p - 1) + tr(i)) / p;
  return out;
}

std::vector<double> loopCci(const std::vector<KLineEntity>& c, int p) {
  std::vector<double> out(c.size(), NAN), tp(c.size());
  for (size_t i = 0; i < c.size(); ++i) tp[i] = (c[i].high + c[i].low + c[i].close) / 3;
  for (size_t i = size_t(p) - 1; i < c.size(); ++i) {
    double sum = 0, dev = 0;
    for (size_t j = i + 1 - size_t(p); j <= i; ++j) sum += tp[j];
    const double mean = sum / p;
    for (size_t j = i + 1 - size_t(p); j <= i; ++j) dev += std::abs(tp[j] - mean);
    dev /= p;
    out[i] = dev < 1e-12 ? 0 : (tp[i] - mean) / (0.015 * dev);
  }
  return out;
}

std::vector<double> loopObv(const std::vector<KLineEntity>& c) {
  std::vector<double> out(c.size(), 0);
  double total = 0;
  for (size_t i = 1; i < c.size(); ++i) {
    const double d = c[i].close - c[i - 1].close;
    total += d > 0 ? c[i].volume : d < 0 ? -c[i].volume : 0;
    out[i] = total;
  }
  // Both averages, as the renderer caches them whether shown or not.
  std::vector<double> sma(c.size(), NAN);
  double sum = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    sum += out[i] - (i >= 7 ? out[i - 7] : 0);
    if (i >= 6) sma[i] = sum / 7;
  }
  benchmark::DoNotOptimize(sma);
  return loopEma(out, 7);
}

// ---- the runs ---------------------------------------------------------------

void RSI(benchmark::State& s) { run(s, [](const auto& c) { return kw::RSIRenderer::valuesFor(c, 14); }); }
void RSILoop(benchmark::State& s) { run(s, [](const auto& c) { return loopRsi(c, 14); }); }
void MFI(benchmark::State& s) { run(s, [](const auto& c) { return kw::MFIRenderer::valuesFor(c, 14); }); }
void MFILoop(benchmark::State& s) { run(s, [](const auto& c) { return loopMfi(c, 14); }); }
void MACD(benchmark::State& s) {
  run(s, [](const auto& c) { return kw::MACDRenderer::computeLines(c, 12, 26, 9, kw::MACDInputSource::close).macd; });
}
void MACDLoop(benchmark::State& s) { run(s, [](const auto& c) { return loopMacd(c); }); }
void KDJ(benchmark::State& s) { run(s, [](const auto& c) { return kw::KDJRenderer::computeLines(c, 9, 3, 3).j; }); }
void KDJLoop(benchmark::State& s) { run(s, [](const auto& c) { return loopKdj(c); }); }
void Donchian(benchmark::State& s) {
  run(s, [](const auto& c) { return kw::DonChianRenderer::computeChannel(c, 20).middle; });
}
void DonchianLoop(benchmark::State& s) { run(s, [](const auto& c) { return loopDonchian(c); }); }
void ATR(benchmark::State& s) { run(s, [](const auto& c) { return kw::ATRRenderer::valuesFor(c, 14); }); }
void ATRLoop(benchmark::State& s) { run(s, [](const auto& c) { return loopAtr(c, 14); }); }
void CCI(benchmark::State& s) { run(s, [](const auto& c) { return kw::CCIRenderer::valuesFor(c, 9); }); }
void CCILoop(benchmark::State& s) { run(s, [](const auto& c) { return loopCci(c, 9); }); }
void OBV(benchmark::State& s) { run(s, [](const auto& c) { return kw::OBVRenderer::computeLines(c, 7, 7).ema; }); }
void OBVLoop(benchmark::State& s) { run(s, [](const auto& c) { return loopObv(c); }); }
void CciAtCap(benchmark::State& s) { run(s, [](const auto& c) { return kw::CCIRenderer::valuesFor(c, 5000); }); }
void CciAtCapLoop(benchmark::State& s) { run(s, [](const auto& c) { return loopCci(c, 5000); }); }

#define KW_OSCILLATOR(name) BENCHMARK(name)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond)
KW_OSCILLATOR(RSI);
KW_OSCILLATOR(RSILoop);
KW_OSCILLATOR(MFI);
KW_OSCILLATOR(MFILoop);
KW_OSCILLATOR(MACD);
KW_OSCILLATOR(MACDLoop);
KW_OSCILLATOR(KDJ);
KW_OSCILLATOR(KDJLoop);
KW_OSCILLATOR(Donchian);
KW_OSCILLATOR(DonchianLoop);
KW_OSCILLATOR(ATR);
KW_OSCILLATOR(ATRLoop);
KW_OSCILLATOR(CCI);
KW_OSCILLATOR(CCILoop);
KW_OSCILLATOR(OBV);
KW_OSCILLATOR(OBVLoop);
BENCHMARK(CciAtCap)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(CciAtCapLoop)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
