#include "services/order/trade_line_rule_support.h"

#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value row(std::initializer_list<std::pair<const char*, Value>> entries) {
  ValueMap out;
  for (const auto& [key, value] : entries) out.insert({QString::fromLatin1(key), value});
  return Value(std::move(out));
}

TEST(TradeLineRuleSupportTest, SideTagFollowsThePositionSideThenTheSideWithClosingFlipsOnThreeExchanges) {
  const test::ScopedLocale english(kLocaleEnUs);
  const struct {
    const char* name;
    Value row;
    const char* tag;
  } cases[] = {
      {"position side wins over side", row({{"platform", "OKX"}, {"positionSide", "short"}, {"side", "BUY"}}), "Short"},
      {"a plain buy", row({{"platform", "Binance"}, {"side", "buy"}}), "Long"},
      {"a plain sell", row({{"platform", "HTX"}, {"side", "SELL"}}), "Short"},
      {"a Binance reduce-only sell closes a long", row({{"platform", "Binance"}, {"side", "SELL"}, {"reduceOnly", true}}), "Long"},
      {"a Bybit close-position buy closes a short", row({{"platform", "ByBit"}, {"side", "Buy"}, {"closePosition", "true"}}), "Short"},
      {"a Bitget closing sell with its position side", row({{"platform", "Bitget"}, {"side", "SELL"}, {"reduceOnly", true}, {"positionSide", "SHORT"}}), "Short"},
      {"an OKX reduce-only sell keeps its own side", row({{"platform", "OKX"}, {"side", "SELL"}, {"reduceOnly", true}}), "Short"},
      {"an HTX closing buy keeps its own side", row({{"platform", "HTX"}, {"side", "BUY"}, {"closePosition", true}}), "Long"},
      {"a false flag is no close", row({{"platform", "Binance"}, {"side", "SELL"}, {"reduceOnly", false}}), "Short"},
      {"no side at all", row({{"platform", "Binance"}}), ""},
      {"not a row", Value(), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TradeLineRuleSupport::resolveSideTag(c.row), QString::fromUtf8(c.tag)) << c.name;
  }
}

TEST(TradeLineRuleSupportTest, SideTagsAreReadInTheCurrentLanguageAndRecognisedInEveryForm) {
  {
    const test::ScopedLocale chinese(kLocaleZhCn);
    EXPECT_EQ(TradeLineRuleSupport::resolveSideTag(row({{"side", "BUY"}})), QStringLiteral("多"));
    EXPECT_TRUE(TradeLineRuleSupport::isShortSideTag(QStringLiteral("空")));
  }
  const test::ScopedLocale english(kLocaleEnUs);
  for (const char* text : {"Long", " long ", "多", "LONG"}) EXPECT_TRUE(TradeLineRuleSupport::isLongSideTag(QString::fromUtf8(text))) << text;
  for (const char* text : {"", "Longer", "Short", "(Long)"}) EXPECT_FALSE(TradeLineRuleSupport::isLongSideTag(QString::fromUtf8(text))) << text;
  for (const char* text : {"Short", "空", "short"}) EXPECT_TRUE(TradeLineRuleSupport::isShortSideTag(QString::fromUtf8(text))) << text;
  EXPECT_FALSE(TradeLineRuleSupport::isShortSideTag(QString()));
}

}  // namespace
}  // namespace kw
