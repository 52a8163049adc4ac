/*
 * Pins the rules by which position and order rows become trade lines on a chart. Small readers
 * pick the side tag, time, symbol, mode, account and price of a row; a group key ties together the
 * lines of one order or position; and two filters drop protective orders whose line would appear
 * twice. The resulting lines are then built and stored by key or by slot. Labels depend on the
 * language in force, so tests that read or compare them hold a ScopedLocale, while keys and
 * keyword tests must give the same answer in every language tried.
 */
#include "services/platform/rows/trade_line_rule_support.h"

#include "services/settings/app_chart_settings.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

// Keys are decoded as Latin-1, so they should be plain ASCII names; the values may be any type
// that converts to Value.
Value row(std::initializer_list<std::pair<const char*, Value>> entries) {
  ValueMap out;
  for (const auto& [key, value] : entries) out.insert({QString::fromLatin1(key), value});
  return Value(std::move(out));
}

TEST(TradeLineRuleSupportTest, SideTagFollowsThePositionSideThenTheSideWithClosingFlipsOnThreeExchanges) {
  const test::ScopedLocale english(kLocaleEnUs);
  // On Binance, Bybit and Bitget a closing sell ends a long, so it is tagged Long, and a closing
  // buy Short. OKX and HTX rows keep the tag of their own side. An explicit positionSide is taken
  // as it stands and not flipped, as the Bitget case shows. Here the text "true" does count as a
  // flag, and the platform is matched whatever its case.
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
    // The inner block ends this locale before the English one starts, so the two never overlap.
    const test::ScopedLocale chinese(kLocaleZhCn);
    // The tag is text in the current language, not a fixed code, so code that compares tags has to
    // accept each form.
    EXPECT_EQ(TradeLineRuleSupport::resolveSideTag(row({{"side", "BUY"}})), QStringLiteral("多"));
    EXPECT_TRUE(TradeLineRuleSupport::isShortSideTag(QStringLiteral("空")));
  }
  const test::ScopedLocale english(kLocaleEnUs);
  // Recognition does not follow the current language: 多 is a long tag under the English locale
  // too. Blanks and case are ignored, but the whole text must match, so "Longer" and "(Long)" are
  // refused.
  for (const char* text : {"Long", " long ", "多", "LONG"}) EXPECT_TRUE(TradeLineRuleSupport::isLongSideTag(QString::fromUtf8(text))) << text;
  for (const char* text : {"", "Longer", "Short", "(Long)"}) EXPECT_FALSE(TradeLineRuleSupport::isLongSideTag(QString::fromUtf8(text))) << text;
  for (const char* text : {"Short", "空", "short"}) EXPECT_TRUE(TradeLineRuleSupport::isShortSideTag(QString::fromUtf8(text))) << text;
  EXPECT_FALSE(TradeLineRuleSupport::isShortSideTag(QString()));
}

TEST(TradeLineRuleSupportTest, NumbersAndRowTimesReadNumbersAndNumberTexts) {
  // Null, text that is no number, negatives and "0" are skipped. The trimmed " 12.5 " is taken and
  // the 3 after it is not reached.
  EXPECT_EQ(TradeLineRuleSupport::firstPositiveDouble({Value(), "abc", -5, "0", " 12.5 ", 3}), 12.5);
  // With no positive candidate the result is 0.0, and the text "nan" does not slip through as a
  // number.
  EXPECT_EQ(TradeLineRuleSupport::firstPositiveDouble({0, -1.5, "-2", "nan", Value()}), 0.0);
  EXPECT_EQ(TradeLineRuleSupport::toInt(17.9), 17);
  // A number is cut to 17, but a text must be a whole number: "17.5" is not cut, it gives 0.
  EXPECT_EQ(TradeLineRuleSupport::toInt("17.5"), 0);
  // Times in milliseconds do not fit 32 bits, so the result has to be a 64-bit integer.
  EXPECT_EQ(TradeLineRuleSupport::toInt(" 1735689600123 "), 1735689600123LL);
  EXPECT_EQ(TradeLineRuleSupport::toInt(Value()), 0);
  // A time of one blank still counts as present, so it is chosen and reads as 0 without going on
  // to uTime. A null time, in the next check, does pass on to uTime.
  EXPECT_EQ(TradeLineRuleSupport::resolveTradeLineRowTime(row({{"time", " "}, {"uTime", 1700000000000LL}})), 0);
  EXPECT_EQ(TradeLineRuleSupport::resolveTradeLineRowTime(row({{"time", Value()}, {"uTime", "1700000000000"}})),
            1700000000000LL);
}

