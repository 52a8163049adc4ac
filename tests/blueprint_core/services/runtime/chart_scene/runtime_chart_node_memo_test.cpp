// What a chart node prepares from its parameters, found again for the very
// node and made anew for any other, while the entries of nodes asked for
// before it (a run that is over) stand in front of it and after the bound
// has been passed and the oldest entries were given up in turn.
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_node_memo.h"

#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw::runtime {
namespace {

struct Prepared {
  QString id;
  int made = 0;
};

int madeSoFar = 0;

Prepared prepare(const BlueprintNodeInstance& node) { return {node.id(), ++madeSoFar}; }

std::vector<BlueprintNodePtr> nodes(const char* prefix, int count) {
  std::vector<BlueprintNodePtr> out;
  for (int i = 0; i < count; ++i)
    out.push_back(BlueprintNodeInstance::create(QString::fromStdString(prefix + std::to_string(i)),
                                                QStringLiteral("chart.plots"), {}, {}, test::js(R"({"n":1})")));
  return out;
}

TEST(RuntimeChartNodeMemoTest, EachNodeFindsItsOwnPreparationAcrossRunsAndPastTheBound) {
  // Three runs of 30 nodes each: 90 entries asked for, 64 kept at most.
  const std::vector<BlueprintNodePtr> runs[] = {nodes("a", 30), nodes("b", 30), nodes("c", 30)};
  for (const std::vector<BlueprintNodePtr>& run : runs) {
    std::vector<int> first;
    for (const BlueprintNodePtr& node : run) first.push_back(preparedChartNode(*node, &prepare)->made);
    const int madeBefore = madeSoFar;
    for (int bar = 0; bar < 3; ++bar) {
      for (size_t i = 0; i < run.size(); ++i) {
        const auto prepared = preparedChartNode(*run[i], &prepare);
        EXPECT_EQ(prepared->id, run[i]->id());
        EXPECT_EQ(prepared->made, first[i]) << i;
      }
    }
    EXPECT_EQ(madeSoFar, madeBefore);  // nothing made again while the run goes on
  }
  // The oldest run's nodes were given up for the newest and are made anew;
  // the newest run's are still found.
  const int madeBefore = madeSoFar;
  EXPECT_EQ(preparedChartNode(*runs[0][0], &prepare)->id, QStringLiteral("a0"));
  EXPECT_EQ(madeSoFar, madeBefore + 1);
  EXPECT_EQ(preparedChartNode(*runs[2][29], &prepare)->id, QStringLiteral("c29"));
  EXPECT_EQ(madeSoFar, madeBefore + 1);
}

TEST(RuntimeChartNodeMemoTest, ANodeOfTheSameIdWithOtherParametersIsPreparedAnew) {
  const BlueprintNodePtr before =
      BlueprintNodeInstance::create(QStringLiteral("same"), QStringLiteral("chart.plots"), {}, {}, test::js("{}"));
  const BlueprintNodePtr after = BlueprintNodeInstance::create(QStringLiteral("same"), QStringLiteral("chart.plots"),
                                                               {}, {}, test::js(R"({"color":"#FF000000"})"));
  const int first = preparedChartNode(*before, &prepare)->made;
  EXPECT_NE(preparedChartNode(*after, &prepare)->made, first);
  EXPECT_EQ(preparedChartNode(*before, &prepare)->made, first);
}

}  // namespace
}  // namespace kw::runtime
