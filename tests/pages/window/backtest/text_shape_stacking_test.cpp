#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "pages/window/backtest/chart_visual_scene_builder/chart_visual_scene_builder.h"

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kw {
namespace {

using test::js;

// A text-shape node: its id and its markers' JSON maps.
struct Shapes {
  const char* id;
  std::vector<QString> items;
  const char* pane = "main";
};

QString nodeJson(const Shapes& node) {
  return QStringLiteral(R"({"kind":"textShape","id":"%1","pane":"%2","items":[%3]})")
      .arg(QLatin1String(node.id), QLatin1String(node.pane), QStringList(node.items.begin(), node.items.end()).join(u','));
}

// Every marker's offset after the build, in scene order.
std::vector<double> offsets(const std::vector<std::vector<Shapes>>& layers,
                            const std::vector<KLineEntity>& candles = {}) {
  QStringList layerTexts;
  for (const std::vector<Shapes>& layer : layers) {
    QStringList nodes;
    for (const Shapes& node : layer) nodes << nodeJson(node);
    layerTexts << QStringLiteral(R"({"nodes":[%1]})").arg(nodes.join(u','));
  }
  const Value scene = js(QStringLiteral(R"({"layers":[%1]})").arg(layerTexts.join(u',')).toUtf8().constData());
  const JovVisualScenePtr built = ChartVisualSceneBuilder::build(scene, candles);
  std::vector<double> out;
  for (const JovVisualLayer& layer : built->layers) {
    for (const JovVisualNodePtr& node : layer.nodes) {
      for (const JovVisualTextShapeItem& item : node->as<JovVisualTextShapeNode>()->items) out.push_back(item.yOffsetPx);
    }
  }
  return out;
}

std::vector<KLineEntity> candlesAt(std::initializer_list<qint64> times) {
  std::vector<KLineEntity> candles;
  for (qint64 t : times) candles.push_back(KLineEntity{.timestamp = t});
  return candles;
}

// A marker at candle index `bar` (size 10; a circle's half extent is 6),
// with further keys.
QString marker(const char* offset, const char* value = "2", const char* more = R"("shape":"circle")", int bar = 4) {
  return QStringLiteral(R"({"anchor":{"type":"index","value":%1},"value":%2,"yOffsetPx":%3,%4})")
      .arg(bar)
      .arg(QLatin1String(value), QLatin1String(offset), QLatin1String(more));
}

TEST(TextShapeStackingTest, FurtherNodesArePushedOutwardBeyondTheNearestBlock) {
  const QString circle = marker("-10");
  struct Case {
    const char* name;
    std::vector<Shapes> nodes;
    std::vector<double> expected;
  };
  const std::vector<Case> cases{
      {"one node's markers stay together", {{"a", {circle, circle}}}, {-10, -10}},
      {"the later node id moves: 16 + 5 - 4", {{"a", {circle}}, {"b", {circle}}}, {-10, -27}},
      {"ids, not scene order, break the tie", {{"b", {circle}}, {"a", {circle}}}, {-27, -10}},
      {"a third node goes beyond the second", {{"a", {circle}}, {"b", {circle}}, {"c", {circle}}}, {-10, -27, -44}},
      {"the nearer block keeps its place: 16 + 5 - 6", {{"a", {marker("-12")}}, {"b", {circle}}}, {-27, -10}},
      {"a far block is never pulled in", {{"a", {circle}}, {"b", {marker("-60")}}}, {-10, -60}},
      {"a node's block moves as one", {{"a", {circle}}, {"b", {circle, marker("-20")}}}, {-10, -27, -37}},
      {"opposite sides do not push each other", {{"a", {circle}}, {"b", {marker("10")}}}, {-10, 10}},
      {"negative zero points down", {{"a", {marker("-0.0")}}, {"b", {circle}}}, {-0.0, -17}},
      {"other candles do not stack",
       {{"a", {circle}}, {"b", {marker("-10", "2", R"("shape":"circle")", 5)}}},
       {-10, -10}},
      {"other panes do not stack", {{"a", {circle}}, {"b", {circle}, "volume"}}, {-10, -10}},
      {"values within 10^-6 stack",
       {{"a", {marker("-10", "2.0000001")}}, {"b", {marker("-10", "2.0000002")}}},
       {-10, -27}},
      {"values 10^-6 apart do not", {{"a", {marker("-10", "2.000001")}}, {"b", {marker("-10", "2.000002")}}}, {-10, -10}},
      {"large prices keep their micro digits",
       {{"a", {marker("-10", "3000")}}, {"b", {marker("-10", "3000.000001")}}},
       {-10, -10}},
      {"a bar extreme stacks whatever the values, in any case",
       {{"a", {marker("-10", "1", R"("barExtremaPlacement":"Above")")}},
        {"b", {marker("-10", "9", R"("barExtremaPlacement":" above")")}}},
       {-10, -35}},
      {"a placement word the chart does not draw is no placement",
       {{"a", {marker("-10", "1", R"("barExtremaPlacement":"High")")}},
        {"b", {marker("-10", "9", R"("barExtremaPlacement":"high")")}}},
       {-10, -10}},
      {"a bar extreme never stacks with a value",
       {{"a", {marker("-10", "2", R"("barExtremaPlacement":"above")")}}, {"b", {circle}}},
       {-10, -10}},
      {"an icon is half of 1.8 x its size from its centre: 9 + 5 + 6",
       {{"a", {marker("-10", "2", R"("shape":"text","size":12)"), circle}},
        {"b", {marker("-10", "2", R"("shape":"add_sharp")")}}},
       {-30, -30, -10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> got = offsets({c.nodes});
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i], c.expected[i]) << i;
      EXPECT_EQ(std::signbit(got[i]), std::signbit(c.expected[i])) << i;
    }
  }
}

TEST(TextShapeStackingTest, TimestampMarkersShareTheCandleTheySnapTo) {
  const auto at = [](const char* anchor) {
    return QStringLiteral(R"({"anchor":%1,"value":2,"shape":"circle","yOffsetPx":-10})").arg(QLatin1String(anchor));
  };
  const std::vector<KLineEntity> candles = candlesAt({1000, 2000, 3000});
  struct Case {
    const char* name;
    QString a;
    QString b;
    std::vector<KLineEntity> candles;
    double moved;  // the second marker's offset
  };
  const std::vector<Case> cases{
      {"both snap to 2000", at(R"({"value":1900})"), at(R"({"value":2050,"snap":"left"})"), candles, -27},
      {"different candles", at(R"({"value":1400})"), at(R"({"value":1600})"), candles, -10},
      {"an exact miss is not stacked", at(R"({"value":2000})"), at(R"({"value":2001,"snap":"exact"})"), candles, -10},
      {"an index and a time are different slots", at(R"({"value":2000})"), at(R"({"type":"index","value":1})"),
       candles, -10},
      {"without candles equal times stack", at(R"({"value":5})"), at(R"({"value":5})"), {}, -27},
      {"without candles other times do not", at(R"({"value":5})"), at(R"({"value":6})"), {}, -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(offsets({{{"a", {c.a}}, {"b", {c.b}}}}, c.candles),
              (std::vector<double>{-10, c.moved}));
  }
}

TEST(TextShapeStackingTest, NodesOfOneIdAcrossLayersFormOneBlockAndShareOffsets) {
  // Layer 1's "a" and layer 2's "a" are one block in front of "b"; their
  // item 0 shares one entry, so both take the last one stored.
  const QString circle = marker("-10");
  EXPECT_EQ(offsets({{{"a", {circle}}}, {{"b", {circle}}, {"a", {marker("-30")}}}}),
            (std::vector<double>{-30, -47, -30}));
  // The same at forty candles at once: many ids, each shared by two nodes
  // of different layers.
  std::vector<Shapes> first;
  std::vector<Shapes> second;
  std::vector<QByteArray> ids;
  for (int bar = 0; bar < 40; ++bar) {
    ids.push_back("a" + QByteArray::number(bar));
    ids.push_back("b" + QByteArray::number(bar));
  }
  std::vector<double> expected(40, -30);
  for (int bar = 0; bar < 40; ++bar) {
    const char* a = ids[size_t(2 * bar)].constData();
    const char* b = ids[size_t(2 * bar + 1)].constData();
    first.push_back({a, {marker("-10", "2", R"("shape":"circle")", bar)}});
    second.push_back({b, {marker("-10", "2", R"("shape":"circle")", bar)}});
    second.push_back({a, {marker("-30", "2", R"("shape":"circle")", bar)}});
    expected.insert(expected.end(), {-47, -30});
  }
  EXPECT_EQ(offsets({first, second}), expected);
}

TEST(TextShapeStackingTest, UnmovedNodesStayTheSameObjects) {
  const Value scene = js(R"({"layers":[{"nodes":[
      {"kind":"textShape","id":"a","items":[{"anchor":{"type":"index","value":1},"yOffsetPx":-10}]},
      {"kind":"textShape","id":"b","items":[{"anchor":{"type":"index","value":1},"yOffsetPx":-10}]},
      {"kind":"plot","id":"p"}]}]})");
  const JovVisualScenePtr built = ChartVisualSceneBuilder::build(scene, {});
  std::vector<JovVisualLayer> again = ChartVisualSceneBuilder::normalizeTextShapeScene(built->layers, {});
  ASSERT_EQ(again[0].nodes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(again[0].nodes[i], built->layers[0].nodes[i]) << "already stacked";
  const auto* moved = built->layers[0].nodes[1]->as<JovVisualTextShapeNode>();
  EXPECT_EQ(moved->items[0].yOffsetPx, -35) << "a flag's half extent is its size";
}

