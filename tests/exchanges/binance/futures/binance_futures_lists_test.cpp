// Futures open orders, conditional orders, order history and positions as
// neutral rows, over the exchange's documented payloads.
#include "common/values/app_constants.h"
#include "exchanges/binance/binance_row_expectations.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/futures/binance_futures_positions.h"
#include "support/fixtures.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::RowKeys;

// Picks one named variant out of a Binance fixture file, so each row below is mapped from a stored
// exchange answer and not from values typed into the test.
Value payload(const char* file, const char* variant) {
  return test::fixture(QStringLiteral("binance"), QString::fromLatin1(file), QString::fromLatin1(variant));
}

// The row is already mapped when the case is built. The keys hold two lists: the values the row
// must carry, then the names it must not carry at all, which is a stronger demand than a zero or
// blank value.
struct Case {
  const char* name;
  Value row;
  RowKeys keys;
};

TEST(BinanceFuturesRows, PlainOpenOrdersCarryQuoteQtyBaseQtyAndTheirCloseTriggers) {
  // The locale is set before the table because the rows are mapped while the table is being built,
  // and statusLabel is display text ("New") that depends on the language. Moving this line below
  // the table would map the rows under whatever locale was active before.
  test::ScopedLocale locale{kLocaleEnUs};
  const auto map = [](const char* variant) {
    return BinanceService::mapFuturesLimitOrder(payload("http_get_fapi_v1_open_orders", variant));
  };
  // In these rows qty is the quote amount and baseQty the coin amount. The limit order shows the
  // chain: 0.5 at 60000 gives qty 30000, leverage 10 then gives margin 30000 / 10 = 3000 and
  // marginRatio 1 / 10 = 0.1. The trailing stop keeps qty at 0 although baseQty is 0.4 and
  // stopPrice is 9300, so the trigger is not used to value the order; otherwise qty would be 3720.
  const Case cases[] = {
      {"a trailing stop that closes nothing",
       map("trailing_stop"),
       {{{"symbol", "BTCUSDT"},
         {"type", "TRAILING_STOP_MARKET"},
         {"qty", 0.0},
         {"baseQty", 0.4},
         {"takeProfitPrice", 0.0},
         {"stopLossPrice", 0.0},
         {"time", 1579276756075},
         {"positionSide", "SHORT"},
         {"leverage", 0.0},
         {"margin", 0.0},
         {"marginRatio", 0.0},
         {"isPerpetual", true},
         {"isAlgo", false},
         {"statusLabel", "New"},
         {"stopPrice", "9300"},
         {"reduceOnly", false}},
        // The open-order answer says nothing of margin: no type is claimed.
        {"marginType"}}},
      {"a limit with its leverage",
       map("limit_with_leverage"),
       {{{"qty", 30000.0},
         {"baseQty", 0.5},
         {"filledQty", "0.1"},
         {"leverage", 10.0},
         {"margin", 3000.0},
         {"marginRatio", 0.1},
         {"marginType", "CROSS"},
         {"time", 1700000000000},
         {"price", "60000"}},
        {}}},
      {"a reduce-only take-profit",
       map("reduce_only_take_profit"),
       {{{"takeProfitPrice", 65000.0}, {"stopLossPrice", 0.0}, {"marginType", "ISOLATED"}}, {}}},
      {"a zero take-profit field ends the search",
       map("zero_take_profit_field"),
       {{{"takeProfitPrice", 64000.0}, {"isPerpetual", false}}, {}}},
  };
  for (const Case& c : cases) test::expectRowKeys(c.row, c.keys, c.name);
}

