// The live runtime manager hosting template mounts on the manual scheduler,
// over a gateway that answers at once from 1,500 seeded 15-minute candles
// (each step sees one more closed candle) and a mount store writing into a
// temporary folder.
// - LiveMountStep: 1,500 steps of one paper mount. Per step the host time:
//   the manager's whole step (the timer firing to the step's end, the store
//   write included) less the engine step, timed as a twin engine with the
//   same plan and gateway on a copy of the state the manager held before the
//   step; p50, p99 and max. Per step the deep copies of the scene the
//   manager keeps (the snapshot's and the store's scene not sharing the
//   state's layer list), and the host's allocations against those of one
//   deep copy of the scene. Then the mount list of five such mounts:
//   encoded (bytes, time) and written through a save file (time).
// - FiveLiveMountWrites: five confirmed live mounts at 1 s cadence for 60 s
//   of manual time: store writes per second and bytes per second.
#include "bench_allocations.h"
#include "bench_application.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/mounts/blueprint_mount_binding.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_core/services/runtime/backtest/backtest_candle_generator.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/services/runtime/gateway/runtime_gateway_context_rules.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "foundation/scheduler.h"
#include "support/await_sync.h"

#include <benchmark/benchmark.h>

#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using kw::Value;
using Clock = std::chrono::steady_clock;
namespace rt = kw::runtime;

constexpr size_t kCandles = 1'500;
const QString kSceneKey = QStringLiteral("chart.visual.scene");

// Answers every read at once from the candles up to `cursor`; every live
// operation is accepted.
class InstantGateway final : public rt::BlueprintRuntimeGatewayService {
 public:
  InstantGateway() : candles_(kw::BacktestCandleGenerator::generate(kCandles, 2024)) {}
  size_t cursor = 0;
  mutable qint64 reads = 0;

  rt::BlueprintRuntimeGatewayContext resolveContext(const Value& metadata, const QString& mode,
                                                    Value& state) const override {
    return rt::resolveGatewayContextFromMetadata(metadata, mode, state);
  }
  QCoro::Task<rt::BlueprintRuntimeMarketSnapshot> buildMarketSnapshot(rt::BlueprintRuntimeGatewayContext context,
                                                                      rt::OhlcvRequests requests,
                                                                      QStringList symbols) const override {
    ++reads;
    rt::GatewayOhlcvPayload all;
    const size_t end = std::min(cursor + 1, candles_.size());
    all.open.assign(candles_.open.begin(), candles_.open.begin() + static_cast<std::ptrdiff_t>(end));
    all.high.assign(candles_.high.begin(), candles_.high.begin() + static_cast<std::ptrdiff_t>(end));
    all.low.assign(candles_.low.begin(), candles_.low.begin() + static_cast<std::ptrdiff_t>(end));
    all.close.assign(candles_.close.begin(), candles_.close.begin() + static_cast<std::ptrdiff_t>(end));
    all.volume.assign(candles_.volume.begin(), candles_.volume.begin() + static_cast<std::ptrdiff_t>(end));
    all.time.assign(candles_.time.begin(), candles_.time.begin() + static_cast<std::ptrdiff_t>(end));
    if (symbols.isEmpty()) symbols.push_back(QStringLiteral("BTCUSDT"));
    if (requests.empty()) requests.push_back({context.interval, {200}});
    rt::BlueprintRuntimeMarketSnapshot snapshot;
    for (const QString& symbol : symbols) {
      for (const rt::OhlcvRequest& request : requests) {
        const QString interval = request.timeframe.isEmpty() ? context.interval : request.timeframe;
        for (const qint64 count : request.counts) {
          const qint64 limit = std::clamp<qint64>(count, 20, 500);
          const rt::GatewayOhlcvPayload part = all.tail(limit);
          const QString key = rt::BlueprintRuntimeMarketSnapshot::ohlcvKey(interval, limit, symbol);
          snapshot.closeSeries.insert(key, part.closeList());
          snapshot.candlePayloads.insert(key, part.barsMap());
        }
      }
      snapshot.prices.insert(symbol, all.close.back());
    }
    snapshot.account = rt::defaultAccountSnapshot();
    co_return snapshot;
  }
  QCoro::Task<rt::BlueprintRuntimeLiveOrderResult> submitLiveOrder(rt::LiveOrderSubmit) const override {
    co_return accepted();
  }
  QCoro::Task<rt::BlueprintRuntimeLiveOrderResult> closeLivePosition(rt::LivePositionClose) const override {
    co_return accepted();
  }
  QCoro::Task<rt::BlueprintRuntimeLiveOrderResult> updateLivePositionTpSl(rt::LivePositionTpSl) const override {
    co_return accepted();
  }
  QCoro::Task<rt::BlueprintRuntimeLiveOrderResult> cancelAllLiveOrders(rt::LiveOrdersCancelAll) const override {
    co_return accepted();
  }
  QCoro::Task<rt::BlueprintRuntimeLiveOrderResult> cancelLiveOrder(rt::LiveOrderCancel) const override {
    co_return accepted();
  }

