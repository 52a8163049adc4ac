#include "services/market_data/market_hub_test_support.h"
#include "services/order/order_service.h"
#include "services/market_data/web_socket_stream_service.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::candleAt;
using test::MarketHubTest;

// The hub's candles reach the position rows through the order service.
class OrderPositionCandleTest : public MarketHubTest {
 protected:
  static Value position(const char* platform) {
    return Value::object({{QStringLiteral("platform"), QString::fromLatin1(platform)},
                          {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                          {QStringLiteral("side"), QStringLiteral("BUY")},
                          {QStringLiteral("qty"), 1},
                          {QStringLiteral("openAvgPrice"), 5}});
  }
};

TEST_F(OrderPositionCandleTest, ASubscribedSymbolsCloseMarksOnlyTheServingExchangesPositions) {
  select("ByBit", "Futures");
  orders->futuresPositions.assign({position("ByBit"), position("Binance")});
  orders->ensurePositionKlineSubscribed(QStringLiteral("ByBit"), QStringLiteral("btcusdt"));
  orders->ensurePositionKlineSubscribed(QStringLiteral("ByBit"), QStringLiteral("BTCUSDT"));  // once only
  orders->ensurePositionKlineSubscribed(QStringLiteral("OKX"), QStringLiteral("BTC-USDT-SWAP"));
  orders->ensurePositionKlineSubscribed(QStringLiteral("HTX"), QStringLiteral("ETHUSDT"));
  advance(0);

  candle("BTCUSDT", "15m", candleAt(0, 7), "ByBit");
  advance(60);
  EXPECT_EQ(hub->getLastKlineClose("BTCUSDT"), 7);
  EXPECT_EQ(orders->lastKlineClose(QStringLiteral("BTCUSDT")), 7);
  EXPECT_EQ(hub->getLastKlineClose("ETHUSDT"), std::nullopt);
  EXPECT_EQ(orders->futuresPositions.at(0).value(QStringLiteral("currentPrice")), Value(7.0));
  EXPECT_EQ(orders->futuresPositions.at(0).value(QStringLiteral("unrealizedPnl")), Value(2.0));
  EXPECT_FALSE(orders->futuresPositions.at(1).contains(QStringLiteral("currentPrice")));
}

}  // namespace
}  // namespace kw
