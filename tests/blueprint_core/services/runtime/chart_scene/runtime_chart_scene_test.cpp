#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "foundation/json_writer.h"
#include "support/value_copies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

namespace kw::runtime {
namespace {

using test::js;

QString sceneText(const Value& state) { return json::writeText(state.value(keys::chartVisualScene)); }

BlueprintNodePtr chartNode(const char* id, const char* params = "{}") {
  return BlueprintNodeInstance::create(QString::fromUtf8(id), QStringLiteral("chart.plots"), {}, {}, js(params));
}

// A node written through the header its parameters give: its slot in the
// state, valid until the next write into the scene.
Value& writeNode(Value& state, const ChartSceneLayer& layer, const char* kind, const char* id,
                const char* params = "{}") {
  return upsertChartNode(state, layer, chartSceneNodeHeader(QString::fromUtf8(kind), *chartNode(id, params)));
}

TEST(RuntimeChartSceneWriterTest, FirstPlotWriteCreatesTheSceneWithDefaults) {
  Value state = Value::map();
  Value& node = writeNode(state, chart_layers::plots, "plot", "p1");
  node.insert(QStringLiteral("style"), QStringLiteral("line"));
  EXPECT_EQ(sceneText(state),
            R"({"layers":[{"id":"plots","label":"Plots","visible":true,"zIndex":20,"nodes":[)"
            R"({"id":"p1","kind":"plot","pane":"main","visible":true,"zIndex":0,"layer":"overlay","style":"line"}]}]})");
}

TEST(RuntimeChartSceneWriterTest, MalformedSceneContentIsRepairedSilently) {
  const struct {
    const char* name;
    const char* scene;  // the stored value, JSON
    const char* want;
  } cases[] = {
      {"not a map", R"("broken")",
       R"({"layers":[{"id":"box","label":"Box","visible":true,"zIndex":40,"nodes":[)"
       R"({"id":"b","kind":"box","pane":"main","visible":true,"zIndex":0,"layer":"overlay"}]}]})"},
      {"layers of a map, a number and a text",
       R"({"keep":1,"layers":[{"id":"x","nodes":[]},3,"t"]})",
       R"({"keep":1,"layers":[{"id":"x","nodes":[]},{"id":"box","label":"Box","visible":true,"zIndex":40,"nodes":[)"
       R"({"id":"b","kind":"box","pane":"main","visible":true,"zIndex":0,"layer":"overlay"}]}]})"},
      {"layers not a list", R"({"layers":{"id":"box"}})",
       R"({"layers":[{"id":"box","label":"Box","visible":true,"zIndex":40,"nodes":[)"
       R"({"id":"b","kind":"box","pane":"main","visible":true,"zIndex":0,"layer":"overlay"}]}]})"},
      {"nodes not a list, layer fields refreshed", R"({"layers":[{"id":"box","label":"old","visible":false,"nodes":7}]})",
       R"({"layers":[{"id":"box","label":"Box","visible":true,"nodes":[)"
       R"({"id":"b","kind":"box","pane":"main","visible":true,"zIndex":0,"layer":"overlay"}],"zIndex":40}]})"},
      {"nodes with junk and a null id", R"({"layers":[{"id":"box","nodes":[null,{"id":null,"kind":"box"},1]}]})",
       R"({"layers":[{"id":"box","nodes":[{"id":null,"kind":"box"},)"
       R"({"id":"b","kind":"box","pane":"main","visible":true,"zIndex":0,"layer":"overlay"}],)"
       R"("label":"Box","visible":true,"zIndex":40}]})"},
  };
  for (const auto& c : cases) {
    Value state = Value::map();
    state.insert(keys::chartVisualScene, js(c.scene));
    writeNode(state, chart_layers::box, "box", "b");
    EXPECT_EQ(sceneText(state), QString::fromUtf8(c.want)) << c.name;
  }
}

TEST(RuntimeChartSceneWriterTest, SameKindKeepsItsListsAndTakesTheNewHeader) {
  Value state = Value::map();
  Value& first = writeNode(state, chart_layers::plots, "plot", "p1");
  first.insert(QStringLiteral("points"), js("[1,2]"));
  const ValueMap* firstNode = &first.asMap();
  writeNode(state, chart_layers::plots, "plot", "other");
  const Value& second = writeNode(state, chart_layers::plots, "plot", "p1",
                                  R"({"pane":" indicator:0 ","visible":"false","zIndex":"7","layer":"  Underlay "})");
  EXPECT_EQ(&second.asMap(), firstNode);
  EXPECT_EQ(sceneText(state),
            R"({"layers":[{"id":"plots","label":"Plots","visible":true,"zIndex":20,"nodes":[)"
            R"({"id":"p1","kind":"plot","pane":"indicator:0","visible":false,"zIndex":7,"layer":"underlay","points":[1,2]},)"
            R"({"id":"other","kind":"plot","pane":"main","visible":true,"zIndex":0,"layer":"overlay"}]}]})");
}

TEST(RuntimeChartSceneWriterTest, AnotherKindReplacesTheNodeInPlace) {
  Value state = Value::map();
  writeNode(state, chart_layers::plots, "plot", "a").insert(QStringLiteral("points"), js("[1]"));
  writeNode(state, chart_layers::plots, "plot", "b");
  writeNode(state, chart_layers::plotChar, "textShape", "a");
  EXPECT_EQ(sceneText(state),
            R"({"layers":[{"id":"plots","label":"PlotChar","visible":true,"zIndex":50,"nodes":[)"
            R"({"id":"a","kind":"textShape","pane":"main","visible":true,"zIndex":0,"layer":"overlay"},)"
            R"({"id":"b","kind":"plot","pane":"main","visible":true,"zIndex":0,"layer":"overlay"}]}]})");
}

TEST(RuntimeChartSceneWriterTest, SharedPlotsLayerFollowsTheLastWriter) {
  const struct {
    const ChartSceneLayer* first;
    const ChartSceneLayer* second;
    const char* label;
    qint64 zIndex;
  } cases[] = {{&chart_layers::plotChar, &chart_layers::plots, "Plots", 20},
               {&chart_layers::plots, &chart_layers::plotChar, "PlotChar", 50}};
  for (const auto& c : cases) {
    Value state = Value::map();
    writeNode(state, *c.first, "plot", "a");
    writeNode(state, *c.second, "textShape", "b");
    const Value layer = state.value(keys::chartVisualScene).value(QStringLiteral("layers")).at(0);
    EXPECT_EQ(layer.value(QStringLiteral("label")), Value(c.label));
    EXPECT_EQ(layer.value(QStringLiteral("zIndex")), Value(c.zIndex));
    EXPECT_EQ(layer.value(QStringLiteral("nodes")).size(), 2);
  }
}

TEST(RuntimeChartSceneWriterTest, RemovingNodes) {
  const char* twoLayers =
      R"({"layers":[{"id":"line","nodes":[{"id":"l1"},{"id":"l1"},{"id":"l2"}]},{"id":"box","nodes":[{"id":"b1"}]}]})";
  const struct {
    const char* name;
    const char* scene;
    const char* layerId;
    const char* nodeId;
    const char* want;
  } cases[] = {
      {"every node of the id goes", twoLayers, "line", "l1",
       R"({"layers":[{"id":"line","nodes":[{"id":"l2"}]},{"id":"box","nodes":[{"id":"b1"}]}]})"},
      {"the only node takes its layer", twoLayers, "box", "b1", R"({"layers":[{"id":"line","nodes":[{"id":"l1"},{"id":"l1"},{"id":"l2"}]}]})"},
      {"an absent id changes nothing", twoLayers, "box", "zz", twoLayers},
      {"an absent layer changes nothing", twoLayers, "fill", "b1", twoLayers},
      {"junk in the nodes stays", R"({"layers":[{"id":"box","nodes":[1,{"id":"b1"}]}]})", "box", "b1",
       R"({"layers":[{"id":"box","nodes":[1]}]})"},
      {"nodes not a list", R"({"layers":[{"id":"box","nodes":"x"}]})", "box", "b1",
       R"({"layers":[{"id":"box","nodes":"x"}]})"},
      {"layers not a list", R"({"layers":5})", "box", "b1", R"({"layers":5})"},
      {"no layers", R"({})", "box", "b1", R"({})"},
      {"a scene that is no map", R"([1])", "box", "b1", R"([1])"},
  };
  for (const auto& c : cases) {
    Value state = Value::map();
    state.insert(keys::chartVisualScene, js(c.scene));
    removeChartNode(state, QString::fromUtf8(c.layerId), QString::fromUtf8(c.nodeId));
    EXPECT_EQ(sceneText(state), json::writeText(js(c.want))) << c.name;
  }
  Value empty = Value::map();
  removeChartNode(empty, QStringLiteral("box"), QStringLiteral("b1"));
  EXPECT_FALSE(empty.contains(keys::chartVisualScene));
}

TEST(RuntimeChartSceneWriterTest, RemovedLayerComesBackAtTheEnd) {
  Value state = Value::map();
  writeNode(state, chart_layers::box, "box", "b");
  writeNode(state, chart_layers::line, "line", "l");
  removeChartNode(state, QStringLiteral("box"), QStringLiteral("b"));
  writeNode(state, chart_layers::box, "box", "b");
  const Value layers = state.value(keys::chartVisualScene).value(QStringLiteral("layers"));
  ASSERT_EQ(layers.size(), 2);
  EXPECT_EQ(layers.at(0).value(QStringLiteral("id")), Value("line"));
  EXPECT_EQ(layers.at(1).value(QStringLiteral("id")), Value("box"));
}

TEST(RuntimeChartSceneWriterTest, TrimKeepsTheNewestEntries) {
  Value points = Value::list();
  for (int i = 0; i < 6001; ++i) points.append(i);
  trimListHead(points, kChartSceneMaxPoints);
  ASSERT_EQ(points.size(), 6000);
  EXPECT_EQ(points.at(0), Value(1));
  EXPECT_EQ(points.at(5999), Value(6000));

  Value series(RealSeries{1.0, 2.0, 3.0});
  trimListHead(series, 1);
  EXPECT_EQ(series.asRealSeries(), RealSeries{3.0});
  Value shortList = js("[1,2]");
  trimListHead(shortList, 5);
  EXPECT_EQ(shortList.size(), 2);
  Value none = js("[1,2]");
  trimListHead(none, -3);
  EXPECT_EQ(none.size(), 0);
}

TEST(RuntimeChartSceneWriterTest, MutableMapListSharesAValidListAndRebuildsOthers) {
  Value map = js(R"({"ok":[{"a":1}],"mixed":[{"a":1},2,null],"text":"x"})");
  const Value ok = map.value(QStringLiteral("ok"));
  EXPECT_TRUE(mutableMapList(map, QStringLiteral("ok")).sameRef(ok));
  const Value oldElement = map.value(QStringLiteral("mixed")).at(0);
  {
    const Value mixed = mutableMapList(map, QStringLiteral("mixed"));
    EXPECT_EQ(json::writeText(mixed), R"([{"a":1}])");
    EXPECT_TRUE(map.value(QStringLiteral("mixed")).sameRef(mixed));
    // The kept map is a copy: writing it leaves the old list's element alone.
    EXPECT_TRUE(test::writesStayInTheCopy(mixed.at(0), oldElement));
  }
  EXPECT_EQ(json::writeText(mutableMapList(map, QStringLiteral("text"))), "[]");
  EXPECT_EQ(json::writeText(mutableMapList(map, QStringLiteral("absent"))), "[]");
  EXPECT_EQ(json::writeText(map), R"({"ok":[{"a":1}],"mixed":[{"a":1}],"text":[],"absent":[]})");
  // Writing the kept map leaves the old list's element alone.
  map.member(QStringLiteral("mixed")).element(0).insert(QStringLiteral("a"), 2);
  EXPECT_EQ(json::writeText(map.value(QStringLiteral("mixed"))), R"([{"a":2}])");
  EXPECT_EQ(json::writeText(oldElement), R"({"a":1})");
}

// A long list made writable, trimmed and changed between two calls, as
// the writers do at every bar and as a restored or hand-edited scene may:
// the second call still drops every element that is not a map.
TEST(RuntimeChartSceneWriterTest, LongListsMadeWritableAgainAfterChanges) {
  struct Case {
    const char* name;
    void (*change)(ValueList&);
    qsizetype wantSize;
  };
  const Case cases[] = {
      {"a map appended and the oldest trimmed", [](ValueList& l) { l.push_back(Value::map()); }, 300},
      {"a number appended", [](ValueList& l) { l.push_back(Value(7)); }, 299},
      {"the newest replaced by a number", [](ValueList& l) { l.back() = Value(7); }, 299},
      {"the oldest replaced by a number", [](ValueList& l) { l.front() = Value(7); }, 299},
      {"a number inserted at the front", [](ValueList& l) { l.insert(l.begin(), Value(7)); }, 300},
      {"cleared and refilled with numbers", [](ValueList& l) { l.assign(400, Value(7)); }, 0},
  };
  for (const Case& c : cases) {
    Value map = Value::map();
    Value list = Value::list();
    for (int i = 0; i < 300; ++i) list.append(Value::object({{QStringLiteral("i"), i}}));
    const ValueList* stored = &list.asList();
    map.insert(QStringLiteral("points"), std::move(list));
    Value& points = mutableMapList(map, QStringLiteral("points"));
    ASSERT_EQ(&points.asList(), stored) << c.name;
    c.change(points.mutableList());
    trimListHead(points, 300);
    const Value again = mutableMapList(map, QStringLiteral("points"));
    EXPECT_EQ(again.size(), c.wantSize) << c.name;
    const ValueList& kept = again.asList();
    EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](const Value& v) { return v.isMap(); })) << c.name;
  }
}

