#include "pages/window/backtest/chart_visual_scene_builder/chart_visual_scene_builder.h"

#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "jov_view_chart/core/visuals/jov_visual_controller.h"
#include "jov_view_chart/core/visuals/jov_visual_scene_limits.h"
#include "jov_view_chart/visual_scene_fixtures.h"
#include "pages/window/backtest/back_test_chart_visual_scene_colors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace kw {
namespace {

using test::candleRun;
using test::js;

JovVisualScenePtr build(const Value& scene) { return ChartVisualSceneBuilder::build(scene, {}); }
// The same through `memory`.
JovVisualScenePtr rememberedBuild(ChartVisualSceneBuildMemory& memory, const Value& scene) {
  const ChartVisualSceneBuildMemory::Scope scope(memory);
  return build(scene);
}

// The scene of one layer holding the given node.
JovVisualNodePtr onlyNode(const QString& node) {
  const JovVisualScenePtr scene = build(js(QStringLiteral(R"({"layers":[{"nodes":[%1]}]})").arg(node).toUtf8().constData()));
  if (scene->layers.size() != 1 || scene->layers[0].nodes.size() != 1) return nullptr;
  return scene->layers[0].nodes[0];
}

// A node's one item, read from `items` of a node of that kind.
template <class Item, class Kind>
std::optional<Item> onlyItem(const char* kind, const char* key, const QString& item,
                             const JovVisualList<Item> Kind::*list) {
  const JovVisualNodePtr node =
      onlyNode(QStringLiteral(R"({"kind":"%1","%2":[%3]})").arg(QLatin1String(kind), QLatin1String(key), item));
  if (!node || !node->as<Kind>() || (node->as<Kind>()->*list).size() != 1) return std::nullopt;
  return (node->as<Kind>()->*list)[0];
}

std::optional<JovVisualTextShapeItem> shapeItem(const QString& item) {
  return onlyItem("textShape", "items", item, &JovVisualTextShapeNode::items);
}

TEST(ChartVisualSceneBuilderTest, LayersKeepTheirOrderAndFields) {
  EXPECT_TRUE(build(js(R"({})"))->layers.empty());
  EXPECT_TRUE(build(js(R"({"layers":null})"))->layers.empty());
  const JovVisualScenePtr scene = build(js(R"({"layers":[
      {"id":"a","label":"  Plots ","visible":"0","zIndex":"12"},
      7,
      {"id":3,"label":"   ","visible":"maybe","zIndex":2.9,"nodes":[{"kind":"plot","id":"p"},5,{"kind":"Plot"}]}]})"));
  ASSERT_EQ(scene->layers.size(), 2u);
  const JovVisualLayer& a = scene->layers[0];
  EXPECT_EQ(a.id, "a");
  EXPECT_EQ(a.label, QStringLiteral("Plots"));
  EXPECT_FALSE(a.visible);
  EXPECT_EQ(a.zIndex, 12);
  const JovVisualLayer& b = scene->layers[1];
  EXPECT_EQ(b.id, "3");
  EXPECT_EQ(b.label, std::nullopt);
  EXPECT_TRUE(b.visible) << "any other text keeps the default";
  EXPECT_EQ(b.zIndex, 2);
  ASSERT_EQ(b.nodes.size(), 1u) << "kinds compare case-sensitively";
  EXPECT_EQ(b.nodes[0]->id(), "p");
}

TEST(ChartVisualSceneBuilderTest, EachKindBuildsItsRecord) {
  struct Case {
    const char* node;
    size_t kindIndex;  // in JovVisualNodeBody
    JovVisualRenderLayer layer;
  };
  for (const Case& c : {
           Case{R"({"kind":"plot","layer":"Background"})", 0, JovVisualRenderLayer::background},
           Case{R"({"kind":"fill","layer":" underlay "})", 1, JovVisualRenderLayer::underlay},
           Case{R"({"kind":"line","layer":"annotation"})", 2, JovVisualRenderLayer::annotation},
           Case{R"({"kind":"level"})", 3, JovVisualRenderLayer::overlay},
           Case{R"({"kind":"hline","layer":"top"})", 3, JovVisualRenderLayer::overlay},
           Case{R"({"kind":"box"})", 4, JovVisualRenderLayer::overlay},
           Case{R"({"kind":"textShape"})", 5, JovVisualRenderLayer::overlay},
           Case{R"({"kind":"barColor","layer":"background"})", 6, JovVisualRenderLayer::overlay},
           Case{R"({"kind":"background","layer":"background"})", 7, JovVisualRenderLayer::background},
           Case{R"({"kind":"table","layer":"background"})", 8, JovVisualRenderLayer::annotation},
       }) {
    SCOPED_TRACE(c.node);
    const JovVisualNodePtr node = onlyNode(QString::fromUtf8(c.node));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->body().index(), c.kindIndex);
    EXPECT_EQ(node->layer(), c.layer);
  }
  EXPECT_EQ(onlyNode(QStringLiteral(R"({"kind":"circle"})")), nullptr);
  EXPECT_EQ(onlyNode(QStringLiteral(R"({"id":"x"})")), nullptr);

  const JovVisualNodePtr plot = onlyNode(QStringLiteral(R"({"kind":"plot"})"));
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->pane(), JovVisualPaneTarget::main());
  EXPECT_TRUE(plot->visible());
  const JovVisualPlotNode& p = *plot->as<JovVisualPlotNode>();
  EXPECT_EQ(p.color, 0xFF67E8F9u);
  EXPECT_EQ(p.lineWidth, 1.0);
  EXPECT_EQ(p.showLast, std::nullopt);
  const JovVisualNodePtr fill = onlyNode(QStringLiteral(R"({"kind":"fill","fillGaps":"false","showLast":5.9})"));
  EXPECT_EQ(fill->as<JovVisualFillNode>()->color, 0x1F38BDF8u);
  EXPECT_FALSE(fill->as<JovVisualFillNode>()->fillGaps);
  EXPECT_EQ(fill->as<JovVisualFillNode>()->showLast, 5);
  EXPECT_EQ(onlyNode(QStringLiteral(R"({"kind":"plot","showLast":"5"})"))->as<JovVisualPlotNode>()->showLast,
            std::nullopt)
      << "a count given as text is not read";
  EXPECT_FALSE(onlyNode(QStringLiteral(R"({"kind":"textShape"})"))->as<JovVisualTextShapeNode>()->affectsBounds);
  EXPECT_TRUE(onlyNode(QStringLiteral(R"({"kind":"box"})"))->as<JovVisualBoxNode>()->affectsBounds);
}

