// The panel's prices and sizes at each row's own symbol precision, from the
// catalog of the row's exchange, and the fallback for a symbol it does not tell.
#include "pages/main/home/data_list/controller/data_list_figures.h"

#include "foundation/service_registry.h"
#include "services/settings/config_service.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value catalogRow(const char* platform, const char* symbol, const char* extra) {
  return Value::object({{QStringLiteral("platform"), QString::fromLatin1(platform)},
                        {QStringLiteral("symbol"), QString::fromLatin1(symbol)},
                        {QStringLiteral("mode"), QStringLiteral("USDT")},
                        {QStringLiteral("extra"), QString::fromLatin1(extra)}});
}

Value panelRow(const char* platform, const char* symbol, const char* mode = "") {
  return Value::object({{QStringLiteral("platform"), QString::fromLatin1(platform)},
                        {QStringLiteral("symbol"), QString::fromLatin1(symbol)},
                        {QStringLiteral("mode"), QString::fromLatin1(mode)}});
}

class DataListFiguresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceRegistry::instance().reset();
    config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    config->futuresSymbolCatalog().assign(
        {catalogRow("Binance", "BTCUSDT", R"({"PRICE_FILTER":{"tickSize":"0.10"},"LOT_SIZE":{"stepSize":"0.001"}})"),
         catalogRow("Binance", "ETHUSDT", R"({"PRICE_FILTER":{"tickSize":"0.01"},"LOT_SIZE":{"stepSize":"0.01"}})"),
         catalogRow("Binance", "PEPEUSDT", R"({"PRICE_FILTER":{"tickSize":"0.00001"},"LOT_SIZE":{"stepSize":"1"}})")});
    config->spotSymbolCatalog().assign({catalogRow("OKX", "BTC-USDT", R"({"tickSz":"0.1","lotSz":"0.00000001"})")});
  }
  void TearDown() override { ServiceRegistry::instance().reset(); }

  ConfigService* config = nullptr;
};

TEST_F(DataListFiguresTest, PricesShowAtTheTickAndSizesAtTheStepOfTheRowsOwnSymbol) {
  const struct {
    const char* name;
    Value row;
    bool futures;
    double price, size;
    const char* priceText;
    const char* sizeText;
  } cases[] = {
      {"tick 0.1", panelRow("Binance", "BTCUSDT"), true, 59000, 0.0156, "59,000.0", "0.016"},
      {"tick 0.01", panelRow("Binance", "ETHUSDT"), true, 3388.2, 1.5, "3,388.20", "1.50"},
      {"tick 0.00001", panelRow("Binance", "PEPEUSDT"), true, 0.0123456, 120000, "0.01235", "120,000"},
      {"a contract mode the catalog spells otherwise", panelRow("Binance", "BTCUSDT", "USDT-FUTURES"), true, 64210.56,
       2, "64,210.6", "2.000"},
      {"the platform in another case", panelRow("BINANCE", "ETHUSDT"), true, 3600, 0.2, "3,600.00", "0.20"},
      {"a spot row of its own catalog", panelRow("OKX", "BTC-USDT"), false, 61000.26, 0.0001, "61,000.3", "0.00010000"},
      {"a symbol the catalog does not tell", panelRow("Binance", "DOGEUSDT"), true, 0.5, 3, "0.5000", "3.0000"},
      {"another exchange's symbol", panelRow("Bybit", "BTCUSDT"), true, 59000, 0.01, "59,000.0000", "0.0100"},
      {"the futures symbol in the spot catalog", panelRow("Binance", "BTCUSDT"), false, 59000, 1, "59,000.0000",
       "1.0000"},
      {"a row without symbol", Value::object({}), true, 12.5, 1, "12.5000", "1.0000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(data_list_figures::price(c.price, c.row, c.futures), QString::fromUtf8(c.priceText)) << c.name;
    EXPECT_EQ(data_list_figures::size(c.size, c.row, c.futures), QString::fromUtf8(c.sizeText)) << c.name;
  }
}

TEST_F(DataListFiguresTest, ANewCatalogIsReadAgain) {
  const Value row = panelRow("Binance", "DOGEUSDT");
  EXPECT_EQ(data_list_figures::price(0.5, row, true), QStringLiteral("0.5000"));
  config->futuresSymbolCatalog().assign(
      {catalogRow("Binance", "DOGEUSDT", R"({"PRICE_FILTER":{"tickSize":"0.000010"}})")});
  EXPECT_EQ(data_list_figures::price(0.5, row, true), QStringLiteral("0.50000"));
}

// A list's cells ask row after row, several times for one row: each answer
// is the one for its own row, settings and catalog, whatever came before.
TEST_F(DataListFiguresTest, RowsAskedInTurnEachGetTheirOwnSymbolsPrecision) {
  const Value btc = panelRow("Binance", "BTCUSDT");
  const Value byRawSymbol = Value::object({{QStringLiteral("platform"), QStringLiteral("Binance")},
                                           {QStringLiteral("rawSymbol"), QStringLiteral("ETHUSDT")}});
  const struct {
    const char* name;
    Value row;
    bool futures;
    const char* priceText;
  } turns[] = {
      {"first", btc, true, "59,000.0"},
      {"the same row again", btc, true, "59,000.0"},
      {"another symbol", panelRow("Binance", "ETHUSDT"), true, "59,000.00"},
      {"the first symbol of the spot market", btc, false, "59,000.0000"},
      {"back to the futures", btc, true, "59,000.0"},
      {"a contract mode", panelRow("Binance", "BTCUSDT", "USDT-FUTURES"), true, "59,000.0"},
      {"the raw symbol alone", byRawSymbol, true, "59,000.00"},
      {"another exchange", panelRow("Bybit", "BTCUSDT"), true, "59,000.0000"},
      {"a spot row", panelRow("OKX", "BTC-USDT"), false, "59,000.0"},
  };
  for (const auto& t : turns) {
    EXPECT_EQ(data_list_figures::price(59000, t.row, t.futures), QString::fromUtf8(t.priceText)) << t.name;
  }
  EXPECT_EQ(data_list_figures::price(59000, btc, true), QStringLiteral("59,000.0"));
  config->futuresSymbolCatalog().assign({catalogRow("Binance", "BTCUSDT", R"({"PRICE_FILTER":{"tickSize":"0.001"}})")});
  EXPECT_EQ(data_list_figures::price(59000, btc, true), QStringLiteral("59,000.000")) << "a new catalog";
  ServiceRegistry::instance().reset();
  EXPECT_EQ(data_list_figures::price(59000, btc, true), QStringLiteral("59,000.0000")) << "no settings";
  SetUp();
  EXPECT_EQ(data_list_figures::price(59000, btc, true), QStringLiteral("59,000.0")) << "settings of their own";
}

TEST_F(DataListFiguresTest, WithoutSettingsEveryFigureTakesTheFallback) {
  ServiceRegistry::instance().reset();
  EXPECT_EQ(data_list_figures::price(59000, panelRow("Binance", "BTCUSDT"), true), QStringLiteral("59,000.0000"));
}

}  // namespace
}  // namespace kw
