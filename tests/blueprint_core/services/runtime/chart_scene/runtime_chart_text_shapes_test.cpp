/*
 * Checks how markers, shapes and number texts reach the chart scene, from the readers of loose
 * values up to the three node evaluators. The lower tests call the resolvers directly: a location
 * word, then a bar and price, then a style and a label. The node tests hand an evaluator its
 * parameters, inputs and a state, and look at two results: the outputs map it returns and what it
 * wrote into the state under the scene key. Most scene expectations are exact JSON text, so key
 * order and number format count as well. Pixel offsets are negative above the price and positive
 * below it.
 */
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_text_shapes.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "foundation/json_writer.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kw::runtime {
namespace {

using test::js;

// Lies far from the bar times of the states here (60000 to 180000), so a marker that lands on it
// was plainly placed by the step and not by a bar.
constexpr qint64 kStep = 1'700'000'000'000;

// Three one-minute bars, the second being replayed.
const char* kBacktest = R"({"backtest.primarySymbol":"btc-usdt","backtest.interval":"1m",
    "backtest.time.BTCUSDT":[60000,120000,180000],"backtest.close.BTCUSDT":[10,20,30],
    "backtest.high.BTCUSDT":[11,21,31],"backtest.low.BTCUSDT":[9,19,29],"backtest.index":1})";
// Candles with a last bar at 120000 and no backtest keys: placement takes the newest candle, while
// the look-up by fill time finds no bar times in this state.
const char* kLive = R"({"context.symbol":"BTCUSDT","context.interval":"1m",
    "market.ohlcv.BTCUSDT.1m":{"time":[60000,120000],"close":[10,20],"high":[11,21],"low":[9,19]}})";
// A symbol and an interval but no candles. The interval still matters: an offset of 2 bars becomes
// 2 x 60000 ms when a marker is placed at the step time.
const char* kNoBars = R"({"context.symbol":"BTCUSDT","context.interval":"1m"})";

// Only id, schema and parameters are set; the two lists between them stay empty. The id decides
// which scene node is written, so two nodes of the same id write over each other's items.
BlueprintNodePtr chartNode(const char* id, const char* schema, const char* params) {
  return BlueprintNodeInstance::create(QString::fromUtf8(id), QString::fromUtf8(schema), {}, {}, js(params));
}

// The whole scene as one text, for tests that must notice a change in any layer, node or item.
QString sceneText(const Value& state) { return json::writeText(state.value(keys::chartVisualScene)); }

// The items of the first node of the first layer, JSON.
QString itemsText(const Value& state) {
  // Looks only at place 0 of the layers and of their nodes, so it suits states into which a single
  // node has drawn.
  const Value layer = state.value(keys::chartVisualScene).value(QStringLiteral("layers")).at(0);
  return json::writeText(layer.value(QStringLiteral("nodes")).at(0).value(QStringLiteral("items")));
}

// Holds the shared way to call an evaluator and to compare its answer; each test brings its own
// state, since evaluators write into it.
class RuntimeChartTextShapesTest : public ::testing::Test {
 protected:
  // The state is taken by reference because the scene is a side effect: the caller reads it from
  // there afterwards. Use the same state again to step a node twice; the id is "n1" each time, so
  // the second call meets the first call's items.
  Value evaluate(Value (*evaluator)(const ChartNodeCall&), const char* schema, const char* params, const char* inputs,
                 Value& state, bool suppressed = false) {
    // The node and the parsed inputs are named locals so that both outlive the call they are
    // passed to.
    const BlueprintNodePtr node = chartNode("n1", schema, params);
    const Value in = js(inputs);
    return evaluator(ChartNodeCall{false, in, *node, kStep, state, nullptr, suppressed});
  }

  // One row of a node's table: the outputs and the node's items (JSON;
  // empty: no scene at all).
  struct NodeCase {
    // Printed with a failed comparison, the only hint to which row of the table broke.
    const char* name;
    const char* state;
    const char* params;
    // Besides the values it may hold __connectedPorts, the list of wired inputs; a value whose
    // port is not listed can be ignored, as the text node's rows show.
    const char* inputs;
    const char* outputs;
    // Compared as text with the items of the first node, in drawing order.
    const char* items;
  };
  // Runs one row from start to end. Both comparisons are non-fatal, so a row with wrong outputs
  // still reports its items and the rows after it still run.
  void check(Value (*evaluator)(const ChartNodeCall&), const char* schema, const NodeCase& c) {
    // Parsed anew for each row, so no row sees a scene drawn by an earlier one.
    Value state = js(c.state);
    const Value out = evaluate(evaluator, schema, c.params, c.inputs, state);
    EXPECT_EQ(json::writeText(out), QString::fromUtf8(c.outputs)) << c.name;
    // An empty string asks for more than an empty item list: the scene key itself must be missing,
    // so a node that refuses to draw may not even leave an empty layer behind.
    if (*c.items == '\0') {
      EXPECT_FALSE(state.contains(keys::chartVisualScene)) << c.name;
    } else {
      EXPECT_EQ(itemsText(state), QString::fromUtf8(c.items)) << c.name;
    }
  }

  // Held as a member so that the locale is in place before the test body runs and until it ends;
  // the expected texts write numbers with a point, such as "55.5".
  test::ScopedLocale locale_{kLocaleEnUs};
};