 private:
  static rt::BlueprintRuntimeLiveOrderResult accepted() {
    return {true, QStringLiteral("LIVE_ACCEPTED"), QStringLiteral("accepted"), {}, {}};
  }
  kw::BacktestCandles candles_;
};

class NoOrderServices final : public kw::BlueprintLiveRuntimeGatewayServices {
 public:
  bool hasOrderService() const override { return false; }
  kw::ValueList futuresPositions() const override { return {}; }
};

class OneAccount final : public kw::BlueprintMountBindingServices {
 public:
  std::optional<Value> currentLoggedInAccount() const override { return account(); }
  kw::ValueList accounts() const override { return {account()}; }
  std::optional<QString> defaultInterval() const override { return QStringLiteral("15m"); }

 private:
  static Value account() {
    return Value::object({{QStringLiteral("id"), QStringLiteral("7")},
                          {QStringLiteral("platform"), QStringLiteral("Binance")},
                          {QStringLiteral("name"), QStringLiteral("main")}});
  }
};

// The manager, its store and their fakes; the store counts its writes.
struct Host {
  QTemporaryDir folder;
  kw::ManualScheduler time;
  InstantGateway gateway;
  std::shared_ptr<OneAccount> accounts = std::make_shared<OneAccount>();
  qint64 writes = 0;
  qint64 bytesWritten = 0;
  std::unique_ptr<kw::BlueprintTradeMountService> store;
  std::unique_ptr<kw::BlueprintLiveRuntimeManager> manager;

  Host() {
    if (!folder.isValid()) throw std::runtime_error("no temporary folder");
    const QString path = folder.path();
    store = std::make_unique<kw::BlueprintTradeMountService>(
        [path]() -> QCoro::Task<QString> { co_return QString(path); },
        [this](QIODevice& file, const QByteArray& bytes) {
          ++writes;
          bytesWritten += bytes.size();
          return kw::BlueprintTradeMountService::writeWhole(file, bytes);
        });
    kw::BlueprintLiveRuntimeManager::Options options;
    options.gateway = &gateway;
    options.services = std::make_shared<NoOrderServices>();
    options.bindingServices = accounts;
    options.clock = &time;
    options.scheduler = &time;
    manager = std::make_unique<kw::BlueprintLiveRuntimeManager>(*store, options);
  }
  ~Host() {
    manager.reset();
    store.reset();
  }

