#include "exchanges/binance/market/binance_market_frames.h"

#include "services/market_data/market_frame_test_support.h"

#include <gtest/gtest.h>

namespace kw::market_frames {
namespace {

TEST(BinanceMarketFramesTest, RestRowsMapLikeSocketTickers) {
  const Value row = kw::test::fixture("binance", "ws_ticker", "rest_row");
  const SymbolTickerPayload expected{QStringLiteral("BTCUSDT"), std::nullopt, -95.960, 100, 0.1, 8913.3, 15.3, 4.000002};
  EXPECT_EQ(mapBinanceTicker(row), expected);
  EXPECT_EQ(mapBinanceTicker(Value::object({{"lastPrice", "1"}})), std::nullopt);
  EXPECT_THROW(mapBinanceTicker(Value("BTCUSDT")), MarketFrameError);
  EXPECT_THROW(mapBinanceTicker(Value::object({{"s", 1}})), MarketFrameError);

  // The registration's reader reads the hub's REST rows the same way, skipping rows that are no ticker.
  const std::unique_ptr<MarketFrameReader> reader = makeBinanceMarketFrameReader();
  EXPECT_EQ(reader->readTickerRows({row, Value::object({{"lastPrice", "1"}})}), std::vector<SymbolTickerPayload>{expected});
  EXPECT_THROW(reader->readTickerRows({Value("BTCUSDT")}), MarketFrameError);
}

}  // namespace
}  // namespace kw::market_frames
