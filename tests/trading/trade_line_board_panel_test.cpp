// A home board panel's order and position lines end to end: the rows of the
// Binance imitation reach the lists by refresh and user stream, the panel
// shows their lines, and real pointer gestures on the chart change and
// cancel the orders on the imitation.
#include "trading/trade_line_board_panel_fixture.h"

namespace kw {
namespace {

using test::BinanceMarket;

class BoardPanelLinesTest : public test::TradeLineBoardPanelTest {
 protected:
  // A long position of 1 at 100 guarded by close-position algo orders.
  void holdLongPosition() {
    binance.setPositions(test::kMoveKey, {QJsonObject{{"symbol", "BTCUSDT"},
                                                      {"positionAmt", "1"},
                                                      {"entryPrice", "100"},
                                                      {"markPrice", "100"},
                                                      {"notional", "100"}}});
    for (const auto& [type, trigger, id] : {std::tuple{"TAKE_PROFIT_MARKET", "108", "pos_tp"},
                                            std::tuple{"STOP_MARKET", "92", "pos_sl"}}) {
      place(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"),
            {{"symbol", "BTCUSDT"}, {"side", "SELL"}, {"type", type}, {"algoType", "CONDITIONAL"},
             {"triggerPrice", trigger}, {"closePosition", "true"}, {"clientAlgoId", id}});
    }
  }
};

// "type price label group draggable" of each line, in the panel's order.
QStringList describe(const std::vector<JovTradeLine>& lines) {
  QStringList out;
  for (const JovTradeLine& line : lines) {
    out << QStringLiteral("%1 %2 %3 %4 %5")
               .arg(enumName(line.type), QString::number(line.price), line.label, line.groupKey,
                    line.draggable ? QStringLiteral("drag") : QStringLiteral("fixed"));
  }
  return out;
}

const QString kPositionGroup = QStringLiteral("position:BTCUSDT:LONG");
const QString kTpSlot = QStringLiteral("group:binance-spot-trigger-slot:BTCUSDT:SELL:TAKE_PROFIT_MARKET:0:0");
const QString kSlSlot = QStringLiteral("group:binance-spot-trigger-slot:BTCUSDT:SELL:STOP_MARKET:0:0");

TEST_F(BoardPanelLinesTest, APositionAndALimitOrderShowTheirLinesLabelsAndGroupsInBothLanguages) {
  holdLongPosition();
  refresh(true);
  openUserStream(true);
  // The protective orders' events go out with the next request, the limit
  // order comes with the next refresh.
  placeFuturesLimit(QStringLiteral("limit_1"), QStringLiteral("96"));
  refresh(true);
  ASSERT_EQ(service->futuresOpenOrders.size(), 3u);

  struct Case {
    const char* name;
    Locale locale;
    const char* entry;
    const char* limit;
    const char* tpOrder;
    const char* slOrder;
    const char* close;
    const char* tag;
  };
  for (const Case& c : {Case{"English", kLocaleEnUs, "Entry", "Limit order", "TP order", "SL order", "Close order", "Long"},
                        Case{"Chinese", kLocaleZhCn, "开仓价", "限价委托", "TP委托", "SL委托", "平仓委托", "多"}}) {
    SCOPED_TRACE(c.name);
    test::ScopedLocale language(c.locale);
    const test::BoardPanel& panel = openPanel(true);
    const auto label = [&](const char* text) { return QString::fromUtf8(text) + u'(' + QString::fromUtf8(c.tag) + u')'; };
    const QStringList shown = describe(panel.lines());
    // The position's lines first, the entry fixed, then the orders' in their rows' order.
    ASSERT_EQ(shown.size(), 8) << shown.join(u'\n').toStdString();
    EXPECT_EQ(shown.mid(0, 3).join(u'\n').toStdString(), QStringList({
                                   "entry 100 " + label(c.entry) + " " + kPositionGroup + " fixed",
                                   "takeProfit 108 TP(" + QString::fromUtf8(c.tag) + ") " + kPositionGroup + " drag",
                                   "stopLoss 92 SL(" + QString::fromUtf8(c.tag) + ") " + kPositionGroup + " drag",
                               }).join(u'\n').toStdString());
    QStringList orders = shown.mid(3);
    orders.sort();
    QStringList expected{
        "limitOrder 96 " + label(c.limit) + " group:limit_1 drag",
        "takeProfit 108 " + label(c.tpOrder) + " " + kTpSlot + " drag",
        "limitOrder 108 " + label(c.close) + " " + kTpSlot + " drag",
        "stopLoss 92 " + label(c.slOrder) + " " + kSlSlot + " drag",
        "limitOrder 92 " + label(c.close) + " " + kSlSlot + " drag",
    };
    expected.sort();
    EXPECT_EQ(orders.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    // Every line has its pill on the chart; only the entry has no grip.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pillOf(panel, i).hasGrip, i != 0) << i;
  }
}

TEST_F(BoardPanelLinesTest, APushedChangeRebuildsTheLinesOnceAndAnEqualPushLeavesThemAndTheChartAlone) {
  const QString first = placeFuturesLimit(QStringLiteral("limit_1"), QStringLiteral("96"));
  refresh(true);
  openUserStream(true);
  const test::BoardPanel& panel = openPanel(true);
  ASSERT_EQ(panel.lines().size(), 1u);
  int assigned = 0;
  int paints = 0;
  Lifetime watch;
  panel.model->tradeLines().changes([&](const auto&) { ++assigned; }, watch);
  test::EventCounter painted(&panel.chart(), QEvent::Paint, paints);
  ObservableValue<int>& futuresVersion = snapshots->versionSignalForMarketType(QStringLiteral("Futures"));
  const int spotVersion = snapshots->versionSignalForMarketType(QStringLiteral("Spot")).current();

  struct Step {
    const char* name;
    std::function<void()> push;
    size_t lines;
    int assigned;
  };
  const Step steps[] = {
      {"a second order placed",
       [&] {
         placeFuturesLimit(QStringLiteral("limit_2"), QStringLiteral("94"));
         refresh(true);
       },
       2, 1},
      {"the same rows refreshed", [&] { refresh(true); }, 2, 0},
      // Two pushes: its line goes, then the position's entry line comes.
      {"the first order filled on the exchange",
       [&] { ASSERT_TRUE(binance.fillOrder(BinanceMarket::UsdtFutures, test::kMoveKey, first.toLongLong(), "96")); }, 2,
       2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int before = futuresVersion.current();
    assigned = 0;
    (void)panel.chart().grab();
    QCoreApplication::processEvents();
    paints = 0;
    step.push();
    settle([&] { return panel.lines().size() == step.lines && futuresVersion.current() > before; });
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.lines().size(), step.lines);
    EXPECT_GT(futuresVersion.current(), before) << "the lists changed";
    EXPECT_EQ(assigned, step.assigned);
    EXPECT_EQ(paints > 0, step.assigned > 0) << "the chart repaints only for new lines";
  }
  EXPECT_EQ(snapshots->versionSignalForMarketType(QStringLiteral("Spot")).current(), spotVersion);
  EXPECT_EQ(snapshots->comparisonText().current(),
      QStringLiteral("[TradingSnapshot][compare] scope=id:1 spotRaw=0 spotUnified=0 invalidSpot=0 futuresOrderRaw=1 "
                     "futuresOrderUnified=1 invalidFuturesOrder=0 futuresPositionRaw=1 futuresPositionUnified=1 "
                     "invalidFuturesPosition=0 clean=true issues=none"))
;
}

}  // namespace
}  // namespace kw
