#include "common/values/app_constants.h"
#include "exchanges/htx/futures/htx_swap_accounts.h"
#include "exchanges/htx/htx_service.h"
#include "foundation/gzip.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "support/htx/htx_signed_test.h"

#include <gtest/gtest.h>

// Swap notification pushes against the real order service: recorded
// frames in HTX's documented form, gzip-framed as HTX sends them.
namespace kw {
namespace {

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

class HtxSwapUserEventsTest : public test::HtxSignedTest {
 protected:
  void SetUp() override {
    HtxSignedTest::SetUp();
    accountKey = putHtxAccount();
    orders = &ServiceRegistry::instance().put(std::make_unique<OrderService>());
    orders->onInit();
    config->futuresSymbolCatalog().assign({Value::object({{"platform", "HTX"},
                                                         {"type", "FUTURES"},
                                                         {"symbol", "BTC-USDT"},
                                                         {"mode", "USDT"},
                                                         {"extra", jsonValue(R"({"contract_size":0.001,"price_tick":"0.1"})")}})});
  }
  void TearDown() override {
    service->onClose();
    orders->onClose();
    AppConstants::apiAccount().assign({});
    HtxSignedTest::TearDown();
  }
  void push(const QByteArray& json) { service->handleUserWsEvent(accountKey, WebSocketFrame(gzip(json)), true); }
  void notify(const char* topic, const QByteArray& data) {
    push(QByteArray(R"({"op":"notify","topic":")") + topic + R"(","ts":1700000000000,"uid":"7","data":)" + data + "}");
  }
  void positionsHeld(const char* rows) {
    const Value list = jsonValue(rows);
    orders->wsReplaceByAccount(orders->futuresPositions, accountKey,
                               OrderService::wsDecorateOrders(list.asList(), accountKey, "main", "HTX"));
  }
  // The account's positions as "SYMBOL SIDE qty".
  QStringList positions() const {
    QStringList out;
    for (const Value& row : orders->futuresPositions.items())
      out << row.value("symbol").toString() + u' ' + row.value("positionSide").toString() + u' ' +
                 QString::number(row.value("qty").toDouble());
    return out;
  }
  // "id:STATUS" of a list's rows of the account.
  static QStringList statuses(const ObservableList<Value>& list) {
    QStringList out;
    for (const Value& row : list.items())
      out << json::writeText(row.value("orderId")).remove(u'"') + u':' + row.value("status").toString();
    return out;
  }
  static std::string joined(const QStringList& list) { return list.join(u',').toStdString(); }

  QString accountKey;
  OrderService* orders = nullptr;
};

TEST_F(HtxSwapUserEventsTest, AnswersAndOtherTopicsChangeNothing) {
  positionsHeld(R"([{"symbol":"BTC-USDT","positionSide":"LONG","side":"BUY","qty":3}])");
  int changes = 0;
  Lifetime watching;
  orders->futuresPositions.changes([&](const std::vector<Value>&) { ++changes; }, watching);
  push(R"({"op":"sub","cid":"1","topic":"positions_cross.*","err-code":0})");
  push(R"({"op":"auth","type":"api","err-code":0})");
  notify("accounts_unify.USDT", R"([{"margin_asset":"USDT","margin_balance":"12"}])");
  service->handleUserWsEvent(QString(), WebSocketFrame(QStringLiteral(R"({"op":"notify","topic":"positions_cross"})")), true);
  EXPECT_EQ(changes, 0);
}

TEST_F(HtxSwapUserEventsTest, PositionPushesMergeIntoTheAccountsRows) {
  positionsHeld(R"([{"symbol":"BTC-USDT","positionSide":"LONG","side":"BUY","qty":3,"qtyUnit":"contract","htxQuantityInContract":true},
                    {"symbol":"ETH-USDT","positionSide":"SHORT","side":"SELL","qty":5}])");
  // A long of volume 0 leaves; the short stays as it was.
  notify("positions_cross.btc-usdt", R"([{"contract_code":"BTC-USDT","direction":"buy","volume":0,"cost_open":100}])");
  EXPECT_EQ(joined(positions()), "ETH-USDT SHORT 5");
  // A new one joins last, in contracts with the cached size.
  (void)service->resolveContractMeta(QStringLiteral("BTC-USDT"), true);
  notify("positions_cross.btc-usdt", R"([{"contract_code":"BTC-USDT","direction":"sell","volume":4,"cost_open":100,"last_price":110}])");
  EXPECT_EQ(joined(positions()), "ETH-USDT SHORT 5,BTC-USDT SHORT 4");
  EXPECT_EQ(orders->futuresPositions.items().back().value("htxContractSize"), Value(0.001));

