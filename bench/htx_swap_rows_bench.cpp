// 1,000-row HTX swap answers, the open orders ("swap_cross_openorders")
// and the order history ("v3/swap_cross_hisorders"): our JSON reader, the
// mapping of their orders to neutral swap order rows, and freeing those
// rows, each apart and as one road, beside Boost.JSON's DOM parse of the
// same body (built and freed). The mapping aims at no more than four times
// Boost's parse.
#include "answer_body_loops.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "history_mapping_loops.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

constexpr int kRows = 1000;

// Orders in the form of HTX's "Query Current Unfilled Order Acquisition
// (Cross)" example, every tenth placed with attached TP/SL.
const QByteArray& openOrdersBody() {
  static const QByteArray body = [] {
    QByteArray text = R"({"status":"ok","data":{"orders":[)";
    for (int i = 0; i < kRows; ++i) {
      if (i) text += ',';
      const QByteArray id = QByteArray::number(918800256249405440LL + i);
      text += R"({"business_type":"swap","contract_type":"swap","pair":"BTC-USDT","symbol":"BTC",)"
              R"("contract_code":"BTC-USDT","volume":)" + QByteArray::number(1 + i % 7) +
              R"(,"price":)" + QByteArray::number(60000 + i) + R"(.5,"order_price_type":"limit","order_type":1,)"
              R"("direction":")" + (i % 2 ? QByteArray("sell") : QByteArray("buy")) +
              R"(","offset":")" + (i % 3 ? QByteArray("open") : QByteArray("close")) +
              R"(","lever_rate":10,"order_id":)" + id + R"(,"client_order_id":)" + QByteArray::number(1700000000000LL + i) +
              R"(,"created_at":)" + QByteArray::number(1724733617998LL + i) +
              R"(,"trade_volume":0,"trade_turnover":0,"fee":0,"trade_avg_price":null,"margin_frozen":6.0,)"
              R"("profit":0,"status":3,"order_source":"api","order_id_str":")" + id +
              R"(","fee_asset":"USDT","liquidation_type":null,"canceled_at":null,"margin_asset":"USDT",)"
              R"("margin_account":"USDT","margin_mode":"cross","is_tpsl":)" + (i % 10 == 0 ? QByteArray("1") : QByteArray("0")) +
              R"(,"update_time":)" + QByteArray::number(1724733618001LL + i) + R"(,"real_profit":0,"reduce_only":0})";
    }
    return text + R"(],"total_page":1,"current_page":1,"total_size":1000},"ts":1724733618100})";
  }();
  return body;
}

kw::ValueList mapAll(const kw::Value& tree) {
  kw::ValueList rows;
  const kw::ValueList records = kw::htx::extractList(tree, {"orders", "list", "data", "rows"});
  rows.reserve(records.size());
  for (const kw::Value& record : records) rows.push_back(kw::htx::mapFuturesOrder(record));
  return rows;
}

void BM_HtxSwapOpenOrdersKwJsonParse(benchmark::State& state) {
  kw::bench::historyParseLoop(state, openOrdersBody(), kRows);
}
BENCHMARK(BM_HtxSwapOpenOrdersKwJsonParse)->Unit(benchmark::kMicrosecond);

void BM_HtxSwapOpenOrdersMapRows(benchmark::State& state) {
  kw::bench::historyMappingLoop(state, openOrdersBody(), kRows, mapAll);
}
BENCHMARK(BM_HtxSwapOpenOrdersMapRows)->Unit(benchmark::kMicrosecond);

void BM_HtxSwapOpenOrdersFreeRows(benchmark::State& state) {
  kw::bench::historyFreeingLoop(state, openOrdersBody(), kRows, mapAll);
}
BENCHMARK(BM_HtxSwapOpenOrdersFreeRows)->Unit(benchmark::kMicrosecond);

void BM_HtxSwapOpenOrdersParseMapAndFree(benchmark::State& state) {
  kw::bench::historyWholeLoop(state, openOrdersBody(), kRows, mapAll);
}
BENCHMARK(BM_HtxSwapOpenOrdersParseMapAndFree)->Unit(benchmark::kMicrosecond);

void BM_HtxSwapOpenOrdersBoostJsonParse(benchmark::State& state) { kw::bench::boostDomLoop(state, openOrdersBody()); }
BENCHMARK(BM_HtxSwapOpenOrdersBoostJsonParse)->Unit(benchmark::kMicrosecond);

