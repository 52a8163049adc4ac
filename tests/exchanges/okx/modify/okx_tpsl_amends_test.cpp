#include "exchanges/okx/modify/okx_tpsl_amends.h"

#include "common/i18n/translation.h"
#include "exchanges/okx/okx_rest_test.h"
#include "exchanges/okx/okx_service.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"

#include <gtest/gtest.h>

// The take-profit/stop-loss amends over REST: the bodies as tables, then
// the roads against the OKX imitation (answers in the form of OKX's Trade
// "Amend order" and Algo Trading "Amend algo order" pages).
namespace kw::okx {
namespace {

using test::HttpAnswer;

Value parsed(const char* text) { return json::parse(QByteArray(text)).value; }
std::string written(const Value& value) { return json::writeText(value).toStdString(); }

TEST(OkxTpSlAmendBodiesTest, SwapLegsGoToTheEntryThatCarriesThem) {
  const Value twoEntries = parsed(R"({"okxTickSz": "0.1", "attachAlgoOrds": [
      {"attachAlgoId": "a1", "tpTriggerPx": "70000", "tpOrdPx": "-1", "tpTriggerPxType": "mark", "sz": "2"},
      {"attachAlgoClOrdId": "c2", "slTriggerPx": "60000", "slOrdPx": "-1", "amendPxOnTriggerType": "1"}]})");
  const Value noTpEntry = parsed(R"({"tickSz": "0.1", "attachAlgoOrds": [{"attachAlgoId": "a1", "slTriggerPx": "1"}]})");
  struct Case {
    const char* name;
    Value order;
    std::optional<double> sl, tp;
    const char* legs;
  };
  const Case cases[] = {
      {"take-profit to the entry with a size", twoEntries, std::nullopt, 71000.37,
       R"([{"attachAlgoId":"a1","newTpOrdKind":"condition","newTpTriggerPx":"71000.3","newTpOrdPx":"-1","newTpTriggerPxType":"mark","sz":"2"}])"},
      {"stop-loss to the entry with its amend type", twoEntries, 59000, std::nullopt,
       R"([{"attachAlgoClOrdId":"c2","newSlTriggerPx":"59000","newSlOrdPx":"-1","newSlTriggerPxType":"last","amendPxOnTriggerType":"1"}])"},
      {"removal of the take-profit", twoEntries, std::nullopt, 0.0,
       R"([{"attachAlgoId":"a1","newTpOrdPx":"0","newTpTriggerPx":"0"}])"},
      {"no entry carries a take-profit: one combined argument", noTpEntry, std::nullopt, 65012.37,
       R"([{"attachAlgoId":"a1","newTpOrdKind":"limit","newTpOrdPx":"65012.3","newTpTriggerPx":""}])"},
      {"combined removal", noTpEntry, std::nullopt, 0.0,
       R"([{"attachAlgoId":"a1","newTpOrdKind":"limit","newTpOrdPx":"0","newTpTriggerPx":"0"}])"},
      {"no entries and no tick", Value::map(), 100.25, std::nullopt,
       R"([{"newSlTriggerPx":"100.25","newSlOrdPx":"-1","newSlTriggerPxType":"last"}])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written(Value(buildSwapAmendAttachAlgoOrds(c.order, c.sl, c.tp))), std::string(c.legs))
        << c.name;
  }
}

TEST(OkxTpSlAmendBodiesTest, SpotLegsMergeIntoOneArgument) {
  // The take-profit and the stop-loss in two entries: one argument for the
  // first entry's id, each leg's kind, prices and types from its own entry.
  const Value row = parsed(R"({"attachAlgoOrds": [
      {"attachAlgoClOrdId": "first", "tpTriggerPx": "110", "tpOrdPx": "-1", "tpOrdKind": "condition", "tpTriggerPxType": "LATEST"},
      {"attachAlgoClOrdId": "second", "slTriggerPx": "90", "slOrdPx": "89.5", "slTriggerPxType": "Mark"}]})");
  const Value merged = mergeSpotAttachAlgoOrds(row);
  OkxTpSlAmend amend{QStringLiteral("btcusdt"), QStringLiteral("42"), QString(), row, 111.129, 88.0, 100.129};
  EXPECT_EQ(written(buildSpotAttachedAmendBody(amend, merged, 0.01)),
            std::string(R"({"instId":"BTC-USDT","ordId":"42","newPx":"100.12","attachAlgoOrds":[{"attachAlgoClOrdId":"first",)"
                           R"("newTpOrdKind":"condition","newTpTriggerPx":"111.12","newTpOrdPx":"-1","newTpTriggerPxType":"last",)"
                           R"("newSlTriggerPx":"88","newSlOrdPx":"89.5","newSlTriggerPxType":"mark"}]})"));
  for (const auto& [in, out] : {std::pair{"INDEX", "index"}, {" mark ", "mark"}, {"latest", "last"}, {"other", "last"}})
    EXPECT_EQ(normalizeSpotTriggerPriceType(Value(QString::fromLatin1(in))), QString::fromLatin1(out)) << in;
  // The spot algo amend given only a stop-loss sends the row's take-profit again.
  const Value algoRow = parsed(R"({"takeProfitPrice": 0, "attachAlgoOrds": [{"tpTriggerPx": "120"}], "tpOrdPx": "0"})");
  EXPECT_EQ(written(buildSpotAlgoAmendBody({QStringLiteral("ETH-USDT"), QString(), QStringLiteral("cid"), algoRow,
                                            std::nullopt, 80.0},
                                           0)),
            std::string(R"({"instId":"ETH-USDT","algoClOrdId":"cid","newTpTriggerPx":"120","newTpOrdPx":"-1",)"
                           R"("newTpTriggerPxType":"last","newSlTriggerPx":"80","newSlOrdPx":"-1","newSlTriggerPxType":"last"})"));
}

