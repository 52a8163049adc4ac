#include "exchanges/bitget/spot/bitget_spot_adapter.h"

#include "common/i18n/translation.h"
#include "exchanges/bitget/bitget_order_test.h"
#include "exchanges/okx/okx_service.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::BitgetOrderKind;
using test::HttpAnswer;

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

const QString kCancel = QStringLiteral("/api/v2/spot/trade/cancel-order");
const QString kCancelPlan = QStringLiteral("/api/v2/spot/trade/cancel-plan-order");
const QString kReplace = QStringLiteral("/api/v2/spot/trade/cancel-replace-order");

class BitgetSpotCancelTest : public test::BitgetOrderTest {
 protected:
  void SetUp() override {
    BitgetOrderTest::SetUp();
    adapter = std::make_unique<BitgetSpotAdapter>([](const QString&) {
      return std::optional<Value>(jsonValue(R"({"extra":{"volumePlace":"4","pricePlace":"2"}})"));
    });
  }
  void TearDown() override {
    adapter.reset();
    BitgetOrderTest::TearDown();
  }
  // A resting limit order of the key: its orderId.
  QString rest(BitgetOrderKind kind = BitgetOrderKind::Spot, const QString& clientOid = QStringLiteral("c-1")) {
    return book()
        .place(kKey, kind,
               QJsonObject{{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                           {QStringLiteral("orderType"), QStringLiteral("limit")},
                           {QStringLiteral("price"), QStringLiteral("60000")},
                           {QStringLiteral("size"), QStringLiteral("0.01")},
                           {QStringLiteral("clientOid"), clientOid}},
               imitation.serverTime())
        ->orderId;
  }
  Value cancel(Value row) { return run(adapter->cancelOrderByContext(account, std::move(row), *service)); }

  std::unique_ptr<BitgetSpotAdapter> adapter;
};

TEST_F(BitgetSpotCancelTest, RowsGoToTheirCancelPathWithTheirIdentity) {
  struct Case {
    const char* row;  // "%1" stands for the resting order's id, "%2" for its clientOid
    BitgetOrderKind kind;
    const char* path;
    const char* body;
  };
  const Case cases[] = {
      {R"({"symbol":"BTCUSDT","orderId":"%1","clientOrderId":"%2"})", BitgetOrderKind::Spot, "cancel-order",
       R"({"symbol":"BTCUSDT","orderId":"%1"})"},
      {R"({"symbol":"BTCUSDT","clientOrderId":"%2"})", BitgetOrderKind::Spot, "cancel-order",
       R"({"symbol":"BTCUSDT","clientOid":"%2"})"},
      {R"({"symbol":"BTCUSDT","orderId":"%1","isPlan":true})", BitgetOrderKind::SpotPlan, "cancel-plan-order",
       R"({"symbol":"BTCUSDT","orderId":"%1"})"},
      {R"({"symbol":"BTCUSDT","orderId":"%1","planType":"NORMAL_PLAN"})", BitgetOrderKind::SpotPlan,
       "cancel-plan-order", R"({"symbol":"BTCUSDT","orderId":"%1","planType":"normal_plan"})"},
      {R"({"symbol":"BTCUSDT","orderId":"%1","stopPrice":12.5})", BitgetOrderKind::SpotPlan, "cancel-plan-order",
       R"({"symbol":"BTCUSDT","orderId":"%1"})"},
      {R"({"symbol":"BTCUSDT","orderId":"%1","triggerPrice":0,"stopPrice":12.5})", BitgetOrderKind::Spot,
       "cancel-order", R"({"symbol":"BTCUSDT","orderId":"%1"})"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString clientOid = QStringLiteral("c-%1").arg(++n);
    const QString id = rest(c.kind, clientOid);
    const Value answer = cancel(jsonValue(QString::fromLatin1(c.row).replace(QStringLiteral("%1"), id).replace(QStringLiteral("%2"), clientOid).toUtf8().constData()));
    EXPECT_TRUE(answer.value(QStringLiteral("success")).toBool()) << c.row << json::writeText(answer).toStdString();
    const QString path = QStringLiteral("/api/v2/spot/trade/") + QString::fromLatin1(c.path);
    EXPECT_EQ(lastBody(path), QJsonDocument::fromJson(QString::fromLatin1(c.body).replace(QStringLiteral("%1"), id).replace(QStringLiteral("%2"), clientOid).toUtf8()).object())
        << c.row;
  }
}

TEST_F(BitgetSpotCancelTest, RefusalsAndBadRows) {
  const Value unknown = cancel(jsonValue(R"({"symbol":"BTCUSDT","orderId":"404"})"));
  EXPECT_FALSE(unknown.value(QStringLiteral("success")).toBool());
  EXPECT_EQ(unknown.value(QStringLiteral("message")).toString(), tr(QStringLiteral("bitget_error"), {{QStringLiteral("detail"), QStringLiteral("43001 The order does not exist")}}));
  EXPECT_EQ(cancel(jsonValue(R"({"orderId":"1"})")).value(QStringLiteral("message")).toString(),
            tr(QStringLiteral("missing_trading_pair")));
  EXPECT_EQ(cancel(jsonValue(R"({"symbol":"BTCUSDT"})")).value(QStringLiteral("message")).toString(),
            tr(QStringLiteral("missing_order_identifier")));
  EXPECT_EQ(verifiedCalls(kCancel), 1);
  OkxService other;
  const Value mismatch = run(adapter->cancelOrderByContext(account, jsonValue(R"({"symbol":"BTCUSDT"})"), other));
  EXPECT_EQ(mismatch.value(QStringLiteral("message")).toString(), tr(QStringLiteral("bitget_service_mismatch")));
}

TEST_F(BitgetSpotCancelTest, CancelReplacePlacesOneNewOrderWhateverTheAnswer) {
  struct Case {
    const char* label;
    std::function<void(test::BitgetImitation&)> fault;
    bool success;
  };
  const Case cases[] = {
      {"answered", [](test::BitgetImitation&) {}, true},
      {"answer dropped", [](test::BitgetImitation& b) { b.orders().failAfterHandling(kReplace, HttpAnswer::dropped(), 3); },
       true},
  };
  for (const Case& c : cases) {
    const QString oldId = rest(BitgetOrderKind::Spot, QString::fromLatin1(c.label));
    const int before = count(BitgetOrderKind::Spot);
    c.fault(imitation);
    BitgetSpotAdapter::CancelReplace replace;
    replace.symbol = QStringLiteral(" btcusdt ");
    replace.orderId = oldId;
    replace.clientOrderId = QString::fromLatin1(c.label);
    replace.price = 61000.129;
    replace.quantity = 0.02;
    replace.priceScaleHint = 1;
    replace.takeProfit = 65000;
    const OrderResult result = run(adapter->cancelReplaceSpotOpenOrderPresetTpSl(account, replace));
    EXPECT_EQ(result.success, c.success) << c.label << " " << result.message.value_or(QString()).toStdString();
    EXPECT_EQ(count(BitgetOrderKind::Spot) - before, 1) << c.label;
    const QJsonObject sent = lastBody(kReplace);
    EXPECT_EQ(sent.value(QStringLiteral("price")).toString(), QStringLiteral("61000.12")) << c.label;
    EXPECT_FALSE(sent.contains(QStringLiteral("clientOid"))) << c.label;
    EXPECT_EQ(sent.value(QStringLiteral("presetTakeProfitPrice")).toString(), QStringLiteral("65000")) << c.label;
    const test::BitgetOrder* replacement =
        book().find(kKey, BitgetOrderKind::Spot, {}, sent.value(QStringLiteral("newClientOid")).toString());
    ASSERT_TRUE(replacement) << c.label;
    EXPECT_EQ(replacement->state, QStringLiteral("live"));
    EXPECT_EQ(book().find(kKey, BitgetOrderKind::Spot, oldId, {})->state, QStringLiteral("cancelled"));
  }
  EXPECT_EQ(book().openCount(kKey, BitgetOrderKind::Spot), 2);
}

TEST_F(BitgetSpotCancelTest, AReplaceTheExchangeReportsFailedCarriesTheNewValues) {
  BitgetSpotAdapter::CancelReplace replace;
  replace.symbol = QStringLiteral("BTCUSDT");
  replace.orderId = QStringLiteral("404");
  replace.price = 61000;
  replace.quantity = 0.02;
  const OrderResult failed = run(adapter->cancelReplaceSpotOpenOrderPresetTpSl(account, replace));
  EXPECT_FALSE(failed.success);
  EXPECT_EQ(failed.message, tr(QStringLiteral("bitget_error"), {{QStringLiteral("detail"), QStringLiteral("The order does not exist")}}));
  EXPECT_EQ(failed.raw->value(QStringLiteral("__localNewSize")).toDouble(), 0.02);
  EXPECT_FALSE(failed.raw->value(QStringLiteral("__localNewClientOid")).toString().isEmpty());
  replace.price = 0;
  EXPECT_EQ(run(adapter->cancelReplaceSpotOpenOrderPresetTpSl(account, replace)).message,
            tr(QStringLiteral("bitget_spot_replace_price_size_invalid")));
  EXPECT_EQ(verifiedCalls(kReplace), 1);
}

// A cancel whose answer never came is settled by a look-up of the order:
// only an order the exchange shows cancelled counts as cancelled.
class BitgetSpotLostCancelTest : public BitgetSpotCancelTest {
 protected:
  Value cancelResting(const std::function<void(const QString& id)>& fault) {
    const QString id = rest(BitgetOrderKind::Spot, QStringLiteral("lost"));
    fault(id);
    return cancel(jsonValue(QStringLiteral(R"({"symbol":"BTCUSDT","orderId":"%1"})").arg(id).toUtf8().constData()));
  }
  QString stateOfRest() { return book().find(kKey, BitgetOrderKind::Spot, {}, QStringLiteral("lost"))->state; }
};

TEST_F(BitgetSpotLostCancelTest, CancelledWhileEveryAnswerWasLost) {
  const Value answer = cancelResting([&](const QString&) { book().failAfterHandling(kCancel, HttpAnswer::dropped(), 100); });
  EXPECT_TRUE(answer.value(QStringLiteral("success")).toBool()) << json::writeText(answer).toStdString();
  EXPECT_TRUE(answer.value(QStringLiteral("cancelSettled")).toBool());
  EXPECT_EQ(stateOfRest(), QStringLiteral("cancelled"));
}

TEST_F(BitgetSpotLostCancelTest, CancelledAndTheResendRefusedAsUnknown) {
  const Value answer = cancelResting([&](const QString&) { book().failAfterHandling(kCancel, HttpAnswer::dropped(), 1); });
  EXPECT_TRUE(answer.value(QStringLiteral("success")).toBool()) << json::writeText(answer).toStdString();
  EXPECT_EQ(stateOfRest(), QStringLiteral("cancelled"));
}

TEST_F(BitgetSpotLostCancelTest, NotCancelledOrFilledMeanwhileIsNoCancel) {
  const Value open = cancelResting([&](const QString&) { imitation.failNext(kCancel, HttpAnswer::dropped(), 100); });
  EXPECT_FALSE(open.value(QStringLiteral("success")).toBool());
  EXPECT_EQ(open.value(QStringLiteral("message")).toString(),
            tr(QStringLiteral("bitget_cancel_not_done"), {{QStringLiteral("orderId"), book().find(kKey, BitgetOrderKind::Spot, {}, QStringLiteral("lost"))->orderId}}));
  EXPECT_EQ(stateOfRest(), QStringLiteral("live"));
  book().find(kKey, BitgetOrderKind::Spot, {}, QStringLiteral("lost"))->state = QStringLiteral("filled");
  const Value filled = cancel(jsonValue(QStringLiteral(R"({"symbol":"BTCUSDT","clientOrderId":"lost"})").toUtf8().constData()));
  EXPECT_FALSE(filled.value(QStringLiteral("success")).toBool());
  EXPECT_EQ(filled.value(QStringLiteral("message")).toString(), tr(QStringLiteral("order_no_longer_open")));
}

}  // namespace
}  // namespace kw
