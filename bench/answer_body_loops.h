#pragma once
// What the REST candle benchmarks share: a registry with a direct HTTP
// client (no proxy read), and the parsers alone on an answer's body.
#include "foundation/json_reader.h"
#include "foundation/service_registry.h"
#include "services/transport/http_service.h"
#include "support/await_sync.h"

#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>

#include <QByteArray>

#include <memory>
#include <string>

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

// Our JSON reader alone on the body: the decoding's share of a fetch.
inline void valueReaderLoop(benchmark::State& state, const QByteArray& body) {
  for (auto _ : state) benchmark::DoNotOptimize(kw::json::parse(body));
  state.SetBytesProcessed(state.iterations() * body.size());
}

}  // namespace kw::bench
