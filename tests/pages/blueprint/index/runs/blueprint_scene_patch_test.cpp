#include "pages/blueprint/index/runs/blueprint_scene_patch.h"

#include "blueprint_app/services/backtest/blueprint_backtest_scene_compaction.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using namespace blueprint_scene_patch;

Value J(const char* text) {
  json::ParseResult parsed = json::parse(QByteArrayView(text));
  EXPECT_TRUE(parsed.ok()) << parsed.error.toStdString() << " in " << text;
  return parsed.value;
}

// One layer "L" holding one node "n" with the given points.
Value sceneWithPoints(const char* points) {
  return J((QByteArray(R"({"layers":[{"id":"L","nodes":[{"id":"n","points":)") + points + "}]}]}").constData());
}

// A patch of node "n" in layer "L" with the given node keys.
Value nodePatch(const char* keys) {
  return J((QByteArray(R"({"mode":"patch","layers":[{"id":"L","nodes":[{"id":"n",)") + keys + "}]}]}").constData());
}

struct MergeCase {
  const char* name;
  Value current;
  Value patch;
  Value expected;
};

class BlueprintSceneMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(BlueprintSceneMergeTest, MergesIntoTheScene) {
  const MergeCase& c = GetParam();
  const Value merged = mergeChartVisualScenePatch(c.current.deepCopy(), c.patch);
  EXPECT_EQ(merged, c.expected) << merged.debugString().toStdString();
}

const char* kP012 = R"([{"i":0},{"i":1},{"i":2}])";