// A layer past the size where its ids are indexed, as order plots make one
// node per fill: nodes come and go behind the writer, and a write copies no
// container (the index lets go of the list before the writer writes it).
TEST(RuntimeChartSceneWriterTest, ALongLayerFindsItsNodesAfterChangesBehindTheWriter) {
  Value state = Value::map();
  const auto id = [](int i) { return QStringLiteral("n%1").arg(i); };
  const auto write = [&](const QString& nodeId) -> Value& {
    ChartSceneNodeHeader header;
    header.kind = QStringLiteral("textShape");
    header.id = nodeId;
    return upsertChartNode(state, chart_layers::orderPlots, header);
  };
  const auto nodes = [&]() -> const ValueList& {
    return state.get(keys::chartVisualScene).get(QStringLiteral("layers")).asList()[0].get(QStringLiteral("nodes")).asList();
  };
  const std::uint64_t copiesBefore = detail::containerCopies();
  for (int i = 0; i < 40; ++i) write(id(i)).insert(QStringLiteral("i"), i);
  for (int i = 0; i < 40; i += 3) write(id(i));
  EXPECT_EQ(detail::containerCopies() - copiesBefore, 0u);
  ASSERT_EQ(nodes().size(), 40u);

  // A node removed in the middle through the state, and one swapped for
  // another id: the removed id is appended again, the swapped one found.
  ValueList& list = state.member(keys::chartVisualScene).member(QStringLiteral("layers")).element(0)
                        .member(QStringLiteral("nodes")).mutableList();
  list.erase(list.begin() + 10);
  list[20] = Value::object({{QStringLiteral("id"), QStringLiteral("other")}, {QStringLiteral("kind"), QStringLiteral("textShape")}});
  write(id(10)).insert(QStringLiteral("again"), true);
  write(QStringLiteral("other")).insert(QStringLiteral("found"), true);
  ASSERT_EQ(nodes().size(), 40u);
  EXPECT_EQ(nodes().back().get(QStringLiteral("id")).toString(), id(10));
  EXPECT_TRUE(nodes().back().get(QStringLiteral("again")).toBool());
  EXPECT_TRUE(nodes()[20].get(QStringLiteral("found")).toBool());
  EXPECT_EQ(nodes()[20].get(QStringLiteral("id")).toString(), QStringLiteral("other"));
  const auto named = [&](const QString& nodeId) {
    return std::count_if(nodes().begin(), nodes().end(),
                         [&](const Value& n) { return n.get(QStringLiteral("id")).toString() == nodeId; });
  };
  EXPECT_EQ(named(id(10)), 1);
  EXPECT_EQ(named(id(21)), 0);  // the swapped-out node is gone, not found again
  EXPECT_EQ(named(id(39)), 1);

  // A snapshot shares the scene: the writer's list is then a copy, and the
  // index follows it there.
  const Value snapshot = state;
  const QString before = json::writeText(snapshot);
  write(QStringLiteral("late"));
  write(id(5)).insert(QStringLiteral("again"), true);
  write(QStringLiteral("later"));
  EXPECT_EQ(named(QStringLiteral("late")), 1);
  EXPECT_EQ(named(id(5)), 1);
  EXPECT_TRUE(nodes()[5].get(QStringLiteral("again")).toBool());
  EXPECT_EQ(nodes().size(), 42u);
  if (detail::copiesOnWrite()) {
    EXPECT_EQ(json::writeText(snapshot), before);
  }
}

