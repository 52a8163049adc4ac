#include "jov_view_chart/core/visuals/jov_visual_controller.h"

#include "jov_view_chart/visual_scene_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace kw {
namespace {

using test::candleRun;
using test::idsOf;
using test::layer;
using test::node;
using test::plotAt;
using test::scene;
using test::sceneOf;
using Layer = JovVisualRenderLayer;

const JovVisualNodeCommon kHidden{.visible = false};

JovVisualNodeCommon onPane(JovVisualPaneTarget pane) { return {.pane = pane}; }
JovVisualNodeCommon inLayer(Layer l, int zIndex = 0) { return {.zIndex = zIndex, .layer = l}; }

class JovVisualControllerTest : public ::testing::Test {
 protected:
  JovVisualControllerTest() {
    controller.listen([this] { ++notified; }, lifetime);
  }
  // The candle indices and list positions of a slice's window; each item is
  // the list's own at its position.
  static std::vector<std::pair<qint64, qint64>> placed(const JovVisualIndexedSlice<JovVisualValuePoint>& slice) {
    std::vector<std::pair<qint64, qint64>> out;
    for (const auto& it : slice.window()) {
      EXPECT_EQ(it.item, &slice.list->source[size_t(it.order)]);
      out.emplace_back(it.index, it.order);
    }
    return out;
  }

  Lifetime lifetime;
  JovVisualController controller;
  int notified = 0;
};

TEST_F(JovVisualControllerTest, SetSceneAndClearNotifyAndCountRevisions) {
  EXPECT_EQ(controller.scene(), JovVisualScene::empty());
  controller.clear();
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(controller.revision(), 0);

  const JovVisualScenePtr s = sceneOf({node("p", plotAt({{0, 1.0}}))});
  controller.setScene(s);
  controller.setScene(s);  // the very same scene still counts
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(controller.revision(), 2);
  EXPECT_EQ(controller.scene(), s);

  controller.clear();
  EXPECT_EQ(notified, 3);
  EXPECT_EQ(controller.scene(), JovVisualScene::empty());
  controller.clear();
  EXPECT_EQ(notified, 3);

  controller.setScene(nullptr);
  EXPECT_EQ(controller.scene()->layers.size(), 0u);
}

TEST_F(JovVisualControllerTest, PaintOrderFollowsLayerThenNodeZIndexThenProducerOrder) {
  controller.setScene(scene({
      layer("upper", {node("u1", JovVisualPlotNode{}), node("u2", JovVisualPlotNode{})}, 1),
      layer("lower",
            {node("l1", JovVisualPlotNode{}, inLayer(Layer::overlay, 5)), node("l2", JovVisualPlotNode{}),
             node("l3", JovVisualPlotNode{}), node("hidden", JovVisualPlotNode{}, kHidden),
             node("under", JovVisualPlotNode{}, inLayer(Layer::underlay))},
            0),
      layer("off", {node("off1", JovVisualPlotNode{})}, -1, false),
  }));
  EXPECT_EQ(idsOf(controller.sortedVisibleNodes(Layer::overlay)), (QStringList{"l2", "l3", "l1", "u1", "u2"}));
  EXPECT_EQ(idsOf(controller.sortedVisibleNodes(Layer::underlay)), QStringList{"under"});
  EXPECT_TRUE(controller.sortedVisibleNodes(Layer::background).empty());
}

// Scene after scene, the order is that of the scene shown, whether its
// nodes carry the z-indexes of the last scene's (new nodes in the same
// places) or not: one z-index changed, a layer hidden or moved, a node more
// or fewer, a node moved to another render layer or hidden. Each render
// layer's list is the scene's own.
TEST_F(JovVisualControllerTest, PaintOrderOfEachSceneIsItsOwn) {
  struct Step {
    int firstZ, lowerZ;
    bool lowerShown;
    int extra;
    Layer thirdIn = Layer::overlay;
    bool thirdHidden = false;
  };
  const auto sceneWith = [](const Step& step) {
    JovVisualNodeCommon third = inLayer(step.thirdIn);
    third.visible = !step.thirdHidden;
    std::vector<JovVisualNodePtr> lower{node("l1", JovVisualPlotNode{}, inLayer(Layer::overlay, step.firstZ)),
                                        node("l2", JovVisualPlotNode{}), node("l3", JovVisualPlotNode{}, third)};
    for (int i = 0; i < step.extra; ++i) lower.push_back(node(QStringLiteral("x%1").arg(i), JovVisualPlotNode{}));
    return scene({layer("upper", {node("u1", JovVisualPlotNode{}, inLayer(Layer::overlay, -1))}, 1),
                  layer("lower", std::move(lower), step.lowerZ, step.lowerShown)});
  };
  const Step steps[] = {{5, 0, true, 0},
                        {5, 0, true, 0},
                        {-3, 0, true, 0},
                        {-3, 2, true, 0},
                        {-3, 2, false, 0},
                        {-3, 2, true, 0},
                        {-3, 2, true, 1},
                        {5, 0, true, 0},
                        {5, 0, true, 2, Layer::underlay},
                        {5, 0, true, 1, Layer::background},
                        {5, 0, true, 1, Layer::background, true},
                        {5, 0, true, 0, Layer::overlay}};
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.firstZ << " " << step.lowerZ << " " << step.lowerShown << " " << step.extra
                                    << " " << int(step.thirdIn) << " " << step.thirdHidden);
    const JovVisualScenePtr shown = sceneWith(step);
    controller.setScene(shown);
    JovVisualController fresh;
    fresh.setScene(shown);
    for (const Layer layer : {Layer::background, Layer::underlay, Layer::overlay, Layer::annotation}) {
      EXPECT_EQ(idsOf(controller.sortedVisibleNodes(layer)), idsOf(fresh.sortedVisibleNodes(layer))) << int(layer);
    }
  }
}

