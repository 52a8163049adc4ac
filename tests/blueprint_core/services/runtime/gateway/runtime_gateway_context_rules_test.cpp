/*
 * Checks how a runtime step's gateway context, account snapshot and market data are derived from
 * its inputs. The context cases resolve metadata, state and settings through one view and compare
 * the state written along the way. The account cases read balances and open positions from loosely
 * spelled rows. The market data cases hand a recording fetch to buildGatewayMarketData and check
 * the snapshot together with the order and size of the requests behind it; the fetch answers from
 * generated candles.
 */
#include "blueprint_core/services/runtime/gateway/runtime_gateway_context_rules.h"

#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "support/await_sync.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kw::runtime {
namespace {

using test::js;

// Only id 2 is marked as default, so a paper step without a key gets "Binance:id:2". The key keeps
// the platform's spelling, while the context's platform comes out as "BINANCE".
const char* kTwoAccounts =
    R"([{"id":1,"platform":"okx","name":"a","status":1},{"id":2,"platform":"Binance","name":"b","status":1,"isDefault":1}])";

ValueList listOf(const char* text) {
  Value list = js(text);
  return list.asList();
}

// Fills in only the accounts and the market mode; the rest keeps the view's own defaults. No mode
// means that the setting is absent, and then the cases expect futures unless the metadata says
// otherwise.
GatewayServiceView viewWith(const char* accounts, std::optional<QString> marketMode = std::nullopt) {
  GatewayServiceView view;
  view.accounts = listOf(accounts);
  view.marketMode = std::move(marketMode);
  return view;
}

// Each row gives the whole state expected after resolving, so a key written by mistake fails as
// surely as a missing one. A leverage of 300 comes back as 125.0, and with none given 1.0 is
// written. Zero counts as not given, which is why mountLeverage 0 passes on to the text "5" and
// yields 5.0.
TEST(RuntimeGatewayContextRulesTest, ContextSourcesInOrderAndTheirStateWrites) {
  const struct {
    const char* name;
    const char* metadata;
    const char* state;
    const char* accounts;
    const char* mode;
    std::optional<QString> marketMode;
    const char* wantState;  // the whole state after resolving
    std::optional<QString> contractMode;
    QString platform;
  } cases[] = {
      {"no service: futures and 15m", "{}", "{}", "[]", "paper", std::nullopt,
       R"({"context.interval":"15m","context.marketType":"futures","context.leverage":1.0})", std::nullopt, ""},
      {"settings' market mode", "{}", "{}", "[]", "paper", "Spot",
       R"({"context.interval":"15m","context.marketType":"spot","context.leverage":1.0})", std::nullopt, ""},
      {"leverage clamped to 125", R"({"marketType":"futures"})", R"({"risk.leverage":300})", "[]", "paper", std::nullopt,
       R"({"risk.leverage":300,"context.interval":"15m","context.marketType":"futures","context.leverage":125.0})",
       std::nullopt, ""},
      {"zero mount leverage passes to the text 5", R"({"marketType":"futures"})",
       R"({"context.mountLeverage":0,"risk.mountLeverage":"5"})", "[]", "paper", std::nullopt,
       R"({"context.mountLeverage":0,"risk.mountLeverage":"5","context.interval":"15m","context.marketType":"futures",
          "context.leverage":5.0})",
       std::nullopt, ""},
      {"Future is futures", R"({"marketType":"Future","interval":" 1H "})", "{}", "[]", "paper", "Spot",
       R"({"context.interval":"1H","context.marketType":"futures","context.leverage":1.0})", std::nullopt, ""},
      {"type swap is spot", R"({"type":"swap"})", "{}", "[]", "paper", std::nullopt,
       R"({"context.interval":"15m","context.marketType":"spot","context.leverage":1.0})", std::nullopt, ""},
      {"an empty contract mode ends the search", R"({"contractMode":"","mode":"usdt"})", "{}", "[]", "paper",
       std::nullopt, R"({"context.interval":"15m","context.marketType":"futures","context.leverage":1.0})",
       std::nullopt, ""},
      {"contract mode from execution mode, not its contractMode",
       R"({"execution":{"contractMode":"x","mode":" coin "}})", "{}", "[]", "paper", std::nullopt,
       R"({"context.interval":"15m","context.marketType":"futures","context.leverage":1.0,
          "context.contractMode":"COIN"})",
       QStringLiteral("COIN"), ""},
      {"the enabled default account", "{}", "{}", kTwoAccounts, "paper", "Spot",
       R"({"context.accountKey":"Binance:id:2","context.platform":"BINANCE","context.interval":"15m",
          "context.marketType":"spot","context.leverage":1.0})",
       std::nullopt, "BINANCE"},
      {"live steps get no default account", "{}", "{}", kTwoAccounts, "live", "Spot",
       R"({"context.interval":"15m","context.marketType":"spot","context.leverage":1.0})", std::nullopt, ""},
      {"the mount's metadata wins over the state",
       R"({"accountKey":" okx:id:1 ","mountId":"m-1","symbol":"eth-usdt","execution":{"mountId":"m-2"}})",
       R"({"context.accountKey":"Binance:id:2","context.mountId":"m-9"})", kTwoAccounts, "live", "Spot",
       R"({"context.accountKey":"okx:id:1","context.mountId":"m-1","context.platform":"OKX","context.interval":"15m",
          "context.marketType":"spot","context.leverage":1.0,"context.symbol":"ETHUSDT"})",
       std::nullopt, "OKX"},
      {"the state's symbol first, normalised", R"({"symbol":"eth-usdt","execution":"not a map"})",
       R"({"context.symbol":"btc-usdt-swap"})", "[]", "paper", "Spot",
       R"({"context.symbol":"BTCUSDT","context.interval":"15m","context.marketType":"spot","context.leverage":1.0})",
       std::nullopt, ""},
      {"execution's symbol when the metadata has none", R"({"execution":{"symbol":"BTCUSDTSWAP","interval":"5m"}})",
       "{}", "[]", "paper", "Spot",
       R"({"context.interval":"5m","context.marketType":"spot","context.leverage":1.0,"context.symbol":"BTCUSDT"})",
       std::nullopt, ""},
  };
  for (const auto& c : cases) {
    Value state = js(c.state);
    const auto context =
        resolveGatewayContext(viewWith(c.accounts, c.marketMode), js(c.metadata), QString::fromLatin1(c.mode), state);
    EXPECT_EQ(state, js(c.wantState)) << c.name << ": " << state.debugString().toStdString();
    EXPECT_EQ(context.contractMode, c.contractMode) << c.name;
    EXPECT_EQ(context.platform, c.platform) << c.name;
    EXPECT_EQ(context.runtimeMode, QString::fromLatin1(c.mode)) << c.name;
    // The context and the state must agree on the account, and hasAccount() holds exactly when the
    // state carries a key. A live step without a key therefore has no account, although the list
    // holds an enabled default.
    EXPECT_EQ(context.accountKey, state.value(QStringLiteral("context.accountKey")).toString()) << c.name;
    EXPECT_EQ(context.hasAccount(), state.contains(QStringLiteral("context.accountKey"))) << c.name;
  }
}

