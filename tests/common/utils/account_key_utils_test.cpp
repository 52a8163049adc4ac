#include "common/utils/account_key_utils.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(AccountKeyUtilsTest, ResolveAndLegacy) {
  struct Case {
    Value record;
    QString current, legacy;
  };
  const Case cases[] = {
      {Value::object({{"id", 12}, {"platform", "OKX"}}), "OKX:id:12", "id:12"},
      {Value::object({{"id", " 12 "}, {"platform", " OKX "}}), "OKX:id:12", "id:12"},
      {Value::object({{"id", 7}}), "id:7", "id:7"},
      {Value::object({{"platform", "OKX"}, {"account", "main"}}), "OKX::main", "OKX::main"},
      {Value::object({{"platform", "ByBit"}, {"name", "sub"}, {"account", "main"}}), "ByBit::sub", "ByBit::sub"},
      {Value::object({{"name", ""}, {"account", "main"}}), "", ""},
      {Value::object({{"name", "solo"}}), "::solo", "::solo"},
      {Value::object({{"platform", "HTX"}}), "HTX::", "HTX::"},
      {Value::object({{"id", ""}, {"platform", "HTX"}, {"name", "a"}}), "HTX::a", "HTX::a"},
      {Value::map(), "", ""},
      {Value(), "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AccountKeyUtils::resolve(c.record), c.current) << c.record.debugString().toStdString();
    EXPECT_EQ(AccountKeyUtils::legacy(c.record), c.legacy) << c.record.debugString().toStdString();
  }
}

TEST(AccountKeyUtilsTest, KeysReferToSameAccount) {
  struct Case {
    QString left, right, leftHint, rightHint;
    bool expected;
  };
  const Case cases[] = {
      {"Binance:id:7", "id:7", "", "", true},
      {"binance:id:7", "OKX:id:7", "", "", false},
      {"id:7", "id:7", "Binance", "OKX", false},
      {"id:7", "id:7", "Binance", "binance", true},
      {"id:7", "id:7", "", "", true},
      {"BINANCE:ID:7", "binance:id:7", "", "", true},
      {"Binance:id:7", "Binance:id:8", "", "", false},
      {"Bybit::main", "BYBIT::main", "", "", true},
      {"Bybit::main", "Bybit::Main", "", "", false},
      {"Bybit::main", "OKX::main", "", "", false},
      {"Bybit::main", "Bybit::main", "", "", true},
      {"Bybit::main", "id:7", "", "", false},
      {"id:7", "Bybit::main", "", "", false},
      {"::main", "::main", "", "", true},
      {"::main", "OKX::main", "", "", false},
      {"  ", "id:7", "", "", false},
      {"id:7", "", "", "", false},
      {"OKX::a::b", "okx::a::b", "", "", true},
      {"id:7", "OKX:id:7", "Binance", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AccountKeyUtils::keysReferToSameAccount(c.left, c.right, c.leftHint, c.rightHint), c.expected)
        << c.left.toStdString() << " vs " << c.right.toStdString();
  }
}

TEST(AccountKeyUtilsTest, MatchesAccountInEitherForm) {
  const Value okx = Value::object({{"id", 12}, {"platform", "OKX"}, {"name", "main"}});
  EXPECT_FALSE(AccountKeyUtils::matchesAccount(okx, "id:12", "Binance"));
  EXPECT_TRUE(AccountKeyUtils::matchesAccount(okx, "id:12"));
  EXPECT_TRUE(AccountKeyUtils::matchesAccount(okx, "okx:id:12"));
  EXPECT_FALSE(AccountKeyUtils::matchesAccount(okx, "OKX::main"));  // a name key matches only records without id
  EXPECT_FALSE(AccountKeyUtils::matchesAccount(okx, "  "));
  const Value unsaved = Value::object({{"platform", "OKX"}, {"name", "main"}});
  EXPECT_TRUE(AccountKeyUtils::matchesAccount(unsaved, "OKX::main"));
  EXPECT_FALSE(AccountKeyUtils::matchesAccount(unsaved, "id:12"));
}

// Keys that refer to one account always share their bucket, in every form
// and spelling the comparison accepts, so a look-up by bucket misses none.
TEST(AccountKeyUtilsTest, KeysOfOneAccountShareTheirMatchBucket) {
  const QStringList keys{"Binance:id:7",  "binance:ID:7", " id:7 ",   "OKX:id:7",    "Binance:id:8",
                         "Binance::desk", "BINANCE::desk", "OKX::desk", "::desk",      "Binance::Desk",
                         "plain",         "plain ",        "id:",       "Binance:id:", ":id:7"};
  const QStringList hints{"", "Binance", "OKX"};
  int matches = 0;
  for (const QString& left : keys) {
    for (const QString& right : keys) {
      for (const QString& leftHint : hints) {
        for (const QString& rightHint : hints) {
          if (!AccountKeyUtils::keysReferToSameAccount(left, right, leftHint, rightHint)) continue;
          ++matches;
          EXPECT_EQ(AccountKeyUtils::matchBucket(left), AccountKeyUtils::matchBucket(right)) << left.toStdString() << " / " << right.toStdString();
        }
      }
    }
  }
  EXPECT_GT(matches, int(keys.size()));  // the table holds real matches, not only a key with itself
}

}  // namespace
}  // namespace kw
