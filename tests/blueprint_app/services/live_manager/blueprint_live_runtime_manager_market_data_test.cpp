#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_market_data.h"

#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_fakes.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_core/services/runtime/gateway/fake_runtime_gateway.h"
#include "services/market_data/market_hub_fakes.h"
#include "services/settings/config_service.h"
#include "support/await_sync.h"
#include "support/held_answers.h"
#include "trading/presentation/home_presentation_bridge_service.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace kw {
namespace {

using test::awaitSync;
using test::trendTemplate;
using Market = BlueprintLiveRuntimeManagerMarketData;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The stream hub and the home board as the manager sees them: counts every
// unsubscribe as it is asked and may hold the answers.
class FakeMarketData final : public BlueprintLiveRuntimeMarketDataServices, public test::HeldAnswers {
 public:
  bool hub = true;
  bool failUnsubscribe = false;
  std::vector<BlueprintRuntimeChartWindow> windows;
  QString activeKey;
  mutable QStringList unsubscribes;  // "BTCUSDT 15m"

  bool hasKlineHub() const override { return hub; }
  QCoro::Task<void> unsubscribeKline(QString symbol, QString interval) const override {
    unsubscribes << symbol + u' ' + interval;
    co_await gate();
    if (failUnsubscribe) throw std::runtime_error("hub went away");
  }
  std::vector<BlueprintRuntimeChartWindow> chartWindows() const override { return windows; }
  QString activeChartWindowKey() const override { return activeKey; }
};

KLineEntity candle(qint64 time, double close, double volume = 1.0) {
  KLineEntity entity;
  entity.timestamp = time;
  entity.open = close - 1;
  entity.high = close + 2;
  entity.low = close - 2;
  entity.close = close;
  entity.volume = volume;
  return entity;
}

BlueprintRuntimeChartWindow chart(const QString& key, const QString& symbol, const QString& interval,
                                  const QString& type, std::vector<KLineEntity> candles, bool active = false) {
  BlueprintRuntimeChartWindow window;
  window.key = key;
  window.symbol = symbol;
  window.interval = interval;
  window.type = type;
  window.active = active;
  window.candles = std::make_shared<const std::vector<KLineEntity>>(std::move(candles));
  return window;
}

BlueprintTradeRuntimeBinding paperBinding(const QString& interval = QStringLiteral("15m"),
                                          const QString& market = QStringLiteral("futures")) {
  return BlueprintTradeRuntimeBinding{QStringLiteral("paper"), QString(), interval, market};
}

BlueprintTradeMount mountOn(const QString& symbol, BlueprintTradeMountMarketType market =
                                                       BlueprintTradeMountMarketType::futures) {
  BlueprintTradeMount mount;
  mount.id = QStringLiteral("m1");
  mount.symbol = symbol;
  mount.marketType = market;
  return mount;
}

// ---- Normalised texts -----------------------------------------------------------

struct KeyCase {
  const char* interval;
  const char* marketType;
  const char* symbol;
  const char* key;  // "" when no binding
};

TEST(BlueprintKlineBindingTest, ChartTextsGiveOneSubscriptionKey) {
  const KeyCase cases[] = {
      {"", "FUTURES", "BTCUSDT", "futures|BTCUSDT|15m"},
      {"1M", "Spot ", "btc-usdt", "spot|BTCUSDT|1M"},
      {"4H", "swap", "BTC-USDT-SWAP", "futures|BTCUSDT|4h"},
      {" 1m ", "", " eth-usdt ", "futures|ETHUSDT|1m"},
      {"1h", "SPOT", "--", ""},
      {"1h", "spot", "  ", ""},
  };
  for (const KeyCase& c : cases) {
    const auto binding = Market::klineBindingForSubscription(QString::fromUtf8(c.interval),
                                                             QString::fromUtf8(c.marketType),
                                                             QString::fromUtf8(c.symbol));
    const QString key = binding ? Market::klineSubscriptionKey(*binding) : QString();
    EXPECT_EQ(key, QString::fromUtf8(c.key)) << c.interval << " / " << c.marketType << " / " << c.symbol;
  }
}

// ---- Chart candles ----------------------------------------------------------------

struct PayloadCase {
  const char* name;
  std::vector<KLineEntity> candles;
  std::vector<qint64> times;  // empty: no payload
  std::vector<double> closes;
};

TEST(BlueprintChartOhlcvPayloadTest, KeepsFiniteCandlesInTimeOrder) {
  KLineEntity badHigh = candle(4, 40);
  badHigh.high = kInf;
  const PayloadCase cases[] = {
      {"sorted by time", {candle(3, 30), candle(1, 10), candle(2, 20)}, {1, 2, 3}, {10, 20, 30}},
      {"time 0 kept, -1 dropped", {candle(-1, 5), candle(0, 6)}, {0}, {6}},
      {"non-finite fields dropped", {candle(1, kNaN), candle(2, 20, kInf), badHigh, candle(5, 50)}, {5}, {50}},
      {"nothing valid", {candle(-1, 5), candle(2, kNaN)}, {}, {}},
      {"no candles", {}, {}, {}},
  };
  for (const PayloadCase& c : cases) {
    const Value payload = Market::buildOhlcvPayloadFromChartData(c.candles);
    if (c.times.empty()) {
      EXPECT_TRUE(payload.isNull()) << c.name;
      continue;
    }
    ASSERT_TRUE(payload.isMap()) << c.name;
    QStringList keys;
    for (const auto& [key, value] : payload.asMap()) keys << key;
    EXPECT_EQ(keys.join(u','), QStringLiteral("open,high,low,close,volume,time")) << c.name;
    EXPECT_EQ(payload.get(QStringLiteral("time")).asIntSeries(), c.times) << c.name;
    EXPECT_EQ(payload.get(QStringLiteral("close")).asRealSeries(), c.closes) << c.name;
    EXPECT_EQ(payload.value(QStringLiteral("high")).size(), static_cast<qsizetype>(c.times.size())) << c.name;
  }
}

struct WindowCase {
  const char* name;
  std::vector<BlueprintRuntimeChartWindow> windows;
  const char* activeKey;
  const char* chosen;  // "" when none
};

TEST(BlueprintChartWindowChoiceTest, ActiveMatchingWindowElseTheLastOneWithCandles) {
  const std::vector<KLineEntity> bars{candle(1, 10)};
  const auto btc = [&](const char* key, bool active = false, std::vector<KLineEntity> candles = {candle(1, 10)}) {
    return chart(QString::fromUtf8(key), QStringLiteral("BTC-USDT"), QStringLiteral("15M"), QStringLiteral("Futures"),
                 std::move(candles), active);
  };
  const WindowCase cases[] = {
      {"none active: the last", {btc("a"), btc("b"), btc("c")}, "", "c"},
      {"a window without candles is skipped", {btc("a"), btc("b"), btc("c", false, {})}, "", "b"},
      {"the active key wins over the board's flag", {btc("a"), btc("b"), btc("c", true)}, "b", "b"},
      {"the board's active panel", {btc("a", true), btc("b")}, "", "a"},
      {"the active key on another stream", {chart("x", "BTCUSDT", "1h", "Futures", bars), btc("a")}, "x", "a"},
      {"other symbol, interval or market",
       {chart("e", "ETHUSDT", "15m", "Futures", bars), chart("h", "BTCUSDT", "1h", "Futures", bars),
        chart("s", "BTCUSDT", "15m", "Spot", bars)},
       "",
       ""},
      {"no windows", {}, "", ""},
  };
  const BlueprintKlineBinding binding{QStringLiteral("15m"), BlueprintTradeMountMarketType::futures,
                                      QStringLiteral("BTCUSDT")};
  for (const WindowCase& c : cases) {
    const auto window = Market::resolveChartWindow(c.windows, QString::fromUtf8(c.activeKey), binding);
    EXPECT_EQ(window ? window->key : QString(), QString::fromUtf8(c.chosen)) << c.name;
  }
}

struct AttachCase {
  const char* name;
  const char* mountSymbol;
  std::vector<BlueprintRuntimeChartWindow> windows;
  bool written;
};

TEST(BlueprintChartOhlcvAttachTest, WritesTheMatchingChartOrLeavesTheEarlierSeries) {
  const std::vector<KLineEntity> bars{candle(2, 20), candle(1, 10)};
  const AttachCase cases[] = {
      {"matching chart", "BTCUSDT", {chart("k", "BTCUSDT", "15m", "FUTURES", bars)}, true},
      {"empty mount symbol", "", {chart("k", "", "15m", "FUTURES", bars)}, false},
      {"no chart", "BTCUSDT", {}, false},
      {"only invalid candles", "BTCUSDT", {chart("k", "BTCUSDT", "15m", "FUTURES", {candle(-1, 1)})}, false},
  };
  for (const AttachCase& c : cases) {
    auto services = std::make_shared<FakeMarketData>();
    services->windows = c.windows;
    const Market market(services);
    Value state = Value::object({{QStringLiteral("market.ohlcv.BTCUSDT.15m"), QStringLiteral("earlier")}});
    market.attachChartWindowOhlcvSnapshot(mountOn(QString::fromUtf8(c.mountSymbol)), paperBinding(), state);
    const Value series = state.value(QStringLiteral("market.ohlcv.BTCUSDT.15m"));
    const Value source = state.value(QStringLiteral("market.ohlcv.source.BTCUSDT.15m"));
    if (c.written) {
      EXPECT_EQ(series.get(QStringLiteral("time")).asIntSeries(), (IntSeries{1, 2})) << c.name;
      EXPECT_EQ(source, Value(QStringLiteral("chart_window"))) << c.name;
    } else {
      EXPECT_EQ(series, Value(QStringLiteral("earlier"))) << c.name;
      EXPECT_TRUE(source.isNull()) << c.name;
    }
  }
}

// The registry view reads the home board's real panels through the bridge.
class RegistryMarketDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceRegistry::instance().reset();
    ServiceRegistry::instance().put(std::make_unique<ConfigService>());
  }
  void TearDown() override { ServiceRegistry::instance().reset(); }
};

