#include "trading/trade_lines/trade_line_target_resolver.h"

#include "foundation/diagnostics.h"
#include "support/scoped_locale.h"
#include "trade_line_test_rows.h"
#include "trading/trade_lines/trade_line_target_rules.h"

#include "services/platform/rows/trade_line_rule_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using Purpose = TradeLineResolvePurpose;
using Resolver = TradeLineTargetResolver;

Value row(std::initializer_list<std::pair<const char*, Value>> entries) {
  ValueMap out{{QStringLiteral("accountKey"), Value("acc-1")}, {QStringLiteral("symbol"), Value("BTCUSDT")}};
  for (const auto& [key, value] : entries) out.insert_or_assign(QString::fromLatin1(key), value);
  return Value(std::move(out));
}

JovTradeLine line(JovTradeLineType type, double price, const char* label, const char* group = "") {
  JovTradeLine out;
  out.type = type;
  out.price = price;
  out.label = QString::fromUtf8(label);
  out.groupKey = QString::fromUtf8(group);
  return out;
}

// The three lists in the order the cases name them.
struct Rows {
  ValueList positions;
  ValueList futures;
  ValueList spot;
};

TradingSnapshot snap(const Rows& rows) {
  std::vector<UnifiedOrder> spot;
  std::vector<UnifiedOrder> futures;
  std::vector<UnifiedPosition> positions;
  for (const Value& r : rows.spot) spot.push_back(UnifiedOrder::fromRaw(r, OrderMarketType::spot));
  for (const Value& r : rows.futures) futures.push_back(UnifiedOrder::fromRaw(r, OrderMarketType::futures));
  for (const Value& r : rows.positions) positions.push_back(UnifiedPosition::fromRaw(r));
  return TradingSnapshot(std::move(spot), std::move(futures), std::move(positions));
}

TradeLineRuntimeContext runtime(const char* type, const char* account = "acc-1") {
  return *TradeLineRuntimeContext::resolve(QString::fromUtf8(account),
                                     TradeLineQuery{QStringLiteral("btc-usdt"), QString::fromLatin1(type), {}});
}

QString idOf(const std::optional<TradeLineEntity>& entity) {
  return entity ? entity->row.value(QStringLiteral("orderId")).toString() : QStringLiteral("none");
}

TEST(TradeLineTargetResolverTest, OpenOrderLadderForDisplayAndForChange) {
  const test::ScopedLocale english(kLocaleEnUs);
  using T = JovTradeLineType;
  const Value limitA = row({{"orderId", "A"}, {"price", 100.0}, {"side", "BUY"}});
  const Value limitB = row({{"orderId", "B"}, {"price", 105.0}, {"side", "SELL"}});
  const Value reduceOnly = row({{"orderId", "R"}, {"price", 100.0}, {"side", "BUY"}, {"reduceOnly", true}});
  const Value tpLeg = row({{"orderId", "L"}, {"clOrdId", "abc"}, {"side", "SELL"}, {"takeProfitPrice", 120.0}});
  const Value ownAttached = row({{"orderId", "O"}, {"stopLossPrice", 90.0}, {"attachAlgoOrds", ValueList{Value::map()}}});
  const Value algo = row({{"orderId", "G"}, {"algoId", "G"}, {"stopLossPrice", 90.0}, {"isAlgo", true}});
  const struct {
    const char* name;
    ValueList rows;
    JovTradeLine line;
    const char* display;
    const char* change;
  } cases[] = {
      {"an exact price match", {limitA, limitB}, line(T::limitOrder, 100.00009, "Limit"), "A", "A"},
      {"a plain limit beats a reduce-only one", {reduceOnly, limitA}, line(T::limitOrder, 100, "Limit"), "A", "A"},
      {"own id with attached legs beats an algo row", {algo, ownAttached}, line(T::stopLoss, 90, "SL"), "O", "O"},
      {"an entry line is matched by price only", {limitA}, line(T::entry, 99, "Entry"), "none", "none"},
      // The group's stem names the leg even though the label's side disagrees.
      {"a group key finds its leg", {limitA, tpLeg}, line(T::takeProfit, 120, "TP (Long)", "group:abc_tp"), "L", "L"},
      {"a stale line of the group", {limitA, tpLeg}, line(T::takeProfit, 130, "TP (Long)", "group:abc_tp"), "L", "none"},
      {"the one order of its side", {limitA, limitB}, line(T::limitOrder, 101, "Limit (Short)"), "B", "none"},
      {"the one order of the symbol", {limitA}, line(T::limitOrder, 98, "Limit"), "A", "none"},
      {"two orders and no match: no guess", {limitA, limitB}, line(T::limitOrder, 101, "Limit"), "none", "none"},
      {"a side tag keeps the other side from a change", {limitA}, line(T::limitOrder, 100, "Limit (SHORT)"), "A", "none"},
  };
  for (const auto& c : cases) {
    const Rows snapshot{{}, c.rows, {}};
    EXPECT_EQ(idOf(Resolver::resolveOpenOrderWithRuntime(c.line, runtime("Futures"), snap(snapshot), Purpose::display)),
              QString::fromLatin1(c.display))
        << c.name;
    EXPECT_EQ(idOf(Resolver::resolveOpenOrderWithRuntime(c.line, runtime("Futures"), snap(snapshot), Purpose::change)),
              QString::fromLatin1(c.change))
        << c.name;
  }
}

