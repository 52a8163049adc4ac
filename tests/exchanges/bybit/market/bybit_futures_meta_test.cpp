#include "exchanges/bybit/futures/bybit_futures_adapter_test.h"
#include "exchanges/bybit/market/bybit_futures_meta.h"
#include "foundation/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>

// A contract's sizing facts from rows and the request, the safe form that
// skips a source with a bad value, and the request fitted to them.
namespace kw::test {
namespace {

using bybit::BybitSymbolMeta;

Value parsed(const char* json) { return json::parse(QByteArray(json)).value; }

TEST(BybitFuturesMetaTest, RowsGiveTheirFactsAndABadValueSkipsTheSource) {
  const struct {
    const char* name;
    const char* row;
    std::optional<BybitSymbolMeta> meta;
  } cases[] = {
      {"lot and price filters as text",
       R"({"extra": {"lotSizeFilter": {"qtyStep": "0.1", "minOrderQty": "0.1"}, "priceFilter": {"tickSize": "0.5"}}})",
       BybitSymbolMeta{0.1, 0.1, 0.5, std::nullopt}},
      {"extra as JSON text, tick from price_place",
       R"({"extra": "{\"lotSizeFilter\": {\"qtyStep\": 1}, \"contractSize\": 100}", "price_place": 2})",
       BybitSymbolMeta{1.0, std::nullopt, 0.01, 100.0}},
      {"the first present candidate wins",
       R"({"extra": {"lot_size_filter": {"qtyStep": "0.01"}, "qtyStep": "0.5", "LOT_SIZE": {"stepSize": "9"}}})",
       BybitSymbolMeta{0.01, std::nullopt, std::nullopt, std::nullopt}},
      {"a zero step", R"({"extra": {"lotSizeFilter": {"qtyStep": "0", "minOrderQty": "0.1"}}})", std::nullopt},
      {"an unreadable minimum", R"({"extra": {"lotSizeFilter": {"qtyStep": "0.1", "minOrderQty": "abc"}}})", std::nullopt},
      {"a NaN tick", R"({"extra": {"lotSizeFilter": {"qtyStep": "0.1"}, "priceFilter": {"tickSize": "NaN"}}})", std::nullopt},
      {"a negative contract value", R"({"extra": {"lotSizeFilter": {"qtyStep": "1"}, "ctVal": -5}})", std::nullopt},
      {"no map", R"([1, 2])", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bybit::symbolMetaFromRow(parsed(c.row)), c.meta);
  }
  EXPECT_EQ(bybit::symbolMetaFromRequestExtra(parsed(R"({"symbolMeta": {"extra": {"lotSizeFilter": {"qtyStep": 1}}}})")),
            (BybitSymbolMeta{1.0, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(bybit::symbolMetaFromRequestExtra(Value::map()), std::nullopt);
  EXPECT_FALSE(bybit::hasUsableQuantityMeta(BybitSymbolMeta{std::nullopt, std::nullopt, 0.1, 100.0}, QStringLiteral("linear")));
  EXPECT_TRUE(bybit::hasUsableQuantityMeta(BybitSymbolMeta{std::nullopt, std::nullopt, 0.1, 100.0}, QStringLiteral("inverse")));
}

TEST(BybitFuturesMetaTest, ModesAndNumbers) {
  EXPECT_EQ(bybit::normalizeModeLookupKey(QStringLiteral("USDT-M")), u"USDT");
  EXPECT_EQ(bybit::normalizeModeLookupKey(QStringLiteral("inverse")), u"COIN");
  EXPECT_EQ(bybit::resolveModeForLookup(QStringLiteral("linear"), QStringLiteral("btcperpusdc")), u"USDC");
  EXPECT_EQ(bybit::resolveModeForLookup(QStringLiteral("inverse"), QStringLiteral("BTCUSD")), u"COIN");
  EXPECT_TRUE(bybit::modeKeysMatch(QString(), QStringLiteral("USDT")));
  EXPECT_FALSE(bybit::modeKeysMatch(QStringLiteral("USDT"), QStringLiteral("USDC")));
  for (const auto& [value, text] : std::initializer_list<std::pair<double, const char*>>{
           {3, "3"}, {0.001, "0.001"}, {0.0015, "0.0015"}, {60000.1, "60000.1"}, {123.45, "123.45"}, {2.5e-7, "0.00000025"}})
    EXPECT_EQ(bybit::formatNumber(value), QLatin1String(text)) << value;
}

TEST(BybitFuturesMetaTest, RequestsAreFittedToTheFacts) {
  const BybitSymbolMeta fine{0.001, 0.001, 0.1, std::nullopt};
  const BybitSymbolMeta coarse{0.01, 0.05, std::nullopt, std::nullopt};
  const auto req = [](double quantity, bool reduceOnly = false) {
    OrderRequest r;
    r.marketType = OrderMarketType::futures;
    r.quantity = quantity;
    if (reduceOnly) r.reduceOnly = true;
    return r;
  };
  OrderRequest blueprint = req(0.0004);
  blueprint.referencePrice = 60000;
  blueprint.extra = Value::object({{QStringLiteral("source"), QStringLiteral("blueprint")},
                                   {QStringLiteral("qtyMode"), QStringLiteral("percent")},
                                   {QStringLiteral("inputQuantityUnit"), QStringLiteral("quote")},
                                   {QStringLiteral("availableCapital"), 100}});
  OrderRequest poor = blueprint.copyWith({.extra = Value::object({{QStringLiteral("source"), QStringLiteral("blueprint")},
                                                                  {QStringLiteral("qtyMode"), QStringLiteral("percent")},
                                                                  {QStringLiteral("inputQuantityUnit"), QStringLiteral("quote")},
                                                                  {QStringLiteral("availableCapital"), 50}})});
  OrderRequest inverseQuote = req(500);
  inverseQuote.quantityUnit = OrderQuantityUnit::quote;
  OrderRequest inverseBase = req(0.01);
  inverseBase.price = 60000;
  const BybitSymbolMeta contract{1.0, 1.0, 0.5, 100.0};
  const struct {
    const char* name;
    std::optional<BybitSymbolMeta> meta;
    OrderRequest request;
    const char* category;
    double quantity;
  } cases[] = {
      {"floored to the step", fine, req(0.0125), "linear", 0.012},
      {"reduce-only raised to the step", fine, req(0.0125, true), "linear", 0.013},
      {"below the minimum", coarse, req(0.03), "linear", 0},
      {"reduce-only below the minimum", coarse, req(0.03, true), "linear", 0.05},
      {"affordable strategy percentage raised", fine, blueprint, "linear", 0.001},
      {"strategy percentage beyond its capital", fine, poor, "linear", 0},
      {"inverse quote units in contracts", contract, inverseQuote, "inverse", 5},
      {"inverse base units at the price", contract, inverseBase, "inverse", 6},
      {"no facts: four decimals", std::nullopt, req(0.123456), "linear", 0.1234},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OrderRequest out = bybit::applySymbolMeta(c.meta, c.request, QLatin1String(c.category));
    EXPECT_NEAR(out.quantity, c.quantity, 1e-12);
  }
  const OrderRequest promoted = bybit::applySymbolMeta(fine, blueprint, QStringLiteral("linear"));
  EXPECT_EQ(promoted.extra.value("bybitPromotedToMinQty"), Value(true));
  EXPECT_NEAR(promoted.extra.value("bybitAdjustedNotional").toDouble(), 60, 1e-9);
  OrderRequest priced = req(1);
  priced.price = 123.456;
  EXPECT_NEAR(*bybit::applySymbolMeta(BybitSymbolMeta{1.0, std::nullopt, 0.01, std::nullopt}, priced, QStringLiteral("linear")).price,
              123.45, 1e-9);
}

class BybitFuturesMetaSourcesTest : public BybitFuturesAdapterTest {};

TEST_F(BybitFuturesMetaSourcesTest, ABadSourceIsSkippedAndEachOrderNamesItsSource) {
  // The request's own facts hold a zero step: skipped, the catalog serves.
  const OrderRequest r = request(OrderTypeKind::market, OrderSide::buy, 0.0125, QStringLiteral("m1"))
                             .copyWith({.extra = Value::object({{QStringLiteral("lotSizeFilter"),
                                                                 Value::object({{QStringLiteral("qtyStep"), QStringLiteral("0")}})}})});
  ASSERT_TRUE(submit(r).success);
  EXPECT_EQ(trade.orderByLinkId(kKey, QStringLiteral("m1"))->value("qty").toString(), u"0.012");
  EXPECT_NE(lineStarting(QStringLiteral("[Bybit][Futures][submit][meta]")).indexOf(u"source=catalog"), -1)
      << lineStarting(QStringLiteral("[Bybit][Futures][submit][meta]")).toStdString();

  // The catalog's row of ETHUSDT is bad: the maker's list serves, once.
  catalog[QStringLiteral("ETHUSDT")] = instrument("-1", "0.01", "0.01");
  exchangeInfo = parsed(R"({"data": {"futures": [
      {"symbol": "ETHUSDT", "mode": "USDC", "extra": {"lotSizeFilter": {"qtyStep": "0.1"}}},
      {"symbol": "ETH-USDT", "mode": "USDT", "extra": {"lotSizeFilter": {"qtyStep": "0.01", "minOrderQty": "0.01"}}}]}})");
  OrderRequest eth = request(OrderTypeKind::market, OrderSide::buy, 0.123, QStringLiteral("m2"));
  eth.symbol = QStringLiteral("ETHUSDT");
  ASSERT_TRUE(submit(eth).success);
  EXPECT_EQ(trade.orderByLinkId(kKey, QStringLiteral("m2"))->value("qty").toString(), u"0.12");
  eth.clientOrderId = QStringLiteral("m3");
  ASSERT_TRUE(submit(eth).success);
  EXPECT_EQ(exchangeInfoReads, 1);

  // Nothing anywhere: four decimals, and the line says so.
  exchangeInfo = parsed(R"({"data": {"spot": []}})");
  OrderRequest sol = request(OrderTypeKind::market, OrderSide::buy, 1.23456, QStringLiteral("m4"));
  sol.symbol = QStringLiteral("SOLUSDT");
  ASSERT_TRUE(submit(sol).success);
  EXPECT_EQ(trade.orderByLinkId(kKey, QStringLiteral("m4"))->value("qty").toString(), u"1.2345");
  EXPECT_NE(lineStarting(QStringLiteral("[Bybit][Futures][meta][exchange-info-miss]")).indexOf(u"reason=no-list"), -1);
}

}  // namespace
}  // namespace kw::test