// Plain ASCII colour texts are read in place: every text reads as
// parseSceneColor reads it, spaces, prefixes, case and non-ASCII included.
TEST(ChartVisualSceneBuilderTest, ColourTextsReadAsTheSceneColourParserReadsThem) {
  const auto same = [](const QString& text) {
    SCOPED_TRACE(text.toStdString());
    const std::optional<QColor> expected = parseSceneColor(text);
    const std::optional<quint32> read = ChartVisualSceneBuilder::parseColor(Value(text));
    ASSERT_EQ(read.has_value(), expected.has_value());
    if (read) {
      EXPECT_EQ(*read, static_cast<quint32>(expected->rgba()));
    }
  };
  for (const char16_t* text : {u"#80FF0000",
                               u"#80ff00aa",
                               u"  FF0000 ",
                               u"\tff0000\r\n",
                               u"\vFF0000\f",
                               u"0x#00ff00",
                               u"0X00FF00",
                               u"0xFF00FF00",
                               u"#0x00FF00",
                               u"0x",
                               u"#",
                               u"0x#",
                               u"##FF0000",
                               u"#F00",
                               u"#FF00000",
                               u"#FF0000000",
                               u"#FF00G0",
                               u"red",
                               u"",
                               u" ",
                               u"+FF0000",
                               u"-FF0000",
                               u"FF 0000",
                               u"\u00A0FF0000",
                               u"FF0000\u3000",
                               u"\uFF26F0000",
                               u"\u0131FF0000",
                               u"#ff00\u00e9e",
                               u"\x1F"
                               u"FF0000",
                               u"\x1C#FF0000",
                               u"0\u0078FF0000"}) {
    same(QString::fromUtf16(text));
  }
  // Texts drawn from the characters the grammar turns on.
  const QString alphabet = QStringLiteral("0123456789abcdefABCDEFxX#g \t\r") + QChar(0x00A0) + QChar(0x0131);
  quint32 seed = 12345;
  for (int n = 0; n < 4000; ++n) {
    QString text;
    const int length = n % 13;
    for (int i = 0; i < length; ++i) {
      seed = seed * 1664525u + 1013904223u;
      text += alphabet[qsizetype((seed >> 8) % quint32(alphabet.size()))];
    }
    same(text);
  }
  // Other kinds keep their text forms' reading.
  EXPECT_EQ(ChartVisualSceneBuilder::parseColor(Value()), std::nullopt);
  EXPECT_EQ(ChartVisualSceneBuilder::parseColor(Value(qint64(16711680))), 0x16711680u);
}