TEST_F(RegistryMarketDataTest, BoardPanelsReachTheStepWithoutAHubNothingIsRetained) {
  Market market;
  Value state = Value::map();
  market.attachChartWindowOhlcvSnapshot(mountOn(QStringLiteral("BTCUSDT")), paperBinding(), state);
  EXPECT_EQ(state.size(), 0) << "no bridge registered";

  auto& bridge = ServiceRegistry::instance().put(std::make_unique<HomePresentationBridgeService>());
  test::FakeBoard board;
  test::loadHistory(board.add(QStringLiteral("BTCUSDT"), QStringLiteral("15m")), {candle(1, 10), candle(2, 20)});
  test::loadHistory(board.add(QStringLiteral("BTCUSDT"), QStringLiteral("15m"), QStringLiteral("Spot")),
                    {candle(1, 99)});
  board.activeKey = QStringLiteral("Futures_BTCUSDT_15m");
  Lifetime registration;
  bridge.registerChartPresentation(board, registration);

  const auto windows = BlueprintLiveRuntimeMarketDataServices().chartWindows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].key, QStringLiteral("Futures_BTCUSDT_15m"));
  EXPECT_TRUE(windows[0].active);
  EXPECT_EQ(windows[1].type, QStringLiteral("Spot"));
  EXPECT_FALSE(windows[1].active);

  market.attachChartWindowOhlcvSnapshot(mountOn(QStringLiteral("BTCUSDT")), paperBinding(), state);
  EXPECT_EQ(state.get(QStringLiteral("market.ohlcv.BTCUSDT.15m")).get(QStringLiteral("close")).asRealSeries(),
            (RealSeries{10, 20}));
  EXPECT_FALSE(market.retain(QStringLiteral("15m"), QStringLiteral("Futures"), QStringLiteral("BTCUSDT"),
                             {BlueprintKlineBinding{QStringLiteral("15m"), BlueprintTradeMountMarketType::futures,
                                                    QStringLiteral("BTCUSDT")}}))
      << "no hub registered: the chart unsubscribes itself";
}

