// The debug window's tab strip and six panels, driven through the real
// controller over the fake editor with real pointer and key events.
#include "pages/window/debug/view/blue_prints_debug_panels.h"

#include "common/utils/value_readers.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/tables/app_table.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/backtest/fake_strategy_run_host.h"
#include "pages/window/debug/debug_frames_fixture.h"
#include "pages/window/debug/view/blue_prints_debug_frame_panels.h"
#include "pages/window/debug/view/blue_prints_debug_node_flow_panel.h"
#include "support/scoped_locale.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::debugFrame;
using test::debugTrace;
using Tab = BluePrintsDebugPanelTab;
namespace colors = debug_panel_colors;
using LogPanelRows = std::vector<detail::LogRowData>;

const QString kBlueprint = QStringLiteral("bp-1");

BluePrintsDebugControllerArgs debugArgs() {
  BluePrintsDebugControllerArgs a;
  a.blueprintId = kBlueprint;
  a.blueprintName = QStringLiteral("Trend");
  a.symbol = test::kDebugSymbol;
  a.marketType = QStringLiteral("futures");
  a.interval = QStringLiteral("1m");
  return a;
}

runtime::BlueprintRuntimeOrderIntent intent(double qty, const QString& reason) {
  runtime::BlueprintRuntimeOrderIntent out;
  out.sourceNodeId = QStringLiteral("order-1");
  out.symbol = test::kDebugSymbol;
  out.side = QStringLiteral("BUY");
  out.qty = qty;
  out.orderType = QStringLiteral("MARKET");
  out.status = QStringLiteral("FILLED");
  out.reason = reason;
  return out;
}

class BluePrintsDebugPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    strip = new BluePrintsDebugTabStrip(controller);
    content = new BluePrintsDebugTabContent(controller);
    layout->addWidget(strip);
    layout->addWidget(content, 1);
    window.resize(1400, 520);
    window.show();
    testing::pumpEvents(3);
  }

  // One frame at bar 5 with the traces (and intents, diagnostics and
  // snapshot given), shown as the frame under the cursor.
  void showFrame(std::vector<runtime::BlueprintRuntimeNodeTrace> traces,
                 std::vector<runtime::BlueprintRuntimeOrderIntent> intents = {}, std::optional<Value> snapshot = {}) {
    BlueprintBacktestDebugFrame frame = debugFrame(5, std::move(traces));
    frame.orderIntents = std::move(intents);
    frame.diagnostics = {runtime::BlueprintRuntimeDiagnostic::warn(QStringLiteral("slow"))};
    if (snapshot) frame.runtimeSnapshot = *snapshot;
    host.frames[kBlueprint] = {frame};
    host.publishState(kBlueprint, test::debugSeriesState(10, 0, 5));
    controller.syncDebugFramesForTest(true);
    testing::pumpEvents(2);
  }

  // Four node traces: n1 with a true condition, n2 without one, chart c1
  // and r1 with a false condition.
  void showFourNodes() {
    showFrame({debugTrace({.nodeId = QStringLiteral("n1"), .conditionMatched = true}),
               debugTrace({.nodeId = QStringLiteral("n2")}),
               debugTrace({.nodeId = QStringLiteral("r1"), .schemaId = QStringLiteral("risk.stop"),
                           .category = QStringLiteral("risk"), .conditionMatched = false}),
               debugTrace({.nodeId = QStringLiteral("c1"), .schemaId = QStringLiteral("chart.line"),
                           .category = QStringLiteral("chart"), .phase = QStringLiteral("chart_refresh"),
                           .sideEffectTriggered = true})});
  }

  void clickTab(Tab tab) {
    const auto& tabs = BluePrintsDebugTabStrip::tabs();
    for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
      if (tabs[size_t(i)].tab == tab) QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(i).center().toPoint());
    }
    testing::pumpEvents(2);
  }

  template <class P>
  P* panel() {
    return qobject_cast<P*>(content->panel());
  }
  detail::NodeFlowPanel* nodeFlow() { return panel<detail::NodeFlowPanel>(); }

  static QString cell(const AppTable& table, int row, const char* key) {
    return value_readers::valueText(table.resolvedRows().at(row).value(QString::fromLatin1(key)));
  }

  test::ScopedLocale locale{kLocaleEnUs};
  ScopedManualTime time;
  test::FakeStrategyRunHost host;
  BluePrintsDebugController controller{debugArgs(), host};
  QWidget window;
  BluePrintsDebugTabStrip* strip = nullptr;
  BluePrintsDebugTabContent* content = nullptr;
};