TEST(TradeLineTargetResolverTest, AccountSymbolModeAndListDecideWhichRowsAreSearched) {
  const test::ScopedLocale english(kLocaleEnUs);
  const JovTradeLine limit = line(JovTradeLineType::limitOrder, 100, "Limit");
  const auto order = [](const char* account, const char* symbol, const char* mode = "") {
    return row({{"orderId", "X"}, {"accountKey", account}, {"symbol", symbol}, {"mode", mode}, {"price", 100.0}});
  };
  const struct {
    const char* name;
    Value row;
    const char* type;
    bool found;
  } cases[] = {
      {"blanks around the key", order(" acc-1 ", "BTC-USDT"), "Futures", true},
      {"another letter case is another account", order("ACC-1", "BTCUSDT"), "Futures", false},
      {"another symbol", order("acc-1", "ETHUSDT"), "Futures", false},
      {"another contract mode", order("acc-1", "BTCUSDT", "COIN"), "Futures", false},
  };
  for (const auto& c : cases) {
    TradeLineRuntimeContext context = runtime(c.type);
    context.futuresMode = QStringLiteral("USDT");
    const Rows snapshot{{}, {c.row}, {}};
    EXPECT_EQ(Resolver::resolveOpenOrderWithRuntime(limit, context, snap(snapshot), Purpose::change).has_value(), c.found)
        << c.name;
  }
  // A spot chart reads the spot list only, a futures chart never a position.
  const Value spot = order("acc-1", "BTCUSDT");
  EXPECT_TRUE(Resolver::resolveOpenOrderWithRuntime(limit, runtime("Spot"), snap({{}, {}, {spot}}), Purpose::change));
  EXPECT_FALSE(Resolver::resolveOpenOrderWithRuntime(limit, runtime("FUTURES"), snap({{spot}, {}, {spot}}), Purpose::change));
  EXPECT_FALSE(TradeLineRuntimeContext::resolve(std::nullopt, TradeLineQuery{QStringLiteral("BTCUSDT"), {}, {}}));
  EXPECT_FALSE(TradeLineRuntimeContext::resolve(QStringLiteral("acc-1"), TradeLineQuery{}));
}

