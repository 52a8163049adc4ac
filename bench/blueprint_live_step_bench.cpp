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
// - LiveStepAtSceneCaps: one paper mount of a generated strategy at the
//   scene caps, restored with its scene at the caps and stepped a few
//   times. /0: 297 plot nodes whose scene nodes hold 6,000 points each;
//   /1: a chain of 290 expressions of 4,000 tokens each into one plot.
//   The graphs are evaluated on the terminal's step pool. Per step: the
//   time spent on the calling (UI) thread (the hand-over up to the worker,
//   then the result's application and publication once it is back), for the
//   run's first step (its plan prepared) apart from the later ones, the
//   worker's time on its own, the deep copies of the scene the manager
//   keeps, the containers copied and the bytes written to the mount file.
#include "bench_allocations.h"
#include "bench_application.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_cadence.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_worker.h"
#include "blueprint_app/services/mounts/blueprint_mount_binding.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_anchors.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "blueprint_core/services/runtime/gateway/runtime_gateway_context_rules.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "foundation/scheduler.h"
#include "support/await_sync.h"
#include "support/blueprint/backtest_candle_generator.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using kw::Value;
using kw::ValueList;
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

// Where a step's evaluation stands, as the timed step pool saw it.
struct WorkerTimes {
  bool handedOver = false;
  bool back = false;
  double workerMs = 0;
  Clock::time_point resumed;
};

