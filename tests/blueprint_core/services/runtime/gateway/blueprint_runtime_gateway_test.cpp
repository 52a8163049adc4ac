/*
 * Checks the gateway through which a running blueprint reaches market data and orders, along with
 * the chart helpers beside it. The backtest gateway resolves a context from metadata and state,
 * writes the outcome back into that state, returns an empty market snapshot and rejects live
 * orders with a translated reason. A fake gateway that can hold its answers is tested as well,
 * since a held task must finish only after its release. The chart tests cover input checks, the
 * reading of timestamps and the maps that plot nodes produce.
 */
#include "blueprint_core/services/runtime/backtest/blueprint_backtest_runtime_gateway.h"
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "fake_runtime_gateway.h"

#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "common/i18n/translation.h"
#include "support/await_sync.h"
#include "support/scoped_locale.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>

namespace kw::runtime {
namespace {

using test::js;

// The backtest gateway has no services: the market mode falls back to
// futures, the interval to 15m, and no account exists to default to.
TEST(RuntimeGatewayContextTest, ResolvesFromMetadataExecutionAndState) {
  // Top-level metadata wins over the execution block: " 1h " is trimmed and beats 5m, and spot
  // beats FUTURES. Leverage depends on the market: spot always comes out as 1.0 in these rows,
  // while the futures row brings the state's 500 down to 125. The contract mode is written for
  // that futures row but not for the spot row that also names a mode.
  const struct {
    const char* metadata;
    const char* state;
    const char* wantState;  // the "context.*" keys written, in order
    QString interval;
    OrderMarketType marketType;
    double leverage;
  } cases[] = {
      {"{}", "{}",
       R"({"context.interval":"15m","context.marketType":"futures","context.leverage":1.0})", "15m",
       OrderMarketType::futures, 1.0},
      {R"({"interval":" 1h ","symbol":"btc-usdt-swap","accountKey":"acc","marketType":"spot","execution":{"interval":"5m",
          "marketType":"FUTURES","mode":" cross ","leverage":500,"mountId":"m1"}})",
       R"({"risk.leverage":500})",
       R"({"risk.leverage":500,"context.accountKey":"acc","context.mountId":"m1","context.interval":"1h",
          "context.marketType":"spot","context.leverage":1.0,"context.symbol":"BTCUSDT"})",
       "1h", OrderMarketType::spot, 1.0},
      {R"({"interval":" 1h ","execution":{"marketType":"FUTURES","mode":" cross ","mountId":"m1"}})",
       R"({"risk.leverage":500})",
       R"({"risk.leverage":500,"context.mountId":"m1","context.interval":"1h",
          "context.marketType":"futures","context.leverage":125.0,"context.contractMode":"CROSS"})",
       "1h", OrderMarketType::futures, 125.0},
      // The state's symbol and account win over the metadata's symbol when
      // the metadata names no account.
      {R"({"type":"spot","execution":{"interval":"5m","symbol":"eth-usdt"}})",
       R"({"context.symbol":"sol-usdt","context.accountKey":"from-state"})",
       R"({"context.symbol":"SOLUSDT","context.accountKey":"from-state","context.interval":"5m",
          "context.marketType":"spot","context.leverage":1.0})",
       "5m", OrderMarketType::spot, 1.0},
  };
  for (const auto& c : cases) {
    // The state is both read and written by resolveContext, so each case starts from a freshly
    // parsed one. Symbols are normalised on the way back: sol-usdt in the state becomes SOLUSDT.
    Value state = js(c.state);
    BlueprintBacktestRuntimeGateway gateway;
    const auto context = gateway.resolveContext(js(c.metadata), QStringLiteral("paper"), state);
    EXPECT_EQ(context.interval, c.interval) << c.metadata;
    EXPECT_EQ(context.marketType, c.marketType) << c.metadata;
    EXPECT_EQ(context.leverage, c.leverage) << c.metadata;
    EXPECT_EQ(context.runtimeMode, QStringLiteral("paper"));
    const Value want = js(c.wantState);
    for (const auto& [key, value] : want.asMap())
      EXPECT_EQ(state.value(key), value) << c.metadata << " " << key.toStdString();
    // The loop above looks at the expected keys alone. Comparing the sizes also catches a key that
    // was written without being expected.
    EXPECT_EQ(state.size(), want.size()) << state.debugString().toStdString();
  }
}

// A list or null under execution must neither fail nor hide the top-level values. Here the type
// key still sets the market, and the interval takes its default of 15m.
TEST(RuntimeGatewayContextTest, ExecutionThatIsNotAMapReadsAsEmpty) {
  BlueprintBacktestRuntimeGateway gateway;
  for (const char* metadata : {R"({"execution":[1],"type":"spot"})", R"({"execution":null,"type":"spot"})"}) {
    Value state = Value::map();
    EXPECT_EQ(gateway.resolveContext(js(metadata), QStringLiteral("backtest"), state).marketType, OrderMarketType::spot);
    EXPECT_EQ(state, js(R"({"context.interval":"15m","context.marketType":"spot","context.leverage":1.0})"));
  }
}

