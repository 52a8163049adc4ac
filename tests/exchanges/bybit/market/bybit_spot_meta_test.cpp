#include "exchanges/bybit/market/bybit_spot_meta.h"

#include "foundation/json_reader.h"

#include <gtest/gtest.h>

#include <limits>

namespace kw {
namespace {

using bybit::SpotSymbolMeta;

Value parsed(const char* json) { return json::parseText(QString::fromUtf8(json)).value; }

TEST(BybitSpotMetaTest, CatalogRowsGiveTheirRulesAndUnusableValuesAreSkipped) {
  const struct {
    const char* row;
    SpotSymbolMeta meta;
  } cases[] = {
      {R"({"extra": {"lotSizeFilter": {"basePrecision": "0.0001", "minOrderQty": "0.0002", "minOrderAmt": "5"},
                     "priceFilter": {"tickSize": "0.01"}}})",
       {0.0001, 0.0002, 5.0, 0.01}},
      // The same extra as JSON text.
      {R"({"extra": "{\"lotSizeFilter\": {\"qtyStep\": 0.1}, \"priceFilter\": {\"tickSize\": 0.5}}"})",
       {0.1, std::nullopt, std::nullopt, 0.5}},
      // Other spellings; "min_trade" of the row last.
      {R"({"extra": {"LOT_SIZE": {"stepSize": "0.001"}, "PRICE_FILTER": {"tickSize": "0.1"}, "minTradeNum": "1"},
           "min_trade": "10"})",
       {0.001, 1.0, 10.0, 0.1}},
      // "price_place" stands in for a missing tick: 2 decimals, 0 decimals.
      {R"({"price_place": 2})", {std::nullopt, std::nullopt, std::nullopt, 0.01}},
      {R"({"price_place": "0"})", {std::nullopt, std::nullopt, std::nullopt, 1.0}},
      // A value of 0, below 0, or no number is no rule, and the key still
      // decides its field; a tick skipped so leaves "price_place" to decide.
      {R"({"extra": {"lotSizeFilter": {"qtyStep": "0", "basePrecision": "0.1", "minOrderAmt": "-5"},
                     "priceFilter": {"tickSize": "abc"}}, "price_place": 3, "min_trade": "5"})",
       {std::nullopt, std::nullopt, std::nullopt, 0.001}},
      {R"({"extra": {"lotSizeFilter": {"qtyStep": "NaN", "minOrderAmt": "Infinity"}}, "price_place": -1})", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(bybit::readSpotSymbolMeta(parsed(c.row)), c.meta) << c.row;
}

TEST(BybitSpotMetaTest, QuantitiesAndPricesAreFlooredToTheirSteps) {
  const SpotSymbolMeta meta{0.01, std::nullopt, std::nullopt, 0.01};
  const struct {
    double quantity, expected;
  } quantities[] = {{1.239, 1.23}, {1.23, 1.23}, {0.29, 0.29}, {0.004, 0.004}, {0, 0}, {-1, -1}};
  for (const auto& c : quantities) EXPECT_DOUBLE_EQ(bybit::quantizeSpotQuantity(meta, c.quantity), c.expected) << c.quantity;

  EXPECT_EQ(bybit::quantizeSpotPrice(meta, 1.239), 1.23);
  EXPECT_EQ(bybit::quantizeSpotPrice(SpotSymbolMeta{.tickSize = 1.0}, 101.9), 101.0);
  // No tick, or no rules at all: 4 decimals.
  EXPECT_EQ(bybit::quantizeSpotPrice(SpotSymbolMeta{}, 1.234567), 1.2345);
  EXPECT_EQ(bybit::quantizeSpotPrice(std::nullopt, 1.234567), 1.2345);
  EXPECT_EQ(bybit::quantizeSpotPrice(meta, std::nullopt), std::nullopt);
  EXPECT_EQ(bybit::quantizeSpotPrice(meta, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(bybit::quantizeSpotQuantity(std::nullopt, 1.234567), 1.234567);

  OrderRequest request{.symbol = "BTCUSDT", .quantity = 0.123456, .referencePrice = 100.129, .price = 100.129,
                       .triggerPrice = 99.991, .extra = Value::object({{QStringLiteral("tp_trigger_price"), 120.129}})};
  const OrderRequest sent = bybit::applySpotSymbolMeta(meta, request);
  EXPECT_DOUBLE_EQ(sent.quantity, 0.12);
  EXPECT_EQ(sent.price, 100.12);
  EXPECT_EQ(sent.triggerPrice, 99.99);
  EXPECT_EQ(sent.referencePrice, 100.129);
  EXPECT_EQ(sent.attachedTpSlPrice(true), 120.129);
}

TEST(BybitSpotMetaTest, OrderNumbersAreWrittenWithoutNeedlessDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{3, "3"},         {0.001, "0.001"},       {0.0015, "0.0015"},           {12.5, "12.5"},
               {-0.0, "0"},       {1e-13, "0"},           {64240.1, "64240.1"},         {60000.12, "60000.12"},
               {1234567.891, "1234567.891"}, {0.123456789012, "0.123456789012"}};
  for (const auto& c : cases) EXPECT_EQ(bybit::orderNumberText(c.value), QString::fromLatin1(c.text)) << c.text;
  EXPECT_EQ(bybit::decimalsFromStep(0.01), 2);
  EXPECT_EQ(bybit::decimalsFromStep(10), 0);
  EXPECT_EQ(bybit::decimalsFromStep(1e-8), 8);
  EXPECT_EQ(bybit::decimalsFromStep(1e-14), 14);
  EXPECT_EQ(bybit::describeSpotSymbolMeta(SpotSymbolMeta{.qtyStep = 0.01, .minNotional = 5.0}),
            QStringLiteral("qtyStep=0.01 minQty=- minNotional=5 tickSize=-"));
}

}  // namespace
}  // namespace kw
