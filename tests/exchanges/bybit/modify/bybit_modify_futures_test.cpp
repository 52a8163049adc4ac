// Bybit futures moves on the imitation: a dragged take profit or stop loss
// cancels the order and, once Bybit shows it ended, places it again with
// the new pair; a dragged price takes the shared cancel and resubmit with
// the attached legs kept. After every move the book holds one order.
#include "exchanges/bybit/modify/bybit_modify_fixture.h"

#include <functional>

namespace kw::test {
namespace {

class BybitFuturesMoveTest : public BybitTradeLineTest {
 protected:
  QList<QJsonObject> created() const { return opArgs("order.create"); }
};

TEST_F(BybitFuturesMoveTest, ALegMovePlacesTheOrderAgainWithTheSameTermsAndTheNewPair) {
  const struct {
    const char* name;
    QJsonObject book;  // what the exchange holds beyond a buy limit of 0.01 at 60000
    std::initializer_list<std::pair<QString, Value>> row;
    bool isTakeProfit;
    double drag;
    const char* orderType;
    const char* price;
    const char* trigger;
    const char* takeProfit;
    const char* stopLoss;
  } cases[] = {
      // A lone stop loss is a leg of the plain order, never its trigger.
      {"a limit order with a stop loss only: its stop loss moves",
       {{"stopLoss", "55000"}},
       {{"stopLossPrice", 55000}},
       false, 54000, "Limit", "60000", "", "", "54000"},
      {"a take profit added beside the stop loss",
       {{"stopLoss", "55000"}},
       {{"stopLossPrice", 55000}, {"takeProfitPrice", 0}},
       true, 65000, "Limit", "60000", "", "65000", "55000"},
      {"a market stop order keeps its trigger and takes no price",
       {{"orderType", "Market"}, {"price", "0"}, {"triggerPrice", "61000"}, {"triggerDirection", 1}},
       {{"type", "MARKET"}, {"price", 0}, {"triggerPrice", "61000"}, {"isPlan", true}, {"triggerDirection", 1},
        {"currentPrice", 60500}},
       true, 66000, "Market", "", "61000", "66000", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString linkId = QStringLiteral("f-%1").arg(++n);
    const QJsonObject order = placeFutures(linkId, c.book);
    Value row = rowOf(order, c.row);
    row.insert(QStringLiteral("productType"), QStringLiteral("USDT"));
    list(true).assign({row});
    const qsizetype placedBefore = created().size();

    const OrderResult result = moveTpSl(true, c.isTakeProfit, row, c.drag);
    ASSERT_TRUE(result.success) << messageOf(result).toStdString();
    EXPECT_EQ(stateOf(linkId), u"Cancelled");
    ASSERT_EQ(created().size(), placedBefore + 1);
    const QJsonObject sent = created().back();
    EXPECT_EQ(sent.value("orderType").toString(), QLatin1String(c.orderType));
    EXPECT_EQ(sent.value("price").toString(), QLatin1String(c.price));
    EXPECT_EQ(sent.value("triggerPrice").toString(), QLatin1String(c.trigger));
    EXPECT_EQ(sent.value("takeProfit").toString(), QLatin1String(c.takeProfit));
    EXPECT_EQ(sent.value("stopLoss").toString(), QLatin1String(c.stopLoss));
    EXPECT_EQ(sent.value("qty").toString(), u"0.01");
    EXPECT_EQ(working("linear"), 1);

    // The list shows the new order with the new pair at once.
    const QString newId = trade.orderByLinkId(kKey, sent.value("orderLinkId").toString())->value("orderId").toString();
    const std::optional<Value> shown = listed(true, newId);
    ASSERT_TRUE(shown);
    EXPECT_DOUBLE_EQ(number(*shown, "takeProfitPrice"), QString::fromLatin1(c.takeProfit).toDouble());
    EXPECT_DOUBLE_EQ(number(*shown, "stopLossPrice"), QString::fromLatin1(c.stopLoss).toDouble());
    EXPECT_FALSE(listed(true, order.value("orderId").toString()));
    settle([] { return false; }, 50);
    for (const QString& id : workingLinkIds("linear")) {
      trade.cancel(kKey, {{"category", "linear"}, {"symbol", "BTCUSDT"}, {"orderLinkId", id}});
    }
  }
}

TEST_F(BybitFuturesMoveTest, ChecksAndFaultsNeverLeaveTwoOrdersAndARemovedOrderIsSaid) {
  enum class Ends { refusedBeforeCancel, cancelFailed, moved, cancelledNotReplaced };
  const struct {
    const char* name;
    std::initializer_list<std::pair<QString, Value>> row;
    std::function<void(BybitTradeImitation&, const QString& linkId)> fault;
    Ends ends;
    const char* code;     // empty: not checked
    const char* message;  // a part of the failure's text
  } cases[] = {
      {"no quantity", {{"qty", 0}}, {}, Ends::refusedBeforeCancel, "bybit-open-order-tpsl-qty-invalid", ""},
      {"a conditional order without its trigger", {{"isPlan", true}}, {}, Ends::refusedBeforeCancel,
       "bybit-open-order-tpsl-trigger-missing", ""},
      // The symbol takes at least 0.001: the size is weighed by Bybit's
      // rules before the cancel, never refused after it.
      {"a size below the symbol's minimum", {{"qty", "0.0004"}}, {}, Ends::refusedBeforeCancel, "",
       "Quantity precision"},
      {"the cancel refused", {},
       [](BybitTradeImitation& t, const QString&) {
         t.faultNextOp(QStringLiteral("order.cancel"), BybitTradeFault::refuse, 1, 110001,
                             QStringLiteral("order not exists or too late to cancel"));
       },
       Ends::cancelFailed, "cancel-failed", "order not exists or too late to cancel"},
      {"filled meanwhile", {},
       [](BybitTradeImitation& t, const QString& linkId) { t.fillByLinkId(kKey, linkId); },
       Ends::cancelFailed, "cancel-failed", ""},
      {"the cancel's answer dropped after Bybit did it", {},
       [](BybitTradeImitation& t, const QString&) {
         t.faultNextOp(QStringLiteral("order.cancel"), BybitTradeFault::withholdReply);
       },
       Ends::moved, "", ""},
      {"the new order refused after the cancel", {},
       [](BybitTradeImitation& t, const QString&) {
         t.faultNextOp(QStringLiteral("order.create"), BybitTradeFault::refuse, 1, 110007,
                             QStringLiteral("ab not enough for new order"));
       },
       Ends::cancelledNotReplaced, "",
       "The order and its take profit / stop loss were cancelled but could not be placed again: "},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString& id : workingLinkIds("linear")) {
      trade.cancel(kKey, {{"category", "linear"}, {"symbol", "BTCUSDT"}, {"orderLinkId", id}});
    }
    const QString linkId = QStringLiteral("g-%1").arg(++n);
    const QJsonObject order = placeFutures(linkId, {{"stopLoss", "55000"}});
    Value row = rowOf(order, {{"stopLossPrice", 55000}, {"productType", "USDT"}});
    for (const auto& [key, value] : c.row) row.insert(key, value);
    list(true).assign({row});
    const qsizetype cancelsBefore = opArgs("order.cancel").size();
    const qsizetype placedBefore = created().size();
    if (c.fault) c.fault(trade, linkId);

    const OrderResult result = moveTpSl(true, false, row, 54000);
    const qsizetype placed = created().size() - placedBefore;
    EXPECT_EQ(result.success, c.ends == Ends::moved) << messageOf(result).toStdString();
    if (*c.code) {
      EXPECT_EQ(result.requestId, QString::fromLatin1(c.code));
    }
    if (*c.message) {
      EXPECT_NE(messageOf(result).indexOf(QString::fromUtf8(c.message)), -1) << messageOf(result).toStdString();
    }
    switch (c.ends) {
      case Ends::refusedBeforeCancel:
        EXPECT_EQ(opArgs("order.cancel").size(), cancelsBefore);
        EXPECT_EQ(placed, 0);
        EXPECT_EQ(stateOf(linkId), u"New");
        break;
      case Ends::cancelFailed:
        EXPECT_EQ(placed, 0);
        break;
      case Ends::moved:
        EXPECT_EQ(placed, 1);
        EXPECT_EQ(working("linear"), 1);
        break;
      case Ends::cancelledNotReplaced:
        EXPECT_EQ(placed, 1);
        EXPECT_EQ(working("linear"), 0);
        break;
    }
    EXPECT_LE(working("linear"), 1) << "never two orders for one move";
    settle([] { return false; }, 50);
  }
}

TEST_F(BybitFuturesMoveTest, APriceMoveIsCancelledAndPlacedAgainWithItsLegsKept) {
  const QJsonObject order = placeFutures(QStringLiteral("p-1"), {{"takeProfit", "65000"}, {"stopLoss", "55000"}});
  const Value row = rowOf(order, {{"takeProfitPrice", 65000}, {"stopLossPrice", 55000}, {"productType", "USDT"}});
  list(true).assign({row});

  const OrderResult result = moveLimit(true, row, 59000);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  EXPECT_TRUE(restBodies("/v5/order/amend").isEmpty());
  EXPECT_EQ(stateOf(QStringLiteral("p-1")), u"Cancelled");
  ASSERT_EQ(created().size(), 1);
  const QJsonObject sent = created().back();
  EXPECT_EQ(sent.value("price").toString(), u"59000");
  EXPECT_EQ(sent.value("takeProfit").toString(), u"65000");
  EXPECT_EQ(sent.value("stopLoss").toString(), u"55000");
  EXPECT_EQ(working("linear"), 1);
}

}  // namespace
}  // namespace kw::test
