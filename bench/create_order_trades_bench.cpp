// Three order windows following the market-data hub's trade stream: a
// futures BTCUSDT window, a spot ETHUSDT LIMIT window whose price field
// follows the trades, and a futures SOLUSDT window, on a logged-in account
// with a balance, so every trade of their symbols recomputes the derived
// values. The hub carries trades of ten symbols in turn, alternating sides
// with a moving price: seven of every ten are of symbols no window shows.
//
// One iteration hands the windows 2,000 trades (one second of a busy
// hub). "core_pct" is the share of one core that filtering and state
// updates take at 2,000 trades a second (painting is not part of it).
// The foreign run feeds only trades of other symbols and counts the
// allocations the windows add to each, beyond what the stream itself costs
// with one listener that does nothing (the aim: none).
#include "bench_allocations.h"
#include "bench_application.h"
#include "common/values/app_constants.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "pages/window/create_order/create_order_controller.h"
#include "services/accounts/api_account_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/settings/config_service.h"
#include "services/settings/order_config_service.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace kw;

constexpr int kTradesPerSecond = 2000;
const char* const kSymbols[] = {"BTCUSDT", "XRPUSDT", "ETHUSDT", "DOGEUSDT", "SOLUSDT",
                                "ADAUSDT", "BNBUSDT", "LINKUSDT", "TRXUSDT", "LTCUSDT"};

struct Windows {
  ScopedManualTime time;
  WebSocketStreamService* hub = nullptr;
  std::vector<std::unique_ptr<CreateOrderController>> controllers;

  Windows() {
    bench::ensureApplication();
    auto& r = ServiceRegistry::instance();
    r.reset();
    r.put(std::make_unique<ConfigService>());
    r.put(std::make_unique<OrderConfigService>());
    r.put(std::make_unique<ApiAccountService>());
    hub = &r.put(std::make_unique<WebSocketStreamService>());
    ValueList balance;
    for (const char* asset : {"USDT", "ETH"}) {
      balance.push_back(Value::object({{QStringLiteral("asset"), QString::fromLatin1(asset)}, {QStringLiteral("amount"), 1000}}));
    }
    AppConstants::apiAccount().assign({Value::object({{QStringLiteral("id"), 1},
                                                      {QStringLiteral("platform"), QStringLiteral("Binance")},
                                                      {QStringLiteral("name"), QStringLiteral("main")},
                                                      {QStringLiteral("isDefault"), 1},
                                                      {QStringLiteral("status"), 1},
                                                      {QStringLiteral("balance"), Value(std::move(balance))}})});
    open(QStringLiteral("Futures"), QStringLiteral("BTC"), std::nullopt);
    open(QStringLiteral("Spot"), QStringLiteral("ETH"), QStringLiteral("LIMIT"));
    open(QStringLiteral("Futures"), QStringLiteral("SOL"), std::nullopt);
    // The futures windows let the percent slider drive their quantity.
    controllers[0]->onQuantityPercentChanged(25);
    controllers[2]->onQuantityPercentChanged(50);
  }
  ~Windows() {
    for (auto& c : controllers) c->onClose();
    controllers.clear();
    AppConstants::apiAccount().assign({});
    ServiceRegistry::instance().reset();
  }
  void open(const QString& type, const QString& base, std::optional<QString> orderType) {
    auto c = std::make_unique<CreateOrderController>();
    const bool futures = type == QLatin1String("Futures");
    c->setOrderData(100.0, futures ? std::optional<QString>(QStringLiteral("USDT")) : std::nullopt, base,
                    QStringLiteral("USDT"), base + QStringLiteral("USDT"), type);
    c->onInit();
    if (orderType) c->setOrderType(orderType);
    controllers.push_back(std::move(c));
  }
};

std::vector<AggTradePayload> trades(bool foreignOnly) {
  std::vector<AggTradePayload> out;
  out.reserve(kTradesPerSecond);
  for (int i = 0; out.size() < size_t(kTradesPerSecond); ++i) {
    const char* symbol = kSymbols[i % 10];
    const QString name = QString::fromLatin1(symbol);
    if (foreignOnly && (name == QLatin1String("BTCUSDT") || name == QLatin1String("ETHUSDT") ||
                        name == QLatin1String("SOLUSDT"))) {
      continue;
    }
    out.push_back(AggTradePayload{.symbol = name, .mode = QStringLiteral("USDT"), .price = 100.0 + (i % 37) * 0.01,
                                  .qty = 0.5, .time = 1'700'000'000'000 + i, .aggressorSold = (i / 10) % 2 == 1});
  }
  return out;
}

void BM_OrderWindowsFollowTrades(benchmark::State& state) {
  Windows windows;
  const std::vector<AggTradePayload> feed = trades(false);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const AggTradePayload& trade : feed) windows.hub->aggTradeStream().add(trade);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetItemsProcessed(state.iterations() * kTradesPerSecond);
  // Time for one second's worth of trades, as a share of that second.
  state.counters["core_pct"] = seconds / double(state.iterations()) * 100.0;
  if (windows.controllers[1]->priceInput().text().isEmpty()) state.SkipWithError("the spot price field never filled");
}
BENCHMARK(BM_OrderWindowsFollowTrades)->Unit(benchmark::kMicrosecond);

void BM_OrderWindowsSkipForeignTrades(benchmark::State& state) {
  Windows windows;
  const std::vector<AggTradePayload> feed = trades(true);
  BroadcastStream<AggTradePayload> bare;
  Lifetime bareListener;
  bare.listen([](const AggTradePayload&) {}, bareListener);
  long long allocations = 0;
  long long bareAllocations = 0;
  for (auto _ : state) {
    const long long before = bench::allocationCount();
    for (const AggTradePayload& trade : feed) windows.hub->aggTradeStream().add(trade);
    allocations += bench::allocationCount() - before;
    state.PauseTiming();
    const long long bareBefore = bench::allocationCount();
    for (const AggTradePayload& trade : feed) bare.add(trade);
    bareAllocations += bench::allocationCount() - bareBefore;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTradesPerSecond);
  state.counters["window_allocs_per_trade"] =
      double(allocations - bareAllocations) / double(state.iterations() * kTradesPerSecond);
}
BENCHMARK(BM_OrderWindowsSkipForeignTrades)->Unit(benchmark::kMicrosecond);

}  // namespace
