#include "exchanges/htx/account/htx_balance_readers.h"
#include "exchanges/htx/htx_service.h"
#include "foundation/gzip.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "support/htx/htx_imitation_orders.h"
#include "support/htx/htx_signed_test.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::HttpAnswer;
using test::HtxImitation;

Value json(const char* text) { return json::parse(QByteArrayView(text)).value; }
std::string rowsText(const std::optional<ValueList>& rows) {
  return rows ? json::writeText(Value(*rows)).toStdString() : std::string("none");
}

// Pushes of the spot account channel and the swap account notifications.
TEST(HtxBalanceReadersTest, PushedBalances) {
  const struct {
    const char* name;
    const char* message;
    const char* rows;  // "none" when the message gives none
  } cases[] = {
      {"spot change, total before available",
       R"({"action":"push","ch":"accounts.update#2","data":{"currency":"usdt","accountId":1,"balance":"23.5","available":"20"}})",
       R"([{"asset":"USDT","amount":23.5}])"},
      {"a zero balance still gives a row", R"({"ch":"accounts.update#2","data":{"currency":"btc","balance":"0"}})",
       R"([{"asset":"BTC","amount":0.0}])"},
      {"a number inside a text", R"({"ch":"accounts.update","data":{"currency":"usdt","balance":"12.5 USDT"}})",
       R"([{"asset":"USDT","amount":12.5}])"},
      {"a list of items, blanks and numberless ones skipped",
       R"({"ch":"accounts.update#1","data":{"list":[{"currency":"eth","available":3},{"currency":" ","balance":1},{"currency":"btc"}]}})",
       R"([{"asset":"ETH","amount":3.0}])"},
      {"the message itself as the item", R"({"ch":"accounts.update#2","coin":"usdc","availBalance":{"value":"7"}})",
       R"([{"asset":"USDC","amount":7.0}])"},
      {"swap records summed per asset in first-seen order",
       R"({"op":"notify","topic":"accounts_cross","data":[{"margin_asset":"USDT","margin_balance":100},{"margin_asset":"HUSD","margin_balance":"3"},{"margin_asset":"USDT","margin_balance":"50.5"}]})",
       R"([{"asset":"USDT","amount":150.5},{"asset":"HUSD","amount":3.0}])"},
      {"the asset from a contract code, the first positive amount",
       R"({"topic":"accounts_unify","dataList":[{"contract_code":"btc-usdt","margin_balance":0,"equity":"9"}]})",
       R"([{"asset":"USDT","amount":9.0}])"},
      {"an order push", R"({"op":"notify","topic":"orders_cross.btc-usdt","data":[{"margin_asset":"USDT"}]})", "none"},
      {"no balance rows", R"({"ch":"accounts.update#2","data":{"accountId":1}})", "none"},
      {"no map", R"([1,2])", "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rowsText(htx::parseBalanceMessage(json(c.message))), c.rows);
  }
}

TEST(HtxBalanceReadersTest, RestAnswers) {
  const struct {
    const char* name;
    const char* answer;
    const char* spot;
    const char* swap;
  } cases[] = {
      {"spot entries stay apart; zero entries skipped",
       R"({"status":"ok","data":{"id":1,"list":[{"currency":"usdt","type":"trade","balance":"10"},{"currency":"usdt","type":"frozen","balance":"2"},{"currency":"btc","type":"trade","balance":"0"}]}})",
       R"([{"asset":"USDT","amount":10.0},{"asset":"USDT","amount":2.0}])", nullptr},
      {"all zero: one USDT row", R"({"status":"ok","data":{"list":[{"currency":"btc","balance":"0"}]}})",
       R"([{"asset":"USDT","amount":0.0}])", nullptr},
      {"no data", R"({"status":"ok"})", "[]", "[]"},
      {"data of the wrong kind", R"({"status":"ok","data":"x"})", "none", "[]"},
      {"a list that is no list", R"({"status":"ok","data":{"list":{"currency":"usdt"}}})", "none", nullptr},
      {"swap: a given balance of 0 is kept, a missing one takes the first positive",
       R"({"code":200,"data":[{"valuation_asset":"USDT","balance":"0","margin_balance":"5"},{"asset":"btc","margin_available":"0","equity":"0.5"}]})",
       nullptr, R"([{"asset":"USDT","amount":0.0},{"asset":"BTC","amount":0.5}])"},
      {"swap: one account record as data", R"({"code":200,"data":{"margin_asset":"USDT","margin_balance":"42"}})",
       nullptr, R"([{"asset":"USDT","amount":42.0}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Value answer = json(c.answer);
    if (c.spot) {
      EXPECT_EQ(rowsText(htx::spotBalanceRows(answer)), c.spot);
    }
    if (c.swap) {
      EXPECT_EQ(rowsText(htx::futuresBalanceRows(answer)), c.swap);
    }
  }
  EXPECT_EQ(htx::spotAccountIdFrom(json(R"({"data":[{"id":5,"type":"margin"},{"id":6,"type":"spot"}]})")), u"6");
  EXPECT_EQ(htx::spotAccountIdFrom(json(R"({"data":[{"id":5,"type":"margin"}]})")), u"5");
  EXPECT_EQ(htx::spotAccountIdFrom(json(R"({"data":[]})")), std::nullopt);
}

class HtxBalancesTest : public test::HtxSignedTest {
 protected:
  ValueList balances(bool futures) {
    return run(service->fetchUserBalanceList(SecretText(QString::fromLatin1(kKey)), SecretText(),
                                             SecretText(QString::fromLatin1(kSecret)), futures));
  }
  test::HtxImitationOrders orders{imitation};
};

TEST_F(HtxBalancesTest, SpotAndSwapBalancesOverSignedRequests) {
  orders.setAccount(kKey, {.uid = 7, .permission = "readOnly,trade", .spotAccountId = 100009});
  imitation.answerSigned("GET", QStringLiteral("/v1/account/accounts/100009/balance"),
                         {HttpAnswer::json(R"({"status":"ok","data":{"id":100009,"type":"spot","state":"working","list":[{"currency":"usdt","type":"trade","balance":"91.85"},{"currency":"usdt","type":"frozen","balance":"5"}]}})"),
                          HtxImitation::error("api-signature-not-valid", "Signature not valid")});
  EXPECT_EQ(json::writeText(Value(balances(false))), QStringLiteral(R"([{"asset":"USDT","amount":91.85},{"asset":"USDT","amount":5.0}])"));
  EXPECT_TRUE(balances(false).empty());  // a refusal leaves the account's list alone

  imitation.answerSigned("POST", QStringLiteral("/linear-swap-api/v1/swap_balance_valuation"),
                         {HttpAnswer::json(R"({"code":200,"msg":"","data":[{"valuation_asset":"USDT","balance":"1200.5"}],"ts":1})"),
                          HttpAnswer::of(503)});
  EXPECT_EQ(json::writeText(Value(balances(true))), QStringLiteral(R"([{"asset":"USDT","amount":1200.5}])"));
  EXPECT_TRUE(balances(true).empty());
  const test::HtxSignedCall& valuation = imitation.signedCalls().back();
  EXPECT_EQ(valuation.body, QByteArray(R"({"valuation_asset":"USDT"})"));
  for (const test::HtxSignedCall& call : imitation.signedCalls()) EXPECT_TRUE(call.verified) << call.reason.toStdString();
}

TEST_F(HtxBalancesTest, PushesArriveGzipFramed) {
  const QByteArray push = R"({"op":"notify","topic":"accounts_cross","data":[{"margin_asset":"USDT","margin_balance":"88"}]})";
  const std::optional<ValueList> rows = service->parseUserBalanceList(WebSocketFrame(gzip(push)));
  EXPECT_EQ(rowsText(rows), R"([{"asset":"USDT","amount":88.0}])");
  EXPECT_EQ(service->parseUserBalanceList(WebSocketFrame(QStringLiteral(R"({"ch":"orders#btcusdt"})"))), std::nullopt);
}

}  // namespace
}  // namespace kw