TEST(RuntimeChartSceneWriterTest, AWrittenPassthroughLeavesTheNextOneAlone) {
  Value first = chartEventPassthrough({}, true);
  first.insert(QStringLiteral("plotRef"), 1);
  Value quiet = chartEventPassthrough();
  quiet.insert(QStringLiteral("x"), 1);
  Value told = chartEventPassthrough(QStringLiteral("why"));
  told.insert(QStringLiteral("shape"), 1);
  Value toldAndDrawn = chartEventPassthrough(QStringLiteral("why"), true);
  toldAndDrawn.insert(QStringLiteral("_message"), QStringLiteral("other"));
  EXPECT_EQ(json::writeText(chartEventPassthrough({}, true)), R"({"_visualUpdated":true})");
  EXPECT_EQ(json::writeText(chartEventPassthrough()), "{}");
  EXPECT_EQ(json::writeText(chartEventPassthrough(QStringLiteral("why"))), R"({"_message":"why"})");
  EXPECT_EQ(json::writeText(chartEventPassthrough(QStringLiteral("why"), true)),
            R"({"_message":"why","_visualUpdated":true})");
  EXPECT_EQ(json::writeText(chartEventPassthrough(QStringLiteral("whY"))), R"({"_message":"whY"})");
}

// The field writer leaves a map as the same setChartField calls would,
// whatever order and kinds the map's keys are found in.
TEST(RuntimeChartSceneWriterTest, FieldsWrittenInOrderEqualSingleWrites) {
  struct Case {
    const char* held;
    size_t from;
  };
  const Case cases[] = {
      {R"({"id":"a","a":1,"b":"x","c":true})", 1},            // in order, unchanged
      {R"({"id":"a","a":2,"b":"y","c":false})", 1},           // in order, every value new
      {R"({"id":"a","c":true,"b":"x","a":1})", 1},            // another order
      {R"({"id":"a","a":1.0,"b":1,"c":"true"})", 1},          // 1.0 for 1, a text for true
      {R"({"id":"a","a":1,"points":[],"c":true})", 1},        // a key between, one missing
      {R"({"id":"a"})", 1},                                   // all missing
      {R"({"id":"a","a":1,"b":"x","c":true})", 7},            // a start past the end
      {R"({"id":"a","ab":1,"b":"x","c":true,"a":-0.0})", 0},  // another key first, -0.0
  };
  static const Key a{"a"};
  static const Key b{"b"};
  static const Key c{"c"};
  for (const Case& item : cases) {
    Value single = js(item.held);
    setChartField(single, a, 1);
    setChartField(single, b, QStringLiteral("x"));
    setChartField(single, c, true);
    Value ordered = js(item.held);
    const Value reader = ordered;  // a holder of the map as it was
    ChartFieldWriter(ordered, item.from).set(a, 1).set(b, QStringLiteral("x")).set(c, true);
    EXPECT_EQ(json::writeText(ordered), json::writeText(single)) << item.held;
    if (detail::copiesOnWrite()) {
      EXPECT_EQ(json::writeText(reader), json::writeText(js(item.held))) << item.held;
    }
  }
}

