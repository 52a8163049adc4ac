/*
 * Checks how text-shape items are written into the chart scene and how markers on one bar are
 * moved apart. Most tests build an item spec, append it for a node to a state value, and read the
 * scene back from that state; the rest call the stacking, price-slot and comparison functions
 * directly on small hand-written inputs. The state carries everything from one write to the next,
 * so the order of the append calls decides which item is replaced, pushed outwards or dropped. The
 * pixel results follow one rule: neighbours on the same side keep the sum of their half extents
 * plus 7 px between centres.
 */
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_text_stacking.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "foundation/json_writer.h"
#include "runtime_chart_call_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw::runtime {
namespace {

using test::js;

// Passed as the step to the append calls. It lies far from the small bar times used as anchors, so
// an anchor wrongly taken from the step would show in the results.
constexpr qint64 kStep = 1'700'000'000'000;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The id given here becomes the id of the scene node. The params feed the node header (pane,
// layer, zIndex) and barsAgo; with the default {} the writer falls back to pane main, zIndex 0 and
// layer annotation.
BlueprintNodePtr shapeNode(const char* id, const char* params = "{}") {
  return BlueprintNodeInstance::create(QString::fromUtf8(id), QStringLiteral("chart.plotchar"), {}, {}, js(params));
}

// Builds the anchor through JSON text so that the time stays an integer and is written back as
// 1000, not 1000.0.
Value anchorAt(qint64 time) {
  return js(QStringLiteral(R"({"type":"time","value":%1,"snap":"nearest"})").arg(time).toUtf8());
}

// Stacking is off and no offset is set, so an unchanged item is stored with yOffsetPx null
// whatever else sits on its bar. A test about stacking has to clear disableStackYOffset itself.
ChartTextShapeItemSpec item(qint64 time = 1000, double value = 100.0) {
  ChartTextShapeItemSpec spec;
  spec.color = QStringLiteral("#FF38BDF8");
  spec.shape = QStringLiteral("circle");
  spec.textColor = QStringLiteral("#FFFFFFFF");
  spec.value = value;
  spec.anchorOverride = anchorAt(time);
  spec.disableStackYOffset = true;
  return spec;
}

// Searches by layer id first, then by node id, and returns the first match. An absent layer or
// node gives an empty list. The texts and plotChar layers are stored under other ids, so tests
// that write there must pass layerId.
Value itemsOf(const Value& state, const QString& layerId = QStringLiteral("shapes"),
              const QString& nodeId = QStringLiteral("s1")) {
  for (const Value& layer : state.get(keys::chartVisualScene).get(QStringLiteral("layers")).asList()) {
    if (layer.value(QStringLiteral("id")).toString() != layerId) continue;
    for (const Value& node : layer.get(QStringLiteral("nodes")).asList())
      if (node.value(QStringLiteral("id")).toString() == nodeId) return node.value(QStringLiteral("items"));
  }
  return Value::list();
}

// A scene holding one text-shape node "other" with the given items, JSON.
Value sceneWith(const char* items, const char* pane = "main") {
  // Both values go into one arg call, which substitutes in a single pass; a percent sign inside
  // the items text is therefore not mistaken for a placeholder.
  return js(QStringLiteral(R"({"chart.visual.scene":{"layers":[{"id":"shapes","nodes":[
              {"id":"other","kind":"textShape","pane":"%1","items":%2}]}]}})")
                .arg(QString::fromUtf8(pane), QString::fromUtf8(items))
                .toUtf8());
}

