#include "services/market_data/market_stream_keys.h"

#include <gtest/gtest.h>

namespace kw::market_streams {
namespace {

struct KeyCase {
  const char* symbol;
  const char* interval;
  const char* kline;
  const char* trade;
  const char* close;
};

TEST(MarketStreamKeysTest, NamesStreamsByTheNormalisedPair) {
  const KeyCase cases[] = {
      {"BTCUSDT", "15m", "btcusdt@kline_15m", "btcusdt@aggTrade", "BTCUSDT"},
      {" btc-usdt ", "1H", "btcusdt@kline_1h", "btcusdt@aggTrade", "BTCUSDT"},
      {"ETH-USDT-SWAP", "1M", "ethusdt@kline_1M", "ethusdt@aggTrade", "ETHUSDT"},
      {"eth-usdt-swap", "1m", "ethusdt@kline_1m", "ethusdt@aggTrade", "ETHUSDT"},
  };
  // Twice: the second round answers from what the first one kept.
  for (int round = 0; round < 2; ++round) {
    for (const KeyCase& c : cases) {
      SCOPED_TRACE(c.symbol);
      EXPECT_EQ(klineStreamKey(QString::fromLatin1(c.symbol), QString::fromLatin1(c.interval)),
                QString::fromLatin1(c.kline));
      EXPECT_EQ(aggTradeStreamKey(QString::fromLatin1(c.symbol)), QString::fromLatin1(c.trade));
      EXPECT_EQ(closeKey(QString::fromLatin1(c.symbol)), QString::fromLatin1(c.close));
    }
  }
}

TEST(MarketStreamKeysTest, KeysStayRightPastWhatTheMemoryKeeps) {
  // More names than are kept, then the first ones again.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 1500; ++i) {
      const QString symbol = QStringLiteral("c%1-usdt").arg(i);
      ASSERT_EQ(klineStreamKey(symbol, QStringLiteral("5m")), QStringLiteral("c%1usdt@kline_5m").arg(i));
      ASSERT_EQ(aggTradeStreamKey(symbol), QStringLiteral("c%1usdt@aggTrade").arg(i));
      ASSERT_EQ(closeKey(symbol), QStringLiteral("C%1USDT").arg(i));
    }
  }
}

}  // namespace
}  // namespace kw::market_streams