// The terminal's step pool, timed: the step's evaluation on its thread, and
// the moment the step resumes on the calling thread. Later hand-overs of a
// step (the shown scene let go) pass untimed.
QCoro::Task<void> onTimedStepPool(WorkerTimes* times, std::function<void()> work) {
  const bool evaluation = !times->handedOver;
  times->handedOver = true;
  auto task = kw::BlueprintLiveRuntimeManagerWorker::onStepPool([times, evaluation, work = std::move(work)] {
    const auto w0 = Clock::now();
    work();
    if (evaluation) times->workerMs = std::chrono::duration<double, std::milli>(Clock::now() - w0).count();
  });
  co_await std::move(task);
  if (!evaluation) co_return;
  times->back = true;
  times->resumed = Clock::now();
}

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

  explicit Host(kw::WorkOffload stepExecutor = {}) {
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
    options.stepExecutor = std::move(stepExecutor);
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

// A strategy at the scene caps: an on-bar event, the symbol and its last
// price, then either `plots` plot nodes of that price or a chain of
// `expressions` expression nodes (each "a + 1 - 1 ..." of about 4,000
// tokens, "a" the node before) ending in one plot.
kw::BlueprintDocumentPtr capsDocument(const kw::BlueprintDocument& base, int plots, int expressions) {
  using kw::test::node;
  using kw::test::wire;
  kw::BlueprintNodeList nodes;
  kw::BlueprintConnectionList wires;
  const auto wireId = [&] { return QStringLiteral("w%1").arg(wires.size()); };
  nodes.push_back(
      node("bar", "event.on_bar_close", Value::object({{QStringLiteral("timeframe"), QStringLiteral("15m")}})));
  nodes.push_back(node("sym", "market.symbol_selector"));
  nodes.push_back(node("px", "market.last_price"));
  wires.push_back(kw::test::eventWire(wireId(), "bar", "out", "sym"));
  wires.push_back(wire(wireId(), "sym", "symbol", "px", "symbol"));
  QString expression = QStringLiteral("a");
  while (expression.size() < 4 * 4'000) expression += QStringLiteral(" + 1 - 1");
  QString feed = QStringLiteral("px"), feedPort = QStringLiteral("price");
  for (int i = 0; i < expressions; ++i) {
    const QString id = QStringLiteral("e%1").arg(i);
    nodes.push_back(
        node(id, "math.expression",
             Value::object({{QStringLiteral("expression"), expression}, {QStringLiteral("variableCount"), 1}})));
    wires.push_back(wire(wireId(), feed, feedPort, id, "a"));
    feed = id;
    feedPort = QStringLiteral("value");
  }
  for (int i = 0; i < plots; ++i) {
    const QString id = QStringLiteral("p%1").arg(i);
    nodes.push_back(node(id, "chart.plots",
                         Value::object({{QStringLiteral("style"), QStringLiteral("line")},
                                        {QStringLiteral("color"), QStringLiteral("#FF22C55E")},
                                        {QStringLiteral("lineWidth"), 1.0}})));
    wires.push_back(wire(wireId(), feed, feedPort, id, "value"));
  }
  Value metadata = base.metadata().shallowCopy();
  for (const char* key : {"customParameters", "parameterSchema", "canvasGroups"})
    metadata.remove(QString::fromLatin1(key));
  kw::BlueprintDocument::Changes changes;
  changes.nodes = std::move(nodes);
  changes.connections = std::move(wires);
  changes.metadata = metadata;
  return base.copyWith(changes);
}

// The scene one step draws, every point list grown to the cap with
// earlier bars.
Value sceneAtCaps(const Value& drawn) {
  constexpr qint64 kBarMs = 15 * 60'000;
  ValueList layers;
  for (const Value& layer : drawn.get(kw::Key(QStringLiteral("layers"))).asList()) {
    ValueList nodes;
    for (const Value& sceneNode : layer.get(kw::Key(QStringLiteral("nodes"))).asList()) {
      const ValueList& drawnPoints = sceneNode.get(kw::Key(QStringLiteral("points"))).asList();
      if (drawnPoints.empty()) {
        nodes.push_back(sceneNode);
        continue;
      }
      const Value& first = drawnPoints.front();
      const qint64 firstMs = first.get(kw::Key(QStringLiteral("anchor"))).get(kw::Key(QStringLiteral("value"))).toInt();
      const qsizetype missing = rt::kChartSceneMaxPoints - static_cast<qsizetype>(drawnPoints.size());
      ValueList points;
      points.reserve(static_cast<size_t>(rt::kChartSceneMaxPoints));
      for (qsizetype i = missing; i > 0; --i) {
        Value point = first.shallowCopy();
        point.insert(QStringLiteral("anchor"), rt::chartAnchorForTimestamp(firstMs - i * kBarMs));
        points.push_back(std::move(point));
      }
      for (const Value& point : drawnPoints) points.push_back(point.deepCopy());
      Value grown = sceneNode.shallowCopy();
      grown.insert(QStringLiteral("points"), Value(std::move(points)));
      nodes.push_back(std::move(grown));
    }
    Value grownLayer = layer.shallowCopy();
    grownLayer.insert(QStringLiteral("nodes"), Value(std::move(nodes)));
    layers.push_back(std::move(grownLayer));
  }
  Value scene = drawn.shallowCopy();
  scene.insert(QStringLiteral("layers"), Value(std::move(layers)));
  return scene;
}

void BM_LiveStepAtSceneCaps(benchmark::State& state) {
  kw::bench::ensureApplication();
  const bool expressions = state.range(0) == 1;
  const kw::BlueprintDocumentPtr base = kw::BlueprintTemplateLibrary::builtIns().at(1).build();
  const kw::BlueprintDocumentPtr document = capsDocument(*base, expressions ? 1 : 297, expressions ? 290 : 0);
  constexpr int kSteps = 4;

  std::vector<double> ui, firstUi, laterUi, handOver, applied, worker;
  qint64 deepCopies = 0, steps = 0, bytes = 0, writes = 0;
  std::uint64_t containerCopies = 0;
  double scenePoints = 0;
  WorkerTimes times;
  for (auto _ : state) {
    Host h([&times](std::function<void()> work) { return onTimedStepPool(&times, std::move(work)); });
    h.gateway.cursor = 600;
    kw::BlueprintTradeMount mount = h.mount(QStringLiteral("m1"), *document, false);
    kw::BlueprintMountBinding binding(h.accounts);
    const auto subject = kw::BlueprintLiveRuntimeManager::bindingSubject(mount);
    const auto bound = binding.resolveRuntimeBinding(*document, subject);
    const auto compiled = bound ? binding.compileForMount(document, subject, *bound) : std::nullopt;
    if (!compiled) throw std::runtime_error("the caps strategy does not compile");
    const auto plan = std::make_shared<const kw::CompiledBlueprint>(*compiled);
    // One step of the plan draws the scene's shape; grown to the caps, it
    // is the scene the mount is restored with.
    rt::BlueprintRuntimeService engine(h.gateway, h.time);
    const Value initial = kw::BlueprintLiveRuntimeManager::initialRuntimeState(mount, *bound);
    auto first = kw::test::awaitSync(engine.executeOnce(plan, false, QStringLiteral("paper"), initial));
    mount.chartVisualScene = sceneAtCaps(first.nextRuntimeState.get(kw::Key(kSceneKey)));
    mount.status = kw::BlueprintTradeMountStatus::running;
    const qint64 cadence = kw::BlueprintLiveRuntimeManager::executionCadenceMs(mount, *bound);

    if (!kw::test::awaitSync(h.manager->startMount(document, mount, false, true))) throw std::runtime_error("no start");
    h.time.advance(kw::BlueprintLiveRuntimeManagerCadence::kFirstExecutionDelayMs - cadence);
    const qint64 writes0 = h.writes, bytes0 = h.bytesWritten;
    for (int k = 0; k < kSteps; ++k) {
      h.gateway.cursor += 1;
      const qint64 reads = h.gateway.reads;
      times = WorkerTimes{};
      const std::uint64_t copies0 = kw::detail::containerCopies();
      const auto t0 = Clock::now();
      h.time.advance(cadence);
      const auto t1 = Clock::now();
      // Where values are shared references the step runs inline, within
      // its timer; else it comes back through the event loop.
      auto t2 = t1;
      if (times.handedOver) {
        while (!times.back) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        t2 = Clock::now();
      }
      containerCopies += kw::detail::containerCopies() - copies0;
      if (h.gateway.reads != reads + 1) throw std::runtime_error("a step did not end within its timer");
      const double handOverMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
      const double appliedMs =
          times.handedOver ? std::chrono::duration<double, std::milli>(t2 - times.resumed).count() : 0.0;
      handOver.push_back(handOverMs);
      applied.push_back(appliedMs);
      ui.push_back(handOverMs + appliedMs);
      (k == 0 ? firstUi : laterUi).push_back(handOverMs + appliedMs);
      worker.push_back(times.workerMs);
      const Value layers =
          h.manager->runtimeState(QStringLiteral("m1")).get(kw::Key(kSceneKey)).get(kw::Key(QStringLiteral("layers")));
      const Value shown = h.manager->runtimeSnapshots().current().value(QStringLiteral("m1")).chartVisualScene;
      const Value kept = h.store->mounts().items().front().chartVisualScene;
      deepCopies += !shown.get(kw::Key(QStringLiteral("layers"))).sameRef(layers) +
                    !kept.get(kw::Key(QStringLiteral("layers"))).sameRef(layers);
      ++steps;
    }
    writes += h.writes - writes0;
    bytes += h.bytesWritten - bytes0;
    qint64 points = 0;
    for (const Value& layer : h.manager->runtimeState(QStringLiteral("m1"))
                                  .get(kw::Key(kSceneKey))
                                  .get(kw::Key(QStringLiteral("layers")))
                                  .asList())
      for (const Value& sceneNode : layer.get(kw::Key(QStringLiteral("nodes"))).asList())
        points += sceneNode.get(kw::Key(QStringLiteral("points"))).size();
    scenePoints = static_cast<double>(points);
  }
  const double n = steps ? static_cast<double>(steps) : 1.0;
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["ui_ms_p50"] = percentile(ui, 0.5);
  state.counters["ui_ms_max"] = percentile(ui, 1.0);
  state.counters["ui_first_step_ms"] = percentile(firstUi, 0.5);
  state.counters["ui_later_steps_ms_max"] = percentile(laterUi, 1.0);
  state.counters["ui_handover_ms_p50"] = percentile(handOver, 0.5);
  state.counters["ui_applied_ms_p50"] = percentile(applied, 0.5);
  state.counters["worker_ms_p50"] = percentile(worker, 0.5);
  state.counters["container_copies_per_step"] = static_cast<double>(containerCopies) / n;
  state.counters["scene_deep_copies_per_step"] = static_cast<double>(deepCopies) / n;
  state.counters["file_writes_per_step"] = static_cast<double>(writes) / n;
  state.counters["file_bytes_per_step"] = static_cast<double>(bytes) / n;
  state.counters["scene_points"] = scenePoints;
  state.SetLabel(expressions ? "290 expressions of 4,000 tokens" : "297 plots of 6,000 points");
}
BENCHMARK(BM_LiveStepAtSceneCaps)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