TEST_F(JovVisualControllerTest, CanvasContentTablesAndPaneCountSkipHiddenNodes) {
  const auto plot = [](JovVisualNodeCommon common) { return node("p", JovVisualPlotNode{}, common); };
  const auto table = [](JovVisualNodeCommon common = {}) { return node("t", JovVisualTableNode{}, common); };
  struct Case {
    const char* what;
    JovVisualScenePtr scene;
    bool canvas;
    bool tables;
    int panes;
  };
  const Case cases[] = {
      {"empty scene", JovVisualScene::empty(), false, false, 0},
      {"only a table", sceneOf({table(onPane(JovVisualPaneTarget::indicator(4)))}), false, true, 0},
      {"indicator panes 2 and 0",
       sceneOf({plot(onPane(JovVisualPaneTarget::indicator(2))), plot(onPane(JovVisualPaneTarget::indicator(0)))}),
       true, false, 3},
      {"indicator pane without index or below 0",
       sceneOf({plot(onPane(JovVisualPaneTarget::indicator(std::nullopt))),
                plot(onPane(JovVisualPaneTarget::indicator(-1)))}),
       true, false, 0},
      {"hidden nodes", sceneOf({plot({.visible = false, .pane = JovVisualPaneTarget::indicator(3)}), table(kHidden)}),
       false, false, 0},
      {"hidden layer", scene({layer("off", {plot(onPane(JovVisualPaneTarget::indicator(5))), table()}, 0, false)}),
       false, false, 0},
  };
  for (const Case& c : cases) {
    controller.setScene(c.scene);
    EXPECT_EQ(controller.hasCanvasContent(), c.canvas) << c.what;
    EXPECT_EQ(controller.hasTables(), c.tables) << c.what;
    EXPECT_EQ(controller.tables().size(), c.tables ? 1u : 0u) << c.what;
    EXPECT_EQ(controller.requiredIndicatorPaneCount(), c.panes) << c.what;
  }
}