// The setting is trimmed, so " 4h " answers as "4h". The same state passes through all three
// calls, so by the last one it already holds an interval, and the metadata still has to win.
TEST(RuntimeGatewayContextRulesTest, DefaultIntervalFromTheSettingsAndTheMetadataFirst) {
  GatewayServiceView view;
  view.defaultInterval = QStringLiteral(" 4h ");
  Value state = Value::map();
  EXPECT_EQ(resolveGatewayContext(view, js("{}"), "paper", state).interval, QStringLiteral("4h"));
  // An empty interval at the top of the metadata ends the search there, so the "1m" under
  // execution is not reached. Without that key, as in the next call, it is.
  EXPECT_EQ(resolveGatewayContext(view, js(R"({"interval":"","execution":{"interval":"1m"}})"), "paper", state).interval,
            QStringLiteral("4h"));
  EXPECT_EQ(resolveGatewayContext(view, js(R"({"execution":{"interval":"1m"}})"), "paper", state).interval,
            QStringLiteral("1m"));
}

// USDT is preferred over the order of the entries: in the first row BTC comes first, yet the usdt
// entry wins and its text "250.5" is read as a number. Without USDT an amount of another asset
// will do. Zero amounts are passed over (ETH 0, then BTC 4), and null or "x" leads on to the next
// key.
TEST(RuntimeGatewayContextRulesTest, BalancesFromTheAccountRow) {
  const struct {
    const char* row;
    double want;
  } cases[] = {
      {R"({"balance":[{"asset":"BTC","free":3},{"currency":"usdt","total":"250.5"}]})", 250.5},
      {R"({"equity":80})", 80.0},
      {R"({"balance":{"asset":"BTC","amount":2},"walletBalance":7})", 2.0},  // no USDT, then any asset
      {R"({"balance":"12.5"})", 12.5},
      {R"({"balance":[{"asset":"ETH","amount":0},{"asset":"BTC","available":4}]})", 4.0},
      {R"({"balance":null,"available":"x","totalWalletBalance":9})", 9.0},
      {"{}", 0.0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gateway::extractAccountBalance(js(c.row)), c.want) << c.row;
  EXPECT_EQ(gateway::extractAccountBalance(std::nullopt), 0.0);
}

// The position is reported with a positive size and a lower-case side, so qty -0.3 and "SHORT"
// become 0.3 and "short". A row may name the account in full, as "OKX:id:7", or as "id:7" with the
// platform beside it. With no open row found the position holds just size 0.0 and side "flat",
// without a symbol or an entry price.
TEST(RuntimeGatewayContextRulesTest, AccountSnapshotPosition) {
  const char* account = R"([{"id":7,"platform":"OKX","name":"a","equity":80}])";
  const struct {
    const char* name;
    const char* positions;
    QStringList symbols;
    const char* want;
  } cases[] = {
      {"short of a symbol in the set",
       R"([{"accountKey":"OKX:id:7","symbol":"BTC-USDT-SWAP","qty":-0.3,"side":"SHORT","openAvgPrice":"100",
            "unrealizedPnl":2}])",
       {"BTCUSDT"},
       R"({"balance":{"usdt":80.0},"position":{"symbol":"BTCUSDT","size":0.3,"side":"short","entryPrice":100.0,
           "unrealizedPnl":2.0}})"},
      {"an empty hedge row does not hide the open short",
       R"([{"accountKey":"id:7","platform":"okx","symbol":"BTCUSDT","qty":0,"side":"LONG"},
           {"accountKey":"id:7","platform":"okx","symbol":"BTCUSDT","qty":2,"side":""}])",
       {"BTCUSDT"},
       R"({"balance":{"usdt":80.0},"position":{"symbol":"BTCUSDT","size":2.0,"side":"flat","entryPrice":0.0,
           "unrealizedPnl":0.0}})"},
      {"another account's row", R"([{"accountKey":"OKX:id:8","symbol":"BTCUSDT","qty":1}])", {"BTCUSDT"},
       R"({"balance":{"usdt":80.0},"position":{"size":0.0,"side":"flat"}})"},
      {"another symbol", R"([{"accountKey":"OKX:id:7","symbol":"ETHUSDT","qty":1}])", {"BTCUSDT"},
       R"({"balance":{"usdt":80.0},"position":{"size":0.0,"side":"flat"}})"},
      {"any symbol for an empty set", R"([{"accountKey":"OKX:id:7","symbol":"ETHUSDT","qty":1,"side":"Buy"}])", {},
       R"({"balance":{"usdt":80.0},"position":{"symbol":"ETHUSDT","size":1.0,"side":"buy","entryPrice":0.0,
           "unrealizedPnl":0.0}})"},
  };
  for (const auto& c : cases) {
    GatewayServiceView view = viewWith(account);
    view.futuresPositions = listOf(c.positions);
    BlueprintRuntimeGatewayContext context;
    context.accountKey = QStringLiteral("OKX:id:7");
    EXPECT_EQ(buildGatewayAccountSnapshot(view, context, c.symbols), js(c.want)) << c.name;
  }
  GatewayServiceView noOrders = viewWith(account);
  BlueprintRuntimeGatewayContext context;
  context.accountKey = QStringLiteral("OKX:id:7");
  EXPECT_EQ(buildGatewayAccountSnapshot(noOrders, context, {}),
            js(R"({"balance":{"usdt":80.0},"position":{"size":0.0,"side":"flat"}})"));
  // A blank key means no account: the result is the default snapshot with a balance of 0.0,
  // although the view still holds an account with 80.
  context.accountKey = QStringLiteral("  ");
  EXPECT_EQ(buildGatewayAccountSnapshot(noOrders, context, {}), defaultAccountSnapshot());
  EXPECT_EQ(defaultAccountSnapshot(), js(R"({"balance":{"usdt":0.0},"position":{"size":0.0,"side":"flat"}})"));
}

