/*
 * Follows an order plot from node parameters to the drawn chart: a node's parameters become a
 * template, and an order intent plus that template becomes a node in the "orderPlots" layer of the
 * scene. The helpers supply a fixed node, a fixed intent and a three-bar state, so a case differs
 * by what it passes in. Rendering writes into the state it is given, so the drawing cases begin
 * with a state parsed anew. Many expectations compare serialised JSON, which pins key order and
 * number form (12.0 against 55) as well as values. The last case runs whole built-in strategies
 * and counts their labels.
 */
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_order_plots.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_nodes.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_order_plot_references.h"
#include "blueprint_core/services/runtime/matching/blueprint_runtime_order_intent.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "blueprint_core/services/runtime/runtime_test_plans.h"
#include "blueprint_core/services/templates/template_test_support.h"
#include "foundation/json_writer.h"
#include "runtime_chart_scene_run.h"
#include "support/scoped_locale.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <limits>

namespace kw::runtime {
namespace {

using test::js;

// Three one-minute bars, the second being replayed.
const char* kBacktest = R"({"backtest.primarySymbol":"BTCUSDT","backtest.interval":"1m",
    "backtest.time.BTCUSDT":[60000,120000,180000],"backtest.close.BTCUSDT":[10,20,30],
    "backtest.high.BTCUSDT":[11,21,31],"backtest.low.BTCUSDT":[9,19,29],"backtest.index":1})";

// The schema alone picks the node id, the location and the type: "chart.exit_plot" gives x1,
// belowbar and exit, and any other schema gives e1, abovebar and entry. The result holds both
// outputs, "plotRef" and "plotTemplate"; a caller that wants to draw has to take "plotTemplate"
// out of it.
Value plotTemplate(const char* schema, const char* params) {
  const bool exit = QString::fromUtf8(schema) == QStringLiteral("chart.exit_plot");
  const BlueprintNodePtr node = BlueprintNodeInstance::create(exit ? QStringLiteral("x1") : QStringLiteral("e1"),
                                                              QString::fromUtf8(schema), {}, {}, js(params));
  return evaluateChartOrderPlotTemplate(exit ? QStringLiteral("belowbar") : QStringLiteral("abovebar"), Value::map(),
                                        *node, exit ? QStringLiteral("exit") : QStringLiteral("entry"));
}

// The ids here show up in the ids of the drawn nodes. "i1" is the middle part of
// "order_plot_e1_i1_bar", while "order1" appears only when the template has a blank node id, as in
// "order_plot_order1_i1_bar". A case that needs two separate nodes from one template must
// therefore change intentId.
BlueprintRuntimeOrderIntent intent(const char* side) {
  BlueprintRuntimeOrderIntent out;
  out.intentId = QStringLiteral("i1");
  out.sourceNodeId = QStringLiteral("order1");
  out.side = QString::fromUtf8(side);
  out.status = QStringLiteral("FILLED");
  return out;
}

// Looks at the first layer only, which is enough while order plots are the one thing drawn into
// the state. With no layer it returns an empty list, so a caller can ask for the size without
// checking for a scene first.
Value sceneNodes(const Value& state) {
  const Value layers = state.value(keys::chartVisualScene).value(QStringLiteral("layers"));
  return layers.size() > 0 ? layers.at(0).value(QStringLiteral("nodes")) : Value::list();
}