const QString kAmendOrder = QStringLiteral("/api/v5/trade/amend-order");

class OkxTpSlAmendRestTest : public test::OkxRestTest {
 protected:
  void SetUp() override {
    OkxRestTest::SetUp();
    Translations::instance().reset();
    Translation::ensureRegistered();
    okx.addKey("okx-key", "okx-secret", "okx-pass");
  }
  void TearDown() override {
    for (const auto& call : okx.signedCalls()) EXPECT_TRUE(call.verified) << call.requestPath.toStdString();
    for (const char* secret : {"okx-key", "okx-pass", "okx-secret"})
      EXPECT_FALSE(printed.joined().contains(QString::fromLatin1(secret))) << secret;
    Translations::instance().reset();
    OkxRestTest::TearDown();
  }
  QList<QByteArray> postedBodies() const {
    QList<QByteArray> bodies;
    for (const auto& call : okx.signedCalls())
      if (call.method == "POST") bodies.append(call.body);
    return bodies;
  }
  static HttpAnswer itemAnswer(const char* code, const char* sCode, const char* sMsg) {
    return HttpAnswer::json(QByteArray(R"({"code":")") + code + R"(","msg":"","data":[{"clOrdId":"","ordId":"42","reqId":"","sCode":")" +
                            sCode + R"(","sMsg":")" + sMsg + R"("}]})");
  }
  Value amendAttached(const QString& symbol, Value order, std::optional<double> sl, std::optional<double> tp) {
    OkxService service;
    return run(service.amendAttachedTpSlOrder(QStringLiteral("acc"), SecretText(QStringLiteral("okx-key")),
                                              SecretText(QStringLiteral("okx-pass")),
                                              SecretText(QStringLiteral("okx-secret")), QString(), std::move(order),
                                              QStringLiteral("42"), sl, symbol, tp));
  }
};

