#include "common/i18n/translation.h"
#include "exchanges/bitget/bitget_order_test.h"
#include "exchanges/bitget/futures/bitget_futures_adapter.h"
#include "foundation/json_reader.h"
#include "services/transport/web_socket_service.h"

#include <gtest/gtest.h>

// The three modifications of open futures orders against the imitation.
namespace kw {
namespace {

using test::BitgetOrderKind;
using Target = BitgetFuturesAdapter::ModifyTarget;

const QString kModify = QStringLiteral("/api/v2/mix/order/modify-order");
const QString kModifyPlan = QStringLiteral("/api/v2/mix/order/modify-plan-order");
const QString kModifyTpsl = QStringLiteral("/api/v2/mix/order/modify-tpsl-order");

class BitgetFuturesModifyTest : public test::BitgetOrderTest {
 protected:
  test::BitgetOrder* place(BitgetOrderKind kind, QJsonObject fields) {
    fields.insert(QStringLiteral("symbol"), QStringLiteral("BTCUSDT"));
    return book().place(kKey, kind, fields, imitation.serverTime());
  }
  QJsonObject fieldsOf(BitgetOrderKind kind, const QString& orderId) { return book().find(kKey, kind, orderId, {})->fields; }

  WebSocketService ws{WebSocketProxyHooks{}};
  // Size step 0.001 with scale 2 (the larger scale holds), minimum 0.01, price step 0.1.
  BitgetFuturesAdapter adapter{ws, [](const QString&, const QString&) {
                                 return std::optional<Value>(json::parseText(QStringLiteral(
                                     R"({"extra":{"sizeMultiplier":"0.001","volumePlace":"2","minTradeNum":"0.01","priceStep":"0.1"}})")).value);
                               }};
};

TEST_F(BitgetFuturesModifyTest, ALimitOrderGetsItsNewPriceAndSizeUnderANewClientOid) {
  const QString id = place(BitgetOrderKind::Futures, {{"clientOid", "old"}, {"price", "100"}, {"size", "1"}})->orderId;
  const OrderResult result =
      run(adapter.modifyFuturesLimitOrder(account, Target{"btcusdt", "USDT", "", id, "old"}, 101.27, 0.12345, 120, std::nullopt));
  ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
  const QJsonObject body = lastBody(kModify);
  EXPECT_EQ(body.value("orderId").toString(), id);
  EXPECT_FALSE(body.contains(QStringLiteral("clientOid")));
  EXPECT_EQ(body.value("newPrice").toString(), QStringLiteral("101.2"));
  EXPECT_EQ(body.value("newSize").toString(), QStringLiteral("0.123"));
  EXPECT_EQ(body.value("newPresetStopSurplusPrice").toString(), QStringLiteral("120"));
  EXPECT_FALSE(body.contains(QStringLiteral("newPresetStopLossPrice")));
  const QString newOid = result.raw->value(QStringLiteral("__localNewClientOid")).toString();
  EXPECT_TRUE(newOid.startsWith(QStringLiteral("jv_mod_")));
  EXPECT_DOUBLE_EQ(result.raw->value(QStringLiteral("__localNewSize")).toDouble(), 0.123);
  // A new price or size makes a new order under the new clientOid.
  EXPECT_EQ(book().find(kKey, BitgetOrderKind::Futures, id, {})->state, QStringLiteral("canceled"));
  EXPECT_EQ(book().find(kKey, BitgetOrderKind::Futures, {}, newOid)->state, QStringLiteral("live"));
  EXPECT_EQ(book().openCount(kKey, BitgetOrderKind::Futures), 1);

  struct Case {
    Target target;
    double price, size;
    const char* message;
  };
  const Case refused[] = {
      {Target{"BTCUSDT", "", "", "", ""}, 100, 1, "bitget_missing_id_modify_price"},
      {Target{"BTCUSDT", "", "", id, ""}, 0, 1, "bitget_modify_price_size_invalid"},
      {Target{"BTCUSDT", "", "", id, ""}, 100, 0.005, "bitget_limit_modify_normalize_failed"},
  };
  const qsizetype calls = imitation.signedCalls().size();
  for (const Case& c : refused) {
    const OrderResult r = run(adapter.modifyFuturesLimitOrder(account, c.target, c.price, c.size, std::nullopt, std::nullopt));
    EXPECT_EQ(r.message, QString::fromUtf8(c.message));
  }
  EXPECT_EQ(imitation.signedCalls().size(), calls);
  // The exchange's refusal keeps its text.
  const OrderResult gone = run(adapter.modifyFuturesLimitOrder(account, Target{"BTCUSDT", "", "", "999", ""}, 100, 1, {}, {}));
  EXPECT_EQ(gone.message, tr(QStringLiteral("bitget_error"), {{QStringLiteral("detail"), QStringLiteral("40768 Order does not exist")}}));
}

TEST_F(BitgetFuturesModifyTest, APlanOrderKeepsItsAttachedLegsWhenOnlyItsTriggerMoves) {
  const QString id = place(BitgetOrderKind::FuturesPlan, {{"planType", "normal_plan"}, {"triggerPrice", "90"},
                                                          {"stopSurplusTriggerPrice", "120"}, {"stopLossTriggerPrice", "80"}})
                         ->orderId;
  BitgetFuturesAdapter::PlanChange change;
  change.triggerPrice = 95;
  change.triggerPriceType = QStringLiteral(" MARK ");
  ASSERT_TRUE(run(adapter.modifyFuturesPlanOrder(account, Target{"BTCUSDT", "", "", id, ""}, change)).success);
  QJsonObject body = lastBody(kModifyPlan);
  EXPECT_EQ(body.value("newTriggerPrice").toString(), QStringLiteral("95"));
  EXPECT_EQ(body.value("newTriggerType").toString(), QStringLiteral("mark_price"));
  for (const char* leg : {"newSize", "newPrice", "newStopSurplusTriggerPrice", "newStopLossTriggerPrice"}) {
    EXPECT_FALSE(body.contains(QLatin1String(leg))) << leg;
  }
  EXPECT_EQ(fieldsOf(BitgetOrderKind::FuturesPlan, id).value("stopSurplusTriggerPrice").toString(), QStringLiteral("120"));

  // Legs given are sent with their trigger type.
  change.takeProfit = 125;
  change.triggerPriceType = QStringLiteral("latest");
  ASSERT_TRUE(run(adapter.modifyFuturesPlanOrder(account, Target{"BTCUSDT", "", "", id, ""}, change)).success);
  body = lastBody(kModifyPlan);
  EXPECT_EQ(body.value("newStopSurplusTriggerPrice").toString(), QStringLiteral("125"));
  EXPECT_EQ(body.value("newStopSurplusTriggerType").toString(), QStringLiteral("fill_price"));
  EXPECT_EQ(fieldsOf(BitgetOrderKind::FuturesPlan, id).value("stopLossTriggerPrice").toString(), QStringLiteral("80"));
}

TEST_F(BitgetFuturesModifyTest, TpslAndPresetChangesSendOnlyWhatTheyCarry) {
  const QString tpsl = place(BitgetOrderKind::FuturesPlan, {{"planType", "loss_plan"}, {"triggerPrice", "90"}})->orderId;
  ASSERT_TRUE(run(adapter.modifyFuturesTpslOrder(account, Target{"BTCUSDT", "", "", tpsl, ""}, 88, "", 0, "abc")).success);
  const QJsonObject body = lastBody(kModifyTpsl);
  EXPECT_FALSE(body.contains(QStringLiteral("size")));
  EXPECT_FALSE(body.contains(QStringLiteral("executePrice")));
  EXPECT_EQ(body.value("triggerPrice").toString(), QStringLiteral("88"));
  EXPECT_EQ(run(adapter.modifyFuturesTpslOrder(account, Target{"BTCUSDT", "", "", tpsl, ""}, 0, "", 0, "")).message,
            tr(QStringLiteral("bitget_tpsl_trigger_invalid")));

  const QString limit = place(BitgetOrderKind::Futures, {{"price", "100"}})->orderId;
  ASSERT_TRUE(run(adapter.modifyFuturesOpenOrderPresetTpSl(account, Target{"BTCUSDT", "", "", limit, ""}, 0, 95.55)).success);
  EXPECT_EQ(lastBody(kModify).value("newPresetStopSurplusPrice").toString(), QStringLiteral("0"));
  EXPECT_EQ(lastBody(kModify).value("newPresetStopLossPrice").toString(), QStringLiteral("95.5"));
}

}  // namespace
}  // namespace kw