// ---- Step state ---------------------------------------------------------------------

TEST(BlueprintRuntimeBindingStateTest, IdentityAndLeverageKeys) {
  struct Case {
    const char* market;
    qint64 leverage;
  } const cases[] = {{"futures", 7}, {"spot", 1}};
  for (const Case& c : cases) {
    BlueprintTradeMount mount = mountOn(QStringLiteral("btc-usdt"));
    mount.riskConfig.insert(QStringLiteral("leverage"), 7);
    const BlueprintTradeRuntimeBinding binding{QStringLiteral("Binance:id:7"), QStringLiteral("Binance"),
                                               QStringLiteral("1h"), QString::fromUtf8(c.market)};
    const Value state = BlueprintLiveRuntimeManager::runtimeBindingState(mount, binding);
    const Value expected = Value::object({{QStringLiteral("context.mountId"), QStringLiteral("m1")},
                                          {QStringLiteral("context.symbol"), QStringLiteral("btc-usdt")},
                                          {QStringLiteral("context.accountKey"), QStringLiteral("Binance:id:7")},
                                          {QStringLiteral("context.platform"), QStringLiteral("Binance")},
                                          {QStringLiteral("context.interval"), QStringLiteral("1h")},
                                          {QStringLiteral("context.marketType"), QString::fromUtf8(c.market)},
                                          {QStringLiteral("context.leverage"), c.leverage},
                                          {QStringLiteral("context.mountLeverage"), c.leverage},
                                          {QStringLiteral("risk.leverage"), c.leverage},
                                          {QStringLiteral("risk.mountLeverage"), c.leverage}});
    EXPECT_EQ(state, expected) << c.market << ": " << state.debugString().toStdString();
  }
}