TEST_F(OkxTpSlAmendRestTest, SwapRetriesOnceWithTheSameBodyOnlyForAMissingLeg) {
  const Value row = parsed(R"({"attachAlgoOrds": [{"attachAlgoId": "a1", "tpTriggerPx": "70000"}]})");
  struct Case {
    const char* name;
    QList<HttpAnswer> answers;
    int posts;
    bool success;
  };
  const Case cases[] = {
      {"51527, then accepted", {itemAnswer("0", "51527", "leg gone"), itemAnswer("0", "0", "")}, 2, true},
      {"does not exist, then refused again",
       {HttpAnswer::json(R"({"code":"1","msg":"Order does not exist","data":[]})")}, 2, false},
      {"another refusal is not resent", {HttpAnswer::json(R"({"code":"51000","msg":"Parameter error","data":[]})")}, 1, false},
      {"a lost answer is not resent", {HttpAnswer::dropped()}, 1, false},
  };
  for (const Case& c : cases) {
    okx.answerSigned("POST", kAmendOrder, c.answers);
    const qsizetype before = postedBodies().size();
    const Value result = amendAttached(QStringLiteral("BTC-USDT-SWAP"), row, std::nullopt, 71000.0);
    const QList<QByteArray> bodies = postedBodies().mid(before);
    ASSERT_EQ(bodies.size(), c.posts) << c.name;
    EXPECT_EQ(bodies.front(), bodies.back()) << c.name;
    EXPECT_EQ(result.value("success").toBool(), c.success) << c.name << written(result);
  }
  EXPECT_EQ(postedBodies().front(),
            QByteArray(R"({"instId":"BTC-USDT-SWAP","ordId":"42","attachAlgoOrds":[{"attachAlgoId":"a1",)"
                       R"("newTpOrdKind":"condition","newTpTriggerPx":"71000","newTpOrdPx":"-1","newTpTriggerPxType":"last"}]})"));
}

TEST_F(OkxTpSlAmendRestTest, SpotAnswersAndRefusals) {
  const Value row = parsed(R"({"attachAlgoOrds": [{"attachAlgoId": "a1", "slTriggerPx": "90"}]})");
  struct Case {
    const char* name;
    Value order;
    std::optional<double> sl;
    std::optional<HttpAnswer> answer;  // none: nothing may be sent
    bool success;
    const char* message;
  };
  const Case cases[] = {
      {"accepted", row, 95.0, itemAnswer("0", "0", ""), true, ""},
      // A server error may come after the change: the order's row, not found
      // here, decides.
      {"HTTP 500", row, 95.0, HttpAnswer::json(R"({"code":"50000","msg":"busy"})", 500), false,
       "OKX did not confirm the change of 42 and it was not resent; the order list is refreshed"},
      {"refused item", row, 95.0, itemAnswer("0", " 51000 ", "Parameter sz error"), false, "Parameter sz error"},
      {"no attached legs", Value::map(), 95.0, std::nullopt, false,
       "The order has no attached TP/SL (attachAlgoOrds) to keep"},
      {"a negative price", row, -1.0, std::nullopt, false, "Invalid stop loss price, please re-enter"},
  };
  for (const Case& c : cases) {
    if (c.answer) okx.answerSigned("POST", kAmendOrder, {*c.answer});
    const qsizetype before = postedBodies().size();
    const Value result = amendAttached(QStringLiteral("BTC-USDT"), c.order, c.sl, std::nullopt);
    EXPECT_EQ(postedBodies().size() - before, c.answer ? 1 : 0) << c.name;
    EXPECT_EQ(result.value("success").toBool(), c.success) << c.name;
    if (!c.success) {
      EXPECT_EQ(result.value("message").toString(), QString::fromUtf8(c.message)) << c.name;
    }
  }
  EXPECT_EQ(postedBodies().front(),
            QByteArray(R"({"instId":"BTC-USDT","ordId":"42","attachAlgoOrds":[{"attachAlgoId":"a1",)"
                       R"("newSlTriggerPx":"95","newSlOrdPx":"-1","newSlTriggerPxType":"last"}]})"));
}

}  // namespace
}  // namespace kw::okx
