#include "trading/trade_lines/symbol_precision.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value catalogRow(const char* extra, std::initializer_list<std::pair<const char*, Value>> fields = {}) {
  Value row = Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                             {QStringLiteral("extra"), QString::fromLatin1(extra)}});
  for (const auto& [key, value] : fields) row.insert(QString::fromLatin1(key), value);
  return row;
}

TEST(SymbolPrecisionTest, PricesFollowTheTickAndSizesTheLotStepOfEachExchangesRow) {
  const struct {
    const char* name;
    Value row;
    std::optional<int> price, size;
  } cases[] = {
      {"Binance filters", catalogRow(R"({"PRICE_FILTER":{"tickSize":"0.10"},"LOT_SIZE":{"stepSize":"0.001"}})"), 1, 3},
      {"OKX lot in contracts of 0.01 BTC", catalogRow(R"({"tickSz":"0.1","lotSz":"0.1","ctVal":"0.01"})"), 1, 3},
      {"OKX spot lot", catalogRow(R"({"tickSz":"0.01","lotSz":"0.00000001"})"), 2, 8},
      {"Bybit filters", catalogRow(R"({"priceFilter":{"tickSize":"0.5"},"lotSizeFilter":{"qtyStep":"0.01"}})"), 1, 2},
      {"Bitget places", catalogRow(R"({"pricePlace":"2","volumePlace":"4"})"), 2, 4},
      {"Bitget size multiplier", catalogRow(R"({"pricePlace":"1","sizeMultiplier":"0.0001"})"), 1, 4},
      {"HTX price place column", catalogRow("{}", {{"price_place", 4}}), 4, {}},
      {"nothing told", catalogRow("{}"), {}, {}},
      {"no row", Value(), {}, {}},
  };
  for (const auto& c : cases) {
    const SymbolPrecision precision = SymbolPrecision::ofRow(c.row);
    EXPECT_EQ(precision.price, c.price) << c.name;
    EXPECT_EQ(precision.size, c.size) << c.name;
  }
}

}  // namespace
}  // namespace kw