struct SummaryCase {
  const char* name;
  const char* interval;
  Value series;  // under "market.ohlcv.BTCUSDT.1h"; null: absent
  Value expected;
};

TEST(BlueprintExecutionMarketSummaryTest, SummarisesTheMountsSeries) {
  const auto summary = [](const char* interval, std::initializer_list<std::pair<QString, Value>> more) {
    Value out = Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                               {QStringLiteral("interval"), QString::fromUtf8(interval)}});
    for (const auto& [key, value] : more) out.insert(key, value);
    return out;
  };
  const Value engineSeries = Value::object({{QStringLiteral("open"), Value(RealSeries{1, 2})},
                                            {QStringLiteral("high"), Value(RealSeries{1, 2})},
                                            {QStringLiteral("low"), Value(RealSeries{1, 2})},
                                            {QStringLiteral("close"), Value(RealSeries{1.5, 2.5})},
                                            {QStringLiteral("volume"), Value(RealSeries{3, 4})},
                                            {QStringLiteral("time"), Value(IntSeries{100, 200})}});
  const Value jsonSeries = Value::object({{QStringLiteral("close"), Value(ValueList{Value(9.0), Value(kNaN)})},
                                          {QStringLiteral("time"), Value(ValueList{})},
                                          {QStringLiteral("volume"), QStringLiteral("none")}});
  const SummaryCase cases[] = {
      {"no series", "1h", Value(), summary("1h", {{QStringLiteral("hasOhlcv"), false}})},
      {"not a map", "1h", Value(QStringLiteral("x")), summary("1h", {{QStringLiteral("hasOhlcv"), false}})},
      {"the engine's series, read under the lower-case key",
       " 1H ",
       engineSeries,
       summary("1H", {{QStringLiteral("hasOhlcv"), true},
                      {QStringLiteral("openLength"), 2},
                      {QStringLiteral("highLength"), 2},
                      {QStringLiteral("lowLength"), 2},
                      {QStringLiteral("closeLength"), 2},
                      {QStringLiteral("volumeLength"), 2},
                      {QStringLiteral("timeLength"), 2},
                      {QStringLiteral("lastClose"), 2.5},
                      {QStringLiteral("lastTime"), 200}})},
      {"lists read back, missing and empty entries",
       "1h",
       jsonSeries,
       summary("1h", {{QStringLiteral("hasOhlcv"), true},
                      {QStringLiteral("openLength"), 0},
                      {QStringLiteral("highLength"), 0},
                      {QStringLiteral("lowLength"), 0},
                      {QStringLiteral("closeLength"), 2},
                      {QStringLiteral("volumeLength"), 0},
                      {QStringLiteral("timeLength"), 0},
                      {QStringLiteral("lastClose"), kNaN},
                      {QStringLiteral("lastTime"), Value()}})},
  };
  for (const SummaryCase& c : cases) {
    Value state = Value::map();
    if (!c.series.isNull()) state.insert(QStringLiteral("market.ohlcv.BTCUSDT.1h"), c.series);
    const Value got = Market::executionMarketSummary(mountOn(QStringLiteral("btc-usdt-swap")),
                                                     paperBinding(QString::fromUtf8(c.interval)), state);
    EXPECT_EQ(got.debugString(), c.expected.debugString()) << c.name;
  }
}

