// A chart panel over the strategy feed, drawing through the real scene
// builder that start-up installs.
#include "blueprint_app/services/blueprint_chart_scene_feed.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "foundation/diagnostics.h"
#include "pages/window/backtest/chart_visual_scene_builder/chart_visual_scene_builder.h"
#include "trading/chart_window/chart_strategy_scene_source.h"
#include "trading/chart_window/chart_window_model_test_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::js;

class StrategySceneTest : public test::ChartWindowModelTest {
 protected:
  void SetUp() override {
    ChartWindowModelTest::SetUp();
    ChartVisualSceneBuilder::install();
    source = &ServiceRegistry::instance().put(std::make_unique<ChartStrategySceneSource>());
    feed = std::make_unique<BlueprintChartSceneFeed>(mounts, snapshots, *source);
    BlueprintTradeMount paper;
    paper.id = QStringLiteral("m1");
    paper.symbol = QStringLiteral("BTCUSDT");
    paper.runtimeMode = BlueprintTradeMountRuntimeMode::paper;
    paper.status = BlueprintTradeMountStatus::running;
    paper.updatedAtMs = 1;
    mounts.assign({paper});
  }
  void TearDown() override {
    feed.reset();
    ChartWindowModelTest::TearDown();
  }

  // The paper mount's runtime publishes a scene.
  void publish(const char* scene) {
    BlueprintTradeRuntimeSnapshot snapshot;
    snapshot.mountId = QStringLiteral("m1");
    snapshot.status = BlueprintTradeMountStatus::running;
    snapshot.chartVisualScene = js(scene);
    snapshots.set({{QStringLiteral("m1"), snapshot}});
  }
  // Any change of the mounts makes the panels read the scene again.
  void touchMount() {
    std::vector<BlueprintTradeMount> items = mounts.items();
    ++items[0].updatedAtMs;
    mounts.assign(std::move(items));
  }

  ObservableList<BlueprintTradeMount> mounts;
  ObservableValue<BlueprintChartSceneFeed::Snapshots> snapshots;
  ChartStrategySceneSource* source = nullptr;
  std::unique_ptr<BlueprintChartSceneFeed> feed;
};

TEST_F(StrategySceneTest, ARunningPaperMountsSceneIsDrawnOnThePanel) {
  const auto chart = panel();
  publish(R"({"layers":[{"id":"signals","nodes":[
      {"kind":"plot","id":"ma","color":"#FF0000","points":[{"anchor":{"type":"index","value":0},"value":1.5}]},
      {"kind":"textShape","id":"buy","items":[{"anchor":{"type":"index","value":0},"shape":"arrowUp"}]}]}]})");
  const JovVisualScenePtr& shown = chart->visualController().scene();
  ASSERT_EQ(shown->layers.size(), 1u);
  EXPECT_EQ(shown->layers[0].id, "signals");
  ASSERT_EQ(shown->layers[0].nodes.size(), 2u);
  const auto* plot = shown->layers[0].nodes[0]->as<JovVisualPlotNode>();
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->color, 0xFFFF0000u);
  EXPECT_EQ(plot->points[0].value, 1.5);
  EXPECT_EQ(shown->layers[0].nodes[1]->as<JovVisualTextShapeNode>()->items[0].shape, JovVisualTextShape::arrowUp);
}

TEST_F(StrategySceneTest, AMalformedSceneKeepsThePictureAndPrintsOneLine) {
  const auto chart = panel();
  publish(R"({"layers":[{"id":"good","nodes":[{"kind":"plot"}]}]})");
  const JovVisualScenePtr good = chart->visualController().scene();
  const qint64 revision = chart->visualController().revision();
  CapturedDiagnostics printed;

  publish(R"({"layers":[{"id":"bad","nodes":[{"kind":"plot","points":"1,2,3"}]}]})");
  touchMount();
  touchMount();
  EXPECT_EQ(chart->visualController().scene(), good);
  EXPECT_EQ(chart->visualController().revision(), revision) << "the shown scene is not replaced";
  EXPECT_EQ(printed.count(QStringLiteral("malformed chart scene")), 1) << printed.joined().toStdString();
  EXPECT_EQ(printed.count(QStringLiteral("\"points\" must be a list")), 1);

  publish(R"({"layers":{"id":"worse"}})");
  EXPECT_EQ(chart->visualController().scene(), good);
  EXPECT_EQ(printed.count(QStringLiteral("malformed chart scene")), 2) << "another bad scene has its own line";

  publish(R"({"layers":[{"id":"fixed"}]})");
  ASSERT_EQ(chart->visualController().scene()->layers.size(), 1u);
  EXPECT_EQ(chart->visualController().scene()->layers[0].id, "fixed");
}

}  // namespace
}  // namespace kw