TEST_F(BluePrintsDebugPanelsTest, TappingATabShowsItsPanel) {
  EXPECT_NE(nodeFlow(), nullptr);
  const auto check = [&](Tab tab, auto* shown) {
    SCOPED_TRACE(static_cast<int>(tab));
    EXPECT_EQ(controller.activeTab().current(), tab);
    EXPECT_NE(shown, nullptr);
  };
  clickTab(Tab::condition);
  check(Tab::condition, panel<detail::ConditionPanel>());
  clickTab(Tab::order);
  check(Tab::order, panel<detail::OrderPanel>());
  clickTab(Tab::variable);
  check(Tab::variable, panel<detail::VariablePanel>());
  clickTab(Tab::log);
  check(Tab::log, panel<detail::LogPanel>());
  clickTab(Tab::ui);
  check(Tab::ui, panel<detail::UiPanel>());
  clickTab(Tab::nodeFlow);
  check(Tab::nodeFlow, nodeFlow());
  // "UI" is shown as it is, the others translated.
  EXPECT_EQ(BluePrintsDebugTabStrip::labelOf(BluePrintsDebugTabStrip::tabs().back()), QStringLiteral("UI"));
  EXPECT_EQ(BluePrintsDebugTabStrip::labelOf(BluePrintsDebugTabStrip::tabs().front()),
            kw::tr(QStringLiteral("node_flow_label")));
}

TEST_F(BluePrintsDebugPanelsTest, ABarPastTheRecordingSaysSoInsteadOfEmptyPanels) {
  showFourNodes();  // bar 5 of ten recorded last
  auto* notice = qobject_cast<TextWidget*>(content->notRecordedNotice());
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(notice->isVisible());
  controller.seekToPlaybackOffset(8);
  testing::pumpEvents(2);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_FALSE(content->panel()->isVisible());
  EXPECT_EQ(notice->text(), "This step is not recorded yet: the replay has not reached it");
  {
    test::ScopedLocale zh{kLocaleZhCn};
    EXPECT_EQ(notice->text(), QStringLiteral("该步骤尚未记录：回放还未运行到这里"));
  }
  // Every tab says it.
  clickTab(Tab::order);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_FALSE(content->panel()->isVisible());

  controller.seekToPlaybackOffset(5);
  testing::pumpEvents(2);
  EXPECT_FALSE(notice->isVisible());
  EXPECT_TRUE(content->panel()->isVisible());
}

TEST_F(BluePrintsDebugPanelsTest, TypingInTheSearchNarrowsTheListAndTheCountTogether) {
  showFourNodes();
  detail::NodeFlowPanel* view = nodeFlow();
  EXPECT_EQ(view->traceList()->rowCount(), 4);
  EXPECT_EQ(view->countLabel()->text(), QStringLiteral("Node count: 4"));

  QTest::keyClicks(view->searchField()->lineEditor(), QStringLiteral("N2"));
  testing::pumpEvents(2);
  EXPECT_EQ(controller.nodeKeyword().current(), QStringLiteral("N2"));
  EXPECT_EQ(view->traceList()->rowCount(), 1);
  EXPECT_EQ(view->countLabel()->text(), QStringLiteral("Node count: 1"));

  view->searchField()->lineEditor()->clear();
  QTest::keyClicks(view->searchField()->lineEditor(), QStringLiteral("nothing-like-it"));
  testing::pumpEvents(2);
  EXPECT_FALSE(view->traceList()->isVisibleTo(view));
  EXPECT_TRUE(view->listEmptyView()->isVisibleTo(view));
  EXPECT_EQ(view->countLabel()->text(), QStringLiteral("Node count: 0"));
}

