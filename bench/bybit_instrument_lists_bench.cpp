// Bybit's full-size instrument lists (600 spot pairs, 500 linear contracts,
// in the documented shape the imitation writes) from answer text to
// symbol-catalog rows: our JSON reader and the mapping, beside
// Boost.JSON's DOM parse of the same text. The aim: at most 2x the DOM.
// Our reader alone shows the mapping's share.
#include "answer_body_loops.h"
#include "exchanges/bybit/market/bybit_instrument_lists.h"
#include "foundation/json_reader.h"
#include "support/bybit/bybit_imitation.h"

#include <benchmark/benchmark.h>

namespace {

using kw::test::BybitCategory;
using kw::test::BybitImitation;
using kw::test::BybitInstrument;

// Realistic figures: prices from 0.0001 to 0.01 ticks, steps from 1 to
// 0.000001, leverage 25x to 100x, a few pre-market contracts.
QByteArray listText(BybitCategory category, int rows) {
  QList<BybitInstrument> list;
  const char* const ticks[] = {"0.01", "0.0001", "0.10", "0.000001", "0.5"};
  const char* const steps[] = {"0.000001", "0.001", "1", "0.01", "0.1"};
  for (int i = 0; i < rows; ++i) {
    const QString base = QStringLiteral("C%1").arg(i);
    BybitInstrument row{base + QStringLiteral("USDT"), base, QStringLiteral("USDT"), ticks[i % 5], steps[i % 5],
                        steps[i % 5], QStringLiteral("%1.000").arg(1000 + i), QStringLiteral("5")};
    row.priceScale = QString::number(i % 6 + 1);
    row.maxLeverage = i % 3 ? QStringLiteral("25.00") : QStringLiteral("100.00");
    if (category == BybitCategory::Linear && i % 100 == 7) {
      row.status = QStringLiteral("PreLaunch");
      row.auctionPhase = QStringLiteral("ContinuousTrading");
    }
    list.append(row);
  }
  return BybitImitation::instrumentsAnswer(category, list, {}, 1'735'809'771'618);
}

const QByteArray& spotText() {
  static const QByteArray text = listText(BybitCategory::Spot, 600);
  return text;
}
const QByteArray& linearText() {
  static const QByteArray text = listText(BybitCategory::Linear, 500);
  return text;
}

void mapLoop(benchmark::State& state, const QByteArray& text, bool futures) {
  for (auto _ : state) {
    kw::json::ParseResult parsed = kw::json::parse(text);
    auto page = futures ? kw::bybit::futuresInstrumentRows(std::move(parsed.value))
                        : kw::bybit::spotInstrumentRows(std::move(parsed.value));
    benchmark::DoNotOptimize(page);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_BybitSpotInstruments600ToRows(benchmark::State& state) { mapLoop(state, spotText(), false); }
BENCHMARK(BM_BybitSpotInstruments600ToRows)->Unit(benchmark::kMicrosecond);

void BM_BybitSpotInstruments600BoostDom(benchmark::State& state) { kw::bench::boostDomLoop(state, spotText()); }
BENCHMARK(BM_BybitSpotInstruments600BoostDom)->Unit(benchmark::kMicrosecond);

void BM_BybitSpotInstruments600ValueReader(benchmark::State& state) {
  kw::bench::valueReaderLoop(state, spotText());
}
BENCHMARK(BM_BybitSpotInstruments600ValueReader)->Unit(benchmark::kMicrosecond);

void BM_BybitLinearInstruments500ToRows(benchmark::State& state) { mapLoop(state, linearText(), true); }
BENCHMARK(BM_BybitLinearInstruments500ToRows)->Unit(benchmark::kMicrosecond);

void BM_BybitLinearInstruments500BoostDom(benchmark::State& state) { kw::bench::boostDomLoop(state, linearText()); }
BENCHMARK(BM_BybitLinearInstruments500BoostDom)->Unit(benchmark::kMicrosecond);

void BM_BybitLinearInstruments500ValueReader(benchmark::State& state) {
  kw::bench::valueReaderLoop(state, linearText());
}
BENCHMARK(BM_BybitLinearInstruments500ValueReader)->Unit(benchmark::kMicrosecond);

}  // namespace
