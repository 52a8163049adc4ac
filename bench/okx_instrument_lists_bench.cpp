// OKX's instrument lists at their full size (about 700 spot pairs, 250
// swaps), in the imitation's documented fields: the answer's text to
// catalog rows (our JSON reader and the mapping, rows and tree freed),
// beside Boost.JSON's DOM parse of the same text (built and freed); our
// reader alone, and with its tree freed, shows what the mapping adds. The
// aim: the rows at most twice Boost's parse. Boost.JSON is the system's
// optimised library: measure with our sources optimised too.
#include "answer_body_loops.h"
#include "exchanges/okx/market/okx_instrument_lists.h"
#include "foundation/json_reader.h"
#include "history_mapping_loops.h"
#include "support/okx/okx_imitation.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

using kw::test::OkxImitation;
using kw::test::OkxInstrument;

constexpr int kSpotRows = 700;
constexpr int kSwapRows = 250;

// Pairs and swaps of made-up bases, one in twenty not live; a swap in
// five is inverse.
QByteArray listAnswer(bool swap) {
  QList<OkxInstrument> rows;
  const int count = swap ? kSwapRows : kSpotRows;
  for (int i = 0; i < count; ++i) {
    const QString base = QStringLiteral("C%1").arg(i);
    const bool inverse = swap && i % 5 == 0;
    const QString quote = inverse ? QStringLiteral("USD") : i % 7 == 0 ? QStringLiteral("USDC") : QStringLiteral("USDT");
    OkxInstrument row{base + u'-' + quote + (swap ? QStringLiteral("-SWAP") : QString()),
                      i % 3 == 0 ? QStringLiteral("0.0001") : QStringLiteral("0.01"),
                      swap ? QStringLiteral("0.1") : QStringLiteral("0.000001"),
                      swap ? QStringLiteral("0.1") : QStringLiteral("0.0001"),
                      i % 20 == 0 ? QStringLiteral("suspend") : QStringLiteral("live"),
                      10000 + i};
    if (swap) {
      row.ctVal = inverse ? QStringLiteral("10") : QStringLiteral("0.1");
      row.ctValCcy = inverse ? QStringLiteral("USD") : base;
      row.settleCcy = inverse ? base : quote;
      row.ctType = inverse ? QStringLiteral("inverse") : QStringLiteral("linear");
      row.lever = QStringLiteral("50");
    }
    rows.append(row);
  }
  return OkxImitation::instrumentsAnswer(swap ? QStringLiteral("SWAP") : QStringLiteral("SPOT"), rows);
}

const QByteArray& spotAnswer() {
  static const QByteArray body = listAnswer(false);
  return body;
}
const QByteArray& swapAnswer() {
  static const QByteArray body = listAnswer(true);
  return body;
}

// Text to rows, all freed within the timing, as Boost's DOM is.
void rowsLoop(benchmark::State& state, const QByteArray& body, bool swap, int count) {
  const std::optional<kw::ValueList> first = kw::okx::symbolRowsOfText(body, swap);
  if (!first || first->size() != size_t(count)) {
    state.SkipWithError("not every instrument mapped");
    return;
  }
  for (auto _ : state) {
    std::optional<kw::ValueList> rows = kw::okx::symbolRowsOfText(body, swap);
    benchmark::DoNotOptimize(rows);
  }
  kw::bench::countRows(state, count);
}

// Our reader with the tree freed within the timing: the yardstick's road
// without the mapping.
void parseAndFreeLoop(benchmark::State& state, const QByteArray& body, int count) {
  for (auto _ : state) benchmark::DoNotOptimize(kw::json::parse(body).value);
  kw::bench::countRows(state, count);
}

void BM_OkxSpotInstrumentsToRows(benchmark::State& state) { rowsLoop(state, spotAnswer(), false, kSpotRows); }
BENCHMARK(BM_OkxSpotInstrumentsToRows)->Unit(benchmark::kMicrosecond);

void BM_OkxSpotInstrumentsKwJsonParse(benchmark::State& state) {
  kw::bench::historyParseLoop(state, spotAnswer(), kSpotRows);
}
BENCHMARK(BM_OkxSpotInstrumentsKwJsonParse)->Unit(benchmark::kMicrosecond);

void BM_OkxSpotInstrumentsKwJsonParseAndFree(benchmark::State& state) {
  parseAndFreeLoop(state, spotAnswer(), kSpotRows);
}
BENCHMARK(BM_OkxSpotInstrumentsKwJsonParseAndFree)->Unit(benchmark::kMicrosecond);

void BM_OkxSpotInstrumentsBoostJsonParse(benchmark::State& state) { kw::bench::boostDomLoop(state, spotAnswer()); }
BENCHMARK(BM_OkxSpotInstrumentsBoostJsonParse)->Unit(benchmark::kMicrosecond);

void BM_OkxSwapInstrumentsToRows(benchmark::State& state) { rowsLoop(state, swapAnswer(), true, kSwapRows); }
BENCHMARK(BM_OkxSwapInstrumentsToRows)->Unit(benchmark::kMicrosecond);

void BM_OkxSwapInstrumentsKwJsonParse(benchmark::State& state) {
  kw::bench::historyParseLoop(state, swapAnswer(), kSwapRows);
}
BENCHMARK(BM_OkxSwapInstrumentsKwJsonParse)->Unit(benchmark::kMicrosecond);

void BM_OkxSwapInstrumentsKwJsonParseAndFree(benchmark::State& state) {
  parseAndFreeLoop(state, swapAnswer(), kSwapRows);
}
BENCHMARK(BM_OkxSwapInstrumentsKwJsonParseAndFree)->Unit(benchmark::kMicrosecond);

void BM_OkxSwapInstrumentsBoostJsonParse(benchmark::State& state) { kw::bench::boostDomLoop(state, swapAnswer()); }
BENCHMARK(BM_OkxSwapInstrumentsBoostJsonParse)->Unit(benchmark::kMicrosecond);

}  // namespace
