// The chart family's dispatch: each chart node reaches its own evaluator,
// on the first evaluation and on the steps that follow it.
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_chart.h"

#include "blueprint_core/services/runtime/nodes/runtime_node_test_fixture.h"

#include <gtest/gtest.h>

namespace kw::runtime {
namespace {

using test::node;

// Every evaluator answers with its own name and the node's schema id.
class NamingChart : public BlueprintRuntimeChartStandIn {
 public:
// The # operator turns the parameter into the string the evaluator answers with, so the override
// and its answer come from one token and cannot drift apart. The override keyword makes the build
// fail if the base class has no matching virtual function.
#define KW_NAMED(evaluator) \
  Value evaluator(const ChartNodeCall& call) const override { return named(#evaluator, call.node); }
  KW_NAMED(evaluateChartBackground)
  KW_NAMED(evaluateChartBarColor)
  KW_NAMED(evaluateChartPlot)
  KW_NAMED(evaluateStrategyPlotTrendLine)
  KW_NAMED(evaluateChartFill)
  KW_NAMED(evaluateChartHLine)
  KW_NAMED(evaluateChartLevel)
  KW_NAMED(evaluateChartLine)
  KW_NAMED(evaluateChartBox)
  KW_NAMED(evaluateChartText)
  KW_NAMED(evaluateChartShape)
  KW_NAMED(evaluateChartPlotChar)
  KW_NAMED(evaluateChartTable)
#undef KW_NAMED
  Value evaluateChartColor(const BlueprintNodeInstance& node) const override {
    // Takes the node alone rather than a ChartNodeCall, so it cannot be written through the macro.
    return named("evaluateChartColor", node);
  }
  Value evaluateChartOrderPlotTemplate(const QString& location, const Value&, const BlueprintNodeInstance& node,
                                       const QString& kind) const override {
    // Entry and exit plots share this evaluator. Putting location and kind into the answer tells
    // them apart: "abovebar entry" against "belowbar exit".
    return named(QStringLiteral("evaluateChartOrderPlotTemplate %1 %2").arg(location, kind), node);
  }

 private:
  static Value named(const QString& evaluator, const BlueprintNodeInstance& node) {
    return Value::object({{QStringLiteral("by"), evaluator}, {QStringLiteral("schemaId"), node.schemaId()}});
  }
};

class RuntimeChartDispatchTest : public test::RuntimeNodeTest {
 protected:
  // Must stay above the service: members are initialised in declaration order, and the service is
  // constructed with this one.
  NamingChart naming_;
  BlueprintRuntimeService naming_service_{gateway_, naming_, clock_};
};

TEST_F(RuntimeChartDispatchTest, EveryChartNodeReachesItsOwnEvaluatorAtEveryStep) {
  const struct {
    const char* schemaId;
    const char* evaluator;
  } cases[] = {
      {"chart.color", "evaluateChartColor"},
      {"chart.entry_plot", "evaluateChartOrderPlotTemplate abovebar entry"},
      {"chart.exit_plot", "evaluateChartOrderPlotTemplate belowbar exit"},
      {"chart.background", "evaluateChartBackground"},
      {"chart.bar_color", "evaluateChartBarColor"},
      {"chart.plots", "evaluateChartPlot"},
      {"strategy.plot_trend_line", "evaluateStrategyPlotTrendLine"},
      {"chart.fill", "evaluateChartFill"},
      {"chart.hline", "evaluateChartHLine"},
      {"chart.levels", "evaluateChartLevel"},
      {"chart.line", "evaluateChartLine"},
      {"chart.box", "evaluateChartBox"},
      {"chart.tables", "evaluateChartTable"},
      {"chart.text", "evaluateChartText"},
      {"chart.shapes", "evaluateChartShape"},
      {"chart.plotchar", "evaluateChartPlotChar"},
  };
  BlueprintNodeList nodes{node("bar", "event.on_bar")};
  // The index in the id ties a node to its row, n0 to the first case and n15 to the last. The bar
  // source sits at nodes[0], so case i is nodes[i + 1].
  for (size_t i = 0; i < std::size(cases); ++i)
    nodes.push_back(node(QStringLiteral("n%1").arg(i), QString::fromLatin1(cases[i].schemaId)));
  const CompiledBlueprintPtr plan = uncheckedPlan(nodes, {});
  // The same plan runs three times, a minute apart, so a wrong evaluator choice that shows only
  // after the first step is caught too.
  for (const qint64 at : {kT0, kT0 + 60'000, kT0 + 120'000}) {
    const BlueprintRuntimeExecuteResult result =
        test::awaitSync(naming_service_.executeOnce(plan, true, QStringLiteral("paper"), Value::map(), at));
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Value outputs = outputsOf(result, QStringLiteral("n%1").arg(i));
      EXPECT_EQ(outputs.value("by"), Value(QString::fromLatin1(cases[i].evaluator))) << cases[i].schemaId << " " << at;
      // The schema id shows that the evaluator was handed its own node, which the evaluator name
      // alone would not prove.
      EXPECT_EQ(outputs.value("schemaId"), Value(QString::fromLatin1(cases[i].schemaId))) << cases[i].schemaId;
    }
  }
  // An id no chart evaluator computes has none, and publishes an empty map.
  EXPECT_EQ(chartNodeEvaluator(QStringLiteral("chart.unknown")), -1);
  Value state = Value::map();
  const Value inputs = Value::map();
  // nodes[1] is the chart.color node, which does have an evaluator. The empty map therefore comes
  // from the index -1 and not from the node's schema.
  EXPECT_EQ(evaluateChartNodeWith(-1, naming_, ChartNodeCall{false, inputs, *nodes[1], kT0, state}), Value::map());
}

}  // namespace
}  // namespace kw::runtime