TEST_F(JovVisualControllerTest, VisibleItemsComeInCandleOrderThenListOrder) {
  const auto candles = candleRun(10);
  const JovVisualPlotNode plot = plotAt({{2, 0}, {0, 0}, {1, 0}, {2, 0}, {5, 0}, {-1, 0}, {9, 0}, {12, 0}});
  using Placed = std::vector<std::pair<qint64, qint64>>;
  struct Case {
    qint64 start;
    qint64 end;
    Placed expected;
  };
  const Case cases[] = {
      {-5, 3, {{0, 1}, {1, 2}, {2, 0}, {2, 3}}},
      {2, 3, {{2, 0}, {2, 3}}},
      {3, 5, {}},
      {5, 100, {{5, 4}, {9, 6}, {12, 7}}},
      {-10, 0, {}},  // the candle before 0 is never visible
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placed(controller.visibleIndexedItems(plot.points, candles, c.start, c.end)), c.expected)
        << "[" << c.start << ", " << c.end << ")";
  }
}

TEST_F(JovVisualControllerTest, EmptyWindowsBuildNoIndexAndUnresolvedItemsNeverAppear) {
  const auto candles = candleRun(3);
  const JovVisualList<JovVisualValuePoint> points{
      {JovVisualAnchor::atTime(1500, JovVisualAnchorSnap::exact), 1.0},
      {JovVisualAnchor{}, 2.0},
      {JovVisualAnchor::atTime(2000, JovVisualAnchorSnap::exact), 3.0},
  };
  EXPECT_TRUE(controller.visibleIndexedItems(points, candles, 2, 2).isEmpty());
  EXPECT_TRUE(controller.visibleIndexedItems(points, candles, 3, 1).isEmpty());
  EXPECT_TRUE(controller.visibleIndexedItems(JovVisualList<JovVisualValuePoint>{}, candles, 0, 3).isEmpty());
  EXPECT_EQ(controller.indexedListCount(), 0u);

  EXPECT_EQ(placed(controller.visibleIndexedItems(points, candles, 0, 3)),
            (std::vector<std::pair<qint64, qint64>>{{1, 2}}));
  EXPECT_EQ(controller.indexedListCount(), 1u);
}

TEST_F(JovVisualControllerTest, SortedIndexLastsUntilTheCandlesMoveOrTheSceneDropsItsList) {
  std::vector<KLineEntity> candles = candleRun(3);
  const JovVisualList<JovVisualValuePoint> byTime{{JovVisualAnchor::atTime(9000), 1.0}};
  const JovVisualList<JovVisualValuePoint> byIndex{{JovVisualAnchor::atIndex(1), 1.0}};
  const auto first = controller.visibleIndexedItems(byTime, candles, 0, 10);
  const auto indexFirst = controller.visibleIndexedItems(byIndex, candles, 0, 10);
  ASSERT_EQ(first.window().size(), 1u);
  EXPECT_EQ(first.window()[0].index, 2);

  candles.back().close = 99.0;  // an update of the last candle keeps the index
  EXPECT_EQ(controller.visibleIndexedItems(byTime, candles, 0, 10).list, first.list);

  std::vector<KLineEntity> appended = candleRun(4);  // a new candle: rebuilt
  const auto after = controller.visibleIndexedItems(byTime, appended, 0, 10);
  EXPECT_NE(after.list, first.list);
  EXPECT_EQ(after.window()[0].index, 3);
  // Index anchors do not depend on the candles.
  EXPECT_EQ(controller.visibleIndexedItems(byIndex, appended, 0, 10).list, indexFirst.list);

  // A later scene that still holds a list keeps its index; lists it does
  // not hold lose theirs.
  const JovVisualNodePtr kept = node("kept", JovVisualPlotNode{.points = byIndex});
  controller.setScene(sceneOf({kept, node("other", plotAt({{0, 1.0}}))}));
  EXPECT_EQ(controller.indexedListCount(), 1u);
  EXPECT_EQ(controller.visibleIndexedItems(byIndex, appended, 0, 10).list, indexFirst.list);
  controller.setScene(sceneOf({node("again", plotAt({{0, 1.0}})), kept}));
  EXPECT_EQ(controller.visibleIndexedItems(byIndex, appended, 0, 10).list, indexFirst.list);
  controller.setScene(JovVisualScene::empty());
  EXPECT_EQ(controller.indexedListCount(), 0u);
}

