#include "chart_window_model_test_support.h"
#include "foundation/completion.h"
#include "foundation/diagnostics.h"
#include "services/transport/http_test_support.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/trade_lines/trade_line_facade.h"
#include "trading/trade_lines/trade_line_mutation_recorder.h"
#include "trading/trade_lines/trade_line_test_rows.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::ChartWindowModelTest;
using test::tradeLine;

// Records what the panel hands over and lets the test drive the callbacks.
class RecordingCoordinator : public TradeLineInteractionCoordinator {
 public:
  QCoro::Task<void> commitTradeLine(TradeLineInteractionContext context, std::vector<JovTradeLine> lines,
                                    JovTradeLineChangeDetails details, JovTradeLine previousLine,
                                    TradeLineInteractionCallbacks hooks) override {
    this->context = context;
    this->lines = lines;
    change = details;
    previous = previousLine;
    callbacks = hooks;
    co_await gate.wait();
  }
  QCoro::Task<void> removeTradeLine(TradeLineInteractionContext context, std::vector<JovTradeLine> lines,
                                    JovTradeLineRemoveDetails details, TradeLineInteractionCallbacks hooks) override {
    this->context = context;
    this->lines = lines;
    removal = details;
    callbacks = hooks;
    co_await gate.wait();
  }

  TradeLineInteractionContext context;
  std::vector<JovTradeLine> lines;
  std::optional<JovTradeLineChangeDetails> change;
  std::optional<JovTradeLineRemoveDetails> removal;
  std::optional<JovTradeLine> previous;
  TradeLineInteractionCallbacks callbacks;
  Completion gate;
};

// A futures panel showing the lines of two orders, "a" and "b".
class TradeLinesTest : public ChartWindowModelTest {
 protected:
  void SetUp() override {
    ChartWindowModelTest::SetUp();
    chart = panel();
    chart->tradeLines().assign({tradeLine(100, "a"), tradeLine(110, "b")});
    chart->tradeLines().changes([this](const auto&) { ++lineChanges; }, watchers);
  }
  RecordingCoordinator& recordHandOvers() {
    auto& registered =
        ServiceRegistry::instance().put<TradeLineInteractionCoordinator>(std::make_unique<RecordingCoordinator>());
    return static_cast<RecordingCoordinator&>(registered);
  }
  void ordersChanged(const char* market = "Futures") {
    ObservableValue<int>& version = snapshots->versionSignalForMarketType(market);
    version.set(version.current() + 1);
  }

  std::unique_ptr<ChartWindowModel> chart;
  Lifetime watchers;
  int lineChanges = 0;
};

TEST_F(TradeLinesTest, AFocusedGroupDimsTheOthersUntilItsOrderIsGone) {
  chart->handleTradeLineTap({tradeLine(110, " b ", 0.4)});
  EXPECT_EQ(chart->focusedTradeLineGroupKey().current(), "b");
  const std::vector<JovTradeLine> shown = chart->displayTradeLines();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].opacity, TradeLineFacade::kUnfocusedOpacity);
  EXPECT_EQ(shown[1].opacity, 1.0);
  EXPECT_EQ(chart->tradeLines().at(0).opacity, 1.0) << "dimming is for display only";

  ordersChanged();  // the rebuilt lines have no group "b" any more
  EXPECT_EQ(chart->focusedTradeLineGroupKey().current(), std::nullopt);
  EXPECT_TRUE(chart->tradeLines().empty());
  EXPECT_EQ(lineChanges, 1);
  ordersChanged();
  EXPECT_EQ(lineChanges, 1) << "equal lines are not published again";
}

TEST_F(TradeLinesTest, EachPanelFollowsTheOrderListsOfItsOwnMarket) {
  struct Case {
    const char* type;
    const char* changed;
    size_t linesAfter;
  };
  for (const Case& c : {Case{"Futures", "Spot", 2}, Case{"Futures", "FUTURES", 0}, Case{"Spot", "Futures", 2},
                        Case{"Spot", "Spot", 0}}) {
    SCOPED_TRACE(std::string(c.type) + " panel, " + c.changed + " lists changed");
    const auto other = panel("BTCUSDT", c.type);
    other->tradeLines().assign({tradeLine(100, "a"), tradeLine(110, "b")});
    ordersChanged(c.changed);
    EXPECT_EQ(other->tradeLines().size(), c.linesAfter);
  }
}