// Compares the whole text, so key order and number format count too. The padded inputs show what
// is normalised: pane, layer, extrema placement and slot are trimmed, layer is also lowered in
// case, and the string "7" becomes the number 7, while the text " Buy " keeps its blanks.
TEST(RuntimeChartTextStackingTest, ItemKeysInOrderWithTheNodeHeader) {
  Value state = Value::map();
  ChartTextShapeItemSpec spec = item();
  spec.text = QStringLiteral(" Buy ");
  // Stored unchanged as -12.5, because item() has switched stacking off.
  spec.yOffsetPx = -12.5;
  spec.borderColor = QStringLiteral("#FFFFFFFF");
  spec.borderWidth = 1.0;
  spec.scaleWithBar = true;
  spec.barBodyPlacement = QStringLiteral("above");
  spec.barBodyHorizontalPlacement = QStringLiteral("left");
  spec.barBodyOutsideFraction = 0.5;
  spec.barExtremaPlacement = QStringLiteral(" below ");
  spec.rotationRadians = 3.0;
  spec.replaceSlot = QStringLiteral(" shape ");
  const Value out = appendChartTextShapeItem(
      chart_layers::shapes, *shapeNode("s1", R"({"pane":" volume ","layer":" Overlay ","zIndex":"7"})"), kStep, state,
      spec);
  // The return value only reports that something was drawn; the scene itself is changed inside the
  // state that was passed in.
  EXPECT_EQ(json::writeText(out), R"({"_visualUpdated":true})");
  EXPECT_EQ(json::writeText(state.value(keys::chartVisualScene)),
            R"({"layers":[{"id":"shapes","label":"Shapes","visible":true,"zIndex":50,"nodes":[)"
            R"({"id":"s1","kind":"textShape","pane":"volume","visible":true,"zIndex":7,"layer":"overlay",)"
            R"("affectsBounds":false,"items":[{"anchor":{"type":"time","value":1000,"snap":"nearest"},"value":100.0,)"
            R"("shape":"circle","color":"#FF38BDF8","yOffsetPx":-12.5,"text":" Buy ","textColor":"#FFFFFFFF",)"
            R"("size":12.0,"borderColor":"#FFFFFFFF","borderWidth":1.0,"scaleWithBar":true,"barBodyPlacement":"above",)"
            R"("barBodyHorizontalPlacement":"left","barBodyOutsideFraction":0.5,"barExtremaPlacement":"below",)"
            R"("rotationRadians":3.0,"replaceSlot":"shape"}]}]}]})");
}

// A node the writer makes (new, or in place of one of another kind) is
// made whole with its fields; it must read as a node that only had its
// header and took its fields one by one, and as one written the long way.
TEST(RuntimeChartTextStackingTest, NodesMadeAnewReadAsNodesFilledInTurn) {
  // Looks in the first layer alone, which is enough because each case ends up with a single layer.
  // A missing node gives an empty string, so the comparison fails with a readable message.
  const auto nodeOf = [](const Value& state) {
    for (const Value& node : state.get(keys::chartVisualScene)
                                 .get(QStringLiteral("layers"))
                                 .asList()
                                 .front()
                                 .get(QStringLiteral("nodes"))
                                 .asList())
      if (node.value(QStringLiteral("id")).toString() == QStringLiteral("s1")) return json::writeText(node);
    return QString();
  };
  // Each entry ends in a comma so that the s1 entry can follow directly. The node to be replaced
  // is then the last of 21.
  QString many;
  for (int i = 0; i < 20; ++i) many += QStringLiteral(R"({"id":"n%1","kind":"textShape","pane":"main"},)").arg(i);
  const char* header = R"({"id":"s1","kind":"textShape","pane":"main","visible":true,"zIndex":0,"layer":"annotation"})";
  const struct {
    const char* name;
    // A null string, as opposed to an empty one, means that the state starts without any scene.
    QString nodes;  // the layer's nodes before the write, JSON without the brackets
  } cases[] = {
      {"no scene yet", QString()},
      {"a node of another kind with the id", R"({"id":"s1","kind":"line","pane":"main","lines":[1,2]})"},
      {"the header alone", QString::fromUtf8(header)},
      {"a long layer", many + R"({"id":"s1","kind":"plot","points":[]})"},
  };
  // One text serves all cases: nothing of a replaced node may survive, so "lines" and "points"
  // must be gone and the kind must read textShape.
  const QString want =
      R"({"id":"s1","kind":"textShape","pane":"main","visible":true,"zIndex":0,"layer":"annotation",)"
      R"("affectsBounds":false,"items":[{"anchor":{"type":"time","value":1000,"snap":"nearest"},"value":100.0,)"
      R"("shape":"circle","color":"#FF38BDF8","yOffsetPx":null,"text":"","textColor":"#FFFFFFFF","size":12.0}]})";
  for (const auto& c : cases) {
    Value state = c.nodes.isNull()
                      ? Value::map()
                      : js(QStringLiteral(R"({"chart.visual.scene":{"layers":[{"id":"shapes","label":"Shapes",)"
                                          R"("visible":true,"zIndex":50,"nodes":[%1]}]}})")
                               .arg(c.nodes)
                               .toUtf8());
    appendChartTextShapeItem(chart_layers::shapes, *shapeNode("s1"), kStep, state, item());
    EXPECT_EQ(nodeOf(state).toStdString(), want.toStdString()) << c.name;
  }
}

