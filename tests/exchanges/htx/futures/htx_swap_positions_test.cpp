#include "exchanges/htx/futures/htx_swap_positions.h"

#include "common/values/app_constants.h"
#include "exchanges/htx/futures/htx_swap_accounts.h"
#include "exchanges/htx/futures/htx_swap_open_orders.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/htx/htx_service.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "services/order/order_service.h"
#include "support/event_turns.h"
#include "support/htx/htx_signed_test.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::HttpAnswer;
using test::HtxImitation;

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

TEST(HtxSwapPositionRules, SignaturesAndRowSides) {
  const Value a = jsonValue(R"({"symbol":"btc-usdt","positionSide":"long","qty":"2","openAvgPrice":100.1,"tpAlgoId":7})");
  const Value b = jsonValue(R"({"symbol":"ETH-USDT","side":"SELL","qty":1,"stopLossPrice":"1800"})");
  const Value keyless = jsonValue(R"({"qty":5})");
  const QString signature = htx::positionsSignature({a, b, keyless});
  EXPECT_EQ(signature, htx::positionsSignature({b, a}));
  EXPECT_TRUE(signature.startsWith(u"BTC-USDT|LONG|q:2.00000000|e:100.10000000|cp:0.00000000"));
  EXPECT_TRUE(signature.contains(u"|tpa:7|sla:||ETH-USDT|SELL|q:1.00000000"));
  Value nudged = a.shallowCopy();
  nudged.insert(QStringLiteral("openAvgPrice"), 100.100000001);
  EXPECT_EQ(htx::positionsSignature({nudged, b}), signature);
  nudged.insert(QStringLiteral("openAvgPrice"), 100.2);
  EXPECT_NE(htx::positionsSignature({nudged, b}), signature);
  EXPECT_EQ(htx::positionsSignature({keyless}), QString());

  EXPECT_EQ(htx::tpSlRowSide(jsonValue(R"({"takeProfitPrice":"110"})")), u"tp");
  EXPECT_EQ(htx::tpSlRowSide(jsonValue(R"({"stopLossPrice":90,"takeProfitPrice":0})")), u"sl");
  EXPECT_EQ(htx::tpSlRowSide(jsonValue(R"({"stopLossPrice":90,"takeProfitPrice":110})")), u"");
  EXPECT_EQ(htx::tpSlRowSide(jsonValue(R"({})")), u"");
  EXPECT_TRUE(htx::holdsPosition({b}));
  EXPECT_FALSE(htx::holdsPosition({jsonValue(R"({"qty":"0"})"), jsonValue(R"({"qty":-1})")}));
}

// Positions and the TP/SL polling of one account the application knows,
// against the imitation's signed REST and the real order service.
class HtxSwapPositionsTest : public test::HtxSignedTest {
 protected:
  void SetUp() override {
    HtxSignedTest::SetUp();
    accountKey = putHtxAccount();
    orders = &ServiceRegistry::instance().put(std::make_unique<OrderService>());
    orders->onInit();
  }
  void TearDown() override {
    service->onClose();
    orders->onClose();
    AppConstants::apiAccount().assign({});
    HtxSignedTest::TearDown();
  }
  void positions(const char* body) {
    imitation.answerSigned("POST", htx::kPositionInfoPath, {HttpAnswer::json(body)});
  }
  void tpSl(QList<HttpAnswer> answers) {
    imitation.answerSigned("POST", htx::kCrossTpSlOpenOrdersPath, std::move(answers));
  }
  ValueList fetchPositions() {
    return run(service->fetchFuturesPositions(SecretText(kKey), SecretText(), SecretText(kSecret)));
  }
  int calls(const QString& path) const {
    int n = 0;
    for (const test::HtxSignedCall& call : imitation.signedCalls()) n += call.path == path;
    return n;
  }
  // The account's open-order rows: plain ones as "o:<id>", TP/SL ones as "t:<id>".
  QStringList openRows() const {
    QStringList out;
    for (const Value& row : orders->futuresOpenOrders.items()) {
      if (row.value("accountKey").toString() != accountKey) continue;
      out << (htx::isHtxTpSlOpenOrderRow(row) ? QStringLiteral("t:") : QStringLiteral("o:")) + row.value("orderId").toString();
    }
    return out;
  }
  void holdPosition() {
    orders->wsReplaceByAccount(orders->futuresPositions, accountKey,
                               {jsonValue(R"({"symbol":"BTC-USDT","positionSide":"LONG","side":"BUY","qty":2})")});
  }

