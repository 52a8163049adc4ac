// The order check's step and the shown size's step read one record alike on
// every exchange: the size step is the order step times the contract value.
#include "common/utils/number_format_utils.h"
#include "services/order/futures_quantity_validation.h"
#include "services/order/symbol_lot_step.h"
#include "services/settings/config_service.h"
#include "trading/trade_lines/symbol_precision.h"

#include <gtest/gtest.h>

#include <optional>

namespace kw {
namespace {

Value record(const char* platform, const char* extra) {
  return Value::object({{QStringLiteral("platform"), QString::fromLatin1(platform)},
                        {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                        {QStringLiteral("extra"), QString::fromLatin1(extra)}});
}

TEST(SymbolLotStepTest, TheOrderStepTimesTheContractValueIsTheShownSizeStepOnEachExchange) {
  const struct {
    const char* name;
    Value row;
    std::optional<double> limitStep, marketStep, contractValue;
    std::optional<int> sizeDecimals;
  } cases[] = {
      {"Binance lot and market lot",
       record("Binance", R"({"LOT_SIZE":{"stepSize":"0.001"},"MARKET_LOT_SIZE":{"stepSize":"0.01"}})"),
       0.001,
       0.01,
       {},
       3},
      {"Bybit quantity step",
       record("Bybit", R"({"lotSizeFilter":{"qtyStep":"0.01","minOrderQty":"0.01"}})"),
       0.01,
       0.01,
       {},
       2},
      {"Bitget size multiplier",
       record("Bitget", R"({"sizeMultiplier":"0.0001","volumePlace":"4"})"),
       0.0001,
       0.0001,
       {},
       4},
      {"OKX lot of contracts of 0.01 BTC", record("OKX", R"({"lotSz":"0.1","ctVal":"0.01"})"), 0.1, 0.1, 0.01, 3},
      {"OKX whole contracts of 10 USD", record("OKX", R"({"lotSz":"1","ctVal":"10"})"), 1, 1, 10, 0},
      {"HTX whole contracts of 0.001 BTC", record("HTX", R"({"contract_size":"0.001"})"), 1, 1, 0.001, 3},
      {"HTX contract size in another field", record("HTX", R"({"contractSize":0.1})"), 1, 1, 0.1, 1},
      // HTX counts whole contracts whatever lot filter the record also holds.
      {"HTX beside a lot", record("HTX", R"({"contract_size":"0.01","LOT_SIZE":{"stepSize":"0.5"}})"), 1, 1, 0.01, 2},
      // Both readers keep the first field present, even when it is no step.
      {"Binance lot of no step", record("Binance", R"({"LOT_SIZE":{"stepSize":"0"},"qtyStep":"0.1"})"), {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    const QString platform = c.row.value(QStringLiteral("platform")).stringRef();
    EXPECT_EQ(futuresQuantityStep(platform, c.row, false), c.limitStep) << c.name;
    EXPECT_EQ(futuresQuantityStep(platform, c.row, true), c.marketStep) << c.name;
    const SymbolLotStep lot =
        SymbolLotStep::read(platform, ConfigService::parseSymbolExtra(c.row.value(QStringLiteral("extra"))));
    EXPECT_EQ(lot.contractValue, c.contractValue) << c.name;
    EXPECT_EQ(SymbolPrecision::ofRow(c.row).size, c.sizeDecimals) << c.name;
    if (c.limitStep) {
      EXPECT_EQ(NumberFormatUtils::decimalsOfStep(*c.limitStep * c.contractValue.value_or(1.0)), c.sizeDecimals)
          << c.name;
    }
  }
}

TEST(SymbolLotStepTest, ContractsOfNoKnownValueGiveNoSizeStepButTheOrderStepStays) {
  // An HTX row without its contract size: orders still go in whole
  // contracts, the shown size falls back to the row's places.
  const Value htx = record("HTX", R"({"amount-precision":4})");
  EXPECT_EQ(futuresQuantityStep(QStringLiteral("HTX"), htx, false), 1.0);
  EXPECT_EQ(SymbolLotStep::read(QStringLiteral("HTX"), ConfigService::parseSymbolExtra(htx.value(QStringLiteral("extra"))))
                .baseStep(),
            std::nullopt);
  EXPECT_EQ(SymbolPrecision::ofRow(htx).size, 4);
  // An OKX spot row has no contract value: its lot is in base units.
  const Value spot = record("OKX", R"({"lotSz":"0.00000001"})");
  EXPECT_EQ(SymbolPrecision::ofRow(spot).size, 8);
}

TEST(SymbolLotStepTest, ARecordOfNoNamedExchangeIsReadByTheFieldsItHolds) {
  const struct {
    const char* extra;
    const char* platform;
  } cases[] = {{R"({"LOT_SIZE":{}})", "BINANCE"}, {R"({"lotSizeFilter":{}})", "BYBIT"}, {R"({"ctVal":"1"})", "OKX"},
               {R"({"contract_size":"1"})", "HTX"}, {R"({"sizeMultiplier":"1"})", "BITGET"}, {"{}", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(SymbolLotStep::platformOfFields(ConfigService::parseSymbolExtra(QString::fromLatin1(c.extra))),
              QString::fromLatin1(c.platform))
        << c.extra;
  }
}

}  // namespace
}  // namespace kw
