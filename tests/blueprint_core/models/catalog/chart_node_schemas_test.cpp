/*
 * Pins down the sixteen chart node schemas that buildChartSchemas returns: their order, titles,
 * ports, parameter lists, defaults, limits, options and texts. The fixture builds a new list
 * before each test, and the tests reach into it by schema id and then by parameter key. Most of
 * them walk a table of expected rows, so a change in the builder needs a matching change in the
 * row here. Label and description columns pass through one helper that translates keys and leaves
 * literals alone, which lets a table mix both. The last test switches the language and builds the
 * list again to see which texts follow it.
 */
#include "blueprint_core/models/blueprint_node_catalog.h"

#include "blueprint_core/models/catalog_test_locale.h"
#include "common/i18n/translation.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::CatalogLocaleTest;

// A table text as the catalog stores it: keys translated, literals unchanged.
QString shown(const char* text) {
  // The tables hold Chinese literals as UTF-8 bytes, so they are decoded explicitly before any
  // comparison.
  const QString t = QString::fromUtf8(text);
  // The prefix alone decides: "node_color_label" goes through tr, while "HLine引用" and "" come back
  // as they are. The translation uses the language active at the time of the call, so this must be
  // compared with schemas built under that same language.
  return t.startsWith(u"node_") ? tr(t) : t;
}

// Keeps order and duplicates, so comparing the result with an expected list catches a moved,
// repeated, missing or extra parameter. An empty parameter list gives an empty key list.
QStringList keysOf(const BlueprintParamSchemaList& params) {
  QStringList keys;
  for (const auto& param : params) keys << param->key;
  return keys;
}

// Holds the schemas under test and the two lookups that the tests share. Both lookups report a
// miss themselves and return null, so a caller only has to stop before it dereferences the result.
class ChartNodeSchemasTest : public CatalogLocaleTest {
 protected:
  // The base fixture is set up before the build, so the texts stored in the schemas and the later
  // tr calls in the tests see the same language.
  void SetUp() override {
    CatalogLocaleTest::SetUp();
    schemas = BlueprintNodeCatalog::buildChartSchemas();
  }
  // Searches from the front and returns the first schema with this id, so a duplicate further back
  // would go unnoticed here; the exact order check in the first test covers that.
  BlueprintNodeSchemaPtr byId(const QString& id) const {
    for (const auto& s : schemas) {
      if (s->id == id) return s;
    }
    // ADD_FAILURE marks the test as failed but lets it run on. A fatal ASSERT could not be used
    // here, because it returns without a value and this function has to return a pointer.
    ADD_FAILURE() << "no schema " << id.toStdString();
    return nullptr;
  }
  // Finds the schema through byId and then scans its parameters for the key. Use it only for a
  // parameter that has to exist, since a miss counts as a test failure; to ask whether one exists,
  // look in keysOf instead.
  BlueprintParamSchemaPtr param(const QString& id, const QString& key) const {
    const BlueprintNodeSchemaPtr s = byId(id);
    // byId has already recorded this failure, so a second message about the parameter would only
    // be noise.
    if (!s) return nullptr;
    for (const auto& p : s->params) {
      if (p->key == key) return p;
    }
    // Names both the schema and the key, since keys such as "color" or "zIndex" occur in many
    // schemas.
    ADD_FAILURE() << id.toStdString() << " has no param " << key.toStdString();
    return nullptr;
  }
  // GoogleTest creates a new fixture object for each test, so a test may replace this list without
  // affecting the others.
  BlueprintNodeSchemaList schemas;
};