// Scenes where no group holds markers of two nodes leave every node as it
// was; where one does, only its nodes move; nodes sharing an id share their
// offsets even in groups of their own.
TEST(TextShapeStackingTest, GroupsOfOneNodeMoveNothing) {
  const auto at = [](int bar, const char* offset, const char* value = "2") {
    return marker(offset, value, R"("shape":"circle")", bar);
  };
  struct Case {
    const char* name;
    std::vector<std::vector<Shapes>> layers;
    std::vector<double> expected;
    std::vector<bool> sameObject;  // per node, in scene order
  };
  const std::vector<Case> cases{
      {"each node on its own candles",
       {{{"a", {at(1, "-10"), at(2, "-10")}}, {"b", {at(3, "-10"), at(4, "12")}}, {"c", {at(5, "-0.0")}}}},
       {-10, -10, -10, 12, -0.0},
       {true, true, true}},
      {"one node's markers on one candle, and far offsets",
       {{{"a", {at(1, "-10"), at(1, "-10"), at(1, "-20")}}, {"b", {at(2, "1e300"), at(3, "-1e300")}}}},
       {-10, -10, -20, 1e300, -1e300},
       {true, true}},
      {"nodes on one candle at other prices and sides",
       {{{"a", {at(1, "-10")}}, {"b", {at(1, "-10", "3")}}, {"c", {at(1, "10")}}}, {{"d", {at(1, "-10", "4")}}}},
       {-10, -10, 10, -10},
       {true, true, true, true}},
      {"one shared group among many",
       {{{"a", {at(1, "-10")}}, {"b", {at(2, "-10")}}, {"c", {at(3, "-10"), at(4, "-10")}}, {"d", {at(4, "-10")}}}},
       {-10, -10, -10, -10, -27},
       {true, true, true, false}},
      {"an id shared across layers takes its last stored offset",
       {{{"a", {at(1, "-10")}}}, {{"a", {at(2, "-30")}}}},
       {-30, -30},
       {false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each node built alone, so that nothing is stacked yet.
    std::vector<JovVisualLayer> layers;
    for (const std::vector<Shapes>& nodes : c.layers) {
      JovVisualLayer& layer = layers.emplace_back();
      for (const Shapes& node : nodes) {
        const Value scene = js(QStringLiteral(R"({"layers":[{"nodes":[%1]}]})").arg(nodeJson(node)).toUtf8().constData());
        layer.nodes.push_back(ChartVisualSceneBuilder::build(scene, {})->layers[0].nodes[0]);
      }
    }
    const std::vector<JovVisualLayer> stacked = ChartVisualSceneBuilder::normalizeTextShapeScene(layers, {});
    std::vector<double> got;
    std::vector<bool> same;
    for (size_t l = 0; l < stacked.size(); ++l) {
      for (size_t n = 0; n < stacked[l].nodes.size(); ++n) {
        same.push_back(stacked[l].nodes[n] == layers[l].nodes[n]);
        for (const JovVisualTextShapeItem& item : stacked[l].nodes[n]->as<JovVisualTextShapeNode>()->items) {
          got.push_back(item.yOffsetPx);
        }
      }
    }
    EXPECT_EQ(got, c.expected);
    for (size_t i = 0; i < got.size() && i < c.expected.size(); ++i) {
      EXPECT_EQ(std::signbit(got[i]), std::signbit(c.expected[i])) << i;
    }
    EXPECT_EQ(same, c.sameObject);
    EXPECT_EQ(offsets(c.layers), c.expected) << "through the build";
  }
}

// A node built alone, so that nothing is stacked yet.
JovVisualNodePtr lone(const Shapes& node) {
  const Value scene = js(QStringLiteral(R"({"layers":[{"nodes":[%1]}]})").arg(nodeJson(node)).toUtf8().constData());
  return ChartVisualSceneBuilder::build(scene, {})->layers[0].nodes[0];
}

// The stacking through one memo, call after call, against the stacking with
// none: the same nodes kept while the candles change under their time
// anchors, and nodes added, removed, moved, regrouped and retyped.
TEST(TextShapeStackingTest, KeptKeysAnswerAsKeysReadAnew) {
  const auto at = [](int time, const char* more = "") {
    return QStringLiteral(R"({"anchor":{"value":%1},"value":2,"shape":"circle","yOffsetPx":-10%2})")
        .arg(time)
        .arg(QLatin1String(more));
  };
  const JovVisualNodePtr a = lone({"a", {at(2000)}});
  const JovVisualNodePtr b = lone({"b", {at(2050)}});  // between candles: read anew every call
  const JovVisualNodePtr c = lone({"c", {at(1000)}});
  const JovVisualNodePtr d = lone({"d", {at(400)}});
  const JovVisualNodePtr aElsewhere = lone({"a", {at(2000)}, "volume"});
  const JovVisualNodePtr aHigher =
      lone({"a", {R"({"anchor":{"value":2000},"value":3,"shape":"circle","yOffsetPx":-10})"}});
  const JovVisualNodePtr above = lone({"e", {at(2000, R"(,"barExtremaPlacement":"above")")}});
  const JovVisualNodePtr aboveAsWritten = lone({"f", {at(2000, R"(,"barExtremaPlacement":" Above ")")}});
  struct Step {
    const char* name;
    std::vector<JovVisualNodePtr> nodes;
    std::vector<KLineEntity> candles;
  };
  const std::vector<Step> steps{
      {"first read", {a, b, c}, candlesAt({1000, 2000, 3000})},
      {"a candle appended", {a, b, c}, candlesAt({1000, 2000, 3000, 4000})},
      {"the last candles dropped", {a, b, c}, candlesAt({1000, 2000})},
      {"the window left a's candle: a snaps onto c's", {a, b, c}, candlesAt({1000})},
      {"a candle inserted before a's", {a, b, c}, candlesAt({1000, 1500, 2000})},
      {"the first candle moved: c snaps onto 1500", {a, b, c}, candlesAt({1500, 2000, 3000})},
      {"candles out of order: a's time is searched past", {a, d}, candlesAt({1500, 2000, 3000, 100, 200, 300, 400})},
      {"in order again", {a, d}, candlesAt({400, 1000, 2000, 3000})},
      {"out of order among candles shared with the next step", {a, c, d}, candlesAt({1000, 2000, 400, 3000})},
      {"a candle appended to those", {a, c, d}, candlesAt({1000, 2000, 400, 3000, 4000})},
      {"in order from the first on", {a, c, d}, candlesAt({400, 1000, 2000, 3000})},
      {"in order, a candle appended", {a, c, d}, candlesAt({400, 1000, 2000, 3000, 4000})},
      {"a node added", {a, d, b}, candlesAt({400, 1000, 2000, 3000})},
      {"nodes moved", {b, a, d}, candlesAt({400, 1000, 2000, 3000})},
      {"a node removed", {b, a}, candlesAt({400, 1000, 2000, 3000})},
      {"a moved to another pane", {b, aElsewhere}, candlesAt({400, 1000, 2000, 3000})},
      {"a at another price", {b, aHigher}, candlesAt({400, 1000, 2000, 3000})},
      {"b back beside a", {b, a}, candlesAt({400, 1000, 2000, 3000})},
      {"a placement", {above, b}, candlesAt({400, 1000, 2000, 3000})},
      {"the placement as written elsewhere", {above, aboveAsWritten, b}, candlesAt({400, 1000, 2000, 3000})},
      {"the placement kept alone", {aboveAsWritten, a}, candlesAt({400, 1000, 2000, 3000})},
      {"no candles", {a, b, c}, {}},
      {"candles again", {a, b, c}, candlesAt({1000, 2000, 3000})},
  };
  const auto shown = [](const std::vector<JovVisualLayer>& before, const std::vector<JovVisualLayer>& after) {
    std::vector<std::pair<bool, std::vector<double>>> out;
    for (size_t n = 0; n < after[0].nodes.size(); ++n) {
      std::vector<double> offsets;
      for (const JovVisualTextShapeItem& item : after[0].nodes[n]->as<JovVisualTextShapeNode>()->items) {
        offsets.push_back(item.yOffsetPx);
      }
      out.emplace_back(after[0].nodes[n] == before[0].nodes[n], offsets);
    }
    return out;
  };
  const std::shared_ptr<TextShapeStackingMemo> memo = ChartVisualSceneBuilder::makeTextShapeStackingMemo();
  int moved = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::vector<JovVisualLayer> layers{JovVisualLayer{.nodes = step.nodes}};
    const auto fresh = shown(layers, ChartVisualSceneBuilder::normalizeTextShapeScene(layers, step.candles));
    EXPECT_EQ(shown(layers, ChartVisualSceneBuilder::normalizeTextShapeScene(layers, step.candles, memo.get())), fresh);
    for (const auto& [same, offsets] : fresh) moved += same ? 0 : 1;
  }
  EXPECT_GE(moved, 8) << "the steps stack markers";
}

// The same through one memo over a long run of scenes that mostly move
// nothing, each a small edit of the last or a jump back to an earlier one:
// nodes replaced by equal or other nodes, added, removed, moved across
// layers, given another's id or a NaN offset, put in twice, anchored
// between candles, and the candles grown, cut and shifted under them.
TEST(TextShapeStackingTest, CountedScenesAnswerAsScenesStackedAnew) {
  std::mt19937 random(2027);
  const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  int made = 0;
  const auto node = [&](int idNumber, int time, int value, int offset = -10, const char* pane = "main") {
    const QString json = QStringLiteral(R"({"layers":[{"nodes":[{"kind":"textShape","id":"n%1","pane":"%5","items":[)"
                                        R"({"anchor":{"value":%2},"value":%3,"shape":"circle","yOffsetPx":%4}]}]}]})")
                             .arg(idNumber)
                             .arg(time)
                             .arg(value)
                             .arg(offset)
                             .arg(QLatin1String(pane));
    ++made;
    return ChartVisualSceneBuilder::build(js(json.toUtf8().constData()), {})->layers[0].nodes[0];
  };
  const auto fresh = [&] { return node(made, 1000 * (1 + pick(20)), pick(300)); };
  const auto withNanOffset = [](const JovVisualNodePtr& base) {
    std::vector<JovVisualTextShapeItem> items = base->as<JovVisualTextShapeNode>()->items.items();
    items[0].yOffsetPx = std::numeric_limits<double>::quiet_NaN();
    return makeJovVisualNode(base->common(),
                             JovVisualTextShapeNode{.items = JovVisualList<JovVisualTextShapeItem>(std::move(items))});
  };
  // Forty nodes apart in two layers, over candles at each of their times.
  std::vector<std::vector<JovVisualNodePtr>> scene;
  std::vector<qint64> times;
  const auto apart = [&] {
    scene.assign(2, {});
    for (int n = 0; n < 40; ++n) scene[size_t(n % 5 == 0)].push_back(node(made, 1000 * (1 + n % 20), 1000 + n));
    times.clear();
    for (qint64 t = 1000; t <= 20000; t += 1000) times.push_back(t);
  };
  std::vector<std::pair<std::vector<std::vector<JovVisualNodePtr>>, std::vector<qint64>>> earlier;
  const std::shared_ptr<TextShapeStackingMemo> memo = ChartVisualSceneBuilder::makeTextShapeStackingMemo();
  const auto shown = [](const std::vector<JovVisualLayer>& before, const std::vector<JovVisualLayer>& after) {
    std::vector<std::pair<bool, std::vector<double>>> out;
    for (size_t l = 0; l < after.size(); ++l) {
      for (size_t n = 0; n < after[l].nodes.size(); ++n) {
        std::vector<double> offsets;
        for (const JovVisualTextShapeItem& item : after[l].nodes[n]->as<JovVisualTextShapeNode>()->items) {
          offsets.push_back(std::isnan(item.yOffsetPx) ? -1e9 : item.yOffsetPx);
        }
        out.emplace_back(after[l].nodes[n] == before[l].nodes[n], offsets);
      }
    }
    return out;
  };
  int stills = 0;
  int moves = 0;
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(step);
    if (step % 15 == 0) apart();
    std::vector<JovVisualNodePtr>& layer = scene[size_t(pick(2))];
    const auto at = [&] { return layer.begin() + pick(int(layer.size())); };
    // The edits that keep markers apart come first and most often.
    const int edit = pick(40);
    switch (layer.empty() ? 3 : edit < 14 ? edit : edit < 20 ? 12 : edit % 6) {
      case 0: {  // a node of the same id in another object, as a cut makes anew: equal, moved onto
                 // another node's marker, or in another pane
        const auto place = at();
        const int change = pick(4);
        const auto& item = (*(change == 1 ? at() : place))->as<JovVisualTextShapeNode>()->items[0];
        *place = node((*place)->id().mid(1).toInt(), int(*item.anchor.timestamp), int(item.value), -10,
                      change == 2 ? "volume" : "main");
        break;
      }
      case 1:
      case 2:
        *at() = fresh();
        break;
      case 3:
        layer.insert(layer.begin() + pick(int(layer.size()) + 1), fresh());
        break;
      case 4:
        layer.erase(at());
        break;
      case 5: {  // moved, maybe to the other layer
        const auto place = at();
        const JovVisualNodePtr moved = *place;
        layer.erase(place);
        std::vector<JovVisualNodePtr>& to = scene[size_t(pick(2))];
        to.insert(to.begin() + pick(int(to.size()) + 1), moved);
        break;
      }
      case 6: {  // another node's id
        const auto& item = (*at())->as<JovVisualTextShapeNode>()->items[0];
        *at() = node((*at())->id().mid(1).toInt(), int(*item.anchor.timestamp) + 1000 * pick(2), int(item.value) + 100,
                     -20);
        break;
      }
      case 7:
        *at() = withNanOffset(*at());
        break;
      case 8:  // the same node twice
        layer.push_back(*at());
        break;
      case 9:  // between candles
        *at() = node(made, 1000 * (1 + pick(20)) + 500, pick(300));
        break;
      case 10:
        switch (pick(4)) {
          case 0:
            times.push_back(times.back() + 1000);
            break;
          case 1:
            if (times.size() > 3) times.pop_back();
            break;
          case 2:
            times.erase(times.begin());
            break;
          default:
            times.insert(times.begin(), times.front() - 1000);
        }
        break;
      case 11: {  // at another node's key
        const auto& item = (*at())->as<JovVisualTextShapeNode>()->items[0];
        layer.insert(at(), node(made, int(*item.anchor.timestamp), int(item.value)));
        break;
      }
      case 12: {  // a marker more or fewer under the same id, as a cut a bar on or back makes
        const auto place = at();
        std::vector<JovVisualTextShapeItem> items = (*place)->as<JovVisualTextShapeNode>()->items.items();
        if (items.size() > 1 && pick(2) == 0) {
          items.pop_back();
        } else {
          items.push_back(items.back());
          items.back().anchor.timestamp = 1000 * (1 + pick(20));
        }
        *place =
            makeJovVisualNode((*place)->common(),
                              JovVisualTextShapeNode{.items = JovVisualList<JovVisualTextShapeItem>(std::move(items))});
        break;
      }
      default:
        if (!earlier.empty()) std::tie(scene, times) = earlier[size_t(pick(int(earlier.size())))];
    }
    if (step % 7 == 0) earlier.emplace_back(scene, times);
    std::vector<KLineEntity> candles;
    for (qint64 t : times) candles.push_back(KLineEntity{.timestamp = t});
    const std::vector<JovVisualLayer> layers{JovVisualLayer{.nodes = scene[0]}, JovVisualLayer{.nodes = scene[1]}};
    const auto plain = shown(layers, ChartVisualSceneBuilder::normalizeTextShapeScene(layers, candles));
    ASSERT_EQ(shown(layers, ChartVisualSceneBuilder::normalizeTextShapeScene(layers, candles, memo.get())), plain);
    const bool still = std::all_of(plain.begin(), plain.end(), [](const auto& entry) { return entry.first; });
    (still ? stills : moves) += 1;
  }
  EXPECT_GE(stills, 100) << "scenes that move nothing";
  EXPECT_GE(moves, 100) << "scenes that move markers";
}