TEST(ChartVisualSceneBuilderTest, ColoursReadSixOrEightDigitsElseTheKeysDefault) {
  struct Case {
    const char* color;
    quint32 argb;
  };
  for (const Case& c : {
           Case{R"("#80FF0000")", 0x80FF0000},
           Case{R"("  FF0000 ")", 0xFFFF0000},
           Case{R"("0x#00ff00")", 0xFF00FF00},
           Case{R"("#F00")", 0xFF67E8F9},
           Case{R"("red")", 0xFF67E8F9},
           Case{R"("")", 0xFF67E8F9},
           Case{R"(123)", 0xFF67E8F9},
       }) {
    SCOPED_TRACE(c.color);
    const JovVisualNodePtr node = onlyNode(QStringLiteral(R"({"kind":"plot","color":%1})").arg(c.color));
    EXPECT_EQ(node->as<JovVisualPlotNode>()->color, c.argb);
  }
  const JovVisualNodePtr table = onlyNode(QStringLiteral(R"({"kind":"table","backgroundColor":"#12345678","borderColor":"x"})"));
  EXPECT_EQ(table->as<JovVisualTableNode>()->backgroundColor, 0x12345678u);
  EXPECT_EQ(table->as<JovVisualTableNode>()->borderColor, std::nullopt);
}

TEST(ChartVisualSceneBuilderTest, AnchorsAreAnIndexOrATimestampWithASnap) {
  struct Case {
    const char* anchor;
    JovVisualAnchor expected;
  };
  for (const Case& c : {
           Case{R"({"type":" INDEX ","value":"12"})", JovVisualAnchor::atIndex(12)},
           Case{R"({"value":1700000000000})", JovVisualAnchor::atTime(1700000000000)},
           Case{R"({"type":"bar","value":7.8,"snap":" Left"})", JovVisualAnchor::atTime(7, JovVisualAnchorSnap::left)},
           Case{R"({"type":"time","value":"x","snap":"exact"})",
                JovVisualAnchor::atTime(0, JovVisualAnchorSnap::exact)},
           Case{R"({"type":"index","value":3,"snap":"right"})",
                JovVisualAnchor{.index = 3, .snap = JovVisualAnchorSnap::right}},
           Case{R"(null)", JovVisualAnchor::atTime(0)},
           Case{R"({"type":"Time ","value":4,"snap":"EXACT"})", JovVisualAnchor::atTime(4, JovVisualAnchorSnap::exact)},
           Case{R"({"type":"indexes","value":4,"snap":"lefts"})", JovVisualAnchor::atTime(4)},
           Case{R"({"type":5,"value":4,"snap":null})", JovVisualAnchor::atTime(4)},
           Case{R"({"value":4,"snap":"nearest"})", JovVisualAnchor::atTime(4)},
           Case{R"({"value":4,"snap":"\tright\n"})", JovVisualAnchor::atTime(4, JovVisualAnchorSnap::right)},
           Case{R"({"value":4,"snap":"left\u001f"})", JovVisualAnchor::atTime(4)},
           Case{R"({"value":4,"snap":"\u00e9xact"})", JovVisualAnchor::atTime(4)},
           Case{R"({"type":"\u0130ndex","value":4})", JovVisualAnchor::atTime(4)},
       }) {
    SCOPED_TRACE(c.anchor);
    const auto point =
        onlyItem("plot", "points", QStringLiteral(R"({"anchor":%1})").arg(c.anchor), &JovVisualPlotNode::points);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->anchor, c.expected);
  }
  const auto level = onlyItem("level", "levels", QStringLiteral(R"({"end":{"value":5}})"), &JovVisualLevelNode::levels);
  EXPECT_EQ(level->start, std::nullopt) << "a level line without start has none";
  EXPECT_EQ(level->end, JovVisualAnchor::atTime(5));
  const auto segment = onlyItem("line", "lines", QStringLiteral("{}"), &JovVisualLineNode::lines);
  EXPECT_EQ(segment->start, JovVisualAnchor::atTime(0)) << "a segment's anchors are always built";
}

TEST(ChartVisualSceneBuilderTest, PanesAndEnumerationTextsMapToTheirMembers) {
  struct PaneCase {
    const char* pane;
    JovVisualPaneTarget target;
  };
  for (const PaneCase& c : {
           PaneCase{R"("INDICATOR:2")", JovVisualPaneTarget::indicator(2)},
           PaneCase{R"("indicator:")", JovVisualPaneTarget::indicator(0)},
           PaneCase{R"("indicator:x")", JovVisualPaneTarget::indicator(0)},
           PaneCase{R"("indicator-2")", JovVisualPaneTarget::main()},
           PaneCase{R"(" VOLUME ")", JovVisualPaneTarget::volume()},
           PaneCase{R"("chart")", JovVisualPaneTarget::chart()},
           PaneCase{R"(null)", JovVisualPaneTarget::main()},
       }) {
    SCOPED_TRACE(c.pane);
    EXPECT_EQ(onlyNode(QStringLiteral(R"({"kind":"plot","pane":%1})").arg(c.pane))->pane(), c.target);
  }

  EXPECT_EQ(shapeItem(QStringLiteral(R"({"shape":"Circle"})"))->shape, JovVisualTextShape::flag)
      << "shape texts are case-sensitive";
  EXPECT_EQ(shapeItem(QStringLiteral(R"({"shape":" labelDown "})"))->shape, JovVisualTextShape::labelDown);
  const auto icon = shapeItem(QStringLiteral(R"({"shape":"workspace_premium_sharp"})"));
  EXPECT_EQ(icon->shape, JovVisualTextShape::icon);
  EXPECT_EQ(icon->icon, QStringLiteral("workspace_premium_sharp"));
  EXPECT_EQ(shapeItem(QStringLiteral(R"({"shape":"rocket_sharp"})"))->icon, std::nullopt);

  const auto segment = onlyItem("line", "lines", QStringLiteral(R"({"strokeStyle":"DASHED"})"), &JovVisualLineNode::lines);
  EXPECT_EQ(segment->strokeStyle, JovVisualStrokeStyle::dashed) << "stroke texts are not case-sensitive";

  const struct {
    const char* style;
    JovVisualPlotStyle expected;
  } styles[] = {{"linebr", JovVisualPlotStyle::lineBreak}, {"stepline", JovVisualPlotStyle::stepLine},
                {"stepLine", JovVisualPlotStyle::stepLine}, {"Area", JovVisualPlotStyle::line},
                {"columns", JovVisualPlotStyle::columns}};
  for (const auto& c : styles) {
    EXPECT_EQ(onlyNode(QStringLiteral(R"({"kind":"plot","style":"%1"})").arg(QLatin1String(c.style)))
                  ->as<JovVisualPlotNode>()
                  ->style,
              c.expected)
        << c.style;
  }
  EXPECT_EQ(onlyNode(QStringLiteral(R"({"kind":"table","placement":"bottomLeft"})"))->as<JovVisualTableNode>()->placement,
            JovVisualTablePlacement::bottomLeft);
  EXPECT_EQ(onlyNode(QStringLiteral(R"({"kind":"table","placement":"bottomleft"})"))->as<JovVisualTableNode>()->placement,
            JovVisualTablePlacement::topRight);

  const auto bar = onlyItem("barColor", "points",
                            QStringLiteral(R"({"style":{"upColor":"00FF00","colorMode":" Trend"}})"),
                            &JovVisualBarColorNode::points);
  EXPECT_EQ(bar->style.upColor, 0xFF00FF00u);
  EXPECT_EQ(bar->style.bodyColor, std::nullopt);
  EXPECT_EQ(bar->style.colorMode, JovVisualBarColorMode::trend);
  EXPECT_EQ(onlyItem("barColor", "points", QStringLiteral("{}"), &JovVisualBarColorNode::points)->style,
            JovVisualBarStyle::empty());
}

TEST(ChartVisualSceneBuilderTest, ItemTextsAndDefaults) {
  const JovVisualNodePtr table = onlyNode(QStringLiteral(
      R"({"kind":"table","title":" T ","rows":[{"cells":[{"text":"  a b  ","align":"CENTER","emphasize":1},{"text":5},3]},"x"]})"));
  const JovVisualTableNode& t = *table->as<JovVisualTableNode>();
  EXPECT_EQ(t.title, QStringLiteral("T"));
  ASSERT_EQ(t.rows.size(), 1u);
  ASSERT_EQ(t.rows[0].cells.size(), 2u);
  EXPECT_EQ(t.rows[0].cells[0].text, "  a b  ") << "cell texts keep their blanks";
  EXPECT_EQ(t.rows[0].cells[0].align, JovVisualTextAlign::center);
  EXPECT_TRUE(t.rows[0].cells[0].emphasize);
  EXPECT_EQ(t.rows[0].cells[1].text, "5");

  const auto box = onlyItem("box", "boxes", QStringLiteral(R"({"text":"   ","top":"2.5","bottom":"x"})"),
                            &JovVisualBoxNode::boxes);
  EXPECT_EQ(box->text, std::nullopt) << "a text of blanks is absent";
  EXPECT_EQ(box->top, 2.5);
  EXPECT_EQ(box->bottom, 0.0);
  EXPECT_EQ(box->borderColor, 0xFF38BDF8u);

  const auto shape = shapeItem(QStringLiteral("{}"));
  EXPECT_EQ(*shape, (JovVisualTextShapeItem{.anchor = JovVisualAnchor::atTime(0)}));
  const auto span = onlyItem("background", "spans", QStringLiteral(R"({"fillPane":"TRUE"})"),
                             &JovVisualBackgroundNode::spans);
  EXPECT_EQ(span->color, 0x1F22C55Eu);
  EXPECT_TRUE(span->fillPane);
}

TEST(ChartVisualSceneBuilderTest, AContainerOfTheWrongKindFailsTheBuild) {
  for (const char* scene : {
           R"({"layers":{"id":"a"}})",
           R"({"layers":[{"nodes":"plot"}]})",
           R"({"layers":[{"nodes":[{"kind":"plot","points":"1,2"}]}]})",
           R"({"layers":[{"nodes":[{"kind":"plot","points":[{"anchor":[1]}]}]}]})",
           R"({"layers":[{"nodes":[{"kind":"line","lines":[{"end":5}]}]}]})",
           R"({"layers":[{"nodes":[{"kind":"barColor","points":[{"style":"red"}]}]}]})",
           R"({"layers":[{"nodes":[{"kind":"table","rows":[{"cells":{}}]}]}]})",
       }) {
    EXPECT_THROW(build(js(scene)), Error) << scene;
  }
  const auto points = [](const char* list) {
    const JovVisualNodePtr node = onlyNode(QStringLiteral(R"({"kind":"plot","points":%1})").arg(list));
    return node->as<JovVisualPlotNode>()->points.size();
  };
  EXPECT_EQ(points("null"), 0u);
  EXPECT_EQ(points(R"([3,{"value":1}])"), 1u);
  EXPECT_EQ(points(R"([{"value":1,"anchor":null}])"), 1u);
}

// The build limits the scene and says nothing; the controller that shows
// it reports the trim without walking the scene again.
TEST(ChartVisualSceneBuilderTest, BuiltScenesStayWithinTheChartsLimits) {
  ValueList layers;
  for (int i = 0; i < JovVisualSceneLimits::kMaxLayers + 5; ++i) layers.push_back(Value::object({{"id", i}}));
  CapturedDiagnostics captured;
  const JovVisualScenePtr built = build(Value::object({{"layers", Value(std::move(layers))}}));
  EXPECT_EQ(built->layers.size(), static_cast<size_t>(JovVisualSceneLimits::kMaxLayers));
  EXPECT_TRUE(captured.lines().isEmpty());
  const JovVisualSceneLimits::Result again = JovVisualSceneLimits::apply(built);
  EXPECT_EQ(again.scene, built);
  EXPECT_EQ(again.trim.layersDropped, 5);
  JovVisualController controller;
  controller.setScene(built);
  EXPECT_EQ(controller.scene(), built);
  EXPECT_EQ(captured.lines(), QStringList{QStringLiteral("[chart][visual-scene] limits applied: dropped layers past 300: 5")});

  const auto shape = shapeItem(QStringLiteral(R"({"text":"buy\u0007\u202E now","size":1e9,"value":1})"));
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->text, QStringLiteral("buy now"));
  EXPECT_EQ(shape->size, JovVisualSceneLimits::kMaxMarkerSize);
}

// A marker the limits drop pushes no marker they keep: the limits come
// before the stacking. Each case keeps node "b", whose one marker shares
// candle 0 and its price with a marker of node "a" that a cap drops (and
// "a" sorts first, so that stacked together "b" would be pushed out).
TEST(ChartVisualSceneBuilderTest, MarkersPastACapPushNoMarkerThatStays) {
  const auto marker = [](int candle) {
    return Value::object({{"anchor", Value::object({{"type", "index"}, {"value", candle}})},
                          {"value", 100},
                          {"shape", "circle"},
                          {"size", 10},
                          {"yOffsetPx", -10}});
  };
  const auto markers = [](const char* id, ValueList items) {
    return Value::object({{"kind", "textShape"}, {"id", id}, {"items", Value(std::move(items))}});
  };
  const auto sceneOf = [](ValueList nodes) {
    return Value::object({{"layers", ValueList{Value::object({{"id", "l"}, {"nodes", Value(std::move(nodes))}})}}});
  };
  struct Case {
    const char* what;
    Value scene;
    qint64 JovVisualSceneTrim::*count;
  };
  ValueList manyMarkers;  // the oldest on candle 0, then one on each later candle
  for (int i = 0; i <= JovVisualSceneLimits::kMaxTextShapeItemsPerNode; ++i) manyMarkers.push_back(marker(i));
  ValueList pastTheNodeCap{markers("b", {marker(0)})};
  for (int i = 0; i < JovVisualSceneLimits::kMaxNodes; ++i) {
    pastTheNodeCap.push_back(Value::object({{"kind", "plot"},
                                            {"id", QStringLiteral("p%1").arg(i)},
                                            {"points", ValueList{Value::object({{"value", 1}})}}}));
  }
  pastTheNodeCap.push_back(markers("a", {marker(0)}));
  const Case cases[] = {
      {"the oldest item past the per-node cap", sceneOf({markers("a", std::move(manyMarkers)), markers("b", {marker(0)})}),
       &JovVisualSceneTrim::textShapeItemsDropped},
      {"a node past the scene's node cap", sceneOf(std::move(pastTheNodeCap)), &JovVisualSceneTrim::nodesDropped},
  };
  for (const Case& c : cases) {
    const JovVisualScenePtr built = build(c.scene);
    ASSERT_TRUE(built->limited) << c.what;
    EXPECT_GT((*built->limited).*c.count, 0) << c.what;
    const JovVisualTextShapeItem* kept = nullptr;
    for (const JovVisualNodePtr& node : built->layers.at(0).nodes) {
      if (node->id() == u"b") kept = &node->as<JovVisualTextShapeNode>()->items.items().at(0);
    }
    ASSERT_TRUE(kept) << c.what;
    EXPECT_EQ(kept->yOffsetPx, -10.0) << c.what;
  }
}

// A build that remembers node and item records gives what a plain build
// gives, on every build and after an item map changed; it forgets what it
// did not meet.
TEST(ChartVisualSceneBuilderTest, RememberedRecordsBuildTheSameScene) {
  Value scene = js(R"({"layers":[{"nodes":[
      {"kind":"plot","points":[{"anchor":{"type":"index","value":1},"value":2,"color":"#FF102030"},
                               {"anchor":{"value":5},"value":3}]},
      {"kind":"textShape","items":[{"anchor":{"type":"index","value":1},"value":2,"shape":"arrowUp","text":"B"}]},
      {"kind":"table","rows":[{"cells":[{"text":"a"},{"text":"b","align":"end"}]}]}]}]})");
  const auto records = [](const JovVisualScenePtr& built) {
    const std::vector<JovVisualNodePtr>& nodes = built->layers.at(0).nodes;
    return std::tuple(nodes.at(0)->as<JovVisualPlotNode>()->points.items(),
                      nodes.at(1)->as<JovVisualTextShapeNode>()->items.items(), nodes.at(2)->as<JovVisualTableNode>()->rows);
  };
  ChartVisualSceneBuildMemory memory;
  const auto remembered = [&] {
    const ChartVisualSceneBuildMemory::Scope scope(memory);
    return build(scene);
  };
  EXPECT_EQ(records(remembered()), records(build(scene)));
  EXPECT_EQ(memory.size(), 6u);  // three nodes, two points and the marker; table rows are read anew
  const JovVisualScenePtr again = remembered();
  EXPECT_EQ(records(again), records(build(scene)));
  EXPECT_EQ(memory.size(), 3u) << "unchanged nodes are taken whole";

  Value& point = scene.member("layers").element(0).member("nodes").element(0).member("points").element(1);
  point.insert("value", 9);
  point.member("anchor").insert("type", "index");
  const JovVisualScenePtr changed = remembered();
  EXPECT_EQ(records(changed), records(build(scene)));
  EXPECT_EQ(std::get<0>(records(changed))[1].value, 9.0);
  EXPECT_EQ(changed->layers[0].nodes[1], again->layers[0].nodes[1]) << "the marker node is the same object";
  EXPECT_NE(changed->layers[0].nodes[0], again->layers[0].nodes[0]);

  scene.member("layers").element(0).member("nodes").mutableList().resize(1);
  remembered();
  EXPECT_EQ(memory.size(), 1u);
}

