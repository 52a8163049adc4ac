#include "common/i18n/translation.h"
#include "exchanges/bitget/modify/bitget_modify_fixture.h"

#include <gtest/gtest.h>

// Price moves of Bitget orders through the trade-line gateway: futures
// limit orders by "modify-order", plan orders by "modify-plan-order", spot
// limit orders by "cancel-replace-order", each on the imitation's book and
// in the lists at once.
namespace kw {
namespace {

using test::BitgetOrderKind;
using test::HttpAnswer;
using test::kBitgetMoveAccount;

class TradeLineBitgetFastTest : public test::TradeLineBitgetTest {
 protected:
  // A resting futures limit buy of 0.5 at 100 with a preset TP of 120, as
  // the lists show it.
  Value restFuturesLimit(QJsonObject extra = {}) {
    QJsonObject fields{{"productType", kFuturesProduct}, {"marginCoin", "USDT"}, {"marginMode", "crossed"},
                       {"side", "buy"}, {"orderType", "limit"}, {"price", "100"}, {"size", "0.5"},
                       {"clientOid", "kw-limit-1"}, {"presetStopSurplusPrice", "120"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) fields.insert(it.key(), it.value());
    const QString id = rest(BitgetOrderKind::Futures, fields);
    refresh(true);
    return rowOf(true, id);
  }
  // A resting spot limit buy of 0.01 at 60000.5 with a TP of 65000 and an SL
  // of 55000, as the lists show it.
  Value restSpotLimit() {
    const QString id = rest(BitgetOrderKind::Spot, {{"orderType", "limit"}, {"side", "buy"}, {"force", "gtc"},
                                                    {"price", "60000.5"}, {"size", "0.01"}, {"clientOid", "kw-spot-1"},
                                                    {"presetTakeProfitPrice", "65000"}, {"presetStopLossPrice", "55000"}});
    refresh(false);
    return rowOf(false, id);
  }
};

TEST_F(TradeLineBitgetFastTest, AFuturesLimitOrderMovesByModifyOrderWithItsPresetTakeProfit) {
  const Value row = restFuturesLimit();
  const QString oldId = OrderRows::text(row.value(QStringLiteral("orderId")));
  const OrderResult result = moveLimit(true, row, 101.27);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  EXPECT_EQ(result.platform, QStringLiteral("Bitget"));
  const QJsonObject body = lastBody(kModify);
  EXPECT_EQ(body.value("orderId").toString(), oldId);
  EXPECT_EQ(body.value("productType").toString(), kFuturesProduct);
  EXPECT_EQ(body.value("marginCoin").toString(), QStringLiteral("USDT"));
  EXPECT_EQ(body.value("newPrice").toString(), QStringLiteral("101.2"));
  EXPECT_EQ(body.value("newSize").toString(), QStringLiteral("0.5"));
  EXPECT_EQ(body.value("newPresetStopSurplusPrice").toString(), QStringLiteral("120"));
  EXPECT_FALSE(body.contains(QStringLiteral("newPresetStopLossPrice")));
  const QString newOid = body.value("newClientOid").toString();
  EXPECT_TRUE(newOid.startsWith(QStringLiteral("jv_mod_")));
  EXPECT_DOUBLE_EQ(numberOf(*result.raw, "__localNewPrice"), 101.2);

  // At once: the old row gone, the new one waiting under the new client id.
  EXPECT_TRUE(rowsWhere(true, "orderId", oldId).isEmpty());
  const QList<Value> shown = rowsWhere(true, "clientOrderId", newOid);
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(OrderRows::text(shown[0].value(QStringLiteral("orderId"))), QString());
  EXPECT_DOUBLE_EQ(numberOf(shown[0], "price"), 101.2);
  EXPECT_DOUBLE_EQ(numberOf(shown[0], "takeProfitPrice"), 120);
  EXPECT_EQ(OrderRows::text(shown[0].value(QStringLiteral("status"))), QStringLiteral("SUBMITTED"));
  EXPECT_TRUE(shown[0].value(QStringLiteral("__localOptimisticAmend")).toBool());

  // One order on the exchange, and the exchange's row replaces the local one.
  EXPECT_EQ(openOnExchange(BitgetOrderKind::Futures), 1);
  refreshAfterMergeWindow(true);
  const QList<Value> listed = rowsWhere(true, "clientOrderId", newOid);
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(openOrders(true).size(), 1u);
  EXPECT_FALSE(OrderRows::text(listed[0].value(QStringLiteral("orderId"))).isEmpty());
  EXPECT_DOUBLE_EQ(numberOf(listed[0], "price"), 101.2);
}

TEST_F(TradeLineBitgetFastTest, AFuturesModifyWhoseAnswerWentWrongIsSettledNeverSentTwice) {
  const struct {
    const char* name;
    std::function<void(test::BitgetImitation&, const QString& orderId)> fault;
    bool moved;  // the exchange holds the new order, and the move says so
  } cases[] = {
      {"refused", [](test::BitgetImitation& b, const QString& id) { b.fill(test::kBitgetMoveKey, BitgetOrderKind::Futures, id); },
       false},
      {"answer lost, done",
       [](test::BitgetImitation& b, const QString&) {
         b.orders().failAfterHandling(QStringLiteral("/api/v2/mix/order/modify-order"), HttpAnswer::dropped());
       },
       true},
      // The transport's resend of a change that went through is refused.
      {"answer lost, done, resend refused",
       [](test::BitgetImitation& b, const QString&) {
         b.orders().failAfterHandling(QStringLiteral("/api/v2/mix/order/modify-order"), HttpAnswer::dropped(), 1);
       },
       true},
      // Every attempt the transport makes is lost (the last case: the
      // fault outlives it).
      {"answer lost, not done",
       [](test::BitgetImitation& b, const QString&) {
         b.failNext(QStringLiteral("/api/v2/mix/order/modify-order"), HttpAnswer::dropped(), 100);
       },
       false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Value row = restFuturesLimit({{"clientOid", QStringLiteral("kw-fault-%1").arg(++n)}});
    const QString id = OrderRows::text(row.value(QStringLiteral("orderId")));
    const int before = book().count(test::kBitgetMoveKey, BitgetOrderKind::Futures);
    c.fault(imitation, id);
    const OrderResult result = moveLimit(true, row, 99);
    EXPECT_EQ(result.success, c.moved) << messageOf(result).toStdString();
    EXPECT_EQ(book().count(test::kBitgetMoveKey, BitgetOrderKind::Futures), before + (c.moved ? 1 : 0));
    // Never sent again by the move itself (the transport may resend once).
    EXPECT_LE(callsTo(kModify), 2 * n);
    if (c.moved) {
      EXPECT_TRUE(rowsWhere(true, "orderId", id).isEmpty());
      EXPECT_EQ(openOnExchange(BitgetOrderKind::Futures), 1);
    } else {
      EXPECT_EQ(rowsWhere(true, "orderId", id).size(), 1);
      EXPECT_LE(openOnExchange(BitgetOrderKind::Futures), 1);
    }
    // An empty book for the next case.
    for (const test::BitgetOrder& order : book().orders(test::kBitgetMoveKey, BitgetOrderKind::Futures)) {
      imitation.fill(test::kBitgetMoveKey, BitgetOrderKind::Futures, order.orderId);
    }
    refreshAfterMergeWindow(true);
  }
}

TEST_F(TradeLineBitgetFastTest, AFuturesPlanOrderMovesItsTriggerByModifyPlanOrder) {
  const struct {
    const char* name;
    const char* type;     // the row's kind
    QJsonObject fields;   // over the plan order's own
    const char* newPrice; // "" when none is sent
    const char* planType;
    const char* triggerType;
  } cases[] = {
      {"a stop-limit keeps its limit", "STOP", {{"orderType", "limit"}, {"price", "95"}, {"triggerType", "mark_price"}}, "95",
       "normal_plan", "mark_price"},
      {"a stop-market sends no price", "STOP_MARKET", {{"orderType", "market"}}, "", "normal_plan", "fill_price"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject fields{{"productType", kFuturesProduct}, {"marginCoin", "USDT"}, {"marginMode", "crossed"},
                       {"planType", "normal_plan"}, {"side", "buy"}, {"size", "0.5"}, {"triggerPrice", "90"},
                       {"stopSurplusTriggerPrice", "130"}};
    for (auto it = c.fields.begin(); it != c.fields.end(); ++it) fields.insert(it.key(), it.value());
    const QString id = rest(BitgetOrderKind::FuturesPlan, fields);
    // A plan order's row as the futures list writes it.
    Value row = Value::object({{QStringLiteral("platform"), QStringLiteral("Bitget")},
                               {QStringLiteral("accountKey"), kBitgetMoveAccount},
                               {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                               {QStringLiteral("productType"), kFuturesProduct},
                               {QStringLiteral("marginCoin"), QStringLiteral("USDT")},
                               {QStringLiteral("orderId"), id},
                               {QStringLiteral("side"), QStringLiteral("BUY")},
                               {QStringLiteral("type"), QString::fromLatin1(c.type)},
                               {QStringLiteral("isPlan"), true},
                               {QStringLiteral("price"), c.fields.contains(QStringLiteral("price")) ? 95.0 : 0.0},
                               {QStringLiteral("triggerPrice"), 90},
                               {QStringLiteral("stopPrice"), 90},
                               {QStringLiteral("takeProfitPrice"), 130},
                               {QStringLiteral("qty"), 0.5}});
    if (c.fields.contains(QStringLiteral("triggerType"))) row.insert(QStringLiteral("triggerType"), QStringLiteral("mark_price"));
    service->wsUpsertOrderByAccount(service->futuresOpenOrders, kBitgetMoveAccount, row);
    const OrderResult result = moveLimit(true, row, 92.04);
    ASSERT_TRUE(result.success) << messageOf(result).toStdString();
    const QJsonObject body = lastBody(kModifyPlan);
    EXPECT_EQ(body.value("orderId").toString(), id);
    EXPECT_EQ(body.value("planType").toString(), QString::fromLatin1(c.planType));
    EXPECT_EQ(body.value("newTriggerPrice").toString(), QStringLiteral("92"));
    EXPECT_EQ(body.value("newTriggerType").toString(), QString::fromLatin1(c.triggerType));
    EXPECT_EQ(body.value("newPrice").toString(), QString::fromLatin1(c.newPrice));
    EXPECT_EQ(body.value("newStopSurplusTriggerPrice").toString(), QStringLiteral("130"));
    EXPECT_EQ(body.value("newSize").toString(), QStringLiteral("0.5"));
    const Value shown = rowOf(true, id);
    EXPECT_DOUBLE_EQ(numberOf(shown, "triggerPrice"), 92.04);
    EXPECT_DOUBLE_EQ(numberOf(shown, "takeProfitPrice"), 130);
    EXPECT_EQ(openOnExchange(BitgetOrderKind::FuturesPlan), 1);
    imitation.fill(test::kBitgetMoveKey, BitgetOrderKind::FuturesPlan, id);
    exchangeOrder(BitgetOrderKind::FuturesPlan, id)->state = QStringLiteral("cancelled");
    service->futuresOpenOrders.assign({});
  }
}

TEST_F(TradeLineBitgetFastTest, ASpotLimitOrderIsReplacedAtTheAlignedPriceWithItsLegs) {
  const Value row = restSpotLimit();
  const QString oldId = OrderRows::text(row.value(QStringLiteral("orderId")));
  const OrderResult result = moveLimit(false, row, 60100.004);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  const QJsonObject body = lastBody(kSpotReplace);
  EXPECT_EQ(body.value("orderId").toString(), oldId);
  EXPECT_EQ(body.value("price").toString(), QStringLiteral("60100.01"));
  EXPECT_EQ(body.value("size").toString(), QStringLiteral("0.01"));
  EXPECT_EQ(body.value("presetTakeProfitPrice").toString(), QStringLiteral("65000"));
  EXPECT_EQ(body.value("presetStopLossPrice").toString(), QStringLiteral("55000"));
  EXPECT_TRUE(body.value("newClientOid").toString().startsWith(QStringLiteral("jv_spot_mod_")));

  // The replacement in the old row's place, under the exchange's new ids.
  const QString newId = OrderRows::text(result.raw->value(QStringLiteral("data")).value(QStringLiteral("orderId")));
  ASSERT_FALSE(newId.isEmpty());
  EXPECT_TRUE(rowsWhere(false, "orderId", oldId).isEmpty());
  const Value shown = rowOf(false, newId);
  EXPECT_DOUBLE_EQ(numberOf(shown, "price"), 60100.01);
  EXPECT_DOUBLE_EQ(numberOf(shown, "takeProfitPrice"), 65000);
  EXPECT_DOUBLE_EQ(numberOf(shown, "stopLossPrice"), 55000);
  EXPECT_EQ(openOnExchange(BitgetOrderKind::Spot), 1);
  refreshAfterMergeWindow(false);
  EXPECT_EQ(openOrders(false).size(), 1u);
  EXPECT_DOUBLE_EQ(numberOf(rowOf(false, newId), "price"), 60100.01);
}

TEST_F(TradeLineBitgetFastTest, SpotMovesThatStopBeforeTheExchangeOrFailOnIt) {
  // A drag short of one step is refused and sends nothing.
  const Value row = restSpotLimit();
  const QString id = OrderRows::text(row.value(QStringLiteral("orderId")));
  const OrderResult unchanged = moveLimit(false, row, 60000.500004);
  EXPECT_EQ(unchanged.requestId, QStringLiteral("bitget-spot-price-unchanged-after-quantize"));
  EXPECT_EQ(messageOf(unchanged), tr(QStringLiteral("minimum_price_tick_not_reached_continue_dragging")));
  EXPECT_EQ(callsTo(kSpotReplace), 0);

  // The exchange's refusal comes back as it is, nothing new is placed, and
  // the list shows what the exchange holds.
  imitation.fill(test::kBitgetMoveKey, BitgetOrderKind::Spot, id);
  const OrderResult refused = moveLimit(false, row, 60100);
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(messageOf(refused), tr(QStringLiteral("bitget_error"), {{QStringLiteral("detail"), QStringLiteral("The order does not exist")}}));
  EXPECT_EQ(book().count(test::kBitgetMoveKey, BitgetOrderKind::Spot), 1);
  refresh(false);
  EXPECT_TRUE(rowsWhere(false, "orderId", id).isEmpty());

  // A spot plan order is cancelled and placed again at the new trigger.
  const QString plan = rest(BitgetOrderKind::SpotPlan, {{"orderType", "market"}, {"side", "buy"}, {"size", "0.01"},
                                                         {"triggerPrice", "59000"}, {"triggerType", "fill_price"},
                                                         {"clientOid", "kw-plan-1"}});
  refresh(false);
  const OrderResult moved = moveLimit(false, rowOf(false, plan), 59500);
  ASSERT_TRUE(moved.success) << messageOf(moved).toStdString();
  EXPECT_EQ(callsTo(kSpotReplace), 1);
  EXPECT_EQ(exchangeOrder(BitgetOrderKind::SpotPlan, plan)->state, QStringLiteral("cancelled"));
  EXPECT_EQ(openOnExchange(BitgetOrderKind::SpotPlan), 1);
}

}  // namespace
}  // namespace kw