// Orders in the form of HTX's "Get History Orders via Multiple Fields
// (Cross)" (v3) example: filled and cancelled orders, every tenth placed
// with attached TP/SL.
const QByteArray& historyBody() {
  static const QByteArray body = [] {
    QByteArray text = R"({"code":200,"msg":"","data":[)";
    for (int i = 0; i < kRows; ++i) {
      if (i) text += ',';
      const QByteArray id = QByteArray::number(918800256249405440LL + i);
      const bool filled = i % 4 != 0;
      text += R"({"query_id":)" + QByteArray::number(452057 + i) + R"(,"order_id":)" + id +
              R"(,"order_id_str":")" + id + R"(","symbol":"BTC","contract_code":"BTC-USDT","margin_mode":"cross",)"
              R"("margin_account":"USDT","lever_rate":10,"direction":")" + (i % 2 ? QByteArray("sell") : QByteArray("buy")) +
              R"(","offset":")" + (i % 3 ? QByteArray("open") : QByteArray("close")) +
              R"(","volume":)" + QByteArray::number(1 + i % 7) + R"(,"price":)" + QByteArray::number(60000 + i) +
              R"(.5,"create_date":)" + QByteArray::number(1724733617998LL + i) +
              R"(,"update_time":)" + QByteArray::number(1724733618001LL + i) +
              R"(,"order_source":"api","order_price_type":"limit","order_type":1,"margin_frozen":0,"profit":0,)"
              R"("trade_volume":)" + (filled ? QByteArray::number(1 + i % 7) : QByteArray("0")) +
              R"(,"trade_turnover":)" + (filled ? QByteArray("65.0125") : QByteArray("0")) +
              R"(,"fee":)" + (filled ? QByteArray("-0.0312") : QByteArray("0")) +
              R"(,"trade_avg_price":)" + (filled ? QByteArray("65012.5") : QByteArray("0")) +
              R"(,"status":)" + (filled ? QByteArray("6") : QByteArray("7")) +
              R"(,"fee_asset":"USDT","liquidation_type":"0","is_tpsl":)" + (i % 10 == 0 ? QByteArray("1") : QByteArray("0")) +
              R"(,"real_profit":0,"contract_type":"swap","pair":"BTC-USDT","business_type":"swap","reduce_only":0,)"
              R"("canceled_source":")" + (filled ? QByteArray("") : QByteArray("api")) + R"(","price_match":0})";
    }
    return text + R"(],"ts":1724733618100})";
  }();
  return body;
}

kw::ValueList mapHistory(const kw::Value& tree) {
  kw::ValueList rows;
  const kw::ValueList records = kw::htx::extractList(tree, {"orders", "list", "data", "rows"});
  rows.reserve(records.size());
  for (const kw::Value& record : records) rows.push_back(kw::htx::mapFuturesOrder(record, {.fromHistory = true}));
  return rows;
}

void BM_HtxSwapHistoryKwJsonParse(benchmark::State& state) { kw::bench::historyParseLoop(state, historyBody(), kRows); }
BENCHMARK(BM_HtxSwapHistoryKwJsonParse)->Unit(benchmark::kMicrosecond);

void BM_HtxSwapHistoryMapRows(benchmark::State& state) {
  kw::bench::historyMappingLoop(state, historyBody(), kRows, mapHistory);
}
BENCHMARK(BM_HtxSwapHistoryMapRows)->Unit(benchmark::kMicrosecond);

void BM_HtxSwapHistoryFreeRows(benchmark::State& state) {
  kw::bench::historyFreeingLoop(state, historyBody(), kRows, mapHistory);
}
BENCHMARK(BM_HtxSwapHistoryFreeRows)->Unit(benchmark::kMicrosecond);

void BM_HtxSwapHistoryParseMapAndFree(benchmark::State& state) {
  kw::bench::historyWholeLoop(state, historyBody(), kRows, mapHistory);
}
BENCHMARK(BM_HtxSwapHistoryParseMapAndFree)->Unit(benchmark::kMicrosecond);

void BM_HtxSwapHistoryBoostJsonParse(benchmark::State& state) { kw::bench::boostDomLoop(state, historyBody()); }
BENCHMARK(BM_HtxSwapHistoryBoostJsonParse)->Unit(benchmark::kMicrosecond);

}  // namespace