// Case and blanks do not count, even blanks inside a word: "ab so lute" reads as "absolute". A
// null or blank value takes the fallback, and a value outside the table comes back as its text, so
// 5 gives "5".
TEST_F(RuntimeChartTextShapesTest, LocationsFromTheirSynonyms) {
  const struct {
    // A Value and not JSON text, so that null and a plain number can be rows too.
    Value raw;
    const char* want;
  } cases[] = {
      {"Top", "abovebar"},           {"up", "abovebar"},     {" above ", "abovebar"}, {"Above Bar", "abovebar"},
      {"UPPER", "abovebar"},         {"bottom", "belowbar"}, {"Down", "belowbar"},    {"Below Bar", "belowbar"},
      {"lower", "belowbar"},         {"value", "absolute"},  {"Price", "absolute"},   {"ab so lute", "absolute"},
      {"Middle Line", "middleline"}, {"  ", "abovebar"},     {Value(), "abovebar"},   {5, "5"},
  };
  // The fallback is "abovebar" for all rows, so the rows that expect "belowbar", "absolute" or
  // "middleline" show that the word itself was read.
  for (const auto& c : cases)
    EXPECT_EQ(normalizeChartMarkerLocation(c.raw, QStringLiteral("abovebar")), QString::fromUtf8(c.want))
        << c.raw.debugString().toStdString();
}

// The bar offset moves only the time, not the price: at index 1 an offset of 1 gives time 180000
// with the high of bar 1, 21, and not the 31 of the later bar. Offsets are held within the bars,
// so 9 also ends at 180000. Absolute placement reads the wired series at the bar and adds the
// price offset: [5,6,7] at index 1 is 6, plus 2 makes 8, and the default price of 1 is passed
// over.
TEST_F(RuntimeChartTextShapesTest, PlacementsOverTheBestSeries) {
  const struct {
    const char* name;
    const char* state;
    const char* location;
    // Counted in bars. Without bars it is turned into time by the interval, which gives kStep +
    // 120000 for an offset of 2 at one minute.
    qint64 offset;
    const char* value;  // the value input, JSON; empty: not connected
    // Used for absolute placement when no value is wired; with neither a readable value nor a
    // default, the close of the bar stands in, 20 in the backtest state.
    std::optional<double> defaultPrice;
    double priceOffset;
    // When false, the time and price of the row are fillers and are not compared.
    bool found;
    qint64 time;
    double price;
  } cases[] = {
      {"above: the current bar's high", kBacktest, "abovebar", 0, "", std::nullopt, 0, true, 120000, 21},
      {"below: its low", kBacktest, "belowbar", 0, "", std::nullopt, 0, true, 120000, 19},
      {"neither: the high", kBacktest, "middle", 0, "", std::nullopt, 0, true, 120000, 21},
      {"a positive offset moves to a later bar", kBacktest, "abovebar", 1, "", std::nullopt, 0, true, 180000, 21},
      {"and stops at the last", kBacktest, "abovebar", 9, "", std::nullopt, 0, true, 180000, 21},
      {"a negative offset moves earlier", kBacktest, "abovebar", -1, "", std::nullopt, 0, true, 60000, 21},
      {"absolute: the wired series at the bar plus the offset", kBacktest, "absolute", 0, "[5,6,7]", 1.0, 2, true,
       120000, 8},
      {"absolute unwired: the default price", kBacktest, "absolute", 0, "", 42.0, 0, true, 120000, 42},
      {"absolute, unreadable input: the close", kBacktest, "absolute", 0, R"("x")", std::nullopt, 0, true, 120000, 20},
      {"no index: the last bar", R"({"backtest.primarySymbol":"BTCUSDT","backtest.time.BTCUSDT":[60000,120000],
         "backtest.close.BTCUSDT":[10,20],"backtest.high.BTCUSDT":[11,21]})",
       "abovebar", 0, "", std::nullopt, 0, true, 120000, 21},
      {"no lows: the closes", R"({"backtest.primarySymbol":"BTCUSDT","backtest.time.BTCUSDT":[60000,120000],
         "backtest.close.BTCUSDT":[10,20],"backtest.index":0})",
       "belowbar", 0, "", std::nullopt, 0, true, 60000, 10},
      {"live candles: the newest", kLive, "belowbar", 0, "", std::nullopt, 0, true, 120000, 19},
      {"no closes, above: nothing", kNoBars, "abovebar", 0, "", 5.0, 0, false, 0, 0},
      {"no closes, absolute: the step time", kNoBars, "absolute", 0, "", 5.0, 1, true, kStep, 6},
      {"no closes, absolute wired", kNoBars, "absolute", 2, "[3,4]", 5.0, 0, true, kStep + 120000, 3},
  };
  for (const auto& c : cases) {
    // The state is built per row because a row may name its own instead of one of the shared ones.
    Value state = js(c.state);
    // Wired and null are separate facts for the resolver: an input that is wired but unreadable
    // goes on to the next source of a price, so the flag is passed next to the value.
    const bool wired = *c.value != '\0';
    const auto got = resolveChartMarkerPlacement(QString::fromUtf8(c.location), kStep, c.offset, state,
                                                 wired ? js(c.value) : Value(), wired, c.defaultPrice, c.priceOffset);
    // Fatal on purpose: after a mismatch the lines below would either read an empty optional or
    // skip the row without a word.
    ASSERT_EQ(got.has_value(), c.found) << c.name;
    if (!got) continue;
    // The flag depends on the location word alone; a word outside the table, such as "middle", is
    // placed by the bar's high and counts as not absolute.
    EXPECT_EQ(got->absolute, QString::fromUtf8(c.location) == QStringLiteral("absolute")) << c.name;
    EXPECT_EQ(got->timeMs, c.time) << c.name;
    EXPECT_DOUBLE_EQ(got->price, c.price) << c.name;
  }
}