TEST(TradeLineTargetResolverTest, EqualScoresGoToTheLaterTimeElseTheFirstRow) {
  const JovTradeLine limit = line(JovTradeLineType::limitOrder, 100, "Limit");
  const auto order = [](const char* id, Value time) {
    return row({{"orderId", id}, {"price", 100.0}, {"time", time}});
  };
  const Rows later{{}, {order("old", Value(10)), order("new", Value("20"))}, {}};
  EXPECT_EQ(idOf(Resolver::resolveOpenOrderWithRuntime(limit, runtime("Futures"), snap(later), Purpose::change)), "new");
  const Rows tie{{}, {order("first", Value(10)), order("second", Value(10.7))}, {}};
  EXPECT_EQ(idOf(Resolver::resolveOpenOrderWithRuntime(limit, runtime("Futures"), snap(tie), Purpose::change)), "first");
}

TEST(TradeLineTargetResolverTest, SideTagsAreReadInEitherLanguage) {
  const Value longOrder = row({{"orderId", "L"}, {"price", 100.0}, {"side", "BUY"}});
  const Value shortOrder = row({{"orderId", "S"}, {"price", 100.0}, {"side", "SELL"}});
  const struct {
    Locale locale;
    const char* label;
    const char* found;
  } cases[] = {
      {kLocaleEnUs, "Limit (多)", "L"},  // built in Chinese, resolved after a switch to English
      {kLocaleZhCn, "Limit (SHORT)", "S"},
      {kLocaleZhCn, "限价 (空)", "S"},
      {kLocaleEnUs, "Limit (LONG)", "L"},
  };
  for (const auto& c : cases) {
    const test::ScopedLocale locale(c.locale);
    const Rows snapshot{{}, {longOrder, shortOrder}, {}};
    EXPECT_EQ(idOf(Resolver::resolveOpenOrderWithRuntime(line(JovTradeLineType::limitOrder, 100, c.label),
                                                         runtime("Futures"), snap(snapshot), Purpose::change)),
              QString::fromLatin1(c.found))
        << c.label;
  }
}

QString targetOf(const std::optional<TradeLineResolvedTarget>& target) {
  if (!target) return QStringLiteral("none");
  const QString kind = target->kind() == TradeLineResolvedTargetKind::openOrder ? "order:" : "position:";
  return kind + target->entity().row.value(QStringLiteral("orderId")).toString();
}

