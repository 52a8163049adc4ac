#include "exchanges/bitget/spot/bitget_order_write.h"
#include "exchanges/shared/order_settle.h"

#include "common/i18n/translation.h"
#include "foundation/json_reader.h"
#include "exchanges/bitget/bitget_order_test.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::BitgetOrderKind;

const QString kDetail = QStringLiteral("/api/v2/mix/order/detail");

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

class BitgetOrderSettleTest : public test::BitgetOrderTest {
 protected:
  OrderResult settle(const QString& clientOid) {
    ValueMap query{{QStringLiteral("symbol"), Value(QStringLiteral("BTCUSDT"))},
                   {QStringLiteral("productType"), Value(QStringLiteral("USDT-FUTURES"))}};
    return run(exchange_shared::settleByLookUp(
        {QStringLiteral("Bitget"), QStringLiteral("bitget_order_unconfirmed_not_resent")},
        bitget::lookUpByClientOid(account, kDetail, std::move(query), clientOid), QStringLiteral("Futures"), clientOid,
        QStringLiteral("Bitget-1-2")));
  }
};

TEST_F(BitgetOrderSettleTest, AnOrderTheExchangeHoldsIsASuccessAndAMissIsUnconfirmedAfterOneMoreLook) {
  book().place(kKey, BitgetOrderKind::Futures,
               QJsonObject{{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                           {QStringLiteral("clientOid"), QStringLiteral("kw_held")}},
               imitation.serverTime());

  const OrderResult found = settle(QStringLiteral("kw_held"));
  EXPECT_TRUE(found.success);
  EXPECT_EQ(found.requestId, QStringLiteral("Bitget-1-2"));
  EXPECT_EQ(found.raw->value(QStringLiteral("orderId")).toString(), QStringLiteral("1000000000001"));
  EXPECT_EQ(verifiedCalls(kDetail), 1);

  const qint64 before = time.nowMs();
  const OrderResult missing = settle(QStringLiteral("kw_lost"));
  EXPECT_FALSE(missing.success);
  EXPECT_EQ(missing.message, tr(QStringLiteral("bitget_order_unconfirmed_not_resent"),
                                {{QStringLiteral("clientOrderId"), QStringLiteral("kw_lost")}}));
  EXPECT_EQ(missing.raw->value(QStringLiteral("code")).toString(), QStringLiteral("40109"));
  EXPECT_EQ(verifiedCalls(kDetail), 3);
  EXPECT_GE(time.nowMs() - before, exchange_shared::kLookUpAgainAfterMs);
  EXPECT_EQ(count(BitgetOrderKind::Futures), 1);  // nothing was placed on the way
}

TEST_F(BitgetOrderSettleTest, ALookUpWithoutAnAnswerIsUnconfirmedWithoutARawAnswer) {
  imitation.failNext(kDetail, test::HttpAnswer::of(503), 2);
  const OrderResult missing = settle(QStringLiteral("kw_lost"));
  EXPECT_FALSE(missing.success);
  EXPECT_EQ(missing.platform, QStringLiteral("Bitget"));
}

TEST(BitgetOrderRows, TheOrderOfAClientOidIsFoundInEachAnswerForm) {
  struct Case {
    const char* data;
    bool found;
  };
  const Case cases[] = {
      {R"({"orderId":"1","clientOid":"c1"})", true},
      {R"({"orderId":"1"})", true},
      {R"({"orderId":"1","clientOid":"other"})", false},
      {R"({"clientOid":"c1"})", false},
      {R"([{"orderId":"2","clientOid":"other"},{"orderId":"1","clientOid":"c1"}])", true},
      {R"([{"orderId":"2","clientOid":"other"}])", false},
      {R"({"entrustedList":[{"orderId":"1","clientOid":"c1"}],"endId":"1"})", true},
      {R"({"entrustedList":null,"endId":null})", false},
      {R"({"orderList":[{"orderId":"1","clientOid":"c1"}]})", true},
      {R"(null)", false},
  };
  for (const Case& c : cases) {
    const std::optional<Value> row = bitget::orderRowByClientOid(jsonValue(c.data), QStringLiteral("c1"));
    EXPECT_EQ(row.has_value(), c.found) << c.data;
    if (row) {
      EXPECT_EQ(row->value(QStringLiteral("orderId")).toString(), QStringLiteral("1")) << c.data;
    }
  }
}

TEST(BitgetOrderRows, DuplicateRefusalsAreKnownByCodeOrText) {
  struct Case {
    const char* answer;
    bool duplicate;
  };
  const Case cases[] = {
      {R"({"code":"40786","msg":"Duplicate clientOid"})", true},
      {R"({"code":"43118","msg":"clientOid duplicate"})", true},
      {R"({"code":"49999","msg":"Duplicate clientOid"})", true},
      {R"({"code":"40774","msg":"The order type for unilateral position must also be the unilateral position type."})",
       false},
      {R"({"code":"00000","msg":"success"})", false},
      {R"("Duplicate clientOid")", false},
  };
  for (const Case& c : cases) EXPECT_EQ(bitget::isDuplicateClientOid(jsonValue(c.answer)), c.duplicate) << c.answer;
}

TEST(BitgetOrderRows, TheCallersClientOidPassesAndAMadeOneIsOneBitgetAccepts) {
  EXPECT_EQ(bitget::clientOidFor(QStringLiteral("  mine_1 ")), QStringLiteral("mine_1"));
  const QString made = bitget::clientOidFor(QStringLiteral("  "));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_]{1,32}$")).match(made).hasMatch()) << made.toStdString();
  EXPECT_NE(made, bitget::makeClientOid());
}

}  // namespace
}  // namespace kw
