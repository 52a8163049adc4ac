/*
 * Checks how pushed balances are turned into one sorted list form and how they are written into an
 * observable list of accounts. Each write finds its account by key, compares the new data with
 * what is stored, and returns whether it changed anything. The tests hold that result against the
 * number of notifications, since a write that changes nothing must stay silent.
 */
#include "services/accounts/account_balance_lists.h"

#include "foundation/json_reader.h"
#include "foundation/json_writer.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value json(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }
QString written(const Value& value) { return json::writeText(value); }
QString written(const ValueList& list) { return json::writeText(Value(list)); }

TEST(AccountBalanceListsTest, NormalisingReadsEveryAcceptedFormSortedByAsset) {
  // A single map counts as a list of one, and a bare string gives an empty list. Entries that are
  // not maps or have a blank asset are dropped, while an unreadable amount keeps its entry with 0.
  // The two B entries are not merged and stay in their input order, 1 before 3.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"currency":" eth ","total":"0.5"})", R"([{"asset":"ETH","amount":0.5}])"},
      {R"([{"asset":"usdt","amount":"12.50 USDT"},{"symbol":"btc","balance":1}])",
       R"([{"asset":"BTC","amount":1.0},{"asset":"USDT","amount":12.5}])"},
      {R"([{"asset":"  ","amount":3},{"asset":"bnb","amount":"n/a"}])", R"([{"asset":"BNB","amount":0.0}])"},
      // The first present key wins even when it holds no number.
      {R"([{"asset":"x","amount":null,"balance":4}])", R"([{"asset":"X","amount":0.0}])"},
      {R"([{"asset":"b","amount":1},{"asset":"a","amount":2},{"asset":"b","amount":3}])",
       R"([{"asset":"A","amount":2.0},{"asset":"B","amount":1.0},{"asset":"B","amount":3.0}])"},
      {R"([1,"x",{"asset":"sol","total":"1e-5"}])", R"([{"asset":"SOL","amount":1.0e-5}])"},
      {R"("BTC 1")", R"([])"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written(AccountBalanceLists::normalizeBalanceList(json(c.in))), written(json(c.out))) << c.in;
  }
}

TEST(AccountBalanceListsTest, NumbersReadTheFirstRunWithItsExponent) {
  // Text without a number gives no value instead of 0. It is the normalising above that turns this
  // into an amount of 0.0.
  const struct {
    Value in;
    std::optional<double> out;
  } cases[] = {
      {Value(QStringLiteral("12.50 USDT")), 12.5}, {Value(QStringLiteral("-3")), -3.0},
      {Value(QStringLiteral("1e-5")), 1e-5},       {Value(QStringLiteral("abc")), std::nullopt},
      {Value(QStringLiteral("   ")), std::nullopt}, {Value(), std::nullopt},
      {Value(7), 7.0},
  };
  for (const auto& c : cases) EXPECT_EQ(AccountBalanceLists::parseNumeric(c.in), c.out) << c.in.debugString().toStdString();
}

// The account list with one account of each key form and a watcher count.
class AccountBalanceWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first account is reached as id:7. The second has no id, so its key is made of platform
    // and name with the outer spaces removed: " OKX " and " spare " give OKX::spare.
    accounts.assign({json(R"({"id":7,"platform":"Binance","name":"main","balance":[{"asset":"BTC","amount":1},{"asset":"USDT","amount":2}]})"),
                     json(R"({"platform":" OKX ","name":" spare ","balanceText":"BTC 1","floatingPnl":0})")});
    // Registered after the list is filled, so that filling it is not counted as a change.
    accounts.changes([this](const std::vector<Value>&) { ++notified; }, lifetime);
  }
  QString balanceOf(size_t i) const { return written(accounts.at(i).value(QStringLiteral("balance"))); }

  ObservableList<Value> accounts;
  Lifetime lifetime;
  int notified = 0;
};