// Separates keys that disappear from keys that stay with an empty value. Blank border colour,
// placement and slot, and a rotation of zero, leave no key behind; text stays as an empty string
// and a missing offset as null.
TEST(RuntimeChartTextStackingTest, OptionalKeysLeftOut) {
  const struct {
    const char* name;
    // Inverted into disableStackYOffset below. It decides what a missing offset becomes: null when
    // off; when on, a start of 0 that meets nothing on the bar and is stored as 0.0.
    bool stacking;
    std::optional<double> offset;
    double rotation;
    const char* want;
  } cases[] = {
      {"no offset, stacking off: null", false, std::nullopt, 0.0,
       R"({"anchor":{"type":"time","value":1000,"snap":"nearest"},"value":100.0,"shape":"circle",)"
       R"("color":"#FF38BDF8","yOffsetPx":null,"text":"","textColor":"#FFFFFFFF","size":12.0})"},
      {"no offset, stacking on: 0 from an empty bar", true, std::nullopt, 0.0,
       R"({"anchor":{"type":"time","value":1000,"snap":"nearest"},"value":100.0,"shape":"circle",)"
       R"("color":"#FF38BDF8","yOffsetPx":0.0,"text":"","textColor":"#FFFFFFFF","size":12.0})"},
      {"zero rotation and blank texts", false, 4.0, 0.0,
       R"({"anchor":{"type":"time","value":1000,"snap":"nearest"},"value":100.0,"shape":"circle",)"
       R"("color":"#FF38BDF8","yOffsetPx":4.0,"text":"","textColor":"#FFFFFFFF","size":12.0})"},
  };
  for (const auto& c : cases) {
    Value state = Value::map();
    ChartTextShapeItemSpec spec = item();
    spec.disableStackYOffset = !c.stacking;
    spec.yOffsetPx = c.offset;
    spec.rotationRadians = c.rotation;
    spec.borderColor = QStringLiteral("  ");
    spec.barExtremaPlacement = QStringLiteral(" ");
    spec.replaceSlot = QStringLiteral(" ");
    appendChartTextShapeItem(chart_layers::shapes, *shapeNode("s1"), kStep, state, spec);
    EXPECT_EQ(json::writeText(itemsOf(state).at(0)), c.want) << c.name;
  }
}

// The anchor comes from the state here: index 3 less two bars is index 1 of [10,20,30,40], hence
// 20. Taken with its sign, -2 would point to index 5, past the end of the list.
TEST(RuntimeChartTextStackingTest, AnchorFromBarsAgoWithoutAnOverride) {
  Value state = js(R"({"backtest.primarySymbol":"BTCUSDT","backtest.time.BTCUSDT":[10,20,30,40],"backtest.index":3})");
  ChartTextShapeItemSpec spec = item();
  // A default-constructed value counts as no override and undoes what item() has set.
  spec.anchorOverride = Value();
  // The sign of "barsAgo" is dropped: -2 is two bars back, not ahead.
  appendChartTextShapeItem(chart_layers::texts, *shapeNode("s1", R"({"barsAgo":-2})"), kStep, state, spec);
  EXPECT_EQ(json::writeText(itemsOf(state, QStringLiteral("texts")).at(0).value(QStringLiteral("anchor"))),
            R"({"type":"time","value":20,"snap":"nearest"})");
}

// The flag arrives as the text "true" and still takes effect. The missing scene key shows that not
// even an empty layer is created.
TEST(RuntimeChartTextStackingTest, SuppressedSideEffectsWriteNothing) {
  Value state = js(R"({"_chart.visual.suppressSideEffects":"true"})");
  const Value out = appendChartTextShapeItem(chart_layers::shapes, *shapeNode("s1"), kStep, state, item());
  EXPECT_EQ(json::writeText(out), "{}");
  EXPECT_FALSE(state.contains(keys::chartVisualScene));
}

// The second write against the first: how many items stay and which text
// the first position holds.
TEST(RuntimeChartTextStackingTest, RewritesForTheSameBarReplaceInPlace) {
  // The change for the second write is declared before the change for the first, so in each row
  // below the first lambda edits the later item. Mixing them up reverses the expected text.
  struct Case {
    const char* name;
    void (*second)(ChartTextShapeItemSpec&);
    void (*first)(ChartTextShapeItemSpec&);
    // Counts the items left from the two compared writes, without the extra item that is placed
    // before them.
    qsizetype count;
    const char* firstText;
  };
  // Two routes lead to a replacement: the same slot on the same anchor, even with another text, or
  // else the same look. Prices are compared by their six-decimal slot: 100.0000001 and 100.0000004
  // both give 100000000, while 100.000001 and 100.000002 differ by one. Absent values compare as
  // defaults, 0 for the offset and -1 for the outside fraction. A NaN size matches nothing, but
  // NaN and infinite prices share one slot.
  const Case cases[] = {
      {"the same item twice", [](ChartTextShapeItemSpec&) {}, [](ChartTextShapeItemSpec&) {}, 1, ""},
      {"slot text, another text: replaced",
       [](ChartTextShapeItemSpec& s) {
         s.replaceSlot = QStringLiteral("text");
         s.text = QStringLiteral("new");
       },
       [](ChartTextShapeItemSpec& s) {
         s.replaceSlot = QStringLiteral("text");
         s.text = QStringLiteral("old");
       },
       1, "new"},
      {"slot text at another anchor: appended",
       [](ChartTextShapeItemSpec& s) {
         s.replaceSlot = QStringLiteral("text");
         s.anchorOverride = anchorAt(2000);
       },
       [](ChartTextShapeItemSpec& s) { s.replaceSlot = QStringLiteral("text"); }, 2, ""},
      {"another slot, another text: appended",
       [](ChartTextShapeItemSpec& s) {
         // Neither route applies, as both slot and text differ, so both items stay and the earlier
         // one keeps its position.
         s.replaceSlot = QStringLiteral("value");
         s.text = QStringLiteral("new");
       },
       [](ChartTextShapeItemSpec& s) {
         s.replaceSlot = QStringLiteral("text");
         s.text = QStringLiteral("old");
       },
       2, "old"},
      {"another slot, same look: replaced by the look",
       [](ChartTextShapeItemSpec& s) { s.replaceSlot = QStringLiteral("value"); },
       [](ChartTextShapeItemSpec& s) { s.replaceSlot = QStringLiteral("text"); }, 1, ""},
      {"prices equal at six decimals", [](ChartTextShapeItemSpec& s) { s.value = 100.0000001; },
       [](ChartTextShapeItemSpec& s) { s.value = 100.0000004; }, 1, ""},
      {"prices apart at the sixth decimal", [](ChartTextShapeItemSpec& s) { s.value = 100.000002; },
       [](ChartTextShapeItemSpec& s) { s.value = 100.000001; }, 2, ""},
      {"size within 0.0001", [](ChartTextShapeItemSpec& s) { s.size = 12.00005; }, [](ChartTextShapeItemSpec&) {}, 1,
       ""},
      {"size beyond 0.0001", [](ChartTextShapeItemSpec& s) { s.size = 12.001; }, [](ChartTextShapeItemSpec&) {}, 2, ""},
      {"offset differs", [](ChartTextShapeItemSpec& s) { s.yOffsetPx = 3.0; }, [](ChartTextShapeItemSpec&) {}, 2, ""},
      {"no offset matches offset 0", [](ChartTextShapeItemSpec& s) { s.yOffsetPx = 0.0; },
       [](ChartTextShapeItemSpec&) {}, 1, ""},
      {"outside fraction absent against -1", [](ChartTextShapeItemSpec& s) { s.barBodyOutsideFraction = -1.0; },
       [](ChartTextShapeItemSpec&) {}, 1, ""},
      {"rotation differs", [](ChartTextShapeItemSpec& s) { s.rotationRadians = 1.0; }, [](ChartTextShapeItemSpec&) {},
       2, ""},
      {"NaN size never matches", [](ChartTextShapeItemSpec& s) { s.size = kNaN; },
       [](ChartTextShapeItemSpec& s) { s.size = kNaN; }, 2, ""},
      {"colour differs", [](ChartTextShapeItemSpec& s) { s.color = QStringLiteral("#FF000000"); },
       [](ChartTextShapeItemSpec&) {}, 2, ""},
      {"extrema placement differs", [](ChartTextShapeItemSpec& s) { s.barExtremaPlacement = QStringLiteral("above"); },
       [](ChartTextShapeItemSpec&) {}, 2, ""},
      {"border and scaling are not compared",
       [](ChartTextShapeItemSpec& s) {
         // These three fields change the drawing but take no part in the comparison, so the later
         // write replaces the earlier item and brings its own border.
         s.borderColor = QStringLiteral("#FF000000");
         s.borderWidth = 3.0;
         s.scaleWithBar = true;
       },
       [](ChartTextShapeItemSpec&) {}, 1, ""},
      {"NaN prices share a slot", [](ChartTextShapeItemSpec& s) { s.value = kNaN; },
       [](ChartTextShapeItemSpec& s) { s.value = kInf; }, 1, ""},
  };
  for (const Case& c : cases) {
    Value state = Value::map();
    ChartTextShapeItemSpec first = item();
    c.first(first);
    ChartTextShapeItemSpec second = item();
    c.second(second);
    ChartTextShapeItemSpec other = item(5000);  // an item before them keeps its place
    appendChartTextShapeItem(chart_layers::shapes, *shapeNode("s1"), kStep, state, other);
    appendChartTextShapeItem(chart_layers::shapes, *shapeNode("s1"), kStep, state, first);
    appendChartTextShapeItem(chart_layers::shapes, *shapeNode("s1"), kStep, state, second);
    const Value items = itemsOf(state);
    // The added one is the leading item at 5000. A wrong count must end the test here, because the
    // reads below need at least two items.
    ASSERT_EQ(items.size(), c.count + 1) << c.name;
    EXPECT_EQ(items.at(0).value(QStringLiteral("anchor")).value(QStringLiteral("value")).toInt(), 5000) << c.name;
    // Position 1 belongs to the first write. It holds the later text after a replacement in place
    // and the earlier text after an append.
    EXPECT_EQ(items.at(1).value(QStringLiteral("text")).toString(), QString::fromUtf8(c.firstText)) << c.name;
  }
}

// Before the last write the node holds bars 1000 to 3999. Adding 4000 would make 3001 items, so
// 1000 falls off the front and 1001 becomes the oldest.
TEST(RuntimeChartTextStackingTest, TheNewestThreeThousandItemsStay) {
  Value state = Value::map();
  appendChartTextShapeItem(chart_layers::shapes, *shapeNode("s1"), kStep, state, item(1000));
  // The node filled to the cap directly; one more write drops the oldest.
  ValueList& filled = test::chartSceneNodeSlot(state, QStringLiteral("shapes"), QStringLiteral("s1"))
                          ->member(QStringLiteral("items"))
                          .mutableList();
  // Starts at 1 because the item for bar 1000 is already there; the loop thus ends at exactly 3000
  // entries.
  for (qint64 i = 1; i < 3000; ++i) {
    // The deep copy has its own content, so giving it a new anchor cannot change the front item it
    // was made from.
    Value copy = filled.front().deepCopy();
    copy.insert(QStringLiteral("anchor"), anchorAt(1000 + i));
    filled.push_back(copy);
  }
  appendChartTextShapeItem(chart_layers::shapes, *shapeNode("s1"), kStep, state, item(4000));
  const Value items = itemsOf(state);
  ASSERT_EQ(items.size(), 3000);
  EXPECT_EQ(items.at(0).value(QStringLiteral("anchor")).value(QStringLiteral("value")).toInt(), 1001);
  EXPECT_EQ(items.at(2999).value(QStringLiteral("anchor")).value(QStringLiteral("value")).toInt(), 4000);
}

// Numbers in place of a layer, a node and an item, an anchor that is a plain string, and items
// given as a map must all be passed over without stopping the write to s1.
TEST(RuntimeChartTextStackingTest, MalformedSceneContentIsSkipped) {
  Value state = js(R"({"chart.visual.scene":{"layers":[3,{"id":"shapes","nodes":[7,
      {"id":"junk","kind":"textShape","pane":"main","items":[1,{"anchor":"x"},{"anchor":{"value":"1000"},"yOffsetPx":"-5"}]},
      {"id":"s1","kind":"textShape","pane":"main","items":{"a":1}}]}]}})");
  ChartTextShapeItemSpec spec = item();
  spec.disableStackYOffset = false;
  // On the same side as the readable junk item at -5 and only 4 px from it, less than the 7 px gap
  // alone. An unchanged -1.0 therefore proves that the differing price kept the two apart.
  spec.yOffsetPx = -1.0;
  spec.shape = QStringLiteral("text");
  appendChartTextShapeItem(chart_layers::shapes, *shapeNode("s1"), kStep, state, spec);
  // The readable junk item (anchor value "1000", type defaulted to time,
  // offset "-5", value slot 0 vs 100: differs) pushes nothing; the
  // node's own items were not a list and start afresh.
  const Value items = itemsOf(state);
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items.at(0).value(QStringLiteral("yOffsetPx")).toDouble(), -1.0);
}