// Markers of two nodes on one candle and price are stacked apart: a
// remembered build that stacks them alike hands on the same stacked nodes;
// once the stacking changes, new ones with the plain build's offsets.
TEST(ChartVisualSceneBuilderTest, RememberedBuildsKeepNodesStackedAlike) {
  Value scene = js(R"({"layers":[{"nodes":[
      {"id":"a","kind":"textShape","items":[{"anchor":{"type":"index","value":3},"value":10,"size":10}]},
      {"id":"b","kind":"textShape","items":[{"anchor":{"type":"index","value":3},"value":10,"size":10}]}]}]})");
  const auto offsets = [](const JovVisualScenePtr& built) {
    std::vector<double> out;
    for (const JovVisualNodePtr& node : built->layers.at(0).nodes) {
      for (const JovVisualTextShapeItem& item : node->as<JovVisualTextShapeNode>()->items) out.push_back(item.yOffsetPx);
    }
    return out;
  };
  ChartVisualSceneBuildMemory memory;
  const auto remembered = [&] {
    const ChartVisualSceneBuildMemory::Scope scope(memory);
    return build(scene);
  };
  const JovVisualScenePtr first = remembered();
  ASSERT_EQ(offsets(first), offsets(build(scene)));
  ASSERT_NE(offsets(first)[0], offsets(first)[1]) << "the fixture stacks";
  const JovVisualScenePtr second = remembered();
  EXPECT_EQ(second->layers[0].nodes, first->layers[0].nodes);

  scene.member("layers").element(0).member("nodes").element(0).member("items").element(0).insert("size", 30);
  const JovVisualScenePtr grown = remembered();
  EXPECT_EQ(offsets(grown), offsets(build(scene)));
  EXPECT_NE(offsets(grown), offsets(first));
  EXPECT_NE(grown->layers[0].nodes[1], first->layers[0].nodes[1]);
}