// A fill snaps to the bar nearest in time: 130000 is 10000 from bar 120000 and 50000 from bar
// 180000, so it takes the former. For 160000 the nearest is 180000, which lies after index 1: the
// marker moves to that bar's time but keeps the given price, so no future high or low leaks into
// the replay.
TEST_F(RuntimeChartTextShapesTest, PlacementsAtAFillTime) {
  const struct {
    const char* name;
    const char* state;
    const char* location;
    // The time of the fill in milliseconds, before it is matched to a bar.
    qint64 time;
    bool absolute;
    qint64 wantTime;
    // Is 7 where no bar price may be used, since that is the price handed in below and none of the
    // bars contains it.
    double wantPrice;
  } cases[] = {
      {"above: the nearest bar's high", kBacktest, "abovebar", 130000, false, 120000, 21},
      {"below: its low", kBacktest, "belowbar", 100000, false, 120000, 19},
      // Bars after the one being replayed are never read.
      {"a bar after the current one: the price given", kBacktest, "belowbar", 160000, false, 180000, 7},
      {"absolute: the time and price given", kBacktest, "absolute", 130000, true, 130000, 7},
      {"no bar times: the time and price given", kLive, "abovebar", 130000, false, 130000, 7},
      {"a negative time counts as 0", kNoBars, "abovebar", -5, false, 0, 7},
  };
  for (const auto& c : cases) {
    Value state = js(c.state);
    // Unlike the placement by offset this one answers in every case, so there is no optional to
    // check: the given price of 7 is the last resort.
    const ChartMarkerPlacement got =
        resolveChartMarkerPlacementAtTimestamp(c.time, QString::fromUtf8(c.location), state, 7.0);
    EXPECT_EQ(got.absolute, c.absolute) << c.name;
    EXPECT_EQ(got.timeMs, c.wantTime) << c.name;
    EXPECT_DOUBLE_EQ(got.price, c.wantPrice) << c.name;
  }
}