TEST(RuntimeChartTextStackingTest, ValueSlotsAtSixDecimals) {
  const struct {
    double value;
    qint64 want;
  } cases[] = {
      {100.0000004, 100'000'000}, {100.0000001, 100'000'000},
      {100.000001, 100'000'001},  {0.0000005, 1},
      {-0.0000005, -1},           {-2.5, -2'500'000},
      {kNaN, 2147483647},         {kInf, 2147483647},
      {-kInf, 2147483647},        {1e300, std::numeric_limits<qint64>::max()},
  };
  for (const auto& c : cases) EXPECT_EQ(chartTextShapeValueSlot(c.value), c.want) << c.value;
}

// The half extent is the size times a factor for the shape: 0.6 for circle and square, 0.8 for
// diamond, 0.5 for text, 1.0 for triangle, arrow, flag and label, 0.9 for close_sharp. Small sizes
// meet a floor: a square of size 2 gives 2.4, as if it had size 4, and text of size 3 gives 4.
// Names are trimmed but case counts, so "Circle" gets 0.9 instead of 0.6.
TEST(RuntimeChartTextStackingTest, HalfExtentsByShape) {
  const struct {
    const char* shape;
    double size;
    double want;
  } cases[] = {
      {"circle", 10, 6.0},   {"square", 2, 2.4},        {"diamond", 10, 8.0},    {"triangleUp", 10, 10.0},
      {"arrowDown", 3, 4.0}, {" flag ", 10, 10.0},      {"labelDown", 12, 12.0}, {"text", 12, 6.0},
      {"text", 3, 4.0},      {"close_sharp", 12, 10.8}, {"Circle", 10, 9.0},     {"straight_sharp", 2, 4.0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(estimateChartShapeHalfExtentPx(QString::fromUtf8(c.shape), c.size), c.want) << c.shape;
}

// Icon items of size 12 (half extent 10.8) at bar 1000, price 100.
TEST(RuntimeChartTextStackingTest, OneItemMovesClearOfItsBar) {
  // Covers -20.8 to 0.8 px. A newcomer of the same extent needs 10.8 + 10.8 + 7 = 28.6 px between
  // centres and so moves from -10 to -38.6.
  const char* iconAbove =
      R"([{"anchor":{"type":"time","value":1000},"value":100.0,"shape":"x","size":12,"yOffsetPx":-10.0}])";
  // An item pushes only when pane, anchor and side agree, and either the extrema placement or,
  // without one, the price. An absent anchor type reads as time and an absent size as 12. In the
  // chain written newest first, -10 is already 28.6 px from -38.6 and moves only at the second
  // entry; it then lands on the first, which takes another pass to clear, giving -67.2.
  const struct {
    const char* name;
    const char* items;
    const char* pane;
    qint64 anchorTime;
    const char* placement;
    // Its sign picks the side: negative values, -0.0 included, stack upwards, while 0.0 and
    // positive values stack downwards.
    double start;
    double want;
  } cases[] = {
      {"second marker above is pushed up", iconAbove, "main", 1000, "", -10.0, -38.6},
      {"start 0 stacks downwards", R"([{"anchor":{"value":1000},"value":100,"shape":"x","yOffsetPx":0.0}])", "main",
       1000, "", 0.0, 28.6},
      {"start -0.0 stacks upwards", R"([{"anchor":{"value":1000},"value":100,"shape":"x","yOffsetPx":-0.0}])", "main",
       1000, "", -0.0, -28.6},
      {"items above never push items below", iconAbove, "main", 1000, "", 0.0, 0.0},
      {"another bar", iconAbove, "main", 2000, "", -10.0, -10.0},
      {"another pane", iconAbove, "volume", 1000, "", -10.0, -10.0},
      {"another anchor type", R"([{"anchor":{"type":"index","value":1000},"value":100,"shape":"x","yOffsetPx":-10.0}])",
       "main", 1000, "", -10.0, -10.0},
      {"another price without a placement", R"([{"anchor":{"value":1000},"value":101,"shape":"x","yOffsetPx":-10.0}])",
       "main", 1000, "", -10.0, -10.0},
      {"another price, same extrema placement",
       R"([{"anchor":{"value":1000},"value":101,"shape":"x","yOffsetPx":-10.0,"barExtremaPlacement":" Above "}])",
       "main", 1000, "above", -10.0, -38.6},
      {"placement differs",
       R"([{"anchor":{"value":1000},"value":100,"shape":"x","yOffsetPx":-10.0,"barExtremaPlacement":"below"}])", "main",
       1000, "above", -10.0, -10.0},
      {"far enough already", iconAbove, "main", 1000, "", -40.0, -40.0},
      {"a chain is climbed in one pass",
       R"([{"anchor":{"value":1000},"value":100,"shape":"x","yOffsetPx":-10.0},
           {"anchor":{"value":1000},"value":100,"shape":"x","yOffsetPx":-38.6}])",
       "main", 1000, "", -10.0, -67.2},
      {"a chain written newest first takes a second pass",
       R"([{"anchor":{"value":1000},"value":100,"shape":"x","yOffsetPx":-38.6},
           {"anchor":{"value":1000},"value":100,"shape":"x","yOffsetPx":-10.0}])",
       "main", 1000, "", -10.0, -67.2},
      {"a negative anchor is not stacked", iconAbove, "main", -1, "", -10.0, -10.0},
  };
  for (const auto& c : cases) {
    const Value state = sceneWith(c.items, c.pane);
    const double got = resolveTextShapeStackYOffset(anchorAt(c.anchorTime), QString::fromUtf8(c.placement),
                                                    QStringLiteral("main"), state, c.start, 10.8, 100.0);
    EXPECT_NEAR(got, c.want, 1e-9) << c.name;
    // EXPECT_NEAR treats 0.0 and -0.0 as equal, yet the sign decides the side, so it is checked on
    // its own.
    EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.name;
  }
}