// A remembered build whose markers stay apart hands on the nodes as read;
// stacked again after it, and apart again, it gives what a plain build gives.
TEST(ChartVisualSceneBuilderTest, RememberedBuildsBetweenStackedAndApartAnswerAsPlainBuilds) {
  Value scene = js(R"({"layers":[{"nodes":[
      {"id":"a","kind":"textShape","items":[{"anchor":{"type":"index","value":3},"value":10,"size":10}]}]},
      {"nodes":[
      {"id":"b","kind":"textShape","items":[{"anchor":{"type":"index","value":3},"value":10,"size":10}]}]}]})");
  const auto offsets = [](const JovVisualScenePtr& built) {
    std::vector<double> out;
    for (const JovVisualLayer& layer : built->layers) {
      for (const JovVisualNodePtr& node : layer.nodes) {
        for (const JovVisualTextShapeItem& item : node->as<JovVisualTextShapeNode>()->items) {
          out.push_back(item.yOffsetPx);
        }
      }
    }
    return out;
  };
  ChartVisualSceneBuildMemory memory;
  const auto remembered = [&] {
    const ChartVisualSceneBuildMemory::Scope scope(memory);
    return build(scene);
  };
  for (const int value : {10, 11, 11, 10, 12, 10}) {
    SCOPED_TRACE(value);
    scene.member("layers").element(1).member("nodes").element(0).member("items").element(0).insert("value", value);
    const JovVisualScenePtr kept = remembered();
    const JovVisualScenePtr plain = build(scene);
    EXPECT_EQ(offsets(kept), offsets(plain));
    EXPECT_EQ(offsets(kept)[0] != offsets(kept)[1], value == 10) << "stacked only on one price";
    EXPECT_EQ(kept->limited.has_value(), plain->limited.has_value());
  }
}

