// A chart panel's trade lines over the real order service, the Binance
// adapters and the loopback Binance imitation: what a drop sends, what the
// lines show once the exchange answers, and what a cancel leaves.
#include "common/utils/app_alert_dialog.h"
#include "common/utils/app_support_paths.h"
#include "jov_view_chart/core/jov_chart_localizations.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/order/modify/order_trade_line_end_to_end.h"
#include "support/recorded_alerts.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/trade_lines/trade_line_interaction_coordinator.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include <QTemporaryDir>

namespace kw {
namespace {

using test::BinanceMarket;

class ChartTradeLinesBinanceTest : public test::TradeLineEndToEndTest {
 protected:
  void SetUp() override {
    TradeLineEndToEndTest::SetUp();
    auto& r = ServiceRegistry::instance();
    snapshots = &r.put(std::make_unique<TradingSnapshotBridgeService>());
    r.put(std::make_unique<WebSocketStreamService>());
    r.put<TradeLineInteractionCoordinator>(std::make_unique<TradeLineInteractionCoordinator>(&gateway));
    test::storeBinanceAccount(test::kMoveKey, test::kMoveSecret, {{QStringLiteral("status"), 1}});
    AppAlertDialog::installPresenter(alerts);
  }
  void TearDown() override {
    chart.reset();
    AppAlertDialog::installPresenter(nullptr);
    TradeLineEndToEndTest::TearDown();
  }

  ChartWindowModel& openChart() {
    chart = std::make_unique<ChartWindowModel>(ChartWindowModelArgs{.symbol = QStringLiteral("BTCUSDT"),
                                                                    .prefix = QStringLiteral("BTC"),
                                                                    .suffix = QStringLiteral("USDT"),
                                                                    .type = QStringLiteral("Futures"),
                                                                    .mode = QStringLiteral("USDT"),
                                                                    .interval = QStringLiteral("15m")});
    chart->setShowContext(&window);
    return *chart;
  }
  // One refresh of the lists, and the panel's rebuild that follows it.
  std::vector<JovTradeLine> linesAfterRefresh() {
    refresh(true);
    ObservableValue<int>& version = snapshots->versionSignalForMarketType(QStringLiteral("Futures"));
    version.set(version.current() + 1);
    return chart->tradeLines().items();
  }
  static QString pill(const JovTradeLine& line) {
    return line.displayLabelPrefixWith(JovChartLocalizations::english()) + u' ' + QString::number(line.price, 'f', 2);
  }
  static QStringList pills(const std::vector<JovTradeLine>& lines) {
    QStringList out;
    for (const JovTradeLine& line : lines) out << pill(line);
    return out;
  }
  QStringList openPlainPrices() const {
    QStringList out;
    for (const test::BinanceOrder& order : openOnExchange(BinanceMarket::UsdtFutures)) {
      if (!order.algo) out << order.type + u' ' + order.price;
    }
    return out;
  }
  void drop(const JovTradeLine& line, double price) {
    run(chart->commitTradeLine({0, line, line.copyWith({.price = price})}));
  }

  QTemporaryDir supportDir;
  ScopedAppSupportRoot supportRoot{supportDir.path()};
  TradingSnapshotBridgeService* snapshots = nullptr;
  std::shared_ptr<test::RecordedAlerts> alerts = std::make_shared<test::RecordedAlerts>();
  QObject window;
  std::unique_ptr<ChartWindowModel> chart;
};

TEST_F(ChartTradeLinesBinanceTest, ALineDroppedOffTheTickSendsTheTickAndShowsTheExchangesRowAfterOneRefresh) {
  placeFuturesLimit(QStringLiteral("line-1"));
  openChart();
  const std::vector<JovTradeLine> before = linesAfterRefresh();
  ASSERT_EQ(pills(before), QStringList{"Limit 100.00"}) << "a plain limit order is labelled by its type";

  drop(before[0], 104.5678);
  EXPECT_EQ(openPlainPrices(), QStringList{"LIMIT 104.6"}) << "rounded to the nearest tick before sending";
  EXPECT_TRUE(alerts->shown.empty());
  const std::vector<JovTradeLine> after = linesAfterRefresh();
  ASSERT_EQ(after.size(), 1u) << pills(after).join(u',').toStdString();
  EXPECT_EQ(after[0].price, 104.6) << "the exchange's row, not the dragged price";
}

// Before the exchange's rules arrive a dropped line sends nothing, says so
// and goes back to the order's price; once they are in, the same drop goes
// out on the tick.
TEST_F(ChartTradeLinesBinanceTest, ALineDroppedBeforeTheRulesArriveSendsNothingAndGoesBack) {
  const std::vector<Value> rules = config->futuresSymbolCatalog().items();
  config->futuresSymbolCatalog().assign({});
  placeFuturesLimit(QStringLiteral("norules-1"));
  openChart();
  const std::vector<JovTradeLine> before = linesAfterRefresh();
  ASSERT_EQ(pills(before), QStringList{"Limit 100.00"});
  const int calls = orderChangingCalls();
  const int modifies = framesOf(QStringLiteral("order.modify"));

  drop(before[0], 57818.7856);
  EXPECT_EQ(orderChangingCalls(), calls);
  EXPECT_EQ(framesOf(QStringLiteral("order.modify")), modifies) << "nothing went to the exchange";
  EXPECT_EQ(openPlainPrices(), QStringList{"LIMIT 100"});
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].alert.message,
            QStringLiteral("The trading rules of BTCUSDT have not arrived from Binance yet; nothing was sent"));
  EXPECT_EQ(pills(chart->tradeLines().items()), QStringList{"Limit 100.00"}) << "the line is back at the order's price";