TEST_F(BluePrintsDebugPanelsTest, ClickingACardSelectsItsNodeAndShowsItsInputsAndOutputs) {
  showFourNodes();
  detail::NodeFlowPanel* view = nodeFlow();
  const QRect second = view->traceList()->rowRect(1);
  QTest::mouseClick(view->traceList()->viewport(), Qt::LeftButton, {}, second.center());
  testing::pumpEvents(2);

  EXPECT_EQ(controller.selectedNodeId().current(), std::optional<QString>(QStringLiteral("n2")));
  ASSERT_TRUE(view->detailsView()->isVisibleTo(view));
  EXPECT_EQ(view->detailsTitle()->text(), QStringLiteral("Node n2 (n2)"));
  EXPECT_EQ(view->detailsMeta()->text(), QStringLiteral("schema: logic.compare · category: logic · phase: event_flow"));
  EXPECT_EQ(view->inputsBlock()->text(), QStringLiteral("{\n  \"value\": 1.5\n}"));
  EXPECT_EQ(view->outputsBlock()->text(), QStringLiteral("{}"));
  const std::vector<detail::Badge::Options> badges = view->detailsBadges()->badges();
  ASSERT_EQ(badges.size(), 3u);
  EXPECT_EQ(badges[0], (detail::Badge::Options{QStringLiteral("Event triggered true"), colors::kGreen}));
  EXPECT_EQ(badges[1], (detail::Badge::Options{QStringLiteral("Condition --"), colors::kGrey}));
  EXPECT_EQ(badges[2], (detail::Badge::Options{QStringLiteral("intent false"), colors::kGrey}));

  // The selected card is painted with the accent border.
  const QImage picture = testing::renderAt(*view->traceList()->viewport());
  EXPECT_EQ(picture.pixel(second.left() + 20, second.top()) | 0xFF000000, colors::kAccent);
}

TEST_F(BluePrintsDebugPanelsTest, SearchAndSelectionSurviveATabSwitch) {
  showFourNodes();
  QTest::keyClicks(nodeFlow()->searchField()->lineEditor(), QStringLiteral("logic"));
  QTest::mouseClick(nodeFlow()->traceList()->viewport(), Qt::LeftButton, {},
                    nodeFlow()->traceList()->rowRect(1).center());
  testing::pumpEvents(2);
  ASSERT_EQ(controller.selectedNodeId().current(), std::optional<QString>(QStringLiteral("n2")));

  clickTab(Tab::variable);
  clickTab(Tab::nodeFlow);
  detail::NodeFlowPanel* view = nodeFlow();
  EXPECT_EQ(view->searchField()->text(), QStringLiteral("logic"));
  EXPECT_EQ(view->traceList()->rowCount(), 2);
  EXPECT_EQ(view->detailsTitle()->text(), QStringLiteral("Node n2 (n2)"));

  // The condition tab lists only the condition traces the keyword matches
  // (not r1).
  clickTab(Tab::condition);
  const AppTable* table = panel<detail::ConditionPanel>()->table();
  ASSERT_EQ(table->resolvedRows().size(), 1);
  EXPECT_EQ(cell(*table, 0, "node"), QStringLiteral("Node n1 (n1)"));
  EXPECT_EQ(cell(*table, 0, "result"), QStringLiteral("true"));
  EXPECT_EQ(cell(*table, 0, "elapsed"), QStringLiteral("12"));
}

TEST_F(BluePrintsDebugPanelsTest, TheConditionBadgeReadsTrueFalseOrDashes) {
  const struct {
    std::optional<bool> matched;
    const char* label;
    QRgb color;
  } cases[] = {{true, "Condition true", colors::kGreen},
               {false, "Condition false", colors::kRed},
               {std::nullopt, "Condition --", colors::kGrey}};
  for (const auto& c : cases) {
    EXPECT_EQ(detail::debugConditionBadge(c.matched), (detail::Badge::Options{QString::fromUtf8(c.label), c.color}));
  }
  // A trace without a condition shows it on its card and is not in the
  // condition table.
  showFourNodes();
  EXPECT_EQ(detail::NodeFlowPanel::cardBadges(controller.filteredNodeTraces()[1])[1].label,
            QStringLiteral("Condition --"));
  clickTab(Tab::condition);
  EXPECT_EQ(panel<detail::ConditionPanel>()->table()->resolvedRows().size(), 2);
}