// A node's list cut a few bars further along, or back, shares most of its
// maps with the last build's: the remembered build still gives what a plain
// build gives, also when a shared map changed or the node's kind did.
TEST(ChartVisualSceneBuilderTest, RememberedListsFollowACutThatMoves) {
  ValueList all;
  for (int bar = 0; bar < 40; ++bar) {
    all.push_back(Value::object({{"anchor", Value::object({{"type", "index"}, {"value", bar}})}, {"value", bar},
                                 {"upper", bar + 1}, {"lower", bar - 1}}));
  }
  const auto sceneOf = [&](const char* kind, int from, int to) {
    ValueList kept(all.begin() + from, all.begin() + to);
    return Value::object({{"layers", ValueList{Value::object({{"nodes", ValueList{Value::object(
                                         {{"id", "p"}, {"kind", kind}, {"points", Value(std::move(kept))}})}}})}}});
  };
  const auto values = [](const JovVisualScenePtr& built) {
    std::vector<double> out;
    const JovVisualNodePtr& node = built->layers.at(0).nodes.at(0);
    if (const auto* plot = node->as<JovVisualPlotNode>()) {
      for (const JovVisualValuePoint& point : plot->points) out.push_back(point.value);
    } else {
      for (const JovVisualFillPoint& point : node->as<JovVisualFillNode>()->points) out.push_back(point.upper);
    }
    return out;
  };
  ChartVisualSceneBuildMemory memory;
  const auto remembered = [&](const Value& scene) {
    const ChartVisualSceneBuildMemory::Scope scope(memory);
    return build(scene);
  };
  struct Step {
    const char* kind;
    int from, to;
  };
  const Step steps[] = {{"plot", 0, 20}, {"plot", 4, 24}, {"plot", 2, 22}, {"plot", 30, 40}, {"plot", 0, 40},
                        {"fill", 0, 40}, {"fill", 5, 25}, {"plot", 5, 25}};
  for (const Step& step : steps) {
    const Value scene = sceneOf(step.kind, step.from, step.to);
    EXPECT_EQ(values(remembered(scene)), values(build(scene))) << step.kind << " " << step.from << ".." << step.to;
  }
  all[10].insert("value", 99);
  const Value changed = sceneOf("plot", 5, 25);
  EXPECT_EQ(values(remembered(changed)), values(build(changed)));
  EXPECT_EQ(values(remembered(changed))[5], 99.0);
}