// A replay's candles grow and shrink at the end from frame to frame: an
// index or spans whose anchors each named their candle's own time are kept
// while the new candles, in time order, have those times at those places.
// Whatever is kept equals what a controller that never saw the earlier
// candles builds, through appends, a step back, a jump past more bars, a
// replaced list, repeated open times (and a bar appended to them) and a
// candle that moved.
TEST_F(JovVisualControllerTest, KeptIndexesAndSpansEqualOnesBuiltAfresh) {
  using Points = JovVisualList<JovVisualValuePoint>;
  const auto at = [](qint64 t, JovVisualAnchorSnap snap = JovVisualAnchorSnap::nearest) {
    return JovVisualAnchor::atTime(t, snap);
  };
  const std::vector<std::pair<const char*, Points>> lists{
      {"exact", Points{{at(2000), 1.0}, {at(3000), 2.0}, {at(5000), 3.0}}},
      {"between", Points{{at(2500), 1.0}, {at(3000), 2.0}}},
      {"exactSnapLater", Points{{at(3000), 1.0}, {at(7000, JovVisualAnchorSnap::exact), 2.0}}},
      {"pastTheEnd", Points{{at(4000), 1.0}, {at(9000), 2.0}}},
      {"withIndex", Points{{JovVisualAnchor::atIndex(1), 1.0}, {at(4000), 2.0}}},
  };
  const JovVisualList<JovVisualBoxItem> exactBoxes{{.left = at(2000), .right = at(4000)}};
  const JovVisualList<JovVisualBoxItem> farBoxes{{.left = at(2000), .right = at(9000)}};
  const auto anchorsOf = [](const JovVisualBoxItem& box) {
    return std::pair<const JovVisualAnchor&, const JovVisualAnchor&>(box.left, box.right);
  };
  struct Step {
    const char* name;
    std::vector<KLineEntity> candles;
    bool keepsExact;  // the exact list's index is the one of the step before
  };
  const std::vector<Step> steps{
      {"first", candleRun(5), false},
      {"appended", candleRun(7), true},
      {"stepBack", candleRun(6), true},
      {"jumpForward", candleRun(12), true},
      {"replaced", test::candlesAt({500, 1500, 2000, 3000, 4000, 5000}), false},
      {"repeatedTimes", test::candlesAt({1000, 2000, 2000, 3000, 4000, 5000}), false},
      {"repeatedTimesAppended", test::candlesAt({1000, 2000, 2000, 3000, 4000, 5000, 6000}), false},
      {"again", candleRun(12), false},
      {"movedCandle", test::candlesAt({1000, 2000, 3500, 4000, 5000, 6000, 7000}), false},
  };
  std::shared_ptr<const JovVisualIndexedList<JovVisualValuePoint>> exactBefore;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    JovVisualController fresh;
    for (const auto& [name, list] : lists) {
      SCOPED_TRACE(name);
      const auto kept = controller.visibleIndexedItems(list, step.candles, 0, 20);
      EXPECT_EQ(placed(kept), placed(fresh.visibleIndexedItems(list, step.candles, 0, 20)));
      if (std::string(name) == "exact") {
        EXPECT_EQ(kept.list == exactBefore, step.keepsExact);
        exactBefore = kept.list;
      }
    }
    for (const auto* boxes : {&exactBoxes, &farBoxes}) {
      EXPECT_EQ(controller.resolvedSpans(*boxes, step.candles, anchorsOf),
                fresh.resolvedSpans(*boxes, step.candles, anchorsOf));
    }
  }
}

