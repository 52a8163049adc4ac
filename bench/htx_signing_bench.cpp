// The sorted form-encoded query and signature of a signed HTX GET with six
// parameters of its own (signature version 2: the four authentication
// parameters, the pre-sign text, the Base64 HMAC and the query as sent),
// beside the HMAC-SHA256 of the same pre-sign text alone.
#include "exchanges/htx/signing/htx_signing.h"
#include "exchanges/shared/exchange_signing.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

const kw::SecretText kKey(QStringLiteral("e2xxxxxx-99xxxxxx-84xxxxxx-7xxxx"));
const kw::SecretText kSecret(QStringLiteral("b0xxxxxx-c6xxxxxx-94xxxxxx-dxxxx"));
const QString kTimestamp = QStringLiteral("2023-11-14T22:13:20");
const QString kHost = QStringLiteral("api.huobi.pro");
const QString kPath = QStringLiteral("/v1/order/history");

kw::htx::SignedParams historyParams() {
  kw::htx::SignedParams params = kw::htx::authParams(kKey, kTimestamp);
  params[QStringLiteral("symbol")] = QStringLiteral("btcusdt");
  params[QStringLiteral("start-time")] = QStringLiteral("1700000000000");
  params[QStringLiteral("end-time")] = QStringLiteral("1700086400000");
  params[QStringLiteral("direct")] = QStringLiteral("next");
  params[QStringLiteral("size")] = QStringLiteral("100");
  params[QStringLiteral("states")] = QStringLiteral("filled,canceled");
  return params;
}

void BM_HtxSignedGetQuery(benchmark::State& state) {
  for (auto _ : state) {
    const kw::htx::SignedParams params = historyParams();
    benchmark::DoNotOptimize(kw::htx::signedQuery(kHost, QStringLiteral("GET"), params, kPath, kSecret));
  }
}
BENCHMARK(BM_HtxSignedGetQuery)->Unit(benchmark::kMicrosecond);

void BM_HtxHmacAlone(benchmark::State& state) {
  const QByteArray text = kw::htx::preSignText(kHost, QStringLiteral("GET"), historyParams(), kPath).toUtf8();
  for (auto _ : state) benchmark::DoNotOptimize(kw::exchange_shared::hmacSha256(text, kSecret));
}
BENCHMARK(BM_HtxHmacAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
