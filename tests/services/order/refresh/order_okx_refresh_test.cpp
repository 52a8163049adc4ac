// Refreshes of an OKX account's swap lists end to end: the order service,
// the OKX service's fetches and the loopback OKX imitation.
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "exchanges/okx/okx_rest_test.h"
#include "exchanges/okx/okx_service.h"
#include "foundation/json_writer.h"
#include "services/order/order_service.h"
#include "support/fixtures.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::HttpAnswer;

const QByteArray kKey = "okx-refresh-key-7e21";
const QByteArray kSecret = "okx-refresh-secret-90ab";
const QByteArray kPass = "okx-refresh-pass-33cd";

using test::listAnswer;

class OkxListsRefreshTest : public test::OkxRestTest {
 protected:
  void SetUp() override {
    OkxRestTest::SetUp();
    ServiceRegistry::instance().put(std::make_unique<OkxService>());
    okx.addKey(kKey, kSecret, kPass);
    test::storeOkxAccountRoutedToService(kKey, kSecret, kPass);
    okx.answerSigned("GET", "/api/v5/trade/orders-algo-pending", {listAnswer({})});
    okx.answerSigned("GET", "/api/v5/account/positions", {listAnswer({})});
  }
  void TearDown() override {
    for (const QByteArray& secret : {kKey, kSecret, kPass})
      EXPECT_FALSE(printed.joined().contains(QString::fromLatin1(secret)));
    AppConstants::apiAccount().clear();
    UtilityServiceBridge::reset();
    OkxRestTest::TearDown();
  }
  void refresh() {
    RefreshOptions options;
    options.bypassGlobalLimiter = true;
    run(service.refreshOrdersForAccount(account, true, options));
  }
  QStringList openOrderIds() const {
    QStringList out;
    for (const Value& row : service.futuresOpenOrders.items()) out << row.value(QStringLiteral("orderId")).toString();
    return out;
  }

  test::ScopedLocale locale{kLocaleEnUs};
  OrderService service;
  OrderAccount account{QStringLiteral("OKX"), SecretText(QString::fromLatin1(kKey)),
                       SecretText(QString::fromLatin1(kSecret)), SecretText(QString::fromLatin1(kPass)),
                       QStringLiteral("id:1")};
};

// A refresh whose request failed, with an HTTP error or with no answer at
// all, is no account without orders: the rows held stay.
TEST_F(OkxListsRefreshTest, AFailingRefreshKeepsTheOpenOrders) {
  const Value order = test::fixture(QStringLiteral("okx"), QStringLiteral("http_get_trade_orders_pending"),
                                    QStringLiteral("swap_net_reduce_sell"));
  okx.answerSigned("GET", "/api/v5/trade/orders-pending", {listAnswer({order})});
  refresh();
  ASSERT_EQ(openOrderIds(), QStringList{"600001"});

  okx.failNext(QStringLiteral("/api/v5/trade/orders-pending"), HttpAnswer::of(503));
  refresh();
  EXPECT_EQ(openOrderIds(), QStringList{"600001"});

  okx.failNext(QStringLiteral("/api/v5/trade/orders-pending"), HttpAnswer::dropped(), 6);
  refresh();
  EXPECT_EQ(openOrderIds(), QStringList{"600001"});

  // An answer that the account has none clears them.
  okx.answerSigned("GET", "/api/v5/trade/orders-pending", {listAnswer({})});
  refresh();
  EXPECT_TRUE(openOrderIds().isEmpty());
}

// The same for the spot lists.
TEST_F(OkxListsRefreshTest, AFailingSpotRefreshKeepsTheOpenOrders) {
  const Value order = test::fixture(QStringLiteral("okx"), QStringLiteral("http_get_trade_spot_orders"),
                                    QStringLiteral("limit_sell"));
  okx.answerSigned("GET", "/api/v5/trade/orders-pending", {listAnswer({order})});
  const auto spotIds = [&] {
    QStringList out;
    for (const Value& row : service.spotOpenOrders.items()) out << row.value(QStringLiteral("orderId")).toString();
    return out;
  };
  RefreshOptions options;
  options.bypassGlobalLimiter = true;
  run(service.refreshOrdersForAccount(account, false, options));
  ASSERT_EQ(spotIds(), QStringList{"9101"});
  for (const HttpAnswer& fault : {HttpAnswer::of(503), HttpAnswer::dropped()}) {
    okx.failNext(QStringLiteral("/api/v5/trade/orders-pending"), fault, 6);
    run(service.refreshOrdersForAccount(account, false, options));
    EXPECT_EQ(spotIds(), QStringList{"9101"});
  }
}

}  // namespace
}  // namespace kw
