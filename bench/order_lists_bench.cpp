// The lists' one writer under a full book: three futures accounts with
// 1,000 open orders and 200 positions each, and one account's fresh REST
// snapshot written through OrderService::replaceByAccount (identities,
// overlays, de-duplication, sort and one notification). Beside it, in the
// same run, the bare cost of the same change: copy the list, swap the
// account's rows and sort by time. Median and p99; the aim is under 1 ms.
#include "bench_application.h"
#include "foundation/diagnostics.h"
#include "foundation/observable.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using kw::Value;
using kw::ValueList;

constexpr int kAccounts = 3;
constexpr int kOpenOrders = 1000;
constexpr int kPositions = 200;

qint64 steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

QString accountKey(int account) { return QStringLiteral("id:%1").arg(account); }
QString symbolOf(int i) { return QStringLiteral("SYM%1USDT").arg(i % 150); }

// A Binance futures open order as the REST mapper leaves it; `round` moves
// its price, as a refresh a few seconds later would.
Value openOrder(int account, int i, int round) {
  const qint64 time = 1'700'000'000'000 + qint64(i) * 1000;
  return Value::object({{QStringLiteral("platform"), QStringLiteral("Binance")},
                        {QStringLiteral("accountKey"), accountKey(account)},
                        {QStringLiteral("symbol"), symbolOf(i)},
                        {QStringLiteral("orderId"), QString::number(qint64(account) * 1'000'000 + i)},
                        {QStringLiteral("clientOrderId"), QStringLiteral("kw%1x%2").arg(account).arg(i)},
                        {QStringLiteral("side"), i % 2 ? QStringLiteral("SELL") : QStringLiteral("BUY")},
                        {QStringLiteral("positionSide"), i % 2 ? QStringLiteral("SHORT") : QStringLiteral("LONG")},
                        {QStringLiteral("type"), QStringLiteral("LIMIT")},
                        {QStringLiteral("status"), QStringLiteral("NEW")},
                        {QStringLiteral("price"), QString::number(100.0 + i * 0.5 + round * 0.01, 'f', 2)},
                        {QStringLiteral("origQty"), QStringLiteral("0.250")},
                        {QStringLiteral("executedQty"), QStringLiteral("0")},
                        {QStringLiteral("reduceOnly"), false},
                        {QStringLiteral("time"), time},
                        {QStringLiteral("updateTime"), time}});
}

// One position per symbol and side: rows of one slot collapse into one.
Value position(int account, int i, int round) {
  return Value::object({{QStringLiteral("platform"), QStringLiteral("Binance")},
                        {QStringLiteral("accountKey"), accountKey(account)},
                        {QStringLiteral("symbol"), QStringLiteral("POS%1USDT").arg(i)},
                        {QStringLiteral("positionSide"), i % 2 ? QStringLiteral("SHORT") : QStringLiteral("LONG")},
                        {QStringLiteral("positionAmt"), i % 2 ? QStringLiteral("-0.5") : QStringLiteral("0.5")},
                        {QStringLiteral("entryPrice"), QString::number(100.0 + i, 'f', 2)},
                        {QStringLiteral("markPrice"), QString::number(101.0 + i + round * 0.01, 'f', 2)},
                        {QStringLiteral("unRealizedProfit"), QStringLiteral("0.5")},
                        {QStringLiteral("leverage"), QStringLiteral("10")},
                        {QStringLiteral("updateTime"), 1'700'000'000'000 + qint64(i) * 1000}});
}

template <class Make>
ValueList snapshot(int account, int count, int round, Make make) {
  ValueList rows;
  rows.reserve(count);
  for (int i = 0; i < count; ++i) rows.push_back(make(account, i, round));
  return rows;
}

struct Book {
  bool application = kw::bench::ensureApplication();
  kw::OrderService service;
  kw::Lifetime lifetime;
  int notifications = 0;

  Book() {
    kw::setDiagnosticSink([](const QString&) {});
    service.futuresOpenOrders.changes([this](const std::vector<Value>&) { ++notifications; }, lifetime);
    for (int account = 1; account <= kAccounts; ++account) {
      service.replaceByAccount(service.futuresOpenOrders, accountKey(account), snapshot(account, kOpenOrders, 0, openOrder));
      service.replaceByAccount(service.futuresPositions, accountKey(account), snapshot(account, kPositions, 0, position));
    }
  }
  ~Book() { kw::setDiagnosticSink({}); }
};

// Copy, swap the account's rows, sort: what any writer of the list pays.
std::vector<Value> bareReplace(const std::vector<Value>& current, const QString& key, const ValueList& rows) {
  std::vector<Value> out;
  out.reserve(current.size());
  for (const Value& row : current) {
    if (kw::OrderRows::text(row.value(QStringLiteral("accountKey"))) != key) out.push_back(row);
  }
  out.insert(out.end(), rows.begin(), rows.end());
  std::stable_sort(out.begin(), out.end(), [](const Value& a, const Value& b) {
    return kw::OrderRows::resolveTimeValue(a) > kw::OrderRows::resolveTimeValue(b);
  });
  return out;
}

void report(benchmark::State& state, std::vector<double>& us, std::vector<double>& bare) {
  std::sort(us.begin(), us.end());
  std::sort(bare.begin(), bare.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  state.counters["bare_median_us"] = bare[bare.size() / 2];
  state.counters["ratio"] = us[us.size() / 2] / bare[bare.size() / 2];
}

template <class Make>
void runReplace(benchmark::State& state, bool positions, int count, Make make) {
  static Book book;
  auto& list = positions ? book.service.futuresPositions : book.service.futuresOpenOrders;
  // Prepared outside the timed span: the mapper's work is not the writer's.
  std::vector<ValueList> rounds;
  for (int round = 1; round <= 8; ++round) rounds.push_back(snapshot(2, count, round, make));
  std::vector<double> us;
  std::vector<double> bare;
  size_t next = 0;
  for (auto _ : state) {
    const ValueList& rows = rounds[next++ % rounds.size()];
    const qint64 start = steadyNs();
    benchmark::DoNotOptimize(book.service.replaceByAccount(list, accountKey(2), rows));
    const qint64 spent = steadyNs() - start;
    us.push_back(double(spent) / 1000);
    state.SetIterationTime(double(spent) / 1e9);
    const qint64 bareStart = steadyNs();
    benchmark::DoNotOptimize(bareReplace(list.items(), accountKey(2), rows));
    bare.push_back(double(steadyNs() - bareStart) / 1000);
  }
  if (list.items().size() != size_t(kAccounts * count)) {
    state.SkipWithError("the writer lost or doubled rows");
    return;
  }
  report(state, us, bare);
}

void BM_ReplaceByAccountOpenOrders(benchmark::State& state) {
  runReplace(state, false, kOpenOrders, openOrder);
}
BENCHMARK(BM_ReplaceByAccountOpenOrders)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_ReplaceByAccountPositions(benchmark::State& state) {
  runReplace(state, true, kPositions, position);
}
BENCHMARK(BM_ReplaceByAccountPositions)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);

}  // namespace
