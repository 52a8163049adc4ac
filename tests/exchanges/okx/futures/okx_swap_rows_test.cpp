#include "exchanges/okx/futures/okx_swap_rows.h"

#include "common/i18n/translation.h"
#include "exchanges/binance/binance_row_expectations.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

// The payloads are in tests/support/fixtures/okx/. Each file's
// "doc_example" / "doc_conditional" is the response example of OKX's API v5
// documentation page (Trading Account "Get positions" and "Get positions
// history", Trade "Get order List", Algo Trading "Get algo order list");
// the other variants are swap rows written in the same form.
namespace kw {
namespace {

using test::RowKeys;

Value fixture(const char* file, const char* variant) {
  return test::fixture(QStringLiteral("okx"), QString::fromLatin1(file), QString::fromLatin1(variant));
}

Value label(const char* key) { return Value(tr(QString::fromLatin1(key))); }
Value text(const char* s) { return Value(QString::fromLatin1(s)); }
Value ms(qint64 v) { return Value(v); }

TEST(OkxSwapRowsTest, OrderRowsOfPlainAndAlgoOrders) {
  const struct {
    const char* name;
    const char* file;
    const char* variant;
    bool algo, plan, preferCreateTime;
    RowKeys keys;
  } cases[] = {
      {"documented order",
       "http_get_trade_orders_pending",
       "doc_example",
       false,
       false,
       false,
       {{{"symbol", text("BTC-USDT")},
         {"productType", text("SWAP")},
         {"marginCoin", text("USDT")},
         {"side", text("BUY")},
         {"positionSide", text("LONG")},
         {"type", text("POST_ONLY")},
         {"typeLabel", label("limit_entrust_label")},
         {"isAlgo", false},
         {"isPlan", false},
         {"planType", text("post_only")},
         {"reduceOnly", false},
         {"closePosition", false},
         {"price", 13013.5},
         {"qty", 0.001},
         {"executedQty", 0.0},
         {"stopPrice", 0.0},
         // "tpTriggerPx": "" ends the chain.
         {"takeProfitPrice", 0.0},
         {"stopLossPrice", 0.0},
         {"attachAlgoOrds", Value(ValueList{})},
         {"tpOrdPx", text("")},
         {"isTpSl", false},
         {"status", text("LIVE")},
         {"statusLabel", label("unfilled_label")},
         {"time", ms(1724733617998)},
         {"orderId", text("1752588852617379840")},
         {"clientOrderId", text("")},
         {"algoId", text("")},
         {"isPerpetual", true},
         {"leverage", 0.0},
         {"marginType", text("")},
         {"avgPrice", 0.0}},
        {"okxOpenOrderTypeTab"}}},
      {"one-way reduce-only sell with attached legs",
       "http_get_trade_orders_pending",
       "swap_net_reduce_sell",
       false,
       false,
       false,
       {{{"side", text("SELL")},
         // It reduces the long of a one-way account.
         {"positionSide", text("LONG")},
         {"reduceOnly", true},
         {"closePosition", true},
         {"qty", 3.0},
         {"executedQty", 1.0},
         // The order's own "" end its chains (tpOrdPx 105 unread); the
         // attached legs give 120 and 90, the leg's slOrdPx unread.
         {"takeProfitPrice", 120.0},
         {"stopLossPrice", 90.0},
         {"isTpSl", true},
         {"stopPrice", 0.0},
         {"status", text("PARTIALLY_FILLED")},
         {"statusLabel", label("partially_filled_label")},
         {"time", ms(1700000000500)},
         {"clientOrderId", text("kwswap1")},
         {"leverage", 10.0},
         {"avgPrice", 100.5}},
        {"okxOpenOrderTypeTab"}}},
      {"a state outside the table",
       "http_get_trade_orders_pending",
       "swap_paused",
       false,
       false,
       false,
       {{{"marginCoin", text("")},
         {"positionSide", text("SHORT")},
         {"typeLabel", label("market_entrust_label")},
         {"status", text("PAUSE")},
         {"statusLabel", text("pause")},
         {"time", ms(1700000000000)}},
        {}}},
      {"mmp canceled", "http_get_trade_orders_pending", "mmp_canceled", false, false, false,
       {{{"statusLabel", label("canceled_label")}}, {}}},
      {"partially effective trigger",
       "http_get_trade_orders_pending",
       "partially_effective",
       true,
       true,
       false,
       {{{"statusLabel", label("partially_filled_label")},
         {"okxOpenOrderTypeTab", 2},
         {"typeLabel", label("conditional_market_order_label")},
         {"stopPrice", 31000.0},
         {"orderId", text("700003")}},
        {}}},
      {"documented conditional",
       "http_get_trade_orders_algo_pending",
       "doc_conditional",
       true,
       true,
       false,
       {{{"price", 0.0},  // ordPx "-1"
         {"typeLabel", label("market_take_profit_stop_loss_label")},
         {"okxOpenOrderTypeTab", 1},
         {"isAlgo", true},
         {"isPlan", true},
         {"isTpSl", true},
         {"takeProfitPrice", 10000.0},
         {"stopLossPrice", 0.0},
         {"stopPrice", 10000.0},
         {"orderId", text("681096944655273984")},
         {"algoId", text("681096944655273984")},
         {"qty", 10.0}},
        {}}},
      {"oco",
       "http_get_trade_orders_algo_pending",
       "swap_oco",
       true,
       true,
       false,
       {{{"okxOpenOrderTypeTab", 1},
         {"isTpSl", true},
         {"orderId", text("700001")},
         {"clientOrderId", text("kwoco1")},
         {"clientAlgoId", text("kwoco1")},
         {"takeProfitPrice", 110.0},
         {"stopLossPrice", 90.0},
         {"stopPrice", 110.0},
         {"positionSide", text("LONG")},
         {"time", ms(1700000002000)}},
        {}}},
      {"triggered history row",
       "http_get_trade_orders_algo_pending",
       "swap_trigger_effective",
       true,
       true,
       true,
       {{{"typeLabel", label("conditional_limit_order_label")},
         {"status", text("EFFECTIVE")},
         {"statusLabel", label("unfilled_label")},
         {"stopPrice", 30400.0},
         {"time", ms(1700000003000)}},
        {}}},
  };
  for (const auto& c : cases) {
    const Value raw = fixture(c.file, c.variant);
    const Value before = raw.deepCopy();
    const Value row = okx::mapFuturesOrder(raw, c.algo, c.plan, c.preferCreateTime);
    test::expectRowKeys(row, c.keys, c.name);
    EXPECT_EQ(raw, before) << c.name;
  }
}

TEST(OkxSwapRowsTest, PositionRowsOfRestAndPushedData) {
  const double docUpl = -0.0000033452492717;
  const double docMargin = 0.000317654;
  const double docMaint = 0.0000318005395854;
  const struct {
    const char* name;
    const char* variant;
    std::optional<double> contractValue;
    RowKeys keys;
  } cases[] = {
      {"documented position",
       "doc_example",
       std::nullopt,
       {{{"symbol", text("BTC-USDT")},
         {"marginCoin", text("BTC")},
         {"side", text("BUY")},
         {"positionSide", text("LONG")},
         {"qty", 0.00190433573},
         {"openAvgPrice", 62961.4},
         {"closePrice", 53615.448336593756},  // the liquidation price
         {"currentPrice", 62891.9},
         {"unrealizedPnl", docUpl},
         {"margin", docMargin},  // "imr": "" reads 0
         {"marginBalance", docMargin + docUpl},
         {"marginRatio", docMaint / (docMargin + docUpl)},
         {"pnlRatio", docUpl / docMargin * 100},
         {"notional", 119.756628017499},
         {"leverage", 5.0},
         {"marginType", text("ISOLATED")},
         {"openTime", ms(1724740225685)},
         {"time", ms(1724742632153)}},
        {"contractValue", "tpAlgoId"}}},
      {"one-way short, isolated",
       "swap_net_short",
       0.01,
       {{{"side", text("SELL")},
         {"positionSide", text("SHORT")},
         {"qty", 2.0},
         {"marginBalance", 80.0},
         {"marginRatio", 0.1},
         {"pnlRatio", -20.0},
         // No notionalUsd: mark × contracts × base units per contract.
         {"notional", 30100 * 2 * 0.01},
         {"takeProfitPrice", 0.0},
         {"stopLossPrice", 31000.0},
         {"contractValue", 0.01}},
        {}}},
      {"cross long",
       "swap_cross_long",
       std::nullopt,
       {{{"side", text("BUY")},
         {"margin", 50.0},
         {"marginBalance", 0.0},
         {"marginRatio", 0.0},
         {"pnlRatio", 60.0},
         {"notional", 630.0}},
        {}}},
  };
  for (const auto& c : cases) {
    const Value row = okx::mapFuturesPosition(fixture("http_get_account_positions", c.variant), nullptr, c.contractValue);
    test::expectRowKeys(row, c.keys, c.name);
  }
  const Value row = okx::mapFuturesPosition(fixture("http_get_account_positions", "swap_net_short"));
  EXPECT_EQ(okx::resolvePositionKey(row.value(QStringLiteral("positionSide")).toString(),
                                    row.value(QStringLiteral("side")).toString(),
                                    row.value(QStringLiteral("symbol")).toString()),
            QStringLiteral("BTC-USDT-SWAP::SHORT"));
}

// A push carries what changed: held values it lacks stay, and what it
// does carry (or derives from itself) replaces them.
TEST(OkxSwapRowsTest, APushKeepsHeldValuesItLacks) {
  Value held = okx::mapFuturesPosition(fixture("http_get_account_positions", "swap_net_short"), nullptr, 0.01);
  held.insert(QStringLiteral("tpAlgoId"), QStringLiteral("a1"));
  const Value row = okx::mapFuturesPosition(fixture("http_get_account_positions", "push_without_mark"), &held);
  test::expectRowKeys(row,
                      {{{"openAvgPrice", 30000.0},
                        {"closePrice", 33000.0},
                        {"leverage", 10.0},
                        {"notional", 602.0},
                        {"stopLossPrice", 31000.0},
                        {"time", ms(1700000005000)},
                        {"openTime", ms(1700000000000)},
                        {"tpAlgoId", text("a1")},
                        {"contractValue", 0.01},
                        // What the push says, or reads as, stands.
                        {"currentPrice", 0.0},
                        {"unrealizedPnl", -5.0},
                        {"marginBalance", 95.0},
                        {"qty", 2.0}},
                       {}},
                      "push");
}

TEST(OkxSwapRowsTest, ClosedPositionRows) {
  const double close = 29786.5999999789081085;
  const struct {
    const char* name;
    const char* variant;
    RowKeys keys;
  } cases[] = {
      {"documented closed position",
       "doc_example",
       {{{"symbol", text("BTC-USD-SWAP")},
         {"side", text("BUY")},
         {"positionSide", text("LONG")},
         {"qty", 1.0},
         {"openAvgPrice", 29783.8999999995535393},
         {"closePrice", close},
         {"unrealizedPnl", 0.001},
         {"realizedPnl", 0.001},
         {"notional", close},
         {"margin", close / 10},
         {"pnlRatio", 0.001 / (close / 10) * 100},
         {"marginCoin", text("BTC")},
         {"settleCoin", text("BTC")},
         {"marginType", text("CROSS")},
         {"statusLabel", label("fully_closed_label")},
         {"openTime", ms(1654177169995)},
         {"closeTime", ms(1654177174419)},
         {"orderId", text("452587086133239818")},
         {"isPerpetual", true},
         {"leverage", 10.0}},
        {"productType", "status", "currentPrice", "time"}}},
      // One-way mode: no side and a net position side; the direction says.
      {"one-way short",
       "one_way_short",
       {{{"side", text("SELL")},
         {"positionSide", text("SHORT")},
         {"qty", 4.0},
         {"notional", 8000.0},
         {"margin", 2000.0},
         {"pnlRatio", -0.8},
         {"marginCoin", text("USDC")},
         {"settleCoin", text("USDC")}},
        {}}},
  };
  for (const auto& c : cases)
    test::expectRowKeys(okx::mapFuturesPositionHistory(fixture("http_get_account_positions_history", c.variant)),
                        c.keys, c.name);
}

TEST(OkxSwapRowsTest, SidesAndPositionKeys) {
  const struct {
    const char *posSide, *side, *positionSide;
  } positionSides[] = {
      {"long", "SELL", "LONG"}, {"SHORT", "BUY", "SHORT"}, {"net", "SELL", "SHORT"}, {"net", "BUY", "LONG"},
      {"net", "", ""},          {"", "BUY", "LONG"},       {"x", "SELL", "SHORT"},   {"", "", ""},
  };
  for (const auto& c : positionSides)
    EXPECT_EQ(okx::resolvePositionSide(QString::fromLatin1(c.posSide), QString::fromLatin1(c.side)),
              QString::fromLatin1(c.positionSide))
        << c.posSide << "/" << c.side;
  const struct {
    const char *posSide, *side;
    double pos;
    const char* resolved;
  } sides[] = {
      {"long", "sell", 5, "SELL"}, {"long", "", -1, "BUY"}, {"short", "", 1, "SELL"},
      {"net", "", -2, "SELL"},     {"net", "", 2, "BUY"},   {"net", "", 0, ""},
  };
  for (const auto& c : sides)
    EXPECT_EQ(okx::resolveSideFromPos(QString::fromLatin1(c.posSide), QString::fromLatin1(c.side), c.pos),
              QString::fromLatin1(c.resolved))
        << c.posSide << "/" << c.side << "/" << c.pos;
  EXPECT_EQ(okx::resolvePositionKey(QStringLiteral("long"), QStringLiteral("buy"), QStringLiteral("btc-usdt-swap")), QStringLiteral("BTC-USDT-SWAP::LONG"));
  EXPECT_EQ(okx::resolvePositionKey({}, QStringLiteral("sell"), QStringLiteral("BTC-USDT-SWAP")), QStringLiteral("BTC-USDT-SWAP::SELL"));
  EXPECT_EQ(okx::resolvePositionKey({}, {}, QStringLiteral("BTC-USDT-SWAP")), QStringLiteral("BTC-USDT-SWAP"));
}

TEST(OkxSwapRowsTest, LenientReadersAndNumberText) {
  EXPECT_EQ(okx::toInt(Value(QStringLiteral(" 17 "))), 17);
  EXPECT_EQ(okx::toInt(Value(-2.9)), -2);
  EXPECT_EQ(okx::toInt(Value(QStringLiteral("x"))), 0);
  EXPECT_EQ(okx::toDouble(Value(QStringLiteral(" 1.5 "))), 1.5);
  EXPECT_EQ(okx::toDouble(Value(QStringLiteral("abc"))), 0);
  EXPECT_TRUE(okx::toBool(Value(QStringLiteral("TRUE"))));
  EXPECT_TRUE(okx::toBool(Value(2)));
  EXPECT_FALSE(okx::toBool(Value(QStringLiteral("yes"))));
  const struct {
    double value;
    const char* text;
  } numbers[] = {{2.0, "2"}, {0.25, "0.25"}, {-1, "0"}, {0, "0"}, {1.5e-7, "1.5e-7"}, {30123.4, "30123.4"}};
  for (const auto& c : numbers) EXPECT_EQ(okx::formatOkxNumber(c.value), QString::fromLatin1(c.text)) << c.value;
}

// The pushed events count a triggered algo order ("effective") as active;
// in the history it is finished.
TEST(OkxSwapRowsTest, WhichStatusesAreFinishedHistory) {
  const struct {
    const char* status;
    bool active, finished;
  } cases[] = {
      {"EFFECTIVE", true, true},         {"LIVE", true, false},     {"PARTIALLY_FILLED", true, false},
      {"PARTIALLY_EFFECTIVE", true, false}, {"FILLED", false, true}, {"CANCELED", false, true},
      {"ORDER_FAILED", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(okx::isActiveOrderStatus(Value(QString::fromLatin1(c.status))), c.active) << c.status;
    EXPECT_EQ(okx::isFinishedHistoryStatus(Value(QString::fromLatin1(c.status))), c.finished) << c.status;
  }
}

}  // namespace
}  // namespace kw