TEST(BinanceFuturesRows, ConditionalOrdersTakeTheirTriggerAndAlgoIds) {
  test::ScopedLocale locale{kLocaleEnUs};
  // Conditional orders have their own mapper and their own fixture file, because their ids and
  // trigger fields differ from those of plain orders.
  const auto map = [](const char* variant) {
    return BinanceService::mapFuturesAlgoOpenOrder(payload("http_get_fapi_v1_open_algo_orders", variant));
  };
  // Here qty stays in coins: the first case has 0.01 for both qty and baseQty, not 0.01 * 750 =
  // 7.5. The trigger's place depends on whether the order opens or closes. An opening take-profit
  // puts 750 in stopPrice and leaves takeProfitPrice at 0, while the closing stop puts 61000 in
  // stopLossPrice and leaves stopPrice at 0. When a closing order has both a trigger and a target
  // of its own, the two stay apart, as 66000 and 67000 do in the last case. The algo id also
  // serves as orderId.
  const Case cases[] = {
      {"an opening take-profit",
       map("take_profit"),
       {{{"type", "TAKE_PROFIT"},
         {"qty", 0.01},
         {"baseQty", 0.01},
         {"price", "750.000"},
         {"stopPrice", 750.0},
         {"takeProfitPrice", 0.0},
         {"stopLossPrice", 0.0},
         {"status", "NEW"},
         {"orderId", 2146760},
         {"algoId", 2146760},
         {"clientOrderId", "6B2I9XVcJpCjqPAJ4YoFX7"},
         {"time", 1750485492076},
         {"filledQty", 0.0},
         {"isAlgo", true},
         {"closePosition", false}},
        {"marginType"}}},
      {"a closing stop at its price",
       map("close_stop_at_price"),
       {{{"stopLossPrice", 61000.0},
         {"stopPrice", 0.0},
         {"time", 1750485492000},
         {"orderId", 31},
         {"clientAlgoId", "jv_otsl_ab_sl"}},
        {}}},
      {"a reduce-only take-profit with its own trigger",
       map("reduce_take_profit_with_own_trigger"),
       {{{"type", "TAKE_PROFIT_MARKET"},
         {"qty", 0.2},
         {"stopPrice", 66000.0},
         {"takeProfitPrice", 67000.0},
         {"filledQty", "0.05"},
         {"executedQty", "0.05"},
         {"status", "NEW"},
         {"leverage", 5.0},
         {"marginType", "ISOLATED"},
         {"clientOrderId", "myOco_17"}},
        {}}},
  };
  for (const Case& c : cases) test::expectRowKeys(c.row, c.keys, c.name);
}

TEST(BinanceFuturesRows, HistoryOrdersValueWhatFilled) {
  test::ScopedLocale locale{kLocaleEnUs};
  const auto map = [](const char* variant) {
    return BinanceService::mapFuturesLimitHistoryOrder(payload("http_get_fapi_v1_all_orders", variant));
  };
  // The executed amounts are in quote currency, while filledQty and the base keys are in coins:
  // 0.5 filled at 64000 gives 32000. The cancelled limit is still valued at its limit price, so
  // qty is 201 with executedQty 0, and leverage 4 gives margin 201 / 4 = 50.25. With nothing
  // filled, avgPrice is the text "--" and not a number, so code that reads it must allow for that.
  const Case cases[] = {
      {"a market fill at its average",
       map("market_filled"),
       {{{"price", 64000.0},
         {"avgPrice", "64000.0"},
         {"qty", 32000.0},
         {"quoteQty", 32000.0},
         {"executedQty", 32000.0},
         {"quoteExecutedQty", 32000.0},
         {"filledQty", 0.5},
         {"baseQty", 0.5},
         {"baseExecutedQty", 0.5},
         {"time", 1700000000000}},
        {"isAlgo", "groupKey", "marginType"}}},
      {"a cancelled limit",
       map("limit_cancelled"),
       {{{"avgPrice", "--"},
         {"price", 100.5},
         {"qty", 201.0},
         {"executedQty", 0.0},
         {"leverage", 4.0},
         {"margin", 50.25},
         {"marginRatio", 0.25},
         {"time", 1700000000200}},
        {}}},
      {"a stop filled by quote",
       map("stop_filled_by_quote"),
       {{{"qty", 250.0},
         {"executedQty", 250.0},
         {"stopLossPrice", 0.45},
         {"takeProfitPrice", 0.0},
         {"avgPrice", "0.5"},
         {"marginType", "CROSS"},
         {"margin", 0.0}},
        {}}},
  };
  for (const Case& c : cases) test::expectRowKeys(c.row, c.keys, c.name);
}