// The two specs are identical and still both items must remain. The second offset is settled at
// -38.6 before the match against the stored -10, so the write does not count as a repeat of the
// first.
TEST(RuntimeChartTextStackingTest, WritesStackAgainstEarlierItemsOfTheSameNode) {
  Value state = Value::map();
  for (int i = 0; i < 2; ++i) {
    ChartTextShapeItemSpec spec = item();
    spec.shape = QStringLiteral("close_sharp");
    spec.disableStackYOffset = false;
    spec.yOffsetPx = -10.0;
    appendChartTextShapeItem(chart_layers::plotChar, *shapeNode("s1"), kStep, state, spec);
  }
  // Items written to the plotChar layer are found under the id "plots".
  const Value items = itemsOf(state, QStringLiteral("plots"));
  ASSERT_EQ(items.size(), 2);
  EXPECT_DOUBLE_EQ(items.at(0).value(QStringLiteral("yOffsetPx")).toDouble(), -10.0);
  EXPECT_NEAR(items.at(1).value(QStringLiteral("yOffsetPx")).toDouble(), -38.6, 1e-9);
}

// The other node's item spans 40..60 px from the bar (text of size 20 at 50).
TEST(RuntimeChartTextStackingTest, GroupsMoveOutwardsAsAWhole) {
  const char* below = R"([{"anchor":{"value":1000},"value":100,"shape":"text","size":20,"yOffsetPx":50.0}])";
  const char* above = R"([{"anchor":{"value":1000},"value":100,"shape":"text","size":20,"yOffsetPx":-50.0}])";
  // The rows are treated as one block with one shift. Row {16, 20} spans 4 to 36; with the 7 px
  // gap it reaches 43, past the near edge 40, so the block starts anew at 60 + 7 = 67, a shift of
  // 63. Row {11, 15} ends at 26, or 33 with the gap, and stays. Rows of 6 at 10 and 30 again span
  // 4 to 36 and get the same 63.
  const struct {
    const char* name;
    const char* items;
    // Chooses which side's items count and the sign of the result: 1 is downwards, -1 upwards.
    int direction;
    // Each row gives the half extent in px, then the signed offset of its centre from the bar.
    std::vector<ChartTextShapeStackRow> rows;
    // The node the group belongs to. Its stored items are left out, or a group written again would
    // be pushed away by its own earlier copy.
    const char* nodeId;
    double want;
  } cases[] = {
      {"4..36 moves to 67..99", below, 1, {{16, 20}}, "s1", 63.0},
      {"4..26 stays", below, 1, {{11, 15}}, "s1", 0.0},
      {"rows keep their distances", below, 1, {{6, 10}, {6, 30}}, "s1", 63.0},
      {"upwards the shift is negative", above, -1, {{16, -20}}, "s1", -63.0},
      {"the other side is ignored", above, 1, {{16, 20}}, "s1", 0.0},
      {"the group's own node is skipped", below, 1, {{16, 20}}, "other", 0.0},
      {"no rows", below, 1, {}, "s1", 0.0},
      {"direction 0 counts as downwards", below, 0, {{16, 20}}, "s1", 63.0},
  };
  for (const auto& c : cases) {
    const Value state = sceneWith(c.items);
    EXPECT_DOUBLE_EQ(resolveTextShapeStackGroupDelta(anchorAt(1000), {}, c.direction, c.rows,
                                                     QString::fromUtf8(c.nodeId), QStringLiteral("main"), 100.0, state),
                     c.want)
        << c.name;
  }
  // A negative anchor time gives no shift.
  EXPECT_EQ(resolveTextShapeStackGroupDelta(anchorAt(-5), {}, 1, {{16, 20}}, QStringLiteral("s1"),
                                            QStringLiteral("main"), 100.0, sceneWith(below)),
            0.0);
}