// The side is that of the closing order, so the opposite position is looked for: "SELL" finds the
// long with quantity 1 and " buy " the short with -2. The first BTCUSDT row is a long too, but its
// quantity is 0 and it must not be chosen. An empty side takes the first open row.
TEST(RuntimeGatewayContextRulesTest, FuturesPositionForACloseSide) {
  const ValueList positions = listOf(R"([
      {"accountKey":"A::x","symbol":"BTCUSDT","qty":0,"positionSide":"LONG"},
      {"accountKey":"A::x","symbol":"BTCUSDT","qty":1,"positionSide":"LONG"},
      {"accountKey":"A::x","symbol":"BTCUSDT","qty":-2,"side":"SELL"},
      {"accountKey":"A::x","symbol":"ETHUSDT","qty":3,"side":"BUY"}])");
  auto qty = [&](const char* symbol, const char* side) {
    const auto row = gateway::findFuturesPosition(positions, "A::x", symbol, side);
    return row ? row->value(QStringLiteral("qty")) : Value();
  };
  EXPECT_EQ(qty("BTCUSDT", "SELL"), Value(1));
  EXPECT_EQ(qty("BTCUSDT", " buy "), Value(-2));
  EXPECT_EQ(qty("BTCUSDT", ""), Value(1));
  EXPECT_EQ(qty("ETHUSDT", "BUY"), Value(3));  // no short: the first open row
  EXPECT_EQ(qty("SOLUSDT", "BUY"), Value());
}