TEST(BinanceFuturesRows, ClientIdsNameTheirGroups) {
  // Surrounding blanks are trimmed first. A jv_otsl id then loses its _tp or _sl ending, so both
  // legs of one pair share a key. An id with an oco marker, in any of the letter cases used here,
  // loses just its last numeric part: a_oco_1_2 becomes a_oco_1 and not a_oco. Without such an
  // ending it is its own key, as xOTOCOy is.
  const std::pair<const char*, const char*> cases[] = {{"jv_otsl_7f3a_tp", "jv_otsl_7f3a"},
                                                       {" jv_otsl_7f3a_sl ", "jv_otsl_7f3a"},
                                                       {"myOco_17", "myOco"},
                                                       {"xOTOCOy", "xOTOCOy"},
                                                       {"a_oco_1_2", "a_oco_1"},
                                                       {"JV_OTSL_x_tp", ""},
                                                       {"plain-17", ""},
                                                       {"", ""}};
  for (const auto& [clientId, key] : cases) {
    EXPECT_EQ(BinanceService::normalizeAlgoGroupKey(QString::fromLatin1(clientId)), QString::fromLatin1(key))
        << clientId;
  }
  // An algo id of blanks counts as missing, so the key comes from clientOrderId.
  EXPECT_EQ(BinanceService::resolveGroupKey(Value::object({{"clientAlgoId", " "}, {"clientOrderId", "jv_otsl_q_sl"}})),
            QStringLiteral("jv_otsl_q"));
  // With both ids usable the algo id wins, giving myOco and not jv_otsl_q.
  EXPECT_EQ(
      BinanceService::resolveGroupKey(Value::object({{"clientAlgoId", "myOco_2"}, {"clientOrderId", "jv_otsl_q_sl"}})),
      QStringLiteral("myOco"));
}

TEST(BinanceFuturesRows, PositionsReadMarginsLeverageAndTheEntryAsGiven) {
  const auto map = [](const char* variant) {
    return binance::mapFuturesPosition(payload("http_get_fapi_v3_position_risk", variant));
  };
  // Leverage is derived as notional over initial margin: 12.314277 / 0.61571385 = 20 for the cross
  // long, 1000 / 100 = 10 for the isolated short. pnlRatio is a percentage of that margin, so -20
  // on a margin of 100 means a loss of 20. A short keeps its negative notional but shows a
  // positive qty, with side telling the direction. marginRatio is measured against the isolated
  // balance (1 / 44 in the third case) and is 0 for the cross position. Missing times become 0,
  // but a missing margin type leaves its key out.
  const Case cases[] = {
      {"a cross long",
       map("cross_long"),
       {{{"symbol", "ADAUSDT"},
         {"side", "BUY"},
         {"positionSide", "BOTH"},
         {"qty", 30.0},
         {"openAvgPrice", 0.385},
         {"currentPrice", 0.4104759},
         {"closePrice", 0.0},
         {"marginType", "CROSS"},
         {"marginBalance", 0.0},
         {"marginRatio", 0.0},
         {"leverage", 12.314277 / 0.61571385},
         {"margin", 0.61571385},
         {"pnlRatio", 0.764277 / 0.61571385 * 100},
         {"maintMarginRate", 0.0800428 / 12.314277},
         {"openTime", 1720736417660},
         {"time", 1720736417660},
         {"isPerpetual", true}},
        {}}},
      {"an isolated short keeps its entry unrounded",
       map("isolated_short"),
       {{{"side", "SELL"},
         {"qty", 0.5},
         {"openAvgPrice", 64123.456789},
         {"marginType", "ISOLATED"},
         {"marginBalance", 100.0},
         {"marginRatio", 0.05},
         {"leverage", 10.0},
         {"margin", 100.0},
         {"pnlRatio", -20.0},
         {"closePrice", 70000.0},
         {"notional", -1000.0}},
        {}}},
      {"margin from the isolated amount",
       map("isolated_by_margin_only"),
       {{{"margin", 40.0},
         {"leverage", 0.0},
         {"isPerpetual", false},
         {"marginBalance", 44.0},
         {"marginRatio", 1.0 / 44.0},
         {"openTime", 0}},
        {}}},
      {"no margin fields at all",
       map("without_margin_fields"),
       {{{"leverage", 20.0},
         {"marginBalance", 0.0},
         {"takeProfitPrice", 170.0},
         {"stopLossPrice", 140.0},
         {"openTime", 0},
         {"time", 0},
         {"openAvgPrice", 150.0}},
        {"marginType"}}},
  };
  for (const Case& c : cases) test::expectRowKeys(c.row, c.keys, c.name);
  // A leverage passed by the caller takes precedence over the derived one, which would be 20 for
  // this position.
  EXPECT_EQ(binance::mapFuturesPosition(payload("http_get_fapi_v3_position_risk", "cross_long"), 3.0)
                .value(QStringLiteral("leverage")),
            Value(3.0));

  // An amount that cannot be read counts as no position, just like a flat one, so such an entry is
  // not taken for an open position.
  const std::pair<const char*, bool> open[] = {
      {"cross_long", true}, {"isolated_short", true}, {"flat", false}, {"unreadable_amount", false}};
  for (const auto& [variant, expected] : open) {
    EXPECT_EQ(binance::isOpenFuturesPosition(payload("http_get_fapi_v3_position_risk", variant)), expected) << variant;
  }
}

}  // namespace
}  // namespace kw