  config->futuresSymbolCatalog().assign(rules);
  drop(chart->tradeLines().items()[0], 104.5678);
  EXPECT_EQ(openPlainPrices(), QStringList{"LIMIT 104.6"});
  EXPECT_EQ(alerts->shown.size(), 1u);
}

TEST_F(ChartTradeLinesBinanceTest, AConditionalOrdersLineIsLabelledTrigger) {
  place(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"),
        {{"symbol", "BTCUSDT"}, {"side", "BUY"}, {"type", "STOP_MARKET"}, {"algoType", "CONDITIONAL"},
         {"triggerPrice", "110"}, {"quantity", "1"}, {"clientAlgoId", "cond-1"}});
  placeFuturesLimit(QStringLiteral("line-2"), QStringLiteral("95"));
  openChart();
  QStringList shown = pills(linesAfterRefresh());
  shown.sort();
  EXPECT_EQ(shown, (QStringList{"Limit 95.00", "Trigger 110.00"}));
}

// Dragged first (placed again at the new price), then cancelled: once the
// cancel is confirmed, whichever road it took, nothing of the order stays.
TEST_F(ChartTradeLinesBinanceTest, ACancelledOrdersLinesGoOnceTheCancelIsConfirmed) {
  for (const bool fromChart : {true, false}) {
    SCOPED_TRACE(fromChart ? "cancelled from the chart" : "cancelled elsewhere, seen by a refresh");
    placeFuturesLimit(fromChart ? QStringLiteral("gone-1") : QStringLiteral("gone-2"));
    openChart();
    const std::vector<JovTradeLine> before = linesAfterRefresh();
    ASSERT_EQ(before.size(), 1u);
    drop(before[0], 104.5678);
    const std::vector<JovTradeLine> moved = chart->tradeLines().items();
    ASSERT_EQ(pills(moved), QStringList{"Limit 104.60"});
    if (fromChart) {
      run(chart->removeTradeLine({0, moved[0]}));
    } else {
      const Value row = openOrders(true).at(0);
      place(BinanceMarket::UsdtFutures, QStringLiteral("order.cancel"),
            {{"symbol", "BTCUSDT"}, {"orderId", OrderRows::text(row.value(QStringLiteral("orderId")))}});
    }
    EXPECT_TRUE(openOnExchange(BinanceMarket::UsdtFutures).isEmpty());
    EXPECT_EQ(pills(linesAfterRefresh()), QStringList{});
    time.advance(100);
    EXPECT_EQ(pills(linesAfterRefresh()), QStringList{}) << "and nothing comes back";
    EXPECT_TRUE(alerts->shown.empty());
  }
}

// A long position guarded by a closing take profit and stop loss: each
// protective order has one line, the position's, and the close marks stand
// only where the chart can close something.
TEST_F(ChartTradeLinesBinanceTest, ClosingOrdersOfAPositionShowOneLineEach) {
  binance.setPositions(test::kMoveKey, {QJsonObject{{"symbol", "BTCUSDT"},
                                                    {"positionAmt", "1"},
                                                    {"entryPrice", "100"},
                                                    {"markPrice", "100"},
                                                    {"notional", "100"}}});
  for (const auto& [type, trigger] : {std::pair{"TAKE_PROFIT_MARKET", "120"}, std::pair{"STOP_MARKET", "90"}}) {
    place(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"),
          {{"symbol", "BTCUSDT"}, {"side", "SELL"}, {"type", type}, {"algoType", "CONDITIONAL"},
           {"triggerPrice", trigger}, {"closePosition", "true"}});
  }
  openChart();
  const std::vector<JovTradeLine> lines = linesAfterRefresh();
  QStringList shown = pills(lines);
  shown.sort();
  EXPECT_EQ(shown, (QStringList{"Entry 100.00", "SL 90.00", "TP 120.00"}));

  // The position's legs move by their drag; the chart closes no position
  // leg, so their pills carry no close mark.
  for (const JovTradeLine& line : lines) {
    SCOPED_TRACE(pill(line).toStdString());
    EXPECT_EQ(line.draggable, line.type != JovTradeLineType::entry);
    EXPECT_FALSE(line.closable && line.type != JovTradeLineType::entry);
  }
}

}  // namespace
}  // namespace kw
