#include "pages/window/backtest/playback/playback_scene_filter.h"

#include "foundation/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace kw {
namespace {

using namespace playback_scene;

Value indexAnchor(const Value& value) { return Value::object({{"type", "index"}, {"value", value}}); }
Value timeAnchor(const Value& value) { return Value::object({{"value", value}}); }

Value points(qint64 from, qint64 to) {
  ValueList items;
  for (qint64 bar = from; bar <= to; ++bar)
    items.push_back(Value::object({{"anchor", indexAnchor(bar)}, {"value", double(bar)}}));
  return Value(std::move(items));
}

Value node(const QString& kind, const QString& key, Value items) {
  return Value::object({{"id", "n"}, {"kind", kind}, {key, std::move(items)}});
}

Value sceneOf(std::initializer_list<Value> nodes) {
  ValueList list(nodes);
  return Value::object(
      {{"version", 1}, {"layers", ValueList{Value::object({{"id", "main"}, {"nodes", Value(std::move(list))}})}}});
}

const Value& firstNode(const Value& scene) { return scene.get("layers").asList()[0].get("nodes").asList()[0]; }

std::vector<qint64> anchorValues(const Value& items) {
  std::vector<qint64> out;
  for (const Value& item : items.asList()) out.push_back(item.get("anchor").get("value").toInt());
  return out;
}

const StrategyRunChartPolicy kBacktest = StrategyRunChartPolicy::backtest();
const StrategyRunChartPolicy kDebug = StrategyRunChartPolicy::debug();

TEST(PlaybackSceneFilter, CursorTestReadsTheFirstAnchorKeyAndItsType) {
  struct Case {
    const char* name;
    Value item;
    bool visible;
  };
  const qint64 cursor = 100, time = 5000;
  const Case cases[] = {
      {"left reached", Value::object({{"left", indexAnchor(90)}, {"right", indexAnchor(120)}}), true},
      {"left ahead", Value::object({{"left", indexAnchor(120)}}), false},
      {"anchor wins over left", Value::object({{"anchor", indexAnchor(120)}, {"left", indexAnchor(10)}}), false},
      {"null anchor key", Value::object({{"anchor", Value()}, {"left", indexAnchor(120)}}), true},
      {"start when no left", Value::object({{"start", indexAnchor(101)}}), false},
      {"no anchor keys", Value::object({{"value", 1}}), true},
      {"fillPane true", Value::object({{"fillPane", true}, {"left", indexAnchor(500)}}), true},
      {"fillPane text 1", Value::object({{"fillPane", " 1 "}, {"left", indexAnchor(500)}}), true},
      {"fillPane 0", Value::object({{"fillPane", 0}, {"left", indexAnchor(500)}}), false},
      {"index type in capitals", Value::object({{"anchor", Value::object({{"type", " INDEX "}, {"value", "100"}})}}),
       true},
      {"time anchor reached", Value::object({{"anchor", timeAnchor(5000)}}), true},
      {"time anchor ahead", Value::object({{"anchor", timeAnchor(5001)}}), false},
      {"real value cut", Value::object({{"anchor", indexAnchor(100.9)}}), true},
      {"unreadable value", Value::object({{"anchor", indexAnchor("soon")}}), true},
      {"negative value", Value::object({{"anchor", indexAnchor(-5)}}), true},
      {"anchor not a map", Value::object({{"anchor", 900}}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(isItemVisibleAt(c.item, cursor, time), c.visible) << c.name;
}

TEST(PlaybackSceneFilter, WindowTestReadsTheLatestAnchor) {
  struct Case {
    const char* name;
    Value item;
    bool overlaps;
  };
  const VisualWindow window{50, 3000};
  const Case cases[] = {
      {"right after start", Value::object({{"left", indexAnchor(10)}, {"right", indexAnchor(60)}}), true},
      {"end before start", Value::object({{"end", indexAnchor(49)}, {"right", indexAnchor(60)}}), false},
      {"null end skipped", Value::object({{"end", Value()}, {"start", indexAnchor(50)}}), true},
      {"left only, before", Value::object({{"left", indexAnchor(10)}}), false},
      {"time anchor before", Value::object({{"anchor", timeAnchor(2999)}}), false},
      {"time anchor at start", Value::object({{"anchor", timeAnchor(3000)}}), true},
      {"fillPane", Value::object({{"fillPane", "TRUE"}, {"end", indexAnchor(0)}}), true},
      {"none", Value::object({{"value", 3}}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(doesItemOverlapWindow(c.item, window), c.overlaps) << c.name;
}

TEST(PlaybackSceneFilter, SizesFollowThePolicy) {
  // History bars: closed, before layout, and from the candles a viewport holds.
  EXPECT_EQ(historyBars(kBacktest, true, 800.0, 8), 160);
  EXPECT_EQ(historyBars(kBacktest, false, std::nullopt, 8), 480);
  EXPECT_EQ(historyBars(kBacktest, false, 0.0, 8), 480);
  EXPECT_EQ(historyBars(kBacktest, false, 800.0, 8), 400);
  EXPECT_EQ(historyBars(kBacktest, false, 100.0, 8), 160);  // at least 24 candles, at least 160 bars
  EXPECT_EQ(historyBars(kBacktest, false, 800.0, 0), 900);  // a zero width counts as 1
  EXPECT_EQ(historyBars(kDebug, true, 800.0, 8), 600);
  EXPECT_EQ(historyBars(kDebug, false, std::nullopt, 8), 1200);
  EXPECT_EQ(historyBars(kDebug, false, 800.0, 8), 1000);
  EXPECT_EQ(historyBars(kDebug, false, 8000.0, 2), 3600);

  struct Case {
    const char* kind;
    const char* key;
    int backtest;
    int debug;
  };
  const Case cases[] = {
      {"plot", "points", 482, 482},   {"fill", "points", 482, 482},    {"barColor", "points", 482, 482},
      {"textShape", "items", 120, 160}, {"line", "lines", 240, 240},    {"box", "boxes", 240, 240},
      {"background", "spans", 240, 240}, {"level", "levels", 48, 64},  {"custom", "items", 482, 482},
      {"line.box", "boxes", 482, 482},   {"box", "levels", 482, 482},  {"", "lines", 482, 482},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(itemLimit(kBacktest.itemLimits, 480, c.kind, c.key), c.backtest) << c.kind;
    EXPECT_EQ(itemLimit(kDebug.itemLimits, 480, c.kind, c.key), c.debug) << c.kind;
  }
  EXPECT_EQ(itemLimit(kBacktest.itemLimits, 40, "textShape", "items"), 48);
  EXPECT_EQ(itemLimit(kDebug.itemLimits, 40, "box", "boxes"), 80);
}

TEST(PlaybackSceneFilter, VisualWindowStartsHistoryBarsBeforeTheCursor) {
  std::vector<KLineEntity> candles(300);
  for (size_t k = 0; k < candles.size(); ++k) candles[k].timestamp = 1000 + qint64(k);
  EXPECT_EQ(visualWindow(-1, 50, {}, 0), (VisualWindow{0, 0}));
  EXPECT_EQ(visualWindow(120, 50, {}, 0), (VisualWindow{70, 0}));
  EXPECT_EQ(visualWindow(90, 50, candles, 100), (VisualWindow{40, 0}));  // before the first candle
  EXPECT_EQ(visualWindow(250, 50, candles, 100), (VisualWindow{200, 1100}));
  EXPECT_EQ(visualWindow(120, 50, candles, 100), (VisualWindow{100, 1000}));
  EXPECT_EQ(visualWindow(900, 50, candles, 100), (VisualWindow{349, 1249}));  // clamped to the last candle
}

TEST(PlaybackSceneFilter, PlotIsCutAtTheCursorAndKeepsItsOrder) {
  const Value scene = sceneOf({node("plot", "points", points(0, 500))});
  const Cursor cursor{100, 0, 480, VisualWindow{0, 0}};
  const Value filtered = filterScene(scene, cursor, kBacktest);
  const std::vector<qint64> kept = anchorValues(firstNode(filtered).get("points"));
  ASSERT_EQ(kept.size(), 101u);
  EXPECT_EQ(kept.front(), 0);
  EXPECT_EQ(kept.back(), 100);
  EXPECT_EQ(filtered.get("version"), Value(1));
  EXPECT_EQ(firstNode(filtered).get("id"), Value("n"));
  EXPECT_EQ(filtered.get("layers").asList()[0].get("id"), Value("main"));
}

// Exactly the eight item lists of a node are cut at the cursor; a member
// whose name only comes near one is kept as it stands.
TEST(PlaybackSceneFilter, OnlyTheItemListsAreCut) {
  const Cursor cursor{10, 0, 480, VisualWindow{0, 0}};
  for (const char* key : {"spans", "points", "levels", "lines", "boxes", "bars", "rows", "items"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(firstNode(filterScene(sceneOf({node("plot", key, points(0, 50))}), cursor, kBacktest)).get(key).size(),
              11);
  }
  for (const char* key : {"span", "point", "levels2", "line", "boxes_", "bar", "Rows", "item", "sizes", "lists"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(firstNode(filterScene(sceneOf({node("plot", key, points(0, 50))}), cursor, kBacktest)).get(key).size(),
              51);
  }
}

TEST(PlaybackSceneFilter, CapsKeepTheNewestItemsOfBothPolicies) {
  const Value scene = sceneOf({node("textShape", "items", points(0, 999))});
  const Cursor cursor{2000, 0, 480, VisualWindow{0, 0}};
  for (const StrategyRunChartPolicy* policy : {&kBacktest, &kDebug}) {
    const std::vector<qint64> kept = anchorValues(firstNode(filterScene(scene, cursor, *policy)).get("items"));
    const size_t cap = policy == &kBacktest ? 120 : 160;
    ASSERT_EQ(kept.size(), cap);
    EXPECT_EQ(kept.front(), 1000 - qint64(cap));
    EXPECT_EQ(kept.back(), 999);
  }
}

TEST(PlaybackSceneFilter, TablesAreNeverCutAndOddElementsAreDropped) {
  ValueList rows;
  for (int r = 0; r < 600; ++r) rows.push_back(Value::object({{"left", indexAnchor(5000)}}));
  ValueList mixed{Value(3), Value::object({{"anchor", indexAnchor(1)}}), Value("x")};
  Value scene = sceneOf({node("table", "rows", Value(std::move(rows))), node("line", "lines", Value(std::move(mixed))),
                         node("box", "boxes", Value())});
  scene.member("layers").mutableList().push_back(Value(7));  // not a layer
  const Value filtered = filterScene(scene, Cursor{10, 0, 480, VisualWindow{0, 0}}, kBacktest);
  const ValueList& layers = filtered.get("layers").asList();
  ASSERT_EQ(layers.size(), 1u);
  const ValueList& nodes = layers[0].get("nodes").asList();
  EXPECT_EQ(nodes[0].get("rows").size(), 600);
  EXPECT_EQ(nodes[1].get("lines").size(), 1);
  EXPECT_TRUE(nodes[2].get("boxes").isList());
  EXPECT_EQ(nodes[2].get("boxes").size(), 0);
  // A scene without layers gives an empty list of them.
  EXPECT_EQ(filterScene(Value::object({{"v", 2}}), Cursor{}, kBacktest).get("layers"), Value::list());
}

TEST(PlaybackSceneFilter, ContainersOfTheWrongKindAreTypeErrors) {
  const Value bad[] = {
      Value::object({{"layers", "x"}}),
      Value::object({{"layers", ValueList{Value::object({{"nodes", 4}})}}}),
      sceneOf({node("plot", "points", Value::object({}))}),
  };
  for (const Value& scene : bad) EXPECT_THROW(filterScene(scene, Cursor{}, kBacktest), Error);
}

// A node the chart hides keeps its keys but none of its items, read as the
// scene builder reads "visible"; its lists must still be lists.
TEST(PlaybackSceneFilter, HiddenNodesKeepNoItems) {
  struct Case {
    Value visible;
    bool hidden;
  };
  const Case cases[] = {{Value(false), true},  {Value(0), true},      {Value(0.0), true},  {Value(" False "), true},
                        {Value("0"), true},    {Value(true), false},  {Value(2), false},   {Value("no"), false},
                        {Value(), false},      {Value::list(), false}};
  const Cursor cursor{100, 0, 480, VisualWindow{0, 0}};
  SceneCutCache cache;
  for (const Case& c : cases) {
    Value plot = node("plot", "points", points(0, 20));
    plot.insert("visible", c.visible);
    const Value scene = sceneOf({plot});
    const Value filtered = filterScene(scene, cursor, kBacktest);
    EXPECT_EQ(firstNode(filtered).get("points").size(), c.hidden ? 0 : 21) << c.visible.debugString().toStdString();
    EXPECT_EQ(firstNode(filtered).get("visible"), c.visible);
    const CutScene cut = cutScene(scene, cursor, kBacktest, cache);
    EXPECT_EQ(cut.scene, filtered);
    EXPECT_EQ(cut.signature, signature(filtered.get("layers")));
  }
  Value bad = node("plot", "points", Value::object({}));
  bad.insert("visible", false);
  EXPECT_THROW(filterScene(sceneOf({bad}), cursor, kBacktest), Error);
}

TEST(PlaybackSceneFilter, DeepCopiesStayIndependentAndSharedCopiesShare) {
  Value scene = sceneOf({node("plot", "points", points(0, 3))});
  const Cursor cursor{10, 0, 480, VisualWindow{0, 0}};
  const Value deep = filterScene(scene, cursor, kBacktest);
  const Value shared = filterScene(scene, cursor, kDebug);
  EXPECT_TRUE(firstNode(shared).get("points").asList()[0].sameRef(firstNode(scene).get("points").asList()[0]));

  Value& item = scene.member("layers").element(0).member("nodes").element(0).member("points").element(0);
  item.insert("value", 99.0);
  item.member("anchor").insert("value", 500);
  EXPECT_EQ(firstNode(deep).get("points").asList()[0].get("value"), Value(0.0));
  EXPECT_EQ(firstNode(deep).get("points").asList()[0].get("anchor").get("value"), Value(0));
}

TEST(PlaybackSceneFilter, SignatureTellsScenesApart) {
  const Value a = Value::object({{"x", 1}, {"y", ValueList{Value(0.0), Value("t"), Value(true)}}});
  const Value sameReordered = Value::object({{"y", ValueList{Value(-0.0), Value("t"), Value(true)}}, {"x", 1}});
  EXPECT_EQ(signature(a), signature(sameReordered));
  EXPECT_EQ(signature(Value(std::nan(""))), signature(Value(-std::nan(""))));
  const Value others[] = {
      Value::object({{"x", 2}, {"y", ValueList{Value(0.0), Value("t"), Value(true)}}}),
      Value::object({{"x", 1}, {"y", ValueList{Value(0.0), Value("t"), Value(false)}}}),
      Value::object({{"x", 1}, {"y", ValueList{Value(0.0), Value("t")}}}),
      Value::object({{"z", 1}, {"y", ValueList{Value(0.0), Value("t"), Value(true)}}}),
      Value::object({{"x", 1}, {"y", ValueList{Value("t"), Value(0.0), Value(true)}}}),
  };
  for (const Value& other : others) EXPECT_NE(signature(a), signature(other)) << other.debugString().toStdString();
}

// The cached walk gives the plain filter's scene and the signature of its
// layers, on the first cut and on later ones over the same and changed maps.
TEST(PlaybackSceneFilter, CachedCutMatchesTheFilterAndSeesChangedItems) {
  Value scene = sceneOf({node("plot", "points", points(0, 300)), node("textShape", "items", points(0, 999)),
                         node("table", "rows", points(0, 3)), node("line", "lines", Value())});
  scene.member("layers").mutableList().push_back(Value::object({{"id", "empty"}}));
  SceneCutCache cache;
  const auto expectSame = [&](const Cursor& cursor) {
    for (const StrategyRunChartPolicy* policy : {&kBacktest, &kDebug}) {
      const Value filtered = filterScene(scene, cursor, *policy);
      const CutScene cut = cutScene(scene, cursor, *policy, cache);
      EXPECT_EQ(cut.scene, filtered);
      EXPECT_EQ(cut.signature, signature(filtered.get("layers")));
    }
  };
  for (const qint64 bar : {100, 250, 100, 2000}) expectSame(Cursor{bar, 0, 480, VisualWindow{bar - 40, 0}});
  EXPECT_GT(cache.size(), 0u);

  // Later cuts of a list stop where every earlier item is out of the window:
  // not before an item that fills its pane or one of another anchor type.
  ValueList timed;
  for (qint64 bar = 0; bar <= 300; ++bar) timed.push_back(Value::object({{"anchor", timeAnchor(bar)}, {"value", 1}}));
  Value boxes = points(0, 300);
  boxes.element(0).insert("fillPane", true);
  Value mixed = points(0, 300);
  mixed.element(3).insert("anchor", timeAnchor(3));
  Value more = sceneOf({node("plot", "points", Value(std::move(timed))), node("box", "boxes", boxes),
                        node("fill", "points", mixed)});
  std::swap(scene, more);
  for (const qint64 bar : {100, 250, 100, 280, 90}) expectSame(Cursor{bar, bar, 480, VisualWindow{bar - 40, bar - 40}});
  std::swap(scene, more);

  // A write into an item the cache holds reaches the scene as a new map.
  const Cursor cursor{100, 0, 480, VisualWindow{0, 0}};
  const quint64 before = cutScene(scene, cursor, kBacktest, cache).signature;
  Value& item = scene.member("layers").element(0).member("nodes").element(0).member("points").element(50);
  item.member("anchor").insert("value", 200);  // now past the cursor
  const CutScene after = cutScene(scene, cursor, kBacktest, cache);
  EXPECT_NE(after.signature, before);
  EXPECT_EQ(firstNode(after.scene).get("points").size(), 100);
  expectSame(cursor);

  // A node cut as before is handed on as the same map.
  const CutScene again = cutScene(scene, cursor, kBacktest, cache);
  EXPECT_TRUE(firstNode(again.scene).sameRef(firstNode(after.scene)));

  // A scene without layers, and one of the wrong kind.
  EXPECT_EQ(cutScene(Value::object({{"v", 2}}), cursor, kBacktest, cache).scene.get("layers"), Value::list());
  EXPECT_THROW(cutScene(Value::object({{"layers", "x"}}), cursor, kBacktest, cache), Error);
}

// Short lists of every sort: index and time anchors mixed, items with no
// anchor or filling their pane, one that is no map, a list in anchor order.
Value shortListsScene() {
  const auto item = [](Value anchor, Value end = Value()) {
    Value map = Value::object({{"anchor", std::move(anchor)}, {"value", 1}});
    if (!end.isNull()) map.insert("end", std::move(end));
    return map;
  };
  ValueList shapes{item(indexAnchor(10)), item(indexAnchor(20)), item(timeAnchor(1500)), Value(7),
                   item(indexAnchor(30), indexAnchor(40)), item(Value()), item(indexAnchor(35))};
  ValueList lines{item(timeAnchor(1000), timeAnchor(1200)), item(timeAnchor(2000), timeAnchor(2600)),
                  Value::object({{"start", indexAnchor(5)}, {"end", indexAnchor(8)}, {"fillPane", true}}),
                  Value::object({{"start", timeAnchor(3000)}, {"end", timeAnchor(3100)}})};
  ValueList boxes;  // in anchor order: each box starts and ends no earlier than the one before
  for (const auto& [left, right] : {std::pair(0, 5), std::pair(3, 12), std::pair(8, 20), std::pair(15, 25)}) {
    boxes.push_back(Value::object({{"left", indexAnchor(left)}, {"right", indexAnchor(right)}}));
  }
  return sceneOf({node("textShape", "items", Value(std::move(shapes))), node("line", "lines", Value(std::move(lines))),
                  node("plot", "points", points(0, 29)), node("box", "boxes", Value(std::move(boxes)))});
}

// Lists cut again are learnt whole; later cuts reuse the last cut while the
// cursor falls in the same places among their anchors, and lists in anchor
// order keep one run. Each step moves one of the figures that decide what
// is kept, alone, across an anchor or not.
TEST(PlaybackSceneFilter, CachedCutOfShortListsFollowsEveryCursorFigure) {
  const Value scene = shortListsScene();
  struct Step {
    qint64 bar, time, windowBar, windowTime;
    int historyBars;
  };
  const Step steps[] = {
      {30, 1600, 0, 0, 480},      {31, 1600, 0, 0, 480},        // no anchor crossed
      {35, 1600, 0, 0, 480},      {35, 2100, 0, 0, 480},        // bar, then time reaches an item
      {35, 2100, 15, 0, 480},     {35, 2100, 15, 1300, 480},    // window index, then window time passes one
      {35, 2100, 15, 1300, 10},   {35, 2100, 15, 1300, 480},    // a cap under the plot's points, then back
      {29, 3050, 0, 0, 480},      {29, 3050, 0, 0, 10},         // every point, then the newest 12
      {9, 900, 0, 0, 480},        {59, 3050, 50, 3000, 480},    // back and far ahead
      {-1, 0, 0, 0, 480},         {59, 3050, 0, 0, 480}};
  SceneCutCache cache;
  for (const StrategyRunChartPolicy* policy : {&kBacktest, &kDebug}) {
    for (const Step& step : steps) {
      const Cursor cursor{step.bar, step.time, step.historyBars, VisualWindow{step.windowBar, step.windowTime}};
      const Value filtered = filterScene(scene, cursor, *policy);
      const CutScene cut = cutScene(scene, cursor, *policy, cache);
      EXPECT_EQ(cut.scene, filtered) << step.bar << " " << step.time << " " << step.historyBars;
      EXPECT_EQ(cut.signature, signature(filtered.get("layers"))) << step.bar;
    }
  }
}

// A node cut as last time while the cursor stays among the same anchors of
// each of its lists: every figure walked up and back down on its own, one
// bar or 50 ms at a time, lands on each anchor, just before and just after.
TEST(PlaybackSceneFilter, CachedCutFollowsEachFigureOneStepAtATime) {
  const Value scene = shortListsScene();
  SceneCutCache cache;
  Cursor cursor{30, 1600, 480, VisualWindow{0, 0}};
  const auto expectSame = [&] {
    const Value filtered = filterScene(scene, cursor, kBacktest);
    const CutScene cut = cutScene(scene, cursor, kBacktest, cache);
    EXPECT_EQ(cut.scene, filtered) << cursor.barIndex << " " << cursor.displayTimeMs << " " << cursor.window.startIndex
                                   << " " << cursor.window.startTimeMs;
    EXPECT_EQ(cut.signature, signature(filtered.get("layers")));
  };
  expectSame();
  expectSame();
  struct Walk {
    qint64* figure;
    qint64 from, to, step;
  };
  const Walk walks[] = {{&cursor.barIndex, 0, 45, 1},
                        {&cursor.displayTimeMs, 900, 3200, 50},
                        {&cursor.window.startIndex, 0, 45, 1},
                        {&cursor.window.startTimeMs, 900, 3200, 50}};
  for (const Walk& walk : walks) {
    const qint64 kept = *walk.figure;
    for (qint64 at = walk.from; at <= walk.to; at += walk.step) {
      *walk.figure = at;
      expectSame();
    }
    for (qint64 at = walk.to; at >= walk.from; at -= walk.step) {
      *walk.figure = at;
      expectSame();
    }
    *walk.figure = kept;
  }
}

// The signature of the run an ordered list keeps is found from the sums of
// its prefixes: along a playback (a run of steps, a jump back, a jump on
// past the cap, a replaced scene) it is the signature of the plain cut.
TEST(PlaybackSceneFilter, OrderedRunSignatureFollowsAPlayback) {
  ValueList timed;
  for (qint64 bar = 0; bar <= 1200; ++bar) {
    timed.push_back(Value::object({{"anchor", timeAnchor(1000 * bar)}, {"upper", double(bar % 7)}, {"lower", 0.5}}));
  }
  const Value first = sceneOf({node("plot", "points", points(0, 1200)), node("fill", "points", Value(timed))});
  Value replaced = points(0, 1200);
  replaced.element(450).insert("value", -1.0);
  const Value second = sceneOf({node("plot", "points", replaced), node("fill", "points", Value(std::move(timed)))});
  struct Step {
    const Value* scene;
    qint64 bar;
    int historyBars;
  };
  const Step steps[] = {{&first, 500, 240},  {&first, 501, 240},  {&first, 502, 240}, {&first, 503, 240},
                        {&first, 300, 240},  {&first, 1150, 240}, {&first, 1150, 30}, {&second, 1150, 30},
                        {&second, 480, 240}, {&second, 481, 240}, {&first, 481, 240}};
  SceneCutCache cache;
  for (const Step& step : steps) {
    const qint64 start = std::max<qint64>(0, step.bar - step.historyBars);
    const Cursor cursor{step.bar, 1000 * step.bar, step.historyBars, VisualWindow{start, 1000 * start}};
    const Value filtered = filterScene(*step.scene, cursor, kBacktest);
    const CutScene cut = cutScene(*step.scene, cursor, kBacktest, cache);
    EXPECT_EQ(cut.scene, filtered) << step.bar;
    EXPECT_EQ(cut.signature, signature(filtered.get("layers"))) << step.bar;
  }
}

// A cursor step of a playback, after `write` (when set) changed the scene.
struct WrittenStep {
  const char* what;
  qint64 bar;
  int historyBars;
  std::function<void()> write;
};

// A cut through the cache makes a list from one it cut earlier when nothing
// else holds that one: what it gives equals the plain filter's cut while the
// cursor moves on, back, jumps and the cap changes, and while the scene's
// list is written (an item replaced, one put in the middle, items
// appended); a cut held elsewhere stays as it was given.
TEST(PlaybackSceneFilter, CachedCutsMakeNewRunsFromEarlierOnes) {
  for (const bool holdCuts : {false, true}) {
    SCOPED_TRACE(holdCuts ? "earlier cuts held" : "earlier cuts let go");
    Value scene = sceneOf({node("plot", "points", points(0, 199)), node("textShape", "items", points(0, 199))});
    const auto plotPoints = [&]() -> Value& {
      return scene.member("layers").element(0).member("nodes").element(0).member("points");
    };
    const WrittenStep steps[] = {
        {"first", 100, 40, {}},
        {"learnt", 102, 40, {}},
        {"on", 104, 40, {}},
        {"on again", 106, 40, {}},
        {"back", 104, 40, {}},
        {"back again", 102, 40, {}},
        {"jump", 180, 40, {}},
        {"near", 182, 40, {}},
        {"near again", 184, 40, {}},
        {"smaller cap", 186, 20, {}},
        {"larger cap", 188, 40, {}},
        {"item replaced", 190, 40, [&] { plotPoints().element(170).insert("value", -1.0); }},
        {"after the replaced", 192, 40, {}},
        {"item put in the middle", 194, 40,
         [&] {
           ValueList& list = plotPoints().mutableList();
           list.insert(list.begin() + 150, Value::object({{"anchor", indexAnchor(150)}, {"value", -2.0}}));
         }},
        {"after the put", 196, 40, {}},
        {"items appended", 198, 40,
         [&] {
           for (qint64 bar = 200; bar < 210; ++bar) {
             plotPoints().append(Value::object({{"anchor", indexAnchor(bar)}, {"value", double(bar)}}));
           }
         }},
        {"on the appended", 200, 40, {}},
        {"on the appended again", 202, 40, {}},
        {"to the end", 209, 40, {}},
    };
    SceneCutCache cache;
    std::vector<std::pair<Value, Value>> held;  // a cut, and a copy of it as it was given
    for (const WrittenStep& step : steps) {
      SCOPED_TRACE(step.what);
      if (step.write) step.write();
      const Cursor cursor{step.bar, 0, step.historyBars, VisualWindow{step.bar - step.historyBars, 0}};
      const Value filtered = filterScene(scene, cursor, kBacktest);
      const CutScene cut = cutScene(scene, cursor, kBacktest, cache);
      EXPECT_EQ(cut.scene, filtered);
      EXPECT_EQ(cut.signature, signature(filtered.get("layers")));
      if (holdCuts) held.emplace_back(cut.scene, cut.scene.deepCopy());
    }
    for (const auto& [cut, given] : held) EXPECT_EQ(cut, given);
  }
}

// A node cut again at other places is made over its last cut: the members
// between and around its lists stay where the node has them, each list is
// the one this cursor keeps, and the cuts handed out before stay as given.
TEST(PlaybackSceneFilter, NodeCutAgainKeepsItsMembersInPlace) {
  const Value scene = sceneOf({Value::object({{"id", "n"},
                                              {"points", points(0, 199)},
                                              {"kind", "plot"},
                                              {"color", "#ff0000"},
                                              {"levels", points(0, 199)},
                                              {"style", Value::object({{"width", 2}})}})});
  const auto keysOf = [](const Value& map) {
    std::vector<QString> keys;
    for (const auto& [key, value] : map.asMap()) keys.push_back(key);
    return keys;
  };
  SceneCutCache cache;
  std::vector<std::pair<Value, Value>> held;
  for (const qint64 bar : {100, 102, 100, 102, 150, 60, 199}) {
    SCOPED_TRACE(bar);
    const Cursor cursor{bar, 0, 40, VisualWindow{bar - 40, 0}};
    const Value filtered = filterScene(scene, cursor, kBacktest);
    const CutScene cut = cutScene(scene, cursor, kBacktest, cache);
    EXPECT_EQ(cut.scene, filtered);
    EXPECT_EQ(cut.signature, signature(filtered.get("layers")));
    EXPECT_EQ(keysOf(firstNode(cut.scene)), keysOf(firstNode(scene)));
    EXPECT_EQ(anchorValues(firstNode(cut.scene).get("levels")).back(), bar);
    held.emplace_back(cut.scene, cut.scene.deepCopy());
  }
  for (const auto& [cut, given] : held) EXPECT_EQ(cut, given);
}

// A layer of many small nodes, cut along cursors that keep most of them as
// they were: runs of nodes whose cuts hold are handed on from the last cut
// of the same node list. Each write reaches the list as a new container (a
// node changed in place, one added, removed or moved, the list replaced by
// another of the same length), the cursor moves back and forth, jumps back,
// its cap changes, a second layer shares the list, and the layer is left
// out for a cut; every cut equals the plain filter's, and cuts handed out
// before stay as given.
TEST(PlaybackSceneFilter, CachedCutHandsOnRunsOfUnchangedNodes) {
  const auto marker = [](qint64 bar) {
    ValueList items;
    for (qint64 at = bar; at < bar + 3; at += 2)
      items.push_back(Value::object({{"anchor", indexAnchor(at)}, {"text", QString::number(at)}}));
    return Value::object({{"id", QString::number(bar)}, {"kind", "textShape"}, {"items", Value(std::move(items))}});
  };
  const auto markers = [&](qint64 from, qint64 step) {
    ValueList list;
    for (qint64 bar = from; list.size() < 60; bar += step) list.push_back(marker(bar));
    list.push_back(node("plot", "points", points(0, 299)));
    return Value(std::move(list));
  };
  Value scene = Value::object({{"layers", ValueList{Value::object({{"id", "orders"}, {"nodes", markers(0, 5)}})}}});
  const auto nodes = [&]() -> Value& { return scene.member("layers").element(0).member("nodes"); };
  const WrittenStep steps[] = {
      {"first", 250, 240, {}},
      {"other bar", 248, 240, {}},
      {"back", 250, 240, {}},
      {"other bar again", 248, 240, {}},
      {"back again", 250, 240, {}},
      {"node changed in place", 248, 240,
       [&] { nodes().element(7).member("items").element(0).insert("text", "changed"); }},
      {"after the change", 250, 240, {}},
      {"node's anchor moved past the cursor", 248, 240,
       [&] { nodes().element(20).member("items").element(0).insert("anchor", indexAnchor(249)); }},
      {"after the move", 250, 240, {}},
      {"node added", 248, 240, [&] { nodes().mutableList().insert(nodes().mutableList().begin() + 3, marker(249)); }},
      {"after the add", 250, 240, {}},
      {"node removed", 248, 240, [&] { nodes().mutableList().erase(nodes().mutableList().begin() + 40); }},
      {"after the removal", 250, 240, {}},
      {"nodes moved", 248, 240, [&] { std::swap(nodes().element(2), nodes().element(33)); }},
      {"after the swap", 250, 240, {}},
      {"list of the same length", 248, 240,
       [&] {
         const qint64 size = nodes().size();
         Value other = markers(1, 5);
         other.mutableList().resize(size_t(size), marker(3));
         nodes() = other;
       }},
      {"after the replacement", 250, 240, {}},
      {"smaller cap", 250, 20, {}},
      {"smaller cap again", 248, 20, {}},
      {"jump back", 60, 240, {}},
      {"forward", 250, 240, {}},
      {"second layer sharing the list", 248, 240,
       [&] { scene.member("layers").append(scene.get("layers").asList()[0]); }},
      {"shared again", 250, 240, {}},
      {"shared once more", 248, 240, {}},
      {"layers left out", 250, 240, [&] { scene.member("layers").mutableList().resize(1); }},
      {"layer alone", 248, 240, {}},
      {"layer alone again", 250, 240, {}},
  };
  SceneCutCache cache;
  std::vector<std::pair<Value, Value>> held;
  const auto cutAt = [&](qint64 bar, int historyBars) {
    const Cursor cursor{bar, 0, historyBars, VisualWindow{std::max<qint64>(0, bar - historyBars), 0}};
    const Value filtered = filterScene(scene, cursor, kBacktest);
    const CutScene cut = cutScene(scene, cursor, kBacktest, cache);
    EXPECT_EQ(cut.scene, filtered);
    EXPECT_EQ(cut.signature, signature(filtered.get("layers")));
    held.emplace_back(cut.scene, cut.scene.deepCopy());
  };
  for (const WrittenStep& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.write) step.write();
    cutAt(step.bar, step.historyBars);
  }
  // A cut of another scene in between: the layer's records are let go and
  // made anew.
  const Value kept = scene;
  scene = sceneOf({node("plot", "points", points(0, 9))});
  cutAt(5, 240);
  scene = kept;
  cutAt(250, 240);
  cutAt(248, 240);
  cutAt(250, 240);
  for (const auto& [cut, given] : held) EXPECT_EQ(cut, given);
}

TEST(PlaybackSceneFilter, SceneSourceAndFrozenCopy) {
  Value state = Value::object({{"chart.visual.scene", sceneOf({node("plot", "points", points(0, 1))})}});
  EXPECT_EQ(extractScene(Value::object({{"chart.visual.scene", 3}})), Value::map());
  const Value frozen = freezeScene(extractScene(state));
  state.member("chart.visual.scene").insert("layers", Value::list());
  EXPECT_EQ(frozen.get("layers").size(), 1);
  EXPECT_EQ(freezeScene(Value()), Value::map());
}

}  // namespace
}  // namespace kw
