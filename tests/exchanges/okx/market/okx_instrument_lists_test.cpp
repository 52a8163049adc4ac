#include "exchanges/okx/market/okx_instrument_lists.h"

#include "common/utils/trade_platform.h"
#include "exchanges/okx/okx_rest_test.h"
#include "exchanges/okx/futures/okx_swap_order_frame.h"
#include "exchanges/okx/market/okx_spot_symbols.h"
#include "foundation/json_reader.h"
#include "services/order/futures_quantity_validation.h"
#include "services/platform/scoped_registrations.h"
#include "services/settings/config_service.h"
#include "trading/trade_lines/trade_line_tick.h"

#include <gtest/gtest.h>

#include <optional>

// OKX's instrument lists as catalog rows: the rows read back by the
// readers that use them, the states, the answers that give none, and the
// two requests over the imitation.
namespace kw {
namespace {

using test::HttpAnswer;
using test::OkxImitation;
using test::OkxInstrument;

// The rows of one instrument answered in OKX's documented fields.
ValueList rowsOf(const QString& instType, const QList<OkxInstrument>& instruments) {
  const std::optional<ValueList> rows =
      okx::symbolRowsOfText(OkxImitation::instrumentsAnswer(instType, instruments), instType == u"SWAP");
  return rows.value_or(ValueList{});
}

TEST(OkxInstrumentRows, SpotRowsReadBackAsTheSpotAdapterAndTheTradeLinesReadThem) {
  const ValueList rows = rowsOf(QStringLiteral("SPOT"), {{"BTC-USDT", "0.10", "0.00000001", "0.00001", "live", 10000},
                                                         {"LUNA-USDT", "0.0001", "1", "5", "suspend", 10002},
                                                         {"PEPE-USDC", "1", "100", "100", "preopen", 7}});
  ASSERT_EQ(rows.size(), 3u);
  const struct {
    const char* symbol;
    const char* base;
    const char* quote;
    qint64 places;
    okx::OkxSpotSymbolMeta meta;
    const QString& state;
    const char* raw;
  } cases[] = {
      {"BTC-USDT", "BTC", "USDT", 1, {"10000", 0.1, 0.00000001, 0.00001, 0}, symbol_trading_state::trading, "live"},
      {"LUNA-USDT", "LUNA", "USDT", 4, {"10002", 0.0001, 1, 5, 0}, symbol_trading_state::halted, "suspend"},
      {"PEPE-USDC", "PEPE", "USDC", 0, {"7", 1, 100, 100, 0}, symbol_trading_state::prelaunch, "preopen"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const Value& row = rows[i];
    SCOPED_TRACE(c.symbol);
    EXPECT_EQ(row.value("platform").toString(), u"OKX");
    EXPECT_EQ(row.value("type").toString(), u"Spot");
    EXPECT_EQ(row.value("symbol").toString(), QString::fromLatin1(c.symbol));
    EXPECT_EQ(row.value("prefix").toString(), QString::fromLatin1(c.base));
    EXPECT_EQ(row.value("base_asset").toString(), QString::fromLatin1(c.base));
    EXPECT_EQ(row.value("suffix").toString(), QString::fromLatin1(c.quote));
    EXPECT_EQ(row.value("quote_asset").toString(), QString::fromLatin1(c.quote));
    EXPECT_EQ(row.value("price_place"), Value(c.places));
    // OKX publishes no minimum order value.
    EXPECT_TRUE(row.value("min_trade").isNull());
    EXPECT_EQ(okx::readSpotSymbolMeta(row), c.meta);
    EXPECT_EQ(TradeLineTick::ofRow(row), c.meta.tickSize);
    EXPECT_EQ(row.value("extra").value("tradingState").toString(), c.state);
    EXPECT_EQ(row.value("extra").value("state").toString(), QString::fromLatin1(c.raw));
  }
}

TEST(OkxInstrumentRows, SwapRowsReadBackAsTheSwapAdapterTheLeverageAndTheQuantityCheckReadThem) {
  const ValueList rows =
      rowsOf(QStringLiteral("SWAP"),
             {{"BTC-USDT-SWAP", "0.1", "0.01", "0.01", "live", 10459, "0.01", "BTC", "USDT", "linear", "100"},
              {"ETH-USDC-SWAP", "0.01", "0.1", "0.1", "live", 20001, "0.001", "ETH", "USDC", "linear", "50"},
              {"BTC-USD-SWAP", "0.1", "1", "1", "test", 10458, "100", "USD", "BTC", "inverse", "75"}});
  ASSERT_EQ(rows.size(), 3u);
  // passing: a quantity in the base asset at `price` that passes the order
  // service's contract check; half of it does not.
  const struct {
    const char* symbol;
    const char* mode;
    const char* base;
    const char* quote;
    const char* code;
    double tick, lot, minSz, ctVal;
    const char* ctValCcy;
    const char* settle;
    qint64 lever;
    const QString& state;
    double passing, price;
  } cases[] = {
      {"BTC-USDT-SWAP", "USDT", "BTC", "USDT", "10459", 0.1, 0.01, 0.01, 0.01, "BTC", "USDT", 100,
       symbol_trading_state::trading, 0.00015, 60000},
      {"ETH-USDC-SWAP", "USDC", "ETH", "USDC", "20001", 0.01, 0.1, 0.1, 0.001, "ETH", "USDC", 50,
       symbol_trading_state::trading, 0.00015, 3000},
      // Inverse: quoted in USD, 100 USD a contract, settled in BTC.
      {"BTC-USD-SWAP", "COIN", "BTC", "USD", "10458", 0.1, 1, 1, 100, "USD", "BTC", 75, symbol_trading_state::halted,
       0.003, 50000},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const Value& row = rows[i];
    SCOPED_TRACE(c.symbol);
    EXPECT_EQ(row.value("type").toString(), u"Futures");
    EXPECT_EQ(row.value("symbol").toString(), QString::fromLatin1(c.symbol));
    EXPECT_EQ(row.value("mode").toString(), QString::fromLatin1(c.mode));
    EXPECT_EQ(row.value("base_asset").toString(), QString::fromLatin1(c.base));
    EXPECT_EQ(row.value("quote_asset").toString(), QString::fromLatin1(c.quote));
    EXPECT_EQ(row.value("prefix").toString() + row.value("suffix").toString(),
              QString::fromLatin1(c.base) + QString::fromLatin1(c.quote));
    const okx::SwapSymbolMeta meta = okx::swapSymbolMetaFromRow(row);
    EXPECT_TRUE(meta.strong());
    EXPECT_EQ(meta.instIdCode, QString::fromLatin1(c.code));
    EXPECT_EQ(meta.tickSz, c.tick);
    EXPECT_EQ(meta.lotSz, c.lot);
    EXPECT_EQ(meta.minSz, c.minSz);
    EXPECT_EQ(meta.ctVal, c.ctVal);
    EXPECT_EQ(meta.ctValCcy, QString::fromLatin1(c.ctValCcy));
    EXPECT_EQ(meta.settleCcy, QString::fromLatin1(c.settle));
    EXPECT_EQ(TradeLineTick::ofRow(row), c.tick);
    EXPECT_EQ(TradePlatform::symbolMaxLever(row, QStringLiteral("OKX")), c.lever);
    EXPECT_EQ(row.value("extra").value("tradingState").toString(), c.state);
    // The quantity rule OkxService's registration installs.
    test::ScopedRegistrations registrations;
    registrations.installQuantityRulesOf({OkxService::platformRegistration()});
    // The order service's check, with the assets it takes from the row.
    const auto check = [&](double base) {
      return validateFuturesOrderQuantity({OrderTypeKind::limit, QStringLiteral("OKX"), c.base,
                                           OrderQuantityUnit::base, row.value("quote_asset").toString(), row, base,
                                           c.price})
          .passed();
    };
    EXPECT_TRUE(check(c.passing));
    EXPECT_FALSE(check(c.passing / 2));
  }
}

// The catalog finds the rows under every form its readers ask by.
TEST(OkxInstrumentRows, TheCatalogFindsThemAsTheAdaptersTheWindowAndTheQuickTradeAskForThem) {
  OkxImitation okx;
  ConfigService config;
  const ValueList spots = rowsOf(QStringLiteral("SPOT"), okx.instruments(QStringLiteral("SPOT")));
  const ValueList swaps = rowsOf(QStringLiteral("SWAP"), okx.instruments(QStringLiteral("SWAP")));
  config.spotSymbolCatalog().assign(std::vector<Value>(spots.begin(), spots.end()));
  config.futuresSymbolCatalog().assign(std::vector<Value>(swaps.begin(), swaps.end()));
  const struct {
    bool futures;
    const char* symbol;
    const char* mode;
    const char* found;  // nullptr: none
  } cases[] = {
      {true, "BTC-USDT-SWAP", "USDT", "BTC-USDT-SWAP"},  // the swap adapter
      {true, "BTCUSDT", "USDT", "BTC-USDT-SWAP"},        // the order window and the quick trade
      {true, "BTCUSDT", "", "BTC-USDT-SWAP"},
      {true, "BTCUSD", "COIN", "BTC-USD-SWAP"},
      {true, "BTCUSDT", "COIN", nullptr},
      {false, "BTC-USDT", "", "BTC-USDT"},  // the spot adapter
      {false, "BTCUSDT", "", "BTC-USDT"},   // the order window
      {false, "BTC-USDT-SWAP", "", "BTC-USDT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    const std::optional<Value> row = config.findSymbolCatalogItem(c.futures, QStringLiteral("OKX"),
                                                                  QString::fromLatin1(c.symbol), QString::fromLatin1(c.mode));
    EXPECT_EQ(row ? row->value("symbol").toString() : QString(), c.found ? QString::fromLatin1(c.found) : QString());
  }
}

TEST(OkxInstrumentRows, StatesMapToTheCatalogsTradingStates) {
  const std::pair<const char*, const QString&> cases[] = {
      {"live", symbol_trading_state::trading},      {"suspend", symbol_trading_state::halted},
      {"preopen", symbol_trading_state::prelaunch}, {"test", symbol_trading_state::halted},
      {"expired", symbol_trading_state::delisted},  {"", symbol_trading_state::trading},
      {"rebase", symbol_trading_state::trading},    {"SUSPEND", symbol_trading_state::halted},
  };
  for (const auto& [state, expected] : cases) EXPECT_EQ(okx::tradingStateOf(QString::fromLatin1(state)), expected) << state;
}

TEST(OkxInstrumentRows, AnAnswerWithoutRowsGivesNone) {
  const struct {
    const char* name;
    const char* text;
    int rows;  // -1: none
  } cases[] = {
      {"no JSON", "<html>busy</html>", -1},
      {"an error code", R"({"code":"50011","msg":"Too Many Requests","data":[]})", -1},
      {"no code", R"({"msg":"","data":[{"instId":"BTC-USDT"}]})", -1},
      {"an empty list", R"({"code":"0","msg":"","data":[]})", -1},
      {"data not a list", R"({"code":"0","msg":"","data":{"instId":"BTC-USDT"}})", -1},
      {"not a map", R"([{"instId":"BTC-USDT"}])", -1},
      {"no item with an id", R"({"code":"0","msg":"","data":[5,{"instId":" "},{"tickSz":"0.1"}]})", -1},
      {"the good items kept", R"({"code":"0","msg":"","data":[5,{"instId":"btc-usdt","tickSz":"0.1"},"x"]})", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool swap : {false, true}) {
      const std::optional<ValueList> rows = okx::symbolRowsOfText(QByteArrayView(c.text), swap);
      EXPECT_EQ(rows ? int(rows->size()) : -1, c.rows);
    }
  }
}

class OkxInstrumentListsTest : public test::OkxRestTest {};

TEST_F(OkxInstrumentListsTest, BothListsAreAskedOnThePublicPathAndAFailedOneIsNone) {
  const ExchangeSymbolRules read = run(okx::fetchSymbolRules());
  ASSERT_TRUE(read.spot && read.futures);
  EXPECT_EQ(read.spot->size(), 3u);
  EXPECT_EQ(read.futures->size(), 3u);
  QList<QByteArray> queries;
  for (const auto& request : okx.http().requestsTo(QStringLiteral("/api/v5/public/instruments"))) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_TRUE(request.header("OK-ACCESS-KEY").isEmpty());
    queries << request.rawQuery;
  }
  std::sort(queries.begin(), queries.end());
  EXPECT_EQ(queries, (QList<QByteArray>{"instType=SPOT", "instType=SWAP"}));

  const struct {
    const char* name;
    HttpAnswer answer;
    int requests = 2;  // a GET that meets a network failure is tried again
  } faults[] = {
      {"server error", HttpAnswer::of(503)},
      {"too many requests", OkxImitation::tooManyRequests()},
      {"an error code", OkxImitation::error(200, QStringLiteral("50001"), QStringLiteral("Service temporarily unavailable"))},
      {"no JSON", HttpAnswer::malformed()},
      {"an empty list", test::emptyListAnswer()},
      {"dropped", HttpAnswer::dropped(), 100},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    okx.failNext(QStringLiteral("/api/v5/public/instruments"), fault.answer, fault.requests);
    const ExchangeSymbolRules failed = run(okx::fetchSymbolRules());
    EXPECT_FALSE(failed.spot);
    EXPECT_FALSE(failed.futures);
    okx.failNext(QStringLiteral("/api/v5/public/instruments"), fault.answer, 0);
  }
  // One list failing leaves the other.
  okx.setInstruments(QStringLiteral("SWAP"), {});
  const ExchangeSymbolRules half = run(okx::fetchSymbolRules());
  EXPECT_TRUE(half.spot);
  EXPECT_FALSE(half.futures);
}

}  // namespace
}  // namespace kw
