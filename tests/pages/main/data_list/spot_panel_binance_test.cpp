// The panel's spot tabs end to end on a logged-in Binance account at the
// loopback imitation, as a trader sees them: an OTOCO list as one merged
// open-order row whose take profit moves in its cell and whose executed
// quantity follows the pushed fills of its working order, a filled order's trade
// with its fee, and the account's balances.
#include "pages/main/data_list/spot_binance_fixture.h"

#include "kit/widgets/loaders/loading_spinner.h"
#include "kit/widgets/tables/app_table.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/home/data_list/view/spot_order_list_view.h"
#include "pages/main/home/data_list/widgets/inline_tp_sl_cell.h"
#include "pages/main/home/data_list/widgets/spot_order_cells.h"
#include "services/accounts/account_balance_lists.h"

namespace kw::test {
namespace {

// Open-order columns by place.
constexpr int kExecuted = 6;
constexpr int kTakeProfit = 9;
constexpr int kStopLoss = 10;

class SpotPanelBinanceTest : public SpotBinanceTest {
 protected:
  void SetUp() override {
    SpotBinanceTest::SetUp();
    config->marketMode().set(QStringLiteral("Spot"));
    // Wide enough for every column of the open orders.
    window->resize(1600, 320);
    page->setGeometry(0, 0, 1600, 320);
    settle();
  }