// An index whose anchors each named their candle is kept without a look at
// its items while each new candle list has the open times of the one it
// was last checked against up to past its last item. An index not asked
// for while the candles moved under it, or with items past the shared
// times, is checked again. Each answer equals one built afresh.
TEST_F(JovVisualControllerTest, IndexesKeptBySharedOpenTimesFollowEveryCandleList) {
  using Points = JovVisualList<JovVisualValuePoint>;
  const Points early{{JovVisualAnchor::atTime(2000), 1.0}, {JovVisualAnchor::atTime(3000), 2.0}};
  const Points late{{JovVisualAnchor::atTime(3000), 1.0},
                    {JovVisualAnchor::atTime(6000, JovVisualAnchorSnap::exact), 2.0}};
  const Points first{{JovVisualAnchor::atTime(1000), 1.0}};
  const std::vector<std::pair<const char*, const Points*>> lists{{"early", &early}, {"late", &late}, {"first", &first}};
  struct Step {
    const char* name;
    std::vector<KLineEntity> candles;
    std::vector<const char*> asked;
    std::vector<const char*> kept;  // the index of the step before serves
  };
  const std::vector<qint64> moved{1000, 2000, 3000, 4000, 5000, 7000, 8000, 9000};
  std::vector<qint64> inserted = moved;
  inserted.insert(inserted.begin() + 2, 2500);
  std::vector<qint64> grown = inserted;
  grown.push_back(10000);
  const std::vector<Step> steps{
      {"start", candleRun(7), {"early", "late", "first"}, {}},
      {"appended", candleRun(8), {"early", "late", "first"}, {"early", "late", "first"}},
      {"lateCandleMoved", test::candlesAt(moved), {"early", "late", "first"}, {"early", "first"}},
      {"insertedWhileOnlyFirstIsAsked", test::candlesAt(inserted), {"first"}, {"first"}},
      {"appendedAgain", test::candlesAt(grown), {"early", "late", "first"}, {"first"}},
  };
  std::map<std::string, std::shared_ptr<const JovVisualIndexedList<JovVisualValuePoint>>> before;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    JovVisualController fresh;
    for (const auto& [name, list] : lists) {
      if (std::find(step.asked.begin(), step.asked.end(), std::string(name)) == step.asked.end()) continue;
      SCOPED_TRACE(name);
      const auto kept = controller.visibleIndexedItems(*list, step.candles, 0, 20);
      EXPECT_EQ(placed(kept), placed(fresh.visibleIndexedItems(*list, step.candles, 0, 20)));
      const bool keeps = std::find(step.kept.begin(), step.kept.end(), std::string(name)) != step.kept.end();
      EXPECT_EQ(kept.list == before[name], keeps);
      before[name] = kept.list;
    }
  }
}

