#include "exchanges/bitget/futures/bitget_futures_cancel.h"

#include "common/i18n/translation.h"
#include "exchanges/bitget/bitget_order_test.h"
#include "exchanges/bitget/futures/bitget_futures_adapter.h"
#include "foundation/json_reader.h"
#include "services/transport/web_socket_service.h"

#include <gtest/gtest.h>

// Futures and plan cancels through the adapter against the imitation's book.
namespace kw {
namespace {

using test::BitgetOrderKind;
using test::HttpAnswer;

const QString kCancel = QStringLiteral("/api/v2/mix/order/cancel-order");
const QString kCancelPlan = QStringLiteral("/api/v2/mix/order/cancel-plan-order");

Value jsonValue(const QString& text) { return json::parseText(text).value; }

class BitgetFuturesCancelTest : public test::BitgetOrderTest {
 protected:
  Value cancel(const QString& row) { return run(adapter.cancelOrderByContext(account, jsonValue(row), *service)); }
  test::BitgetOrder* place(BitgetOrderKind kind, const char* planType, const char* clientOid) {
    QJsonObject fields{{"symbol", "BTCUSDT"}, {"productType", "USDT-FUTURES"}, {"clientOid", clientOid}};
    if (planType) fields.insert(QStringLiteral("planType"), QLatin1String(planType));
    return book().place(kKey, kind, fields, imitation.serverTime());
  }
  QString state(BitgetOrderKind kind, const char* clientOid) {
    return book().find(kKey, kind, {}, QLatin1String(clientOid))->state;
  }
  QStringList planTypesSent() const {
    QStringList out;
    for (const auto& call : imitation.signedCalls()) {
      if (call.path == kCancelPlan) out << QJsonDocument::fromJson(call.body).object().value("planType").toString();
    }
    return out;
  }

