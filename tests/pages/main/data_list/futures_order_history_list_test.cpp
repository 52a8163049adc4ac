#include "pages/main/home/data_list/view/futures_history_tables.h"

#include "foundation/completion.h"
#include "pages/main/home/data_list/widgets/futures_open_order_type_tabs.h"
#include "pages/main/data_list/futures_history_test_support.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kw::test {
namespace {

using T = FuturesOrderHistoryTable;
namespace colors = futures_colors;

constexpr int kOrderHistoryTab = 2;

TEST(FuturesOrderHistoryTableTest, EachSubTabHasItsColumnsAndOutOfRangeIndicesAreClamped) {
  const auto keys = [](int subTab) {
    QStringList out;
    for (const AppTableColumn& c : T::columns(subTab)) out << c.key;
    return out.join(u',').toStdString();
  };
  const std::string marketLimit =
      "account,symbol,type,side,avgPrice,price,executedQty,qty,stopPrice,status,time";
  EXPECT_EQ(keys(0), marketLimit);
  EXPECT_EQ(keys(1), "account,symbol,type,side,executedQty,qty,stopPrice,takeProfitPrice,stopLossPrice,status,time")
      << "TP/SL: no average price, no price";
  EXPECT_EQ(keys(2),
            "account,symbol,type,side,price,executedQty,qty,stopPrice,takeProfitPrice,stopLossPrice,status,time");
  EXPECT_EQ(keys(-1), marketLimit);
  EXPECT_EQ(T::clampSubTab(-1), 0);
  EXPECT_EQ(T::clampSubTab(9), 2);
  for (const AppTableColumn& c : T::columns(2)) {
    EXPECT_EQ(c.minWidth, 48);
    EXPECT_EQ(c.padding.left(), 12);
    EXPECT_FALSE(c.sortable);
  }
}

TEST(FuturesOrderHistoryTableTest, StatusTextAndColour) {
  ScopedLocale locale{kLocaleEnUs};
  struct Case {
    const char* name;
    Value row;
    QString text;
    QRgb color;
  };
  const std::vector<Case> cases = {
      {"FILLED exactly", historyRow({{"status", "FILLED"}, {"statusLabel", "Filled"}}), "Filled", colors::kGreen},
      {"lower-case filled", historyRow({{"status", "filled"}, {"statusLabel", "Filled"}}), "Filled", colors::kGrey},
      {"OKX cancel", historyRow({{"platform", "okx"}, {"statusLabel", "Canceled"}}), "Revoked", colors::kGrey},
      {"Bybit cancel", historyRow({{"platform", "Bybit"}, {"statusLabel", "Canceled"}}), "Revoked", colors::kGrey},
      {"Binance cancel", historyRow({{"platform", "Binance"}, {"statusLabel", "Canceled"}}), "Canceled",
       colors::kGrey},
      {"no label", historyRow({{"status", "FILLED"}}), "", colors::kGreen},
      // Binance rows carry the label as a translation key.
      {"a key is shown translated", historyRow({{"status", "FILLED"}, {"statusLabel", "fully_filled_label"}}),
       tr(QStringLiteral("fully_filled_label")), colors::kGreen},
      {"an OKX key of cancelled", historyRow({{"platform", "OKX"}, {"statusLabel", "canceled_label"}}), "Revoked",
       colors::kGrey},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(T::statusText(c.row), c.text) << c.name;
    EXPECT_EQ(T::statusColor(c.row), c.color) << c.name;
  }
}

TEST(FuturesOrderHistoryTableTest, TriggerAndAveragePriceTexts) {
  const std::vector<std::pair<Value, QString>> triggers = {
      {Value(-5), "-5.0000"}, {Value(0), "--"},       {Value(), "--"},
      {Value("0"), "--"},     {Value(0.00001), "0.0000"}, {Value(65000.5), "65,000.5000"},
  };
  for (const auto& [value, text] : triggers) EXPECT_EQ(T::triggerText(value), text) << value.debugString().toStdString();
  const Value symbol = Value::object({{"platform", Value("Binance")}, {"symbol", Value("BTCUSDT")}});
  EXPECT_EQ(T::averagePriceText(Value("--"), symbol), "--");
  EXPECT_EQ(T::averagePriceText(Value(), symbol), "0.0000");
  EXPECT_EQ(T::averagePriceText(Value("abc"), symbol), "0.0000");
  EXPECT_EQ(T::averagePriceText(Value("61000"), symbol), "61,000.0000");
}

// The panel on the order-history tab.
class OrderHistoryListTest : public HistoryListTest {
 protected:
  void openList(int width = 1200) { openTab(kOrderHistoryTab, width); }
  Value order(const char* id, std::initializer_list<std::pair<QString, Value>> extra) {
    Value row = accountRow(extra);
    row.insert(QStringLiteral("orderId"), Value(id));
    return row;
  }
};

TEST_F(OrderHistoryListTest, RowsGoToTheirSubTabAndTheSubTabIsItsOwn) {
  orders->futuresHistoryOrders.assign({
      order("limit", {{"type", "LIMIT"}, {"price", 100}}),
      order("tpsl", {{"type", "STOP_MARKET"}, {"closePosition", true}, {"stopPrice", 90}}),
      order("cond", {{"type", "STOP_MARKET"}, {"stopPrice", 120}, {"symbol", "ETHUSDT"}}),
      order("other", {{"type", "LIMIT"}, {"accountKey", "id:8"}}),
  });
  openList();
  const auto ids = [&] {
    QStringList out;
    for (const Value& row : table()->options().rows) out << row.value(QStringLiteral("orderId")).toString();
    return out.join(u',').toStdString();
  };
  EXPECT_EQ(ids(), "limit") << "another account's order is not shown";
  EXPECT_EQ(columnIndex(*table(), QStringLiteral("avgPrice")), 4);
  for (const auto& [index, expected] : std::vector<std::pair<int, std::string>>{{1, "tpsl"}, {2, "cond"}, {-1, "limit"}}) {
    controller().historyOrderTypeTabIndex().set(index);
    settle();
    EXPECT_EQ(ids(), expected) << index;
  }
  controller().historyOrderTypeTabIndex().set(1);
  settle();
  EXPECT_EQ(columnIndex(*table(), QStringLiteral("price")), -1);
  EXPECT_NE(columnIndex(*table(), QStringLiteral("takeProfitPrice")), -1);
  EXPECT_EQ(controller().openOrderTypeTabIndex().current(), 0) << "the open-order sub-tab stays";

  // A new history list and the keyword re-render the table.
  controller().historyOrderTypeTabIndex().set(0);
  orders->futuresHistoryOrders.assign({order("a", {{"type", "LIMIT"}}),
                                       order("b", {{"type", "LIMIT"}, {"symbol", "ETHUSDT"}})});
  settle();
  EXPECT_EQ(ids(), "a,b");
  QTest::mouseClick(page->tabBar()->searchBox()->editor(), Qt::LeftButton);
  QTest::keyClicks(page->tabBar()->searchBox()->editor(), QStringLiteral("eth"));
  settle();
  EXPECT_EQ(ids(), "b");
}

TEST_F(OrderHistoryListTest, AChipClickSelectsTheHistorySubTab) {
  ScopedLocale locale{kLocaleEnUs};
  orders->futuresHistoryOrders.assign({order("limit", {{"type", "LIMIT"}}),
                                       order("tpsl", {{"type", "STOP_MARKET"}, {"reduceOnly", true}})});
  openList();
  const auto strip = [&] { return page->tabsContent()->findChild<FuturesOpenOrderTypeTabs*>(); };
  ASSERT_NE(strip(), nullptr);
  EXPECT_EQ(strip()->labels(), controller().openOrderTypeTabs()) << "the sub-tab keys, no counts";
  QWidget* chip = strip()->chipAt(1);
  ASSERT_NE(chip, nullptr);
  QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
  settle();
  EXPECT_EQ(controller().historyOrderTypeTabIndex().current(), 1);
  EXPECT_EQ(controller().openOrderTypeTabIndex().current(), 0);
  EXPECT_EQ(strip()->selected(), 1);
  ASSERT_EQ(table()->options().rows.size(), 1u);
  EXPECT_EQ(table()->options().rows.at(0).value(QStringLiteral("orderId")), Value("tpsl"));
}

TEST_F(OrderHistoryListTest, CellsShowTheRowsValues) {
  ScopedLocale locale{kLocaleEnUs};
  orders->futuresHistoryOrders.assign({
      order("1", {{"type", "LIMIT"},
                  {"typeLabel", "Limit"},
                  {"price", 60000},
                  {"avgPrice", "61000"},
                  {"executedQty", "0.5"},
                  {"status", "FILLED"},
                  {"statusLabel", "Filled"},
                  {"stopPrice", -5},
                  {"time", "2024-03-05T12:00:01Z"}}),
      order("2", {{"type", "LIMIT"},
                  {"platform", "OKX"},
                  {"symbol", "BTCUSD_240628"},
                  {"side", "SELL"},
                  {"avgPrice", "--"},
                  {"status", "filled"},
                  {"statusLabel", "Filled"},
                  {"time", 1709640001}}),
  });
  openList();
  const AppTable& t = *table();
  EXPECT_EQ(cellText(t, 0, "account"), "Main");
  EXPECT_EQ(columnTexts(t, "symbol"), (QStringList{"BTCUSDT|Perpetual", "BTCUSD_240628|Delivery"}));
  EXPECT_EQ(cellText(t, 0, "type"), "Limit");
  EXPECT_EQ(cellColor(t, 0, "side"), colors::kBlue);
  EXPECT_EQ(cellColor(t, 1, "side"), colors::kRed);
  EXPECT_EQ(columnTexts(t, "avgPrice"), (QStringList{"61,000.0000", "--"}));
  EXPECT_EQ(cellText(t, 0, "price"), "60,000.0000");
  // Binance's history sizes are quote amounts already; others need a price.
  EXPECT_EQ(cellText(t, 0, "executedQty"), "0.5000 USDT");
  EXPECT_EQ(cellText(t, 0, "qty"), "1.0000 USDT");
  EXPECT_EQ(cellText(t, 1, "qty"), "--") << "no price gives no quote quantity";
  EXPECT_EQ(columnTexts(t, "stopPrice"), (QStringList{"-5.0000", "--"}));
  EXPECT_EQ(cellColor(t, 0, "status"), colors::kGreen);
  EXPECT_EQ(cellColor(t, 1, "status"), colors::kGrey);
  EXPECT_EQ(columnTexts(t, "time"), (QStringList{"2024-03-05 12:00:01", "2024-03-05 12:00:01"}))
      << "ISO text and seconds read as the same moment";
}

TEST_F(OrderHistoryListTest, WithoutALoggedInAccountTheTableIsEmpty) {
  orders->futuresHistoryOrders.assign({order("1", {{"type", "LIMIT"}})});
  openList();
  EXPECT_EQ(table()->options().rows.size(), 1u);
  AppConstants::apiAccount().assign({});
  settle();
  EXPECT_TRUE(table()->options().rows.empty());
  ASSERT_NE(table()->options().emptyChild, nullptr);
  EXPECT_TRUE(table()->options().emptyChild->isVisible());
  EXPECT_FALSE(table()->options().onRowSecondaryTapDown) << "no menu";
}

// A refresh started with the loading indication, held open by the test.
class OrderHistoryLoadingTest : public OrderHistoryListTest {
 protected:
  void SetUp() override {
    OrderHistoryListTest::SetUp();
    AppConstants::apiAccount().assign({Value::object({{ApiAccountService::kId, Value(7)},
                                                      {ApiAccountService::kPlatform, Value("Binance")},
                                                      {ApiAccountService::kName, Value("Main")},
                                                      {ApiAccountService::kStatus, Value(1)},
                                                      {ApiAccountService::kIsDefault, Value(1)},
                                                      {ApiAccountService::kApiKey, Value::secret("k-7")},
                                                      {ApiAccountService::kApiSecret, Value::secret("s-7")}})});
    auto& held = ServiceRegistry::instance().put(std::make_unique<HomeDataListController>());
    held.setFuturesRefresher([this](OrderAccount) -> QCoro::Task<void> {
      ++runs;
      const Completion wait = gate;
      if (failNext) {
        failNext = false;
        throw std::runtime_error("exchange unreachable");
      }
      co_await wait.wait();
    });
    gate.complete();  // the refresh when the panel is first shown
  }
  bool barShown() { return table()->loadingBar() != nullptr && table()->loadingBar()->isVisible(); }
  Completion gate;
  bool failNext = false;
  int runs = 0;
};

TEST_F(OrderHistoryLoadingTest, TheLoadingBarRunsWhileALoadingRefreshRunsAndGoesWhenItEndsOrFails) {
  openList();
  EXPECT_FALSE(barShown());
  gate = Completion();
  controller().scheduleRefreshFuturesForCurrentAccount(true);
  settle();
  ASSERT_TRUE(testing::pumpUntil([&] { return controller().isFuturesRefreshRunning(); }));
  settle();
  EXPECT_TRUE(barShown());
  gate.complete();
  settle();
  EXPECT_FALSE(controller().isLoading().current());
  EXPECT_FALSE(barShown());

  failNext = true;
  CapturedDiagnostics lines;
  controller().scheduleRefreshFuturesForCurrentAccount(true);
  ASSERT_TRUE(testing::pumpUntil([&] { return !controller().isFuturesRefreshRunning(); }));
  settle();
  EXPECT_FALSE(barShown()) << "a failed refresh ends the loading too";
  EXPECT_FALSE(lines.joined().contains(QStringLiteral("s-7")));
}

}  // namespace
}  // namespace kw::test
