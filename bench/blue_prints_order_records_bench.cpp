// One reload of the live order record window: 1,000 stored rows merged,
// read (their raw payloads decoded) and paired into trades, beside decoding
// the same raw payloads with the JSON reader alone. The aim is at most 1.5x
// the bare decoding and under 20 ms.
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "pages/window/blueprints_order/controller/blue_prints_order_record_controller.h"

#include <benchmark/benchmark.h>

namespace kw {
namespace {

constexpr int kRows = 1000;

// Opens and reduce-only closes over four symbols, as the futures order
// answers carry them; every tenth order also has its "NEW" row.
ValueList storedRows() {
  const char* symbols[] = {"BTCUSDT", "ETHUSDT", "SOLUSDT", "BNBUSDT"};
  ValueList rows;
  qint64 time = 1'767'139'200'000;
  for (int i = 0; rows.size() < kRows; ++i) {
    const QString symbol = QString::fromLatin1(symbols[i % 4]);
    const bool close = (i / 4) % 2 == 1;
    const QString side = close ? QStringLiteral("SELL") : QStringLiteral("BUY");
    const double price = 100 + (i % 37) * 1.25;
    const double quantity = 0.5 + (i % 5) * 0.1;
    time += 1500;
    const QString orderId = QString::number(800'000'000 + i);
    const Value raw = Value::object({{QStringLiteral("orderId"), orderId},
                                     {QStringLiteral("symbol"), symbol},
                                     {QStringLiteral("status"), QStringLiteral("FILLED")},
                                     {QStringLiteral("clientOrderId"), QStringLiteral("kw_") + orderId},
                                     {QStringLiteral("price"), QStringLiteral("0")},
                                     {QStringLiteral("avgPrice"), QString::number(price, 'f', 4)},
                                     {QStringLiteral("origQty"), QString::number(quantity, 'f', 3)},
                                     {QStringLiteral("executedQty"), QString::number(quantity, 'f', 3)},
                                     {QStringLiteral("cumQuote"), QString::number(price * quantity, 'f', 5)},
                                     {QStringLiteral("timeInForce"), QStringLiteral("GTC")},
                                     {QStringLiteral("type"), QStringLiteral("MARKET")},
                                     {QStringLiteral("reduceOnly"), close},
                                     {QStringLiteral("closePosition"), false},
                                     {QStringLiteral("side"), side},
                                     {QStringLiteral("positionSide"), QStringLiteral("BOTH")},
                                     {QStringLiteral("workingType"), QStringLiteral("CONTRACT_PRICE")},
                                     {QStringLiteral("updateTime"), time}});
    const auto row = [&](const QString& status, double rowQuantity, double rowPrice, const Value& payload) {
      return Value::object({{QStringLiteral("clientOrderId"), QStringLiteral("kw_") + orderId},
                            {QStringLiteral("exchangeOrderId"), orderId},
                            {QStringLiteral("mountId"), QStringLiteral("m1")},
                            {QStringLiteral("symbol"), symbol},
                            {QStringLiteral("side"), side},
                            {QStringLiteral("orderType"), QStringLiteral("MARKET")},
                            {QStringLiteral("quantity"), rowQuantity},
                            {QStringLiteral("price"), rowPrice},
                            {QStringLiteral("status"), status},
                            {QStringLiteral("rawJson"), json::writeText(payload)},
                            {QStringLiteral("createdAtMs"), time},
                            {QStringLiteral("updatedAtMs"), time}});
    };
    rows.push_back(row(QStringLiteral("FILLED"), quantity, price, raw));
    if (i % 10 == 0 && rows.size() < kRows) rows.push_back(row(QStringLiteral("NEW"), quantity, 0, raw));
  }
  return rows;
}

void BM_OrderRecordReload(benchmark::State& state) {
  const ValueList rows = storedRows();
  for (auto _ : state) {
    std::vector<BluePrintsOrderTradeRecord> records = BluePrintsOrderRecordController::buildTradeRecords(rows);
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] =
      static_cast<double>(BluePrintsOrderRecordController::buildTradeRecords(rows).size());
}
BENCHMARK(BM_OrderRecordReload)->Unit(benchmark::kMillisecond);

void BM_OrderRecordPayloadsDecodedAlone(benchmark::State& state) {
  const ValueList rows = storedRows();
  for (auto _ : state) {
    for (const Value& row : rows) {
      json::ParseResult parsed = json::parseText(row.value(QStringLiteral("rawJson")).stringRef());
      benchmark::DoNotOptimize(parsed);
    }
  }
}
BENCHMARK(BM_OrderRecordPayloadsDecodedAlone)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kw
