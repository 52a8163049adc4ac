/*
 * Gives tests a runtime manager whose market data, orders, clock and storage the test controls.
 * Snapshot requests from the manager enter the candle gateway, which refills the shared fake with
 * fresh candles and then forwards to it, so the fake's call list doubles as the count of steps
 * run. One manual scheduler is both clock and scheduler, and the candle times are taken from it.
 * The manager works on the store it is built with, so it is dropped before the store on teardown
 * and on reopening.
 */
#pragma once
// A manager over a temporary data folder on the manual clock, stepping real
// templates through a scripted gateway that serves candles for every
// request, with its order rows and mount logs in reach of the test.
#include "blueprint_app/services/gateway/forwarding_runtime_gateway.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_fakes.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_core/services/runtime/gateway/fake_runtime_gateway.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "foundation/diagnostics.h"
#include "foundation/json_reader.h"
#include "support/await_sync.h"
#include "support/event_turns.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace kw::test {

// The scripted fake with candles: a rising and falling close for every
// requested timeframe, count and symbol; none while `blank`.
class CandleGateway final : public ForwardingRuntimeGateway {
 public:
  // The fake goes to the base class for forwarding and is also kept here, because its snapshot is
  // rewritten before each forwarded read.
  explicit CandleGateway(FakeRuntimeGateway& inner, const Clock& clock)
      : ForwardingRuntimeGateway(inner), fake_(inner), clock_(clock) {}
  bool blank = false;
  bool failReads = false;

  QCoro::Task<runtime::BlueprintRuntimeMarketSnapshot> buildMarketSnapshot(
      runtime::BlueprintRuntimeGatewayContext context, runtime::OhlcvRequests requests,
      QStringList symbols) const override {
    // This is a plain function, not a coroutine, so the throw leaves the call itself rather than
    // waiting in the task. The fake is not reached, and executions() does not count the read.
    if (failReads) throw std::runtime_error("market data went away");
    // Has to come before the return, which moves the requests and symbols away.
    fake_.snapshot = blank ? runtime::BlueprintRuntimeMarketSnapshot{} : candles(requests, symbols);
    return fake_.buildMarketSnapshot(std::move(context), std::move(requests), std::move(symbols));
  }

 private:
  runtime::BlueprintRuntimeMarketSnapshot candles(const runtime::OhlcvRequests& requests,
                                                  const QStringList& symbols) const {
    runtime::BlueprintRuntimeMarketSnapshot out;
    // Spacing is 15 minutes whatever timeframe is requested.
    const qint64 stepMs = 15 * 60'000;
    for (const QString& symbol : symbols) {
      // Stays 0.0 when there are no requests or counts, and the symbol is then priced at zero.
      double last = 0.0;
      for (const runtime::OhlcvRequest& request : requests) {
        for (const qint64 count : request.counts) {
          ValueList open, high, low, close, volume, time;
          for (qint64 i = 0; i < count; ++i) {
            // Swings between 90 and 110 over about 57 candles. It depends on the index and not on
            // the time, so moving the clock shifts the times but leaves the closes as they were.
            // With a count of 100 the last index is 99, and sin(11) puts the newest close near 90.
            const double price = 100.0 + 10.0 * std::sin(static_cast<double>(i) / 9.0);
            open.push_back(price - 0.5);
            high.push_back(price + 1.0);
            low.push_back(price - 1.0);
            close.push_back(price);
            volume.push_back(10.0);
            // The newest candle sits exactly at the current time. A count of 3 gives now minus 30
            // minutes, now minus 15 minutes, and now.
            time.push_back(clock_.nowMs() - (count - 1 - i) * stepMs);
            last = price;
          }
          const QString key = runtime::BlueprintRuntimeMarketSnapshot::ohlcvKey(request.timeframe, count, symbol);
          out.closeSeries.insert(key, Value(close));
          out.candlePayloads.insert(key, Value::object({{QStringLiteral("open"), Value(open)},
                                                        {QStringLiteral("high"), Value(high)},
                                                        {QStringLiteral("low"), Value(low)},
                                                        {QStringLiteral("close"), Value(close)},
                                                        {QStringLiteral("volume"), Value(volume)},
                                                        {QStringLiteral("time"), Value(time)}}));
        }
      }
      // Prices are keyed by the upper-cased symbol, while the candle keys take it as requested.
      // The value is the newest close of the last count in the last request.
      out.prices.insert(symbol.toUpper(), last);
    }
    return out;
  }

  FakeRuntimeGateway& fake_;
  const Clock& clock_;
};

// Order rows per mount, as the strategy order table would answer.
class ScriptedOrderRows : public BlueprintLiveRuntimeManagerSceneServices {
 public:
  bool table = true;
  bool fail = false;
  QHash<QString, ValueList> rows;
  // Calls in order as "limit:mountId", for example "50:m1". Mutable because liveOrders() is const.
  mutable QStringList asked;
  bool hasOrderTable() const override { return table; }
  QCoro::Task<ValueList> liveOrders(int limit, QString mountId) const override {
    // Noted before the failure check, so a failed query is recorded too.
    asked << QStringLiteral("%1:%2").arg(limit).arg(mountId);
    // Inside a coroutine, so the error reaches the caller when the task is awaited.
    if (fail) throw std::runtime_error("disk gone");
    co_return rows.value(mountId);
  }
};