INSTANTIATE_TEST_SUITE_P(
    Blueprint, BlueprintSceneMergeTest,
    ::testing::Values(
        MergeCase{"FullWithoutMapClears", J(R"({"layers":[{"id":"a"}]})"), J(R"({"mode":" FULL ","scene":5})"),
                  J("{}")},
        MergeCase{"FullTakesTheScene", J(R"({"layers":[{"id":"a"}]})"),
                  J(R"({"mode":"full","scene":{"layers":[{"id":"b"}]}})"), J(R"({"layers":[{"id":"b"}]})")},
        MergeCase{"NewNodeWithoutControlKeys", Value(5),
                  J(R"({"layers":[{"id":"L","label":"x","nodes":[{"id":"n","kind":"line","replace":false,
                        "__replaceLists":["points"],"__listLimits":{"points":1},"points":[{"i":1}]}]}]})"),
                  J(R"({"layers":[{"id":"L","nodes":[{"id":"n","kind":"line","points":[{"i":1}]}],"label":"x"}]})")},
        MergeCase{"LimitKeepsTheNewest", sceneWithPoints(kP012),
                  nodePatch(R"("points":[{"i":3},{"i":4}],"__listLimits":{"points":3})"),
                  sceneWithPoints(R"([{"i":2},{"i":3},{"i":4}])")},
        MergeCase{"ReplaceListEmptiesFirst", sceneWithPoints(kP012),
                  nodePatch(R"("points":[{"i":3},{"i":4}],"__replaceLists":["points",""],"__listLimits":{"points":3})"),
                  sceneWithPoints(R"([{"i":3},{"i":4}])")},
        MergeCase{"TextLimitIsTrimmed", sceneWithPoints(kP012),
                  nodePatch(R"("points":[{"i":3}],"__listLimits":{"points":" 2 "})"),
                  sceneWithPoints(R"([{"i":2},{"i":3}])")},
        MergeCase{"RealLimitIsTruncated", sceneWithPoints(kP012),
                  nodePatch(R"("points":[{"i":3}],"__listLimits":{"points":2.9})"),
                  sceneWithPoints(R"([{"i":2},{"i":3}])")},
        MergeCase{"ZeroLimitKeepsAll", sceneWithPoints(kP012),
                  nodePatch(R"("points":[{"i":3}],"__listLimits":{"points":0})"),
                  sceneWithPoints(R"([{"i":0},{"i":1},{"i":2},{"i":3}])")},
        MergeCase{"NegativeLimitKeepsAll", sceneWithPoints(kP012),
                  nodePatch(R"("points":[{"i":3}],"__listLimits":{"points":-1})"),
                  sceneWithPoints(R"([{"i":0},{"i":1},{"i":2},{"i":3}])")},
        MergeCase{"TextThatIsNoNumberKeepsAll", sceneWithPoints(kP012),
                  nodePatch(R"("points":[{"i":3}],"__listLimits":{"points":"x"})"),
                  sceneWithPoints(R"([{"i":0},{"i":1},{"i":2},{"i":3}])")},
        MergeCase{"NonMapEntriesDropped", sceneWithPoints(R"([1,{"i":0}])"), nodePatch(R"("points":[{"i":2},7])"),
                  sceneWithPoints(R"([{"i":0},{"i":2}])")},
        MergeCase{"OtherKeysOverwrite", J(R"({"layers":[{"id":"L","z":1,"nodes":[{"id":"n","kind":"a","c":1}]}]})"),
                  J(R"({"layers":[{"id":"L","z":2,"nodes":[{"id":"n","kind":"b"}]}]})"),
                  J(R"({"layers":[{"id":"L","z":2,"nodes":[{"id":"n","kind":"b","c":1}]}]})")},
        MergeCase{"NodeReplaceTakesThePatch", J(R"({"layers":[{"id":"L","nodes":[{"id":"n","c":1},{"id":"m"}]}]})"),
                  J(R"({"layers":[{"id":"L","nodes":[{"id":"n","replace":true,"d":2}]}]})"),
                  J(R"({"layers":[{"id":"L","nodes":[{"id":"n","d":2},{"id":"m"}]}]})")},
        // A node added by a report is found by the report's later patches;
        // of two nodes with one id, the first takes the patch.
        MergeCase{"NewNodeThenItsPatchAndTheFirstOfAnId",
                  J(R"({"layers":[{"id":"L","nodes":[{"id":"d","c":1},{"id":"d","c":2}]}]})"),
                  J(R"({"layers":[{"id":"L","nodes":[{"id":"n","points":[{"i":0}]},{"id":"n","points":[{"i":1}]},
                                                     {"id":"d","c":3}]}]})"),
                  J(R"({"layers":[{"id":"L","nodes":[{"id":"d","c":3},{"id":"d","c":2},
                                                     {"id":"n","points":[{"i":0},{"i":1}]}]}]})")},
        MergeCase{"LayerReplaceWithMap", J(R"({"layers":[{"id":"A","z":1},{"id":"L","z":1}]})"),
                  J(R"({"layers":[{"id":"L","replace":true,"layer":{"id":"L","z":9}},
                                  {"id":"N","replace":true,"layer":{"id":"N"}}]})"),
                  J(R"({"layers":[{"id":"A","z":1},{"id":"L","z":9},{"id":"N"}]})")},
        MergeCase{"LayerReplaceWithoutMapChangesNothing", J(R"({"layers":[{"id":"L","z":1}]})"),
                  J(R"({"layers":[{"id":"L","replace":true,"layer":3,"z":2},{"id":"N","replace":true}]})"),
                  J(R"({"layers":[{"id":"L","z":1}]})")},
        MergeCase{"SkipsNonMapsAndEmptyIds", J(R"({"layers":[{"id":"L","nodes":[]}]})"),
                  J(R"({"layers":[7,{"id":"","z":1},{"id":"L","nodes":[3,{"id":" "},{"kind":"x"}]}]})"),
                  J(R"({"layers":[{"id":"L","nodes":[{"id":" "}]}]})")},
        // Keys of the wrong kind are ignored; the rest of the patch merges.
        MergeCase{"LayersNoList", J(R"({"layers":[{"id":"L"}],"title":"t"})"), J(R"({"layers":{"id":"L"}})"),
                  J(R"({"layers":[{"id":"L"}],"title":"t"})")},
        MergeCase{"NodesNoList", J(R"({"layers":[{"id":"L","nodes":[{"id":"n"}]}]})"),
                  J(R"({"layers":[{"id":"L","z":3,"nodes":{"id":"n","c":1}}]})"),
                  J(R"({"layers":[{"id":"L","nodes":[{"id":"n"}],"z":3}]})")},
        MergeCase{"ListKeyNoList", sceneWithPoints(kP012), nodePatch(R"("points":{"i":3},"kind":"k")"),
                  J(R"({"layers":[{"id":"L","nodes":[{"id":"n","points":[{"i":0},{"i":1},{"i":2}],"kind":"k"}]}]})")},
        MergeCase{"ReplaceListsNoList", sceneWithPoints(kP012),
                  nodePatch(R"("points":[{"i":3}],"__replaceLists":"points")"),
                  sceneWithPoints(R"([{"i":0},{"i":1},{"i":2},{"i":3}])")},
        MergeCase{"ListLimitsNoMap", sceneWithPoints(kP012), nodePatch(R"("points":[{"i":3}],"__listLimits":[1])"),
                  sceneWithPoints(R"([{"i":0},{"i":1},{"i":2},{"i":3}])")}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// The positions kept between the reports of one run follow the scene as it
