#include "pages/window/backtest/chart_visual_scene_builder/chart_visual_scene_builder.h"

#include "blueprint_core/services/runtime/runtime_test_json.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace kw {
namespace {

using test::js;

// A text-shape node: its id and its markers' JSON maps.
struct Shapes {
  const char* id;
  std::vector<const char*> items;
  const char* pane = "main";
};

QString nodeJson(const Shapes& node) {
  QStringList items;
  for (const char* item : node.items) items << QString::fromUtf8(item);
  return QStringLiteral(R"({"kind":"textShape","id":"%1","pane":"%2","items":[%3]})")
      .arg(QLatin1String(node.id), QLatin1String(node.pane), items.join(u','));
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

// A circle of size 10 (half extent 6) at candle index 4.
constexpr const char* kCircleAt2 = R"({"anchor":{"type":"index","value":4},"value":2,"shape":"circle","yOffsetPx":-10})";

TEST(TextShapeStackingTest, FurtherNodesArePushedOutwardBeyondTheNearestBlock) {
  struct Case {
    const char* name;
    std::vector<Shapes> nodes;
    std::vector<double> expected;
  };
  const std::vector<Case> cases{
      {"one node's markers stay together", {{"a", {kCircleAt2, kCircleAt2}}}, {-10, -10}},
      {"the later node id moves: 16 + 5 - 4", {{"a", {kCircleAt2}}, {"b", {kCircleAt2}}}, {-10, -27}},
      {"ids, not scene order, break the tie", {{"b", {kCircleAt2}}, {"a", {kCircleAt2}}}, {-27, -10}},
      {"a third node goes beyond the second", {{"a", {kCircleAt2}}, {"b", {kCircleAt2}}, {"c", {kCircleAt2}}},
       {-10, -27, -44}},
      {"the nearer block keeps its place: 16 + 5 - 6",
       {{"a", {R"({"anchor":{"type":"index","value":4},"value":2,"shape":"circle","yOffsetPx":-12})"}},
        {"b", {kCircleAt2}}},
       {-27, -10}},
      {"a far block is never pulled in",
       {{"a", {kCircleAt2}},
        {"b", {R"({"anchor":{"type":"index","value":4},"value":2,"shape":"circle","yOffsetPx":-60})"}}},
       {-10, -60}},
      {"a node's block moves as one",
       {{"a", {kCircleAt2}},
        {"b", {kCircleAt2, R"({"anchor":{"type":"index","value":4},"value":2,"shape":"circle","yOffsetPx":-20})"}}},
       {-10, -27, -37}},
      {"opposite sides do not push each other",
       {{"a", {kCircleAt2}}, {"b", {R"({"anchor":{"type":"index","value":4},"value":2,"shape":"circle","yOffsetPx":10})"}}},
       {-10, 10}},
      {"negative zero points down", 
       {{"a", {R"({"anchor":{"type":"index","value":4},"value":2,"shape":"circle","yOffsetPx":-0.0})"}},
        {"b", {kCircleAt2}}},
       {-0.0, -17}},
      {"other candles do not stack",
       {{"a", {kCircleAt2}}, {"b", {R"({"anchor":{"type":"index","value":5},"value":2,"shape":"circle","yOffsetPx":-10})"}}},
       {-10, -10}},
      {"other panes do not stack", {{"a", {kCircleAt2}}, {"b", {kCircleAt2}, "volume"}}, {-10, -10}},
      {"values within 10^-6 stack",
       {{"a", {R"({"anchor":{"type":"index","value":4},"value":2.0000001,"shape":"circle","yOffsetPx":-10})"}},
        {"b", {R"({"anchor":{"type":"index","value":4},"value":2.0000002,"shape":"circle","yOffsetPx":-10})"}}},
       {-10, -27}},
      {"values 10^-6 apart do not",
       {{"a", {R"({"anchor":{"type":"index","value":4},"value":2.000001,"shape":"circle","yOffsetPx":-10})"}},
        {"b", {R"({"anchor":{"type":"index","value":4},"value":2.000002,"shape":"circle","yOffsetPx":-10})"}}},
       {-10, -10}},
      {"large prices keep their micro digits",
       {{"a", {R"({"anchor":{"type":"index","value":4},"value":3000,"shape":"circle","yOffsetPx":-10})"}},
        {"b", {R"({"anchor":{"type":"index","value":4},"value":3000.000001,"shape":"circle","yOffsetPx":-10})"}}},
       {-10, -10}},
      {"a bar extreme stacks whatever the values, in any case",
       {{"a", {R"({"anchor":{"type":"index","value":4},"value":1,"barExtremaPlacement":"High","yOffsetPx":-10})"}},
        {"b", {R"({"anchor":{"type":"index","value":4},"value":9,"barExtremaPlacement":" high","yOffsetPx":-10})"}}},
       {-10, -35}},
      {"a bar extreme never stacks with a value",
       {{"a", {R"({"anchor":{"type":"index","value":4},"value":2,"barExtremaPlacement":"high","yOffsetPx":-10})"}},
        {"b", {kCircleAt2}}},
       {-10, -10}},
      {"an icon is half of 1.8 x its size from its centre: 9 + 5 + 6",
       {{"a", {R"({"anchor":{"type":"index","value":4},"value":2,"shape":"text","yOffsetPx":-10,"size":12})",
               kCircleAt2}},
        {"b", {R"({"anchor":{"type":"index","value":4},"value":2,"shape":"add_sharp","yOffsetPx":-10})"}}},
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
    const QByteArray a = c.a.toUtf8();
    const QByteArray b = c.b.toUtf8();
    EXPECT_EQ(offsets({{{"a", {a.constData()}}, {"b", {b.constData()}}}}, c.candles),
              (std::vector<double>{-10, c.moved}));
  }
}

TEST(TextShapeStackingTest, NodesOfOneIdAcrossLayersFormOneBlockAndShareOffsets) {
  // Layer 1's "a" and layer 2's "a" are one block in front of "b"; their
  // item 0 shares one entry, so both take the last one stored.
  const char* farther = R"({"anchor":{"type":"index","value":4},"value":2,"shape":"circle","yOffsetPx":-30})";
  EXPECT_EQ(offsets({{{"a", {kCircleAt2}}}, {{"b", {kCircleAt2}}, {"a", {farther}}}}),
            (std::vector<double>{-30, -47, -30}));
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

}  // namespace
}  // namespace kw