  QString accountKey;
  OrderService* orders = nullptr;
  static constexpr const char* kTpSlAnswer =
      R"({"status":"ok","data":{"orders":[{"contract_code":"BTC-USDT","order_id_str":"41","tpsl_order_type":"tp",
          "trigger_price":110,"direction":"sell"},{"contract_code":"BTC-USDT","order_id_str":"42",
          "tpsl_order_type":"sl","trigger_price":90,"direction":"sell"}]}})";
};

// A poll whose answer comes after the last position went brings back no
// TP/SL row: the polling it belonged to has stopped.
TEST_F(HtxSwapPositionsTest, APollAnsweredAfterThePollingStoppedAppliesNothing) {
  positions(R"({"status":"ok","data":[{"contract_code":"BTC-USDT","direction":"buy","volume":2,"cost_open":100}]})");
  tpSl({HttpAnswer::json(kTpSlAnswer).held()});
  ASSERT_EQ(fetchPositions().size(), 1u);
  ASSERT_TRUE(test::pumpUntil([&] { return imitation.http().heldCount() > 0; }));

  positions(R"({"status":"ok","data":[{"contract_code":"BTC-USDT","direction":"buy","volume":0}]})");
  tpSl({HttpAnswer::json(kTpSlAnswer)});
  EXPECT_TRUE(fetchPositions().empty());
  EXPECT_FALSE(service->isPollingTpSl(accountKey));
  imitation.http().releaseHeld();
  ASSERT_TRUE(test::pumpUntil([&] { return imitation.http().heldCount() == 0 && http->requestsInFlight() == 0; }));
  test::pumpPending();
  EXPECT_EQ(openRows(), QStringList{});
}

TEST_F(HtxSwapPositionsTest, PositionsOfANonZeroQuantityStartThePolling) {
  positions(R"({"status":"ok","data":[
      {"contract_code":"BTC-USDT","direction":"buy","volume":2,"cost_open":100},
      {"contract_code":"ETH-USDT","direction":"sell","volume":"0","cost_open":10},
      {"contract_code":"XRP-USDT","direction":"buy","volume":0,"cost_open":1}]})");
  tpSl({HttpAnswer::json(kTpSlAnswer)});
  const ValueList rows = fetchPositions();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].value("symbol").toString(), u"BTC-USDT");
  EXPECT_TRUE(service->isPollingTpSl(accountKey));

  // Only zero quantities: the account's TP/SL rows go and the polling stops.
  orders->wsReplaceByAccount(orders->futuresOpenOrders, accountKey,
                             {jsonValue(R"({"orderId":"5","symbol":"BTC-USDT","platform":"HTX"})")});
  service->replaceHtxTpSlOpenOrders(accountKey, {htx::mapFuturesOrder(jsonValue(
                                                    R"({"contract_code":"BTC-USDT","order_id_str":"41","trigger_price":110})"),
                                                {.algo = true, .isTpSl = true})});
  EXPECT_EQ(openRows(), (QStringList{"o:5", "t:41"}));
  positions(R"({"status":"ok","data":[{"contract_code":"BTC-USDT","direction":"buy","volume":0}]})");
  EXPECT_TRUE(fetchPositions().empty());
  EXPECT_FALSE(service->isPollingTpSl(accountKey));
  EXPECT_EQ(openRows(), QStringList{"o:5"});

  // A read that fails raises and changes nothing.
  holdPosition();
  service->syncTpSlPollingByHasPosition(accountKey, true);
  positions(R"({"status":"error","err_code":1017,"err_msg":"busy"})");
  EXPECT_THROW(fetchPositions(), Error);
  EXPECT_TRUE(service->isPollingTpSl(accountKey));
}

