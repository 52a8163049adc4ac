#pragma once
// What the REST candle benchmarks share: a registry with a direct HTTP
// client (no proxy read), and the parsers alone on an answer's body.
#include "bench_application.h"
#include "exchanges/shared/candle_answer_reader.h"
#include "foundation/json_reader.h"
#include "foundation/service_registry.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "services/transport/call_context.h"
#include "services/transport/http_service.h"
#include "support/await_sync.h"
#include "support/loopback_http_server.h"

#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kw::bench {

// A fresh registry holding only an HTTP client that goes direct.
inline kw::HttpService& putDirectHttpService() {
  auto& registry = kw::ServiceRegistry::instance();
  registry.reset();
  kw::HttpService& http = registry.put(std::make_unique<kw::HttpService>());
  http.proxyResolver().setInputs(
      kw::ProxyInputs{[] { return QString(); }, [] { return false; }, [](const char*) { return QString(); }});
  http.proxyResolver().setSystemProxyReader(nullptr);
  kw::test::awaitSync(http.init());
  return http;
}

// Boost.JSON's DOM parse of the body, the yardstick of the fetches.
inline void boostDomLoop(benchmark::State& state, const QByteArray& bytes) {
  const std::string body = bytes.toStdString();
  for (auto _ : state) benchmark::DoNotOptimize(boost::json::parse(body));
  state.SetBytesProcessed(state.iterations() * qint64(body.size()));
}

// Puts an imitation's endpoint environment in place; an empty value unsets
// its variable.
template <class Entries>
inline void applyEnvironment(const Entries& entries) {
  for (const auto& [name, value] : entries) {
    if (value.isEmpty()) {
      qunsetenv(name);
    } else {
      qputenv(name, value);
    }
  }
}

// fetchKline of `rows` one-minute USDT futures candles of BTCUSDT, each
// answer checked whole and oldest first; `bytes` is the answer's size.
template <class Service>
inline void fetchKlineLoop(benchmark::State& state, int rows, qint64 bytes) {
  Service service;
  for (auto _ : state) {
    const auto candles = kw::test::awaitSync(service.fetchKline(QStringLiteral("BTCUSDT"), QStringLiteral("1m"), rows,
                                                                QStringLiteral("USDT"), QStringLiteral("Futures"),
                                                                std::nullopt, std::nullopt));
    if (candles.size() != size_t(rows) || candles.front().timestamp >= candles.back().timestamp) {
      state.SkipWithError("the imitation did not answer every candle, oldest first");
      return;
    }
    benchmark::DoNotOptimize(candles.data());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// The same request through HttpService alone, its answer decoded into
// Value (the tree path's share of a fetch), or with a context asking for
// the raw answer, its bytes alone as fetchKline takes them (the HTTP share).
inline void httpGetLoop(benchmark::State& state, kw::HttpService& http, const QString& url, qint64 bytes,
                        kw::CallContext context = {}) {
  for (auto _ : state) {
    const auto answer = kw::test::awaitSync(http.get<kw::Value>(url, {}, {}, context));
    if (answer.statusCode != 200 || (context.wantsRawAnswer() && answer.rawBody.size() != bytes)) {
      state.SkipWithError("no answer");
      return;
    }
    benchmark::DoNotOptimize(answer.data);
    benchmark::DoNotOptimize(answer.rawBody.data());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// The candle reader fetchKline uses, alone on the answer's bytes: reading
// the values and building the candles in one pass, no tree.
inline void candleReaderLoop(benchmark::State& state, const QByteArray& body,
                             const kw::exchange_shared::CandleEnvelope& envelope, int rows) {
  for (auto _ : state) {
    const auto candles = kw::exchange_shared::readEnvelopedCandles(body, envelope);
    if (!candles || candles->size() != size_t(rows)) {
      state.SkipWithError("the reader did not take the answer");
      return;
    }
    benchmark::DoNotOptimize(candles->data());
  }
  state.SetBytesProcessed(state.iterations() * body.size());
}

// Our JSON reader alone on the body: the decoding's share of a fetch.
inline void valueReaderLoop(benchmark::State& state, const QByteArray& body) {
  for (auto _ : state) benchmark::DoNotOptimize(kw::json::parse(body));
  state.SetBytesProcessed(state.iterations() * body.size());
}

// An exchange's imitation answering one scripted candle body on a path,
// behind the exchange table, with a direct HTTP client: the imitation's own
// writing stays out of the fetch. Made once for the program.
template <class Imitation>
struct ScriptedCandleAnswer {
  bool application = ensureApplication();  // before the imitation's servers
  Imitation imitation;
  kw::HttpService* http = nullptr;
  QByteArray body;

  ScriptedCandleAnswer(const QString& path, QByteArray answer) : body(std::move(answer)) {
    http = &putDirectHttpService();
    applyEnvironment(imitation.endpointEnvironment());
    imitation.http().answer("GET", path, kw::test::HttpAnswer::json(body));
  }
  ~ScriptedCandleAnswer() { kw::ServiceRegistry::instance().reset(); }
};

// The candles built from the rows ("data") of an answer already parsed:
// the building's share of a fetch.
template <class RowToCandle>
inline void rowsToCandlesLoop(benchmark::State& state, const QByteArray& body, RowToCandle rowToCandle) {
  const kw::Value answer = kw::json::parse(body).value;
  const kw::ValueList& rows = answer.value("data").asList();
  for (auto _ : state) {
    std::vector<kw::KLineEntity> candles;
    candles.reserve(size_t(rows.size()));
    for (const kw::Value& row : rows)
      if (auto candle = rowToCandle(row)) candles.push_back(*candle);
    benchmark::DoNotOptimize(candles.data());
  }
}

}  // namespace kw::bench