// The three rows cover full, absent and untidy parameters. In the last one the texts " flag ",
// "9", "false" and "3" are read as flag, 9.0, false and 3, and " Overlay " becomes "overlay". The
// unreadable text size "big" falls back to the style's 9.0, whereas with no shape and no text size
// the result is 12.0. The default colour depends on the type: #FF38BDF8 for an entry, #FFF10BED
// for an exit.
TEST(RuntimeChartOrderPlotsTest, TemplateNodesOutputTheirReferenceAndTemplate) {
  const struct {
    const char* name;
    const char* schema;
    const char* params;
    const char* want;
  } cases[] = {
      {"entry with the catalog's parameters", "chart.entry_plot",
       R"({"shape":"arrow_right_sharp","size":12,"textSize":12,"pane":"main","visible":true,"zIndex":55,"layer":"annotation"})",
       R"({"plotRef":{"kind":"order_plot","nodeId":"e1","templateType":"entry"},)"
       R"("plotTemplate":{"kind":"order_plot_template","nodeId":"e1","templateType":"entry","location":"abovebar",)"
       R"("pane":"main","visible":true,"zIndex":55,"layer":"annotation","shapeStyles":[{"kind":"chartShapeStyle",)"
       R"("shape":"arrow_right_sharp","color":"#FF38BDF8","size":12.0,"textColor":"#FFFFFFFF"}],"textSize":12.0}})"},
      {"exit without parameters: no shape, defaults", "chart.exit_plot", "{}",
       R"({"plotRef":{"kind":"order_plot","nodeId":"x1","templateType":"exit"},)"
       R"("plotTemplate":{"kind":"order_plot_template","nodeId":"x1","templateType":"exit","location":"belowbar",)"
       R"("pane":"main","visible":true,"zIndex":0,"layer":"annotation","shapeStyles":[],"textSize":12.0}})"},
      {"exit colour; unreadable text size takes the style's size", "chart.exit_plot",
       R"({"shape":" flag ","size":"9","textSize":"big","pane":" volume ","visible":"false","zIndex":"3","layer":" Overlay "})",
       R"({"plotRef":{"kind":"order_plot","nodeId":"x1","templateType":"exit"},)"
       R"("plotTemplate":{"kind":"order_plot_template","nodeId":"x1","templateType":"exit","location":"belowbar",)"
       R"("pane":"volume","visible":false,"zIndex":3,"layer":"overlay","shapeStyles":[{"kind":"chartShapeStyle",)"
       R"("shape":"flag","color":"#FFF10BED","size":9.0,"textColor":"#FFFFFFFF"}],"textSize":9.0}})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(json::writeText(plotTemplate(c.schema, c.params)), QString::fromUtf8(c.want)) << c.name;
}

// The outputs depend only on the node's parameters, so the engine's call at
// every bar hands out the ones made at the first; another use, a node made
// anew and the stand-in's own outputs are made apart.
TEST(RuntimeChartOrderPlotsTest, TemplateOutputsAreMadeOncePerNode) {
  // Each call makes a separate node under the same id "e1". Outputs kept by node id would hand the
  // flag template to the circle node further down; they have to belong to the node itself.
  const auto make = [](const char* params) {
    return BlueprintNodeInstance::create(QStringLiteral("e1"), QStringLiteral("chart.entry_plot"), {}, {}, js(params));
  };
  const auto entry = [](const BlueprintNodeInstance& node) {
    return evaluateChartOrderPlotTemplate(QStringLiteral("abovebar"), Value::map(), node, QStringLiteral("entry"));
  };
  const BlueprintNodePtr node = make(R"({"shape":"flag"})");
  const Value first = entry(*node);
  // sameRef asks for the very same container. Two equal results built separately would not pass,
  // so this shows that the second call did no new work.
  EXPECT_TRUE(entry(*node).sameRef(first));
  // Same node, but another location and type. If the outputs were kept without regard to these
  // arguments, the exit would come back with the entry's "abovebar".
  const Value exit =
      evaluateChartOrderPlotTemplate(QStringLiteral("belowbar"), Value::map(), *node, QStringLiteral("exit"));
  EXPECT_FALSE(exit.sameRef(first));
  EXPECT_EQ(exit.value(QStringLiteral("plotTemplate")).value(QStringLiteral("location")), Value("belowbar"));
  const Value edited = entry(*make(R"({"shape":"circle"})"));
  EXPECT_FALSE(edited.sameRef(first));
  const Value styles = edited.value(QStringLiteral("plotTemplate")).value(QStringLiteral("shapeStyles"));
  EXPECT_EQ(styles.at(0).value(QStringLiteral("shape")), Value("circle"));
  const BlueprintRuntimeChartStandIn standIn;
  const Value standInOutputs =
      standIn.evaluateChartOrderPlotTemplate(QStringLiteral("abovebar"), Value::map(), *node, QStringLiteral("entry"));
  EXPECT_FALSE(standInOutputs.sameRef(first));
  EXPECT_NE(json::writeText(standInOutputs), json::writeText(first));
}

// An entry goes by the side alone: " sell " gives Short after trimming, a blank side gives Long,
// and the quantity of -3 changes nothing. An exit goes by the position first, so BUY with 2 is
// still "Exit Long" and SELL with -1 is "Exit Short". Only a flat position falls back to the side,
// where SELL closes a long and BUY closes a short. NaN does not count as flat: with SELL it gives
// "Exit Short", where 0 gives "Exit Long".
TEST(RuntimeChartOrderPlotsTest, DefaultTextsByRoleSideAndPosition) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* type;
    const char* side;
    double qty;
    const char* want;
  } cases[] = {
      {"entry", "BUY", 0, "Enter Long"},  {"entry", " sell ", 0, "Enter Short"}, {"entry", "", -3, "Enter Long"},
      {"exit", "SELL", 0.5, "Exit Long"}, {"exit", "BUY", 0, "Exit Short"},      {"exit", "SELL", 0, "Exit Long"},
      {"exit", "SELL", -1, "Exit Short"}, {"exit", "sell", 5e-8, "Exit Long"},   {"Exit", "SELL", nan, "Exit Short"},
      {"exit", "BUY", 2, "Exit Long"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(buildDefaultOrderPlotText(intent(c.side), QString::fromUtf8(c.type), c.qty), QString::fromUtf8(c.want))
        << c.type << " " << c.side << " " << c.qty;
}

// Two routes must give one header: the general one, which reads a node's parameters, and the
// direct one, which takes the pane, layer and z-index as arguments. The rows use padding, capitals
// and blanks because trimming, lower-casing and defaults are where the two could drift apart. A
// change to how the general route reads parameters has to be carried over to the direct one.
TEST(RuntimeChartOrderPlotsTest, SceneNodeHeaderReadsAsANodeOfThoseParameters) {
  const struct {
    const char* pane;
    const char* layer;
    qint64 zIndex;
  } cases[] = {{"main", "annotation", 55}, {" lower ", " Overlay ", -3}, {"", "", 0}, {"  ", "TOP", 7}};
  for (const auto& c : cases) {
    const QString pane = QString::fromUtf8(c.pane);
    const QString layer = QString::fromUtf8(c.layer);
    // "visible" is fixed at true because the direct route has no argument for it. A template that
    // is not visible draws no node at all, so a drawn header never has to say otherwise.
    const BlueprintNodePtr node =
        BlueprintNodeInstance::create(QStringLiteral("order_plot_e1_i1_bar"), QStringLiteral("chart.plotchar"), {}, {},
                                      Value::object({{QStringLiteral("pane"), pane},
                                                     {QStringLiteral("visible"), true},
                                                     {QStringLiteral("zIndex"), c.zIndex},
                                                     {QStringLiteral("layer"), layer}}));
    const ChartSceneNodeHeader want =
        chartSceneNodeHeader(QStringLiteral("textShape"), *node, QStringLiteral("main"), QStringLiteral("annotation"));
    const ChartSceneNodeHeader got = orderPlotSceneNodeHeader(node->id(), pane, layer, c.zIndex);
    EXPECT_EQ(got.kind, want.kind) << c.pane << "|" << c.layer;
    EXPECT_EQ(got.id, want.id) << c.pane << "|" << c.layer;
    EXPECT_EQ(got.pane, want.pane) << c.pane << "|" << c.layer;
    EXPECT_EQ(got.visible, want.visible) << c.pane << "|" << c.layer;
    EXPECT_EQ(got.zIndex, want.zIndex) << c.pane << "|" << c.layer;
    EXPECT_EQ(got.renderLayer, want.renderLayer) << c.pane << "|" << c.layer;
  }
}

TEST(RuntimeChartOrderPlotsTest, TemplateShapeStylesKeepNamedShapes) {
  // Five elements go in and three come out. The blank string and the object without a shape are
  // dropped, so styles[1] comes from the fourth element, the bare string "text", and styles[2]
  // from the fifth. A bare string names a shape and takes the default colours; an object keeps the
  // colours it states and gets defaults for the rest.
  const auto styles = resolveOrderPlotTemplateShapeStyles(
      js(R"([{"shape":"circle","color":"#FF000001"}," ",{"size":4},"text",{"shape":"flag","textColor":"#FF000002"}])"));
  // Has to stop the test on a mismatch, because the lines below index the vector without a check
  // of their own.
  ASSERT_EQ(styles.size(), 3u);
  EXPECT_EQ(styles[0].shape, QStringLiteral("circle"));
  EXPECT_EQ(styles[0].color, QStringLiteral("#FF000001"));
  EXPECT_EQ(styles[0].textColor.value_or(""), QStringLiteral("#FFFFFFFF"));
  EXPECT_EQ(styles[1].shape, QStringLiteral("text"));
  EXPECT_EQ(styles[1].color, QStringLiteral("#FF38BDF8"));
  EXPECT_EQ(styles[2].textColor.value_or(""), QStringLiteral("#FF000002"));
  // A lone style object is not read as a list of one. Anything but a list yields no styles, and
  // the drawing is then reduced to the label.
  EXPECT_TRUE(resolveOrderPlotTemplateShapeStyles(js(R"({"shape":"circle"})")).empty());
  EXPECT_TRUE(resolveOrderPlotTemplateShapeStyles(js("[]")).empty());
}

// The fill time 125000 lies in the bar that starts at 120000, and that splits the anchors. The
// fill marker stays at 125000 and the fill price 20.5, while the bar mark and the label move to
// 120000 and that bar's high, 21. Negative pixel offsets go upwards. The layer's z-index of 50
// belongs to the layer; the 55 from the parameters goes to the node.
TEST(RuntimeChartOrderPlotsTest, LongEntryAtABar) {
  Value state = js(kBacktest);
  const Value entry =
      plotTemplate("chart.entry_plot", R"({"shape":"arrow_right_sharp","size":12,"textSize":12,"zIndex":55})")
          .value(QStringLiteral("plotTemplate"));
  renderOrderPlotTemplate(125000, intent("BUY"), state, entry, 0.0, 20.5);
  // The marker at the fill itself, the bar mark rotated 15 px above the
  // high, the text at -(10.8 + 15 + 5 + 6).
  EXPECT_EQ(json::writeText(state.value(keys::chartVisualScene)),
            R"({"layers":[{"id":"orderPlots","label":"Order Plots","visible":true,"zIndex":50,"nodes":[)"
            R"({"id":"order_plot_e1_i1_bar","kind":"textShape","pane":"main","visible":true,"zIndex":55,)"
            R"("layer":"annotation","affectsBounds":false,"items":[)"
            R"({"anchor":{"type":"time","value":125000,"snap":"nearest"},"value":20.5,"shape":"arrow_right_sharp",)"
            R"("color":"#FF38BDF8","yOffsetPx":0.0,"text":"","textColor":"#FFFFFFFF","size":12.0,)"
            R"("borderColor":"#FFFFFFFF","borderWidth":1.0,"barBodyHorizontalPlacement":"left",)"
            R"("barBodyOutsideFraction":0.6666666666666666},)"
            R"({"anchor":{"type":"time","value":120000,"snap":"nearest"},"value":21.0,"shape":"straight_sharp",)"
            R"("color":"#FF38BDF8","yOffsetPx":-15.0,"text":"","textColor":"#FFFFFFFF","size":12.0,)"
            R"("borderColor":"#FFFFFFFF","borderWidth":1.0,"barBodyOutsideFraction":1.0,)"
            R"("barExtremaPlacement":"above","rotationRadians":3.141592653589793},)"
            R"({"anchor":{"type":"time","value":120000,"snap":"nearest"},"value":21.0,"shape":"text",)"
            R"("color":"#FFFFFFFF","yOffsetPx":-36.8,"text":"Enter Long","textColor":"#FFFFFFFF","size":12.0,)"
            R"("barExtremaPlacement":"above"}]}]}]})");
  // The same fill again replaces the look-alike items.
  const QString once = json::writeText(state.value(keys::chartVisualScene));
  renderOrderPlotTemplate(125000, intent("BUY"), state, entry, 0.0, 20.5);
  EXPECT_EQ(json::writeText(state.value(keys::chartVisualScene)), once);
}

// The rendered node's items, one line each: shape, anchor, value, offset
// and the placement keys that differ between the cases.
QStringList itemLines(const Value& state) {
  QStringList lines;
  const Value nodes = sceneNodes(state);
  if (nodes.size() == 0) return lines;
  // Only the first node is listed, so a case using this helper should draw a single intent. Its id
  // becomes the first line, and the items follow in drawing order.
  const Value node = nodes.at(0);
  lines << node.value(QStringLiteral("id")).toString();
  for (const Value& item : node.get(QStringLiteral("items")).asList()) {
    QString line = QStringLiteral("%1@%2=%3 y%4")
                       .arg(item.value(QStringLiteral("shape")).toString())
                       .arg(item.value(QStringLiteral("anchor")).value(QStringLiteral("value")).toInt())
                       .arg(item.value(QStringLiteral("value")).toDouble())
                       .arg(item.value(QStringLiteral("yOffsetPx")).toDouble());
    // A key the item does not have reads as an empty text and adds nothing to the line. The
    // expected lines can thus leave out absent placements, and an unexpected placement shows up as
    // an extra word.
    for (const char* key : {"text", "barBodyPlacement", "barBodyHorizontalPlacement", "barExtremaPlacement"}) {
      const QString text = item.value(QString::fromUtf8(key)).toString();
      if (!text.isEmpty()) line += u' ' + text;
    }
    if (item.value(QStringLiteral("scaleWithBar")).toBool()) line += QStringLiteral(" scaled");
    // Tests for the key, not for its value: an item drawn without rotation is expected to carry no
    // "rotationRadians" at all, not a zero.
    if (item.contains(QStringLiteral("rotationRadians"))) line += QStringLiteral(" rotated");
    lines << line;
  }
  return lines;
}

// The rows differ from the plain long entry in one respect or a few. Below the bar the anchor is
// the low, 19, and the offsets turn positive, so the mark sits at 15 and the label at 36.8. When
// no marker is drawn there is no bar mark to clear, and the label moves in to 12 px. The first
// expected string is the node id; an empty list means that no node was created.
TEST(RuntimeChartOrderPlotsTest, RenderCases) {
  // Has a symbol and an interval but no bar times or highs. The renderer then has no bar to snap
  // to, and the items stay at the fill time 125000 and the fill price 20.5.
  const char* live = R"({"context.symbol":"BTCUSDT","context.interval":"1m"})";
  const struct {
    const char* name;
    const char* state;
    const char* schema;
    const char* params;
    const char* edit;  // keys merged into the template, JSON
    const char* side;
    double qty;
    QStringList want;
  } cases[] = {
      {"exit of a long: right-hand marker, bar mark below the low",
       kBacktest,
       "chart.exit_plot",
       R"({"shape":"arrow_left_sharp","size":12,"textSize":12})",
       "{}",
       "SELL",
       0.5,
       {"order_plot_x1_i1_bar", "arrow_left_sharp@125000=20.5 y0 right", "straight_sharp@120000=19 y15 below",
        "text@120000=19 y36.8 Exit Long below"}},
      {"exit, flat, a buy: Exit Short",
       kBacktest,
       "chart.exit_plot",
       R"({"shape":"circle"})",
       "{}",
       "BUY",
       0.0,
       {"order_plot_x1_i1_bar", "circle@125000=20.5 y0 right scaled", "straight_sharp@120000=19 y15 below",
        "text@120000=19 y36.8 Exit Short below"}},
      {"a blank shape: only the text, 12 px above, stacked as one item",
       kBacktest,
       "chart.entry_plot",
       R"({"shape":" "})",
       "{}",
       "SELL",
       0.0,
       {"order_plot_e1_i1_bar", "text@120000=21 y-12 Enter Short above"}},
      {"shape styles not a list: the text only",
       kBacktest,
       "chart.entry_plot",
       R"({"shape":"flag"})",
       R"({"shapeStyles":{"shape":"flag"}})",
       "BUY",
       0.0,
       {"order_plot_e1_i1_bar", "text@120000=21 y-12 Enter Long above"}},
      {"only a text style: no markers, no bar mark",
       kBacktest,
       "chart.entry_plot",
       R"({"shape":"text"})",
       "{}",
       "BUY",
       0.0,
       {"order_plot_e1_i1_bar", "text@120000=21 y-12 Enter Long above"}},
      {"live, no bar times: everything at the fill",
       live,
       "chart.entry_plot",
       R"({"shape":"arrow_right_sharp"})",
       "{}",
       "BUY",
       0.0,
       {"order_plot_e1_i1_bar", "arrow_right_sharp@125000=20.5 y0 left",
        "straight_sharp@125000=20.5 y-15 above rotated", "text@125000=20.5 y-36.8 Enter Long above"}},
      {"absolute: on the body, at the fill",
       kBacktest,
       "chart.entry_plot",
       R"({"shape":"arrow_right_sharp"})",
       R"({"location":" Price "})",
       "BUY",
       0.0,
       {"order_plot_e1_i1_bar", "arrow_right_sharp@125000=20.5 y0 left",
        "straight_sharp@125000=20.5 y-15 above rotated", "text@125000=20.5 y-36.8 Enter Long above"}},
      {"no node id: the intent's source node",
       kBacktest,
       "chart.entry_plot",
       R"({"shape":" "})",
       R"({"nodeId":" "})",
       "BUY",
       0.0,
       {"order_plot_order1_i1_bar", "text@120000=21 y-12 Enter Long above"}},
      {"an absent type reads as entry; text size at least 10",
       kBacktest,
       "chart.exit_plot",
       R"({"shape":" "})",
       R"({"templateType":null,"location":null,"textSize":4})",
       "SELL",
       0.0,
       {"order_plot_x1_i1_bar", "text@120000=21 y-12 Enter Short above"}},
      {"not visible: nothing",
       kBacktest,
       "chart.entry_plot",
       R"({"shape":"flag","visible":false})",
       "{}",
       "BUY",
       0.0,
       {}},
  };
  for (const auto& c : cases) {
    // A state for each row keeps the rows independent. In a shared one, the labels of an earlier
    // row would push later ones further from the bar and change their offsets.
    Value state = js(c.state);
    // Edited on a copy: the node's outputs are made once and handed out again.
    Value plot = plotTemplate(c.schema, c.params).value(QStringLiteral("plotTemplate")).shallowCopy();
    const Value edit = js(c.edit);
    // The edits are merged after evaluation, which lets a row hold what the evaluator itself would
    // not write, such as "shapeStyles" as an object or a null "location". The renderer has to cope
    // with such templates because it reads plain stored data.
    for (const auto& [key, value] : edit.asMap()) plot.insert(key, value);
    renderOrderPlotTemplate(125000, intent(c.side), state, plot, c.qty, 20.5);
    EXPECT_EQ(itemLines(state), c.want) << c.name;
  }
}

TEST(RuntimeChartOrderPlotsTest, TwoTemplatesOfOneBarStackApart) {
  Value state = js(kBacktest);
  const Value entry =
      plotTemplate("chart.entry_plot", R"({"shape":"arrow_right_sharp"})").value(QStringLiteral("plotTemplate"));
  renderOrderPlotTemplate(125000, intent("BUY"), state, entry, 0.0, 20.5);
  BlueprintRuntimeOrderIntent second = intent("BUY");
  // A different intent id gives the second fill a node of its own. With "i1" again it would
  // replace the first node, as a repeated fill does, and there would be nothing to stack.
  second.intentId = QStringLiteral("i2");
  renderOrderPlotTemplate(125000, second, state, entry, 0.0, 20.5);
  // The second group (bar mark 4.2..25.8, text 30.8..42.8 above the high)
  // moves beyond the first one's text plus 7 px.
  const Value nodes = sceneNodes(state);
  ASSERT_EQ(nodes.size(), 2);
  const Value items = nodes.at(1).value(QStringLiteral("items"));
  // The shift is 42.8 + 7 - 4.2 = 45.6 px: the far edge of the first label, plus the gap, less the
  // near edge of the second group. The bar mark goes from -15 to -60.6 and the label from -36.8 to
  // -82.4. Both move by the same amount, so the group keeps its inner spacing. The tolerance is
  // for rounding in the sums.
  EXPECT_NEAR(items.at(1).value(QStringLiteral("yOffsetPx")).toDouble(), -15.0 - (42.8 + 7 - 4.2), 1e-9);
  EXPECT_NEAR(items.at(2).value(QStringLiteral("yOffsetPx")).toDouble(), -36.8 - (42.8 + 7 - 4.2), 1e-9);
}

// A template map drawn again is read as it was drawn the first time; each
// fill below is also drawn with a template made anew (equal, but a map of
// its own) into a second scene, and both scenes must read the same: the
// same template for several fills, two templates alike, one written in
// place between fills, more templates than are kept, labels stacked at one
// bar, and one not visible after it was drawn.
TEST(RuntimeChartOrderPlotsTest, TemplatesDrawnAgainReadAsMadeAnew) {
  const auto made = [](const char* schema, const char* params) {
    return plotTemplate(schema, params).value(QStringLiteral("plotTemplate"));
  };
  Value entry = made("chart.entry_plot", R"({"shape":"arrow_right_sharp"})");
  // Going through text and back gives a map with equal content but its own identity, so one
  // template can be drawn under two identities.
  const Value alike = js(json::writeText(entry).toUtf8().constData());
  const Value exit = made("chart.exit_plot", R"({"shape":"circle","textSize":14})");
  const Value others[] = {made("chart.entry_plot", R"({"shape":"flag","pane":"volume"})"),
                          made("chart.exit_plot", R"({"shape":" "})"),
                          made("chart.entry_plot", R"({"shape":"diamond","layer":"overlay","zIndex":4})"),
                          made("chart.exit_plot", R"({"shape":"text","textSize":30})")};
  // "kept" is drawn with the long-lived template maps and "fresh" with a copy parsed for every
  // fill. Only the first can profit from anything remembered about a map, so a difference between
  // the two means that a remembered reading was out of date.
  Value kept = js(kBacktest);
  Value fresh = js(kBacktest);
  int fills = 0;
  const auto fill = [&](const Value& plot, const char* side, qint64 timeMs, double qty) {
    BlueprintRuntimeOrderIntent order = intent(side);
    // The counter gives each fill a new intent id, i1, i2 and so on. Fills at one bar therefore
    // pile up instead of replacing each other, and a wrongly read size or location also disturbs
    // the fills stacked after it.
    order.intentId = QStringLiteral("i%1").arg(++fills);
    renderOrderPlotTemplate(timeMs, order, kept, plot, qty, 20.5);
    const Value anew = js(json::writeText(plot).toUtf8().constData());
    // Guards the comparison itself: if the parsed copy were the same map, both scenes would be
    // drawn from one remembered reading and would agree whatever it held.
    ASSERT_FALSE(anew.sameRef(plot));
    renderOrderPlotTemplate(timeMs, order, fresh, anew, qty, 20.5);
    ASSERT_EQ(json::writeText(kept), json::writeText(fresh)) << "fill " << fills;
  };
  // Stacked at one bar: the same template, its twin and the exit.
  for (int i = 0; i < 3; ++i) fill(entry, "BUY", 125000, 0.0);
  fill(alike, "SELL", 125000, 0.0);
  fill(exit, "SELL", 125000, 1.0);
  fill(exit, "BUY", 185000, -1.0);
  // Written in place between fills: read as written.
  entry.insert(QStringLiteral("location"), QStringLiteral("belowbar"));
  // The map keeps its identity while its content changes. A reading looked up by identity alone
  // would go on drawing above the bar in the main pane, where the fresh copy draws below it in the
  // volume pane.
  entry.insert(QStringLiteral("pane"), QStringLiteral("volume"));
  fill(entry, "BUY", 125000, 0.0);
  entry.insert(QStringLiteral("shapeStyles"), Value::list());
  // With no styles only the label is left, and the blank node id makes the scene node take its
  // name from the intent's source node, so this fill also changes which id is written.
  entry.insert(QStringLiteral("nodeId"), QString());
  fill(entry, "BUY", 65000, 0.0);
  // More templates than are kept, then the first ones again.
  for (int round = 0; round < 2; ++round) {
    // Four other templates come between two uses of "alike" and "exit", so their readings may have
    // been given up and must be made again. The second round repeats this with templates that have
    // all been drawn before.
    for (const Value& other : others) fill(other, "SELL", 125000, 0.5);
    fill(alike, "BUY", 125000, 0.0);
    fill(exit, "SELL", 65000, 0.0);
  }
  entry.insert(QStringLiteral("visible"), false);
  const QString before = json::writeText(kept);
  fill(entry, "BUY", 125000, 0.0);
  // The fill already compared the two scenes with each other, but both could have gained the same
  // unwanted node. Comparing with the text taken beforehand shows that nothing was drawn.
  EXPECT_EQ(json::writeText(kept), before);
}

TEST(RuntimeChartOrderPlotsTest, FilledIntentsDrawThroughTheEngineChart) {
  Value state = js(kBacktest);
  BlueprintRuntimeOrderIntent filled = intent("BUY");
  // The templates travel with the order in extra, under "plotTemplates", as a list. The
  // attached-plot renderer reads them from there and passes them to the chart nodes object, so
  // this case covers the path from a filled intent to the scene.
  filled.extra = Value::object(
      {{QStringLiteral("plotTemplates"),
        Value(ValueList{plotTemplate("chart.entry_plot", R"({"shape":" "})").value(QStringLiteral("plotTemplate"))})}});
  RuntimeOrderPlotReferences::renderAttachedOrderPlots(125000, filled, state, 0.0, 20.5,
                                                       BlueprintRuntimeChartNodes::shared());
  EXPECT_EQ(itemLines(state), (QStringList{"order_plot_e1_i1_bar", "text@120000=21 y-12 Enter Long above"}));
  // The other entry point of the same object. Evaluating through it must give the template the
  // free function gives, so that what the engine stores and what these cases draw have one form.
  const Value out = BlueprintRuntimeChartNodes::shared().evaluateChartOrderPlotTemplate(
      QStringLiteral("belowbar"), Value::map(),
      *BlueprintNodeInstance::create(QStringLiteral("x1"), QStringLiteral("chart.exit_plot"), {}),
      QStringLiteral("exit"));
  EXPECT_EQ(out.value(QStringLiteral("plotTemplate")),
            plotTemplate("chart.exit_plot", "{}").value(QStringLiteral("plotTemplate")));
}

// Three templates meet three states, nine combinations in all. The templates mix wrong types, a
// negative size and a text size of 1e300; the states hold a scene that is a string and a layer
// whose "nodes" is an object. Drawing must not throw, and the scene must be a map afterwards, even
// where it began as "broken".
TEST(RuntimeChartOrderPlotsTest, MalformedTemplatesAndScenesNeverFail) {
  const char* templates[] = {
      "{}",
      (R"({"kind":"order_plot_template","visible":"maybe","templateType":7,"pane":[],"zIndex":"z","layer":{},)"
       R"("location":null,"shapeStyles":[null,1,"",{"shape":[],"size":"x"}],"textSize":"NaN"})"),
      R"({"shapeStyles":[{"shape":"circle","size":-40}],"textSize":1e300,"nodeId":{}})",
  };
  const char* states[] = {kBacktest, R"({"chart.visual.scene":"broken","backtest.primarySymbol":"BTCUSDT"})",
                          R"({"chart.visual.scene":{"layers":[{"id":"orderPlots","nodes":{"a":1}}]}})"};
  for (const char* t : templates)
    for (const char* st : states) {
      Value state = js(st);
      EXPECT_NO_THROW(renderOrderPlotTemplate(125000, intent("BUY"), state, js(t), 0.0, 20.5)) << t << st;
      EXPECT_TRUE(state.value(keys::chartVisualScene).isMap()) << t << st;
    }
  // The same demand on the evaluator: no parameter has a usable type or range, and the inputs are
  // a null value instead of a map. A "plotTemplate" map must still come out, since the renderer
  // reads its keys.
  const BlueprintNodePtr node = BlueprintNodeInstance::create(
      QStringLiteral("e1"), QStringLiteral("chart.entry_plot"), {}, {},
      js(R"({"shape":[],"size":{},"textSize":[],"pane":7,"visible":[],"zIndex":1e300,"layer":null})"));
  Value out;
  EXPECT_NO_THROW(
      out = evaluateChartOrderPlotTemplate(QStringLiteral("abovebar"), Value(), *node, QStringLiteral("entry")));
  EXPECT_TRUE(out.value(QStringLiteral("plotTemplate")).isMap());
}

Value runTemplateScene(const char* templateId, size_t bars) {
  return test::runBacktestChartScene(test::compilePlan(test::buildTemplate(templateId)),
                                     BacktestCandleGenerator::generate(bars, 11));
}

// Repeating exactly is the chart nodes' own template test.
TEST(RuntimeChartOrderPlotsTest, TemplatesDrawOneTextPerFilledIntent) {
  test::ScopedLocale locale{kLocaleEnUs};
  for (const test::BuiltInTemplateCase& c : test::kBuiltInTemplateCases) {
    const Value scene = runTemplateScene(c.templateId, 120);
    qsizetype orderPlotNodes = 0;
    for (const Value& layer : scene.get(QStringLiteral("layers")).asList()) {
      for (const Value& node : layer.get(QStringLiteral("nodes")).asList()) {
        if (node.value(QStringLiteral("kind")) != Value("textShape")) continue;
        const Value items = node.value(QStringLiteral("items"));
        // The item limit is checked before the layer is, so it covers text shapes from other nodes
        // too; the checks below it concern order plots only.
        EXPECT_LE(items.size(), 3000) << c.templateId;
        if (layer.value(QStringLiteral("id")) != Value("orderPlots")) continue;
        ++orderPlotNodes;
        EXPECT_TRUE(node.value(QStringLiteral("id")).toString().startsWith(QStringLiteral("order_plot_")));
        // One text per fill: an intent's node holds its own markers only.
        qsizetype texts = 0;
        // Each comparison adds 0 or 1, which makes the sum the number of labels. Two would mean
        // that a fill was added to another intent's node, and none would mean a marker without its
        // text.
        for (const Value& item : items.asList()) texts += item.get(QStringLiteral("shape")) == Value("text");
        EXPECT_EQ(texts, 1) << c.templateId << " " << json::writeText(node).toStdString();
      }
    }
    // Without this, a strategy that never trades in its 120 bars would pass with no node looked
    // at.
    EXPECT_GT(orderPlotNodes, 0) << c.templateId;
  }
}

}  // namespace
}  // namespace kw::runtime
