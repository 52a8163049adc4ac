#include "exchanges/binance/market/binance_instrument_lists.h"

#include "common/utils/trade_platform.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/market/binance_futures_symbol_rules.h"
#include "exchanges/binance/market/binance_spot_symbol_rules.h"
#include "foundation/json_reader.h"
#include "services/order/futures_quantity_validation.h"
#include "services/platform/scoped_registrations.h"
#include "services/settings/symbol_rule_source.h"
#include "trading/trade_lines/trade_line_tick.h"

#include <gtest/gtest.h>

#include <optional>

namespace kw {
namespace {

using binance::BinanceFuturesSymbolRules;
using binance::BinanceSpotSymbolMeta;
using binance::BinanceSpotSymbolRules;
using binance::BinanceSymbolMeta;

// GET /api/v3/exchangeInfo?showPermissionSets=false as documented: the
// market lot's step "0" (no step of its own), the older MIN_NOTIONAL form on
// the second symbol, a symbol listed for margin alone.
const QByteArray kSpotAnswer = R"({"timezone":"UTC","serverTime":1565246363776,
 "rateLimits":[{"rateLimitType":"REQUEST_WEIGHT","interval":"MINUTE","intervalNum":1,"limit":6000}],
 "exchangeFilters":[],
 "symbols":[
  {"symbol":"BTCUSDT","status":"TRADING","baseAsset":"BTC","baseAssetPrecision":8,"quoteAsset":"USDT",
   "quotePrecision":8,"quoteAssetPrecision":8,"baseCommissionPrecision":8,"quoteCommissionPrecision":8,
   "orderTypes":["LIMIT","LIMIT_MAKER","MARKET","STOP_LOSS_LIMIT","TAKE_PROFIT_LIMIT"],
   "icebergAllowed":true,"ocoAllowed":true,"otoAllowed":true,"quoteOrderQtyMarketAllowed":true,
   "allowTrailingStop":true,"cancelReplaceAllowed":true,"amendAllowed":true,"isSpotTradingAllowed":true,
   "isMarginTradingAllowed":true,
   "filters":[{"filterType":"PRICE_FILTER","minPrice":"0.01000000","maxPrice":"1000000.00000000","tickSize":"0.01000000"},
              {"filterType":"LOT_SIZE","minQty":"0.00001000","maxQty":"9000.00000000","stepSize":"0.00001000"},
              {"filterType":"ICEBERG_PARTS","limit":10},
              {"filterType":"MARKET_LOT_SIZE","minQty":"0.00000000","maxQty":"83.12345678","stepSize":"0.00000000"},
              {"filterType":"TRAILING_DELTA","minTrailingAboveDelta":10,"maxTrailingAboveDelta":2000,
               "minTrailingBelowDelta":10,"maxTrailingBelowDelta":2000},
              {"filterType":"PERCENT_PRICE_BY_SIDE","bidMultiplierUp":"5","bidMultiplierDown":"0.2",
               "askMultiplierUp":"5","askMultiplierDown":"0.2","avgPriceMins":5},
              {"filterType":"NOTIONAL","minNotional":"5.00000000","applyMinToMarket":true,
               "maxNotional":"9000000.00000000","applyMaxToMarket":false,"avgPriceMins":5},
              {"filterType":"MAX_NUM_ORDERS","maxNumOrders":200},
              {"filterType":"MAX_NUM_ALGO_ORDERS","maxNumAlgoOrders":5}],
   "permissions":[],"permissionSets":[],"defaultSelfTradePreventionMode":"EXPIRE_MAKER",
   "allowedSelfTradePreventionModes":["EXPIRE_TAKER","EXPIRE_MAKER","EXPIRE_BOTH"]},
  {"symbol":"ETHBTC","status":"BREAK","baseAsset":"ETH","baseAssetPrecision":8,"quoteAsset":"BTC",
   "quotePrecision":8,"quoteAssetPrecision":8,"isSpotTradingAllowed":true,
   "filters":[{"filterType":"PRICE_FILTER","minPrice":"0.00001000","maxPrice":"922327.00000000","tickSize":"0.00001000"},
              {"filterType":"LOT_SIZE","minQty":"0.00010000","maxQty":"100000.00000000","stepSize":"0.00010000"},
              {"filterType":"MIN_NOTIONAL","minNotional":"0.00010000","applyToMarket":true,"avgPriceMins":5}],
   "permissions":[],"permissionSets":[]},
  {"symbol":"BNBUSDC","status":"TRADING","baseAsset":"BNB","quoteAsset":"USDC","isSpotTradingAllowed":false,
   "filters":[],"permissions":[],"permissionSets":[]}],
 "sors":[]})";