  void showTab(int index) {
    controller().switchMainTab(index);
    settle();
  }
  SpotOrderListView* view() const { return qobject_cast<SpotOrderListView*>(page->tabsContent()); }
  size_t shownRows() const {
    SpotOrderListView* list = view();
    return list ? list->table()->options().rows.size() : 0;
  }
  // The text a cell shows: a drawn cell's pieces, a TP/SL cell's price, an
  // account cell's name, or the value the table writes itself.
  QString cellText(int row, int column) const {
    SpotOrderListView* list = view();
    if (!list || row >= static_cast<int>(list->table()->options().rows.size())) return QStringLiteral("<no row>");
    QWidget* cell = list->table()->cellWidget(row, column);
    if (auto* text = qobject_cast<SpotTextCell*>(cell)) return text->text();
    if (auto* price = qobject_cast<InlineTpSlCell*>(cell)) return price->options().displayText;
    if (auto* name = cell ? cell->findChild<TextWidget*>() : nullptr) return name->text();
    if (cell) return QStringLiteral("<unread cell>");
    const QString key = list->table()->options().columns.at(static_cast<size_t>(column)).key;
    return list->table()->options().rows.at(static_cast<size_t>(row)).get(key).toString();
  }
  // The account's user stream hands the order service what the exchange
  // reported, as the account's session does.
  void deliverUserEvents() {
    for (const QByteArray& frame : binance.takeUserEvents(BinanceMarket::Spot, kMoveKey)) {
      service->ingestUserWsEvent(kMoveAccount, WebSocketFrame(QString::fromUtf8(frame)), false,
                                 QStringLiteral("Binance"));
    }
    settle();
  }
  InlineTpSlCell* priceCell(int row, int column) const {
    SpotOrderListView* list = view();
    return list ? qobject_cast<InlineTpSlCell*>(list->table()->cellWidget(row, column)) : nullptr;
  }
};

TEST_F(SpotPanelBinanceTest, AnOtocoListIsOneRowWhoseMovedTakeProfitShowsAtOnceAndAfterTheRefresh) {
  showTab(0);
  ASSERT_NE(view(), nullptr);
  placeList();
  ASSERT_EQ(shownRows(), 1u) << "the entry and its two legs as one row";
  EXPECT_EQ(cellText(0, kTakeProfit), QStringLiteral("120.0"));
  EXPECT_EQ(cellText(0, kStopLoss), QStringLiteral("90.0"));

  // The cell's submit: the new price shows before the exchange has done anything.
  InlineTpSlCell* tp = priceCell(0, kTakeProfit);
  ASSERT_NE(tp, nullptr);
  auto moving = launch(tp->options().onSubmit(125));
  time.runPending();
  EXPECT_EQ(legsOnExchange(), (QStringList{"STOP_LOSS@90", "TAKE_PROFIT@120"}));
  EXPECT_EQ(cellText(0, kTakeProfit), QStringLiteral("125.0"));
  runToEnd(moving, time, *http);
  settle();
  // The pushes of the replacement: the old list's legs cancelled, the new
  // list's legs placed, each a row of its own in the order service.
  deliverUserEvents();
  ASSERT_TRUE(resultOf(moving)) << (*alerts)->lines().join(u'\n').toStdString();
  EXPECT_EQ(legsOnExchange(), (QStringList{"STOP_LOSS@90", "TAKE_PROFIT@125"}));
  ASSERT_EQ(shownRows(), 1u) << "the new list's legs stay in its row";
  EXPECT_EQ(cellText(0, kTakeProfit), QStringLiteral("125.0"));
  EXPECT_EQ(cellText(0, kStopLoss), QStringLiteral("90.0"));

  // The refreshed rows carry the new list: the pending value is settled and
  // the cell keeps showing it.
  time.advance(13'000);
  listedRow();
  settle();
  EXPECT_TRUE(controller().pendingSpotOpenOrderTpByKey().current().isEmpty());
  ASSERT_EQ(shownRows(), 1u);
  EXPECT_EQ(cellText(0, kTakeProfit), QStringLiteral("125.0"));
  EXPECT_EQ(cellText(0, kStopLoss), QStringLiteral("90.0"));
  EXPECT_TRUE((*alerts)->shown.empty()) << (*alerts)->lines().join(u'\n').toStdString();
}

TEST_F(SpotPanelBinanceTest, APushedPartialFillOfAListsWorkingOrderShowsInItsMergedRow) {
  showTab(0);
  ASSERT_NE(view(), nullptr);
  placeList();
  ASSERT_EQ(shownRows(), 1u);
  EXPECT_EQ(cellText(0, kExecuted), QStringLiteral("--"));
  qint64 working = 0;
  for (const BinanceOrder& order : openOnExchange(BinanceMarket::Spot)) {
    if (order.type == u"LIMIT") working = order.orderId;
  }
  ASSERT_NE(working, 0);

  // Two pushed fills, no refresh between: each shows in the list's one row,
  // its take profit and stop loss still beside it.
  for (const auto& [qty, shown] : {std::pair{"0.25", "0.250 BTC"}, std::pair{"0.15", "0.400 BTC"}}) {
    SCOPED_TRACE(shown);
    ASSERT_TRUE(
        binance.fillOrder(BinanceMarket::Spot, kMoveKey, working, QStringLiteral("100"), QString::fromLatin1(qty)));
    deliverUserEvents();
    ASSERT_EQ(shownRows(), 1u) << "the fill stays in the list's row";
    EXPECT_EQ(cellText(0, kExecuted), QString::fromLatin1(shown));
    EXPECT_EQ(cellText(0, kTakeProfit), QStringLiteral("120.0"));
    EXPECT_EQ(cellText(0, kStopLoss), QStringLiteral("90.0"));
  }
}

TEST_F(SpotPanelBinanceTest, AFilledOrdersTradeShowsInTheTradeHistoryWithItsFee) {
  showTab(2);
  ASSERT_NE(view(), nullptr);
  const QString id = placeSpotLimit(QStringLiteral("panel_fill"), QStringLiteral("100"), QStringLiteral("2"));
  ASSERT_TRUE(binance.fillOrder(BinanceMarket::Spot, kMoveKey, id.toLongLong(), QStringLiteral("100")));
  // The pushed fill, then the refreshed history: the one trade either way.
  const auto expectTheTrade = [this] {
    ASSERT_EQ(shownRows(), 1u);
    EXPECT_EQ(cellText(0, 0), QStringLiteral("Main"));
    EXPECT_EQ(cellText(0, 1), QStringLiteral("BTCUSDT"));
    EXPECT_EQ(cellText(0, 3), QStringLiteral("BUY"));
    EXPECT_EQ(cellText(0, 4), QStringLiteral("200.00 USDT"));
    EXPECT_EQ(cellText(0, 5), QStringLiteral("100.0"));
    EXPECT_EQ(cellText(0, 6), QStringLiteral("2.000 BTC"));
    EXPECT_EQ(cellText(0, 7), QStringLiteral("0.08000000 USDT"));
  };
  deliverUserEvents();
  {
    SCOPED_TRACE("pushed");
    expectTheTrade();
  }
  refresh(false);
  settle();
  {
    SCOPED_TRACE("refreshed");
    expectTheTrade();
  }
}

TEST_F(SpotPanelBinanceTest, TheAssetsTabShowsTheBalancesOfTheAccountsAnswer) {
  binance.setSpotBalances(kMoveKey, {{QStringLiteral("BTC"), QStringLiteral("0.5"), QStringLiteral("0.25")},
                                     {QStringLiteral("USDT"), QStringLiteral("1000"), QStringLiteral("250")},
                                     {QStringLiteral("LTC"), QStringLiteral("0"), QStringLiteral("0")}});
  showTab(3);
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(shownRows(), 0u);
  // The account session's balance poll: the account answer into the account list.
  const ValueList balances = run(ServiceRegistry::instance().find<BinanceService>().fetchUserBalanceList(
      account().apiKey, SecretText(), account().apiSecret, false));
  ASSERT_TRUE(AccountBalanceLists::updateBalanceList(AppConstants::apiAccount(), kMoveAccount, Value(balances)));
  settle();
  ASSERT_EQ(shownRows(), 2u) << "an asset of zero is left out";
  EXPECT_EQ(cellText(0, 0), QStringLiteral("Main"));
  EXPECT_EQ(cellText(0, 1), QStringLiteral("USDT"));
  EXPECT_EQ(cellText(0, 2), QStringLiteral("1,250.0000"));
  EXPECT_EQ(cellText(1, 1), QStringLiteral("BTC"));
  EXPECT_EQ(cellText(1, 2), QStringLiteral("0.7500"));
}

}  // namespace
}  // namespace kw::test