// A list whose scene names a run of an earlier list takes that run's
// places where they hold for its candles: through a step back that takes
// the earlier list's last items off with their candles, a candle put in
// under the run, the same run once more, items put in before the run and
// items taken off after it, for a list in time order (its run's places lie
// together) and for one that is not. Each answer equals one built afresh.
TEST_F(JovVisualControllerTest, InheritedRunsEqualIndexesBuiltAfresh) {
  using Point = JovVisualValuePoint;
  std::vector<Point> inTime;
  for (qint64 t = 1000; t <= 9000; t += 1000) inTime.push_back({JovVisualAnchor::atTime(t), double(t)});
  std::vector<Point> swapped = inTime;
  std::swap(swapped[3], swapped[4]);
  std::swap(swapped[5], swapped[7]);
  for (const auto& ordered : {std::pair{"inTime", inTime}, std::pair{"swapped", swapped}}) {
    SCOPED_TRACE(ordered.first);
    const std::vector<Point>& all = ordered.second;
    JovVisualController chart;  // a new one for each order
    const auto listOf = [&](size_t from, size_t to) {
      return JovVisualList<Point>(std::vector<Point>(all.begin() + qsizetype(from), all.begin() + qsizetype(to)));
    };
    struct Step {
      const char* name;
      size_t from, to;  // of `all`; each list's run is what it shares with the one before
      std::vector<KLineEntity> candles;
    };
    const std::vector<Step> steps{
        {"start", 0, 8, candleRun(8)},
        {"stepBack", 0, 6, candleRun(6)},
        {"on", 1, 8, candleRun(8)},
        {"candlePutInUnderTheRun", 2, 8, test::candlesAt({1000, 2000, 2500, 3000, 4000, 5000, 6000, 7000, 8000})},
        {"sameRunAgain", 2, 9, test::candlesAt({1000, 2000, 2500, 3000, 4000, 5000, 6000, 7000, 8000, 9000})},
        {"itemsBeforeTheRun", 0, 9, test::candlesAt({1000, 2000, 2500, 3000, 4000, 5000, 6000, 7000, 8000, 9000})},
        {"onAgain", 1, 9, test::candlesAt({1000, 2000, 2500, 3000, 4000, 5000, 6000, 7000, 8000, 9000})},
        {"trimmedAtTheEnd", 1, 7, test::candlesAt({1000, 2000, 2500, 3000, 4000, 5000, 6000, 7000, 8000, 9000})},
    };
    JovVisualList<Point> shown;
    size_t shownFrom = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      JovVisualList<Point> list = listOf(step.from, step.to);
      auto scene = std::make_shared<JovVisualScene>(*sceneOf({node("p", JovVisualPlotNode{.points = list})}));
      if (shown.identity()) {
        const size_t from = std::max(step.from, shownFrom);
        const size_t to = std::min(step.to, shownFrom + shown.size());
        scene->origins.push_back({list.identity(), shown.storage(), from - step.from, from - shownFrom, to - from});
      }
      chart.setScene(scene);
      JovVisualController fresh;
      EXPECT_EQ(placed(chart.visibleIndexedItems(list, step.candles, 0, 20)),
                placed(fresh.visibleIndexedItems(list, step.candles, 0, 20)));
      shown = list;
      shownFrom = step.from;
    }
  }
}

std::optional<JovPriceBounds> bounds(double max, double min) { return JovPriceBounds{max, min}; }

// Boxes and lines resolve their anchors once per list and candle list: the
// bounds follow candles that grow under time anchors, and a scene that
// drops the lists drops what was resolved.
TEST_F(JovVisualControllerTest, ResolvedSpansFollowTheCandlesOfTimeAnchors) {
  const auto late = [](qint64 from, qint64 to) {
    return std::pair(JovVisualAnchor::atTime(from), JovVisualAnchor::atTime(to));
  };
  const auto [boxFrom, boxTo] = late(5000, 6000);
  const auto [lineFrom, lineTo] = late(4500, 9000);
  const JovVisualNodePtr boxes = node(
      "boxes", JovVisualBoxNode{.boxes = {{.left = boxFrom, .right = boxTo, .top = 300.0, .bottom = 290.0}}});
  const JovVisualNodePtr lines = node(
      "lines", JovVisualLineNode{.lines = {{.start = lineFrom, .end = lineTo, .startValue = 50.0, .endValue = 60.0}}});
  controller.setScene(sceneOf({boxes, lines}));
  std::vector<KLineEntity> candles = candleRun(3);  // both lists past the last candle: on it, the line flat
  EXPECT_EQ(controller.priceBoundsForVisibleRange(candles, 0, 3), bounds(300.0, 60.0));
  candles = candleRun(8);  // now the box covers candles 4 and 5, the line 3 (4500 ties to 4000) to 7
  EXPECT_EQ(controller.priceBoundsForVisibleRange(candles, 0, 3), std::nullopt);
  EXPECT_EQ(controller.priceBoundsForVisibleRange(candles, 0, 4), bounds(50.0, 50.0));
  EXPECT_EQ(controller.priceBoundsForVisibleRange(candles, 0, 5), bounds(300.0, 50.0));
  candles.resize(3);  // the same storage, shorter again
  EXPECT_EQ(controller.priceBoundsForVisibleRange(candles, 0, 3), bounds(300.0, 60.0));
  controller.setScene(sceneOf({boxes}));
  EXPECT_EQ(controller.priceBoundsForVisibleRange(candles, 0, 3), bounds(300.0, 290.0));
}