// A style may come as a map, as a bare shape name or as something unusable. Texts are trimmed and
// a size in text form is read as a number; blank or null fields fall back one by one, and a value
// such as 7 gives the full default style.
TEST_F(RuntimeChartTextShapesTest, ShapeStylesFromLooseValues) {
  const struct {
    const char* name;
    const char* raw;
    // The four fields joined by bars, with "none" where the style has no text colour at all, which
    // is different from an empty one.
    const char* want;  // shape|color|size|textColor
  } cases[] = {
      {"a style map", R"({"shape":" circle ","color":" #FF000000 ","size":"9","textColor":"#FF111111"})",
       "circle|#FF000000|9|#FF111111"},
      {"a map with blanks takes the defaults", R"({"shape":" ","color":"","size":null,"textColor":" "})",
       "close_sharp|#FF38BDF8|12|none"},
      {"a shape name", R"(" flag ")", "flag|#FF38BDF8|12|none"},
      {"anything else", "7", "close_sharp|#FF38BDF8|12|none"},
  };
  for (const auto& c : cases) {
    // The defaults are a colour, the shape close_sharp, no text colour and a size of 12; a row
    // shows which of them survived the raw value.
    const ChartShapeStyle style = resolveChartShapeStyleInput(
        QStringLiteral("#FF38BDF8"), QStringLiteral("close_sharp"), std::nullopt, js(c.raw), 12.0);
    EXPECT_EQ(QStringLiteral("%1|%2|%3|%4")
                  .arg(style.shape, style.color)
                  .arg(style.size)
                  .arg(style.textColor.value_or("none")),
              QString::fromUtf8(c.want))
        << c.name;
  }
  // A list gives one style per entry, and names and maps may be mixed in it.
  EXPECT_EQ(resolveChartShapeStylesInput(QStringLiteral("#1"), js(R"(["circle",{"shape":"square"}])"), 8).size(), 2u);
  // An empty list still yields one style made of defaults, so a caller finds at least this one to
  // draw. The text colour handed in goes into it.
  const auto fromEmpty = resolveChartShapeStylesInput(QStringLiteral("#1"), js("[]"), 8, QStringLiteral("#2"));
  // Must hold before the element is read below.
  ASSERT_EQ(fromEmpty.size(), 1u);
  EXPECT_EQ(fromEmpty[0].shape, QStringLiteral("close_sharp"));
  EXPECT_EQ(fromEmpty[0].textColor.value_or(""), QStringLiteral("#2"));
  // A blank text colour leaves the key out of the map instead of writing an empty string, so a
  // reader of the output sees it as not set.
  EXPECT_EQ(json::writeText(
                buildChartShapeStyleOutput(QStringLiteral("#1"), QStringLiteral("flag"), QStringLiteral(" "), 10)),
            R"({"kind":"chartShapeStyle","shape":"flag","color":"#1","size":10.0})");
  // With a colour the key comes last, after size; the text comparison fixes that order.
  EXPECT_EQ(json::writeText(
                buildChartShapeStyleOutput(QStringLiteral("#1"), QStringLiteral("flag"), QStringLiteral("#2"), 10)),
            R"({"kind":"chartShapeStyle","shape":"flag","color":"#1","size":10.0,"textColor":"#2"})");
}

// Both parts are trimmed and joined by one blank, and a part that is missing or blank takes its
// blank with it, so "RSI" alone has no trailing space.
TEST_F(RuntimeChartTextShapesTest, TextLabels) {
  EXPECT_EQ(composeChartTextLabel(QStringLiteral(" RSI "), QStringLiteral("55.5")), QStringLiteral("RSI 55.5"));
  EXPECT_EQ(composeChartTextLabel(std::nullopt, QStringLiteral(" 1 ")), QStringLiteral("1"));
  EXPECT_EQ(composeChartTextLabel(QStringLiteral("RSI"), std::nullopt), QStringLiteral("RSI"));
  // Qt treats a null and an empty QString as equal, so this asks only for an empty label.
  EXPECT_EQ(composeChartTextLabel(QStringLiteral("  "), QStringLiteral("  ")), QString());
}

// The same map form that buildChartShapeStyleOutput writes, here without a text colour. It stands
// for the shape output of one node wired into another.
const char* kStyleInput = R"({"kind":"chartShapeStyle","shape":"close_sharp","color":"#FF38BDF8","size":12.0})";

// Spells out the whole scene once, layer and node header included; the later cases compare only
// the items and rely on this one for the rest.
TEST_F(RuntimeChartTextShapesTest, PlotCharWritesMarkersAndTheirText) {
  Value state = js(kBacktest);
  // The style is put in by arg instead of being written again, so this test and the stacking test
  // share one shape.
  const QString inputs =
      QStringLiteral(R"({"series":true,"shape":%1,"text":" L ","__connectedPorts":["series","shape","text"]})")
          .arg(QString::fromUtf8(kStyleInput));
  const Value out = evaluate(evaluateChartPlotChar, "chart.plotchar", R"({"yOffset":0})", inputs.toUtf8(), state);
  // The node answers only that it drew; the marker itself is found in the state.
  EXPECT_EQ(json::writeText(out), R"({"_visualUpdated":true})");
  // yOffset 0 counts as 20: the shape starts 10 px above the high, the
  // text 30 px, then moves clear of the shape (10.8 + 6 + 7).
  EXPECT_EQ(sceneText(state),
            R"({"layers":[{"id":"plots","label":"PlotChar","visible":true,"zIndex":50,"nodes":[)"
            R"({"id":"n1","kind":"textShape","pane":"main","visible":true,"zIndex":0,"layer":"annotation",)"
            R"("affectsBounds":false,"items":[)"
            R"({"anchor":{"type":"time","value":120000,"snap":"nearest"},"value":21.0,"shape":"close_sharp",)"
            R"("color":"#FF38BDF8","yOffsetPx":-10.0,"text":"","textColor":"#FFFFFFFF","size":12.0},)"
            R"({"anchor":{"type":"time","value":120000,"snap":"nearest"},"value":21.0,"shape":"text",)"
            R"("color":"#FF38BDF8","yOffsetPx":-33.8,"text":"L","textColor":"#FFFFFFFF","size":12.0}]}]}]})");
}

// Rows that end in a message or in an empty map must leave no scene. The others differ in what
// yOffset means: for an absolute location it is added to the price, 100 + 5 = 105, with the shape
// at 0 px and the text at -10 px; below a bar it is pixels, so "15" puts the shape at 15 px under
// the low of 19.
TEST_F(RuntimeChartTextShapesTest, PlotCharCases) {
  // A style whose shape is "text" draws no icon of its own; it lends its colour and size to the
  // text item. With no icon to clear, the text stays at its starting -30 px. If there is no text
  // either, nothing is left to draw and the outputs are empty, without a message.
  const NodeCase cases[] = {
      {"condition false", kBacktest, "{}", R"({"series":false,"shape":"circle","__connectedPorts":["series","shape"]})",
       R"({"_message":"PlotChar condition is false"})", ""},
      {"condition true, shape unwired", kBacktest, "{}", R"({"series":[0,1],"__connectedPorts":["series"]})",
       R"({"_message":"PlotChar is missing shape input"})", ""},
      {"no closes above the bar", kNoBars, "{}", R"({"series":true,"shape":"circle","__connectedPorts":["shape"]})",
       R"({"_message":"PlotChar is missing close series"})", ""},
      {"absolute with yOffset 5: a price offset, text 10 px above", kNoBars,
       R"({"location":"absolute","yOffset":5,"value":100,"char":"X","color":" ","size":"8"})",
       R"({"series":true,"shape":"circle","__connectedPorts":["shape"]})", R"({"_visualUpdated":true})",
       R"([{"anchor":{"type":"time","value":1700000000000,"snap":"nearest"},"value":105.0,"shape":"circle",)"
       R"("color":"#FF67E8F9","yOffsetPx":0.0,"text":"","textColor":"#FFFFFFFF","size":8.0},)"
       R"({"anchor":{"type":"time","value":1700000000000,"snap":"nearest"},"value":105.0,"shape":"text",)"
       R"("color":"#FF67E8F9","yOffsetPx":-10.0,"text":"X","textColor":"#FFFFFFFF","size":8.0}])"},
      {"below the bar without text: the base offset", kBacktest, R"({"location":"Below Bar","yOffset":"15"})",
       R"({"series":true,"shape":"square","__connectedPorts":["shape"]})", R"({"_visualUpdated":true})",
       R"([{"anchor":{"type":"time","value":120000,"snap":"nearest"},"value":19.0,"shape":"square",)"
       R"("color":"#FF67E8F9","yOffsetPx":15.0,"text":"","textColor":"#FFFFFFFF","size":12.0}])"},
      {"a word outside the table: the high, no pixel offset", kBacktest, R"({"location":"middle","offset":1})",
       R"({"series":true,"shape":"square","__connectedPorts":["shape"]})", R"({"_visualUpdated":true})",
       R"([{"anchor":{"type":"time","value":180000,"snap":"nearest"},"value":21.0,"shape":"square",)"
       R"("color":"#FF67E8F9","yOffsetPx":0.0,"text":"","textColor":"#FFFFFFFF","size":12.0}])"},
      {"only text styles: the text takes the style's colour", kBacktest, R"({"char":"hi"})",
       R"({"series":true,"shape":[{"shape":"text","color":"#FF123456","size":9}],"__connectedPorts":["shape"]})",
       R"({"_visualUpdated":true})",
       R"([{"anchor":{"type":"time","value":120000,"snap":"nearest"},"value":21.0,"shape":"text",)"
       R"("color":"#FF123456","yOffsetPx":-30.0,"text":"hi","textColor":"#FF123456","size":9.0}])"},
      {"only text styles and no text: nothing drawn", kBacktest, "{}",
       R"({"series":true,"shape":"text","__connectedPorts":["shape"]})", "{}", ""},
  };
  // Each row runs on its own state through check, so their order does not matter.
  for (const NodeCase& c : cases) check(evaluateChartPlotChar, "chart.plotchar", c);
}

// Several styles on one bar must not cover each other. Each item moves away from the bar until its
// half size, the neighbour's half size and 7 px fit between the centres: for icon and flag that is
// 10.8 + 10 + 7 = 27.8.
TEST_F(RuntimeChartTextShapesTest, PlotCharStylesStackApart) {
  Value state = js(kBacktest);
  // Two styles and one text: a map in the form nodes hand on, then a bare map without a kind, to
  // show that both are accepted in one list.
  const QString inputs =
      QStringLiteral(R"({"series":true,"shape":[%1,{"shape":"flag","color":"#FF00FF00","size":10}],"text":"T",)"
                     R"("__connectedPorts":["shape","text"]})")
          .arg(QString::fromUtf8(kStyleInput));
  evaluate(evaluateChartPlotChar, "chart.plotchar", "{}", inputs.toUtf8(), state);
  const Value items = state.value(keys::chartVisualScene)
                          .value(QStringLiteral("layers"))
                          .at(0)
                          .value(QStringLiteral("nodes"))
                          .at(0)
                          .value(QStringLiteral("items"));
  // Two icons and one text, as the text is written once and not once per style. It must hold
  // before the items are read by index.
  ASSERT_EQ(items.size(), 3);
  // The flag (half 10) clears the icon (10.8): -10 - 27.8; the text (half
  // 6, first style's colour) then clears both.
  EXPECT_DOUBLE_EQ(items.at(0).value(QStringLiteral("yOffsetPx")).toDouble(), -10.0);
  // The offset is a sum of fractions such as 10.8, so it is compared within a small tolerance and
  // not bit by bit.
  EXPECT_NEAR(items.at(1).value(QStringLiteral("yOffsetPx")).toDouble(), -37.8, 1e-9);
  // The nearest item is now the flag, so the text needs 6 + 10 + 7 = 23 px beyond it and ends at
  // -60.8.
  EXPECT_NEAR(items.at(2).value(QStringLiteral("yOffsetPx")).toDouble(), -37.8 - 23.0, 1e-9);
  EXPECT_EQ(items.at(2).value(QStringLiteral("color")).toString(), QStringLiteral("#FF38BDF8"));
  // The size comes from the first style too: 12, not the flag's 10.
  EXPECT_EQ(items.at(2).value(QStringLiteral("size")).toDouble(), 12.0);
}

// The rows are laid out from the bar outwards. The icon starts 4 px off the bar, so its centre is
// at 4 + 10.8 = 14.8. The next row leaves 5 px: 14.8 + 10.8 + 5 + 6 = 36.6, and the price follows
// at 36.6 + 6 + 5 + 6 = 53.6. All are negative since the group is above the bar.
TEST_F(RuntimeChartTextShapesTest, ShapesRowsMoveAsOneGroup) {
  Value state = js(kBacktest);
  // The series is wired so that a price row appears; its values 1 to 3 are far from the high of
  // 21, so the text "21" shows where the number came from.
  const char* inputs = R"({"text":" Buy ","value":[1,2,3],"__connectedPorts":["text","value"]})";
  const Value out =
      evaluate(evaluateChartShape, "chart.shapes", R"({"location":"abovebar","pane":"main"})", inputs, state);
  // Besides the drawing flag the node hands on its style as a map, ready to be wired into a node
  // that takes a shape.
  EXPECT_EQ(json::writeText(out),
            R"({"_visualUpdated":true,"shape":{"kind":"chartShapeStyle","shape":"close_sharp","color":"#FF38BDF8",)"
            R"("size":12.0,"textColor":"#FFFFFFFF"}})");
  // Rows at -14.8, -36.6 and -53.6 px; the price row shows the high, not
  // the wired value.
  const QString want =
      R"([{"anchor":{"type":"time","value":120000,"snap":"nearest"},"value":21.0,"shape":"close_sharp",)"
      R"("color":"#FF38BDF8","yOffsetPx":-14.8,"text":"","textColor":"#FFFFFFFF","size":12.0,)"
      R"("barExtremaPlacement":"above","replaceSlot":"shape"},)"
      R"({"anchor":{"type":"time","value":120000,"snap":"nearest"},"value":21.0,"shape":"text",)"
      R"("color":"#FFFFFFFF","yOffsetPx":-36.6,"text":"Buy","textColor":"#FFFFFFFF","size":12.0,)"
      R"("barExtremaPlacement":"above","replaceSlot":"text"},)"
      R"({"anchor":{"type":"time","value":120000,"snap":"nearest"},"value":21.0,"shape":"text",)"
      R"("color":"#FFFFFFFF","yOffsetPx":-53.6,"text":"21","textColor":"#FFFFFFFF","size":12.0,)"
      R"("barExtremaPlacement":"above","replaceSlot":"value"}])";
  // Each row carries a replaceSlot, by which a later write finds the item it must replace.
  EXPECT_EQ(itemsText(state), want);
  // A second evaluation at the same bar replaces its rows in place: its
  // own node never pushes the group.
  evaluate(evaluateChartShape, "chart.shapes", R"({"location":"abovebar"})", inputs, state);
  // Must be equal to the first drawing: still three items and no offset moved. The pane is left
  // out of the second call's parameters, which shows that "main" is its default.
  EXPECT_EQ(itemsText(state), want);
}

// The shift is that of the whole group: the near edge at 4 must come to 28 + 7 = 35, hence 31.
// Offsets are positive because the group hangs below the bar.
TEST_F(RuntimeChartTextShapesTest, ShapesGroupClearsAnotherNode) {
  Value state = js(kBacktest);
  evaluate(evaluateChartShape, "chart.shapes", R"({"location":"belowbar","shape":"circle","size":20})",
           R"({"__connectedPorts":[]})", state);
  // The first node's circle spans 4..28 px below the bar; the second
  // node's circle (4..16) moves 31 px outwards to start 7 px beyond it.
  const BlueprintNodePtr other =
      chartNode("n2", "chart.shapes", R"({"location":"belowbar","shape":"circle","size":10})");
  // Named so that it lives through the call below. The second node is called directly because the
  // fixture's helper makes only nodes with the id "n1".
  const Value in = js("{}");
  // Drawn second into the same state, so it is this node that gives way; the first one keeps its
  // place.
  evaluateChartShape(ChartNodeCall{false, in, *other, kStep, state});
  // Both nodes share one layer and stand in the order in which they were first drawn.
  const Value nodes =
      state.value(keys::chartVisualScene).value(QStringLiteral("layers")).at(0).value(QStringLiteral("nodes"));
  // The half size of this circle is 12 for a size of 20, which puts the centre at 4 + 12 = 16.
  EXPECT_DOUBLE_EQ(nodes.at(0).value(QStringLiteral("items")).at(0).value(QStringLiteral("yOffsetPx")).toDouble(),
                   16.0);
  EXPECT_DOUBLE_EQ(nodes.at(1).value(QStringLiteral("items")).at(0).value(QStringLiteral("yOffsetPx")).toDouble(),
                   10.0 + 31.0);
}

// A wired series decides before the condition, so false beats a true condition; an unwired series
// is passed over even when its value is true, and then a condition of 0 stops the node. The style
// is handed on in those refusals too, so nodes wired to it keep their shape.
TEST_F(RuntimeChartTextShapesTest, ShapesCases) {
  // In absolute placement the first row sits on the price at 0 px and the next at 14 px. A price
  // row takes that same 14 px when there is no text before it, and it is there only when the value
  // is wired: the parameter "7" sets the price but adds no row. These items have no
  // barExtremaPlacement key.
  const NodeCase cases[] = {
      {"series false", kBacktest, R"({"shape":"flag"})",
       R"({"series":false,"condition":true,"__connectedPorts":["series","condition"]})",
       R"({"_message":"Shapes condition is false","shape":{"kind":"chartShapeStyle","shape":"flag","color":"#FF38BDF8",)"
       R"("size":12.0,"textColor":"#FFFFFFFF"}})",
       ""},
      {"condition read when series is unwired", kBacktest, "{}",
       R"({"series":true,"condition":0,"__connectedPorts":["condition"]})",
       R"({"_message":"Shapes condition is false","shape":{"kind":"chartShapeStyle","shape":"close_sharp",)"
       R"("color":"#FF38BDF8","size":12.0,"textColor":"#FFFFFFFF"}})",
       ""},
      {"no closes above the bar", kNoBars, R"({"location":"top"})", "{}",
       R"({"_message":"Shapes is missing close series","shape":{"kind":"chartShapeStyle","shape":"close_sharp",)"
       R"("color":"#FF38BDF8","size":12.0,"textColor":"#FFFFFFFF"}})",
       ""},
      {"absolute by default at the value parameter, rows at 0 and 14", kNoBars,
       R"({"value":"7","text":"t","color":"#FF000001","textColor":"#FF000002","textSize":8})", "{}",
       R"({"_visualUpdated":true,"shape":{"kind":"chartShapeStyle","shape":"close_sharp","color":"#FF000001",)"
       R"("size":12.0,"textColor":"#FF000002"}})",
       R"([{"anchor":{"type":"time","value":1700000000000,"snap":"nearest"},"value":7.0,"shape":"close_sharp",)"
       R"("color":"#FF000001","yOffsetPx":0.0,"text":"","textColor":"#FF000002","size":12.0,"replaceSlot":"shape"},)"
       R"({"anchor":{"type":"time","value":1700000000000,"snap":"nearest"},"value":7.0,"shape":"text",)"
       R"("color":"#FF000002","yOffsetPx":14.0,"text":"t","textColor":"#FF000002","size":8.0,"replaceSlot":"text"}])"},
      {"absolute with a price row and no text: 14", kNoBars, R"({"valueColor":"#FF000003","valueSize":2})",
       R"({"value":2.5,"__connectedPorts":["value"]})",
       R"({"_visualUpdated":true,"shape":{"kind":"chartShapeStyle","shape":"close_sharp","color":"#FF38BDF8",)"
       R"("size":12.0,"textColor":"#FFFFFFFF"}})",
       R"([{"anchor":{"type":"time","value":1700000000000,"snap":"nearest"},"value":2.5,"shape":"close_sharp",)"
       R"("color":"#FF38BDF8","yOffsetPx":0.0,"text":"","textColor":"#FFFFFFFF","size":12.0,"replaceSlot":"shape"},)"
       R"({"anchor":{"type":"time","value":1700000000000,"snap":"nearest"},"value":2.5,"shape":"text",)"
       R"("color":"#FF000003","yOffsetPx":14.0,"text":"2.5","textColor":"#FF000003","size":2.0,"replaceSlot":"value"}])"},
  };
  // The outputs are compared in full, so the style map is checked for rows that draw nothing as
  // well.
  for (const NodeCase& c : cases) check(evaluateChartShape, "chart.shapes", c);
}

// The number is both the price at which the text sits and the end of its label. A series gives its
// last entry, not the one at the bar: at index 1 of three values the third is shown. The label is
// shortened to 0.123457 while the item keeps 0.1234567 as its price, and barsAgo of 1 moves the
// time from 120000 to 60000.
TEST_F(RuntimeChartTextShapesTest, TextNodeShowsItsNumber) {
  // Without a usable number nothing is drawn, but the label still goes out, so a node wired to it
  // receives "RSI".
  const NodeCase cases[] = {
      {"label and value", kBacktest, R"({"textFallback":" RSI ","color":"#FF010203","size":9})",
       R"({"value":55.5,"__connectedPorts":["value"]})", R"({"_visualUpdated":true,"text":"RSI 55.5"})",
       R"([{"anchor":{"type":"time","value":120000,"snap":"nearest"},"value":55.5,"shape":"text","color":"#FF010203",)"
       R"("yOffsetPx":0.0,"text":"RSI 55.5","textColor":"#FF010203","size":9.0}])"},
      {"no value wired: nothing drawn, the label still out", kBacktest, R"({"textFallback":"RSI"})",
       R"({"value":55.5})", R"({"text":"RSI"})", ""},
      {"a blank value", kBacktest, R"({"textFallback":"RSI"})", R"({"value":"  ","__connectedPorts":["value"]})",
       R"({"text":"RSI"})", ""},
      {"a series: its last value, one bar back", kBacktest, R"({"barsAgo":1})",
       R"({"value":[1,2,0.1234567],"__connectedPorts":["value"]})", R"({"_visualUpdated":true,"text":"0.123457"})",
       R"([{"anchor":{"type":"time","value":60000,"snap":"nearest"},"value":0.1234567,"shape":"text",)"
       R"("color":"#FFFFFFFF","yOffsetPx":0.0,"text":"0.123457","textColor":"#FFFFFFFF","size":12.0}])"},
  };
  // The label is an output as well as part of the item, so a row pins it in two places.
  for (const NodeCase& c : cases) check(evaluateChartText, "chart.text", c);
}

// Suppressed by the state's switch or by the call's, a node draws nothing
// and answers the same outputs either way; unsuppressed, it draws.
TEST_F(RuntimeChartTextShapesTest, NothingIsWrittenWhileSideEffectsAreSuppressed) {
  // One row per evaluator, each with inputs that do draw when nothing holds them back.
  const struct {
    Value (*evaluator)(const ChartNodeCall&);
    const char* schema;
    const char* params;
    const char* inputs;
  } cases[] = {
      {evaluateChartPlotChar, "chart.plotchar", "{}",
       R"({"series":true,"shape":"circle","text":"x","__connectedPorts":["shape","text"]})"},
      {evaluateChartText, "chart.text", "{}", R"({"value":1,"__connectedPorts":["value"]})"},
      {evaluateChartShape, "chart.shapes", R"({"location":"abovebar"})",
       R"({"text":"Buy","value":[1,2,3],"__connectedPorts":["text","value"]})"},
  };
  for (const auto& c : cases) {
    Value byState = js(kBacktest);
    // The first of the two switches lies in the state itself and holds for any node that is run on
    // it.
    byState.insert(keys::chartSuppressSideEffects, true);
    const Value stateOut = evaluate(c.evaluator, c.schema, c.params, c.inputs, byState);
    EXPECT_FALSE(stateOut.contains(QStringLiteral("_visualUpdated"))) << c.schema;
    EXPECT_FALSE(byState.contains(keys::chartVisualScene)) << c.schema;

    // A second state without the key, so that only the flag of the call can hold the drawing back.
    Value byCall = js(kBacktest);
    const Value callOut = evaluate(c.evaluator, c.schema, c.params, c.inputs, byCall, true);
    // The outputs must not tell which switch was used, so that whatever reads them behaves the
    // same.
    EXPECT_EQ(callOut, stateOut) << c.schema;
    EXPECT_FALSE(byCall.contains(keys::chartVisualScene)) << c.schema;
    // The key is the one intended difference between the two states; with it gone they must be
    // equal, which also catches other traces left by one way and not by the other.
    byState.remove(keys::chartSuppressSideEffects);
    EXPECT_EQ(json::writeText(byCall), json::writeText(byState)) << c.schema;

    // The counter-check: without it a row that never draws would pass all the checks above.
    Value drawn = js(kBacktest);
    const Value drawnOut = evaluate(c.evaluator, c.schema, c.params, c.inputs, drawn);
    EXPECT_TRUE(drawnOut.contains(QStringLiteral("_visualUpdated"))) << c.schema;
    EXPECT_TRUE(drawn.contains(keys::chartVisualScene)) << c.schema;
  }
}

// Parameters, inputs and scenes of the wrong kinds take their defaults or
// are repaired; every evaluator answers an outputs map.
TEST_F(RuntimeChartTextShapesTest, UnusableValuesNeverFail) {
  // Each map is wrong in its own way: missing keys, wrong types, then numbers out of reach, such
  // as an offset of 1e300 that no 64-bit integer holds and a negative size.
  const char* params[] = {
      "{}",
      (R"({"location":5,"yOffset":"abc","offset":"x","value":[],"color":7,"size":"big","char":{},"pane":null,)"
       R"("layer":[],"visible":"maybe","zIndex":"z","barsAgo":"NaN","shape":{},"textSize":null,"textFallback":[1]})"),
      R"({"location":"absolute","yOffset":"NaN","offset":1e300,"value":"Infinity","size":-5})",
  };
  // The list of wired ports is itself of the wrong type in the second entry; the third wires ports
  // whose values are empty, null or NaN.
  const char* inputs[] = {
      "{}",
      (R"({"series":{"x":1},"shape":[null,3,{}],"text":{"a":[]},"value":{"series":[]},"condition":"",)"
       R"("__connectedPorts":"shape"})"),
      R"({"series":[1],"shape":[],"text":null,"value":"NaN","__connectedPorts":["series","shape","text","value"]})",
  };
  // The last state already holds a node "n1" in the layer "plots" with items that are not usable:
  // a number, and a map whose anchor is a list. A node that draws under that id has to cope with
  // them.
  const char* states[] = {
      kBacktest,
      R"({"chart.visual.scene":{"layers":7},"backtest.primarySymbol":"BTCUSDT","backtest.time.BTCUSDT":"x"})",
      R"({"chart.visual.scene":{"layers":[{"id":"plots","nodes":[{"id":"n1","kind":"textShape","items":[1,{"anchor":[]}]}]}]},)"
      R"("context.symbol":"BTCUSDT","market.ohlcv.BTCUSDT.1m":{"time":"x","close":[null]}})",
  };
  const struct {
    Value (*evaluator)(const ChartNodeCall&);
    const char* schema;
  } evaluators[] = {{evaluateChartPlotChar, "chart.plotchar"},
                    {evaluateChartShape, "chart.shapes"},
                    {evaluateChartText, "chart.text"}};
  // All combinations are run: 3 evaluators x 3 parameter maps x 3 inputs x 3 states make 81 calls.
  for (const auto& e : evaluators)
    for (const char* p : params)
      for (const char* in : inputs)
        for (const char* st : states) {
          // A new state for each call, as the one before may have repaired or replaced the scene
          // in it.
          Value state = js(st);
          Value out;
          EXPECT_NO_THROW(out = evaluate(e.evaluator, e.schema, p, in, state)) << e.schema << p << in << st;
          // If the call threw, the value is still null here and fails this check too.
          EXPECT_TRUE(out.isMap()) << e.schema;
        }
}

// What the shape, plotchar and text nodes keep from their parameters must
// not depend on the bar: one node stepped over changing inputs and bars
// answers and draws what a node made anew at every bar does.
TEST_F(RuntimeChartTextShapesTest, NodesFoundAgainDrawAsNodesMadeAnew) {
  // Named like the fixture's helper but a plain pointer; this test calls it directly, since the
  // helper would make a new node at each call.
  const struct {
    Value (*evaluate)(const ChartNodeCall&);
    const char* schema;
    const char* params;
  } nodes[] = {
      {evaluateChartShape, "chart.shapes",
       R"({"location":"abovebar","shape":"flag","textSize":10,"valueColor":"#FF0000FF"})"},
      {evaluateChartShape, "chart.shapes", R"({"location":"belowbar","text":" Low ","offset":1,"value":3})"},
      {evaluateChartShape, "chart.shapes", R"({"shape":"circle","size":20,"pane":"lower"})"},
      {evaluateChartPlotChar, "chart.plotchar", R"({"location":"abovebar","char":"E","yOffset":0})"},
      {evaluateChartPlotChar, "chart.plotchar", R"({"location":"absolute","value":4,"yOffset":6,"color":"#FF00FF00"})"},
      {evaluateChartPlotChar, "chart.plotchar", R"({"location":"belowbar","offset":-1,"size":9})"},
      {evaluateChartText, "chart.text", R"({"textFallback":" Mean ","color":"#FF112233","size":11})"},
      {evaluateChartText, "chart.text", "{}"},
  };
  // Seven sets that wire different ports and change between drawing and refusing, so anything a
  // node kept from the step before would show in the next.
  const char* inputs[] = {
      R"({"series":true,"shape":"circle","value":12,"text":"Up","__connectedPorts":["series","shape","value","text"]})",
      R"({"series":false,"shape":"circle","__connectedPorts":["series","shape"]})",
      R"({"series":true,"shape":["flag","text"],"text":"  ","__connectedPorts":["series","shape","text"]})",
      R"({"condition":true,"value":[1,2,3],"__connectedPorts":["condition","value"]})",
      R"({"series":true,"shape":"triangleUp","value":-0.0,"__connectedPorts":["series","shape","value"]})",
      R"({"__connectedPorts":[]})",
      R"({"series":true,"shape":{"shape":"diamond","color":"#FFABCDEF","size":7},"text":"B","__connectedPorts":["series","shape","text"]})",
  };
  for (const auto& n : nodes) {
    SCOPED_TRACE(n.params);
    // Made once per row and used for all its steps; this is the node that may carry something
    // over.
    const BlueprintNodePtr kept = chartNode("n1", n.schema, n.params);
    // Two states, equal at the start and written only by their own node, so a difference must come
    // from the node that was kept.
    Value keptState = js(kBacktest);
    Value freshState = js(kBacktest);
    // With 7 inputs and 3 bars, 21 steps meet each pair of input and bar exactly once, since 7 and
    // 3 share no divisor.
    for (int step = 0; step < 21; ++step) {
      const Value in = js(inputs[step % std::size(inputs)]);
      // The step time advances once per round of three bars, so it changes at other moments than
      // the inputs do.
      const qint64 stepMs = kStep + (step / 3) * 1000;
      // Set in both states before either node runs; the bar goes back to 0 after 2, so nodes also
      // meet bars they have drawn on before.
      for (Value* state : {&keptState, &freshState}) state->insert(keys::backtestIndex, step % 3);
      const Value keptOut = n.evaluate(ChartNodeCall{true, in, *kept, stepMs, keptState});
      // A caller adding to what it was handed leaves the next answers alone.
      Value handed = keptOut;
      // Written into a copy. If it shared its map with the answer, "_added" would show up in the
      // comparison below or in a later step.
      handed.insert(QStringLiteral("_added"), step);
      // The same id as the kept node, so it replaces its own earlier items in the scene just as
      // the kept one does.
      const BlueprintNodePtr fresh = chartNode("n1", n.schema, n.params);
      const Value freshOut = n.evaluate(ChartNodeCall{true, in, *fresh, stepMs, freshState});
      ASSERT_EQ(json::writeText(keptOut), json::writeText(freshOut)) << "step " << step;
      // The whole scene and not only the last items: items left on earlier bars must agree too.
      ASSERT_EQ(sceneText(keptState), sceneText(freshState)) << "step " << step;
    }
  }
}

}  // namespace
}  // namespace kw::runtime