TEST_F(TradeLinesTest, ADragMovesTheLineAtFullOpacityAndIgnoresIndexesOutOfRange) {
  for (int index : {-1, 2}) chart->updateTradeLine({index, tradeLine(100, "a"), tradeLine(105, "a")});
  EXPECT_EQ(lineChanges, 0);
  chart->updateTradeLine({1, tradeLine(110, "b", 0.4), tradeLine(112, "b", 0.4)});
  EXPECT_EQ(chart->tradeLines().at(1).price, 112);
  EXPECT_EQ(chart->tradeLines().at(1).opacity, 1.0);
  EXPECT_EQ(lineChanges, 1);
}

TEST_F(TradeLinesTest, ACommitKeepsTheLineWhereItWasDroppedAndHandsItOverUndimmed) {
  RecordingCoordinator& coordinator = recordHandOvers();
  CapturedDiagnostics printed;
  const auto commit = test::launch(chart->commitTradeLine({0, tradeLine(100, "a", 0.4), tradeLine(104.5, "a", 0.4)}));

  EXPECT_EQ(chart->tradeLines().at(0).price, 104.5);
  EXPECT_EQ(coordinator.context, (TradeLineInteractionContext{"BTCUSDT", "Futures", QStringLiteral("USDT"), "home"}));
  ASSERT_EQ(coordinator.lines.size(), 2u);
  EXPECT_EQ(coordinator.lines[0], tradeLine(104.5, "a")) << "a copy of the lines after the drop";
  ASSERT_TRUE(coordinator.change && coordinator.previous);
  EXPECT_EQ(coordinator.change->next, tradeLine(104.5, "a"));
  EXPECT_EQ(coordinator.change->previous, tradeLine(100, "a", 0.4)) << "the line before, as the chart gave it";
  EXPECT_EQ(*coordinator.previous, tradeLine(100, "a"));
  EXPECT_FALSE(coordinator.callbacks.removeLocalLine) << "removal hooks only";
  EXPECT_EQ(printed.count("[TradeLine][commit][home][start] lineIndex=0 previousPrice=100.0 nextPrice=104.5 "
                          "label=Limit order type=JovTradeLineType.limitOrder"),
            1);

  // The lists have no line yet: the dropped one stays until they show it.
  coordinator.callbacks.syncTradeLines();
  EXPECT_EQ(chart->tradeLines().items(), std::vector<JovTradeLine>{tradeLine(104.5, "a")});
  coordinator.gate.complete();
  EXPECT_TRUE(commit->done);
}

TEST_F(TradeLinesTest, ARemovalTakesTheLineOffThePanelThroughItsHooks) {
  RecordingCoordinator& coordinator = recordHandOvers();
  test::launch(chart->removeTradeLine({1, tradeLine(110, "b", 0.4)}));
  ASSERT_TRUE(coordinator.removal);
  EXPECT_EQ(coordinator.removal->line, tradeLine(110, "b"));
  coordinator.callbacks.removeLocalLine(5);  // out of range
  EXPECT_EQ(chart->tradeLines().size(), 2u);
  coordinator.callbacks.removeLocalLine(1);
  EXPECT_EQ(chart->tradeLines().items(), std::vector<JovTradeLine>{tradeLine(100, "a")});
  coordinator.gate.complete();
}