TEST(TradeLineRuleSupportTest, SymbolModeAndAccountKeyFollowTheFirstPresentKey) {
  // Case, dashes and the swap ending are ignored, so an OKX instrument id matches the plain
  // symbol.
  EXPECT_TRUE(TradeLineRuleSupport::matchesSymbol(row({{"instId", "btc-usdt-swap"}}), QStringLiteral("BTCUSDT")));
  // The blank symbol is present and therefore used. The instId behind it, which would match, is
  // not looked at.
  EXPECT_FALSE(TradeLineRuleSupport::matchesSymbol(row({{"symbol", " "}, {"instId", "BTC-USDT"}}),
                                                   QStringLiteral("BTCUSDT")));
  // An explicit product type or mode goes before the symbol: "inverse" gives COIN even for
  // BTCUSDT. Without one the ending of the symbol decides. USDC futures count as USDT, and a row
  // that tells nothing gives an empty mode.
  const struct {
    Value row;
    const char* mode;
  } modes[] = {
      {row({{"productType", "USDC-FUTURES"}}), "USDT"},
      {row({{"mode", "inverse"}, {"symbol", "BTCUSDT"}}), "COIN"},
      {row({{"symbol", "BTCUSD"}}), "COIN"},
      {row({{"symbol", "ETHUSDT"}}), "USDT"},
      {row({}), ""},
  };
  for (const auto& c : modes) EXPECT_EQ(TradeLineRuleSupport::resolveFuturesMode(c.row), QString::fromLatin1(c.mode));
  // A row of unknown mode fits any mode asked for, so it is not filtered out.
  EXPECT_TRUE(TradeLineRuleSupport::matchesFuturesMode(row({}), QStringLiteral("COIN")));
  EXPECT_FALSE(TradeLineRuleSupport::matchesFuturesMode(row({{"symbol", "BTCUSD"}}), QStringLiteral("USDT")));

  // accountKey goes first, trimmed, then the id with its "id:" prefix, then platform and name
  // joined by "::". A blank id is passed over and a null name gives way to account. With a
  // platform alone the key is "OKX::", and only a row without any of these gives an empty key.
  const struct {
    Value account;
    const char* key;
  } accounts[] = {
      {row({{"accountKey", " k1 "}, {"id", 9}}), "k1"},
      {row({{"id", 12}}), "id:12"},
      {row({{"id", " "}, {"platform", "OKX"}, {"name", Value()}, {"account", "main"}}), "OKX::main"},
      {row({{"platform", "OKX"}}), "OKX::"},
      {row({}), ""},
  };
  for (const auto& c : accounts) {
    EXPECT_EQ(TradeLineRuleSupport::resolveAccountKey(c.account), QString::fromLatin1(c.key));
  }
}

TEST(TradeLineRuleSupportTest, OrderPriceTakesEachExchangesTriggerBeforeTheLimitPrice) {
  const test::ScopedLocale english(kLocaleEnUs);
  // A waiting order is drawn where it triggers: a Binance stop-limit with price 95 and stop 100
  // gives 100. The exceptions use the limit price: the same order as a list leg gives 95, an OKX
  // spot trigger of type limit gives ordPx 49 instead of 50, and a Bitget closing plan gives 7
  // instead of 8. A market order without a trigger has no price and gives 0.
  const struct {
    const char* name;
    Value row;
    double price;
  } cases[] = {
      {"a plain limit order", row({{"platform", "BINANCE"}, {"type", "LIMIT"}, {"price", "100"}}), 100},
      {"a Binance spot stop-limit at its stop",
       row({{"platform", "BINANCE"}, {"type", "STOP_LOSS_LIMIT"}, {"price", 95.0}, {"stopPrice", 100.0}}), 100},
      {"a Binance spot list leg at its limit price",
       row({{"platform", "BINANCE"}, {"type", "STOP_LOSS_LIMIT"}, {"orderListId", 7}, {"price", 95.0},
            {"stopPrice", 100.0}}),
       95},
      {"a Binance futures stop market at its trigger",
       row({{"platform", "BINANCE"}, {"mode", "USDT"}, {"type", "STOP_MARKET"}, {"stopPrice", 90.0}}), 90},
      {"an OKX spot trigger at market",
       row({{"platform", "OKX"}, {"planType", "trigger"}, {"ordType", "market"}, {"triggerPrice", "50"},
            {"ordPx", "49"}}),
       50},
      {"an OKX spot trigger with a limit price",
       row({{"platform", "OKX"}, {"planType", "trigger"}, {"ordType", "limit"}, {"triggerPrice", "50"},
            {"ordPx", "49"}}),
       49},
      {"an HTX spot plan", row({{"platform", "HTX"}, {"isPlan", true}, {"triggerPrice", 30.0}, {"price", 31.0}}), 30},
      {"a Bitget plan", row({{"platform", "BITGET"}, {"planType", "normal_plan"}, {"triggerPrice", 8}, {"price", 7}}), 8},
      {"a Bitget closing plan keeps its price",
       row({{"platform", "BITGET"}, {"planType", "normal_plan"}, {"reduceOnly", true}, {"triggerPrice", 8},
            {"price", 7}}),
       7},
      {"a Bybit conditional market order",
       row({{"platform", "BYBIT"}, {"type", "Market"}, {"triggerPrice", "61000"}}), 61000},
      {"a Bybit market order without a trigger", row({{"platform", "BYBIT"}, {"type", "Market"}}), 0},
      {"a spot plan carrying TP/SL legs at its trigger",
       row({{"platform", "OKX"}, {"planType", "conditional"}, {"triggerPrice", 40}, {"price", 41},
            {"tpTriggerPx", 45}}),
       40},
  };
  // Exact comparison works because each expected price is one of the numbers in its row, read and
  // not calculated.
  for (const auto& c : cases) EXPECT_EQ(TradeLineRuleSupport::resolveOrderPrice(c.row), c.price) << c.name;
}