TEST_F(BluePrintsDebugPanelsTest, TheRunLogShowsItsNewest120Records) {
  for (int i = 0; i < 500; ++i) {
    host.prependLog({test::kDebugT0 + i * 1000, QStringLiteral("INFO"), QStringLiteral("m%1").arg(i)});
  }
  clickTab(Tab::log);
  const detail::LogListPanel* runLog = panel<detail::LogPanel>()->runLogList();
  ASSERT_EQ(runLog->options().rows.size(), 120u);
  EXPECT_EQ(runLog->options().rows.front().message, QStringLiteral("m499"));
  EXPECT_EQ(runLog->options().rows.back().message, QStringLiteral("m380"));
  EXPECT_EQ(runLog->options().rows.front().time, detail::LogPanel::formatDateTime(test::kDebugT0 + 499'000));
  EXPECT_EQ(runLog->list()->rowCount(), 120);
  // Only the rows in view are painted.
  const auto [first, end] = runLog->list()->rowsInView();
  EXPECT_EQ(first, 0);
  EXPECT_LT(end, 40);
  // A newer record comes on top.
  host.prependLog({test::kDebugT0 + 500'000, QStringLiteral("ERROR"), QStringLiteral("m500")});
  EXPECT_EQ(runLog->options().rows.front().message, QStringLiteral("m500"));
  EXPECT_EQ(runLog->options().rows.size(), 120u);
  EXPECT_EQ(detail::LogPanel::formatDateTime(0), QStringLiteral("--"));
}

TEST_F(BluePrintsDebugPanelsTest, TheFrameDiagnosticsListHasNoTimes) {
  showFourNodes();
  clickTab(Tab::log);
  const LogPanelRows left = panel<detail::LogPanel>()->diagnosticsList()->options().rows;
  EXPECT_EQ(left, (LogPanelRows{{QStringLiteral("--"), QStringLiteral("WARN"), QStringLiteral("slow")}}));
  EXPECT_TRUE(panel<detail::LogPanel>()->runLogList()->emptyView()->isVisibleTo(content));
}

TEST_F(BluePrintsDebugPanelsTest, LevelColoursFollowTheTrimmedUpperCasedLevel) {
  const struct {
    const char* level;
    QRgb color;
  } cases[] = {{" warn", colors::kAmber}, {"Warning", colors::kAmber}, {"error ", colors::kRed},
               {"info", colors::kGreen},  {"DEBUG", colors::kGrey},    {"", colors::kGrey}};
  for (const auto& c : cases) {
    EXPECT_EQ(detail::LogListPanel::resolveLevelColor(QString::fromUtf8(c.level)), c.color) << c.level;
  }
}

TEST_F(BluePrintsDebugPanelsTest, OrderRowsFormatTheQuantityAndDashAnEmptyReason) {
  const struct {
    double qty;
    const char* reason;
    const char* qtyText;
    const char* reasonText;
  } cases[] = {{1234.5, "", "1,234.5", "--"}, {0.00012, "no position", "0.0001", "no position"}, {2, "x", "2", "x"}};
  for (const auto& c : cases) {
    const ValueList rows = detail::OrderPanel::rows({intent(c.qty, QString::fromUtf8(c.reason))});
    EXPECT_EQ(rows[0].value(QStringLiteral("qty")).stringRef(), QString::fromUtf8(c.qtyText));
    EXPECT_EQ(rows[0].value(QStringLiteral("reason")).stringRef(), QString::fromUtf8(c.reasonText));
  }
  // The panel shows the frame's intents under the hint.
  showFrame({debugTrace({.nodeId = QStringLiteral("order-1"), .emittedIntent = true})}, {intent(1234.5, {})});
  clickTab(Tab::order);
  detail::OrderPanel* view = panel<detail::OrderPanel>();
  ASSERT_EQ(view->table()->resolvedRows().size(), 1);
  EXPECT_EQ(cell(*view->table(), 0, "qty"), QStringLiteral("1,234.5"));
  EXPECT_EQ(cell(*view->table(), 0, "reason"), QStringLiteral("--"));
  EXPECT_EQ(view->hint()->text(), controller.orderDecisionHint());
}

TEST_F(BluePrintsDebugPanelsTest, ASnapshotWithoutPositionsOrVariablesShowsEmptyMaps) {
  showFrame({}, {},
            Value::object({{QStringLiteral("timeMs"), Value(test::kDebugT0)},
                           {QStringLiteral("barIndex"), Value(5)},
                           {QStringLiteral("stats"), Value::object({{QStringLiteral("trades"), Value(2)}})}}));
  clickTab(Tab::variable);
  detail::VariablePanel* view = panel<detail::VariablePanel>();
  ASSERT_TRUE(view->contentView()->isVisibleTo(view));
  EXPECT_EQ(view->positionsBlock()->text(), QStringLiteral("{}"));
  EXPECT_EQ(view->variablesBlock()->text(), QStringLiteral("{}"));
  EXPECT_EQ(view->snapshotBlock()->text(), QStringLiteral("{\n"
                                                          "  \"barIndex\": 5,\n"
                                                          "  \"timeMs\": 1700000000000,\n"
                                                          "  \"primarySymbol\": null,\n"
                                                          "  \"currentPrice\": null,\n"
                                                          "  \"stats\": {\n"
                                                          "    \"trades\": 2\n"
                                                          "  },\n"
                                                          "  \"chart\": null\n"
                                                          "}"));
  // The block is monospace text that can be selected but not edited.
  const QTextEdit* text = view->snapshotBlock()->textView();
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(text->font().family(), QStringLiteral("monospace"));
  EXPECT_EQ(text->font().pixelSize(), 11);
}

TEST_F(BluePrintsDebugPanelsTest, AChartThatIsNotAMapShowsAnEmptyMapWithOneLine) {
  CapturedDiagnostics lines;
  showFrame({debugTrace({.nodeId = QStringLiteral("c1"), .category = QStringLiteral("chart")})}, {},
            Value::object({{QStringLiteral("chart"), Value(QStringLiteral("oops"))}}));
  clickTab(Tab::ui);
  detail::UiPanel* view = panel<detail::UiPanel>();
  EXPECT_EQ(view->chartBlock()->text(), QStringLiteral("{}"));
  EXPECT_EQ(lines.count(QStringLiteral("[BluePrintsDebug][ui]")), 1);
  EXPECT_EQ(view->countLabel()->text(), QStringLiteral("Current frame UI/chart related nodes (1)"));
  ASSERT_EQ(view->nodeBoxes().size(), 1u);
  EXPECT_EQ(view->nodeBoxes()[0]->findChild<TextWidget*>()->text(), QStringLiteral("Node c1 (c1)"));
}

TEST_F(BluePrintsDebugPanelsTest, MarkupInBlueprintTextsShowsLiterally) {
  const QString markup = QStringLiteral("<b>Buy</b> & <i>hold</i>");
  runtime::BlueprintRuntimeNodeTrace trace = debugTrace({.nodeId = QStringLiteral("n1"), .conditionMatched = false});
  trace.nodeName = markup;
  trace.inputs = Value::object({{QStringLiteral("note"), markup}});
  showFrame({trace});
  controller.selectNode(QStringLiteral("n1"));
  detail::NodeFlowPanel* view = nodeFlow();
  EXPECT_EQ(view->detailsTitle()->text(), markup + QStringLiteral(" (n1)"));
  EXPECT_TRUE(view->detailsTitle()->options().literal);
  EXPECT_EQ(view->inputsBlock()->text(), QStringLiteral("{\n  \"note\": \"<b>Buy</b> & <i>hold</i>\"\n}"));
  EXPECT_FALSE(view->inputsBlock()->textView()->acceptRichText());
  clickTab(Tab::condition);
  EXPECT_EQ(cell(*panel<detail::ConditionPanel>()->table(), 0, "node"), markup + QStringLiteral(" (n1)"));
}

TEST_F(BluePrintsDebugPanelsTest, PrettyJsonIndentsByTwoAndKeepsTheMapsOrder) {
  const Value value = Value::object(
      {{QStringLiteral("z"), Value(1)}, {QStringLiteral("a"), Value(ValueList{Value(true), Value()})}});
  EXPECT_EQ(detail::prettyJson(value), QStringLiteral("{\n  \"z\": 1,\n  \"a\": [\n    true,\n    null\n  ]\n}"));
  EXPECT_EQ(detail::prettyJson(Value::map()), QStringLiteral("{}"));
}

}  // namespace
}  // namespace kw