// GET /fapi/v1/exchangeInfo as documented: a USDT and a USDC perpetual and
// a quarterly contract in delivery.
const QByteArray kFuturesAnswer = R"({"exchangeFilters":[],"futuresType":"U_MARGINED",
 "rateLimits":[{"interval":"MINUTE","intervalNum":1,"limit":2400,"rateLimitType":"REQUEST_WEIGHT"}],
 "serverTime":1565613908500,
 "assets":[{"asset":"USDT","marginAvailable":true,"autoAssetExchange":"-10000"}],
 "symbols":[
  {"symbol":"BTCUSDT","pair":"BTCUSDT","contractType":"PERPETUAL","deliveryDate":4133404800000,
   "onboardDate":1569398400000,"status":"TRADING","maintMarginPercent":"2.5000","requiredMarginPercent":"5.0000",
   "baseAsset":"BTC","quoteAsset":"USDT","marginAsset":"USDT","pricePrecision":2,"quantityPrecision":3,
   "baseAssetPrecision":8,"quotePrecision":8,"underlyingType":"COIN","underlyingSubType":["PoW"],
   "triggerProtect":"0.0500","liquidationFee":"0.012500","marketTakeBound":"0.05","maxMoveOrderLimit":10000,
   "filters":[{"filterType":"PRICE_FILTER","maxPrice":"4529764","minPrice":"556.80","tickSize":"0.10"},
              {"filterType":"LOT_SIZE","maxQty":"1000","minQty":"0.001","stepSize":"0.001"},
              {"filterType":"MARKET_LOT_SIZE","maxQty":"120","minQty":"0.001","stepSize":"0.001"},
              {"filterType":"MAX_NUM_ORDERS","limit":200},
              {"filterType":"MAX_NUM_ALGO_ORDERS","limit":10},
              {"filterType":"MIN_NOTIONAL","notional":"100"},
              {"filterType":"PERCENT_PRICE","multiplierUp":"1.0500","multiplierDown":"0.9500","multiplierDecimal":"4"}],
   "orderTypes":["LIMIT","MARKET","STOP","STOP_MARKET","TAKE_PROFIT","TAKE_PROFIT_MARKET","TRAILING_STOP_MARKET"],
   "timeInForce":["GTC","IOC","FOK","GTX","GTD"],"permissionSets":["GRID","COPY"]},
  {"symbol":"ETHUSDC","pair":"ETHUSDC","contractType":"PERPETUAL","status":"PENDING_TRADING",
   "baseAsset":"ETH","quoteAsset":"USDC","marginAsset":"USDC","pricePrecision":2,"quantityPrecision":3,
   "filters":[{"filterType":"PRICE_FILTER","maxPrice":"100000","minPrice":"1","tickSize":"0.01"},
              {"filterType":"LOT_SIZE","maxQty":"10000","minQty":"0.01","stepSize":"0.01"},
              {"filterType":"MARKET_LOT_SIZE","maxQty":"2000","minQty":"0.01","stepSize":"0.01"},
              {"filterType":"MIN_NOTIONAL","notional":"20"}]},
  {"symbol":"BTCUSDT_260327","pair":"BTCUSDT","contractType":"CURRENT_QUARTER","status":"DELIVERING",
   "baseAsset":"BTC","quoteAsset":"USDT","marginAsset":"USDT",
   "filters":[{"filterType":"PRICE_FILTER","maxPrice":"1000000","minPrice":"576.30","tickSize":"0.1"},
              {"filterType":"LOT_SIZE","maxQty":"100","minQty":"0.001","stepSize":"0.001"}]}]})";