// A list cut a few bars along shares a run of records with the last build's,
// and the scene tells where it came from: the chart that showed the last
// scene keeps what it resolved of that run. What it keeps equals what a
// chart that never saw the earlier scenes resolves, through cuts that move
// on, back and shrink, a map replaced or put in the middle, anchors out of
// time order, candles that stayed, grew or moved, a list of another node
// and a chart that did not show the scene before.
TEST(ChartVisualSceneBuilderTest, ChartsKeepWhatTheyResolvedOfRememberedRuns) {
  // Time anchors on the candles' open times, every fifth bar by index, and
  // bar 13 back on bar 11's time.
  ValueList all;
  for (int bar = 0; bar < 40; ++bar) {
    const Value anchor = bar % 5 == 0 ? Value::object({{"type", "index"}, {"value", bar}})
                                      : Value::object({{"value", 1000 + (bar == 13 ? 11 : bar) * 1000}});
    all.push_back(Value::object({{"anchor", anchor}, {"value", bar}}));
  }
  const Value inserted = Value::object({{"anchor", Value::object({{"value", 8500}})}, {"value", -1}});
  struct Step {
    const char* name;
    const char* id;
    int from, to;
    std::vector<KLineEntity> candles;
    bool insert = false;  // `inserted` after the cut's third map
  };
  std::vector<KLineEntity> moved = candleRun(40);
  moved[20].timestamp += 500;
  const std::vector<Step> steps{
      {"first", "p", 0, 20, candleRun(25)},
      {"on", "p", 4, 24, candleRun(25)},
      {"back", "p", 2, 22, candleRun(30)},
      {"shorter", "p", 2, 18, candleRun(30)},
      {"inserted", "p", 2, 18, candleRun(30), true},
      {"grown", "p", 6, 30, candleRun(34)},
      {"moved", "p", 8, 32, moved},
      {"replaced", "p", 8, 32, candleRun(39)},
      {"otherNode", "q", 8, 32, candleRun(40)},
      {"again", "p", 9, 33, candleRun(40)},
  };
  const auto sceneOf = [&](const Step& step) {
    ValueList kept(all.begin() + step.from, all.begin() + step.to);
    if (step.insert) kept.insert(kept.begin() + 3, inserted);
    return Value::object(
        {{"layers", ValueList{Value::object(
                        {{"nodes", ValueList{Value::object(
                                       {{"id", step.id}, {"kind", "plot"}, {"points", Value(std::move(kept))}})}}})}}});
  };
  const auto placed = [](const JovVisualIndexedSlice<JovVisualValuePoint>& slice) {
    std::vector<std::tuple<qint64, qint64, double>> out;
    for (const auto& it : slice.window()) out.emplace_back(it.index, it.order, it.item->value);
    return out;
  };
  ChartVisualSceneBuildMemory memory;
  JovVisualController chart;
  // Shown every other scene: the lists its scenes came from are none it saw.
  JovVisualController other;
  bool otherShows = false;
  // The chart's candles, in one storage: a step with as many candles as the
  // one before shows the same candle list.
  std::vector<KLineEntity> candles;
  candles.reserve(64);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    candles.assign(step.candles.begin(), step.candles.end());
    if (std::string(step.name) == "replaced")
      all[20] = Value::object({{"anchor", all[20].get("anchor")}, {"value", 99}});
    const Value raw = sceneOf(step);
    JovVisualScenePtr scene;
    {
      const ChartVisualSceneBuildMemory::Scope scope(memory);
      scene = ChartVisualSceneBuilder::build(raw, candles);
    }
    chart.setScene(scene);
    otherShows = !otherShows;
    if (otherShows) other.setScene(scene);
    const JovVisualList<JovVisualValuePoint>& points = scene->layers.at(0).nodes.at(0)->as<JovVisualPlotNode>()->points;
    JovVisualController fresh;
    for (const auto& [start, end] : {std::pair<qint64, qint64>{0, 50}, {10, 20}}) {
      const auto expected = placed(fresh.visibleIndexedItems(points, candles, start, end));
      EXPECT_EQ(placed(chart.visibleIndexedItems(points, candles, start, end)), expected);
      if (otherShows) {
        EXPECT_EQ(placed(other.visibleIndexedItems(points, candles, start, end)), expected);
      }
    }
  }
}

// A list with elements that are no maps among its items: a remembered build
// reads the maps alone, in order, as a plain build does, while the cut moves
// on, back and past the odd elements.
TEST(ChartVisualSceneBuilderTest, RememberedListsSkipElementsThatAreNoMaps) {
  ValueList all;
  for (int bar = 0; bar < 40; ++bar) {
    if (bar % 7 == 3) {
      all.push_back(bar % 2 ? Value(bar) : Value());
      continue;
    }
    all.push_back(Value::object({{"anchor", Value::object({{"type", "index"}, {"value", bar}})}, {"value", bar}}));
  }
  const auto sceneOf = [&](int from, int to) {
    return Value::object(
        {{"layers",
          ValueList{Value::object(
              {{"nodes", ValueList{Value::object({{"id", "p"},
                                                  {"kind", "plot"},
                                                  {"points", ValueList(all.begin() + from, all.begin() + to)}})}}})}}});
  };
  const auto values = [](const JovVisualScenePtr& built) {
    std::vector<double> out;
    for (const JovVisualValuePoint& point : built->layers.at(0).nodes.at(0)->as<JovVisualPlotNode>()->points) {
      out.push_back(point.value);
    }
    return out;
  };
  ChartVisualSceneBuildMemory memory;
  for (const auto& [from, to] : std::vector<std::pair<int, int>>{
           {0, 20}, {2, 22}, {4, 24}, {1, 21}, {3, 23}, {10, 40}, {11, 40}, {0, 40}, {5, 8}}) {
    SCOPED_TRACE(testing::Message() << from << ".." << to);
    const Value raw = sceneOf(from, to);
    EXPECT_EQ(values(rememberedBuild(memory, raw)), values(build(raw)));
  }
}