  // The same push again only stamps the push time.
  int changes = 0;
  Lifetime watching;
  orders->futuresPositions.changes([&](const std::vector<Value>&) { ++changes; }, watching);
  notify("positions_cross.btc-usdt", R"([{"contract_code":"BTC-USDT","direction":"sell","volume":4,"cost_open":100,"last_price":110}])");
  EXPECT_EQ(changes, 0);
}

// Repricing from a candle close counts an HTX row's contracts in base
// units when the contract size is known, and keeps HTX's figures when not.
TEST(HtxPositionRepricing, ContractsInBaseUnitsOnlyWithAKnownSize) {
  Value sized = jsonValue(R"({"qty":4,"htxQuantityInContract":true,"htxContractSize":0.001,"openAvgPrice":100,"side":"BUY","unrealizedPnl":7})");
  OrderRows::applyPriceToPosition(sized, 110);
  EXPECT_DOUBLE_EQ(sized.value("unrealizedPnl").toDouble(), 0.04);
  EXPECT_DOUBLE_EQ(sized.value("notional").toDouble(), 0.44);
  Value unsized = jsonValue(R"({"qty":4,"htxQuantityInContract":true,"openAvgPrice":100,"side":"BUY","unrealizedPnl":7})");
  OrderRows::applyPriceToPosition(unsized, 110);
  EXPECT_EQ(unsized.value("unrealizedPnl"), Value(7));
}

TEST_F(HtxSwapUserEventsTest, OrderPushesMoveOrdersBetweenTheOpenListAndTheHistory) {
  const struct {
    const char* topic;
    const char* record;
    const char* open;
    const char* history;
  } cases[] = {
      {"orders_cross.btc-usdt", R"({"contract_code":"BTC-USDT","order_id":1,"direction":"buy","offset":"open","status":3,"volume":2,"price":90})",
       "1:PARTIALLY_FILLED", ""},
      {"orders_cross.btc-usdt", R"({"contract_code":"BTC-USDT","order_id":1,"direction":"buy","offset":"open","status":7,"volume":2,"price":90})",
       "", "1:CANCELING"},
      {"orders_cross.btc-usdt", R"({"contract_code":"BTC-USDT","order_id":2,"direction":"buy","offset":"open","status":6,"volume":2,"price":90})",
       "", "1:CANCELING,2:CANCELED"},
      {"trigger_order_cross.btc-usdt", R"({"contract_code":"BTC-USDT","order_id":3,"direction":"buy","offset":"open","status":1,"trigger_price":95,"volume":1})",
       "3:NEW", "1:CANCELING,2:CANCELED"},
      {"trigger_order_cross.btc-usdt", R"({"contract_code":"BTC-USDT","order_id":3,"direction":"buy","offset":"open","status":2,"trigger_price":95,"volume":1})",
       "", "1:CANCELING,2:CANCELED,3:TRIGGERED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    notify(c.topic, QByteArray("[") + c.record + "]");
    EXPECT_EQ(joined(statuses(orders->futuresOpenOrders)), c.open);
    QStringList history = statuses(orders->futuresHistoryOrders);
    history.sort();
    EXPECT_EQ(joined(history), c.history);
  }
}

// An order's fills move the account's position at once, once each: a push
// carries the executed quantity so far, and only its increase counts.
TEST_F(HtxSwapUserEventsTest, FillsMoveThePositionOnceEach) {
  (void)service->resolveContractMeta(QStringLiteral("BTC-USDT"), true);
  const auto order = [&](const char* id, const char* offset, const char* direction, double traded, int status) {
    notify("orders_cross.btc-usdt",
           QStringLiteral(R"([{"contract_code":"BTC-USDT","order_id":%1,"direction":"%2","offset":"%3","status":%4,"volume":10,"trade_volume":%5,"trade_avg_price":100,"price":100,"lever_rate":5}])")
               .arg(QLatin1String(id), QLatin1String(direction), QLatin1String(offset))
               .arg(status)
               .arg(traded)
               .toUtf8());
  };
  order("11", "open", "buy", 2, 4);
  EXPECT_EQ(joined(positions()), "BTC-USDT LONG 2");
  // The same executed quantity again moves nothing; an opening fill on a
  // held position waits for the position push.
  order("11", "open", "buy", 2, 4);
  order("12", "open", "buy", 3, 6);
  EXPECT_EQ(joined(positions()), "BTC-USDT LONG 2");
  positionsHeld(R"([{"symbol":"BTC-USDT","positionSide":"LONG","side":"BUY","qty":3,"qtyUnit":"contract","htxQuantityInContract":true}])");
  // Closing: 1 of 3 leaves 2; the same order's next push of 3 closes the
  // other 2.
  order("13", "close", "sell", 1, 4);
  EXPECT_EQ(joined(positions()), "BTC-USDT LONG 2");
  order("13", "close", "sell", 3, 6);
  EXPECT_TRUE(positions().isEmpty());
  // An order's end told twice moves nothing the second time.
  positionsHeld(R"([{"symbol":"BTC-USDT","positionSide":"LONG","side":"BUY","qty":5,"qtyUnit":"contract","htxQuantityInContract":true}])");
  order("16", "close", "sell", 2, 6);
  order("16", "close", "sell", 2, 6);
  EXPECT_EQ(joined(positions()), "BTC-USDT LONG 3");
  // A fractional fill is a base amount: 0.005 at 0.001 a contract closes 5.
  positionsHeld(R"([{"symbol":"BTC-USDT","positionSide":"LONG","side":"BUY","qty":8,"qtyUnit":"contract","htxQuantityInContract":true}])");
  order("14", "close", "sell", 0.005, 6);
  EXPECT_EQ(joined(positions()), "BTC-USDT LONG 3");
  // A position counted in base units takes the fill unchanged.
  positionsHeld(R"([{"symbol":"BTC-USDT","positionSide":"LONG","side":"BUY","qty":0.5,"qtyUnit":"base"}])");
  order("15", "close", "sell", 0.2, 6);
  EXPECT_EQ(joined(positions()), "BTC-USDT LONG 0.3");
}

TEST_F(HtxSwapUserEventsTest, TpSlAndUnknownSizesNeverMoveAPosition) {
  positionsHeld(R"([{"symbol":"ETH-USDT","positionSide":"LONG","side":"BUY","qty":3,"qtyUnit":"contract","htxQuantityInContract":true}])");
  // A fractional fill on a contract of no known size cannot be counted.
  notify("orders_cross.eth-usdt", R"([{"contract_code":"ETH-USDT","order_id":21,"direction":"sell","offset":"close","status":6,"volume":1,"trade_volume":0.5}])");
  // A TP/SL order, and a reduce-only trigger order.
  notify("orders_cross.eth-usdt", R"([{"contract_code":"ETH-USDT","order_id":22,"direction":"sell","offset":"close","status":6,"volume":1,"trade_volume":1,"tpsl_order_type":"sl"}])");
  notify("trigger_order_cross.eth-usdt", R"([{"contract_code":"ETH-USDT","order_id":23,"direction":"sell","offset":"close","status":4,"volume":1,"trade_volume":1,"reduce_only":1}])");
  EXPECT_EQ(joined(positions()), "ETH-USDT LONG 3");
  const QString lines = printed.joined();
  EXPECT_FALSE(lines.contains(QLatin1String(kKey)));
}

}  // namespace
}  // namespace kw