TEST(TradeLineTargetResolverTest, TakeProfitLinesGoToTheOrderOrThePosition) {
  const test::ScopedLocale english(kLocaleEnUs);
  using T = JovTradeLineType;
  const Value position = row({{"orderId", "P"}, {"positionSide", "LONG"}, {"takeProfitPrice", 120.0}});
  const Value otherLong = row({{"orderId", "Q"}, {"positionSide", "LONG"}, {"takeProfitPrice", 125.0}});
  const auto order = [](const char* platform, std::initializer_list<std::pair<const char*, Value>> extra) {
    Value out = row({{"orderId", "O"}, {"platform", platform}, {"side", "BUY"}, {"takeProfitPrice", 120.0}});
    for (const auto& [key, value] : extra) out.insert(QString::fromLatin1(key), value);
    return out;
  };
  const Value binanceReduceOnly = order("BINANCE", {{"reduceOnly", true}});
  const Value binancePlain = order("BINANCE", {});
  const Value binanceTextFlag = order("BINANCE", {{"reduceOnly", "true"}});
  const Value okxAttached = order("OKX", {{"attachAlgoOrds", ValueList{Value::map()}}});
  const Value okxEmpty = order("OKX", {{"attachAlgoOrds", ValueList{}}});
  const JovTradeLine tp = line(T::takeProfit, 120, "TP");
  const struct {
    const char* name;
    const char* type;
    Rows snapshot;
    JovTradeLine line;
    const char* found;
  } cases[] = {
      {"a TP order label on spot", "Spot", {{position}, {}, {binancePlain}}, line(T::takeProfit, 120, "TP order"), "order:O"},
      {"a TP label on spot without positions", "Spot", {{}, {}, {binancePlain}}, tp, "none"},
      {"a Binance reduce-only order wins", "Futures", {{position}, {binanceReduceOnly}, {}}, tp, "order:O"},
      {"a plain Binance order loses", "Futures", {{position}, {binancePlain}, {}}, tp, "position:P"},
      {"a plain Binance order and no position", "Futures", {{}, {binancePlain}, {}}, tp, "none"},
      {"a flag given as text is no flag", "Futures", {{position}, {binanceTextFlag}, {}}, tp, "position:P"},
      {"OKX attached legs win", "Futures", {{position}, {okxAttached}, {}}, tp, "order:O"},
      {"OKX without legs loses", "Futures", {{position}, {okxEmpty}, {}}, tp, "position:P"},
      {"a limit line is no TP/SL line", "Futures", {{position}, {binanceReduceOnly}, {}}, line(T::limitOrder, 120, "TP"), "none"},
      {"two long positions: the one at the price", "Futures", {{otherLong, position}, {}, {}}, tp, "position:P"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(targetOf(Resolver::resolveTpSlTargetWithRuntime(c.line, runtime(c.type), snap(c.snapshot), Purpose::change)),
              QString::fromLatin1(c.found))
        << c.name;
  }
}

TEST(TradeLineTargetResolverTest, ALonePositionIsChangedOnlyWhileItsLegIsAtTheLinePrice) {
  const test::ScopedLocale english(kLocaleEnUs);
  // The line's group key is the position's own, never among the row's ids.
  const Value position = row({{"orderId", "P"}, {"positionSide", "LONG"}, {"stopLossPrice", 90.0}});
  const Rows snapshot{{position}, {}, {}};
  const JovTradeLine current = line(JovTradeLineType::stopLoss, 90, "SL (Long)", "position:BTCUSDT:LONG");
  const JovTradeLine stale = line(JovTradeLineType::stopLoss, 80, "SL (Long)", "position:BTCUSDT:LONG");
  EXPECT_EQ(targetOf(Resolver::resolveTpSlTargetWithRuntime(current, runtime("Futures"), snap(snapshot), Purpose::change)),
            "position:P");
  EXPECT_EQ(targetOf(Resolver::resolveTpSlTargetWithRuntime(stale, runtime("Futures"), snap(snapshot), Purpose::change)),
            "none");
  EXPECT_EQ(targetOf(Resolver::resolveTpSlTargetWithRuntime(stale, runtime("Futures"), snap(snapshot), Purpose::display)),
            "position:P");
  const Value otherLong = row({{"orderId", "Q"}, {"positionSide", "LONG"}, {"stopLossPrice", 85.0}});
  EXPECT_EQ(targetOf(Resolver::resolveTpSlTargetWithRuntime(stale, runtime("Futures"), snap({{position, otherLong}, {}, {}}),
                                                            Purpose::display)),
            "none");
}

TEST(TradeLineTargetResolverTest, TheEntryReadsTheRowsOfTheAccountTheChartsLinesBelongTo) {
  const CapturedDiagnostics printed;
  test::RowsSnapshotGateway gateway;
  gateway.current = QStringLiteral("acc-1");
  gateway.futures = {row({{"orderId", "A"}, {"price", 100.0}}),
                     row({{"orderId", "E"}, {"accountKey", "acc-2"}, {"symbol", "ETHUSDT"}, {"price", 100.0}})};
  Resolver resolver(gateway);
  const TradeLineQuery query{QStringLiteral("BTCUSDT"), QStringLiteral("Futures"), {}};
  EXPECT_EQ(idOf(resolver.resolveOpenOrder(line(JovTradeLineType::limitOrder, 100, "Limit"), query)), "A");
  EXPECT_FALSE(resolver.resolveTpSlTarget(line(JovTradeLineType::limitOrder, 100, "Limit"), query));
  EXPECT_EQ(printed.count(QStringLiteral("[TradeLine][resolve][hit] symbol=BTCUSDT type=Futures")), 1);
  EXPECT_EQ(idOf(resolver.resolveOpenOrder(line(JovTradeLineType::limitOrder, 90, "Limit"), query)), "none");
  EXPECT_EQ(printed.count(QStringLiteral("[TradeLine][resolve][miss]")), 1);
  // Only another account holds rows of ETHUSDT: the chart shows its lines.
  const TradeLineQuery eth{QStringLiteral("ETHUSDT"), QStringLiteral("Futures"), {}};
  EXPECT_EQ(idOf(resolver.resolveOpenOrder(line(JovTradeLineType::limitOrder, 100, "Limit"), eth)), "E");
  gateway.current.reset();
  gateway.futures.push_back(row({{"orderId", "F"}, {"accountKey", "acc-3"}, {"symbol", "ETHUSDT"}, {"price", 100.0}}));
  EXPECT_EQ(idOf(resolver.resolveOpenOrder(line(JovTradeLineType::limitOrder, 100, "Limit"), eth)), "none")
      << "no current account and two holders: no account";
}

TEST(TradeLineTargetResolverTest, ATargetReadsItsRowThroughAliasKeys) {
  const TradeLineResolvedTarget target = TradeLineResolvedTarget::openOrder(TradeLineEntity::fromRaw(
      row({{"platform", " okx "}, {"ordId", "7"}, {"clientOrderId", " "}, {"clOrdId", "c7"}, {"tpOrdPx", " 120 "},
           {"stopLossPrice", ""}, {"slTriggerPx", "90"}})));
  EXPECT_EQ(target.platform(), "OKX");
  EXPECT_EQ(target.accountKey(), "acc-1");
  EXPECT_EQ(target.orderId(), "7");
  EXPECT_EQ(target.clientOrderId(), "c7");
  EXPECT_EQ(target.takeProfitPriceText(), "120");
  EXPECT_EQ(target.stopLossPriceText(), "90");
  EXPECT_EQ(target.debugType(), "order");
  Value copy = target.toMutableRow();
  copy.insert(QStringLiteral("ordId"), Value("8"));
  EXPECT_EQ(target.orderId(), "7");
}

TEST(TradeLineTargetRulesTest, PricesGroupsAndDisplayPrices) {
  const struct {
    double a;
    double b;
    bool near;
  } prices[] = {
      {100.0, 100.00009, true}, {100.0, 100.0002, false}, {0.001, 0.001000009, true},
      {0.001, 0.0010001, false}, {std::nan(""), std::nan(""), false},
  };
  for (const auto& p : prices) EXPECT_EQ(TradeLineTargetRules::isNearPrice(p.a, p.b), p.near) << p.a << " " << p.b;

  EXPECT_EQ(TradeLineRuleSupport::normalizeConstraintGroupToken(QStringLiteral(" group:order: abc_TP")), "abc");
  EXPECT_EQ(TradeLineRuleSupport::normalizeConstraintGroupToken(QStringLiteral("abc_tp_sl")), "abc_tp");
  EXPECT_EQ(TradeLineTargetRules::normalizeConstraintGroupKey(QStringLiteral("group:_main")), "");

  const struct {
    const char* name;
    Value row;
    double price;
  } displays[] = {
      {"a market order without price", row({{"type", "MARKET"}, {"avgPrice", 101.0}}), 0},
      {"a limit order without price", row({{"type", "LIMIT"}, {"avgPrice", 101.0}}), 101},
      {"an explicit price as text", row({{"type", "MARKET"}, {"ordPx", "99.5"}}), 99.5},
  };
  for (const auto& d : displays) {
    EXPECT_DOUBLE_EQ(TradeLineTargetRules::resolveSpotDisplayOrderPrice(d.row), d.price) << d.name;
  }
}

}  // namespace
}  // namespace kw
