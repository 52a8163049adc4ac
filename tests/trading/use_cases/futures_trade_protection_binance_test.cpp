// A position's Binance stop-loss leg cancelled end to end: the protection
// support over the order service, the Binance futures adapter and the
// loopback Binance imitation.
#include "trading/use_cases/futures_trade_protection_support.h"

#include "foundation/errors.h"
#include "services/order/binance_futures_road_fixture.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::BinanceMarket;

const QByteArray kKey = "protection-key";
const QByteArray kSecret = "protection-secret";

class BinanceProtectionCancelTest : public test::BinanceFuturesRoadTest {
 protected:
  BinanceProtectionCancelTest() : BinanceFuturesRoadTest(kKey, kSecret) {}
  // A failed ASSERT_TRUE leaves only this helper, not the calling test, so the test checks
  // openOnExchange() itself before it goes on.
  void placeStop(const char* clientId) {
    OrderRequest request{.platform = QStringLiteral("Binance"), .symbol = QStringLiteral("BTCUSDT"),
                         .marketType = OrderMarketType::futures, .side = OrderSide::sell,
                         .type = OrderTypeKind::marketStopLoss, .quantity = 1, .triggerPrice = 90};
    request.clientOrderId = QString::fromLatin1(clientId);
    ASSERT_TRUE(runBySeconds(adapter->submitOrder(account, request)).success) << clientId;
  }
  FuturesTradeProtectionSupport::Ports ports() {
    FuturesTradeProtectionSupport::Ports ports;
    // Each row goes out as its own shallow copy, so a key the support sets on it stays out of the
    // service's list, which the test reads afterwards.
    ports.futuresOpenOrders = [this] {
      ValueList rows;
      for (const Value& row : service.futuresOpenOrders.items()) rows.push_back(row.shallowCopy());
      return rows;
    };
    // Not a coroutine itself: it passes on the service's task. It holds the fixture by pointer, so
    // the fixture has to outlive that task.
    ports.cancelFuturesOrder = [this](QString key, Value order) {
      return service.cancelFuturesOrderByAccountKey(std::move(key), std::move(order));
    };
    return ports;
  }
  // The stop-loss leg named by its client id; the thrown message, else "".
  QString cancelStopLeg(const char* clientId) {
    FuturesTradeProtectionSupport::AlgoLegCancel request;
    request.accountKey = QStringLiteral("id:1");
    request.cancelStopLoss = true;
    // BOTH names no direction, so the position's side comes from the next field: BUY, a long,
    // which the sell order from placeStop protects.
    request.positionSide = QStringLiteral("BOTH");
    request.side = QStringLiteral("BUY");
    request.slClientAlgoId = QString::fromLatin1(clientId);
    // With this set, a refusal that does not show the leg to be gone is thrown, so it cannot pass
    // for the empty string of a completed cancel.
    request.failOnOpenLeg = true;
    request.symbol = QStringLiteral("btcusdt");
    // Takes its inputs by value because a coroutine keeps its parameters in its own frame, while
    // captures would stay behind in the closure.
    auto run = [](FuturesTradeProtectionSupport::AlgoLegCancel cancel,
                  FuturesTradeProtectionSupport::Ports through) -> QCoro::Task<QString> {
      try {
        QCoro::Task<void> cancelling = FuturesTradeProtectionSupport::cancelBinancePositionTpSlOrders(
            std::move(cancel), std::move(through));
        co_await std::move(cancelling);
      } catch (const Error& error) {
        co_return error.text();
      }
      co_return QString();
    };
    return runBySeconds(run(request, ports()));
  }
  Value listedLeg(const char* clientId) const {
    return Value::object({{QStringLiteral("accountKey"), QStringLiteral("id:1")},
                          {QStringLiteral("platform"), QStringLiteral("Binance")},
                          {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                          {QStringLiteral("clientAlgoId"), QString::fromLatin1(clientId)},
                          {QStringLiteral("isAlgo"), true},
                          {QStringLiteral("reduceOnly"), true},
                          {QStringLiteral("type"), QStringLiteral("STOP_MARKET")}});
  }

};

TEST_F(BinanceProtectionCancelTest, TheLegIsCancelledAndALegTheExchangeNoLongerKnowsIsNoError) {
  placeStop("jv_otsl_1_sl");
  ASSERT_EQ(openOnExchange(), 1);
  // The row has to be listed first, or the empty() check below would hold without the cancel
  // having removed anything.
  service.futuresOpenOrders.assign({listedLeg("jv_otsl_1_sl")});

  EXPECT_EQ(cancelStopLeg("jv_otsl_1_sl"), QString());
  EXPECT_EQ(openOnExchange(), 0);
  EXPECT_TRUE(service.futuresOpenOrders.empty());

  // Still listed here, long gone on the exchange: the exchange's word counts.
  service.futuresOpenOrders.assign({listedLeg("jv_otsl_1_sl")});
  // failOnOpenLeg is on here too, so the empty result shows that an order unknown to the exchange
  // counts as gone, not as a failed cancel.
  EXPECT_EQ(cancelStopLeg("jv_otsl_1_sl"), QString());
}

}  // namespace
}  // namespace kw