// The limits pass a run of records taken from a list that passed them as it
// stands and check the rest: a remembered build keeps and counts what a
// plain build does while items out of the limits come into the cut, stay in
// a run taken from a list that did not pass, and leave it.
TEST(ChartVisualSceneBuilderTest, RememberedRunsStayWithinTheLimits) {
  ValueList all;
  for (int bar = 0; bar < 30; ++bar) {
    const qint64 index = bar == 20 ? 2 * JovVisualSceneLimits::kMaxAnchorIndex : bar;
    all.push_back(Value::object({{"anchor", Value::object({{"type", "index"}, {"value", index}})},
                                 {"value", bar == 12 ? Value(std::nan("")) : Value(bar)}}));
  }
  const auto sceneOf = [&](int from, int to) {
    ValueList kept(all.begin() + from, all.begin() + to);
    return Value::object(
        {{"layers", ValueList{Value::object(
                        {{"nodes", ValueList{Value::object(
                                       {{"id", "p"}, {"kind", "plot"}, {"points", Value(std::move(kept))}})}}})}}});
  };
  const auto shown = [](const JovVisualScenePtr& built) {
    std::vector<double> values;
    for (const JovVisualValuePoint& point : built->layers.at(0).nodes.at(0)->as<JovVisualPlotNode>()->points) {
      values.push_back(point.value);
    }
    return std::pair(values, built->limited);
  };
  ChartVisualSceneBuildMemory memory;
  for (const auto& [from, to] : std::vector<std::pair<int, int>>{
           {0, 10}, {2, 12}, {3, 13}, {5, 15}, {8, 18}, {9, 19}, {13, 23}, {14, 24}, {21, 30}, {22, 30}, {0, 30}}) {
    SCOPED_TRACE(testing::Message() << from << ".." << to);
    const Value raw = sceneOf(from, to);
    EXPECT_EQ(shown(rememberedBuild(memory, raw)), shown(build(raw)));
  }
}

// Of several nodes read anew in one build, each list is told apart when the
// limits pass it or not: a clean list and one with items out of the limits
// cut along together, beside a node taken whole, keep and count what a plain
// build does.
TEST(ChartVisualSceneBuilderTest, RememberedRunsOfSeveralNodesStayWithinTheLimits) {
  const auto pointsOf = [](bool clean) {
    ValueList all;
    for (int bar = 0; bar < 30; ++bar) {
      const qint64 index = !clean && bar == 20 ? 2 * JovVisualSceneLimits::kMaxAnchorIndex : bar;
      all.push_back(Value::object({{"anchor", Value::object({{"type", "index"}, {"value", index}})},
                                   {"value", !clean && bar == 12 ? Value(std::nan("")) : Value(bar)}}));
    }
    return all;
  };
  const ValueList clean = pointsOf(true);
  const ValueList dirty = pointsOf(false);
  const Value still =
      Value::object({{"id", "s"}, {"kind", "plot"}, {"points", ValueList(clean.begin(), clean.begin() + 5)}});
  const auto sceneOf = [&](int from, int to, bool dirtyFirst) {
    const auto node = [&](const char* id, const ValueList& all) {
      return Value::object({{"id", id}, {"kind", "plot"}, {"points", ValueList(all.begin() + from, all.begin() + to)}});
    };
    ValueList nodes{node("p", dirtyFirst ? dirty : clean), still, node("q", dirtyFirst ? clean : dirty)};
    return Value::object({{"layers", ValueList{Value::object({{"nodes", Value(std::move(nodes))}})}}});
  };
  const auto shown = [](const JovVisualScenePtr& built) {
    std::vector<std::vector<double>> values;
    for (const JovVisualNodePtr& node : built->layers.at(0).nodes) {
      values.emplace_back();
      for (const JovVisualValuePoint& point : node->as<JovVisualPlotNode>()->points)
        values.back().push_back(point.value);
    }
    return std::pair(values, built->limited);
  };
  ChartVisualSceneBuildMemory memory;
  struct Step {
    int from, to;
    bool dirtyFirst;
  };
  for (const Step& step : std::vector<Step>{{0, 10, false},
                                            {2, 12, false},
                                            {5, 15, false},
                                            {8, 18, true},
                                            {9, 19, true},
                                            {13, 23, true},
                                            {14, 24, false},
                                            {15, 25, false},
                                            {21, 30, true},
                                            {0, 30, true}}) {
    SCOPED_TRACE(testing::Message() << step.from << ".." << step.to << (step.dirtyFirst ? " dirty first" : ""));
    const Value raw = sceneOf(step.from, step.to, step.dirtyFirst);
    EXPECT_EQ(shown(rememberedBuild(memory, raw)), shown(build(raw)));
  }
}

}  // namespace
}  // namespace kw
