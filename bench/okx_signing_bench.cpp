// The sorted query and signature of a ten-parameter signed OKX GET (the
// request path as sent, the pre-hash, the Base64 HMAC), beside the
// HMAC-SHA256 of the same pre-hash alone.
#include "exchanges/okx/signing/okx_signed_http.h"
#include "exchanges/okx/signing/okx_signing.h"
#include "exchanges/shared/exchange_signing.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

kw::ValueMap historyQuery() {
  kw::ValueMap query;
  query[QStringLiteral("instType")] = kw::Value(QStringLiteral("SWAP"));
  query[QStringLiteral("instId")] = kw::Value(QStringLiteral("BTC-USDT-SWAP"));
  query[QStringLiteral("ordType")] = kw::Value(QStringLiteral("limit"));
  query[QStringLiteral("state")] = kw::Value(QStringLiteral("filled"));
  query[QStringLiteral("category")] = kw::Value(QStringLiteral("twap"));
  query[QStringLiteral("after")] = kw::Value(QStringLiteral("590910403358593024"));
  query[QStringLiteral("before")] = kw::Value(QStringLiteral("590909903358593024"));
  query[QStringLiteral("begin")] = kw::Value(QStringLiteral("1700000000000"));
  query[QStringLiteral("end")] = kw::Value(QStringLiteral("1700086400000"));
  query[QStringLiteral("limit")] = kw::Value(QStringLiteral("100"));
  return query;
}

const kw::SecretText kSecret(QStringLiteral("22582BD0CFF14C41EDBF1AB98506286D"));
const QString kTimestamp = QStringLiteral("2023-11-14T22:13:20.000Z");
const QString kPath = QStringLiteral("/api/v5/trade/orders-history");

void BM_OkxSignedGetQuery(benchmark::State& state) {
  const kw::ValueMap query = historyQuery();
  for (auto _ : state) {
    const QString requestPath = kw::okx::requestPathWithQuery(kPath, query);
    benchmark::DoNotOptimize(kw::okx::signRequest(QString(), QStringLiteral("GET"), requestPath, kSecret, kTimestamp));
  }
}
BENCHMARK(BM_OkxSignedGetQuery)->Unit(benchmark::kMicrosecond);

void BM_OkxHmacAlone(benchmark::State& state) {
  const QByteArray preHash =
      kw::okx::preHash(kTimestamp, QStringLiteral("GET"), kw::okx::requestPathWithQuery(kPath, historyQuery()), QString())
          .toUtf8();
  for (auto _ : state) benchmark::DoNotOptimize(kw::exchange_shared::hmacSha256(preHash, kSecret));
}
BENCHMARK(BM_OkxHmacAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
