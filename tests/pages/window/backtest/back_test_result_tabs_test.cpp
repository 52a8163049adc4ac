// The backtest result tabs: switching, the position and account figures,
// the sortable history and the copyable log.
#include "pages/window/backtest/view/back_test_result_tabs.h"

#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "kit/widgets/tables/app_table.h"
#include "pages/window/backtest/back_test_view_fixture.h"
#include "pages/window/backtest/view/back_test_cards.h"
#include "pages/window/backtest/view/back_test_figures.h"

#include <QApplication>
#include <QClipboard>
#include <QTextEdit>
#include <QTextFrame>

#include <cmath>
#include <limits>

namespace kw {
namespace {

using back_test_colors::kGreen;
using back_test_colors::kRed;
using back_test_colors::kWhite;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

BlueprintOrderRecord record(const char* side, double profit, qint64 closeTimeMs = 0, const char* symbol = "BTCUSDT") {
  BlueprintOrderRecord r;
  r.openTimeMs = 1700000000000;
  r.symbol = QString::fromLatin1(symbol);
  r.side = QString::fromLatin1(side);
  r.qty = 1;
  r.price = 100;
  r.profit = profit;
  r.closeTimeMs = closeTimeMs;
  return r;
}

class BackTestResultTabsTest : public test::BackTestViewTest {
 protected:
  BackTestResultTabs* tabs() { return shown(new BackTestResultTabs(controller), {1200, 360}); }
  void clickTab(BackTestResultTabs* view, int index) {
    QTest::mouseClick(view->tabBar(), Qt::LeftButton, {}, view->tabBar()->tabRect(index).center().toPoint());
    testing::pumpEvents(3);
  }
  // The values of a column in display order.
  static QStringList columnOf(const AppTable& table, const char* key) {
    QStringList out;
    for (const Value& row : table.resolvedRows()) out << value_readers::valueText(row.value(QString::fromLatin1(key)));
    return out;
  }
  // The profits in display order ("NaN" for NaN).
  static QStringList profitsOf(const AppTable& table) {
    QStringList out;
    for (const Value& row : table.resolvedRows()) {
      const double v = value_readers::asDouble(row.value(QStringLiteral("profitRaw")));
      out << (std::isnan(v)                 ? QStringLiteral("NaN")
              : (v == 0 && std::signbit(v)) ? QStringLiteral("-0")
                                            : QString::number(v));
    }
    return out;
  }
  static void clickHeader(AppTable* table, int column) {
    const QRectF cell = table->headerCellRect(column);
    QTest::mouseClick(table->header(), Qt::LeftButton, {}, QPoint(int(cell.left()) + 16, int(cell.center().y())));
    testing::pumpEvents(2);
  }
};

TEST_F(BackTestResultTabsTest, TappingATabSelectsItAndTheRuleOpensUnderIt) {
  BackTestResultTabs* view = tabs();
  EXPECT_NE(qobject_cast<detail::TradeTab*>(view->body()), nullptr);
  EXPECT_EQ(view->tabBar()->gapStart(), 8);

  clickTab(view, 1);
  EXPECT_EQ(controller.activeTab().current(), BackTestDetailTab::history);
  EXPECT_NE(qobject_cast<detail::HistoryTab*>(view->body()), nullptr);
  const double trade = BackTestTabBar::measureTabWidth(QStringLiteral("trade_tab"));
  EXPECT_EQ(view->tabBar()->gapStart(), 8 + trade + 6);
  EXPECT_EQ(view->tabBar()->gapWidth(), BackTestTabBar::measureTabWidth(QStringLiteral("history_tab")));

  clickTab(view, 2);
  EXPECT_NE(qobject_cast<detail::LogTab*>(view->body()), nullptr);
  // The controller's own choice reaches the bar and the body too.
  controller.setActiveTab(BackTestDetailTab::trade);
  EXPECT_NE(qobject_cast<detail::TradeTab*>(view->body()), nullptr);
  EXPECT_EQ(view->tabBar()->options().selected, BackTestDetailTab::trade);
}

TEST_F(BackTestResultTabsTest, TheRuleIsPaintedAcrossTheBarExceptUnderTheSelectedTab) {
  for (const BackTestDetailTab tab : {BackTestDetailTab::trade, BackTestDetailTab::history, BackTestDetailTab::log}) {
    BackTestTabBar bar({.selected = tab});
    bar.resize(600, BackTestTabBar::kHeight);
    const QImage picture = testing::renderAt(bar);
    const int y = BackTestTabBar::kHeight - 1;
    const auto ruleAt = [&](double x) { return picture.pixel(int(x), y) == back_test_colors::kLine; };
    const double start = bar.gapStart();
    const double end = start + bar.gapWidth();
    EXPECT_FALSE(ruleAt((start + end) / 2));
    EXPECT_TRUE(ruleAt(start - 1));
    EXPECT_TRUE(ruleAt(end + 1));
    EXPECT_TRUE(ruleAt(599));
  }
}

TEST_F(BackTestResultTabsTest, ThePositionRowComesFromTheSnapshotRefinedByTheOpenRecord) {
  BlueprintBacktestRuntimeSnapshot shortPosition;
  shortPosition.positionQty = -0.5;
  shortPosition.positionSide = QStringLiteral("SHORT");
  shortPosition.avgPrice = 20000;
  shortPosition.positionUnrealizedPnl = -50;
  shortPosition.openTimeMs = 1700000000000;

  BlueprintOrderRecord openBuy = record("buy ", 0);
  openBuy.qty = 0.5;
  openBuy.price = 30000;
  openBuy.fee = 1.25;
  BlueprintOrderRecord later = openBuy;
  later.openAmount = 999;
  BlueprintOrderRecord closed = record("BUY", 0, 1700000100000);
  closed.openAmount = 5;
  BlueprintBacktestRuntimeSnapshot longPosition = shortPosition;
  longPosition.positionQty = 1;
  longPosition.positionSide = QStringLiteral("LONG");
  longPosition.avgPrice = 100;
  longPosition.positionUnrealizedPnl = 10;

  struct Case {
    const char* name;
    BlueprintBacktestRuntimeSnapshot snapshot;
    std::deque<BlueprintOrderRecord> records;
    const char* market;
    double leverage;
    QStringList expected;  // side, openQty, openPrice, profit, profitRate, fee
  };
  const Case cases[] = {
      {"short, no open record",
       shortPosition,
       {record("BUY", 0, 0, "ETHUSDT"), closed},
       "futures",
       10,
       {"SELL", "10,000 USDT", "20,000", "-50 USDT", "-5%", "0 USDT"}},
      {"the first open record of the symbol",
       longPosition,
       {closed, openBuy, later},
       "spot",
       10,
       {"BUY", "15,000 USDT", "100", "10 USDT", "10%", "1.25 USDT"}},
      {"leverage clamped",
       longPosition,
       {},
       "contract",
       500,
       {"BUY", "100 USDT", "100", "10 USDT", "1,250%", "0 USDT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const detail::TradeTabState model(c.snapshot, QStringLiteral("BTCUSDT"), &c.records, QString::fromLatin1(c.market),
                                      c.leverage);
    const ValueList rows = model.buildPositionRows();
    ASSERT_EQ(rows.size(), 1u);
    QStringList got;
    for (const char* key : {"side", "openQty", "openPrice", "profit", "profitRate", "fee"}) {
      got << value_readers::valueText(rows[0].value(QString::fromLatin1(key)));
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(rows[0].value(QStringLiteral("openTime")).stringRef(),
              GeneralUtils::formatTimestamp(Value(1700000000000LL)));
  }

  BlueprintBacktestRuntimeSnapshot dust = longPosition;
  dust.positionQty = 0.00000005;
  const std::deque<BlueprintOrderRecord> none;
  EXPECT_TRUE(detail::TradeTabState(dust, QStringLiteral("BTCUSDT"), &none, QStringLiteral("spot"), 1)
                  .buildPositionRows()
                  .empty());
  BlueprintBacktestRuntimeSnapshot flat;
  flat.positionQty = 1;
  EXPECT_EQ(detail::TradeTabState(flat, {}, &none, {}, 1).resolveOrderSide(), QStringLiteral("FLAT"));
  flat.positionSide.clear();
  EXPECT_EQ(detail::TradeTabState(flat, {}, &none, {}, 1).resolveOrderSide(), QStringLiteral("--"));
}

TEST_F(BackTestResultTabsTest, TheAccountFiguresReadDashesForMissingTimesAndPrices) {
  BlueprintBacktestRuntimeSnapshot s;
  s.balance = 1234.567;
  s.realizedPnl = -2;
  s.unrealizedPnl = 0;
  s.netPnl = 3.5;
  s.totalFees = 0.125;
  const std::deque<BlueprintOrderRecord> none;
  std::vector<BackTestTradeMetric> metrics = detail::TradeTabState(s, {}, &none, {}, 1).metrics();
  const std::vector<BackTestTradeMetric> expected{
      {"current_time", "--", kWhite},         {"current_price", "--", kWhite},
      {"balance", "1,234.57 USDT", kWhite},   {"realized_pnl", "-2 USDT", kRed},
      {"unrealized_pnl", "0 USDT", kWhite},   {"total_pnl", "3.5 USDT", kGreen},
      {"cumulative_fee", "0.13 USDT", kWhite}};
  EXPECT_EQ(metrics, expected);
  s.timeMs = 1700000000000;
  s.price = 27123.45678;
  metrics = detail::TradeTabState(s, {}, &none, {}, 1).metrics();
  EXPECT_EQ(metrics[0].value, GeneralUtils::formatTimestamp(Value(1700000000000LL)));
  EXPECT_EQ(metrics[1].value, QStringLiteral("27,123.4568"));
}

TEST_F(BackTestResultTabsTest, TheTradeTabShowsTheEmptyMessageWithoutAPosition) {
  BackTestResultTabs* view = tabs();
  auto* trade = qobject_cast<detail::TradeTab*>(view->body());
  ASSERT_NE(trade, nullptr);
  ASSERT_FALSE(trade->table()->options().emptyChild.isNull());
  EXPECT_TRUE(trade->table()->options().emptyChild->isVisible());
  EXPECT_EQ(trade->cards().size(), 7u);
  EXPECT_EQ(trade->cards()[2]->options().value, QStringLiteral("0 USDT"));
  for (const detail::TradeMetricCard* card : trade->cards()) EXPECT_GE(card->width(), 168);
}

TEST_F(BackTestResultTabsTest, HistoryRowsShowDashesForWhatIsMissing) {
  BlueprintOrderRecord open = record("BUY", 1.23456);
  open.remark = QStringLiteral("  ");
  BlueprintOrderRecord done = record("SELL", -2, 1700000200000);
  done.openPrice = 101.5;
  done.closePrice = 99.25;
  done.balance = 1000;
  done.remark = QStringLiteral(" stop loss ");
  QStringList got;
  for (const BlueprintOrderRecord& r : {open, done}) {
    const Value row = detail::TradeHistoryTable::buildRow(r);
    for (const char* key : {"openQty", "openPrice", "closePrice", "closeTime", "remark", "profit", "balance"}) {
      got << value_readers::valueText(row.value(QString::fromLatin1(key)));
    }
  }
  const QString closeTime = GeneralUtils::formatTimestamp(Value(1700000200000LL), QStringLiteral("MM-dd HH:mm:ss"));
  EXPECT_EQ(got, QStringList({"100 USDT", "-", "-", "-", "-", "1.2346", "-", "101.5 USDT", "101.5", "99.25", closeTime,
                              "stop loss", "-2", "1,000"}));
}

TEST_F(BackTestResultTabsTest, HistorySortsBySideByRealsWithNaNAndByCloseTime) {
  auto& orders = host.backtestOrderRecords();
  orders.append(record("CLOSE", kNaN, 1700000300000));
  orders.append(record("sell", -0.0, 1700000100000));
  orders.append(record("BUY", 5, 0));
  orders.append(record("SELL", 0.0, 1700000200000));
  orders.append(record("BUY", -1, 1700000400000));
  BackTestResultTabs* view = tabs();
  clickTab(view, 1);
  controller.orderRecordsSignal().set(1);
  auto* history = qobject_cast<detail::HistoryTab*>(view->body());
  ASSERT_NE(history, nullptr);
  AppTable* table = history->table();
  ASSERT_EQ(table->resolvedRows().size(), 5u);
  EXPECT_EQ(columnOf(*table, "side"), QStringList({"CLOSE", "sell", "BUY", "SELL", "BUY"}));  // as given

  clickHeader(table, 2);  // direction
  EXPECT_EQ(columnOf(*table, "side"), QStringList({"BUY", "BUY", "sell", "SELL", "CLOSE"}));

  clickHeader(table, 8);  // profit ascending: -0 and 0 tie, NaN after every number
  EXPECT_EQ(profitsOf(*table), QStringList({"-1", "-0", "0", "5", "NaN"}));
  clickHeader(table, 8);
  EXPECT_EQ(profitsOf(*table), QStringList({"NaN", "5", "-0", "0", "-1"}));

  clickHeader(table, 6);  // close time: the open trade first
  EXPECT_EQ(columnOf(*table, "closeTime").front(), QStringLiteral("-"));

  const Value none;
  EXPECT_LT(detail::TradeHistoryTable::compareReal(none, Value(kNaN)), 0);
  EXPECT_EQ(detail::TradeHistoryTable::compareReal(Value(-0.0), Value(0.0)), 0);
  EXPECT_EQ(detail::TradeHistoryTable::compareReal(Value(QStringLiteral("x")), Value(0.0)), 0);
  EXPECT_EQ(detail::TradeHistoryTable::compareSideValue(Value(QStringLiteral(" buy")), none), -1);
  EXPECT_EQ(detail::TradeHistoryTable::compareWhole(none, Value(0)), 0);
}

TEST_F(BackTestResultTabsTest, TheLogIsOneTextWhoseSelectionSpansEntriesAndCopies) {
  controller.setActiveTab(BackTestDetailTab::log);
  BackTestResultTabs* view = tabs();
  auto* log = qobject_cast<detail::LogTab*>(view->body());
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->emptyView()->isVisible());
  EXPECT_FALSE(log->textView()->isVisible());

  host.runLogRecords().assign({{1700000000000, QStringLiteral("INFO"), QStringLiteral("first entry opens")},
                               {1700000001000, QStringLiteral("warning"), QStringLiteral("second entry closes")}});
  controller.logRecordsSignal().set(1);
  testing::pumpEvents(3);
  ASSERT_TRUE(log->textView()->isVisible());
  EXPECT_FALSE(log->emptyView()->isVisible());

  QTextEdit* text = log->textView();
  QTextCursor probe = text->document()->find(QStringLiteral("opens"));
  QTextCursor end = text->document()->find(QStringLiteral("second"));
  ASSERT_FALSE(probe.isNull());
  ASSERT_FALSE(end.isNull());
  const QRect from = text->cursorRect(QTextCursor(text->document()->find(QStringLiteral("first"))));
  QTextCursor afterSecond = end;
  afterSecond.setPosition(end.selectionEnd());
  const QRect to = text->cursorRect(afterSecond);
  QWidget* viewport = text->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, {}, from.center() + QPoint(1, 0));
  QTest::mouseMove(viewport, to.center());
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, to.center());
  QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
  const QString copied = QApplication::clipboard()->text();
  EXPECT_TRUE(copied.contains(QStringLiteral("entry opens"))) << copied.toStdString();
  EXPECT_TRUE(copied.contains(QStringLiteral("warning"))) << copied.toStdString();
  EXPECT_TRUE(copied.contains(QStringLiteral("second"))) << copied.toStdString();