// Checks identity and order twice: in the list that comes straight from the builder, and in the
// full catalog, where the same run of ids has to sit at a fixed place.
TEST_F(ChartNodeSchemasTest, SixteenChartSchemasInOrder) {
  const QStringList expected{"chart.color",    "chart.background", "chart.bar_color", "chart.plots",
                             "strategy.plot_trend_line", "chart.fill", "chart.hline", "chart.levels",
                             "chart.line",     "chart.box",        "chart.tables",    "chart.text",
                             "chart.shapes",   "chart.plotchar",   "chart.entry_plot", "chart.exit_plot"};
  // Runs parallel to the ids above, matched by index: entry 4 is "Plot Trend Line" for
  // "strategy.plot_trend_line". A new schema needs an entry at the same place in both lists.
  const QStringList titles{"Color", "Background", "Bar Color", "Plot", "Plot Trend Line", "Fill", "HLine", "Levels",
                           "Line",  "Box",        "Tables",    "Text", "Shapes",          "PlotChar", "Entry Plot",
                           "Exit Plot"};
  // Fatal on purpose: the loop takes its bound from schemas but also indexes expected and titles,
  // which have sixteen entries each, so a longer list would read past their ends.
  ASSERT_EQ(schemas.size(), 16u);
  for (std::size_t i = 0; i < schemas.size(); ++i) {
    EXPECT_EQ(schemas[i]->id, expected[i]);
    EXPECT_EQ(schemas[i]->title, titles[i]);
    EXPECT_EQ(schemas[i]->category, BlueprintNodeCategory::chart);
    EXPECT_FALSE(schemas[i]->isEventSource);
    EXPECT_FALSE(schemas[i]->isRiskNode);
  }
  // In the catalog they stand at positions 18 to 33.
  BlueprintNodeCatalog catalog;
  const auto list = catalog.schemas();
  // Positions count from 1 and indexes from 0, so position 18 is index 17. The last access is 17 +
  // 15 = 32, which needs at least 33 entries; more may follow the chart group.
  ASSERT_GE(list->size(), 33u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(list->at(17 + i)->id, expected[i]);
}

// Works with two tables: the first looks closely at selected ports, the second fixes how many
// inputs and outputs each schema has.
TEST_F(ChartNodeSchemasTest, Ports) {
  using enum BlueprintValueType;
  constexpr auto data = BlueprintFlowKind::data;
  constexpr auto event = BlueprintFlowKind::event;
  struct Case {
    const char* id;
    // Picks the list to look in: true for the schema's inputs, false for its outputs.
    bool input;
    // Counts from 0 within the chosen list, so inputs and outputs are numbered separately. Port
    // order is therefore part of what is checked: "endValue" of chart.background has to be its
    // fourth input.
    int index;
    const char* key;
    BlueprintFlowKind flow;
    BlueprintValueType type;
    // True in two rows only: the "color" output of chart.color and the "shape" input of
    // chart.plotchar.
    bool multi;
    const char* label;
  };
  // A sample, not a full listing: chart.hline has six inputs and one output, but only "price" and
  // "hlineRef" are checked in detail.
  const Case cases[] = {
      {"chart.color", false, 0, "color", data, text, true, "node_color_label"},
      {"chart.background", true, 0, "eventIn", event, voidType, false, "node_event_input_label"},
      {"chart.background", true, 3, "endValue", data, number, false, "node_end_value_label"},
      {"chart.background", true, 5, "endTime", data, timestamp, false, "node_end_time_label"},
      {"chart.bar_color", true, 0, "eventIn", event, voidType, false, "node_event_input_label"},
      {"chart.plots", true, 1, "value", data, number, false, "node_series_value_label"},
      {"chart.plots", false, 0, "plotRef", data, chartPlotRef, false, "node_plot_ref_label"},
      {"strategy.plot_trend_line", true, 1, "trend", data, any, false, "node_trend_state_label"},
      {"chart.fill", true, 1, "plot1", data, chartVisualRef, false, "node_ref_1_label"},
      {"chart.fill", true, 2, "plot2", data, chartVisualRef, false, "node_ref_2_label"},
      {"chart.hline", true, 0, "price", data, number, false, "node_price_label"},
      {"chart.hline", false, 0, "hlineRef", data, chartHLineRef, false, "HLine引用"},
      {"chart.levels", true, 0, "value", data, number, false, "node_price_level_label"},
      {"chart.line", true, 1, "endValue", data, number, false, "node_end_value_label"},
      {"chart.box", true, 2, "text", data, any, false, "node_text_label"},
      {"chart.tables", true, 0, "eventIn", event, voidType, false, "node_event_input_label"},
      {"chart.text", false, 0, "text", data, text, false, "node_text_output_label"},
      {"chart.shapes", true, 1, "series", data, any, false, "node_condition_series_label"},
      {"chart.shapes", false, 0, "shape", data, any, false, "node_output_label"},
      {"chart.plotchar", true, 3, "shape", data, any, true, "node_shape_label"},
      {"chart.entry_plot", false, 0, "plotRef", data, chartPlotRef, false, "node_plot_ref_label"},
      {"chart.exit_plot", false, 0, "plotRef", data, chartPlotRef, false, "node_plot_ref_label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.key);
    const BlueprintNodeSchemaPtr s = byId(c.id);
    // A failed ASSERT leaves the whole test body, so the rows after this one and the count table
    // below are not checked in that run.
    ASSERT_TRUE(s);
    const auto& ports = c.input ? s->inputs : s->outputs;
    // Has to come before the subscript below, which does no range check of its own. The cast keeps
    // both sides signed, since the index is an int and size() is unsigned.
    ASSERT_LT(c.index, static_cast<int>(ports.size()));
    const BlueprintPortSchema& port = *ports[c.index];
    EXPECT_EQ(port.key, c.key);
    EXPECT_EQ(port.flowKind, c.flow);
    EXPECT_EQ(port.valueType, c.type);
    EXPECT_EQ(port.multi, c.multi);
    EXPECT_EQ(port.label, shown(c.label));
  }
  // Catches ports that the sampled rows above would miss. For chart.background they look at inputs
  // 0, 3 and 5; the count of 6 notices one added at the end or removed.
  struct Count {
    const char* id;
    std::size_t inputs;
    std::size_t outputs;
  };
  // Has a row for each of the sixteen schemas, including those with no inputs or no outputs, where
  // the zero is checked as well.
  const Count counts[] = {{"chart.color", 0, 1},    {"chart.background", 6, 0}, {"chart.bar_color", 1, 0},
                          {"chart.plots", 2, 1},    {"strategy.plot_trend_line", 2, 1}, {"chart.fill", 3, 0},
                          {"chart.hline", 6, 1},    {"chart.levels", 2, 0},     {"chart.line", 2, 0},
                          {"chart.box", 3, 0},      {"chart.tables", 1, 0},     {"chart.text", 1, 1},
                          {"chart.shapes", 3, 1},   {"chart.plotchar", 4, 0},   {"chart.entry_plot", 0, 1},
                          {"chart.exit_plot", 0, 1}};
  for (const Count& c : counts) {
    const BlueprintNodeSchemaPtr s = byId(c.id);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->inputs.size(), c.inputs) << c.id;
    EXPECT_EQ(s->outputs.size(), c.outputs) << c.id;
  }
}

// Compares the complete key list of each schema, so adding, renaming, removing or reordering a
// parameter fails here even if no other test looks at it.
TEST_F(ChartNodeSchemasTest, ParameterLists) {
  struct Case {
    const char* id;
    QStringList keys;
  };
  // The order differs between schemas that share keys and has to be copied exactly:
  // chart.background lists "rangeMode" before "startBarsAgo", while chart.levels lists it after
  // "endBarsAgo".
  const Case cases[] = {
      {"chart.color", {"color"}},
      {"chart.background",
       {"pane", "visible", "zIndex", "layer", "color", "rangeMode", "startBarsAgo", "endBarsAgo", "startTimeText",
        "endTimeText"}},
      {"chart.bar_color",
       {"visible", "zIndex", "colorMode", "bodyColor", "wickColor", "borderColor", "upColor", "downColor"}},
      {"chart.plots",
       {"pane", "visible", "zIndex", "layer", "style", "color", "lineWidth", "histBase", "offset", "showLast",
        "trackPrice"}},
      {"strategy.plot_trend_line",
       {"pane", "visible", "zIndex", "layer", "style", "upColor", "downColor", "neutralColor", "lineWidth",
        "histBase", "offset", "showLast", "trackPrice"}},
      {"chart.fill", {"pane", "visible", "zIndex", "layer", "color", "showLast", "fillGaps"}},
      {"chart.hline",
       {"pane", "visible", "zIndex", "layer", "price", "title", "color", "linestyle", "linewidth", "editable",
        "display", "rangeMode", "startBarsAgo", "endBarsAgo", "startTimeText", "endTimeText"}},
      {"chart.levels",
       {"pane", "visible", "zIndex", "layer", "value", "color", "lineWidth", "strokeStyle", "label", "startBarsAgo",
        "endBarsAgo", "rangeMode", "startTimeText", "endTimeText"}},
      {"chart.line",
       {"pane", "visible", "zIndex", "layer", "lineColor", "lineWidth", "strokeStyle", "leftBarsAgo",
        "rightBarsAgo"}},
      {"chart.box",
       {"pane", "visible", "zIndex", "layer", "fillColor", "borderColor", "textColor", "borderWidth", "strokeStyle",
        "leftBarsAgo", "rightBarsAgo"}},
      {"chart.tables",
       {"pane", "visible", "zIndex", "title", "placement", "itemCount", "labelPosition", "columnCount", "labelAlign",
        "backgroundColor", "borderColor", "textColor", "valueAlign"}},
      {"chart.text", {"pane", "visible", "zIndex", "layer", "color", "textFallback", "size", "barsAgo"}},
      {"chart.shapes",
       {"pane", "visible", "zIndex", "layer", "shape", "title", "location", "value", "color", "size", "textColor",
        "textSize", "valueColor", "valueSize", "offset"}},
      {"chart.plotchar",
       {"pane", "visible", "zIndex", "layer", "title", "location", "value", "color", "offset", "yOffset"}},
      {"chart.entry_plot", {"pane", "visible", "zIndex", "layer", "shape", "size", "textSize"}},
      {"chart.exit_plot", {"pane", "visible", "zIndex", "layer", "shape", "size", "textSize"}},
  };
  for (const Case& c : cases) {
    const BlueprintNodeSchemaPtr s = byId(c.id);
    ASSERT_TRUE(s);
    // List equality compares element by element in order, so the same keys in another order do not
    // pass.
    EXPECT_EQ(keysOf(s->params), c.keys) << c.id;
  }
}

// Covers the display parameters that the chart schemas share. The table has fifteen rows:
// chart.color is left out because its single parameter is "color", which is confirmed after the
// loop.
TEST_F(ChartNodeSchemasTest, VisualParameters) {
  struct Case {
    const char* id;
    int zIndex;
    const char* pane;   // nullptr: no pane parameter
    const char* layer;  // nullptr: no layer parameter
  };
  // Most rows have both a pane and a layer. The exceptions are chart.bar_color, which has neither,
  // and chart.tables, which defaults to the "chart" pane and has no layer.
  const Case cases[] = {
      {"chart.background", 0, "main", "background"},  {"chart.bar_color", 40, nullptr, nullptr},
      {"chart.plots", 20, "main", "overlay"},         {"strategy.plot_trend_line", 20, "main", "overlay"},
      {"chart.fill", 18, "main", "underlay"},         {"chart.hline", 28, "main", "overlay"},
      {"chart.levels", 30, "main", "overlay"},        {"chart.line", 40, "main", "annotation"},
      {"chart.box", 40, "main", "annotation"},        {"chart.tables", 60, "chart", nullptr},
      {"chart.text", 50, "main", "annotation"},       {"chart.shapes", 50, "main", "annotation"},
      {"chart.plotchar", 55, "main", "annotation"},   {"chart.entry_plot", 55, "main", "annotation"},
      {"chart.exit_plot", 55, "main", "annotation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const BlueprintNodeSchemaPtr s = byId(c.id);
    ASSERT_TRUE(s);
    const BlueprintParamSchemaPtr z = param(c.id, "zIndex");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->type, BlueprintParamType::integer);
    // Only the default differs by schema; the limits of -200 and 200 are the same for every row.
    // All three are built from int, and that kind counts in the comparison, so 20.0 would not
    // match 20.
    EXPECT_EQ(z->defaultValue, Value(c.zIndex));
    EXPECT_EQ(z->min, Value(-200));
    EXPECT_EQ(z->max, Value(200));
    EXPECT_EQ(z->label, tr("node_z_index_label"));
    EXPECT_EQ(z->description, tr("node_chart_z_index_desc"));
    const BlueprintParamSchemaPtr visible = param(c.id, "visible");
    ASSERT_TRUE(visible);
    EXPECT_EQ(visible->type, BlueprintParamType::boolType);
    EXPECT_EQ(visible->defaultValue, Value(true));
    // Presence is read from the key list because param would record a failure for a key that is
    // rightly absent. Comparing with the null check works both ways: a missing "layer" fails for
    // chart.plots, and an unexpected one fails for chart.tables.
    const QStringList keys = keysOf(s->params);
    EXPECT_EQ(keys.contains("pane"), c.pane != nullptr);
    EXPECT_EQ(keys.contains("layer"), c.layer != nullptr);
    if (c.pane) {
      const BlueprintParamSchemaPtr pane = param(c.id, "pane");
      EXPECT_EQ(pane->type, BlueprintParamType::select);
      EXPECT_EQ(pane->defaultValue, Value(c.pane));
      // The option list is the same for each schema that has a pane, whatever its default, and its
      // order counts.
      EXPECT_EQ(pane->options, (QStringList{"main", "chart", "volume", "indicator:0", "indicator:1"}));
      EXPECT_EQ(pane->description, tr("node_chart_pane_desc"));
    }
    if (c.layer) {
      const BlueprintParamSchemaPtr layer = param(c.id, "layer");
      EXPECT_EQ(layer->defaultValue, Value(c.layer));
      EXPECT_EQ(layer->options, (QStringList{"background", "underlay", "overlay", "annotation"}));
      EXPECT_EQ(layer->label, tr("node_render_layer_label"));
    }
  }
  EXPECT_TRUE(byId("chart.color")->params.size() == 1);
  // With no "pane" in front of it, "visible" moves up to the first place.
  EXPECT_EQ(byId("chart.bar_color")->params.at(0)->key, "visible");
}

// Checks selected parameters in full: type, default, limits, number of options, label and
// description. Parameters without a row here are still covered by name and order in the list test.
TEST_F(ChartNodeSchemasTest, ParameterSpotChecks) {
  using enum BlueprintParamType;
  struct Case {
    const char* id;
    const char* key;
    // The short names in this test, such as text and number, are parameter types; in the ports
    // test the same words stand for port value types.
    BlueprintParamType type;
    Value defaultValue;
    // An empty {} in the table makes a default-constructed Value, and the schema has to hold an
    // equal one. It therefore checks that no limit is set, rather than skipping the check.
    Value min;
    Value max;
    // Zero for parameters that are not a select. For a select only the number of choices is
    // checked here; the strings of some longer lists are compared in the marker shape test.
    int optionCount;
    const char* label;
    const char* description;
  };
  // These three texts are stored as literals, not keys, and several rows share them. The same
  // parameter key does not imply the same text: "startBarsAgo" uses this literal in
  // chart.background but a translation key in chart.hline.
  const char* barsStart = "仅 bars 模式生效，表示相对当前 K 线向前回看的起点根数。";
  const char* barsEnd = "仅 bars 模式生效，表示相对当前 K 线向前回看的终点根数。";
  const char* timeText = "仅 time 模式生效，支持 yyyy-MM-dd、yyyy-MM-dd HH:mm:ss 或时间戳。";
  // The way a number is written matters, because it selects the kind of Value. For "lineWidth" in
  // chart.plots the default is 1.0 and the minimum 0.1, but the maximum is the integer 12; writing
  // 12.0 would fail. Likewise "offset" is of type number yet its default is the integer 0.
  const Case cases[] = {
      {"chart.color", "color", text, "#FF38BDF8", {}, {}, 0, "node_base_color_label", "node_base_color_desc"},
      {"chart.background", "color", text, "#1F22C55E", {}, {}, 0, "node_color_label", ""},
      {"chart.background", "rangeMode", select, "bars", {}, {}, 2, "node_range_mode_label",
       "node_chart_bg_range_mode_desc"},
      {"chart.background", "startBarsAgo", integer, 0, 0, 6000, 0, "node_start_value_label", barsStart},
      {"chart.background", "endBarsAgo", integer, 0, 0, 6000, 0, "node_end_value_label", barsEnd},
      {"chart.background", "endTimeText", text, "", {}, {}, 0, "node_end_time_label", timeText},
      {"chart.bar_color", "colorMode", select, "single", {}, {}, 3, "node_color_mode_label",
       "node_chart_color_mode_desc"},
      {"chart.bar_color", "bodyColor", text, "#FFFF5714", {}, {}, 0, "node_body_color_label", "node_body_color_desc"},
      {"chart.bar_color", "wickColor", text, "", {}, {}, 0, "node_wick_color_label", "node_border_follow_body_desc"},
      {"chart.bar_color", "downColor", text, "#FFEF4444", {}, {}, 0, "node_down_color_label", "node_down_color_desc"},
      {"chart.plots", "style", select, "line", {}, {}, 8, "node_plot_style_label", "node_chart_plot_style_desc"},
      {"chart.plots", "lineWidth", number, 1.0, 0.1, 12, 0, "node_line_width_label",
       "线型、圆点、十字样式都会使用该宽度。"},
      {"chart.plots", "histBase", number, 0.0, {}, {}, 0, "node_base_value_label", "node_base_value_desc"},
      {"chart.plots", "offset", number, 0, -500, 500, 0, "node_offset_label", "正数向右偏移，负数向左偏移。"},
      {"chart.plots", "showLast", number, 0, 0, 5000, 0, "node_show_last_label", "node_show_last_desc"},
      {"chart.plots", "trackPrice", boolType, false, {}, {}, 0, "node_track_price_line_label",
       "node_track_price_line_desc"},
      {"strategy.plot_trend_line", "style", select, "line", {}, {}, 8, "node_plot_style_label", ""},
      {"strategy.plot_trend_line", "neutralColor", text, "#FF94A3B8", {}, {}, 0, "node_neutral_color_label", ""},
      {"strategy.plot_trend_line", "lineWidth", number, 2.0, 0.1, 12, 0, "node_line_width_label", ""},
      {"chart.fill", "showLast", number, 0, 0, 5000, 0, "node_show_last_label",
       "0 表示显示全部；大于 0 时仅填充最近 N 个有效点。"},
      {"chart.fill", "fillGaps", boolType, true, {}, {}, 0, "node_fill_gaps_label", "node_fill_gaps_desc"},
      {"chart.hline", "price", number, 0.0, {}, {}, 0, "node_price_label",
       "水平线固定价格。若连接了价格输入口，则优先使用输入值。"},
      {"chart.hline", "linestyle", select, "solid", {}, {}, 3, "node_line_style_label", "node_chart_line_style_desc"},
      {"chart.hline", "linewidth", number, 1.0, 0.2, 12, 0, "node_line_width_label",
       "node_chart_line_width_param_desc"},
      {"chart.hline", "editable", boolType, true, {}, {}, 0, "node_editable_label", "node_chart_editable_desc"},
      {"chart.hline", "display", select, "all", {}, {}, 2, "node_display_label", "node_chart_display_param_desc"},
      {"chart.hline", "startBarsAgo", integer, 0, 0, 6000, 0, "node_start_value_label", "node_chart_start_value_desc"},
      {"chart.hline", "startTimeText", text, "", {}, {}, 0, "node_start_time_label", timeText},
      {"chart.levels", "strokeStyle", select, "dashed", {}, {}, 3, "node_line_style_label", ""},
      {"chart.levels", "label", text, "", {}, {}, 0, "node_tag_label", ""},
      {"chart.levels", "rangeMode", select, "bars", {}, {}, 2, "node_range_mode_label",
       "node_chart_range_mode_full_width_desc"},
      {"chart.line", "lineWidth", number, 1.2, 0.2, 12, 0, "node_line_width_label", ""},
      {"chart.line", "leftBarsAgo", integer, 8, 0, 6000, 0, "node_left_bars_ago_label", ""},
      {"chart.box", "fillColor", text, "#1438BDF8", {}, {}, 0, "node_fill_color_label", ""},
      {"chart.box", "borderWidth", number, 1.0, 0.2, 12, 0, "node_border_width_label", ""},
      {"chart.tables", "placement", select, "topRight", {}, {}, 6, "node_chart_position_label",
       "node_chart_table_placement_desc"},
      {"chart.tables", "itemCount", integer, 1, 1, 12, 0, "node_item_count_label", "node_chart_table_item_count_desc"},
      {"chart.tables", "columnCount", integer, 3, 1, 6, 0, "node_value_row_count_label",
       "node_chart_table_value_row_count_desc"},
      {"chart.tables", "labelAlign", select, "start", {}, {}, 3, "node_label_align_label",
       "node_chart_table_label_align_desc"},
      {"chart.tables", "backgroundColor", text, "#E61F1F1F", {}, {}, 0, "node_background_color_label",
       "node_chart_table_background_color_desc"},
      {"chart.tables", "valueAlign", select, "end", {}, {}, 3, "node_value_align_label",
       "node_chart_table_value_align_desc"},
      {"chart.text", "size", number, 12.0, 4, 40, 0, "node_size_label", "node_chart_text_size_desc"},
      {"chart.text", "barsAgo", integer, 0, 0, 6000, 0, "node_bars_ago_label", "node_chart_bars_ago_desc"},
      {"chart.shapes", "location", select, "absolute", {}, {}, 3, "node_chart_position_label",
       "node_chart_shape_location_desc"},
      {"chart.shapes", "size", number, 10.0, 4, 40, 0, "node_size_label", "node_chart_shape_size_desc"},
      {"chart.shapes", "textColor", text, "#FFFFFFFF", {}, {}, 0, "文本颜色", "node_chart_shape_text_color_desc"},
      {"chart.shapes", "valueSize", number, 12.0, 4, 40, 0, "node_price_level_size_label",
       "node_chart_price_level_size_desc"},
      {"chart.shapes", "offset", number, 0, -500, 500, 0, "node_offset_label", "node_chart_offset_desc"},
      {"chart.plotchar", "location", select, "abovebar", {}, {}, 3, "node_chart_position_label",
       "node_chart_plotchar_location_desc"},
      {"chart.plotchar", "offset", number, 0, -500, 500, 0, "node_horizontal_offset_label",
       "node_chart_horizontal_offset_desc"},
      {"chart.plotchar", "yOffset", number, 20.0, {}, {}, 0, "node_vertical_offset_label",
       "node_chart_vertical_offset_desc"},
      {"chart.entry_plot", "shape", select, "arrow_right_sharp", {}, {}, 26, "node_shape_label",
       "node_chart_shape_desc"},
      {"chart.exit_plot", "shape", select, "arrow_left_sharp", {}, {}, 26, "node_shape_label",
       "node_chart_shape_desc"},
      {"chart.exit_plot", "textSize", number, 12.0, 4, 40, 0, "node_text_size_label",
       "node_chart_shape_text_size_desc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.key);
    const BlueprintParamSchemaPtr p = param(c.id, c.key);
    // The lines below dereference the pointer, so a missing parameter ends the test here.
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type, c.type);
    // Value equality keeps kinds apart: 1.0 differs from 1.
    EXPECT_EQ(p->defaultValue, c.defaultValue) << p->defaultValue.debugString().toStdString();
    EXPECT_EQ(p->min, c.min);
    EXPECT_EQ(p->max, c.max);
    EXPECT_EQ(p->options.size(), c.optionCount);
    EXPECT_EQ(p->label, shown(c.label));
    // A "" in the table is not skipped either: it stays empty in shown, so the parameter must have
    // an empty description.
    EXPECT_EQ(p->description, shown(c.description));
  }
}

// Ties the marker lists together by comparing them with one another, so that the 26 names need not
// be repeated here. Only the length, both ends and the absence of an empty entry are checked
// directly.
TEST_F(ChartNodeSchemasTest, MarkerShapeOptions) {
  const QStringList entry = param("chart.entry_plot", "shape")->options;
  // Stops before front() and back(), which must not be called on an empty list.
  ASSERT_EQ(entry.size(), 26);
  EXPECT_EQ(entry.front(), "close_sharp");
  EXPECT_EQ(entry.back(), "vertical_align_top_sharp");
  EXPECT_FALSE(entry.contains(""));
  // Entry and exit markers offer the same shapes in the same order; they differ in their default,
  // "arrow_right_sharp" against "arrow_left_sharp".
  EXPECT_EQ(param("chart.exit_plot", "shape")->options, entry);
  const QStringList shapes = param("chart.shapes", "shape")->options;
  // One empty choice plus the 26 marker shapes makes 27. mid(1) drops the first element, and what
  // is left has to equal the entry list.
  ASSERT_EQ(shapes.size(), 27);
  EXPECT_EQ(shapes.front(), "");
  EXPECT_EQ(shapes.mid(1), entry);
  // The default is the empty choice at the front of the list, so it is a valid option like the
  // others.
  EXPECT_EQ(param("chart.shapes", "shape")->defaultValue, Value(""));
  // The spot checks count 8 styles and 6 placements; here the strings themselves and their order
  // are fixed too.
  EXPECT_EQ(param("chart.plots", "style")->options,
            (QStringList{"line", "linebr", "stepline", "area", "histogram", "columns", "circles", "cross"}));
  EXPECT_EQ(param("chart.tables", "placement")->options,
            (QStringList{"topLeft", "topRight", "bottomLeft", "bottomRight", "paneHeaderStart", "paneHeaderEnd"}));
}

// Runs the same lookups before and after a language change: translated texts have to differ,
// literal ones have to stay.
TEST_F(ChartNodeSchemasTest, TranslatedDefaultsAndLiteralsFollowTheLanguage) {
  // A default value can be translated too, not just labels and descriptions. This is the English
  // text that the language switch below should replace.
  EXPECT_EQ(param("chart.tables", "title")->defaultValue, Value("Chart Board"));
  EXPECT_EQ(byId("chart.tables")->description, "Display a table panel on the chart");
  useLocale(kLocaleZhCn);
  // Texts are translated while the schemas are built, so the list has to be built again after the
  // switch; the one from SetUp still carries the earlier language.
  schemas = BlueprintNodeCatalog::buildChartSchemas();
  EXPECT_EQ(param("chart.tables", "title")->defaultValue, Value("图表看板"));
  // Literal labels are the same in every language.
  EXPECT_EQ(byId("chart.hline")->outputs.at(0)->label, "HLine引用");
  EXPECT_EQ(param("chart.shapes", "textColor")->label, "文本颜色");
  // The title reads the same after the switch, matching the titles list in the first test.
  EXPECT_EQ(byId("chart.plots")->title, "Plot");
}

}  // namespace
}  // namespace kw