// The arguments come in another order than the parts of the key: timeframe, count, symbol in, but
// symbol, timeframe, count out. Case is normalised as well, so btcusdt with 15M and BTCUSDT with
// 15m share one entry.
TEST(RuntimeGatewayTest, OhlcvKeyJoinsSymbolTimeframeAndCount) {
  EXPECT_EQ(BlueprintRuntimeMarketSnapshot::ohlcvKey(QStringLiteral("15M"), 200, QStringLiteral("btcusdt")),
            QStringLiteral("BTCUSDT|15m|200"));
}

using Operation = std::function<QCoro::Task<BlueprintRuntimeLiveOrderResult>(const BlueprintRuntimeGatewayService&)>;

TEST(BacktestRuntimeGatewayTest, SnapshotIsEmptyAndNoLiveOperationIsAccepted) {
  test::ScopedLocale locale{kLocaleEnUs};
  BlueprintBacktestRuntimeGateway gateway;
  const auto snapshot = test::awaitSync(gateway.buildMarketSnapshot({}, {}, {QStringLiteral("BTCUSDT")}));
  // Sizes cannot be negative, so a sum of zero proves that each of the four containers is empty.
  EXPECT_EQ(snapshot.prices.size() + snapshot.closeSeries.size() + snapshot.candlePayloads.size() +
                snapshot.account.size(),
            0);

  // Each row pairs a message key with a call that starts one operation and returns its task. The
  // lambdas share one function type, so a single loop can await them and apply the same checks.
  const struct {
    const char* key;
    Operation call;
  } cases[] = {
      {"runtime_gateway_order_service_unavailable_submit_live_order",
       [](const auto& g) { return g.submitLiveOrder({.quantity = 1.0, .symbol = QStringLiteral("BTCUSDT")}); }},
      {"runtime_gateway_order_service_unavailable_close_position", [](const auto& g) { return g.closeLivePosition({}); }},
      {"runtime_gateway_order_service_unavailable_tpsl", [](const auto& g) { return g.updateLivePositionTpSl({}); }},
      {"runtime_gateway_order_service_unavailable_cancel_all_orders",
       [](const auto& g) { return g.cancelAllLiveOrders({}); }},
      {"runtime_gateway_order_service_unavailable_cancel_order", [](const auto& g) { return g.cancelLiveOrder({}); }},
  };
  for (const auto& c : cases) {
    const auto result = test::awaitSync(c.call(gateway));
    EXPECT_FALSE(result.accepted) << c.key;
    EXPECT_EQ(result.status, QStringLiteral("LIVE_REJECTED")) << c.key;
    EXPECT_EQ(result.reason, tr(QString::fromLatin1(c.key))) << c.key;
    // A lookup that merely handed the key back would satisfy the comparison above, because both
    // sides would hold the key. This check makes sure a real text exists for it.
    EXPECT_NE(result.reason, QString::fromLatin1(c.key)) << "untranslated " << c.key;
    EXPECT_TRUE(result.requestId.isEmpty());
  }
}

// The symbol is taken by value and so lives in the coroutine's own frame across the suspension.
// The price and the flag are references, which the caller must keep alive until the task has
// finished.
QCoro::Task<void> awaitPrice(const test::FakeRuntimeGateway& gateway, QString symbol, Value& price, bool& done) {
  // The task is stored first and awaited in a separate statement. The temporary arguments are gone
  // by then, so a pending task that kept references to them would read dead objects.
  auto pending = gateway.buildMarketSnapshot(BlueprintRuntimeGatewayContext(), OhlcvRequests(), QStringList(symbol));
  const auto snapshot = co_await std::move(pending);
  price = snapshot.prices.value(symbol);
  // Set last, so that a true flag also means the price has been stored.
  done = true;
}

TEST(FakeRuntimeGatewayTest, HeldSnapshotAnswersOnlyOnRelease) {
  test::FakeRuntimeGateway gateway;
  gateway.snapshot.prices.insert(QStringLiteral("BTCUSDT"), 100.0);
  // Must be set before the snapshot is requested, since the request made below is the one that has
  // to wait.
  gateway.hold = true;
  bool done = false;
  Value price;
  auto task = awaitPrice(gateway, QStringLiteral("BTCUSDT"), price, done);
  EXPECT_FALSE(done);
  EXPECT_EQ(gateway.heldCount(), 1u);
  // The waiting coroutine resumes inside this call. The flag is checked right afterwards without
  // an event loop running in between.
  gateway.release();
  EXPECT_TRUE(done);
  EXPECT_EQ(price, Value(100.0));
  ASSERT_EQ(gateway.calls.size(), 1u);
  EXPECT_EQ(gateway.calls[0].symbols, QStringList{QStringLiteral("BTCUSDT")});
}