  // A later entry joins the end; the reader's selection stays.
  host.runLogRecords().append({1700000002000, QStringLiteral("ERROR"), QStringLiteral("third")});
  controller.logRecordsSignal().set(2);
  EXPECT_TRUE(text->document()->toPlainText().contains(QStringLiteral("third")));
  EXPECT_TRUE(text->textCursor().hasSelection());
  EXPECT_TRUE(text->isReadOnly());
}

TEST_F(BackTestResultTabsTest, AFullLogDropsItsOldestEntriesAndAnotherStepRebuildsIt) {
  detail::LogTab log;
  const auto entry = [](int i) {
    return BlueprintLogRecord{1700000000000 + i * 1000, QStringLiteral("INFO"), QStringLiteral("entry %1").arg(i)};
  };
  const auto list = [&](std::initializer_list<int> ids) {
    auto out = std::make_shared<detail::LogTab::LogRecords>();
    for (int i : ids) out->push_back(entry(i));
    return out;
  };
  const auto entriesInText = [&] {
    QStringList out;
    const QString text = log.textView()->document()->toPlainText();
    for (int i = 0; i < 9; ++i) {
      if (text.contains(QStringLiteral("entry %1").arg(i))) out << QString::number(i);
    }
    return out;
  };
  log.refresh(list({1, 2, 3}));
  log.textView()->selectAll();
  log.refresh(list({2, 3, 4, 5}));  // the oldest went, two came
  EXPECT_EQ(entriesInText(), QStringList({"2", "3", "4", "5"}));
  EXPECT_EQ(log.textView()->document()->rootFrame()->childFrames().size(), 4);
  EXPECT_TRUE(log.textView()->textCursor().hasSelection());
  log.refresh(list({7, 1}));  // a step elsewhere in the run
  EXPECT_EQ(entriesInText(), QStringList({"1", "7"}));
  EXPECT_EQ(log.shownEntries(), *list({7, 1}));
  log.refresh(nullptr);
  EXPECT_TRUE(log.shownEntries().empty());
  EXPECT_FALSE(log.textView()->isVisibleTo(&log));
}

TEST_F(BackTestResultTabsTest, LogLevelsHaveTheirColours) {
  const std::vector<std::pair<const char*, QRgb>> cases{{"warning", back_test_colors::kAccent},
                                                        {"WARN", back_test_colors::kAccent},
                                                        {"Error", kRed},
                                                        {"debug", back_test_colors::kBlue},
                                                        {"", back_test_colors::kBlue}};
  for (const auto& [level, colour] : cases) {
    EXPECT_EQ(detail::LogTab::resolveLevelColor(QString::fromLatin1(level)), colour) << level;
  }
}

}  // namespace
}  // namespace kw