TEST(RuntimeGatewayContextRulesTest, PayloadTailsAndCandles) {
  std::vector<KLineEntity> candles;
  for (int i = 0; i < 120; ++i) {
    KLineEntity candle;
    // Closes of 0 fall at 0, 40 and 80, which leaves 117 of 120 candles. The first one kept is
    // number 1, the one whose open is missing, so index 0 of the payload shows the filled open
    // 11.0 and the time 1000.
    candle.close = i % 40 == 0 ? 0.0 : 10.0 + i;
    candle.open = i == 1 ? std::nan("") : 9.0;
    candle.high = 12.0 + i;
    candle.low = 8.0;
    candle.volume = 1.0;
    candle.timestamp = 1000 * i;
    candles.push_back(candle);
  }
  const auto payload = GatewayOhlcvPayload::fromCandles(candles);
  ASSERT_EQ(payload.close.size(), 117u);  // the three zero closes are left out
  EXPECT_EQ(payload.open[0], 11.0);       // the missing open reads as the close
  EXPECT_EQ(payload.time[0], 1000);
  // A count of 0 and a count beyond the length both mean the whole series; only a count in between
  // cuts it.
  EXPECT_EQ(payload.tail(0).close.size(), 117u);
  EXPECT_EQ(payload.tail(500).close.size(), 117u);
  const auto last = payload.tail(2);
  EXPECT_EQ(last.barsMap(), js(R"({"open":[9.0,9.0],"high":[130.0,131.0],"low":[8.0,8.0],"close":[128.0,129.0],
                                   "volume":[1.0,1.0],"time":[118000,119000]})"));
  // With the times removed the columns differ in length. A tail has to cut each column by what it
  // holds: time stays empty, while close still gives its last value, 129.0.
  GatewayOhlcvPayload ragged = payload.tail(3);
  ragged.time.clear();
  EXPECT_TRUE(ragged.tail(1).time.empty());
  EXPECT_EQ(ragged.tail(1).close, std::vector<double>{129.0});
}

