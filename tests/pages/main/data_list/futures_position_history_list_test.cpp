#include "pages/main/home/data_list/view/futures_history_tables.h"

#include "pages/main/data_list/futures_history_test_support.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw::test {
namespace {

using T = FuturesPositionHistoryTable;
namespace colors = futures_colors;

constexpr int kPositionHistoryTab = 3;

TEST(FuturesPositionHistoryTableTest, TheDisplayRowHasExactlyItsKeysInOrder) {
  const Value row = T::buildDisplayRow(historyRow({{"symbol", "BTCUSDT"},
                                                   {"qty", "0.5"},
                                                   {"commission", "x"},
                                                   {"unrealizedPnl", 3},
                                                   {"pnlRatio", "12.5"},
                                                   {"roe", Value()},
                                                   {"openTime", 1709640001},
                                                   {"extra", "dropped"}}));
  QStringList keys;
  for (const auto& [key, value] : row.asMap()) keys << key;
  EXPECT_EQ(keys.join(u',').toStdString(),
            "platform,account,symbol,baseAsset,marginCoin,side,orderId,price,qty,quoteQty,realizedPnl,commission,"
            "commissionAsset,positionSide,time,statusLabel,openTime,closeTime,unrealizedPnl,settleCoin,margin,"
            "notional,pnlRatio,profitRate,pnlRate,returnRate,roe,roeRate,yieldRate,openAvgPrice,closePrice,leverage");
  EXPECT_EQ(row.value(QStringLiteral("platform")), Value(QString())) << "absent text is the empty text";
  EXPECT_EQ(row.value(QStringLiteral("qty")), Value(0.5));
  EXPECT_EQ(row.value(QStringLiteral("commission")), Value(0.0)) << "a non-number reads 0";
  EXPECT_EQ(row.value(QStringLiteral("openTime")), Value(1709640001));
  EXPECT_EQ(row.value(QStringLiteral("pnlRatio")), Value("12.5")) << "ratios are copied unchanged";
  EXPECT_TRUE(row.value(QStringLiteral("profitRate")).isNull());
}

TEST(FuturesPositionHistoryTableTest, ClosedQuantityAndItsAsset) {
  const std::vector<std::pair<Value, QString>> cases = {
      {historyRow({{"qty", -0.5}, {"baseAsset", " btc "}}), "0.500000 BTC"},
      {historyRow({{"qty", 0}, {"baseAsset", "BTC"}}), "--"},
      {historyRow({{"qty", "abc"}, {"baseAsset", "BTC"}}), "--"},
      {historyRow({{"qty", 1}, {"symbol", "btc-usdt-swap"}}), "1.000000 BTC"},
      {historyRow({{"qty", 1}, {"symbol", "ETHUSDT"}}), "1.000000 ETH"},
      {historyRow({{"qty", 1}, {"symbol", "XRP"}}), "1.000000 XRP"},
      {historyRow({{"qty", 1}, {"symbol", "SOL/USDC"}}), "1.000000 SOL"},
      {historyRow({{"qty", 1}, {"symbol", "BTCUSD_PERP"}}), "1.000000 BTC"},
      {historyRow({{"qty", 2}}), "2.000000"},
  };
  for (const auto& [row, text] : cases) {
    EXPECT_EQ(T::buildFuturesPositionHistoryQtyText(row), text) << row.debugString().toStdString();
  }
}

TEST(FuturesPositionHistoryTableTest, PnlWithItsAssetAndColour) {
  struct Case {
    Value row;
    QString text;
    QRgb color;
  };
  const std::vector<Case> cases = {
      {historyRow({{"unrealizedPnl", 12.5}, {"marginCoin", "usdt"}}), "12.50 USDT", colors::kGreen},
      {historyRow({{"unrealizedPnl", 0}, {"marginCoin", "USDT"}}), "0.00 USDT", colors::kGrey},
      {historyRow({{"unrealizedPnl", -3}, {"settleCoin", "USDC"}}), "-3.00 USDC", colors::kRed},
      {historyRow({{"unrealizedPnl", "1"}, {"marginCoin", "BTC"}, {"symbol", "ethusdc"}}), "1.00 USDC",
       colors::kGreen},
      {historyRow({{"unrealizedPnl", "x"}, {"symbol", "BTCUSD_PERP"}}), "0.00", colors::kGrey},
  };
  for (const Case& c : cases) {
    const Value display = T::buildDisplayRow(c.row);
    EXPECT_EQ(T::buildFuturesPositionHistoryPnlText(display), c.text) << c.row.debugString().toStdString();
    EXPECT_EQ(T::pnlColor(display.value(QStringLiteral("unrealizedPnl"))), c.color) << c.text.toStdString();
  }
}

TEST(FuturesPositionHistoryTableTest, ReturnRate) {
  const std::vector<std::pair<Value, std::pair<QString, QRgb>>> cases = {
      {historyRow({}), {"0.00%", colors::kGrey}},
      {historyRow({{"pnlRatio", "--"}}), {"0.00%", colors::kGrey}},
      {historyRow({{"pnlRatio", 12.5}}), {"12.50%", colors::kGreen}},
      {historyRow({{"platform", "Binance"}, {"unrealizedPnl", -5}, {"margin", 50}}), {"-10.00%", colors::kRed}},
  };
  for (const auto& [row, expected] : cases) {
    const Value display = T::buildDisplayRow(row);
    EXPECT_EQ(T::returnRateText(display), expected.first) << row.debugString().toStdString();
    EXPECT_EQ(T::returnRateColor(display), expected.second) << row.debugString().toStdString();
  }
}

TEST(FuturesPositionHistoryTableTest, StatusColourTakesTheFirstRuleThatApplies) {
  const auto colorOf = [](const QString& status) { return T::resolveFuturesPositionHistoryStatusColor(status); };
  {
    ScopedLocale locale{kLocaleEnUs};
    const std::vector<std::pair<QString, QRgb>> cases = {
        {"", colors::kGrey},           {"  ", colors::kGrey},
        {"Closed", colors::kGreen},    {"Closed / CANCEL", colors::kGreen},
        {"Fully closed", colors::kGreen}, {"Completed", colors::kGreen},
        {"Canceled", colors::kRed},    {"order rejected", colors::kRed},
        {"Exception", colors::kRed},   {"Open", colors::kBlue},
        {"pending", colors::kBlue},    {"In Progress", colors::kBlue},
        {"Liquidated", colors::kGrey},
    };
    for (const auto& [status, color] : cases) EXPECT_EQ(colorOf(status), color) << status.toStdString();
  }
  ScopedLocale locale{kLocaleZhCn};
  EXPECT_EQ(colorOf(tr(QStringLiteral("fully_closed_label"))), colors::kGreen);
  EXPECT_EQ(colorOf(tr(QStringLiteral("failed_keyword"))), colors::kRed);
  EXPECT_EQ(colorOf(tr(QStringLiteral("position_keyword"))), colors::kBlue);
  EXPECT_EQ(colorOf(tr(QStringLiteral("not_closed_position_label"))), colors::kBlue)
      << "\"未平仓\" holds the closed word but is an open position";
  EXPECT_EQ(colorOf(QStringLiteral("Closed")), colors::kGreen) << "the upper-cased word counts in any language";
}

// The panel on the position-history tab.
class PositionHistoryListTest : public HistoryListTest {
 protected:
  void openList(int width = 1400) { openTab(kPositionHistoryTab, width); }
  Value position(const char* symbol, std::initializer_list<std::pair<QString, Value>> extra) {
    Value row = accountRow(extra);
    row.insert(QStringLiteral("symbol"), Value(symbol));
    return row;
  }
};

TEST_F(PositionHistoryListTest, ShowsTheAccountsClosedPositionsInElevenColumns) {
  ScopedLocale locale{kLocaleEnUs};
  orders->futuresHistoryPositions.assign({
      position("BTCUSDT", {{"qty", -0.5},
                           {"openAvgPrice", 60000.129},
                           {"closePrice", 61000},
                           {"unrealizedPnl", 12.5},
                           {"marginCoin", "USDT"},
                           {"pnlRatio", 12.5},
                           {"statusLabel", "Fully closed"},
                           {"openTime", 1709640001},
                           {"closeTime", 1709640001000}}),
      position("ETHUSD_240628", {{"side", "SELL"},
                                 {"unrealizedPnl", -3},
                                 {"statusLabel", "Canceled"},
                                 {"openTime", "2024-03-05T20:00:01+08:00"}}),
      position("XRPUSDT", {{"accountKey", "id:8"}}),
  });
  openList();
  const AppTable& t = *table();
  EXPECT_EQ(columnKeys(t).join(u',').toStdString(),
            "account,symbol,side,qty,openAvgPrice,closePrice,unrealizedPnl,pnlRatio,statusLabel,openTime,closeTime");
  ASSERT_EQ(t.options().rows.size(), 2u) << "another account's row is not shown";
  EXPECT_FALSE(t.options().onRowSecondaryTapDown) << "read-only: no menu";
  EXPECT_EQ(columnTexts(t, "symbol"), (QStringList{"BTCUSDT|Perpetual", "ETHUSD_240628|Delivery"}));
  EXPECT_EQ(cellColor(t, 0, "side"), colors::kBlue);
  EXPECT_EQ(cellColor(t, 1, "side"), colors::kRed);
  EXPECT_EQ(columnTexts(t, "qty"), (QStringList{"0.500000 BTC", "1.000000 ETH"}));
  EXPECT_EQ(cellText(t, 0, "openAvgPrice"), "60,000.1290");
  EXPECT_EQ(columnTexts(t, "unrealizedPnl"), (QStringList{"12.50 USDT", "-3.00"}));
  EXPECT_EQ(cellColor(t, 0, "unrealizedPnl"), colors::kGreen);
  EXPECT_EQ(cellColor(t, 1, "unrealizedPnl"), colors::kRed);
  EXPECT_EQ(cellText(t, 0, "pnlRatio"), "12.50%");
  EXPECT_EQ(cellColor(t, 0, "statusLabel"), colors::kGreen);
  EXPECT_EQ(cellColor(t, 1, "statusLabel"), colors::kRed);
  EXPECT_EQ(columnTexts(t, "openTime"), (QStringList{"2024-03-05 12:00:01", "2024-03-05 12:00:01"}))
      << "seconds and ISO text with an offset";
  EXPECT_EQ(columnTexts(t, "closeTime"), (QStringList{"2024-03-05 12:00:01", ""}));

  // The loading flag shows the header's bar; the keyword narrows the rows.
  controller().isLoading().set(true);
  settle();
  ASSERT_NE(table()->loadingBar(), nullptr);
  controller().isLoading().set(false);
  settle();
  EXPECT_EQ(table()->loadingBar(), nullptr);
  controller().keyword().set(QStringLiteral("eth"));
  settle();
  EXPECT_EQ(table()->options().rows.size(), 1u);
}

TEST_F(PositionHistoryListTest, RebuildsAtTheEndOfTheTurnAndKeepsTheCellsWhenNothingChanged) {
  ScopedLocale locale{kLocaleEnUs};
  orders->futuresHistoryPositions.assign({position("BTCUSDT", {})});
  openList();
  AppTable* before = table();
  QWidget* cell = before->cellWidget(0, 0);
  ASSERT_NE(cell, nullptr);
  bumpFuturesSnapshot();
  EXPECT_EQ(table(), before);
  EXPECT_EQ(before->cellWidget(0, 0), cell) << "the same rows keep their cells";
  for (const char* symbol : {"ETHUSDT", "SOLUSDT", "XRPUSDT"}) {
    orders->futuresHistoryPositions.assign({position(symbol, {})});
  }
  EXPECT_EQ(table()->options().rows.at(0).value(QStringLiteral("symbol")), Value("BTCUSDT")) << "not yet";
  settle();
  EXPECT_EQ(columnTexts(*table(), "symbol"), (QStringList{"XRPUSDT|Perpetual"}));
}

TEST_F(PositionHistoryListTest, ANewLanguageRecoloursTheStatus) {
  ScopedLocale locale{kLocaleEnUs};
  // "Completed" in Chinese: no rule holds in English, the first one in Chinese.
  orders->futuresHistoryPositions.assign({position("BTCUSDT", {{"statusLabel", QStringLiteral("\u5b8c\u6210")}})});
  openList();
  EXPECT_EQ(cellColor(*table(), 0, "statusLabel"), colors::kGrey);
  Translations::instance().setLocale(kLocaleZhCn);
  settle();
  EXPECT_EQ(cellColor(*table(), 0, "statusLabel"), colors::kGreen);
}

}  // namespace
}  // namespace kw::test