// ---- Running mounts ---------------------------------------------------------------------

class MountMarketDataTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    document = trendTemplate();
    const QString path = folder.path();
    store = std::make_unique<BlueprintTradeMountService>([path]() -> QCoro::Task<QString> { co_return QString(path); });
    BlueprintLiveRuntimeManager::Options options;
    options.gateway = &gateway;
    options.services = std::make_shared<test::NoOrderServices>();
    options.bindingServices = std::make_shared<test::ManagerBindingServices>();
    options.clock = &time;
    options.scheduler = &time;
    options.marketData = market;
    manager = std::make_unique<BlueprintLiveRuntimeManager>(*store, options);
  }
  void TearDown() override {
    manager.reset();
    store.reset();
  }

  BlueprintTradeMount paperMount(const QString& id = QStringLiteral("m1"),
                                 const QString& symbol = QStringLiteral("BTCUSDT")) const {
    BlueprintTradeMount mount = mountOn(symbol);
    mount.id = id;
    mount.blueprintId = document->id();
    mount.createdAtMs = time.nowMs();
    return mount;
  }
  bool retain(const char* symbol, const char* interval, const char* marketType) {
    return manager->retainChartKlineSubscriptionIfRunning(QString::fromUtf8(symbol), QString::fromUtf8(interval),
                                                          QString::fromUtf8(marketType));
  }
  QStringList retainedKeys() const {
    QStringList keys;
    for (const auto& record : manager->marketData().retained()) {
      keys << Market::klineSubscriptionKey(record.binding) + u'=' + QString::number(record.count);
    }
    return keys;
  }

  QTemporaryDir folder;
  ManualScheduler time;
  test::FakeRuntimeGateway gateway;
  std::shared_ptr<FakeMarketData> market = std::make_shared<FakeMarketData>();
  BlueprintDocumentPtr document;
  std::unique_ptr<BlueprintTradeMountService> store;
  std::unique_ptr<BlueprintLiveRuntimeManager> manager;
};

