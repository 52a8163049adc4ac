// The canonical query and signature of a ten-parameter signed Binance
// request, beside the HMAC-SHA256 of the same query alone.
#include "exchanges/binance/signing/binance_signing.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

kw::ValueMap orderParams() {
  kw::ValueMap params;
  params[QStringLiteral("symbol")] = kw::Value(QStringLiteral("BTCUSDT"));
  params[QStringLiteral("side")] = kw::Value(QStringLiteral("BUY"));
  params[QStringLiteral("type")] = kw::Value(QStringLiteral("LIMIT"));
  params[QStringLiteral("timeInForce")] = kw::Value(QStringLiteral("GTC"));
  params[QStringLiteral("quantity")] = kw::Value(QStringLiteral("0.015"));
  params[QStringLiteral("price")] = kw::Value(QStringLiteral("64250.1"));
  params[QStringLiteral("newClientOrderId")] = kw::Value(QStringLiteral("kw-1700000000000-42"));
  params[QStringLiteral("positionSide")] = kw::Value(QStringLiteral("LONG"));
  params[QStringLiteral("recvWindow")] = kw::Value(QStringLiteral("60000"));
  params[QStringLiteral("timestamp")] = kw::Value(QStringLiteral("1700000000000"));
  return params;
}

const kw::SecretText kSecret(QStringLiteral("NhqPtmdSJYdKjVHjA7PZj4Mge3R5YNiP1e3UZjInClVN65XAbvqqM6A7H5fATj0j"));

void BM_BinanceSignedQuery(benchmark::State& state) {
  const kw::ValueMap params = orderParams();
  for (auto _ : state) benchmark::DoNotOptimize(kw::binance::signedQueryText(params, kSecret));
}
BENCHMARK(BM_BinanceSignedQuery)->Unit(benchmark::kMicrosecond);

void BM_BinanceHmacAlone(benchmark::State& state) {
  const QString query = kw::binance::buildSortedQuery(orderParams());
  for (auto _ : state) benchmark::DoNotOptimize(kw::binance::signQuery(query, kSecret));
}
BENCHMARK(BM_BinanceHmacAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