TEST_F(HtxSwapPositionsTest, EachTickReplacesTheTpSlRowsEveryThreeSecondsOneAtATime) {
  holdPosition();
  orders->wsReplaceByAccount(orders->futuresOpenOrders, accountKey,
                             {jsonValue(R"({"orderId":"5","symbol":"BTC-USDT","platform":"HTX"})")});
  tpSl({HttpAnswer::json(kTpSlAnswer)});
  service->syncTpSlPollingByPositions(accountKey, orders->futuresPositions.items());
  service->syncTpSlPollingByPositions(accountKey, orders->futuresPositions.items());
  // The first tick runs at once: the probe's pull, then the read.
  ASSERT_TRUE(test::pumpUntil([&] { return calls(htx::kCrossTpSlOpenOrdersPath) == 2; }));
  ASSERT_TRUE(test::pumpUntil([&] { return openRows().size() == 3; }));
  EXPECT_EQ(openRows(), (QStringList{"o:5", "t:41", "t:42"}));
  time.advance(2999);
  test::pumpPending([&] { return http->requestsInFlight() > 0; });
  EXPECT_EQ(calls(htx::kCrossTpSlOpenOrdersPath), 2);
  // An okay answer listing nothing takes the TP/SL rows and keeps the rest.
  tpSl({HttpAnswer::json(R"({"status":"ok","data":{"orders":[]}})")});
  time.advance(1);
  ASSERT_TRUE(test::pumpUntil([&] { return calls(htx::kCrossTpSlOpenOrdersPath) == 4; }));
  ASSERT_TRUE(test::pumpUntil([&] { return openRows() == QStringList{"o:5"}; }));
  // A failed request leaves the rows as they are.
  service->replaceHtxTpSlOpenOrders(accountKey, {htx::mapFuturesOrder(jsonValue(
                                                    R"({"contract_code":"BTC-USDT","order_id_str":"43","trigger_price":90})"),
                                                {.algo = true, .isTpSl = true})});
  tpSl({HttpAnswer::of(503)});
  time.advance(3000);
  ASSERT_TRUE(test::pumpUntil([&] { return calls(htx::kCrossTpSlOpenOrdersPath) == 6; }));
  test::pumpPending([&] { return http->requestsInFlight() > 0; });
  EXPECT_EQ(openRows(), (QStringList{"o:5", "t:43"}));

  // An account no longer known stops at the next tick, its rows untouched.
  AppConstants::apiAccount().assign({});
  time.advance(3000);
  test::pumpPending([&] { return http->requestsInFlight() > 0; });
  EXPECT_FALSE(service->isPollingTpSl(accountKey));
  EXPECT_EQ(openRows(), (QStringList{"o:5", "t:43"}));
  EXPECT_EQ(calls(htx::kCrossTpSlOpenOrdersPath), 6);
}

// A scoped pull after a TP order on BTC-USDT replaces only that symbol's
// TP rows.
TEST_F(HtxSwapPositionsTest, AScopedPullReplacesOnlyItsSymbolAndSide) {
  const auto tpSlRow = [](const char* id, const char* code, const char* kind, double price) {
    return htx::mapFuturesOrder(
        jsonValue(QStringLiteral(R"({"contract_code":"%1","order_id_str":"%2","tpsl_order_type":"%3","trigger_price":%4,"direction":"sell"})")
                      .arg(QLatin1String(code), QLatin1String(id), QLatin1String(kind), QString::number(price))
                      .toUtf8()
                      .constData()),
        {.algo = true, .isTpSl = true});
  };
  service->replaceHtxTpSlOpenOrders(accountKey, OrderService::wsDecorateOrders(
                                                    {tpSlRow("1", "BTC-USDT", "tp", 110), tpSlRow("2", "BTC-USDT", "sl", 90),
                                                     tpSlRow("3", "ETH-USDT", "tp", 2100)},
                                                    accountKey, QStringLiteral("main"), QStringLiteral("HTX")));
  tpSl({HttpAnswer::json(R"({"status":"ok","data":{"orders":[
      {"contract_code":"BTC-USDT","order_id_str":"9","tpsl_order_type":"tp","trigger_price":120,"direction":"sell"},
      {"contract_code":"BTC-USDT","order_id_str":"2","tpsl_order_type":"sl","trigger_price":90,"direction":"sell"},
      {"contract_code":"ETH-USDT","order_id_str":"3","tpsl_order_type":"tp","trigger_price":2100,"direction":"sell"}]}})")});
  const std::optional<OrderAccount> account = htx::resolveOrderAccountByKey(accountKey);
  ASSERT_TRUE(account);
  run(service->pullAndApplyCrossTpSlOpenOrdersNow(
      *account, accountKey, {.symbol = QStringLiteral("BTC-USDT"), .mode = {}, .scoped = true, .side = QStringLiteral(" TP ")}));
  QStringList rows = openRows();
  rows.sort();

  EXPECT_EQ(rows, (QStringList{"t:2", "t:3", "t:9"}));
  // A coin-margined contract pulls nothing.
  const int before = calls(htx::kCrossTpSlOpenOrdersPath);
  run(service->pullAndApplyCrossTpSlOpenOrdersNow(*account, accountKey,
                                                  {.symbol = QStringLiteral("BTC-USDT"), .mode = QStringLiteral("COIN-M")}));
  EXPECT_EQ(calls(htx::kCrossTpSlOpenOrdersPath), before);
}

}  // namespace
}  // namespace kw
