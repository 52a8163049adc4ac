// Feeds arbitrary candle answers to the reader that fills candles without a
// value tree, beside the tree path of the same bytes: whatever the reader
// takes, the tree must read as the same candles, bit for bit; whatever it
// leaves is the tree's.
#include "exchanges/binance/market/binance_kline_reader.h"
#include "exchanges/shared/candle_answer_reader.h"
#include "foundation/json_reader.h"

#include <QByteArrayView>
#include <QString>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto plain = kw::exchange_shared::readEnvelopedCandles(input, kw::binance::kCandleEnvelope);
  if (!plain) return 0;
  const kw::json::ParseResult parsed = kw::json::parse(input);
  if (!parsed.ok()) fail("the reader took text the tree does not parse");
  if (!parsed.value.isList()) fail("the reader took an answer that is no list");
  QString failure;
  const auto tree = kw::binance::candlesFromRows(parsed.value.asList(), failure);
  if (!tree) fail("the reader took rows the tree refuses");
  if (tree->size() != plain->size()) fail("the reader and the tree count different candles");
  for (std::size_t i = 0; i < tree->size(); ++i) {
    const kw::KLineEntity& a = (*plain)[i];
    const kw::KLineEntity& b = (*tree)[i];
    if (a.timestamp != b.timestamp || !sameBits(a.open, b.open) || !sameBits(a.high, b.high) ||
        !sameBits(a.low, b.low) || !sameBits(a.close, b.close) || !sameBits(a.volume, b.volume)) {
      fail("the reader and the tree read a candle differently");
    }
  }
  return 0;
}
