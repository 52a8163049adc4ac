// A position's Binance stop-loss leg cancelled end to end: the protection
// support over the order service, the Binance futures adapter and the
// loopback Binance imitation.
#include "trading/futures_trade_protection_support.h"

#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "exchanges/binance/binance_rest_test.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/binance_time_sync.h"
#include "exchanges/binance/futures/binance_futures_adapter.h"
#include "foundation/errors.h"
#include "services/order/order_service.h"
#include "services/transport/web_socket_service.h"
#include "support/loopback.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>

namespace kw {
namespace {

using test::BinanceMarket;

const QByteArray kKey = "protection-key";
const QByteArray kSecret = "protection-secret";

class BinanceProtectionCancelTest : public test::BinanceRestTest {
 protected:
  void SetUp() override {
    BinanceRestTest::SetUp();
    BinanceTimeSync::reset();
    ServiceRegistry::instance().put(std::make_unique<BinanceService>());
    binance.addKey(kKey, kSecret);
    socketEnv.emplace("KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS",
                      binance.orderSocketUrl(BinanceMarket::UsdtFutures).toString().toLatin1());
    AppConstants::apiAccount().assign({Value::object({{QStringLiteral("id"), 1},
                                                      {QStringLiteral("platform"), QStringLiteral("Binance")},
                                                      {QStringLiteral("apiKey"), QString::fromLatin1(kKey)},
                                                      {QStringLiteral("apiSecret"), QString::fromLatin1(kSecret)}})});
    UtilityServiceReaders readers = UtilityServiceBridge::readers();
    readers.tradePlatformService = [](const QString& exchange) -> TradePlatformService* {
      return exchange == QLatin1String("Binance") ? &BinanceService::to() : nullptr;
    };
    UtilityServiceBridge::install(readers);
    service.registerAdapter(adapter, OrderMarketType::futures);
  }
  void TearDown() override {
    AppConstants::apiAccount().clear();
    UtilityServiceBridge::reset();
    socketEnv.reset();
    test::awaitSync(ws.closeAll());
    BinanceTimeSync::reset();
    BinanceRestTest::TearDown();
  }
  void placeStop(const char* clientId) {
    OrderRequest request{.platform = QStringLiteral("Binance"), .symbol = QStringLiteral("BTCUSDT"),
                         .marketType = OrderMarketType::futures, .side = OrderSide::sell,
                         .type = OrderTypeKind::marketStopLoss, .quantity = 1, .triggerPrice = 90};
    request.clientOrderId = QString::fromLatin1(clientId);
    ASSERT_TRUE(runBySeconds(adapter->submitOrder(account, request)).success) << clientId;
  }
  qsizetype openOnExchange() const { return binance.ordersOf(BinanceMarket::UsdtFutures, kKey, true).size(); }
  FuturesTradeProtectionSupport::Ports ports() {
    FuturesTradeProtectionSupport::Ports ports;
    ports.futuresOpenOrders = [this] {
      ValueList rows;
      for (const Value& row : service.futuresOpenOrders.items()) rows.push_back(row.shallowCopy());
      return rows;
    };
    ports.cancelFuturesOrder = [this](QString key, Value order) {
      return service.cancelFuturesOrderByAccountKey(std::move(key), std::move(order));
    };
    return ports;
  }
  // The stop-loss leg named by its client id; the thrown message, else "".
  QString cancelStopLeg(const char* clientId) {
    FuturesTradeProtectionSupport::BinanceCancel request;
    request.accountKey = QStringLiteral("id:1");
    request.cancelStopLoss = true;
    request.positionSide = QStringLiteral("BOTH");
    request.side = QStringLiteral("BUY");
    request.slClientAlgoId = QString::fromLatin1(clientId);
    request.failOnOpenLeg = true;
    request.symbol = QStringLiteral("btcusdt");
    auto run = [](FuturesTradeProtectionSupport::BinanceCancel cancel,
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

  test::ScopedLocale locale{kLocaleEnUs};
  WebSocketService ws{WebSocketProxyHooks{[](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); },
                                          [](std::exception_ptr) {}}};
  std::shared_ptr<BinanceFuturesAdapter> adapter = std::make_shared<BinanceFuturesAdapter>(ws);
  OrderAccount account{QStringLiteral("Binance"), SecretText(QString::fromLatin1(kKey)),
                       SecretText(QString::fromLatin1(kSecret)), {}, QStringLiteral("id:1")};
  OrderService service;
  std::optional<test::ScopedEnv> socketEnv;
};

TEST_F(BinanceProtectionCancelTest, TheLegIsCancelledAndALegTheExchangeNoLongerKnowsIsNoError) {
  placeStop("jv_otsl_1_sl");
  ASSERT_EQ(openOnExchange(), 1);
  service.futuresOpenOrders.assign({listedLeg("jv_otsl_1_sl")});

  EXPECT_EQ(cancelStopLeg("jv_otsl_1_sl"), QString());
  EXPECT_EQ(openOnExchange(), 0);
  EXPECT_TRUE(service.futuresOpenOrders.empty());

  // Still listed here, long gone on the exchange: the exchange's word counts.
  service.futuresOpenOrders.assign({listedLeg("jv_otsl_1_sl")});
  EXPECT_EQ(cancelStopLeg("jv_otsl_1_sl"), QString());
}

}  // namespace
}  // namespace kw