TEST(RuntimeChartSceneWriterTest, EventPassthrough) {
  EXPECT_EQ(json::writeText(chartEventPassthrough(QStringLiteral("   "))), "{}");
  EXPECT_EQ(json::writeText(chartEventPassthrough()), "{}");
  EXPECT_EQ(json::writeText(chartEventPassthrough(QStringLiteral(" why "), true)),
            R"({"_message":" why ","_visualUpdated":true})");
  EXPECT_EQ(json::writeText(chartEventPassthrough({}, true)), R"({"_visualUpdated":true})");
}

TEST(RuntimeChartSceneResolutionTest, TextsOfParameters) {
  const struct {
    const char* name;
    QString got;
    QString want;
  } cases[] = {
      {"render layer trimmed and lowered", resolveChartRenderLayer(Value("  Overlay ")), "overlay"},
      {"render layer blank", resolveChartRenderLayer(Value("  "), QStringLiteral("background")), "background"},
      {"render layer null", resolveChartRenderLayer(Value()), "overlay"},
      {"pane of blanks", resolveChartPane(Value("   ")), "main"},
      {"pane keeps its case", resolveChartPane(Value(" Indicator:1 ")), "Indicator:1"},
      {"pane of a number", resolveChartPane(Value(3)), "3"},
      {"enum absent", resolveChartEnumText(Value(), QStringLiteral("line")), "line"},
      {"enum trimmed", resolveChartEnumText(Value(" Step "), QStringLiteral("line")), "Step"},
      {"colour trimmed", resolveChartColorText(Value(" #FF000000 "), QStringLiteral("#FFFFFFFF")), "#FF000000"},
      {"colour blank", resolveChartColorText(Value(" "), QStringLiteral("#FFFFFFFF")), "#FFFFFFFF"},
      {"colour null", resolveChartColorText(Value(), QStringLiteral("#FFFFFFFF")), "#FFFFFFFF"},
      {"optional colour blank", resolveOptionalChartColorText(Value("  ")), ""},
      {"optional colour", resolveOptionalChartColorText(Value(" red ")), "red"},
      {"visual string of null", chartVisualString(Value()), ""},
      {"visual string of a real", chartVisualString(Value(1.5)), "1.5"},
      {"anchor key", chartVisualAnchorKey(js(R"({"snap":"nearest","type":"time","value":17})")), "time|17|nearest"},
      {"anchor key with gaps", chartVisualAnchorKey(js(R"({"value":5})")), "|5|"},
      {"anchor key of a text", chartVisualAnchorKey(Value("x")), "x"},
      {"anchor key of null", chartVisualAnchorKey(Value()), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;

  EXPECT_EQ(resolveOptionalText(Value("  ")), Value());
  EXPECT_EQ(resolveOptionalText(Value()), Value());
  EXPECT_EQ(resolveOptionalText(Value(" Title ")), Value("Title"));
}

TEST(RuntimeChartSceneResolutionTest, Visibility) {
  const struct {
    Value in;
    bool want;
  } cases[] = {{Value(), true},      {true, true},  {false, false}, {0, false},    {0.0, false}, {2, true},
               {" FALSE ", false}, {"0", false},  {"1", true},    {"maybe", true}, {js("[]"), true}};
  for (const auto& c : cases) EXPECT_EQ(resolveChartVisible(c.in), c.want) << c.in.debugString().toStdString();
}

TEST(RuntimeChartSceneResolutionTest, NodeColourPrefersAConnectedInput) {
  const QString fallback = QStringLiteral("#FFFFFFFF");
  const struct {
    const char* name;
    const char* inputs;
    Value param;
    const char* want;
  } cases[] = {
      {"unwired: the parameter", R"({"color":"#11111111"})", " #22222222 ", "#22222222"},
      {"unwired blank parameter: the fallback", R"({})", "  ", "#FFFFFFFF"},
      {"wired: the input", R"({"color":"#11111111","__connectedPorts":["color"]})", "#22222222", "#11111111"},
      {"wired blank: the fallback, not the parameter", R"({"color":" ","__connectedPorts":["color"]})", "#22222222",
       "#FFFFFFFF"},
      {"several wires: the newest non-blank", R"({"color":["#AA","#BB"," ",null],"__connectedPorts":["color"]})",
       "#22222222", "#BB"},
      {"several blank wires: the parameter", R"({"color":[" ",null],"__connectedPorts":["color"]})", "#22222222",
       "#22222222"},
      {"another port wired", R"({"color":"#11111111","__connectedPorts":["value"]})", "#22222222", "#22222222"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(evaluateChartNodeColor(fallback, c.param, js(c.inputs), QStringLiteral("color")), c.want) << c.name;
}

TEST(RuntimeChartSceneResolutionTest, ConnectedPortsAndPrimarySymbol) {
  EXPECT_FALSE(isInputPortConnected(js(R"({"value":1})"), QStringLiteral("value")));
  EXPECT_FALSE(isInputPortConnected(js(R"({"__connectedPorts":"value"})"), QStringLiteral("value")));
  EXPECT_TRUE(isInputPortConnected(js(R"({"__connectedPorts":["a","value"]})"), QStringLiteral("value")));
  EXPECT_FALSE(isInputPortConnected(js(R"({"__connectedPorts":["a"]})"), QStringLiteral("value")));
  // The ports are read wherever they stand, last (as the engine lays them
  // out) or not, and a last key of the same length is not taken for them.
  EXPECT_TRUE(isInputPortConnected(js(R"({"__connectedPorts":["value"],"value":1})"), QStringLiteral("value")));
  EXPECT_FALSE(isInputPortConnected(js(R"({"value":1,"__connectedPorts":["a"]})"), QStringLiteral("value")));
  EXPECT_TRUE(
      isInputPortConnected(js(R"({"__connectedPorts":["value"],"__connectedPortz":["b"]})"), QStringLiteral("value")));
  EXPECT_FALSE(isInputPortConnected(Value(ValueList{Value(QStringLiteral("value"))}), QStringLiteral("value")));

  const struct {
    const char* state;
    const char* want;
  } cases[] = {{R"({"backtest.primarySymbol":" btc-usdt-swap ","context.symbol":"ETHUSDT"})", "BTCUSDT"},
               {R"({"backtest.primarySymbol":"  ","context.symbol":"eth-usdt"})", "ETHUSDT"},
               {R"({"context.symbol":"solusdt"})", "SOLUSDT"},
               {R"({})", ""}};
  for (const auto& c : cases) EXPECT_EQ(resolveChartPrimarySymbol(js(c.state)), c.want) << c.state;
}

// A state key found where it stood last time must still be the state's
// own entry of that key: states taking turns, the key moved by an erase,
// another key of the same length in its place, a copy sharing the key's
// text, a state without the key, and no map at all.
TEST(RuntimeChartSceneResolutionTest, StateKeyFindsEachStatesOwnEntry) {
  ChartStateKey index(keys::backtestIndex);
  Value first = js(R"({"backtest.index":1,"a":0})");
  Value moved = js(R"({"a":0,"b":1,"backtest.index":2})");
  Value lookalike = js(R"({"backtest.indey":3,"backtest.index":4})");
  Value missing = js(R"({"backtest.indey":3})");
  Value shared = first;
  shared.insert(QStringLiteral("a"), 9);
  shared.insert(keys::backtestIndex, 5);
  Value erased = js(R"({"backtest.index":6,"a":0})");
  const Value notMap = Value(7);
  struct Step {
    const Value* state;
    bool eraseFirst;
  } steps[] = {{&first, false},   {&moved, false},     {&first, false},  {&lookalike, false}, {&first, false},
               {&missing, false}, {&first, false},     {&shared, false}, {&first, false},     {&erased, true},
               {&erased, false},  {&lookalike, false}, {&notMap, false}, {&moved, false}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    if (steps[i].eraseFirst) {
      erased.remove(keys::backtestIndex);
      erased.insert(keys::backtestIndex, 8);
    }
    const Value& state = *steps[i].state;
    const Value* want = state.isMap() ? state.find(keys::backtestIndex) : nullptr;
    EXPECT_EQ(index.find(state), want) << "step " << i;
    EXPECT_EQ(json::writeText(index.get(state)), json::writeText(want ? *want : Value())) << "step " << i;
  }
}

// A layer of twenty nodes written one by one (long enough to be indexed)
// and its node list as the state holds it.
struct IndexedLayer {
  Value state = Value::map();
  IndexedLayer() {
    for (int i = 0; i < 20; ++i)
      writeNode(state, chart_layers::box, "box", QStringLiteral("n%1").arg(i).toUtf8().constData());
  }
  const Value& nodes() const {
    return state.get(keys::chartVisualScene).get(Key("layers")).asList()[0].get(Key("nodes"));
  }
  // Long layers written past the bound of the indices the thread keeps.
  void evictTheIndex() {
    for (int other = 0; other < 40; ++other)
      for (int i = 0; i < 17; ++i)
        writeNode(state, {QStringLiteral("other%1").arg(other), QStringLiteral("Other"), 1}, "box",
                  QStringLiteral("o%1").arg(i).toUtf8().constData());
  }
};

// The nodes a reader may pass over unread since its look: those below every
// write the writer made since (its latest slot counted as written still),
// and none once the list may have been written any other way.
TEST(RuntimeChartSceneWriterTest, NodesUnwrittenSinceALookStopAtTheLowestWriteOrAreNoneWhenUnknown) {
  const bool held = detail::copiesOnWrite();
  const struct {
    const char* name;
    std::function<void(IndexedLayer&)> change;
    size_t want;  // under copy-on-write; none without it
  } cases[] = {
      {"nothing written: the latest slot may still be written", [](IndexedLayer&) {}, 19},
      {"a node appended", [](IndexedLayer& l) { writeNode(l.state, chart_layers::box, "box", "added"); }, 20},
      {"a node written again", [](IndexedLayer& l) { writeNode(l.state, chart_layers::box, "box", "n5"); }, 5},
      {"a node replaced by another kind", [](IndexedLayer& l) { writeNode(l.state, chart_layers::box, "line", "n7"); },
       7},
      {"two nodes written, the lower first",
       [](IndexedLayer& l) {
         writeNode(l.state, chart_layers::box, "box", "n3");
         writeNode(l.state, chart_layers::box, "box", "n12");
       },
       3},
      {"a node written from another path",
       [](IndexedLayer& l) {
         l.state.member(keys::chartVisualScene).member("layers").element(0).member("nodes").element(2).insert("x", 1);
       },
       0},
      {"a node reached by its position, not written", [](IndexedLayer& l) { chartSceneNodeAt(l.state, 0, 4); }, 0},
      {"the list replaced by another holding the same nodes",
       [](IndexedLayer& l) {
         Value& nodes = l.state.member(keys::chartVisualScene).member("layers").element(0).member("nodes");
         nodes = Value(ValueList(std::as_const(nodes).asList()));
       },
       0},
      {"the index evicted by other long layers",
       [](IndexedLayer& l) {
         l.evictTheIndex();
         writeNode(l.state, chart_layers::box, "box", "n19");
       },
       0},
  };
  for (const auto& c : cases) {
    IndexedLayer layer;
    const ChartNodesLook look = lookAtChartNodes(layer.nodes());
    c.change(layer);
    EXPECT_EQ(chartNodesUnwrittenSince(layer.nodes(), look), held ? c.want : 0) << c.name;
  }
}

// Each reader is answered for its own look, however many read in between;
// a reader on another thread learns nothing of this thread's writes.
TEST(RuntimeChartSceneWriterTest, NodesUnwrittenSinceAreAnsweredPerLookAndPerThread) {
  const bool held = detail::copiesOnWrite();
  IndexedLayer layer;
  const ChartNodesLook first = lookAtChartNodes(layer.nodes());
  writeNode(layer.state, chart_layers::box, "box", "n5");
  const ChartNodesLook second = lookAtChartNodes(layer.nodes());
  EXPECT_EQ(chartNodesUnwrittenSince(layer.nodes(), second), held ? 5u : 0u);
  writeNode(layer.state, chart_layers::box, "box", "n10");
  EXPECT_EQ(chartNodesUnwrittenSince(layer.nodes(), first), held ? 5u : 0u);
  EXPECT_EQ(chartNodesUnwrittenSince(layer.nodes(), second), held ? 10u : 0u);
  size_t elsewhere = 1;
  std::thread([&] { elsewhere = chartNodesUnwrittenSince(layer.nodes(), second); }).join();
  EXPECT_EQ(elsewhere, 0u);
}

// An index made after a look knows nothing of what came between: here the
// list's index was evicted before the look, and a node written where no
// index saw it before a new one was made.
TEST(RuntimeChartSceneWriterTest, AnIndexMadeAfterALookKnowsNothingBeforeIt) {
  IndexedLayer layer;
  layer.evictTheIndex();
  const ChartNodesLook look = lookAtChartNodes(layer.nodes());
  chartSceneNodeAt(layer.state, 0, 2).insert("x", 1);
  writeNode(layer.state, chart_layers::box, "box", "added");
  EXPECT_EQ(chartNodesUnwrittenSince(layer.nodes(), look), 0u);
}

}  // namespace
}  // namespace kw::runtime