TEST(RuntimeChartTextStackingTest, GroupsClearSeveralItemsInOrder) {
  // 40..60 and 70..90: the group 4..36 clears the first, then the second.
  const Value state = sceneWith(R"([{"anchor":{"value":1000},"value":100,"shape":"text","size":20,"yOffsetPx":80.0},
      {"anchor":{"value":1000},"value":100,"shape":"text","size":20,"yOffsetPx":50.0}])");
  // The first item moves the group by 63 to 67..99, which now overlaps 70..90; the near edge then
  // goes to 90 + 7 = 97, so the total is 97 - 4 = 93. The scene lists the farther item first, so a
  // single pass in list order would stop at 63.
  EXPECT_DOUBLE_EQ(resolveTextShapeStackGroupDelta(anchorAt(1000), {}, 1, {{16, 20}}, QStringLiteral("s1"),
                                                   QStringLiteral("main"), 100.0, state),
                   93.0);
}

// The slot predicate needs the same anchor and the same slot and ignores the text. The visual
// predicate compares anchor and text and ignores the slot, which is why an item with a slot can
// match one without.
TEST(RuntimeChartTextStackingTest, ReplaceSlotAndVisualPredicates) {
  const Value a =
      js(R"({"anchor":{"type":"time","value":1,"snap":"nearest"},"value":1.0,"replaceSlot":"text","text":"a"})");
  const Value b =
      js(R"({"anchor":{"type":"time","value":1,"snap":"nearest"},"value":1.0,"replaceSlot":"text","text":"b"})");
  // Differs from the first item in snap alone, which is enough to make it another anchor for both
  // predicates.
  const Value c =
      js(R"({"anchor":{"type":"time","value":1,"snap":"left"},"value":1.0,"replaceSlot":"text","text":"a"})");
  // Without a slot an item does not match by slot even against itself; otherwise unrelated items
  // without slots on one bar would replace each other.
  const Value noSlot = js(R"({"anchor":{"type":"time","value":1,"snap":"nearest"},"value":1.0,"text":"a"})");
  EXPECT_TRUE(isSameChartTextShapeReplaceSlot(a, b));
  EXPECT_FALSE(isSameChartTextShapeReplaceSlot(a, c));
  EXPECT_FALSE(isSameChartTextShapeReplaceSlot(noSlot, noSlot));
  EXPECT_FALSE(isSameChartTextShapeVisualItem(a, b));
  EXPECT_FALSE(isSameChartTextShapeVisualItem(a, c));
  EXPECT_TRUE(isSameChartTextShapeVisualItem(a, noSlot));
}

}  // namespace
}  // namespace kw::runtime