class LiveRuntimeManagerFixture : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // Installed before the store and manager exist, so lines written while they are built are
    // caught as well.
    setDiagnosticSink([this](const QString& line) { lines << line; });
    document = templateDocument("tpl_simple_trend_trading");
    ASSERT_TRUE(document);
    store = makeStore();
    manager = makeManager(*store);
  }
  void TearDown() override {
    // The manager goes first because it was built on a reference to the store. The sink goes last,
    // which still catches lines written during shutdown and leaves no callback pointing at a
    // finished fixture.
    manager.reset();
    store.reset();
    setDiagnosticSink({});
  }

  std::unique_ptr<BlueprintTradeMountService> makeStore() {
    const QString path = folder.path();
    return std::make_unique<BlueprintTradeMountService>([path]() -> QCoro::Task<QString> { co_return QString(path); });
  }
  std::unique_ptr<BlueprintLiveRuntimeManager> makeManager(BlueprintTradeMountService& mounts) {
    BlueprintLiveRuntimeManager::Options options;
    // The candle gateway, not the bare fake, which would serve whatever snapshot it last held.
    options.gateway = &candles;
    options.services = std::make_shared<NoOrderServices>();
    options.bindingServices = bindingServices;
    options.sceneServices = orderRows;
    const QString path = folder.path();
    options.logFolder = [path]() -> QCoro::Task<QString> { co_return QString(path); };
    // Read when the manager is built, like stepExecutor below, so a later change takes effect only
    // after reopen().
    options.chartScenes = chartScenes;
    options.clock = &time;
    options.scheduler = &time;
    options.stepExecutor = stepExecutor;
    return std::make_unique<BlueprintLiveRuntimeManager>(mounts, options);
  }
  // A new process over the same folder.
  void reopen() {
    // The old manager must be gone before the assignment below destroys its store. The gateway,
    // clock and order rows carry over, so executions() keeps counting across the reopening.
    manager.reset();
    store = makeStore();
    manager = makeManager(*store);
  }

  BlueprintTradeMount paperMount(const QString& id = QStringLiteral("m1")) const {
    BlueprintTradeMount mount;
    mount.id = id;
    mount.blueprintId = document->id();
    mount.symbol = QStringLiteral("BTCUSDT");
    mount.marketType = BlueprintTradeMountMarketType::futures;
    mount.createdAtMs = time.nowMs();
    return mount;
  }

  size_t executions() const {
    size_t count = 0;
    for (const auto& call : gateway.calls) count += call.operation == QLatin1String("buildMarketSnapshot");
    return count;
  }
  std::optional<BlueprintTradeMount> stored(const QString& id = QStringLiteral("m1")) {
    return awaitSync(store->findById(id));
  }
  BlueprintTradeRuntimeSnapshot snapshot(const QString& id = QStringLiteral("m1")) const {
    return manager->runtimeSnapshots().current().value(id);
  }

  // The mount's log lines, each parsed.
  ValueList logLines(const QString& id = QStringLiteral("m1")) const {
    // Lets queued work run first, so that pending log writes can reach the file.
    kw::testing::pumpEvents(5);
    QFile file(QDir(folder.path()).filePath(QStringLiteral("mount_logs/") + id + QStringLiteral(".jsonl")));
    ValueList out;
    // A missing file reads as an empty log.
    if (!file.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
      // Splitting after a closing newline leaves an empty last piece.
      if (line.isEmpty()) continue;
      json::ParseResult parsed = json::parse(line);
      EXPECT_TRUE(parsed.ok()) << line.toStdString();
      out.push_back(parsed.value);
    }
    return out;
  }
  QStringList logTypes(const QString& id = QStringLiteral("m1")) const {
    QStringList types;
    for (const Value& line : logLines(id)) types << line.value(QStringLiteral("type")).toString();
    return types;
  }

  QTemporaryDir folder;
  ManualScheduler time;
  FakeRuntimeGateway gateway;
  // Holds references to the gateway and the clock, so it must stay declared after both.
  CandleGateway candles{gateway, time};
  std::shared_ptr<ManagerBindingServices> bindingServices = std::make_shared<ManagerBindingServices>();
  std::shared_ptr<ScriptedOrderRows> orderRows = std::make_shared<ScriptedOrderRows>();
  ChartStrategySceneSource* chartScenes = nullptr;  // none unless a test sets one before reopen()
  WorkOffload stepExecutor{};                      // inline unless a test sets one before reopen()
  BlueprintDocumentPtr document;
  std::unique_ptr<BlueprintTradeMountService> store;
  std::unique_ptr<BlueprintLiveRuntimeManager> manager;
  // Declared last and so destroyed first, before the store and manager members. TearDown()
  // therefore has to clear the sink that writes here.
  QStringList lines;
};

}  // namespace kw::test
