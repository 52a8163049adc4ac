/*
 * Fills the chart part of the node catalog from fixed tables. Each statement opens a schema with
 * b.node() and chains its ports and parameters onto it; the builder stores them in call order, so
 * the order of lines here is the order in the schema, and the order of statements is the order in
 * the catalog. Choices offered by several nodes come from the shared lists at the top, which keeps
 * those nodes alike. Nothing is drawn or evaluated here: the code only describes nodes, and
 * everything it produces ends up in the builder passed in.
 */
#include "blueprint_core/models/catalog/catalog_builder.h"

namespace kw {
namespace {

// Fixed Chinese help texts, shown unchanged in every language.
const QString kBarsStartDesc = QStringLiteral("仅 bars 模式生效，表示相对当前 K 线向前回看的起点根数。");
// Pairs with the text above for the two ends of a range counted backwards from the current bar: a
// start of 10 and an end of 0 runs from ten bars ago up to the current bar. Neither text begins
// with "node_", so the builder stores it without a lookup.
const QString kBarsEndDesc = QStringLiteral("仅 bars 模式生效，表示相对当前 K 线向前回看的终点根数。");
// Names the accepted forms of a time typed by hand: a date, a date with a time of day, or a
// timestamp. It is used for both ends of the range in chart.background, chart.hline and
// chart.levels, so a change in the accepted forms has to be told only once.
const QString kTimeTextDesc = QStringLiteral("仅 time 模式生效，支持 yyyy-MM-dd、yyyy-MM-dd HH:mm:ss 或时间戳。");
// Used by the title of chart.hline. The titles of chart.shapes and chart.plotchar take a
// translated note instead.
const QString kObjectTitleDesc = QStringLiteral("对象标题。");

// Shared by chart.plots and strategy.plot_trend_line, both of which default to "line". These lists
// are built during static initialisation, so appendChartNodeSchemas() must not be called from the
// initialiser of a global in another source file, where they might not exist yet.
const QStringList kPlotStyles{"line", "linebr", "stepline", "area", "histogram", "columns", "circles", "cross"};
// Used under the key `linestyle` in chart.hline and `strokeStyle` in chart.levels, chart.line and
// chart.box. A default must be one of these three texts: chart.levels starts with "dashed", the
// others with "solid".
const QStringList kStrokeStyles{"solid", "dashed", "dotted"};
// Chooses which pair of limits counts: "bars" goes with startBarsAgo and endBarsAgo, "time" with
// startTimeText and endTimeText. A node that offers this choice therefore needs all four
// parameters beside it.
const QStringList kRangeModes{"bars", "time"};
// The two marker nodes start from different entries: chart.shapes from "absolute", which goes with
// its price level, and chart.plotchar from "abovebar".
const QStringList kMarkerLocations{"abovebar", "belowbar", "absolute"};
// Serves labelAlign and valueAlign of chart.tables, which default to opposite ends: "start" for
// labels and "end" for values.
const QStringList kAlignments{"start", "center", "end"};

// The marker glyphs the chart can draw, in menu order.
const QStringList kMarkerShapes{"close_sharp",
                                "add_sharp",
                                "flag_sharp",
                                "arrow_drop_down_sharp",
                                "arrow_drop_up_sharp",
                                "arrow_left_sharp",
                                "arrow_right_sharp",
                                "circle_sharp",
                                "square_sharp",
                                "favorite_sharp",
                                "grade_sharp",
                                "thumb_up_off_alt_sharp",
                                "label_sharp",
                                "alarm_sharp",
                                "south_sharp",
                                "north_sharp",
                                "notifications_active_sharp",
                                "sentiment_very_satisfied_sharp",
                                "workspace_premium_sharp",
                                "sentiment_dissatisfied_sharp",
                                "chat_bubble_sharp",
                                "place_sharp",
                                "upload_sharp",
                                "download_sharp",
                                "vertical_align_bottom_sharp",
                                "vertical_align_top_sharp"};

// Short names for the parameter types. They are aliases and not a second `using enum`, because
// names such as `number` and `text` exist in BlueprintValueType as well and would clash inside
// appendChartNodeSchemas(). With this type the default may still be an integer Value:
// `.defaultValue = 0` and `.defaultValue = 0.0` are stored as different kinds.
constexpr auto kNumber = BlueprintParamType::number;
// Used for bar counts and item counts, each with a minimum and a maximum in these tables.
constexpr auto kInteger = BlueprintParamType::integer;
constexpr auto kBool = BlueprintParamType::boolType;
// Colours and typed times are text parameters too, so the schema itself says nothing about their
// format. A colour default here is either eight hex digits after "#" or an empty text.
constexpr auto kText = BlueprintParamType::text;
// A select parameter must bring its options, and its default has to be one of them. Keep both in
// step when an entry is renamed or removed.
constexpr auto kSelect = BlueprintParamType::select;

// The marker plot templates share everything but their default glyph.
void appendMarkerPlot(CatalogBuilder& b, const QString& id, const QString& title, const QString& description,
                      const QString& defaultShape) {
  // These templates have an output but no input: the marker is described by parameters alone and
  // passed on as a chartPlotRef, the type that plotInput() accepts on function and order nodes.
  // The value type is written in full because this function has no `using enum`. The result has
  // seven parameters: pane, visible, zIndex and layer from the shared call, then shape, size and
  // textSize. The default glyph must be an entry of kMarkerShapes.
  b.node(id, title, BlueprintNodeCategory::chart, description)
      .dataOut("plotRef", BlueprintValueType::chartPlotRef, "node_plot_ref_label")
      .chartVisualParams({.zIndex = 55, .layer = "annotation"})
      .param({.key = "shape",
              .type = kSelect,
              .defaultValue = defaultShape,
              .options = kMarkerShapes,
              .label = "node_shape_label",
              .description = "node_chart_shape_desc"})
      .param({.key = "size",
              .type = kNumber,
              .defaultValue = 12.0,
              .min = 4,
              .max = 40,
              .label = "node_size_label",
              .description = "node_chart_shape_size_desc"})
      .param({.key = "textSize",
              .type = kNumber,
              .defaultValue = 12.0,
              .min = 4,
              .max = 40,
              .label = "node_text_size_label",
              .description = "node_chart_shape_text_size_desc"});
}

}  // namespace

// Adds sixteen schemas, which take positions 18 to 33 of the catalog; a block inserted or moved
// here shifts the ones after it. In the port lines the bare words number, text, any and timestamp
// are value types, while the quoted word before them is the port's key. Defaults are not
// translated by the builder, which is why the title of chart.tables calls b.translate(): its text
// is fixed in the language in use when the schemas are built.
void appendChartNodeSchemas(CatalogBuilder& b) {
  using enum BlueprintValueType;
  // One category for the whole family, including strategy.plot_trend_line, whose id has a
  // different prefix. The category is passed explicitly and never derived from the id.
  constexpr auto chart = BlueprintNodeCategory::chart;

  // A plain source of one colour, with no input and no visual parameters, so it has no pane, layer
  // or visibility of its own. The output carries text, the type of the `color` inputs on the nodes
  // below, and is marked multi. The output and the parameter share the key "color" without
  // conflict, as ports and parameters are kept in separate lists.
  b.node("chart.color", "Color", chart, "node_chart_color_output_desc")
      .dataOut("color", text, "node_color_label", true)
      .param({.key = "color",
              .type = kText,
              .defaultValue = "#FF38BDF8",
              .label = "node_base_color_label",
              .description = "node_base_color_desc"});

  // The range can be set in two ways, through ports or through parameters, and their keys differ:
  // the port startValue stands beside the parameter startBarsAgo, and startTime beside
  // startTimeText. Labels are the same for both, so tell them apart by key. With the defaults,
  // "bars" and 0 to 0, the range is the current bar alone. Its zIndex of 0 is the lowest default
  // in this family, and it is the only node that starts on the "background" layer.
  b.node("chart.background", "Background", chart, "node_chart_bgcolor_desc")
      .chartEventInput()
      .dataIn("color", text, "node_color_label")
      .dataIn("startValue", number, "node_start_value_label")
      .dataIn("endValue", number, "node_end_value_label")
      .dataIn("startTime", timestamp, "node_start_time_label")
      .dataIn("endTime", timestamp, "node_end_time_label")
      .chartVisualParams({.zIndex = 0, .layer = "background"})
      .param({.key = "color", .type = kText, .defaultValue = "#1F22C55E", .label = "node_color_label"})
      .param({.key = "rangeMode",
              .type = kSelect,
              .defaultValue = "bars",
              .options = kRangeModes,
              .label = "node_range_mode_label",
              .description = "node_chart_bg_range_mode_desc"})
      .param({.key = "startBarsAgo",
              .type = kInteger,
              .defaultValue = 0,
              .min = 0,
              .max = 6000,
              .label = "node_start_value_label",
              .description = kBarsStartDesc})
      .param({.key = "endBarsAgo",
              .type = kInteger,
              .defaultValue = 0,
              .min = 0,
              .max = 6000,
              .label = "node_end_value_label",
              .description = kBarsEndDesc})
      .param({.key = "startTimeText",
              .type = kText,
              .defaultValue = "",
              .label = "node_start_time_label",
              .description = kTimeTextDesc})
      .param({.key = "endTimeText",
              .type = kText,
              .defaultValue = "",
              .label = "node_end_time_label",
              .description = kTimeTextDesc});

  // Leaves out pane and layer, so only visible and zIndex come before its own parameters. All the
  // colours are listed whatever colorMode is, since a schema has no notion of a parameter that
  // depends on another. wickColor and borderColor default to an empty text, not a colour, and
  // share one description; code that reads them has to accept the empty text.
  b.node("chart.bar_color", "Bar Color", chart, "node_chart_barcolor_desc")
      .chartEventInput()
      .chartVisualParams({.zIndex = 40, .includePane = false, .includeLayer = false})
      .param({.key = "colorMode",
              .type = kSelect,
              .defaultValue = "single",
              .options = {"single", "trend", "theme"},
              .label = "node_color_mode_label",
              .description = "node_chart_color_mode_desc"})
      .param({.key = "bodyColor",
              .type = kText,
              .defaultValue = "#FFFF5714",
              .label = "node_body_color_label",
              .description = "node_body_color_desc"})
      .param({.key = "wickColor",
              .type = kText,
              .defaultValue = "",
              .label = "node_wick_color_label",
              .description = "node_border_follow_body_desc"})
      .param({.key = "borderColor",
              .type = kText,
              .defaultValue = "",
              .label = "node_border_color_label",
              .description = "node_border_follow_body_desc"})
      .param({.key = "upColor",
              .type = kText,
              .defaultValue = "#FF22C55E",
              .label = "node_up_color_label",
              .description = "node_up_color_desc"})
      .param({.key = "downColor",
              .type = kText,
              .defaultValue = "#FFEF4444",
              .label = "node_down_color_label",
              .description = "node_down_color_desc"});

  // The bounds of offset are symmetric because its sign matters: 3 shifts the plot three to the
  // right, -3 three to the left. lineWidth applies to the line, circle and cross styles, as its
  // help text says. offset and showLast are number parameters with integer defaults, while
  // lineWidth and histBase start as reals; writing 0.0 for 0 would change the stored kind. The
  // output has type chartPlotRef, like the marker templates at the end of this function.
  b.node("chart.plots", "Plot", chart, "node_chart_plot_desc")
      .dataIn("color", text, "node_color_label")
      .dataIn("value", number, "node_series_value_label")
      .dataOut("plotRef", chartPlotRef, "node_plot_ref_label")
      .chartVisualParams({.zIndex = 20})
      .param({.key = "style",
              .type = kSelect,
              .defaultValue = "line",
              .options = kPlotStyles,
              .label = "node_plot_style_label",
              .description = "node_chart_plot_style_desc"})
      .param({.key = "color",
              .type = kText,
              .defaultValue = "#FF67E8F9",
              .label = "node_color_label",
              .description = "node_chart_plot_color_desc"})
      .param({.key = "lineWidth",
              .type = kNumber,
              .defaultValue = 1.0,
              .min = 0.1,
              .max = 12,
              .label = "node_line_width_label",
              .description = "线型、圆点、十字样式都会使用该宽度。"})
      .param({.key = "histBase",
              .type = kNumber,
              .defaultValue = 0.0,
              .label = "node_base_value_label",
              .description = "node_base_value_desc"})
      .param({.key = "offset",
              .type = kNumber,
              .defaultValue = 0,
              .min = -500,
              .max = 500,
              .label = "node_offset_label",
              .description = "正数向右偏移，负数向左偏移。"})
      .param({.key = "showLast",
              .type = kNumber,
              .defaultValue = 0,
              .min = 0,
              .max = 5000,
              .label = "node_show_last_label",
              .description = "node_show_last_desc"})
      .param({.key = "trackPrice",
              .type = kBool,
              .defaultValue = false,
              .label = "node_track_price_line_label",
              .description = "node_track_price_line_desc"});

  // Close to chart.plots, with the same keys for style, lineWidth, histBase, offset, showLast and
  // trackPrice, so a change to those ranges usually concerns both blocks. It differs in its
  // colours: three parameters for long, short and neutral replace the single `color`, and there is
  // no colour input. The `trend` input accepts any type, so the table does not restrict how a
  // trend state is encoded. The line starts at width 2.0 instead of 1.0, and the parameters have
  // no help text of their own.
  b.node("strategy.plot_trend_line", "Plot Trend Line", chart, "node_chart_trend_plot_desc")
      .dataIn("value", number, "node_series_value_label")
      .dataIn("trend", any, "node_trend_state_label")
      .dataOut("plotRef", chartPlotRef, "node_plot_ref_label")
      .chartVisualParams({.zIndex = 20})
      .param({.key = "style",
              .type = kSelect,
              .defaultValue = "line",
              .options = kPlotStyles,
              .label = "node_plot_style_label"})
      .param({.key = "upColor", .type = kText, .defaultValue = "#FF22C55E", .label = "node_long_color_label"})
      .param({.key = "downColor", .type = kText, .defaultValue = "#FFEF4444", .label = "node_short_color_label"})
      .param({.key = "neutralColor",
              .type = kText,
              .defaultValue = "#FF94A3B8",
              .label = "node_neutral_color_label"})
      .param({.key = "lineWidth",
              .type = kNumber,
              .defaultValue = 2.0,
              .min = 0.1,
              .max = 12,
              .label = "node_line_width_label"})
      .param({.key = "histBase", .type = kNumber, .defaultValue = 0.0, .label = "node_base_value_label"})
      .param({.key = "offset",
              .type = kNumber,
              .defaultValue = 0,
              .min = -500,
              .max = 500,
              .label = "node_offset_label"})
      .param({.key = "showLast",
              .type = kNumber,
              .defaultValue = 0,
              .min = 0,
              .max = 5000,
              .label = "node_show_last_label"})
      .param({.key = "trackPrice", .type = kBool, .defaultValue = false, .label = "node_track_price_line_label"});

  // Both references are typed chartVisualRef, whereas chart.plots gives a chartPlotRef and
  // chart.hline a chartHLineRef; which outputs fit is settled by the connection rules and not by
  // this table. The default zIndex of 18 is just below the 20 of the plots and the 28 of the
  // horizontal line, and the layer is "underlay", so the area starts out behind the lines that
  // bound it. For showLast, 0 fills everything and 50 fills only the latest 50 valid points.
  b.node("chart.fill", "Fill", chart, "node_chart_fill_desc")
      .dataIn("color", text, "node_color_label")
      .dataIn("plot1", chartVisualRef, "node_ref_1_label")
      .dataIn("plot2", chartVisualRef, "node_ref_2_label")
      .chartVisualParams({.zIndex = 18, .layer = "underlay"})
      .param({.key = "color",
              .type = kText,
              .defaultValue = "#1F38BDF8",
              .label = "node_color_label",
              .description = "node_chart_fill_color_desc"})
      .param({.key = "showLast",
              .type = kNumber,
              .defaultValue = 0,
              .min = 0,
              .max = 5000,
              .label = "node_show_last_label",
              .description = "0 表示显示全部；大于 0 时仅填充最近 N 个有效点。"})
      .param({.key = "fillGaps",
              .type = kBool,
              .defaultValue = true,
              .label = "node_fill_gaps_label",
              .description = "node_fill_gaps_desc"});

  // The lower-case `linestyle` / `linewidth` keys are those stored documents use.
  b.node("chart.hline", "HLine", chart, "node_chart_hline_desc")
      .dataIn("price", number, "node_price_label")
      .dataIn("color", text, "node_color_label")
      .dataIn("startValue", number, "node_start_value_label")
      .dataIn("endValue", number, "node_end_value_label")
      .dataIn("startTime", timestamp, "node_start_time_label")
      .dataIn("endTime", timestamp, "node_end_time_label")
      .dataOut("hlineRef", chartHLineRef, "HLine引用")
      .chartVisualParams({.zIndex = 28})
      .param({.key = "price",
              .type = kNumber,
              .defaultValue = 0.0,
              .label = "node_price_label",
              .description = "水平线固定价格。若连接了价格输入口，则优先使用输入值。"})
      .param({.key = "title",
              .type = kText,
              .defaultValue = "",
              .label = "node_title_label",
              .description = kObjectTitleDesc})
      .param({.key = "color",
              .type = kText,
              .defaultValue = "#FF38BDF8",
              .label = "node_color_label",
              .description = "node_chart_color_param_desc"})
      .param({.key = "linestyle",
              .type = kSelect,
              .defaultValue = "solid",
              .options = kStrokeStyles,
              .label = "node_line_style_label",
              .description = "node_chart_line_style_desc"})
      .param({.key = "linewidth",
              .type = kNumber,
              .defaultValue = 1.0,
              .min = 0.2,
              .max = 12,
              .label = "node_line_width_label",
              .description = "node_chart_line_width_param_desc"})
      .param({.key = "editable",
              .type = kBool,
              .defaultValue = true,
              .label = "node_editable_label",
              .description = "node_chart_editable_desc"})
      .param({.key = "display",
              .type = kSelect,
              .defaultValue = "all",
              .options = {"all", "none"},
              .label = "node_display_label",
              .description = "node_chart_display_param_desc"})
      .param({.key = "rangeMode",
              .type = kSelect,
              .defaultValue = "bars",
              .options = kRangeModes,
              .label = "node_range_mode_label",
              .description = "node_chart_range_mode_desc"})
      .param({.key = "startBarsAgo",
              .type = kInteger,
              .defaultValue = 0,
              .min = 0,
              .max = 6000,
              .label = "node_start_value_label",
              .description = "node_chart_start_value_desc"})
      .param({.key = "endBarsAgo",
              .type = kInteger,
              .defaultValue = 0,
              .min = 0,
              .max = 6000,
              .label = "node_end_value_label",
              .description = "node_chart_end_value_desc"})
      .param({.key = "startTimeText",
              .type = kText,
              .defaultValue = "",
              .label = "node_start_time_label",
              .description = kTimeTextDesc})
      .param({.key = "endTimeText",
              .type = kText,
              .defaultValue = "",
              .label = "node_end_time_label",
              .description = kTimeTextDesc});

  // Uses the keys lineWidth and strokeStyle where chart.hline has linewidth and linestyle. The two
  // spellings must not be merged, because parameters are found by key in stored documents. The
  // price can come from the `value` port or the `value` parameter, but the range has parameters
  // only, without the start and end ports of chart.hline. Here rangeMode stands after the two bar
  // limits, and its help text is a different one from that of the other range nodes. There is no
  // output, so a level cannot be handed to chart.fill.
  b.node("chart.levels", "Levels", chart, "node_chart_price_line_desc")
      .dataIn("value", number, "node_price_level_label")
      .dataIn("color", text, "node_color_label")
      .chartVisualParams({.zIndex = 30})
      .param({.key = "value",
              .type = kNumber,
              .defaultValue = 0.0,
              .label = "node_price_level_label",
              .description = "node_chart_price_desc"})
      .param({.key = "color", .type = kText, .defaultValue = "#FF38BDF8", .label = "node_color_label"})
      .param({.key = "lineWidth",
              .type = kNumber,
              .defaultValue = 1.0,
              .min = 0.2,
              .max = 12,
              .label = "node_line_width_label"})
      .param({.key = "strokeStyle",
              .type = kSelect,
              .defaultValue = "dashed",
              .options = kStrokeStyles,
              .label = "node_line_style_label"})
      .param({.key = "label", .type = kText, .defaultValue = "", .label = "node_tag_label"})
      .param({.key = "startBarsAgo",
              .type = kInteger,
              .defaultValue = 0,
              .min = 0,
              .max = 6000,
              .label = "node_start_value_label",
              .description = "node_chart_start_value_desc"})
      .param({.key = "endBarsAgo",
              .type = kInteger,
              .defaultValue = 0,
              .min = 0,
              .max = 6000,
              .label = "node_end_value_label",
              .description = "node_chart_end_value_desc"})
      .param({.key = "rangeMode",
              .type = kSelect,
              .defaultValue = "bars",
              .options = kRangeModes,
              .label = "node_range_mode_label",
              .description = "node_chart_range_mode_full_width_desc"})
      .param({.key = "startTimeText",
              .type = kText,
              .defaultValue = "",
              .label = "node_start_time_label",
              .description = kTimeTextDesc})
      .param({.key = "endTimeText",
              .type = kText,
              .defaultValue = "",
              .label = "node_end_time_label",
              .description = kTimeTextDesc});

  // The two prices exist only as inputs and the two horizontal positions only as parameters, both
  // counted in bars back from the current one. The defaults 8 and 0 put the ends eight bars apart,
  // with the right end on the current bar. There is no rangeMode, so this node cannot be placed by
  // time. Minimum and maximum describe one parameter at a time; how the left position relates to
  // the right one is not expressed in the schema.
  b.node("chart.line", "Line", chart, "node_chart_line_desc")
      .dataIn("startValue", number, "node_start_value_label")
      .dataIn("endValue", number, "node_end_value_label")
      .chartVisualParams({.zIndex = 40, .layer = "annotation"})
      .param({.key = "lineColor", .type = kText, .defaultValue = "#FF38BDF8", .label = "node_line_color_label"})
      .param({.key = "lineWidth",
              .type = kNumber,
              .defaultValue = 1.2,
              .min = 0.2,
              .max = 12,
              .label = "node_line_width_label"})
      .param({.key = "strokeStyle",
              .type = kSelect,
              .defaultValue = "solid",
              .options = kStrokeStyles,
              .label = "node_line_style_label"})
      .param({.key = "leftBarsAgo",
              .type = kInteger,
              .defaultValue = 8,
              .min = 0,
              .max = 6000,
              .label = "node_left_bars_ago_label"})
      .param({.key = "rightBarsAgo",
              .type = kInteger,
              .defaultValue = 0,
              .min = 0,
              .max = 6000,
              .label = "node_right_bars_ago_label"});

  // Placed like chart.line, by leftBarsAgo and rightBarsAgo with the same defaults and limits,
  // while top and bottom come from inputs and have no parameter to stand in for them. The same
  // holds for the text: textColor sets its colour, but its content arrives only through the `text`
  // port, which accepts any type. The fill and border defaults differ only in their first two hex
  // digits.
  b.node("chart.box", "Box", chart, "node_chart_box_desc")
      .dataIn("top", number, "node_top_boundary_label")
      .dataIn("bottom", number, "node_bottom_boundary_label")
      .dataIn("text", any, "node_text_label")
      .chartVisualParams({.zIndex = 40, .layer = "annotation"})
      .param({.key = "fillColor", .type = kText, .defaultValue = "#1438BDF8", .label = "node_fill_color_label"})
      .param({.key = "borderColor",
              .type = kText,
              .defaultValue = "#FF38BDF8",
              .label = "node_border_color_label"})
      .param({.key = "textColor", .type = kText, .defaultValue = "#FFFFFFFF", .label = "node_text_color_label"})
      .param({.key = "borderWidth",
              .type = kNumber,
              .defaultValue = 1.0,
              .min = 0.2,
              .max = 12,
              .label = "node_border_width_label"})
      .param({.key = "strokeStyle",
              .type = kSelect,
              .defaultValue = "solid",
              .options = kStrokeStyles,
              .label = "node_line_style_label"})
      .param({.key = "leftBarsAgo",
              .type = kInteger,
              .defaultValue = 8,
              .min = 0,
              .max = 6000,
              .label = "node_left_bars_ago_label"})
      .param({.key = "rightBarsAgo",
              .type = kInteger,
              .defaultValue = 0,
              .min = 0,
              .max = 6000,
              .label = "node_right_bars_ago_label"});

  // The value rows and their labels are added per node (see schemaForNode).
  b.node("chart.tables", "Tables", chart, "node_chart_tables_desc")
      .chartEventInput()
      .chartVisualParams({.zIndex = 60, .pane = "chart", .includeLayer = false})
      .param({.key = "title",
              .type = kText,
              .defaultValue = b.translate("node_chart_board_title_default"),
              .label = "node_title_label"})
      .param({.key = "placement",
              .type = kSelect,
              .defaultValue = "topRight",
              .options = {"topLeft", "topRight", "bottomLeft", "bottomRight", "paneHeaderStart", "paneHeaderEnd"},
              .label = "node_chart_position_label",
              .description = "node_chart_table_placement_desc"})
      .param({.key = "itemCount",
              .type = kInteger,
              .defaultValue = 1,
              .min = 1,
              .max = 12,
              .label = "node_item_count_label",
              .description = "node_chart_table_item_count_desc"})
      .param({.key = "labelPosition",
              .type = kSelect,
              .defaultValue = "left",
              .options = {"left", "top"},
              .label = "node_label_position_label",
              .description = "node_chart_table_label_position_desc"})
      .param({.key = "columnCount",
              .type = kInteger,
              .defaultValue = 3,
              .min = 1,
              .max = 6,
              .label = "node_value_row_count_label",
              .description = "node_chart_table_value_row_count_desc"})
      .param({.key = "labelAlign",
              .type = kSelect,
              .defaultValue = "start",
              .options = kAlignments,
              .label = "node_label_align_label",
              .description = "node_chart_table_label_align_desc"})
      .param({.key = "backgroundColor",
              .type = kText,
              .defaultValue = "#E61F1F1F",
              .label = "node_background_color_label",
              .description = "node_chart_table_background_color_desc"})
      .param({.key = "borderColor",
              .type = kText,
              .defaultValue = "#FF4B4C4E",
              .label = "node_border_color_label",
              .description = "node_chart_table_border_color_desc"})
      .param({.key = "textColor",
              .type = kText,
              .defaultValue = "#FFFFFFFF",
              .label = "node_text_color_label",
              .description = "node_chart_table_text_color_desc"})
      .param({.key = "valueAlign",
              .type = kSelect,
              .defaultValue = "end",
              .options = kAlignments,
              .label = "node_value_align_label",
              .description = "node_chart_table_value_align_desc"});

  // In the output line "text" is the port's key and the bare text its value type. The typed text
  // is stored under `textFallback`, although its label is the ordinary one for a text, so look for
  // that key when reading the parameter. The position is a single barsAgo from 0 to 6000, where 0
  // is the current bar; there is no range and no colour input.
  b.node("chart.text", "Text", chart, "node_chart_text_desc")
      .dataIn("value", number, "node_value_label")
      .dataOut("text", text, "node_text_output_label")
      .chartVisualParams({.zIndex = 50, .layer = "annotation"})
      .param({.key = "color",
              .type = kText,
              .defaultValue = "#FFFFFFFF",
              .label = "node_text_color_label",
              .description = "node_chart_text_color_desc"})
      .param({.key = "textFallback",
              .type = kText,
              .defaultValue = "",
              .label = "node_text_label",
              .description = "node_chart_text_fallback_desc"})
      .param({.key = "size",
              .type = kNumber,
              .defaultValue = 12.0,
              .min = 4,
              .max = 40,
              .label = "node_size_label",
              .description = "node_chart_text_size_desc"})
      .param({.key = "barsAgo",
              .type = kInteger,
              .defaultValue = 0,
              .min = 0,
              .max = 6000,
              .label = "node_bars_ago_label",
              .description = "node_chart_bars_ago_desc"});

  // The empty text is put in front of the shared glyphs so that the empty default is a valid
  // choice: one entry plus 26 gives 27 options. The addition builds a new list and leaves
  // kMarkerShapes unchanged for the marker templates. `shape` is both a parameter and an output;
  // the output has type any, as does the `shape` input of chart.plotchar. `value` is likewise both
  // an input of any type and a number parameter for the default price level. Marker, text and
  // price level each have a colour and a size of their own.
  b.node("chart.shapes", "Shapes", chart, "node_chart_shapes_desc")
      .dataIn("value", any, "node_price_level_label")
      .dataIn("series", any, "node_condition_series_label")
      .dataIn("text", any, "node_text_label")
      .dataOut("shape", any, "node_output_label")
      .chartVisualParams({.zIndex = 50, .layer = "annotation"})
      .param({.key = "shape",
              .type = kSelect,
              .defaultValue = "",
              .options = QStringList{""} + kMarkerShapes,
              .label = "node_shape_label",
              .description = "node_chart_shape_desc"})
      .param({.key = "title",
              .type = kText,
              .defaultValue = "",
              .label = "node_title_label",
              .description = "node_chart_title_note_desc"})
      .param({.key = "location",
              .type = kSelect,
              .defaultValue = "absolute",
              .options = kMarkerLocations,
              .label = "node_chart_position_label",
              .description = "node_chart_shape_location_desc"})
      .param({.key = "value",
              .type = kNumber,
              .defaultValue = 0.0,
              .label = "node_default_price_level_label",
              .description = "node_chart_default_price_level_desc"})
      .param({.key = "color",
              .type = kText,
              .defaultValue = "#FF38BDF8",
              .label = "node_shape_color_label",
              .description = "node_chart_shape_color_desc"})
      .param({.key = "size",
              .type = kNumber,
              .defaultValue = 10.0,
              .min = 4,
              .max = 40,
              .label = "node_size_label",
              .description = "node_chart_shape_size_desc"})
      .param({.key = "textColor",
              .type = kText,
              .defaultValue = "#FFFFFFFF",
              .label = "文本颜色",
              .description = "node_chart_shape_text_color_desc"})
      .param({.key = "textSize",
              .type = kNumber,
              .defaultValue = 12.0,
              .min = 4,
              .max = 40,
              .label = "node_text_size_label",
              .description = "node_chart_shape_text_size_desc"})
      .param({.key = "valueColor",
              .type = kText,
              .defaultValue = "#FFFFFFFF",
              .label = "node_price_level_color_label",
              .description = "node_chart_price_level_color_desc"})
      .param({.key = "valueSize",
              .type = kNumber,
              .defaultValue = 12.0,
              .min = 4,
              .max = 40,
              .label = "node_price_level_size_label",
              .description = "node_chart_price_level_size_desc"})
      .param({.key = "offset",
              .type = kNumber,
              .defaultValue = 0,
              .min = -500,
              .max = 500,
              .label = "node_offset_label",
              .description = "node_chart_offset_desc"});

  // Takes its glyphs from the `shape` input, the only input in this family marked multi, and so
  // has no shape, size or text style parameters itself. The inputs begin with series and then
  // value, the reverse of chart.shapes, so do not rely on a port's position being the same in
  // both. The horizontal offset is limited to -500 to 500, while yOffset has no bounds: its
  // minimum and maximum stay null. The default zIndex of 55 is above the 50 of chart.shapes and
  // equal to that of the marker templates.
  b.node("chart.plotchar", "PlotChar", chart, "node_chart_plotchar_desc")
      .dataIn("series", any, "node_condition_series_label")
      .dataIn("value", any, "node_price_level_label")
      .dataIn("text", any, "node_text_label")
      .dataIn("shape", any, "node_shape_label", true)
      .chartVisualParams({.zIndex = 55, .layer = "annotation"})
      .param({.key = "title",
              .type = kText,
              .defaultValue = "",
              .label = "node_title_label",
              .description = "node_chart_title_note_desc"})
      .param({.key = "location",
              .type = kSelect,
              .defaultValue = "abovebar",
              .options = kMarkerLocations,
              .label = "node_chart_position_label",
              .description = "node_chart_plotchar_location_desc"})
      .param({.key = "value",
              .type = kNumber,
              .defaultValue = 0.0,
              .label = "node_default_price_level_label",
              .description = "node_chart_plotchar_default_price_desc"})
      .param({.key = "color",
              .type = kText,
              .defaultValue = "#FF67E8F9",
              .label = "node_marker_color_label",
              .description = "node_chart_plotchar_marker_color_desc"})
      .param({.key = "offset",
              .type = kNumber,
              .defaultValue = 0,
              .min = -500,
              .max = 500,
              .label = "node_horizontal_offset_label",
              .description = "node_chart_horizontal_offset_desc"})
      .param({.key = "yOffset",
              .type = kNumber,
              .defaultValue = 20.0,
              .label = "node_vertical_offset_label",
              .description = "node_chart_vertical_offset_desc"});

  // The two templates differ only in id, title, description and default glyph, so a parameter
  // added to appendMarkerPlot() appears in both. The entry marker starts as an arrow to the right.
  appendMarkerPlot(b, "chart.entry_plot", "Entry Plot", "node_chart_entry_plot_desc", "arrow_right_sharp");
  // The exit marker starts as an arrow to the left, the mirror of the entry. This call must stay
  // last to keep the schema at position 33, the end of the chart family.
  appendMarkerPlot(b, "chart.exit_plot", "Exit Plot", "node_chart_exit_plot_desc", "arrow_left_sharp");
}

}  // namespace kw
