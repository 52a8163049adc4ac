// A 1,000-row Bybit "/v5/order/history" answer: our JSON reader, the
// mapping of its orders to neutral futures order rows, and freeing those
// rows, each apart and as one road, beside Boost.JSON's DOM parse of the
// same body. The mapping aims at no more than four times Boost's parse.
#include "answer_body_loops.h"
#include "exchanges/bybit/futures/bybit_futures_rows.h"
#include "history_mapping_loops.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

constexpr int kRows = 1000;

// Orders in the form of Bybit's "Get Order History" example, every tenth a
// reduce-only conditional order.
const QByteArray& historyBody() {
  static const QByteArray body = [] {
    QByteArray text = R"({"retCode":0,"retMsg":"OK","result":{"category":"linear","nextPageCursor":"","list":[)";
    for (int i = 0; i < kRows; ++i) {
      if (i) text += ',';
      const QByteArray id = QByteArray::number(1752588852617379840LL + i);
      const bool conditional = i % 10 == 0;
      text += R"({"orderId":")" + id + R"(","orderLinkId":"kw)" + id +
              R"(","blockTradeId":"","symbol":"BTCUSDT","price":"65012.3","qty":"0.002","side":")" +
              (i % 2 ? QByteArray("Sell") : QByteArray("Buy")) +
              R"(","isLeverage":"","positionIdx":)" + (conditional ? QByteArray("1") : QByteArray("0")) +
              R"(,"orderStatus":"Filled","cancelType":"UNKNOWN","rejectReason":"EC_NoError","avgPrice":"65012.3",)"
              R"("leavesQty":"0","leavesValue":"0","cumExecQty":"0.002","cumExecValue":"130.0246","cumExecFee":"0.0715",)"
              R"("timeInForce":"GTC","orderType":"Limit","stopOrderType":")" +
              (conditional ? QByteArray("Stop") : QByteArray("")) + R"(","orderIv":"","triggerPrice":")" +
              (conditional ? QByteArray("70000") : QByteArray("0")) +
              R"(","takeProfit":"","stopLoss":"","tpTriggerBy":"","slTriggerBy":"","triggerDirection":)" +
              (conditional ? QByteArray("1") : QByteArray("0")) +
              R"(,"triggerBy":"LastPrice","lastPriceOnCreated":"65000","reduceOnly":)" +
              (conditional ? QByteArray("true") : QByteArray("false")) +
              R"(,"closeOnTrigger":false,"smpType":"None","smpGroup":0,"smpOrderId":"","tpslMode":"","tpLimitPrice":"",)"
              R"("slLimitPrice":"","placeType":"","createdTime":")" + QByteArray::number(1724733617998LL + i) +
              R"(","updatedTime":")" + QByteArray::number(1724733618001LL + i) + R"("})";
    }
    return text + "]},\"retExtInfo\":{},\"time\":1724733619000}";
  }();
  return body;
}

kw::ValueList mapAll(const kw::Value& tree) {
  kw::ValueList rows;
  const kw::Value& list = tree.get(QStringLiteral("result")).get(QStringLiteral("list"));
  rows.reserve(list.size());
  const QString category = QStringLiteral("linear");
  const QString settleCoin = QStringLiteral("USDT");
  for (const kw::Value& item : list.asList()) rows.push_back(kw::bybit::mapFuturesOrder(item, category, true, settleCoin));
  return rows;
}

void BM_BybitOrderHistoryKwJsonParse(benchmark::State& state) { kw::bench::historyParseLoop(state, historyBody(), kRows); }
BENCHMARK(BM_BybitOrderHistoryKwJsonParse)->Unit(benchmark::kMicrosecond);

void BM_BybitOrderHistoryMapRows(benchmark::State& state) { kw::bench::historyMappingLoop(state, historyBody(), kRows, mapAll); }
BENCHMARK(BM_BybitOrderHistoryMapRows)->Unit(benchmark::kMicrosecond);

void BM_BybitOrderHistoryFreeRows(benchmark::State& state) { kw::bench::historyFreeingLoop(state, historyBody(), kRows, mapAll); }
BENCHMARK(BM_BybitOrderHistoryFreeRows)->Unit(benchmark::kMicrosecond);

void BM_BybitOrderHistoryParseMapAndFree(benchmark::State& state) { kw::bench::historyWholeLoop(state, historyBody(), kRows, mapAll); }
BENCHMARK(BM_BybitOrderHistoryParseMapAndFree)->Unit(benchmark::kMicrosecond);

void BM_BybitOrderHistoryBoostJsonParse(benchmark::State& state) { kw::bench::boostDomLoop(state, historyBody()); }
BENCHMARK(BM_BybitOrderHistoryBoostJsonParse)->Unit(benchmark::kMicrosecond);

}  // namespace