// Null and blank texts count as missing, but 0, false and an empty list count as given. Judging by
// truth instead would drop a legitimate zero.
TEST(RuntimeChartExtensionTest, UsableInputValue) {
  const struct {
    Value in;
    bool want;
  } cases[] = {{Value(), false}, {"", false}, {"  ", false}, {" x ", true}, {0, true}, {false, true}, {js("[]"), true}};
  for (const auto& c : cases)
    EXPECT_EQ(BlueprintRuntimeChartExtension::hasUsableInputValue(c.in), c.want) << c.in.debugString().toStdString();
}

TEST(RuntimeChartExtensionTest, RangeTimestampFromNumbersAndTexts) {
  // Computed through the machine's own time zone, so the row without a zone holds wherever the
  // test runs. The row ending in Z needs no such step and has a fixed number.
  const qint64 local = QDateTime::fromString(QStringLiteral("2024-01-02T03:04:05"), Qt::ISODate).toMSecsSinceEpoch();
  // The size of a number decides its unit: up to 99'999'999'999 it is seconds and is multiplied by
  // 1000, from 100'000'000'000 on it is taken as milliseconds. Digit texts follow the same rule.
  // Fractions are cut first, so 0.5 becomes 0 and, like negative numbers, gives no timestamp.
  const struct {
    Value in;
    std::optional<qint64> want;
  } cases[] = {
      {Value(), std::nullopt},
      {"", std::nullopt},
      {0, std::nullopt},
      {-5, std::nullopt},
      {1'700'000'000, 1'700'000'000'000},         // seconds
      {99'999'999'999, 99'999'999'999'000},       // the largest second count
      {100'000'000'000, 100'000'000'000},         // milliseconds
      {1'700'000'000.9, 1'700'000'000'000},       // a real's integer part
      {0.5, std::nullopt},
      {"1700000000", 1'700'000'000'000},
      {"1700000000000", 1'700'000'000'000},
      {"2024-01-02 03:04:05", local},             // no zone: local time
      {"2024-01-02T03:04:05Z", 1'704'164'645'000},
      {"yesterday", std::nullopt},
      {true, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BlueprintRuntimeChartExtension::resolveChartRangeTimestamp(c.in), c.want)
        << c.in.debugString().toStdString();
}

TEST(RuntimeChartStandInTest, ColorAndOrderPlotTemplatesAreReturned) {
  BlueprintRuntimeChartStandIn chart;
  const auto plain = BlueprintNodeInstance::create(QStringLiteral("c1"), QStringLiteral("chart.color"), {});
  EXPECT_EQ(chart.evaluateChartColor(*plain).value(QStringLiteral("color")), Value("#FF38BDF8"));
  const auto blue = BlueprintNodeInstance::create(QStringLiteral("c2"), QStringLiteral("chart.color"), {}, {},
                                                  js(R"({"color":"#0000FF"})"));
  EXPECT_EQ(chart.evaluateChartColor(*blue).value(QStringLiteral("color")), Value("#0000FF"));

  const auto exitPlot = BlueprintNodeInstance::create(QStringLiteral("x1"), QStringLiteral("chart.exit_plot"), {}, {},
                                                      js(R"({"text":" TP ","zIndex":60})"));
  // The location and the template type come from the arguments, while text and zIndex come from
  // the node's parameters, with " TP " trimmed to TP. The remaining fields, such as the pane and
  // the size 12, are defaults. The plotRef part carries just enough to identify the plot.
  const Value out = chart.evaluateChartOrderPlotTemplate(QStringLiteral("belowbar"), Value::map(), *exitPlot,
                                                         QStringLiteral("exit"));
  EXPECT_EQ(out.value(QStringLiteral("plotRef")),
            js(R"({"kind":"order_plot","nodeId":"x1","templateType":"exit"})"));
  EXPECT_EQ(out.value(QStringLiteral("plotTemplate")),
            js(R"({"kind":"order_plot_template","nodeId":"x1","templateType":"exit","location":"belowbar",
                   "pane":"main","visible":true,"zIndex":60,"layer":"annotation",
                   "shapeStyles":{"shape":"arrow_left_sharp","size":12.0},"textSize":12.0,"text":"TP"})"));
  Value state = Value::map();
  const Value inputs = Value::map();
  const ChartNodeCall call{false, inputs, *exitPlot, 0, state};
  EXPECT_EQ(chart.evaluateChartPlot(call), Value::map());
}

}  // namespace
}  // namespace kw::runtime