  WebSocketService ws{WebSocketProxyHooks{}};
  BitgetFuturesAdapter adapter{ws, [](const QString&, const QString&) { return std::nullopt; }};
};

TEST_F(BitgetFuturesCancelTest, ANormalOrderIsCancelledByItsIdAndRefusalsKeepTheExchangesText) {
  const QString id = place(BitgetOrderKind::Futures, nullptr, "n1")->orderId;
  const Value done = cancel(QStringLiteral(R"({"symbol":"BTCUSDT","orderId":"%1","clientOrderId":"n1"})").arg(id));
  EXPECT_TRUE(done.value(QStringLiteral("success")).toBool());
  EXPECT_EQ(done.value(QStringLiteral("orderId")).toString(), id);
  EXPECT_EQ(lastBody(kCancel), (QJsonObject{{"symbol", "BTCUSDT"}, {"productType", "USDT-FUTURES"},
                                            {"marginCoin", "USDT"}, {"orderId", id}}));
  EXPECT_EQ(state(BitgetOrderKind::Futures, "n1"), QStringLiteral("canceled"));

  // Cancelled already: "does not exist", and the order's own state says cancelled.
  const Value again = cancel(QStringLiteral(R"({"symbol":"BTCUSDT","orderId":"%1"})").arg(id));
  EXPECT_TRUE(again.value(QStringLiteral("success")).toBool());
  EXPECT_TRUE(again.value(QStringLiteral("cancelSettled")).toBool());
  // No such order: the refusal keeps the exchange's text.
  const Value unknown = cancel(QStringLiteral(R"({"symbol":"BTCUSDT","orderId":"999"})"));
  EXPECT_FALSE(unknown.value(QStringLiteral("success")).toBool());
  EXPECT_EQ(unknown.value(QStringLiteral("message")).toString(), tr(QStringLiteral("bitget_error"), {{QStringLiteral("detail"), QStringLiteral("40768 Order does not exist")}}));

  // A coin-margined row without a margin coin sends none; a row without ids sends nothing.
  cancel(QStringLiteral(R"({"symbol":"BTCUSD","clientOrderId":"x"})"));
  EXPECT_FALSE(lastBody(kCancel).contains(QStringLiteral("marginCoin")));
  const qsizetype calls = imitation.signedCalls().size();
  const Value nothing = cancel(QStringLiteral(R"({"symbol":"BTCUSDT"})"));
  EXPECT_TRUE(nothing.isMap() && nothing.size() == 0);
  EXPECT_EQ(imitation.signedCalls().size(), calls);
}

TEST_F(BitgetFuturesCancelTest, TransportFailuresAnswerAFailureInsteadOfRaising) {
  // Nothing found by the look-up: unconfirmed, not resent.
  const QString network = tr(QStringLiteral("bitget_cancel_unconfirmed"), {{QStringLiteral("clientOrderId"), QStringLiteral("1")}});
  for (const HttpAnswer& fault : {HttpAnswer::dropped(), HttpAnswer::of(503), HttpAnswer::malformed()}) {
    imitation.failNext(kCancel, fault, 8);
    const Value answer = cancel(QStringLiteral(R"({"symbol":"BTCUSDT","orderId":"1"})"));
    EXPECT_FALSE(answer.value(QStringLiteral("success")).toBool());
    EXPECT_EQ(answer.value(QStringLiteral("message")).toString(), network);
    imitation.failNext(kCancel, fault, 0);
  }
}

TEST_F(BitgetFuturesCancelTest, APlanOrderIsTriedUnderItsPlanTypesUntilOneTakesIt) {
  place(BitgetOrderKind::FuturesPlan, "pos_profit", "p1");
  Value answer = cancel(QStringLiteral(R"({"symbol":"BTCUSDT","clientOrderId":"p1","isAlgo":true,"planType":"profit_plan"})"));
  EXPECT_TRUE(answer.value(QStringLiteral("success")).toBool());
  EXPECT_EQ(planTypesSent(), (QStringList{"profit_plan", "profit_loss"}));
  EXPECT_EQ(state(BitgetOrderKind::FuturesPlan, "p1"), QStringLiteral("cancelled"));

  // Without a plan type the pending lists tell it.
  place(BitgetOrderKind::FuturesPlan, "normal_plan", "p2");
  answer = cancel(QStringLiteral(R"({"symbol":"BTCUSDT","clientOrderId":"p2","isPlan":true})"));
  EXPECT_TRUE(answer.value(QStringLiteral("success")).toBool());
  EXPECT_EQ(planTypesSent().mid(2), (QStringList{"normal_plan"}));

  // Not held under any: the last failure's text.
  answer = cancel(QStringLiteral(R"({"symbol":"BTCUSDT","orderId":"42","isPlan":true,"planType":"normal_plan"})"));
  EXPECT_FALSE(answer.value(QStringLiteral("success")).toBool());
  EXPECT_EQ(answer.value(QStringLiteral("message")).toString(), QStringLiteral("43025 Plan order does not exist"));
}

TEST_F(BitgetFuturesCancelTest, AStrictPlanCancelFailsWhileTheOrderIsStillPending) {
  place(BitgetOrderKind::FuturesPlan, "normal_plan", "s1");
  const QString row =
      QStringLiteral(R"({"symbol":"BTCUSDT","clientOrderId":"s1","isPlan":true,"planType":"normal_plan","strictPlanCancelVerify":true})");
  imitation.keepCancelledPlansPending();
  const qint64 before = time.nowMs();
  Value answer = cancel(row);
  EXPECT_FALSE(answer.value(QStringLiteral("success")).toBool());
  EXPECT_EQ(answer.value(QStringLiteral("message")).toString(), tr(QStringLiteral("bitget_plan_cancel_still_pending")));
  EXPECT_GE(time.nowMs() - before, 19 * 400);
  EXPECT_EQ(state(BitgetOrderKind::FuturesPlan, "s1"), QStringLiteral("live"));

  answer = cancel(row);
  EXPECT_TRUE(answer.value(QStringLiteral("success")).toBool());
  EXPECT_EQ(state(BitgetOrderKind::FuturesPlan, "s1"), QStringLiteral("cancelled"));
}

TEST(BitgetCancelPlanTypes, CandidatesAndFailures) {
  struct Case {
    const char* detected;
    const char* requested;
    QStringList candidates;
  };
  const Case cases[] = {
      {"", "profit_plan", {"profit_plan", "profit_loss", ""}},
      {"pos_loss", "", {"pos_loss", "profit_loss", ""}},
      {"", "", {"profit_loss", "profit_plan", "loss_plan", "pos_profit", "pos_loss", "normal_plan", "moving_plan", ""}},
      {"profit_loss", "normal_plan", {"profit_loss", "normal_plan", "profit_plan", "loss_plan", "pos_profit", "pos_loss", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bitget::buildCancelPlanTypeCandidates(QLatin1String(c.detected), QLatin1String(c.requested)), c.candidates)
        << c.detected << "/" << c.requested;
  }
  EXPECT_EQ(bitget::buildVerifyPlanTypeCandidates(QStringLiteral("pos_loss")), (QStringList{"profit_loss", "normal_plan"}));
  EXPECT_EQ(bitget::cancelFailureMessage(jsonValue(R"({"failureList":[{"errorCode":"40768","errorMsg":"gone"}]})")),
            QStringLiteral("40768 gone"));
  EXPECT_EQ(bitget::cancelFailureMessage(jsonValue(R"({"failureList":[],"successList":[{}]})")), std::nullopt);
  EXPECT_EQ(bitget::cancelFailureMessageFromList(jsonValue(R"([{"code":"00000"},{"success":false}])")),
            tr(QStringLiteral("bitget_cancel_failed")));
}

}  // namespace
}  // namespace kw