// grows, and a scene changed behind them is indexed afresh.
TEST(BlueprintSceneMergeKept, PositionsFollowTheSceneAndItsChanges) {
  SceneNodePositions kept;
  const auto patch = [](const char* nodes) {
    return J((QByteArray(R"({"layers":[{"id":"L","nodes":)") + nodes + "}]}").constData());
  };
  Value scene = J(R"({"layers":[{"id":"L","nodes":[{"id":"a"},{"id":"b"}]}]})");
  scene = mergeChartVisualScenePatch(std::move(scene), patch(R"([{"id":"b","k":1},{"id":"c","k":1}])"), &kept);
  scene = mergeChartVisualScenePatch(std::move(scene), patch(R"([{"id":"c","k":2}])"), &kept);
  EXPECT_EQ(scene, J(R"({"layers":[{"id":"L","nodes":[{"id":"a"},{"id":"b","k":1},{"id":"c","k":2}]}]})"));

  // Another list of the same length, its nodes in another order.
  scene = J(R"({"layers":[{"id":"L","nodes":[{"id":"c"},{"id":"b"},{"id":"a"}]}]})");
  scene = mergeChartVisualScenePatch(std::move(scene), patch(R"([{"id":"a","k":3}])"), &kept);
  EXPECT_EQ(scene, J(R"({"layers":[{"id":"L","nodes":[{"id":"c"},{"id":"b"},{"id":"a","k":3}]}]})"));
  // A copy held elsewhere keeps what it had.
  const Value held = scene;
  scene = mergeChartVisualScenePatch(std::move(scene), patch(R"([{"id":"b","k":4}])"), &kept);
  EXPECT_EQ(scene, J(R"({"layers":[{"id":"L","nodes":[{"id":"c"},{"id":"b","k":4},{"id":"a","k":3}]}]})"));
  EXPECT_EQ(held, J(R"({"layers":[{"id":"L","nodes":[{"id":"c"},{"id":"b"},{"id":"a","k":3}]}]})"));
}