TEST_F(AccountBalanceWritesTest, AMergeOverlaysPushedAssetsAndKeepsTheRest) {
  const Value stored = accounts.at(0);
  // The pushed usdt matches the stored USDT once it is in upper case, so its amount goes from 2 to
  // 5 and no second entry appears.
  EXPECT_TRUE(AccountBalanceLists::mergeBalanceList(accounts, QStringLiteral("id:7"), json(R"([{"asset":"usdt","amount":5}])")));
  EXPECT_EQ(balanceOf(0), written(json(R"([{"asset":"BTC","amount":1.0},{"asset":"USDT","amount":5.0}])")));
  EXPECT_EQ(notified, 1);
  // The stored map was replaced by a copy, not changed in place.
  EXPECT_EQ(written(stored.value(QStringLiteral("balance"))), written(json(R"([{"asset":"BTC","amount":1},{"asset":"USDT","amount":2}])")));

  // Blank assets, other keys and an empty push change nothing.
  EXPECT_FALSE(AccountBalanceLists::mergeBalanceList(accounts, QStringLiteral("id:7"),
                                                     json(R"([{"asset":" ","amount":9},{"symbol":"BTC","amount":9}])")));
  EXPECT_FALSE(AccountBalanceLists::mergeBalanceList(accounts, QStringLiteral("id:7"), json("[]")));
  EXPECT_EQ(notified, 1);
}

TEST_F(AccountBalanceWritesTest, AReplacementEqualToTheStoredListWritesNothing) {
  // Key names, letter case, order and the text "2" all differ from the stored list, yet both
  // normalise to BTC 1 and USDT 2.
  EXPECT_FALSE(AccountBalanceLists::updateBalanceList(accounts, QStringLiteral("id:7"),
                                                      json(R"([{"symbol":"usdt","total":"2"},{"asset":"btc","amount":1}])")));
  EXPECT_EQ(notified, 0);
  EXPECT_TRUE(AccountBalanceLists::updateBalanceList(accounts, QStringLiteral("id:7"), json(R"({"asset":"eth","amount":3})")));
  // Unlike a merge, an update drops the assets that were not pushed: BTC and USDT are gone.
  EXPECT_EQ(balanceOf(0), written(json(R"([{"asset":"ETH","amount":3.0}])")));
  EXPECT_EQ(notified, 1);
}

TEST_F(AccountBalanceWritesTest, TheOlderTextFormIsAlwaysRewrittenAway) {
  const QString key = QStringLiteral("OKX::spare");
  // An empty push still counts as a write here, because the old text has to be removed. The same
  // push again finds an empty list and no text, and so changes nothing.
  EXPECT_TRUE(AccountBalanceLists::updateBalanceList(accounts, key, json("[]")));
  EXPECT_FALSE(accounts.at(1).contains(QStringLiteral("balanceText")));
  EXPECT_EQ(balanceOf(1), QStringLiteral("[]"));
  EXPECT_FALSE(AccountBalanceLists::updateBalanceList(accounts, key, json("[]")));
  EXPECT_EQ(notified, 1);
}

TEST_F(AccountBalanceWritesTest, TheFloatingProfitMovesOnlyPastItsTolerance) {
  const QString key = QStringLiteral("OKX::spare");
  EXPECT_FALSE(AccountBalanceLists::updateFloatingPnl(accounts, key, 0.00000005));
  // Measured against the stored 0, as the smaller value before it was not kept. Small steps are
  // therefore compared with the last written value, not with the last one pushed.
  EXPECT_TRUE(AccountBalanceLists::updateFloatingPnl(accounts, key, 0.0000002));
  EXPECT_DOUBLE_EQ(accounts.at(1).value(QStringLiteral("floatingPnl")).toDouble(), 0.0000002);
  // An account with no profit stored counts from 0.
  EXPECT_TRUE(AccountBalanceLists::updateFloatingPnl(accounts, QStringLiteral("id:7"), 1.0));
  EXPECT_EQ(notified, 2);
}

TEST_F(AccountBalanceWritesTest, AnAccountOutsideTheListIsNeverWritten) {
  const QString key = QStringLiteral("Binance::ghost");
  EXPECT_FALSE(AccountBalanceLists::updateBalanceList(accounts, key, json(R"([{"asset":"BTC","amount":1}])")));
  EXPECT_FALSE(AccountBalanceLists::mergeBalanceList(accounts, key, json(R"([{"asset":"BTC","amount":1}])")));
  EXPECT_FALSE(AccountBalanceLists::updateFloatingPnl(accounts, key, 3.0));
  EXPECT_EQ(notified, 0);
}

}  // namespace
}  // namespace kw