Value parsed(const QByteArray& text) {
  json::ParseResult result = json::parse(text);
  EXPECT_TRUE(result.ok()) << result.error.toStdString();
  return result.value;
}

std::optional<Value> rowOf(const std::optional<ValueList>& rows, const QString& symbol) {
  if (!rows) return std::nullopt;
  for (const Value& row : *rows)
    if (row.value(QStringLiteral("symbol")) == Value(symbol)) return row;
  return std::nullopt;
}

QString stateOf(const Value& row) { return row.value(QStringLiteral("extra")).value(QStringLiteral("tradingState")).toString(); }

// Binance's own spot reader and the trade lines' tick read the row back as
// the exchange wrote it.
TEST(BinanceInstrumentListsTest, SpotRowsReadBackThroughTheCatalogReaders) {
  const std::optional<ValueList> rows = binance::spotInstrumentRows(parsed(kSpotAnswer));
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 3u);
  const struct {
    const char* symbol;
    const char *base, *quote;
    qint64 pricePlace;
    BinanceSpotSymbolMeta meta;
  } cases[] = {
      // The market lot's step "0" stands for none: the lot step serves both.
      {"BTCUSDT", "BTC", "USDT", 2, {{0.00001, 0.00001, 0.01}, 0.00001, 9000.0, 5.0, 2}},
      {"ETHBTC", "ETH", "BTC", 5, {{0.0001, 0.0001, 0.00001}, 0.0001, 100000.0, 0.0001, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    const std::optional<Value> row = rowOf(rows, QString::fromLatin1(c.symbol));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->value(QStringLiteral("platform")), Value("Binance"));
    EXPECT_EQ(row->value(QStringLiteral("type")), Value("Spot"));
    EXPECT_EQ(row->value(QStringLiteral("prefix")), Value(c.base));
    EXPECT_EQ(row->value(QStringLiteral("base_asset")), Value(c.base));
    EXPECT_EQ(row->value(QStringLiteral("suffix")), Value(c.quote));
    EXPECT_EQ(row->value(QStringLiteral("quote_asset")), Value(c.quote));
    EXPECT_EQ(row->value(QStringLiteral("price_place")), Value(c.pricePlace));
    EXPECT_EQ(row->value(QStringLiteral("min_trade")), Value(*c.meta.minNotional));

    BinanceSpotSymbolRules rules([&](const QString&) { return row; });
    EXPECT_EQ(rules.getSymbolMeta(QString::fromLatin1(c.symbol)), c.meta);
    EXPECT_EQ(TradeLineTick::ofRow(*row), c.meta.tickSize);
  }
}

// The futures adapter's reader, the order service's quantity check, the
// trade lines' tick and the window's leverage read the row back; the mode
// keeps USDT and USDC contracts apart.
TEST(BinanceInstrumentListsTest, FuturesRowsReadBackThroughTheCatalogReaders) {
  const std::optional<ValueList> rows = binance::futuresInstrumentRows(parsed(kFuturesAnswer));
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 3u);
  const struct {
    const char* symbol;
    const char *mode, *base, *quote;
    qint64 pricePlace;
    std::optional<double> minTrade;
    BinanceSymbolMeta meta;
    double minQty;
  } cases[] = {
      {"BTCUSDT", "USDT", "BTC", "USDT", 1, 100.0, {0.001, 0.001, 0.1}, 0.001},
      {"ETHUSDC", "USDC", "ETH", "USDC", 2, 20.0, {0.01, 0.01, 0.01}, 0.01},
      {"BTCUSDT_260327", "USDT", "BTC", "USDT", 1, std::nullopt, {0.001, 0.001, 0.1}, 0.001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    const std::optional<Value> row = rowOf(rows, QString::fromLatin1(c.symbol));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->value(QStringLiteral("type")), Value("Futures"));
    EXPECT_EQ(row->value(QStringLiteral("mode")), Value(c.mode));
    EXPECT_EQ(row->value(QStringLiteral("prefix")), Value(c.base));
    EXPECT_EQ(row->value(QStringLiteral("suffix")), Value(c.quote));
    EXPECT_EQ(row->value(QStringLiteral("price_place")), Value(c.pricePlace));
    EXPECT_EQ(row->value(QStringLiteral("min_trade")), c.minTrade ? Value(*c.minTrade) : Value());

    BinanceFuturesSymbolRules rules([&](const QString&) { return row; });
    EXPECT_EQ(rules.getSymbolMeta(QString::fromLatin1(c.symbol)), c.meta);
    EXPECT_EQ(TradeLineTick::ofRow(*row), c.meta.tickSize);
    // The exchange publishes no leverage here: the exchange table's stands.
    EXPECT_EQ(TradePlatform::symbolMaxLever(*row, QStringLiteral("Binance")),
              TradePlatform::symbolMaxLever(Value::map(), QStringLiteral("Binance")));
    test::ScopedRegistrations registrations;
    registrations.installQuantityRulesOf({BinanceService::platformRegistration()});
    for (const auto& [quantity, refused] : {std::pair{c.minQty, false}, std::pair{c.minQty / 2, true}}) {
      const FuturesQuantityValidationResult result = validateFuturesOrderQuantity(
          {OrderTypeKind::limit, QStringLiteral("Binance"), QString::fromLatin1(c.base), OrderQuantityUnit::base,
           QString::fromLatin1(c.quote), *row, quantity, 100.0});
      EXPECT_EQ(result.passed(), !refused) << quantity;
    }
  }
}