TEST_F(MountMarketDataTest, ChartStreamIsRetainedOnlyWhileAMountTradesItsSymbolAndMarket) {
  EXPECT_FALSE(retain("BTCUSDT", "15m", "futures")) << "nothing runs";
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));

  struct Case {
    const char* symbol;
    const char* interval;
    const char* marketType;
    bool retained;
  } const cases[] = {
      {"BTC-USDT-SWAP", "15m", "FUTURES", true},
      {"BTC-USDT", "5m", "Futures", true},  // any interval of the mount's symbol
      {"BTCUSDT", "15m", "Spot", false},
      {"ETHUSDT", "15m", "futures", false},
      {"", "15m", "futures", false},
  };
  for (const Case& c : cases) EXPECT_EQ(retain(c.symbol, c.interval, c.marketType), c.retained) << c.symbol;
  EXPECT_EQ(retainedKeys(), (QStringList{"futures|BTCUSDT|15m=1", "futures|BTCUSDT|5m=1"}));

  market->hub = false;
  EXPECT_FALSE(retain("BTCUSDT", "15m", "futures")) << "without the hub the chart unsubscribes itself";
  market->hub = true;

  awaitSync(manager->stopMount(QStringLiteral("m1")));
  EXPECT_FALSE(retain("BTCUSDT", "15m", "futures")) << "a stopped mount has no timer";
}

TEST_F(MountMarketDataTest, StopGivesBackEachReferenceTheChartsHandedOver) {
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));
  ASSERT_TRUE(retain("BTCUSDT", "15m", "futures"));
  ASSERT_TRUE(retain("BTC-USDT", "", "FUTURES"));
  ASSERT_TRUE(retain("BTCUSDT", "1M", "futures"));
  EXPECT_EQ(retainedKeys(), (QStringList{"futures|BTCUSDT|15m=2", "futures|BTCUSDT|1M=1"}));

  awaitSync(manager->stopMount(QStringLiteral("m1"), false));
  EXPECT_TRUE(market->unsubscribes.isEmpty()) << "a stop that is not stored releases nothing";

  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));
  awaitSync(manager->stopMount(QStringLiteral("m1")));
  EXPECT_EQ(market->unsubscribes, (QStringList{"BTCUSDT 15m", "BTCUSDT 15m", "BTCUSDT 1M"}));
  EXPECT_TRUE(retainedKeys().isEmpty());
}

TEST_F(MountMarketDataTest, StartReleasesWhatNoRunningMountNeeds) {
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount(QStringLiteral("m2"), QStringLiteral("ETHUSDT")))));
  ASSERT_TRUE(retain("BTCUSDT", "15m", "futures"));
  ASSERT_TRUE(retain("ETHUSDT", "1h", "futures"));
  awaitSync(manager->stopMount(QStringLiteral("m1"), false));
  EXPECT_TRUE(market->unsubscribes.isEmpty());

  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount(QStringLiteral("m3"), QStringLiteral("SOLUSDT")))));
  EXPECT_EQ(market->unsubscribes, (QStringList{"BTCUSDT 15m"}));
  EXPECT_EQ(retainedKeys(), (QStringList{"futures|ETHUSDT|1h=1"})) << "m2 still trades ETHUSDT";
}

TEST_F(MountMarketDataTest, RetainWhileTheHubAnswersStartsAFreshRecord) {
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount(QStringLiteral("m2"), QStringLiteral("ETHUSDT")))));
  ASSERT_TRUE(retain("BTCUSDT", "15m", "futures"));
  market->hold = true;
  auto stop = manager->stopMount(QStringLiteral("m1"));
  ASSERT_EQ(market->heldCount(), 1u);
  EXPECT_TRUE(retainedKeys().isEmpty()) << "the record left the map before the hub was asked";

  // m1 runs again while the hub still answers the stop.
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount(QStringLiteral("m3"), QStringLiteral("BTCUSDT")))));
  ASSERT_TRUE(retain("BTCUSDT", "15m", "futures"));
  EXPECT_EQ(retainedKeys(), (QStringList{"futures|BTCUSDT|15m=1"}));
  market->release();
  awaitSync(std::move(stop));
  EXPECT_EQ(awaitSync(store->findById(QStringLiteral("m1")))->status, BlueprintTradeMountStatus::stopped);
  EXPECT_EQ(market->unsubscribes, (QStringList{"BTCUSDT 15m"}));
  EXPECT_EQ(retainedKeys(), (QStringList{"futures|BTCUSDT|15m=1"}));
}

