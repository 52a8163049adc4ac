// The order window's spot bounds over the catalog rows each exchange's own
// instrument list writes, from answers in the exchange's documented form.
#include "exchanges/binance/market/binance_instrument_lists.h"
#include "exchanges/htx/market/htx_instrument_lists.h"
#include "foundation/json_reader.h"
#include "pages/window/create_order/create_order_controller.h"

#include <gtest/gtest.h>

#include <optional>

namespace kw {
namespace {

using Bounds = CreateOrderController::SpotQuantityBounds;

// GET /api/v3/exchangeInfo: the market lot's step "0" (no step of its own)
// and the older MIN_NOTIONAL form on the second symbol.
const QByteArray kBinanceSpot = R"({"symbols":[
  {"symbol":"BTCUSDT","status":"TRADING","baseAsset":"BTC","quoteAsset":"USDT","isSpotTradingAllowed":true,
   "filters":[{"filterType":"PRICE_FILTER","minPrice":"0.01000000","maxPrice":"1000000.00000000","tickSize":"0.01000000"},
              {"filterType":"LOT_SIZE","minQty":"0.00001000","maxQty":"9000.00000000","stepSize":"0.00001000"},
              {"filterType":"MARKET_LOT_SIZE","minQty":"0.00000000","maxQty":"83.12345678","stepSize":"0.00000000"},
              {"filterType":"NOTIONAL","minNotional":"5.00000000","applyMinToMarket":true,
               "maxNotional":"9000000.00000000","applyMaxToMarket":false,"avgPriceMins":5}]},
  {"symbol":"ETHBTC","status":"BREAK","baseAsset":"ETH","quoteAsset":"BTC","isSpotTradingAllowed":true,
   "filters":[{"filterType":"PRICE_FILTER","minPrice":"0.00001000","maxPrice":"922327.00000000","tickSize":"0.00001000"},
              {"filterType":"LOT_SIZE","minQty":"0.00010000","maxQty":"100000.00000000","stepSize":"0.00010000"},
              {"filterType":"MIN_NOTIONAL","minNotional":"0.00010000","applyToMarket":true,"avgPriceMins":5}]}]})";

// "Get Market Symbols Setting": limit amounts of their own on one pair,
// only the general ones on the suspended other.
const QByteArray kHtxSpot = R"({"status":"ok","data":[
  {"symbol":"btcusdt","state":"online","bc":"btc","qc":"usdt","pp":2,"ap":6,"vp":8,
   "minoa":0.0001,"maxoa":1000,"minov":5,"lominoa":0.00001,"lomaxoa":900,"maxov":1000000,"at":"enabled"},
  {"symbol":"lunausdt","state":"suspend","bc":"luna","qc":"usdt","pp":4,"ap":2,"vp":8,"minoa":1,"minov":5,
   "at":"enabled"}
],"ts":"1641880897191","full":1})";

std::optional<Value> rowOf(const std::optional<ValueList>& rows, const char* symbol) {
  if (!rows) return std::nullopt;
  for (const Value& row : *rows)
    if (row.value(QStringLiteral("symbol")) == Value(QString::fromLatin1(symbol))) return row;
  return std::nullopt;
}

TEST(CreateOrderCatalogBoundsTest, SpotBoundsReadEachExchangesOwnRows) {
  const std::optional<ValueList> binanceRows = binance::spotInstrumentRows(json::parse(kBinanceSpot).value);
  const std::optional<ValueList> htxRows = htx::spotSymbolRows(json::parse(kHtxSpot).value);
  const struct {
    const char* name;
    const std::optional<ValueList>& rows;
    const char* symbol;
    OrderTypeKind kind;
    Bounds expected;
  } cases[] = {
      {"Binance lot and notional", binanceRows, "BTCUSDT", OrderTypeKind::limit, {0.00001, 9000.0, 5.0, 9000000.0}},
      {"Binance older notional", binanceRows, "ETHBTC", OrderTypeKind::limit, {0.0001, 100000.0, 0.0001, std::nullopt}},
      // The limit amounts where HTX gives them, else the general ones; the least value.
      {"HTX limit amounts", htxRows, "BTCUSDT", OrderTypeKind::limit, {0.00001, 900.0, 5.0, std::nullopt}},
      {"HTX general amounts", htxRows, "LUNAUSDT", OrderTypeKind::market, {1.0, std::nullopt, 5.0, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Value> row = rowOf(c.rows, c.symbol);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(CreateOrderController::resolveSpotQuantityBoundsForValidation(c.kind, row), c.expected);
  }
}

}  // namespace
}  // namespace kw
