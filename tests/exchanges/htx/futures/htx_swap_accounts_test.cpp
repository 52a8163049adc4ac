#include "exchanges/htx/futures/htx_swap_accounts.h"

#include "common/values/app_constants.h"
#include "foundation/json_reader.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

class HtxSwapAccountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppConstants::apiAccount().assign({
        jsonValue(R"({"platform":"Binance","id":1,"apiKey":"k","apiSecret":"s"})"),
        jsonValue(R"({"platform":"htx","id":7,"name":"First","apiKey":" k ","apiSecret":"s ","apiPassphrase":" p "})"),
        jsonValue(R"({"platform":"HTX","id":8,"apiKey":"k","apiSecret":"s"})"),
        jsonValue(R"({"platform":"HTX","name":" Main ","apiKey":"m","apiSecret":""})"),
    });
  }
  void TearDown() override { AppConstants::apiAccount().clear(); }
};

TEST_F(HtxSwapAccountsTest, AccountsFoundByCredentialsAndByKey) {
  // The first HTX account of the pair, found through the spaces around
  // its stored key; a Binance account of the same pair is not HTX's.
  const std::optional<Value> byPair = htx::findAccountByApiCredential(QStringLiteral("k"), QStringLiteral(" s"));
  ASSERT_TRUE(byPair);
  EXPECT_EQ(byPair->value("id"), Value(7));
  EXPECT_FALSE(htx::findAccountByApiCredential(QStringLiteral(" "), QStringLiteral("s")));

  const std::optional<Value> main = htx::findAccountByKey(QStringLiteral("HTX::Main"));
  ASSERT_TRUE(main);
  EXPECT_EQ(htx::resolveAccountKey(*main), QStringLiteral("HTX::Main"));
  EXPECT_EQ(htx::resolveAccountKey(*byPair), QStringLiteral("htx:id:7"));
  EXPECT_FALSE(htx::findAccountByKey(QStringLiteral("Binance:id:1")));

  const std::optional<OrderAccount> account = htx::resolveOrderAccountByKey(QStringLiteral("htx:id:7"));
  ASSERT_TRUE(account);
  EXPECT_EQ(*account, (OrderAccount{"HTX", SecretText("k"), SecretText("s"), SecretText("p"), "htx:id:7"}));
  // The older "id:<id>" form names the same account.
  EXPECT_TRUE(htx::resolveOrderAccountByKey(QStringLiteral("id:8")));
  // A blank secret gives no credentials.
  EXPECT_FALSE(htx::resolveOrderAccountByKey(QStringLiteral("HTX::Main")));
}

// The application's account list holds the credentials as secret values.
TEST_F(HtxSwapAccountsTest, SecretCredentialsAreRead) {
  AppConstants::apiAccount().assign({Value::object({{"platform", "HTX"},
                                                   {"id", 9},
                                                   {"apiKey", Value::secret(QStringLiteral(" sk "))},
                                                   {"apiSecret", Value::secret(QStringLiteral("ss"))}})});
  ASSERT_TRUE(htx::findAccountByApiCredential(QStringLiteral("sk"), QStringLiteral("ss")));
  const std::optional<OrderAccount> account = htx::resolveOrderAccountByKey(QStringLiteral("HTX:id:9"));
  ASSERT_TRUE(account);
  EXPECT_EQ(account->apiKey.reveal(), QStringLiteral("sk"));
}

TEST(HtxSwapTexts, NormalisedForms) {
  EXPECT_EQ(htx::normalizeSymbolKey(QStringLiteral(" btc-usdt ")), QStringLiteral("BTCUSDT"));
  EXPECT_EQ(htx::normalizeSymbolKey(QStringLiteral("BTCUSDT")), QStringLiteral("BTCUSDT"));
  const std::pair<const char*, const char*> sides[] = {{"buy ", "LONG"},    {"Long", "LONG"},   {"sell", "SHORT"},
                                                       {" short", "SHORT"}, {" both ", "BOTH"}, {"", ""}};
  for (const auto& [in, out] : sides) EXPECT_EQ(htx::normalizePositionSide(QString::fromLatin1(in)), out) << in;
  const std::pair<double, const char*> numbers[] = {
      {1.5, "1.5"}, {2, "2"}, {0.05, "0.05"}, {0, "0"}, {100, "100"}, {0.123456789, "0.12345679"}, {-0.000000001, "0"}};
  for (const auto& [in, out] : numbers) EXPECT_EQ(htx::formatNumber(in), out) << in;
}

TEST(HtxSwapTexts, MarginKindOfARequest) {
  struct Case {
    std::optional<QString> mode;
    const char* extraMode;
    const char* symbol;
    bool usdt;
  };
  const Case cases[] = {
      {QStringLiteral("COIN"), nullptr, "BTCUSDT", false},
      {std::nullopt, nullptr, "ethusdc", true},
      {std::nullopt, "usdt", "BTC-USD", true},
      {std::nullopt, "coin", "BTCUSDT", false},
      {std::nullopt, nullptr, "BTC-USD", false},
      {QStringLiteral("usdc"), nullptr, "BTC-USD", true},
  };
  for (const Case& c : cases) {
    OrderRequest request;
    request.symbol = QString::fromLatin1(c.symbol);
    request.mode = c.mode;
    if (c.extraMode) request.extra.insert(QStringLiteral("mode"), Value(QString::fromLatin1(c.extraMode)));
    EXPECT_EQ(htx::isUsdtContract(request), c.usdt) << c.symbol;
  }
}

}  // namespace
}  // namespace kw