TEST_F(TradeLinesTest, TheLoadingMaskHoldsTheLoadingViewAndComesDownEvenAfterThePanelCloses) {
  RecordingCoordinator& coordinator = recordHandOvers();
  QObject* built = nullptr;
  QString builtFor;
  LoadingViewBuilder::install([&](const QString& text) {
    builtFor = text;
    return built = new QObject;
  });
  test::launch(chart->commitTradeLine({0, tradeLine(100, "a"), tradeLine(101, "a")}));
  coordinator.callbacks.showLoading("modifying_order");
  EXPECT_EQ(builtFor, "modifying_order");
  EXPECT_TRUE(config->fullMaskVisible().current());
  EXPECT_EQ(config->fullMaskWidget().current().data(), built);

  const QPointer<QObject> view(built);
  chart->dispose();
  coordinator.callbacks.syncTradeLines();  // a closed panel is left alone
  EXPECT_EQ(chart->tradeLines().size(), 2u);
  coordinator.callbacks.hideLoading();
  EXPECT_FALSE(config->fullMaskVisible().current());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(view.isNull()) << "the view goes with the mask";
  coordinator.gate.complete();
}

// The real coordinator over the panel: the order list holds one Binance
// limit order of the logged-in account at 100.
class CommittedTradeLinesTest : public ChartWindowModelTest {
 protected:
  void SetUp() override {
    ChartWindowModelTest::SetUp();
    AppConstants::apiAccount().assign({test::tradeRow({{"id", 1}, {"status", 1}, {"platform", "Binance"}})});
    auto& r = ServiceRegistry::instance();
    r.put<TradeLineInteractionCoordinator>(std::make_unique<TradeLineInteractionCoordinator>(&mutations));
    orders = &r.find<OrderService>();
    orders->futuresOpenOrders.assign({test::tradeRow({{"accountKey", "id:1"}, {"platform", "BINANCE"},
                                                      {"symbol", "BTCUSDT"}, {"orderId", "7"}, {"side", "BUY"},
                                                      {"price", 100.0}})});
    chart = panel();
    chart->setShowContext(&window);
  }
  double shownPrice() {
    // A change of the lists rebuilds the lines with the pending overrides.
    ObservableValue<int>& version = snapshots->versionSignalForMarketType("Futures");
    version.set(version.current() + 1);
    return chart->tradeLines().size() == 1 ? chart->tradeLines().at(0).price : -1;
  }

  test::TradeLineMutationRecorder mutations;
  OrderService* orders = nullptr;
  QObject window;
  std::unique_ptr<ChartWindowModel> chart;
};

TEST_F(CommittedTradeLinesTest, AnAcceptedPriceHoldsTheLineForTwelveSecondsAfterTheAnswer) {
  ASSERT_EQ(chart->tradeLines().size(), 1u);
  const JovTradeLine built = chart->tradeLines().at(0);
  EXPECT_TRUE(built.draggable);
  const auto commit = test::launch(chart->commitTradeLine({0, built, built.copyWith({.price = 104.5})}));
  ASSERT_TRUE(commit->done);
  ASSERT_EQ(mutations.calls.size(), 1u);
  EXPECT_EQ(mutations.calls[0].operation, "limit");
  EXPECT_EQ(mutations.calls[0].accountKey, "id:1");
  EXPECT_EQ(mutations.calls[0].price, 104.5);
  EXPECT_FALSE(config->fullMaskVisible().current()) << "the loading mask is down again";

  EXPECT_EQ(shownPrice(), 104.5) << "the lists still show 100";
  time->advance(11999);
  EXPECT_EQ(shownPrice(), 104.5);
  time->advance(1);
  EXPECT_EQ(shownPrice(), 100) << "expired: the lists decide again";
  EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(CommittedTradeLinesTest, ARefusalPutsTheLineBackAtOnceWithTheReason) {
  mutations.answer = OrderResult::fail(tr(QStringLiteral("trade_line_move_in_progress")), QStringLiteral("BINANCE"),
                                       QStringLiteral("modify-in-progress"));
  const JovTradeLine built = chart->tradeLines().at(0);
  test::launch(chart->commitTradeLine({0, built, built.copyWith({.price = 104.5})}));
  EXPECT_EQ(chart->tradeLines().at(0).price, 100);
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].context, &window);
  EXPECT_EQ(alerts->shown[0].alert.message, tr(QStringLiteral("trade_line_move_in_progress")));
  EXPECT_EQ(alerts->shown[0].alert.resolvedTitle(), "operation_failed");
}

}  // namespace
}  // namespace kw