// One edit away from a scene that moved nothing, edits that must send the
// memo's counted answer the whole way: a node of the same id cut anew in
// another pane onto another node's marker, and a node cut anew with a
// marker more over candles that no longer hold its first marker's.
TEST(TextShapeStackingTest, OneEditFromAStillSceneAnswersAsTheSceneStackedAnew) {
  const auto node = [](const char* id, std::vector<int> times, const char* pane = "main") {
    QStringList items;
    for (int time : times) {
      items << QStringLiteral(R"({"anchor":{"value":%1},"value":7,"shape":"circle","yOffsetPx":-10})").arg(time);
    }
    const QString json =
        QStringLiteral(R"({"layers":[{"nodes":[{"kind":"textShape","id":"%1","pane":"%2","items":[%3]}]}]})")
            .arg(QLatin1String(id), QLatin1String(pane), items.join(u','));
    return ChartVisualSceneBuilder::build(js(json.toUtf8().constData()), {})->layers[0].nodes[0];
  };
  const auto shown = [](const std::vector<JovVisualLayer>& layers) {
    std::vector<double> out;
    for (const JovVisualLayer& layer : layers) {
      for (const JovVisualNodePtr& n : layer.nodes) {
        for (const JovVisualTextShapeItem& item : n->as<JovVisualTextShapeNode>()->items) out.push_back(item.yOffsetPx);
      }
    }
    return out;
  };
  struct Case {
    const char* name;
    std::vector<JovVisualNodePtr> still;
    std::vector<JovVisualNodePtr> edited;
    std::vector<KLineEntity> stillCandles;
    std::vector<KLineEntity> editedCandles;
  };
  const std::vector<KLineEntity> six = candlesAt({1000, 2000, 3000, 4000, 5000, 6000});
  const JovVisualNodePtr inMain = node("a", {3000});
  const JovVisualNodePtr inVolume = node("b", {3000}, "volume");
  const JovVisualNodePtr before = node("a", {4000});
  const JovVisualNodePtr last = node("b", {5000});
  const std::vector<Case> cases{
      {"a node cut anew in another pane", {inMain, inVolume}, {node("a", {3000}, "volume"), inVolume}, six, six},
      {"a node cut anew over other candles",
       {before, last},
       {before, node("b", {5000, 6000})},
       six,
       candlesAt({1000, 2000, 3000, 4000, 6000})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<TextShapeStackingMemo> memo = ChartVisualSceneBuilder::makeTextShapeStackingMemo();
    const std::vector<JovVisualLayer> still{JovVisualLayer{.nodes = c.still}};
    for (int call = 0; call < 2; ++call) {
      ASSERT_EQ(shown(ChartVisualSceneBuilder::normalizeTextShapeScene(still, c.stillCandles, memo.get())),
                shown(still))
          << "the scene before moves nothing";
    }
    const std::vector<JovVisualLayer> edited{JovVisualLayer{.nodes = c.edited}};
    const std::vector<double> plain = shown(ChartVisualSceneBuilder::normalizeTextShapeScene(edited, c.editedCandles));
    EXPECT_NE(plain, shown(edited)) << "the edit moves a marker";
    EXPECT_EQ(shown(ChartVisualSceneBuilder::normalizeTextShapeScene(edited, c.editedCandles, memo.get())), plain);
  }
}

}  // namespace
}  // namespace kw