TEST(BinanceInstrumentListsTest, StatusesMapToTradingStatesAndTheRawStatusStays) {
  const struct {
    bool futures;
    const char* status;
    const QString& state;
  } cases[] = {
      {false, "TRADING", symbol_trading_state::trading},
      {false, "HALT", symbol_trading_state::halted},
      {false, "BREAK", symbol_trading_state::halted},
      {false, "END_OF_DAY", symbol_trading_state::halted},
      {false, "AUCTION_MATCH", symbol_trading_state::halted},
      {false, "POST_TRADING", symbol_trading_state::halted},
      {false, "PRE_TRADING", symbol_trading_state::prelaunch},
      {false, "SOMETHING_NEW", symbol_trading_state::trading},
      {true, "TRADING", symbol_trading_state::trading},
      {true, "PENDING_TRADING", symbol_trading_state::prelaunch},
      {true, "PRE_DELIVERING", symbol_trading_state::halted},
      {true, "DELIVERING", symbol_trading_state::halted},
      {true, "PRE_SETTLE", symbol_trading_state::halted},
      {true, "SETTLING", symbol_trading_state::halted},
      {true, "DELIVERED", symbol_trading_state::delisted},
      {true, "CLOSE", symbol_trading_state::delisted},
      {true, "SOMETHING_NEW", symbol_trading_state::trading},
      {true, "", symbol_trading_state::trading},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const QByteArray answer = R"({"symbols":[{"symbol":"BTCUSDT","status":")" + QByteArray(c.status) + R"("}]})";
    const std::optional<ValueList> rows =
        c.futures ? binance::futuresInstrumentRows(parsed(answer)) : binance::spotInstrumentRows(parsed(answer));
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(stateOf(rows->front()), c.state);
    EXPECT_EQ(rows->front().value(QStringLiteral("extra")).value(QStringLiteral("status")), Value(c.status));
  }
  // Listed for margin alone, a TRADING symbol takes no spot order.
  EXPECT_EQ(stateOf(*rowOf(binance::spotInstrumentRows(parsed(kSpotAnswer)), QStringLiteral("BNBUSDC"))),
            symbol_trading_state::halted);
}

TEST(BinanceInstrumentListsTest, AnAnswerWithoutSymbolsIsNoList) {
  for (const char* answer : {R"({"code":-1121,"msg":"Invalid symbol."})", R"({"symbols":[]})",
                             R"({"symbols":"BTCUSDT"})", R"({"symbols":[1,"x",{"status":"TRADING"}]})", "[]",
                             "null", R"("text")"}) {
    SCOPED_TRACE(answer);
    EXPECT_FALSE(binance::spotInstrumentRows(parsed(answer)).has_value());
    EXPECT_FALSE(binance::futuresInstrumentRows(parsed(answer)).has_value());
  }
}

}  // namespace
}  // namespace kw
