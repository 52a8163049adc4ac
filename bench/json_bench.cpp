// Reading exchange payloads into kw::Value, beside Boost.JSON's own DOM on the
// same bytes: the aim is at least 0.8x the DOM's speed.
#include "foundation/json_reader.h"

#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// About 1 MB of ticker, kline, depth and mark-price events as the exchanges
// send them: prices and sizes as strings, times and ids as integers, some
// reals, nested lists.
QByteArray exchangePayload() {
  std::mt19937_64 random(20240521);
  auto price = [&](double base) {
    std::uniform_real_distribution<double> d(base * 0.9, base * 1.1);
    return "\"" + std::to_string(d(random)).substr(0, 10) + "\"";
  };
  auto integer = [&](std::int64_t lo, std::int64_t hi) {
    return std::to_string(std::uniform_int_distribution<std::int64_t>(lo, hi)(random));
  };
  auto real = [&](double lo, double hi) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", std::uniform_real_distribution<double>(lo, hi)(random));
    return std::string(buf);
  };
  std::string out = "[";
  std::int64_t time = 1'700'000'000'000;
  for (int i = 0; out.size() < 1'000'000; ++i) {
    if (i) out += ',';
    time += 137;
    switch (i % 4) {
      case 0:
        out += R"({"e":"24hrTicker","E":)" + std::to_string(time) + R"(,"s":"BTCUSDT","p":)" + price(120) +
               R"(,"P":)" + price(0.5) + R"(,"w":)" + price(43000) + R"(,"c":)" + price(43000) +
               R"(,"Q":)" + price(0.01) + R"(,"b":)" + price(43000) + R"(,"B":)" + price(2) + R"(,"a":)" +
               price(43000) + R"(,"A":)" + price(2) + R"(,"o":)" + price(43000) + R"(,"h":)" + price(44000) +
               R"(,"l":)" + price(42000) + R"(,"v":)" + price(25000) + R"(,"q":)" + price(1.0e9) +
               R"(,"O":)" + std::to_string(time - 86'400'000) + R"(,"C":)" + std::to_string(time) +
               R"(,"F":)" + integer(1, 1'000'000'000) + R"(,"L":)" + integer(1, 1'000'000'000) +
               R"(,"n":)" + integer(1, 2'000'000) + "}";
        break;
      case 1:
        out += R"({"e":"kline","E":)" + std::to_string(time) + R"(,"s":"ETHUSDT","k":{"t":)" +
               std::to_string(time - 60'000) + R"(,"T":)" + std::to_string(time) +
               R"(,"s":"ETHUSDT","i":"1m","f":)" + integer(1, 1'000'000'000) + R"(,"L":)" +
               integer(1, 1'000'000'000) + R"(,"o":)" + price(2300) + R"(,"c":)" + price(2300) +
               R"(,"h":)" + price(2350) + R"(,"l":)" + price(2250) + R"(,"v":)" + price(800) +
               R"(,"n":)" + integer(1, 5000) + R"(,"x":false,"q":)" + price(1.8e6) + R"(,"V":)" +
               price(400) + R"(,"Q":)" + price(9e5) + R"(,"B":"0"}})";
        break;
      case 2: {
        out += R"({"lastUpdateId":)" + integer(1, 1'000'000'000'000) + R"(,"bids":[)";
        for (int level = 0; level < 10; ++level) {
          out += (level ? ",[" : "[") + price(43000) + "," + price(3) + "]";
        }
        out += R"(],"asks":[)";
        for (int level = 0; level < 10; ++level) {
          out += (level ? ",[" : "[") + price(43000) + "," + price(3) + "]";
        }
        out += "]}";
        break;
      }
      default:
        out += R"({"symbol":"BTCUSDT","markPrice":)" + real(40000, 46000) + R"(,"indexPrice":)" +
               real(40000, 46000) + R"(,"lastFundingRate":)" + real(-0.001, 0.001) +
               R"(,"interestRate":0.0001,"nextFundingTime":)" + std::to_string(time + 3'600'000) +
               R"(,"time":)" + std::to_string(time) + R"(,"history":[)" + real(0, 1) + "," + real(0, 1) + "," +
               real(1e-9, 1e-7) + "," + real(1e20, 1e22) + "]}";
        break;
    }
  }
  out += "]";
  return QByteArray::fromStdString(out);
}

const QByteArray& payload() {
  static const QByteArray bytes = exchangePayload();
  return bytes;
}

void BM_JsonReadIntoValue(benchmark::State& state) {
  const QByteArray& bytes = payload();
  for (auto _ : state) {
    kw::json::ParseResult r = kw::json::parse(bytes);
    if (!r.ok()) state.SkipWithError(r.error.toStdString().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes.size());
}
BENCHMARK(BM_JsonReadIntoValue)->Unit(benchmark::kMillisecond);

// What the reader's texts would cost as a heap block each: the same number
// of texts of the same lengths made and freed in the reader's order (all of
// a document, then all freed with it), nothing else. About this much of
// BM_JsonReadIntoValue is what the reader's shared text blocks save.
void collectStringSizes(const kw::Value& v, std::vector<qsizetype>& sizes) {
  if (v.isString() && v.stringRef().size() > 1) sizes.push_back(v.stringRef().size());  // shorter ones are shared
  if (v.isList()) {
    for (const kw::Value& item : v.asList()) collectStringSizes(item, sizes);
  }
  if (v.isMap()) {
    for (const auto& entry : v.asMap()) collectStringSizes(entry.second, sizes);
  }
}

void BM_JsonReaderStringBlocks(benchmark::State& state) {
  std::vector<qsizetype> sizes;
  collectStringSizes(kw::json::parse(payload()).value, sizes);
  const QByteArray source(sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end()), 'x');
  for (auto _ : state) {
    std::vector<QString> strings;
    strings.reserve(sizes.size());
    for (const qsizetype n : sizes) strings.push_back(QString::fromLatin1(source.constData(), n));
    benchmark::DoNotOptimize(strings.data());
  }
  state.counters["strings"] = static_cast<double>(sizes.size());
}
BENCHMARK(BM_JsonReaderStringBlocks)->Unit(benchmark::kMillisecond);

void BM_JsonBoostDomParse(benchmark::State& state) {
  const QByteArray& bytes = payload();
  for (auto _ : state) {
    boost::json::error_code ec;
    boost::json::value v = boost::json::parse(boost::json::string_view(bytes.data(), bytes.size()), ec);
    if (ec) state.SkipWithError(ec.message().c_str());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes.size());
}
BENCHMARK(BM_JsonBoostDomParse)->Unit(benchmark::kMillisecond);

}  // namespace
