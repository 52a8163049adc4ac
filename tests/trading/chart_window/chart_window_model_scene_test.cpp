#include "chart_window_model_test_support.h"
#include "trading/chart_window/chart_strategy_scene_source.h"
#include "trading/chart_window/chart_window_model.h"
#include "foundation/diagnostics.h"
#include "jov_view_chart/core/visuals/jov_visual_scene_limits.h"
#include "jov_view_chart/visual_scene_fixtures.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::ChartWindowModelTest;

ChartStrategyMount mount(QString id, QString accountKey, qint64 updatedAtMs,
                         QString symbol = QStringLiteral("BTC-USDT"), QString market = QStringLiteral("futures"),
                         bool running = true) {
  return ChartStrategyMount{std::move(id),     std::move(accountKey), QStringLiteral("Binance"),
                            std::move(symbol), std::move(market),     running,
                            updatedAtMs};
}

ChartStrategyRuntime runtime(const QString& sceneName, bool running = true) {
  return ChartStrategyRuntime{running, Value::object({{QStringLiteral("name"), sceneName}})};
}

// The current account is Binance account 7; the builder names the scene's
// one layer after the scene map's "name".
class MountedSceneTest : public ChartWindowModelTest {
 protected:
  void SetUp() override {
    ChartWindowModelTest::SetUp();
    ServiceRegistry::instance().put(std::make_unique<ApiAccountService>());
    AppConstants::apiAccount().assign({currentAccount()});
    BackTestChartVisualSceneBuilder::install([this](const Value& scene, const std::vector<KLineEntity>& candles) {
      builtWithCandles = candles.size();
      auto built = std::make_shared<JovVisualScene>();
      built->layers.push_back(JovVisualLayer{.id = scene.value(QStringLiteral("name")).toString()});
      // "nodes": that many plot nodes of one point each.
      for (qint64 i = 0; i < scene.value(QStringLiteral("nodes")).toInt(); ++i)
        built->layers.front().nodes.push_back(test::node(QString::number(i), test::plotAt({{i, 1.0}})));
      return JovVisualScenePtr(std::move(built));
    });
  }
  static Value currentAccount() {
    return Value::object({{QStringLiteral("id"), 7},
                          {QStringLiteral("platform"), QStringLiteral("Binance")},
                          {QStringLiteral("name"), QStringLiteral("main")},
                          {QStringLiteral("isDefault"), 1},
                          {QStringLiteral("status"), 1}});
  }
  ChartStrategySceneSource& source() {
    return ServiceRegistry::instance().put(std::make_unique<ChartStrategySceneSource>());
  }
  // The layer of the scene the panel shows; "" for none.
  static QString shownScene(ChartWindowModel& chart) {
    const JovVisualScenePtr& scene = chart.visualController().scene();
    return scene->layers.empty() ? QString() : scene->layers.front().id;
  }

  size_t builtWithCandles = 0;
};

TEST_F(MountedSceneTest, WithoutAStrategySourceThereIsNoScene) { EXPECT_EQ(shownScene(*panel()), ""); }

