#include "exchanges/bybit/account/bybit_account_rows.h"

#include "common/i18n/translation.h"
#include "foundation/json_reader.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value position(const char* variant) {
  return test::fixture(QStringLiteral("bybit"), QStringLiteral("ws_private"), QString::fromLatin1(variant))
      .value(QStringLiteral("data"))
      .at(0);
}

TEST(BybitAccountRowsTest, APushedPositionKeepsTheHeldLegsAndTimes) {
  const Value held = bybit::mapFuturesPosition(position("position_long"), QStringLiteral("linear"));
  EXPECT_DOUBLE_EQ(held.value("takeProfitPrice").toDouble(), 65000.0);
  EXPECT_DOUBLE_EQ(held.value("qty").toDouble(), 1.0);
  EXPECT_EQ(held.value("marginCoin"), Value("USDT"));
  EXPECT_EQ(held.value("marginType"), Value("CROSS"));
  EXPECT_DOUBLE_EQ(held.value("marginBalance").toDouble(), 0.0);
  EXPECT_DOUBLE_EQ(held.value("pnlRatio").toDouble(), 100.0 / 6000 * 100);
  const Value pushed = bybit::mapFuturesPosition(position("position_tp_only_held"), QStringLiteral("linear"));
  const Value merged = bybit::mergePushedPosition(pushed, &held);
  EXPECT_DOUBLE_EQ(merged.value("takeProfitPrice").toDouble(), 65000.0);
  EXPECT_EQ(merged.value("time"), held.value("time"));
  EXPECT_EQ(merged.value("openTime"), pushed.value("openTime"));
  EXPECT_EQ(bybit::mergePushedPosition(pushed, nullptr), pushed);
  EXPECT_EQ(bybit::resolvePositionKey(QStringLiteral("BOTH"), QStringLiteral("buy"), QStringLiteral("btcusdt")),
            QStringLiteral("BTCUSDT|BUY"));
  EXPECT_EQ(bybit::resolvePositionKey(QStringLiteral("short"), QStringLiteral("BUY"), QStringLiteral("ETHUSDT")),
            QStringLiteral("ETHUSDT|SELL"));
}

TEST(BybitAccountRowsTest, ClosedPositionsTakeTheirSettleCoinAndTheClosedSide) {
  const struct {
    const char* name;
    const char* json;
    const char* category;
    const char* querySettle;
    const char* coin;
    double margin, pnlRatio;
    const char* positionSide;
  } cases[] = {
      {"linear without its own coin", R"({"symbol":"BTCUSDT","side":"Sell","closedSize":"0.5","avgEntryPrice":"60000",
        "avgExitPrice":"61000","closedPnl":"500","leverage":"10","cumEntryValue":"30000"})",
       "linear", "", "USDT", 3000, 500.0 / 3000 * 100, "LONG"},
      {"USDC query", R"({"symbol":"BTCPERP","side":"Buy","closedSize":"1","avgEntryPrice":"100","closedPnl":"-5",
        "leverage":"0"})",
       "linear", "usdc", "USDC", 0, -5.0 / 100 * 100, "SHORT"},
      {"inverse", R"({"symbol":"BTCUSD","side":"Buy","qty":"10","avgEntryPrice":"1","closedPnl":"1","leverage":"2"})",
       "inverse", "", "", 5, 20, "SHORT"},
  };
  for (const auto& c : cases) {
    const Value raw = json::parse(QByteArray(c.json)).value;
    const Value row = bybit::mapFuturesPositionHistory(raw, QString::fromLatin1(c.category),
                                                       QString::fromLatin1(c.querySettle));
    EXPECT_EQ(row.value("marginCoin"), Value(QString::fromLatin1(c.coin))) << c.name;
    EXPECT_DOUBLE_EQ(row.value("margin").toDouble(), c.margin) << c.name;
    EXPECT_DOUBLE_EQ(row.value("pnlRatio").toDouble(), c.pnlRatio) << c.name;
    // The closing order's side names the other side of the position.
    EXPECT_EQ(row.value("positionSide"), Value(QString::fromLatin1(c.positionSide))) << c.name;
  }
}

TEST(BybitAccountRowsTest, SpotStatesAndLabels) {
  const struct {
    const char* status;
    const char* normal;
    bool active;
  } states[] = {{"PartiallyFilled", "PARTIALLY_FILLED", true}, {"Cancelled", "CANCELED", false},
                {"Untriggered", "UNTRIGGERED", true},         {"Triggered", "TRIGGERED", true},
                {"PartiallyFilledCanceled", "PARTIALLYFILLEDCANCELED", false}, {"Filled", "FILLED", false}};
  for (const auto& s : states) {
    EXPECT_EQ(bybit::normalizeSpotStatus(Value(s.status)), QString::fromLatin1(s.normal)) << s.status;
    EXPECT_EQ(bybit::isActiveSpotStatus(Value(s.status)), s.active) << s.status;
  }
  const auto labelOf = [](const char* json) { return bybit::resolveSpotTypeLabel(json::parse(QByteArray(json)).value); };
  EXPECT_EQ(labelOf(R"({"orderType":"Limit","orderFilter":"tpslOrder"})"), tr(QStringLiteral("limit_take_profit_stop_loss_label")));
  EXPECT_EQ(labelOf(R"({"orderType":"Market","orderFilter":"StopOrder"})"), tr(QStringLiteral("conditional_market_order_label")));
  EXPECT_EQ(labelOf(R"({"orderType":"Market","stopOrderType":"take_profit"})"), tr(QStringLiteral("take_profit_market_label")));
  EXPECT_EQ(labelOf(R"({"orderFilter":"Order"})"), QStringLiteral("--"));
  // A listed leg named by its client id.
  const Value leg = bybit::mapSpotOrder(json::parse(QByteArray(
      R"({"symbol":"ETHUSDT","orderLinkId":" Main_TP ","orderType":"Limit","price":"2100","qty":"1","orderStatus":"New"})")).value);
  EXPECT_EQ(leg.value("isTpSl"), Value(true));
  EXPECT_EQ(leg.value("clientOrderId"), Value("Main_TP"));
  EXPECT_DOUBLE_EQ(leg.value("quoteQty").toDouble(), 2100.0);
}

}  // namespace
}  // namespace kw