  kw::BlueprintTradeMount mount(const QString& id, const kw::BlueprintDocument& document, bool live) const {
    kw::BlueprintTradeMount m;
    m.id = id;
    m.blueprintId = document.id();
    m.symbol = QStringLiteral("BTCUSDT");
    m.marketType = kw::BlueprintTradeMountMarketType::futures;
    m.createdAtMs = time.nowMs();
    if (live) {
      m.runtimeMode = kw::BlueprintTradeMountRuntimeMode::live;
      m.accountKey = QStringLiteral("Binance:id:7");
      m.accountPlatform = QStringLiteral("Binance");
      m.riskConfig.insert(QStringLiteral("liveConfirmed"), true);
    }
    return m;
  }
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  const auto at = static_cast<size_t>(p * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void BM_LiveMountStep(benchmark::State& state) {
  kw::bench::ensureApplication();
  const size_t index = static_cast<size_t>(state.range(0));
  const kw::BlueprintDocumentPtr document = kw::BlueprintTemplateLibrary::builtIns().at(index).build();

  std::vector<double> host, total, engine, hostAllocs;
  qint64 deepCopiesMax = 0, deepCopiesSum = 0, sceneCopyAllocs = 0, steps = 0;
  double encodeUs = 0, writeUs = 0, listBytes = 0;
  for (auto _ : state) {
    Host h;
    const kw::BlueprintTradeMount mount = h.mount(QStringLiteral("m1"), *document, false);
    // The twin engine gets the plan the manager compiles for this mount.
    kw::BlueprintMountBinding binding(h.accounts);
    const auto subject = kw::BlueprintLiveRuntimeManager::bindingSubject(mount);
    const auto bound = binding.resolveRuntimeBinding(*document, subject);
    const auto compiled = bound ? binding.compileForMount(document, subject, *bound) : std::nullopt;
    if (!compiled) throw std::runtime_error("the template mount does not compile");
    const auto plan = std::make_shared<const kw::CompiledBlueprint>(*compiled);
    rt::BlueprintRuntimeService twin(h.gateway, h.time);
    const qint64 cadence = kw::BlueprintLiveRuntimeManager::executionCadenceMs(mount, *bound);

    if (!kw::test::awaitSync(h.manager->startMount(document, mount))) throw std::runtime_error("no start");
    for (size_t k = 1; k < kCandles; ++k) {
      h.gateway.cursor = k;
      const Value before = h.manager->runtimeState(QStringLiteral("m1")).deepCopy();
      const qint64 reads = h.gateway.reads;
      const long long a0 = kw::bench::allocationCount();
      const auto t0 = Clock::now();
      h.time.advance(cadence);
      const auto t1 = Clock::now();
      const long long a1 = kw::bench::allocationCount();
      if (h.gateway.reads != reads + 1) throw std::runtime_error("a step did not end within its timer");
      const auto t2 = Clock::now();
      // As the manager calls it: its second argument is the mount's live flag.
      auto twinResult = kw::test::awaitSync(twin.executeOnce(plan, false, QStringLiteral("paper"), before));
      const auto t3 = Clock::now();
      const long long a2 = kw::bench::allocationCount();
      benchmark::DoNotOptimize(twinResult);
      total.push_back(micros(t1 - t0));
      engine.push_back(micros(t3 - t2));
      host.push_back(micros((t1 - t0) - (t3 - t2)));
      hostAllocs.push_back(static_cast<double>((a1 - a0) - (a2 - a1)));

      const Value layers = h.manager->runtimeState(QStringLiteral("m1")).value(kSceneKey).value(QStringLiteral("layers"));
      const Value shown = h.manager->runtimeSnapshots().current().value(QStringLiteral("m1")).chartVisualScene;
      const Value kept = h.store->mounts().items().front().chartVisualScene;
      const qint64 copies = !shown.value(QStringLiteral("layers")).sameRef(layers) +
                            !kept.value(QStringLiteral("layers")).sameRef(layers);
      deepCopiesMax = std::max(deepCopiesMax, copies);
      deepCopiesSum += copies;
      ++steps;
    }
    const Value scene = h.manager->runtimeState(QStringLiteral("m1")).value(kSceneKey);
    const long long c0 = kw::bench::allocationCount();
    benchmark::DoNotOptimize(scene.deepCopy());
    sceneCopyAllocs = kw::bench::allocationCount() - c0;

    // Five mounts like this one, encoded and written as the store does.
    std::vector<kw::BlueprintTradeMount> five;
    for (int i = 0; i < 5; ++i) {
      kw::BlueprintTradeMount copy = h.store->mounts().items().front();
      copy.id = QStringLiteral("m%1").arg(i + 1);
      five.push_back(copy);
    }
    std::vector<double> encodes, saves;
    QByteArray bytes;
    for (int rep = 0; rep < 20; ++rep) {
      const auto e0 = Clock::now();
      bytes = kw::BlueprintTradeMountService::encodeMountFile(five, h.time.nowMs());
      const auto e1 = Clock::now();
      QSaveFile file(h.folder.filePath(QStringLiteral("five.json")));
      if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("the mount list was not written");
      const auto e2 = Clock::now();
      encodes.push_back(micros(e1 - e0));
      saves.push_back(micros(e2 - e1));
    }
    encodeUs = percentile(encodes, 0.5);
    writeUs = percentile(saves, 0.5);
    listBytes = static_cast<double>(bytes.size());
  }
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["host_us_p50"] = percentile(host, 0.5);
  state.counters["host_us_p99"] = percentile(host, 0.99);
  state.counters["host_us_max"] = percentile(host, 1.0);
  state.counters["step_us_p50"] = percentile(total, 0.5);
  state.counters["engine_us_p50"] = percentile(engine, 0.5);
  state.counters["scene_deep_copies_max"] = static_cast<double>(deepCopiesMax);
  state.counters["scene_deep_copies_mean"] = steps ? static_cast<double>(deepCopiesSum) / static_cast<double>(steps) : 0;
  state.counters["host_allocs_p50"] = percentile(hostAllocs, 0.5);
  state.counters["scene_copy_allocs"] = static_cast<double>(sceneCopyAllocs);
  state.counters["five_list_bytes"] = listBytes;
  state.counters["five_encode_us"] = encodeUs;
  state.counters["five_write_us"] = writeUs;
  state.SetLabel(kw::BlueprintTemplateLibrary::builtIns().at(index).id.toStdString());
}
BENCHMARK(BM_LiveMountStep)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FiveLiveMountWrites(benchmark::State& state) {
  kw::bench::ensureApplication();
  const kw::BlueprintDocumentPtr grid = kw::BlueprintTemplateLibrary::builtIns().at(0).build();
  // Second bars: the live cadence's lower clamp, 1 s.
  kw::BlueprintDocument::Changes changes;
  Value metadata = grid->metadata().shallowCopy();
  metadata.insert(QStringLiteral("interval"), QStringLiteral("1s"));
  changes.metadata = metadata;
  const kw::BlueprintDocumentPtr document = grid->copyWith(changes);

  constexpr qint64 kSeconds = 60;
  double writesPerSecond = 0, bytesPerSecond = 0, steps = 0;
  for (auto _ : state) {
    Host h;
    h.gateway.cursor = 500;
    for (int i = 0; i < 5; ++i)
      if (!kw::test::awaitSync(h.manager->startMount(document, h.mount(QStringLiteral("m%1").arg(i + 1), *document, true))))
        throw std::runtime_error("a live mount did not start");
    const qint64 writes = h.writes, bytes = h.bytesWritten, reads = h.gateway.reads;
    for (qint64 s = 0; s < kSeconds; ++s) {
      h.gateway.cursor = std::min<size_t>(h.gateway.cursor + 1, kCandles - 1);
      h.time.advance(1'000);
    }
    writesPerSecond = static_cast<double>(h.writes - writes) / kSeconds;
    bytesPerSecond = static_cast<double>(h.bytesWritten - bytes) / kSeconds;
    steps = static_cast<double>(h.gateway.reads - reads);
  }
  state.counters["steps"] = steps;
  state.counters["writes_per_s"] = writesPerSecond;
  state.counters["bytes_written_per_s"] = bytesPerSecond;
}
BENCHMARK(BM_FiveLiveMountWrites)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