// The mount is started again while its stored stop still waits for the hub:
// the late stop leaves the newer run running, in the store and the snapshot.
TEST_F(MountMarketDataTest, StartDuringAStoredStopKeepsTheNewRunRunning) {
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));
  ASSERT_TRUE(retain("BTCUSDT", "15m", "futures"));
  market->hold = true;
  auto stop = manager->stopMount(QStringLiteral("m1"));
  ASSERT_EQ(market->heldCount(), 1u);
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));
  market->release();
  awaitSync(std::move(stop));

  EXPECT_TRUE(manager->isRunning(QStringLiteral("m1")));
  EXPECT_EQ(awaitSync(store->findById(QStringLiteral("m1")))->status, BlueprintTradeMountStatus::running);
  EXPECT_EQ(manager->runtimeSnapshots().current().value(QStringLiteral("m1")).status,
            BlueprintTradeMountStatus::running);
}

TEST_F(MountMarketDataTest, CloseGivesBackEverythingWithoutWaitingForTheHub) {
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));
  ASSERT_TRUE(retain("BTCUSDT", "15m", "futures"));
  ASSERT_TRUE(retain("BTCUSDT", "15m", "futures"));
  ASSERT_TRUE(retain("BTCUSDT", "4h", "futures"));
  market->hold = true;
  manager->onClose();
  EXPECT_TRUE(retainedKeys().isEmpty());
  EXPECT_EQ(market->unsubscribes.size(), 1);
  manager.reset();  // the hub answers after the manager is gone
  market->release();
  EXPECT_EQ(market->unsubscribes, (QStringList{"BTCUSDT 15m", "BTCUSDT 15m", "BTCUSDT 4h"}));
}

TEST_F(MountMarketDataTest, FailingHubEndsTheReleaseButTheStopStands) {
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));
  ASSERT_TRUE(retain("BTCUSDT", "15m", "futures"));
  ASSERT_TRUE(retain("BTCUSDT", "15m", "futures"));
  market->failUnsubscribe = true;
  awaitSync(manager->stopMount(QStringLiteral("m1")));
  EXPECT_EQ(market->unsubscribes.size(), 1);
  EXPECT_EQ(awaitSync(store->findById(QStringLiteral("m1")))->status, BlueprintTradeMountStatus::stopped);
}

TEST_F(MountMarketDataTest, EachStepReadsTheMatchingChartsCandlesAndBindingKeys) {
  std::vector<KLineEntity> bars;
  for (qint64 i = 0; i < 60; ++i) bars.push_back(candle(time.nowMs() - (60 - i) * 900'000, 100.0 + double(i)));
  market->windows = {chart(QStringLiteral("k"), QStringLiteral("BTC-USDT"), QStringLiteral("15m"),
                           QStringLiteral("Futures"), bars)};
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));

  const Value state = manager->runtimeState(QStringLiteral("m1"));
  const Value series = state.value(QStringLiteral("market.ohlcv.BTCUSDT.15m"));
  ASSERT_TRUE(series.isMap()) << state.debugString().toStdString();
  const Value close = series.value(QStringLiteral("close"));
  ASSERT_GT(close.size(), 0);
  EXPECT_EQ(close.asRealSeries().back(), 159.0) << "the chart's newest close reached the step";
  EXPECT_EQ(state.value(QStringLiteral("context.accountKey")), Value(QStringLiteral("paper")));
  EXPECT_EQ(state.value(QStringLiteral("context.interval")), Value(QStringLiteral("15m")));
  EXPECT_EQ(state.value(QStringLiteral("context.marketType")), Value(QStringLiteral("futures")));
  EXPECT_EQ(state.value(QStringLiteral("risk.mountLeverage")), Value(qint64{10}));
}

}  // namespace
}  // namespace kw
