// The candle socket's hot Binance frames, read four ways: the hot path the
// hub takes, the decoder and the rules it falls back to, and the two JSON
// readers alone. The hub aims at 1.2 M kline frames per second per core, so
// the hot path should stay well under 1 us for a kline.
#include "exchanges/binance/market/binance_market_frames.h"
#include "exchanges/binance/market/hot_binance_frames.h"
#include "foundation/json_reader.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>
#include <boost/json/parse.hpp>

#include <string>

namespace {

using namespace kw::market_frames;

const QString kFutures = QStringLiteral("Futures");

// About 300 bytes, as Binance sends a futures kline.
QByteArray klineText() {
  return R"({"e":"kline","E":1700000000123,"s":"BTCUSDT","k":{"t":1700000000000,"T":1700000059999,"s":"BTCUSDT",)"
         R"("i":"1m","f":4000000001,"L":4000000250,"o":"37500.10","c":"37512.40","h":"37520.00","l":"37490.50",)"
         R"("v":"152.318","n":250,"x":false,"q":"5712345.67891","V":"80.112","Q":"3004567.12345","B":"0"}})";
}

// About 150 bytes.
QByteArray aggTradeText() {
  return R"({"e":"aggTrade","E":1700000000123,"s":"BTCUSDT","a":2100000001,"p":"37512.40","q":"0.015",)"
         R"("f":4000000001,"l":4000000003,"T":1700000000120,"m":true})";
}

// 20 bids and 20 asks, about 1.1 KB.
QByteArray depthText() {
  QByteArray text = R"({"e":"depthUpdate","E":1700000000123,"T":1700000000120,"s":"BTCUSDT",)"
                    R"("U":40000000001,"u":40000000042,"pu":40000000000,"b":[)";
  for (int i = 0; i < 20; ++i) {
    if (i) text += ',';
    text += "[\"" + QByteArray::number(37500.0 - i * 0.1, 'f', 2) + "\",\"" + QByteArray::number(0.001 * (i + 1), 'f', 5) +
            "\"]";
  }
  text += R"(],"a":[)";
  for (int i = 0; i < 20; ++i) {
    if (i) text += ',';
    text += "[\"" + QByteArray::number(37500.1 + i * 0.1, 'f', 2) + "\",\"" + QByteArray::number(0.002 * (i + 1), 'f', 5) +
            "\"]";
  }
  return text + "]}";
}

QByteArray textOf(int which) {
  switch (which) {
    case 0: return klineText();
    case 1: return aggTradeText();
    default: return depthText();
  }
}

void label(benchmark::State& state, const QByteArray& text) {
  static const char* const names[] = {"kline", "aggTrade", "depthUpdate"};
  state.SetLabel(std::string(names[state.range(0)]) + " " + std::to_string(text.size()) + " B");
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * text.size());
}

// What the hub does with a text frame: the hot path answers.
void BM_MarketFrameHotPath(benchmark::State& state) {
  const QByteArray text = textOf(static_cast<int>(state.range(0)));
  const kw::WebSocketFrame frame = QString::fromUtf8(text);
  if (!readHotBinanceFrame(frame, kFutures)) state.SkipWithError("the hot path did not answer");
  for (auto _ : state) benchmark::DoNotOptimize(readCandleSocketFrame(binanceFrameRules(), frame, kFutures));
  label(state, text);
}
BENCHMARK(BM_MarketFrameHotPath)->DenseRange(0, 2);

// The long way: the frame decoded once, then the rules in the hub's order.
void BM_MarketFrameDecodeAndRules(benchmark::State& state) {
  const QByteArray text = textOf(static_cast<int>(state.range(0)));
  const kw::WebSocketFrame frame = QString::fromUtf8(text);
  for (auto _ : state) {
    const std::optional<kw::Value> decoded = decodeFrame(frame);
    benchmark::DoNotOptimize(readDecodedCandles(binanceFrameRules(), *decoded, kFutures));
  }
  label(state, text);
}
BENCHMARK(BM_MarketFrameDecodeAndRules)->DenseRange(0, 2);

void BM_MarketFrameKwJsonParse(benchmark::State& state) {
  const QByteArray text = textOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(kw::json::parse(text));
  label(state, text);
}
BENCHMARK(BM_MarketFrameKwJsonParse)->DenseRange(0, 2);

void BM_MarketFrameBoostJsonParse(benchmark::State& state) {
  const QByteArray text = textOf(static_cast<int>(state.range(0)));
  const boost::json::string_view view(text.constData(), static_cast<std::size_t>(text.size()));
  for (auto _ : state) benchmark::DoNotOptimize(boost::json::parse(view));
  label(state, text);
}
BENCHMARK(BM_MarketFrameBoostJsonParse)->DenseRange(0, 2);

}  // namespace
