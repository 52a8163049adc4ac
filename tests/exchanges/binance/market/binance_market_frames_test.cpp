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

// The registration's reader keeps the symbols a socket names from frame to
// frame: across more symbols than it keeps, and beside frames its fast path
// leaves to the rules, each frame gives the rules' record.
TEST(BinanceMarketFramesTest, TheReaderGivesTheRulesRecordsAcrossManySymbols) {
  const std::unique_ptr<MarketFrameReader> reader = makeBinanceMarketFrameReader();
  const QString mode = QStringLiteral("Futures");
  const QString forms[] = {
      QStringLiteral(R"({"e":"kline","E":1,"s":"%1","k":{"t":60000,"T":119999,"s":"%1","i":"1m","o":"1.5",)"
                     R"("c":"2","h":"2.5","l":"1","v":"10","x":false}})"),
      QStringLiteral(R"({"e":"aggTrade","E":1,"s":"%1","p":"2.5","q":"3","T":7,"m":true})"),
      QStringLiteral(R"({"e":"depthUpdate","E":1,"T":1,"s":"%1","U":5,"u":9,"pu":4,"b":[["1.5","2"]],"a":[["2","0"]]})"),
      // An escape: the rules read it.
      QStringLiteral("{\"e\":\"aggTrade\",\"E\":1,\"s\":\"%1\\u0054\",\"p\":\"2.5\",\"q\":\"3\",\"T\":7,\"m\":true}"),
  };
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 70; ++i) {
      for (const QString& form : forms) {
        const QString text = form.arg(QStringLiteral("C%1USD").arg(i));
        const CandleSocketRecord record = reader->readCandleSocketFrame(WebSocketFrame(text), mode);
        EXPECT_NE(record.index(), 0u) << text.toStdString();
        EXPECT_EQ(record, readCandleSocketFrame(binanceFrameRules(), WebSocketFrame(text), mode)) << text.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace kw::market_frames
