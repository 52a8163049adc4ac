#include "exchanges/htx/futures/htx_swap_open_orders.h"

#include "exchanges/htx/htx_service.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "support/htx/htx_signed_test.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::HttpAnswer;
using test::HtxImitation;

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

class HtxSwapOpenOrdersTest : public test::HtxSignedTest {
 protected:
  void SetUp() override {
    HtxSignedTest::SetUp();
    answer(htx::kCrossOpenOrdersPath,
           R"({"status":"ok","data":{"orders":[
                {"contract_code":"BTC-USDT","order_id_str":"1","direction":"buy","offset":"open","status":3,"is_tpsl":1},
                {"contract_code":"BTC-USD","order_id_str":"2","direction":"buy","offset":"open","status":3,"is_tpsl":1},
                {"contract_code":"BTC-USDT","direction":"buy","status":3},
                {"contract_code":"BTC-USDT","direction":"buy","status":3}]}})");
    answer(htx::kCrossTriggerOpenOrdersPath,
           R"({"status":"ok","data":{"orders":[{"contract_code":"BTC-USDT","order_id_str":"1","trigger_price":9},
                                              {"contract_code":"BTC-USDT","order_id_str":"3","trigger_price":9}]}})");
    answer(htx::kCrossTpSlOpenOrdersPath,
           R"({"status":"ok","data":{"orders":[{"contract_code":"BTC-USDT","order_id_str":"4","tpsl_order_type":"sl",
                                               "trigger_price":95,"direction":"sell"}]}})");
    relation(R"({"status":"ok","data":{"contract_code":"BTC-USDT","tpsl_order_info":[
                 {"tpsl_order_type":" TP ","trigger_price":105},{"tpsl_order_type":"sl","trigger_price":"95"},
                 {"tpsl_order_type":"sl","trigger_price":0}]}})");
  }
  void answer(const QString& path, const char* body) { imitation.answerSigned("POST", path, {HttpAnswer::json(body)}); }
  void relation(const char* body) { answer(htx::kCrossRelationTpSlPath, body); }
  ValueList fetch() {
    return run(service->fetchFuturesOpenOrders(SecretText(kKey), SecretText(), SecretText(kSecret)));
  }
  int relationCalls() const {
    int n = 0;
    for (const test::HtxSignedCall& call : imitation.signedCalls()) n += call.path == htx::kCrossRelationTpSlPath;
    return n;
  }
};

TEST_F(HtxSwapOpenOrdersTest, PlainTriggerAndTpSlOrdersMergedByIdWithRelationPricesAttached) {
  const ValueList rows = fetch();
  QStringList ids;
  for (const Value& row : rows) ids << row.value("orderId").toString();
  // The trigger row sharing id 1 is dropped; rows without ids all stay.
  EXPECT_EQ(ids, (QStringList{"1", "2", "", "", "3", "4"}));
  EXPECT_EQ(rows[0].value("takeProfitPrice"), Value(105.0));
  EXPECT_EQ(rows[0].value("stopLossPrice"), Value(95.0));
  // A coin-margined contract is not looked up.
  EXPECT_EQ(rows[1].value("takeProfitPrice"), Value(0.0));
  EXPECT_EQ(relationCalls(), 1);
  EXPECT_EQ(rows[5].value("isTpSl"), Value(true));

  // Found prices hold for 60 s.
  time.advance(59000);
  EXPECT_EQ(fetch()[0].value("takeProfitPrice"), Value(105.0));
  EXPECT_EQ(relationCalls(), 1);
  time.advance(2000);
  fetch();
  EXPECT_EQ(relationCalls(), 2);
}

TEST_F(HtxSwapOpenOrdersTest, AMissIsLookedUpAgainOnlyAfterItsLifetime) {
  relation(R"({"status":"ok","data":{"tpsl_order_info":[]}})");
  fetch();
  EXPECT_EQ(relationCalls(), 1);
  time.advance(9000);
  fetch();
  EXPECT_EQ(relationCalls(), 1);
  time.advance(1500);
  fetch();
  EXPECT_EQ(relationCalls(), 2);
  // After a submission: looked up at once.
  const ValueList rows = {jsonValue(R"({"orderId":"1","symbol":"BTC-USDT","htxHasTpSl":true})")};
  run(service->attachRelationTpSlToPrimaryOrders(SecretText(kKey), SecretText(kSecret), rows, 0, imitation.restBase(),
                                                 true, 1500));
  EXPECT_EQ(relationCalls(), 3);
}

// An empty answer would wipe the rows the order lists hold: a cross list
// that cannot be read fails the read; the isolated lists are extras.
TEST_F(HtxSwapOpenOrdersTest, AnUnreadableCrossListFailsTheRead) {
  imitation.answerSigned("POST", QStringLiteral("/linear-swap-api/v1/swap_tpsl_openorders"),
                         {HtxImitation::error("1030", "not allowed")});
  EXPECT_EQ(fetch().size(), 6u);
  for (const QString& path : {htx::kCrossOpenOrdersPath, htx::kCrossTriggerOpenOrdersPath}) {
    SCOPED_TRACE(path.toStdString());
    imitation.answerSigned("POST", path, {HtxImitation::error("1030", "busy")});
    EXPECT_THROW(fetch(), Error);
    answer(path, R"({"status":"ok","data":[]})");
  }
}

TEST(HtxSwapOpenOrderRows, TpSlRowsAndPaths) {
  const std::pair<const char*, bool> rows[] = {
      {R"({"isTpSl":true})", true},
      {R"({"algoSubType":" tpsl "})", true},
      {R"({"platform":"Binance","isTpSl":true})", false},
      {R"({"takeProfitPrice":5,"reduceOnly":true})", true},
      {R"({"takeProfitPrice":5})", false},
      {R"({"isAlgo":true})", false},
  };
  for (const auto& [row, tpSl] : rows) EXPECT_EQ(htx::isHtxTpSlOpenOrderRow(jsonValue(row)), tpSl) << row;
  EXPECT_EQ(htx::tpSlOpenOrderPaths(), (QStringList{"/linear-swap-api/v1/swap_cross_tpsl_openorders",
                                                    "/linear-swap-api/v1/swap_tpsl_openorders"}));
  EXPECT_EQ(htx::dedupNonEmptyStrings({" a", "", "b", "a "}), (QStringList{"a", "b"}));
}

}  // namespace
}  // namespace kw