TEST_F(JovVisualControllerTest, BoundsMeasureWhatTheVisibleCandlesShow) {
  const auto candles = candleRun(10);
  const auto at = [](qint64 i) { return JovVisualAnchor::atIndex(i); };
  const auto rising = [] {
    std::vector<std::pair<qint64, double>> points;
    for (int i = 0; i < 10; ++i) points.emplace_back(i, 100.0 + i);
    return plotAt(points);
  }();
  const auto segment = [&](qint64 i1, double v1, qint64 i2, double v2, bool affects = true) {
    return JovVisualLineNode{.lines = {{.start = at(i1), .end = at(i2), .startValue = v1, .endValue = v2}},
                             .affectsBounds = affects};
  };
  const auto level = [](JovVisualLevelLine line) { return JovVisualLevelNode{.levels = {line}}; };
  const auto box = [&](qint64 l, qint64 r) {
    return JovVisualBoxNode{.boxes = {{.left = at(l), .right = at(r), .top = 200.0, .bottom = 190.0}}};
  };
  struct Case {
    const char* what;
    JovVisualNodePtr node;
    qint64 start;
    qint64 end;
    std::optional<JovPriceBounds> expected;
  };
  const Case cases[] = {
      {"plot over the window", node("n", rising), 3, 6, bounds(105, 103)},
      {"plot from below 0", node("n", rising), -5, 2, bounds(101, 100)},
      {"plot past the candles", node("n", rising), 20, 30, std::nullopt},
      {"plot on another pane", node("n", rising, onPane(JovVisualPaneTarget::volume())), 0, 10, std::nullopt},
      {"hidden plot", node("n", rising, kHidden), 0, 10, std::nullopt},
      {"line cut at the visible ends", node("n", segment(2, 50, 6, 90)), 4, 10, bounds(90, 70)},
      {"line with reversed anchors", node("n", segment(6, 90, 2, 50)), 0, 5, bounds(70, 50)},
      {"line on one candle", node("n", segment(3, 10, 3, 20)), 0, 10, bounds(20, 20)},
      {"line outside the window", node("n", segment(2, 50, 6, 90)), 7, 10, std::nullopt},
      {"line that does not widen", node("n", segment(2, 50, 6, 90, false)), 0, 10, std::nullopt},
      {"line across a window far inside it", node("n", segment(-1000, 0, 1000, 2000)), 4, 6, bounds(1005, 1004)},
      {"box meeting the window", node("n", box(8, 9)), 0, 9, bounds(200, 190)},
      {"box after the window", node("n", box(8, 9)), 0, 8, std::nullopt},
      {"level inside its span", node("n", level({.value = 300, .start = at(0), .end = at(1)})), 1, 5, bounds(300, 300)},
      {"level before the window", node("n", level({.value = 300, .start = at(0), .end = at(1)})), 2, 5, std::nullopt},
      {"level without end runs to the window's last candle", node("n", level({.value = 300, .start = at(5)})), 0, 3,
       bounds(300, 300)},
      {"full-width level anchored far away",
       node("n", level({.value = 10, .start = at(5000), .end = at(6000), .fullWidth = true})), 0, 3, bounds(10, 10)},
      {"level that does not widen", node("n", level({.value = 10, .fullWidth = true, .affectsBounds = false})), 0, 3,
       std::nullopt},
      {"fill that does not widen", node("n", JovVisualFillNode{.points = {{at(1), 5, 4}}, .affectsBounds = false}), 0,
       3, std::nullopt},
      {"fill", node("n", JovVisualFillNode{.points = {{at(1), 5, 4}}}), 0, 3, bounds(5, 4)},
      {"text shapes do not widen by default",
       node("n", JovVisualTextShapeNode{.items = {{.anchor = at(1), .value = 7}}}), 0, 3, std::nullopt},
      {"text shape that widens",
       node("n", JovVisualTextShapeNode{.items = {{.anchor = at(1), .value = 7}}, .affectsBounds = true}), 0, 3,
       bounds(7, 7)},
  };
  for (const Case& c : cases) {
    controller.setScene(sceneOf({c.node}));
    EXPECT_EQ(controller.priceBoundsForVisibleRange(candles, c.start, c.end), c.expected) << c.what;
  }

  controller.setScene(
      sceneOf({node("a", rising), node("b", segment(0, 0, 9, 500), onPane(JovVisualPaneTarget::main()))}));
  EXPECT_EQ(controller.priceBoundsForVisibleRange(candles, 0, 10), bounds(500, 0));
  EXPECT_EQ(controller.boundsForVisibleRange(candles, 0, 10, JovVisualPaneTarget::indicator(0)), std::nullopt);
}