TEST_F(MountedSceneTest, TheMostRecentlyUpdatedRunningMountOfThePanelSuppliesTheScene) {
  struct Case {
    const char* name;
    std::vector<ChartStrategyMount> mounts;
    std::map<QString, ChartStrategyRuntime> runtimes;
    const char* scene;
  };
  const std::vector<Case> cases{
      {"the newer of two",
       {mount("old", "Binance:id:7", 1), mount("new", "id:7", 2)},
       {{"old", runtime("old")}, {"new", runtime("new")}},
       "new"},
      {"the newer is not running",
       {mount("old", "Binance:id:7", 1), mount("new", "Binance:id:7", 2)},
       {{"old", runtime("old")}, {"new", runtime("new", false)}},
       "old"},
      {"no snapshot for the newer",
       {mount("old", "Binance:id:7", 1), mount("new", "Binance:id:7", 2)},
       {{"old", runtime("old")}},
       "old"},
      {"a stopped mount",
       {mount("stopped", "", 3, "BTCUSDT", "futures", false)},
       {{"stopped", runtime("stopped")}},
       ""},
      {"without an account: every account's",
       {mount("shared", " ", 1, "btc/usdt")},
       {{"shared", runtime("shared")}},
       "shared"},
      {"another account's", {mount("theirs", "Binance:id:8", 1)}, {{"theirs", runtime("theirs")}}, ""},
      {"another symbol", {mount("eth", "", 1, "ETHUSDT")}, {{"eth", runtime("eth")}}, ""},
      {"the spot market", {mount("spot", "", 1, "BTCUSDT", "spot")}, {{"spot", runtime("spot")}}, ""},
      {"an empty scene", {mount("empty", "", 1)}, {{"empty", ChartStrategyRuntime{true, Value::map()}}}, ""},
  };
  ChartStrategySceneSource& mounts = source();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mounts.tradeMounts().assign(c.mounts);
    mounts.runtimeSnapshots().set(c.runtimes);
    EXPECT_EQ(shownScene(*panel()), c.scene);
  }
}

TEST_F(MountedSceneTest, WithNoCurrentAccountOnlyMountsWithoutAnAccountShow) {
  ChartStrategySceneSource& mounts = source();
  mounts.tradeMounts().assign({mount("mine", "Binance:id:7", 2), mount("shared", "", 1)});
  mounts.runtimeSnapshots().set({{"mine", runtime("mine")}, {"shared", runtime("shared")}});
  const auto chart = panel();
  EXPECT_EQ(shownScene(*chart), "mine");
  AppConstants::apiAccount().assign({});
  EXPECT_EQ(shownScene(*chart), "shared");
}

TEST_F(MountedSceneTest, TheSceneFollowsTheMountsAndTheirSnapshots) {
  ChartStrategySceneSource& mounts = source();
  const auto chart = panel();
  chart->klines().set(std::make_shared<const std::vector<KLineEntity>>(3));
  EXPECT_EQ(shownScene(*chart), "");
  mounts.tradeMounts().assign({mount("a", "", 1)});
  EXPECT_EQ(shownScene(*chart), "") << "no snapshot yet";
  mounts.runtimeSnapshots().set({{"a", runtime("a")}});
  EXPECT_EQ(shownScene(*chart), "a");
  EXPECT_EQ(builtWithCandles, 3u) << "built over the panel's candles";
  mounts.runtimeSnapshots().set({{"a", runtime("a", false)}});
  EXPECT_EQ(shownScene(*chart), "") << "cleared once the strategy stops";

  chart->dispose();
  mounts.runtimeSnapshots().set({{"a", runtime("a")}});
  EXPECT_EQ(shownScene(*chart), "") << "a closed panel no longer watches";
}

// A scene past the node cap is told once for as long as one mount supplies
// it, and again when another mount takes the panel over.
TEST_F(MountedSceneTest, AReachedLimitIsToldOncePerMount) {
  ChartStrategySceneSource& mounts = source();
  const auto chart = panel();
  CapturedDiagnostics captured;
  const auto overTheCap = [](const char* name) {
    return ChartStrategyRuntime{true, Value::object({{QStringLiteral("name"), QString::fromLatin1(name)},
                                                     {QStringLiteral("nodes"), JovVisualSceneLimits::kMaxNodes + 5}})};
  };
  mounts.tradeMounts().assign({mount("a", "", 1)});
  for (int frame = 0; frame < 5; ++frame) mounts.runtimeSnapshots().set({{"a", overTheCap("a")}});
  mounts.tradeMounts().assign({mount("a", "", 1), mount("b", "", 2)});
  for (int frame = 0; frame < 5; ++frame) mounts.runtimeSnapshots().set({{"a", overTheCap("a")}, {"b", overTheCap("b")}});
  EXPECT_EQ(shownScene(*chart), "b");
  EXPECT_EQ(captured.count(QStringLiteral("limits applied")), 2) << captured.joined().toStdString();
}

}  // namespace
}  // namespace kw