// The backtest's reports folded one after another into the editor's scene:
// after each one it holds the report's scene compacted, as a node sent
// whole each time would leave it, while whole lists that change, empty,
// come back or hold other items travel alone or with their node.
TEST(BlueprintSceneMergeReports, TheEditorHoldsEachReportsCompactedScene) {
  struct Step {
    const char* what;
    const char* nodes;  // the layer's nodes
    bool whole;         // node "n" is sent whole
  };
  const Step steps[] = {
      {"first", R"([{"id":"n","color":"#fff","levels":[{"y":1}],"rows":[{"a":1},{"a":2}],"points":[{"x":0},{"x":1}]},
                    {"id":"m","boxes":[{"b":1}]}])",
       false},
      {"a whole list changed", R"([{"id":"n","color":"#fff","levels":[{"y":2}],"rows":[{"a":1},{"a":2}],
                    "points":[{"x":0},{"x":1}]},{"id":"m","boxes":[{"b":1}]}])",
       false},
      {"emptied", R"([{"id":"n","color":"#fff","levels":[],"rows":[{"a":1},{"a":2}],"points":[{"x":0},{"x":1}]},
                    {"id":"m","boxes":[{"b":1}]}])",
       false},
      {"back, its node's points grown", R"([{"id":"n","color":"#fff","levels":[{"y":3},{"y":4}],
                    "rows":[{"a":1},{"a":2}],"points":[{"x":0},{"x":1},{"x":2}]},{"id":"m","boxes":[{"b":1}]}])",
       false},
      {"two lists of a node and another's", R"([{"id":"n","color":"#fff","levels":[{"y":5}],"rows":[{"a":3}],
                    "points":[{"x":0},{"x":1},{"x":2}]},{"id":"m","boxes":[]}])",
       false},
      {"the header and a list", R"([{"id":"n","color":"#000","levels":[{"y":6}],"rows":[{"a":3}],
                    "points":[{"x":0},{"x":1},{"x":2}]},{"id":"m","boxes":[]}])",
       true},
      {"an item not a map", R"([{"id":"n","color":"#000","levels":["t",{"y":7}],"rows":[{"a":3}],
                    "points":[{"x":0},{"x":1},{"x":2}]},{"id":"m","boxes":[]}])",
       true},
      {"maps again", R"([{"id":"n","color":"#000","levels":[{"y":8}],"rows":[{"a":3}],
                    "points":[{"x":0},{"x":1},{"x":2}]},{"id":"m","boxes":[{"b":2}]}])",
       false},
      {"a whole list met first", R"([{"id":"n","color":"#000","levels":[{"y":8}],"rows":[{"a":3}],
                    "lines":[{"l":1}],"points":[{"x":0},{"x":1},{"x":2}]},{"id":"m","boxes":[{"b":2}]}])",
       true},
      {"a whole list gone", R"([{"id":"n","color":"#000","rows":[{"a":4}],"lines":[{"l":1}],
                    "points":[{"x":0},{"x":1},{"x":2}]},{"id":"m","boxes":[{"b":2}]}])",
       true},
  };
  backtest_scene::ChartSceneProgressTracker tracker;
  SceneNodePositions kept;
  Value held;
  for (const Step& step : steps) {
    const Value scene =
        J((QByteArray(R"({"layers":[{"id":"L","label":"main","nodes":)") + step.nodes + "}]}").constData());
    const auto payload = backtest_scene::buildChartSceneProgressPayload(
        Value::object({{QStringLiteral("chart.visual.scene"), scene}}), tracker);
    ASSERT_TRUE(payload) << step.what;
    if (payload->get(QStringLiteral("mode")) == Value("patch")) {
      const Value& nodes = payload->get(QStringLiteral("layers")).asList().at(0).get(QStringLiteral("nodes"));
      for (const Value& node : nodes.asList()) {
        if (node.get(QStringLiteral("id")) != Value("n")) continue;
        EXPECT_EQ(node.get(QStringLiteral("replace")) == Value(true), step.whole) << step.what;
        EXPECT_EQ(node.contains(QStringLiteral("color")), step.whole) << step.what;
      }
    }
    held = mergeChartVisualScenePatch(std::move(held), *payload, &kept);
    EXPECT_EQ(json::write(held).toStdString(),
              json::write(backtest_scene::compactChartSceneForProgress(scene)).toStdString())
        << step.what;
  }
}

TEST(BlueprintSceneMapList, KeepsListsOfMapsAndRebuildsTheRest) {
  Value map = J(R"({"maps":[{"a":1}],"mixed":[1,{"b":2},"x"],"text":"t"})");
  const Value before = map.get(QStringLiteral("maps"));
  EXPECT_TRUE(mutableSceneMapList(map, QStringLiteral("maps")).sameRef(before));
  EXPECT_EQ(mutableSceneMapList(map, QStringLiteral("mixed")), J(R"([{"b":2}])"));
  EXPECT_EQ(mutableSceneMapList(map, QStringLiteral("text")), J("[]"));
  EXPECT_EQ(mutableSceneMapList(map, QStringLiteral("absent")), J("[]"));
  EXPECT_EQ(map, J(R"({"maps":[{"a":1}],"mixed":[{"b":2}],"text":[],"absent":[]})"));
}

TEST(BlueprintSceneListConversions, ReadEachElement) {
  const Value mixed = J(R"([1, 2.5, -2.7, " 3 ", "4.5", "x", true, null, {}])");
  EXPECT_EQ(toDoubleList(mixed), (std::vector<double>{1, 2.5, -2.7, 3, 4.5, 0, 0, 0, 0}));
  EXPECT_EQ(toIntList(mixed), (std::vector<qint64>{1, 2, -2, 3, 0, 0, 0, 0, 0}));
  EXPECT_EQ(toDoubleList(Value(RealSeries{1.5, 2.0})), (std::vector<double>{1.5, 2.0}));
  EXPECT_EQ(toIntList(Value(RealSeries{1.5, -2.5})), (std::vector<qint64>{1, -2}));
  EXPECT_EQ(toDoubleList(Value(IntSeries{4, 5})), (std::vector<double>{4, 5}));
  EXPECT_EQ(toIntList(Value(IntSeries{4, 5})), (std::vector<qint64>{4, 5}));
  for (const Value& notList : {Value(), Value(5), Value("1,2"), J(R"({"a":1})")}) {
    EXPECT_TRUE(toDoubleList(notList).empty());
    EXPECT_TRUE(toIntList(notList).empty());
  }
}

}  // namespace
}  // namespace kw