TEST(TradeLineRuleSupportTest, OnlyImmediateSpotMarketOrdersLoseTheirPriceLine) {
  // A market order counts as immediate only if nothing holds it back: a stopPrice, a stop type or
  // a client id ending in SL each makes it a waiting leg. The label 市价 is enough without a type,
  // and no locale is set for it.
  const struct {
    const char* name;
    Value row;
    bool immediate;
  } cases[] = {
      {"a market buy", row({{"type", "MARKET"}}), true},
      {"a market order by its Chinese label", row({{"typeLabel", "市价"}}), true},
      {"a market order with a trigger", row({{"type", "MARKET"}, {"stopPrice", 9}}), false},
      {"a stop market leg", row({{"type", "STOP_MARKET"}}), false},
      {"a market leg by its client id", row({{"type", "MARKET"}, {"clientOrderId", "abc-SL"}}), false},
      {"a limit order", row({{"type", "LIMIT"}}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TradeLineRuleSupport::isSpotImmediateMarketOrder(c.row), c.immediate) << c.name;
  }
}

TEST(TradeLineRuleSupportTest, ConstraintGroupKeysComeFromTheGroupTheIdsOrTheTriggerSlot) {
  // Blanks and both prefixes go, then the role ending in either case: " group:order: abc_TP "
  // becomes "abc", the token that the legs of one order share.
  EXPECT_EQ(TradeLineRuleSupport::normalizeConstraintGroupToken(QStringLiteral(" group:order: abc_TP ")),
            QStringLiteral("abc"));
  // Only one ending is removed, so "abc_tp_sl" keeps its "_tp".
  EXPECT_EQ(TradeLineRuleSupport::normalizeConstraintGroupToken(QStringLiteral("abc_tp_sl")), QStringLiteral("abc_tp"));
  // The sources have a fixed rank: group key, client algo id, further ids, and the order id last.
  // A group key that is present but normalises to nothing gives an empty key and does not fall
  // back to order id 1. A Binance spot trigger uses its slot although it has order id 5, so its
  // key survives a replacement with a new id. The binanceSpotOrderList mark switches that off and
  // leaves "group:5".
  const struct {
    const char* name;
    Value row;
    const char* key;
  } cases[] = {
      {"a group key", row({{"groupKey", "group:g7_main"}, {"orderId", 1}}), "group:g7"},
      {"a group key that normalises to nothing", row({{"groupKey", "group:"}, {"orderId", 1}}), ""},
      {"the client algo id first", row({{"algoClOrdId", "a1_sl"}, {"clOrdId", "c1"}, {"orderId", 1}}), "group:a1"},
      {"the order id last", row({{"orderId", 123}}), "group:123"},
      {"no ids", row({{"symbol", "BTCUSDT"}}), ""},
      {"a Binance spot trigger by its slot",
       row({{"platform", "BINANCE"}, {"symbol", "btc-usdt"}, {"side", "sell"}, {"type", "TAKE_PROFIT_LIMIT"},
            {"origQty", "0.5"}, {"price", 30000}, {"orderId", 5}}),
       "group:binance-spot-trigger-slot:BTCUSDT:SELL:TAKE_PROFIT_LIMIT:0.500000000000:30000.000000000000"},
      {"a Binance spot list member still by its slot",
       row({{"platform", "BINANCE"}, {"symbol", "BTCUSDT"}, {"side", "SELL"}, {"type", "STOP_LOSS_LIMIT"},
            {"orderListId", 7}, {"qty", 1}, {"price", 95}, {"orderId", 5}}),
       "group:binance-spot-trigger-slot:BTCUSDT:SELL:STOP_LOSS_LIMIT:1.000000000000:95.000000000000"},
      {"a Binance spot list leg by its ids",
       row({{"platform", "BINANCE"}, {"binanceSpotOrderList", true}, {"type", "STOP_LOSS_LIMIT"}, {"orderId", 5}}),
       "group:5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TradeLineRuleSupport::resolveTradeLineConstraintGroupKey(c.row), QString::fromLatin1(c.key)) << c.name;
  }
  // Keys must not change with the language, or lines of one position would fall apart after a
  // switch; so the side appears as LONG and not as its translated tag.
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    const test::ScopedLocale language(locale);
    EXPECT_EQ(TradeLineRuleSupport::resolvePositionTradeLineConstraintGroupKey(
                  row({{"symbol", "BTC-USDT"}, {"positionSide", "LONG"}})),
              QStringLiteral("position:BTCUSDT:LONG"));
    // Without a position side the key ends after the symbol, with no empty last part.
    EXPECT_EQ(TradeLineRuleSupport::resolvePositionTradeLineConstraintGroupKey(row({{"symbol", "ETHUSDT"}})),
              QStringLiteral("position:ETHUSDT"));
  }
}

TEST(TradeLineRuleSupportTest, ProtectiveOrdersThatDoubleALineAreLeftOut) {
  const struct {
    const char* name;
    Value row;
    // The rules differ by exchange: Bybit goes by the ending of the order link id, OKX by an
    // attached algo id on spot only, and Bitget by the plan type. The same attached id with a
    // futures mode keeps its line, and so does a Binance closing order.
    bool suppressed;
  } limitLines[] = {
      {"a Bybit TP leg", row({{"platform", "BYBIT"}, {"orderLinkId", "x_TP"}}), true},
      {"a Bybit main order", row({{"platform", "BYBIT"}, {"orderLinkId", "x_main"}}), false},
      {"an OKX attached spot child",
       row({{"platform", "OKX"}, {"isAlgo", true}, {"planType", "conditional"}, {"algoClOrdId", "abcATT"}}), true},
      {"an OKX futures child", row({{"platform", "OKX"}, {"mode", "USDT"}, {"isAlgo", true},
                                    {"planType", "conditional"}, {"algoClOrdId", "abcatt"}}),
       false},
      {"a Bitget position TP plan", row({{"platform", "BITGET"}, {"reduceOnly", true}, {"planType", "pos_profit"}}), true},
      {"a Bitget normal plan", row({{"platform", "BITGET"}, {"reduceOnly", true}, {"planType", "normal_plan"}}), false},
      {"a Binance closing order", row({{"platform", "BINANCE"}, {"reduceOnly", true}}), false},
  };
  for (const auto& c : limitLines) {
    EXPECT_EQ(TradeLineRuleSupport::shouldSuppressProtectiveOrderLimitLine(c.row, 0, 120), c.suppressed) << c.name;
  }
  // With neither a plan type nor any protective price there is no other line to double, so the
  // closing order stays visible.
  EXPECT_FALSE(TradeLineRuleSupport::shouldSuppressProtectiveOrderLimitLine(
      row({{"platform", "BITGET"}, {"reduceOnly", true}}), 0, 0));

  // Keyed by side tag, with one flag for each kind of protection. The first argument of the calls
  // below picks the flag: true finds it set for Long and drops the line. The other kind, the other
  // side or an OKX row each keep it.
  const TradeLineProtectionMap protection{{QStringLiteral("Long"), {true, false}}};
  const Value bybitClose = row({{"platform", "BYBIT"}, {"reduceOnly", true}});
  EXPECT_TRUE(TradeLineRuleSupport::shouldSuppressProtectiveOrderTpSlLine(true, protection, bybitClose,
                                                                          QStringLiteral("Long")));
  EXPECT_FALSE(TradeLineRuleSupport::shouldSuppressProtectiveOrderTpSlLine(false, protection, bybitClose,
                                                                           QStringLiteral("Long")));
  EXPECT_FALSE(TradeLineRuleSupport::shouldSuppressProtectiveOrderTpSlLine(true, protection, bybitClose,
                                                                           QStringLiteral("Short")));
  EXPECT_FALSE(TradeLineRuleSupport::shouldSuppressProtectiveOrderTpSlLine(
      true, protection, row({{"platform", "OKX"}, {"reduceOnly", true}}), QStringLiteral("Long")));
}

TEST(TradeLineRuleSupportTest, LineKeysKeepTheFirstLineAndSlotsTheLast) {
  TradeLineMap lines;
  const JovTradeLine first = TradeLineRuleSupport::buildLine(QStringLiteral("group:1"), QStringLiteral("A"),
                                                             JovTradeLineType::takeProfit, 25000);
  JovTradeLine second = first;
  second.label = QStringLiteral("B");
  TradeLineRuleSupport::putLine(lines, first, QStringLiteral("Long"), first.type, first.price);
  // The side is trimmed for the key, and type, price and group are the same as before. The key is
  // thus taken already and the line labelled B is dropped.
  TradeLineRuleSupport::putLine(lines, second, QStringLiteral(" Long "), second.type, second.price);
  ASSERT_EQ(lines.lines.size(), 1u);
  EXPECT_EQ(lines.lines[0].label, QStringLiteral("A"));
  // The key is built from type, price with eight decimals, side tag and group.
  EXPECT_TRUE(lines.indexByKey.contains(QStringLiteral("takeProfit|25000.00000000|Long|group:1")));

  const Value okx = row({{"platform", "OKX"}});
  TradeLineMap slots;
  JovTradeLine moved = second;
  moved.price = 26000;
  TradeLineRuleSupport::putSpotLine(first, okx, QStringLiteral("Long"), slots, first.type, first.price);
  // Only the price differs. Under putLine that would make a new key and a second line, but an OKX
  // spot slot leaves the price out, so the moved line replaces the old one and no stale line
  // remains at 25000.
  TradeLineRuleSupport::putSpotLine(moved, okx, QStringLiteral("Long"), slots, moved.type, moved.price);
  ASSERT_EQ(slots.lines.size(), 1u);
  EXPECT_EQ(slots.lines[0].price, 26000);
}

TEST(TradeLineRuleSupportTest, BuiltLinesTakeTheirTypesStyle) {
  // No style is passed in: the line type alone decides whether the line can be dragged, its stroke
  // and its colour.
  const JovTradeLine entry = TradeLineRuleSupport::buildLine({}, QStringLiteral("E"), JovTradeLineType::entry, 1);
  const JovTradeLine limit = TradeLineRuleSupport::buildLine({}, QStringLiteral("L"), JovTradeLineType::limitOrder, 1);
  EXPECT_FALSE(entry.draggable);
  EXPECT_EQ(entry.strokeStyle, JovTradeLineStrokeStyle::solid);
  EXPECT_TRUE(limit.draggable);
  EXPECT_EQ(limit.strokeStyle, JovTradeLineStrokeStyle::dashed);
  // The colour comes from the chart settings; with nothing configured it equals the one in default
  // settings.
  EXPECT_EQ(limit.color, AppChartSettings{}.limitOrderTradeLineColor);
  EXPECT_NE(entry.color, limit.color);
}

TEST(TradeLineRuleSupportTest, KeywordTestsKnowBothLanguagesWhateverIsInForce) {
  // Chinese is in force while English phrases are tested too, so the keyword tests cannot rely on
  // the current translation alone.
  const test::ScopedLocale chinese(kLocaleZhCn);
  EXPECT_TRUE(TradeLineRuleSupport::hasConditionalSemanticText(QStringLiteral("Conditional limit order")));
  EXPECT_TRUE(TradeLineRuleSupport::hasConditionalSemanticText(QStringLiteral("限价条件委托")));
  EXPECT_TRUE(TradeLineRuleSupport::hasTpSlSemanticText(QStringLiteral("market tp/sl")));
  // A null text has no keywords and gives false.
  EXPECT_FALSE(TradeLineRuleSupport::hasPlanSemanticText(QString()));
  EXPECT_TRUE(TradeLineRuleSupport::hasStopLossSemanticText(QStringLiteral("Stop Loss")));
}

}  // namespace
}  // namespace kw