// A fetch that records its calls and answers `bars` closes 1..bars (or
// throws for the symbol "BAD").
struct RecordingFetch {
  struct Call {
    QString interval;
    qint64 limit;
    QString symbol;
  };
  std::vector<Call> calls;
  std::map<QString, double> cached;

  // Both functions capture this object, so it has to outlive the sources and the tasks started
  // from them. The tests keep it as a local and run each task to its end before it goes.
  GatewayMarketSources sources() {
    GatewayMarketSources s;
    s.cachedPrice = [this](const QString& symbol) -> std::optional<double> {
      auto it = cached.find(symbol);
      if (it == cached.end()) return std::nullopt;
      return it->second;
    };
    s.fetch = [this](std::optional<QString>, QString interval, qint64 limit, OrderMarketType,
                     QString symbol) -> QCoro::Task<GatewayOhlcvPayload> {
      calls.push_back({interval, limit, symbol});
      if (symbol == QLatin1String("BAD")) throw std::runtime_error("exchange down");
      // This symbol has no series but does answer a request for a single candle, which is the way
      // to a price when the series is empty.
      if (symbol == QLatin1String("EMPTYUSDT") && limit > 1) co_return GatewayOhlcvPayload{};
      std::vector<KLineEntity> candles;
      for (qint64 i = 1; i <= limit; ++i) {
        KLineEntity candle;
        // The last close equals the limit, so a price tells which request it came from: 100.0 from
        // a series of 100, 1.0 from a single candle.
        candle.open = candle.high = candle.low = candle.close = static_cast<double>(i);
        candle.timestamp = i;
        candles.push_back(candle);
      }
      co_return GatewayOhlcvPayload::fromCandles(candles);
    };
    return s;
  }
};

BlueprintRuntimeGatewayContext paperContext(const char* interval = "15m") {
  BlueprintRuntimeGatewayContext context;
  context.runtimeMode = QStringLiteral("paper");
  context.interval = QString::fromLatin1(interval);
  return context;
}

// The keys come in the map's own order, and the tests compare them in that order. It is not a
// sorted one: "ETHUSDT|4h|50" is expected before "ETHUSDT|15m|20".
QStringList keysOf(const Value& map) {
  QStringList keys;
  for (const auto& [key, value] : map.asMap()) keys << key;
  return keys;
}

// The largest count is fetched and the smaller ones are cut from it: 5 and 900 become 20 and 500,
// and one request of 500 serves both. The extra limit of 1 in some rows is for the price, needed
// when no series of the context interval, 15m, was fetched. The last row has a 15m series, so its
// limits are just 50 and 20.
TEST(RuntimeGatewayMarketDataTest, OneFetchPerSymbolAndIntervalServesEveryCount) {
  const struct {
    const char* name;
    OhlcvRequests requests;
    QStringList symbols;
    QStringList wantKeys;
    std::vector<qint64> wantLimits;
  } cases[] = {
      {"no requests: 200 of the context interval", {}, {"btcusdt"}, {"BTCUSDT|15m|200"}, {200}},
      {"5 and 900 clamp to 20 and 500", {{"1m", {5, 900}}}, {"BTCUSDT"}, {"BTCUSDT|1m|20", "BTCUSDT|1m|500"}, {500, 1}},
      {"no counts mean 200", {{"1h", {}}}, {"BTCUSDT"}, {"BTCUSDT|1h|200"}, {200, 1}},
      {"swap symbols are keyed plainly, duplicates merged", {{"15m", {50, 50}}},
       {"BTC-USDT-SWAP", "btcusdt", " "}, {"BTCUSDT|15m|50"}, {50}},
      {"two intervals", {{"4H", {50}}, {"15m", {20}}}, {"ETHUSDT"}, {"ETHUSDT|4h|50", "ETHUSDT|15m|20"}, {50, 20}},
  };
  for (const auto& c : cases) {
    RecordingFetch fetch;
    const auto snapshot = test::awaitSync(
        buildGatewayMarketData(GatewayServiceView{}, paperContext(), c.requests, c.symbols, fetch.sources()));
    EXPECT_EQ(keysOf(snapshot.closeSeries), c.wantKeys) << c.name;
    EXPECT_EQ(keysOf(snapshot.candlePayloads), c.wantKeys) << c.name;
    std::vector<qint64> limits;
    for (const auto& call : fetch.calls) limits.push_back(call.limit);
    EXPECT_EQ(limits, c.wantLimits) << c.name;
    EXPECT_EQ(snapshot.prices.size(), 1) << c.name;
  }
}