TEST_F(JovVisualControllerTest, AuxiliaryBoundsPadWhatDoesNotWidenThePane) {
  const auto candles = candleRun(5);
  const auto at = [](qint64 i) { return JovVisualAnchor::atIndex(i); };
  const auto flatLevel = [](double value) {
    return JovVisualLevelNode{.levels = {{.value = value, .fullWidth = true, .affectsBounds = false}}};
  };
  struct Case {
    const char* what;
    JovVisualNodeBody body;
    std::optional<JovPriceBounds> expected;
  };
  const Case cases[] = {
      {"fill band", JovVisualFillNode{.points = {{at(1), 110, 90}}, .affectsBounds = false}, bounds(111.6, 88.4)},
      {"flat at 100", flatLevel(100.0), bounds(108.0, 92.0)},
      {"flat at 0.5", flatLevel(0.5), bounds(1.5, -0.5)},
      {"flat at -200", flatLevel(-200.0), bounds(-184.0, -216.0)},
      {"box",
       JovVisualBoxNode{.boxes = {{.left = at(0), .right = at(1), .top = 20, .bottom = 10}}, .affectsBounds = false},
       bounds(20.8, 9.2)},
      {"plots never count", plotAt({{1, 100.0}}), std::nullopt},
      {"widening fill is left to the pane", JovVisualFillNode{.points = {{at(1), 110, 90}}}, std::nullopt},
  };
  for (const Case& c : cases) {
    controller.setScene(sceneOf({node("n", c.body)}));
    const auto got = controller.auxiliaryBoundsForPane(candles, 0, 5, JovVisualPaneTarget::main());
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
    if (!got) continue;
    EXPECT_NEAR(got->max, c.expected->max, 1e-9) << c.what;
    EXPECT_NEAR(got->min, c.expected->min, 1e-9) << c.what;
  }
}

TEST_F(JovVisualControllerTest, MainBarStylesLayerLaterNodesAndPointsOver) {
  const auto candles = candleRun(10);
  const auto bars = [](std::vector<std::pair<qint64, JovVisualBarStyle>> points) {
    std::vector<JovVisualBarColorPoint> out;
    for (const auto& [i, style] : points) out.push_back({JovVisualAnchor::atIndex(i), style});
    return JovVisualBarColorNode{.points = std::move(out)};
  };
  const JovVisualBarStyle body{.bodyColor = 0xFF0000FF};
  const JovVisualBarStyle wick{.wickColor = 0xFF00FF00};
  const JovVisualBarStyle red{.bodyColor = 0xFFFF0000};
  controller.setScene(scene({
      layer("late", {node("second", bars({{7, wick}, {3, red}, {3, wick}}))}, 1),
      layer("early", {node("first", bars({{7, body}, {3, body}, {12, body}})),
                      node("pane", bars({{5, body}}), onPane(JovVisualPaneTarget::indicator(0))),
                      node("hidden", bars({{6, body}}), kHidden)}),
  }));
  const std::map<qint64, JovVisualBarStyle> expected{
      {3, {.bodyColor = 0xFFFF0000, .wickColor = 0xFF00FF00}},
      {7, {.bodyColor = 0xFF0000FF, .wickColor = 0xFF00FF00}},
  };
  EXPECT_EQ(controller.buildMainBarStyleMap(candles, 0, 10), expected);
  EXPECT_EQ(controller.buildMainBarStyleMap(candles, 4, 7), (std::map<qint64, JovVisualBarStyle>{}));
}

}  // namespace
}  // namespace kw