TEST(RuntimeGatewayMarketDataTest, PricesFromCachesThenTheContextSeriesThenOneCandle) {
  RecordingFetch fetch;
  // A cached price of 0 is no price: XRPUSDT gets the last close of its series, 100.0, instead.
  fetch.cached = {{QStringLiteral("BTCUSDT"), 99.5}, {QStringLiteral("XRPUSDT"), 0.0}};
  const OhlcvRequests requests{{"15m", {100}}};
  const auto snapshot = test::awaitSync(buildGatewayMarketData(
      GatewayServiceView{}, paperContext(), requests, {"BTCUSDT", "ETHUSDT", "XRPUSDT", "EMPTYUSDT", "BAD"},
      fetch.sources()));
  // The cache wins; the last close of the context series otherwise; a
  // symbol with no series gets one single-candle fetch.
  EXPECT_EQ(snapshot.prices, js(R"({"BTCUSDT":99.5,"ETHUSDT":100.0,"XRPUSDT":100.0,"EMPTYUSDT":1.0})"));
  EXPECT_EQ(snapshot.closeSeries.value("BTCUSDT|15m|100").size(), 100);
  EXPECT_EQ(snapshot.closeSeries.value("BTCUSDT|15m|100").at(99), Value(100.0));
  // A symbol whose fetches all fail is left out of the prices and the series, without failing the
  // step for the others.
  EXPECT_FALSE(snapshot.closeSeries.contains("BAD|15m|100"));
  std::vector<std::pair<QString, qint64>> calls;
  for (const auto& call : fetch.calls) calls.emplace_back(call.symbol, call.limit);
  const std::vector<std::pair<QString, qint64>> want{{"BTCUSDT", 100},  {"ETHUSDT", 100}, {"XRPUSDT", 100},
                                                     {"EMPTYUSDT", 100}, {"EMPTYUSDT", 1}, {"BAD", 100},
                                                     {"BAD", 1}};
  EXPECT_EQ(calls, want);
}

// The 1h series ends at 20.0, but the price must be 1.0: only a series of the context interval may
// price a symbol, so a single 15m candle is fetched.
TEST(RuntimeGatewayMarketDataTest, OtherIntervalSeriesDoNotPriceASymbol) {
  RecordingFetch fetch;
  const OhlcvRequests requests{{"1h", {20}}};
  const auto snapshot = test::awaitSync(
      buildGatewayMarketData(GatewayServiceView{}, paperContext(), requests, {"SOLUSDT"}, fetch.sources()));
  EXPECT_EQ(snapshot.prices, js(R"({"SOLUSDT":1.0})"));
  ASSERT_EQ(fetch.calls.size(), 2u);
  EXPECT_EQ(fetch.calls[1].interval, QStringLiteral("15m"));
  EXPECT_EQ(fetch.calls[1].limit, 1);
}

// Neither a series nor a price is requested in a backtest step, even with a symbol given. The key
// check at the end stands apart: the symbol is upper-cased and the interval lower-cased, so "4H"
// and "4h" share one key.
TEST(RuntimeGatewayMarketDataTest, BacktestStepsMakeNoRequest) {
  RecordingFetch fetch;
  auto context = paperContext();
  context.runtimeMode = QStringLiteral("backtest");
  const auto snapshot =
      test::awaitSync(buildGatewayMarketData(GatewayServiceView{}, context, {}, {"BTCUSDT"}, fetch.sources()));
  EXPECT_TRUE(fetch.calls.empty());
  EXPECT_EQ(snapshot.prices.size() + snapshot.closeSeries.size() + snapshot.candlePayloads.size(), 0);
  EXPECT_EQ(BlueprintRuntimeMarketSnapshot::ohlcvKey("4H", 50, "ethusdt"), QStringLiteral("ETHUSDT|4h|50"));
}

}  // namespace
}  // namespace kw::runtime
