// "tpl_demo_grid_trading": a long-only grid on 15m bar closes. Bollinger
// Bands give the range; a flat position buys at the level halfway between the
// middle and lower band and closes everything halfway up to the upper band.

#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "blueprint_core/services/templates/template_graph_builder.h"

namespace kw {

ValueList BlueprintTemplateLibrary::buildDemoGridTradingTemplateParameters() {
  using detail::gridTemplateParameter;
  return {
      gridTemplateParameter(
          {.nodeId = "n_grid_onbar",
           .nodeName = "OnBarClose",
           .nodeSchemaId = "event.on_bar_close",
           .paramKey = "timeframe",
           .label = "Timeframe",
           .type = "select",
           .value = "15m",
           .description = "Execution timeframe for the grid logic. Usually matches the chart or backtest timeframe.",
           .options = {"1s", "1m", "5m", "15m", "1h"}}),
      gridTemplateParameter({.nodeId = "n_grid_ohlcv",
                             .nodeName = "Get OHLCV",
                             .nodeSchemaId = "market.get_ohlcv",
                             .paramKey = "limit",
                             .label = "OHLCV Bars",
                             .type = "integer",
                             .value = 240,
                             .description = "Historical bar count used for Bollinger Bands and signal calculations.",
                             .min = Value(20),
                             .max = Value(2000)}),
      gridTemplateParameter(
          {.nodeId = "n_grid_bb",
           .nodeName = "Bollinger Bands",
           .nodeSchemaId = "indicator.bb",
           .paramKey = "period",
           .label = "Bollinger Period",
           .type = "integer",
           .value = 20,
           .description = "Bollinger Bands lookback period. Higher values make the grid range smoother.",
           .min = Value(2),
           .max = Value(300)}),
      gridTemplateParameter({.nodeId = "n_grid_entry",
                             .nodeName = "strategy.entry",
                             .nodeSchemaId = "strategy.entry",
                             .paramKey = "orderType",
                             .label = "Entry Order Type",
                             .type = "select",
                             .value = "market",
                             .description = "Order type used when the grid entry signal triggers.",
                             .options = {"market", "limit"}}),
      gridTemplateParameter(
          {.nodeId = "n_grid_entry",
           .nodeName = "strategy.entry",
           .nodeSchemaId = "strategy.entry",
           .paramKey = "qtyMode",
           .label = "Entry Value Mode",
           .type = "select",
           .value = "percent",
           .description = "How to interpret the entry value: fixed amount, account percentage, or direct quantity.",
           .options = {"fixed", "percent", "quantity"}}),
      gridTemplateParameter(
          {.nodeId = "n_grid_entry",
           .nodeName = "strategy.entry",
           .nodeSchemaId = "strategy.entry",
           .paramKey = "qty",
           .label = "Entry Value",
           .type = "number",
           .value = 30.0,
           .description =
               "Entry value interpreted by Entry Value Mode. With Percent mode, 30 means 30% of available capital.",
           .min = Value(1e-7)}),
      gridTemplateParameter(
          {.nodeId = "n_grid_entry",
           .nodeName = "strategy.entry",
           .nodeSchemaId = "strategy.entry",
           .paramKey = "limitOffsetPct",
           .label = "Entry Limit Offset (%)",
           .type = "number",
           .value = 0.05,
           .description = "Limit price offset from the trigger price. Only effective when Entry Order Type is Limit.",
           .min = Value(0),
           .max = Value(10)}),
      gridTemplateParameter({.nodeId = "n_grid_close",
                             .nodeName = "strategy.close",
                             .nodeSchemaId = "strategy.close",
                             .paramKey = "orderType",
                             .label = "Exit Order Type",
                             .type = "select",
                             .value = "market",
                             .description = "Order type used when the grid take-profit signal triggers.",
                             .options = {"market", "limit"}}),
      gridTemplateParameter(
          {.nodeId = "n_grid_close",
           .nodeName = "strategy.close",
           .nodeSchemaId = "strategy.close",
           .paramKey = "limitOffsetPct",
           .label = "Exit Limit Offset (%)",
           .type = "number",
           .value = 0.05,
           .description = "Limit close offset from the trigger price. Only effective when Exit Order Type is Limit.",
           .min = Value(0),
           .max = Value(10)}),
      gridTemplateParameter({.nodeId = "n_grid_table",
                             .nodeName = "Tables",
                             .nodeSchemaId = "chart.tables",
                             .paramKey = "visible",
                             .label = "Show Table",
                             .type = "boolType",
                             .value = false,
                             .description = "Show or hide the top-right grid status table."}),
      gridTemplateParameter({.nodeId = "n_grid_entry_risk",
                             .nodeName = "Order Validation",
                             .nodeSchemaId = "risk.order_validation",
                             .paramKey = "minQty",
                             .label = "Minimum Entry Quantity",
                             .type = "number",
                             .value = 1e-7,
                             .description = "Minimum order quantity validation for the entry path.",
                             .min = Value(0)}),
      gridTemplateParameter({.nodeId = "n_grid_close_risk",
                             .nodeName = "Order Validation",
                             .nodeSchemaId = "risk.order_validation",
                             .paramKey = "minQty",
                             .label = "Minimum Exit Quantity",
                             .type = "number",
                             .value = 1e-7,
                             .description = "Minimum order quantity validation for the exit path.",
                             .min = Value(0)}),
  };
}

BlueprintDocumentPtr BlueprintTemplateLibrary::buildDemoGridTradingTemplate() {
  const qint64 buildMs = nextBuildTimeMs();
  detail::TemplateGraphBuilder b;
  const ValueList parameters = buildDemoGridTradingTemplateParameters();

  b.addNode("n_grid_onbar", "event.on_bar_close", {80.0, 220.0},
            "Triggers on each 15m bar close. The logic uses one symbol and one directional lane.",
            Value::object({{"timeframe", "15m"}}));
  b.addNode("n_grid_symbol", "market.symbol_selector", {320.0, 220.0},
            "Outputs the active runtime symbol from the mount, backtest, or debug window.");
  b.addNode("n_grid_ohlcv", "market.get_ohlcv", {560.0, 140.0},
            "Loads runtime OHLCV data for Bollinger Bands and signal checks.",
            Value::object({{"limit", 240}, {"timeframe", "runtime"}}));
  b.addNode("n_grid_position", "market.position_state", {560.0, 320.0},
            "Reads the current net position to avoid duplicate grid entries.");
  b.addNode("n_grid_bb", "indicator.bb", {820.0, 140.0},
            "Builds a dynamic grid range from Bollinger Bands: upper, middle, and lower.",
            Value::object({{"period", 20}}));
  b.addNode(
      "n_grid_buy_level", "math.expression", {1060.0, 260.0},
      "Buy grid level = halfway from the middle band to the lower band.",
      Value::object(
          {{"expression", "a - (a - b) * 0.5"}, {"variableCount", 2}, {"aliasA", "middle"}, {"aliasB", "lower"}}));
  b.addNode(
      "n_grid_sell_level", "math.expression", {1060.0, 400.0},
      "Take-profit grid level = halfway from the middle band to the upper band.",
      Value::object(
          {{"expression", "a + (b - a) * 0.5"}, {"variableCount", 2}, {"aliasA", "middle"}, {"aliasB", "upper"}}));
  b.addNode("n_grid_buy_cond", "bool.expression", {1320.0, 260.0},
            "When flat, triggers a buy if close falls below the buy grid level.",
            Value::object({{"expression", "a and b <= c and c > 0"},
                           {"variableCount", 3},
                           {"aliasA", "flat"},
                           {"aliasB", "close"},
                           {"aliasC", "buyLevel"}}));
  b.addNode("n_grid_exit_cond", "bool.expression", {1320.0, 400.0},
            "When in position, triggers an exit if price returns to the take-profit grid level.",
            Value::object({{"expression", "not a and b >= c and c > 0"},
                           {"variableCount", 3},
                           {"aliasA", "flat"},
                           {"aliasB", "close"},
                           {"aliasC", "sellLevel"}}));
  b.addNode("n_grid_edge_buy", "logic.edge_trigger", {1580.0, 260.0},
            "Triggers only on the first bar where the buy condition turns true.");
  b.addNode("n_grid_edge_exit", "logic.edge_trigger", {1580.0, 400.0},
            "Triggers only on the first bar where the exit condition turns true.");
  b.addNode("n_grid_entry_plot", "chart.entry_plot", {1820.0, 120.0},
            "Shows an entry marker on the chart after an entry fill.",
            Value::object({{"shape", "arrow_right_sharp"},
                           {"size", 11.0},
                           {"textSize", 11.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 70}}));
  b.addNode("n_grid_exit_plot", "chart.exit_plot", {1820.0, 520.0},
            "Shows an exit marker on the chart after a close fill.",
            Value::object({{"shape", "arrow_left_sharp"},
                           {"size", 11.0},
                           {"textSize", 11.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 70}}));
  b.addNode("n_grid_entry", "strategy.entry", {2040.0, 260.0},
            "Places a market long order so the grid trigger and chart markers can be observed.",
            Value::object({{"enabled", true},
                           {"entryId", "Grid Long"},
                           {"direction", "long"},
                           {"orderType", "market"},
                           {"qtyMode", "percent"},
                           {"qty", 30.0},
                           {"limitOffsetPct", 0.05},
                           {"comment", "Grid Buy"}}));
  b.addNode("n_grid_entry_risk", "risk.order_validation", {2040.0, 120.0},
            "Adds minimum quantity validation to keep the order path compile-ready.",
            Value::object({{"minQty", 1e-7}}));
  b.addNode("n_grid_close", "strategy.close", {2040.0, 400.0},
            "Places a market close order when price returns to the upper grid level.",
            Value::object({{"enabled", true},
                           {"entryId", "Grid Long"},
                           {"orderType", "market"},
                           {"qtyMode", "all"},
                           {"qty", 100.0},
                           {"limitOffsetPct", 0.05},
                           {"comment", "Grid Take Profit"}}));
  b.addNode("n_grid_close_risk", "risk.order_validation", {2040.0, 540.0},
            "Applies the same minimum quantity validation to the close path.", Value::object({{"minQty", 1e-7}}));
  b.addNode("n_grid_plot_upper", "chart.plots", {1060.0, 620.0}, "Upper grid line.",
            Value::object({{"style", "line"},
                           {"color", "#FFEF4444"},
                           {"lineWidth", 1.2},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 24}}));
  b.addNode("n_grid_plot_middle", "chart.plots", {1060.0, 740.0}, "Middle grid line.",
            Value::object({{"style", "line"},
                           {"color", "#FF94A3B8"},
                           {"lineWidth", 1.0},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 24}}));
  b.addNode("n_grid_plot_lower", "chart.plots", {1060.0, 860.0}, "Lower grid line.",
            Value::object({{"style", "line"},
                           {"color", "#FF22C55E"},
                           {"lineWidth", 1.2},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 24}}));
  b.addNode("n_grid_fill_band", "chart.fill", {1320.0, 620.0},
            "Fills the trading range between the upper and lower grid lines.",
            Value::object({{"color", "#1638BDF8"},
                           {"showLast", 0},
                           {"fillGaps", true},
                           {"pane", "main"},
                           {"layer", "underlay"},
                           {"zIndex", 18}}));
  b.addNode("n_grid_level_buy", "chart.levels", {1320.0, 780.0}, "Dashed buy grid line.",
            Value::object({{"color", "#FF22C55E"},
                           {"lineWidth", 1.1},
                           {"strokeStyle", "dashed"},
                           {"label", "Grid Buy"},
                           {"rangeMode", "bars"},
                           {"startBarsAgo", 160},
                           {"endBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 32}}));
  b.addNode("n_grid_level_sell", "chart.levels", {1320.0, 900.0}, "Dashed take-profit grid line.",
            Value::object({{"color", "#FFEF4444"},
                           {"lineWidth", 1.1},
                           {"strokeStyle", "dashed"},
                           {"label", "Grid Sell"},
                           {"rangeMode", "bars"},
                           {"startBarsAgo", 160},
                           {"endBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 32}}));
  b.addNode("n_grid_zone_box", "chart.box", {1580.0, 620.0},
            "Shows the current grid trading range with a translucent box.",
            Value::object({{"fillColor", "#0F38BDF8"},
                           {"borderColor", "#6638BDF8"},
                           {"textColor", "#FFFFFFFF"},
                           {"borderWidth", 1.0},
                           {"strokeStyle", "dashed"},
                           {"leftBarsAgo", 96},
                           {"rightBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "underlay"},
                           {"zIndex", 16}}));
  b.addNode("n_grid_buy_marker", "chart.plotchar", {1580.0, 780.0},
            "Draws a marker above the buy grid level when the buy condition is true.",
            Value::object({{"title", "Grid Buy Signal"},
                           {"location", "absolute"},
                           {"color", "#FF22C55E"},
                           {"yOffset", 18.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 58}}));
  b.addNode("n_grid_exit_marker", "chart.plotchar", {1580.0, 900.0},
            "Draws a marker near the take-profit grid level when the exit condition is true.",
            Value::object({{"title", "Grid Exit Signal"},
                           {"location", "absolute"},
                           {"color", "#FFEF4444"},
                           {"yOffset", -18.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 58}}));
  b.addNode("n_grid_table", "chart.tables", {1820.0, 760.0}, "Shows the three core grid prices in the top-right table.",
            Value::object({{"title", "Grid"},
                           {"visible", false},
                           {"placement", "topRight"},
                           {"itemCount", 3},
                           {"columnCount", 1},
                           {"labelPosition", "left"},
                           {"labelAlign", "start"},
                           {"valueAlign", "end"},
                           {"backgroundColor", "#D91F2937"},
                           {"borderColor", "#FF475569"},
                           {"textColor", "#FFFFFFFF"},
                           {"label1", "Buy"},
                           {"label2", "Mid"},
                           {"label3", "Sell"},
                           {"pane", "chart"},
                           {"zIndex", 72}}));

  b.connectEvent("n_grid_onbar", "out", "n_grid_symbol");
  b.connectData("n_grid_symbol", "symbol", "n_grid_ohlcv", "symbol");
  b.connectData("n_grid_symbol", "symbol", "n_grid_position", "symbol");
  b.connectData("n_grid_ohlcv", "series", "n_grid_bb", "series");
  b.connectData("n_grid_bb", "middle", "n_grid_buy_level", "a");
  b.connectData("n_grid_bb", "lower", "n_grid_buy_level", "b");
  b.connectData("n_grid_bb", "middle", "n_grid_sell_level", "a");
  b.connectData("n_grid_bb", "upper", "n_grid_sell_level", "b");
  b.connectData("n_grid_position", "isFlat", "n_grid_buy_cond", "a");
  b.connectData("n_grid_ohlcv", "close", "n_grid_buy_cond", "b");
  b.connectData("n_grid_buy_level", "value", "n_grid_buy_cond", "c");
  b.connectData("n_grid_position", "isFlat", "n_grid_exit_cond", "a");
  b.connectData("n_grid_ohlcv", "close", "n_grid_exit_cond", "b");
  b.connectData("n_grid_sell_level", "value", "n_grid_exit_cond", "c");
  b.connectEvent("n_grid_symbol", "eventOut", "n_grid_edge_buy");
  b.connectEvent("n_grid_symbol", "eventOut", "n_grid_edge_exit");
  b.connectData("n_grid_buy_cond", "result", "n_grid_edge_buy", "condition");
  b.connectData("n_grid_exit_cond", "result", "n_grid_edge_exit", "condition");
  b.connectEvent("n_grid_edge_buy", "eventOut", "n_grid_entry");
  b.connectEvent("n_grid_edge_exit", "eventOut", "n_grid_close");
  b.connectData("n_grid_buy_cond", "result", "n_grid_entry", "when");
  b.connectData("n_grid_exit_cond", "result", "n_grid_close", "when");
  b.connectData("n_grid_symbol", "symbol", "n_grid_entry", "symbol");
  b.connectData("n_grid_symbol", "symbol", "n_grid_close", "symbol");
  b.connectData("n_grid_entry_risk", "intent", "n_grid_entry", "riskInputs");
  b.connectData("n_grid_close_risk", "intent", "n_grid_close", "riskInputs");
  b.connectData("n_grid_entry_plot", "plotRef", "n_grid_entry", "plot");
  b.connectData("n_grid_exit_plot", "plotRef", "n_grid_close", "plot");
  b.connectData("n_grid_bb", "upper", "n_grid_plot_upper", "value");
  b.connectData("n_grid_bb", "middle", "n_grid_plot_middle", "value");
  b.connectData("n_grid_bb", "lower", "n_grid_plot_lower", "value");
  b.connectData("n_grid_plot_upper", "plotRef", "n_grid_fill_band", "plot1");
  b.connectData("n_grid_plot_lower", "plotRef", "n_grid_fill_band", "plot2");
  b.connectData("n_grid_buy_level", "value", "n_grid_level_buy", "value");
  b.connectData("n_grid_sell_level", "value", "n_grid_level_sell", "value");
  b.connectData("n_grid_bb", "upper", "n_grid_zone_box", "top");
  b.connectData("n_grid_bb", "lower", "n_grid_zone_box", "bottom");
  b.connectData("n_grid_buy_cond", "result", "n_grid_buy_marker", "series");
  b.connectData("n_grid_buy_level", "value", "n_grid_buy_marker", "value");
  b.connectData("n_grid_exit_cond", "result", "n_grid_exit_marker", "series");
  b.connectData("n_grid_sell_level", "value", "n_grid_exit_marker", "value");
  b.connectEvent("n_grid_symbol", "eventOut", "n_grid_table");
  b.connectData("n_grid_buy_level", "value", "n_grid_table", "value1");
  b.connectData("n_grid_bb", "middle", "n_grid_table", "value2");
  b.connectData("n_grid_sell_level", "value", "n_grid_table", "value3");
  // A plotchar draws only with a shape input: its own condition goes there
  // as well, so each marker is the default shape in the marker's colour.
  b.connectData("n_grid_buy_cond", "result", "n_grid_buy_marker", "shape");
  b.connectData("n_grid_exit_cond", "result", "n_grid_exit_marker", "shape");

  std::vector<BlueprintCanvasGroup> groups{
      {.id = "group_grid_market",
       .title = "Market Inputs",
       .color = "#56CCF2",
       .nodeIds = {"n_grid_onbar", "n_grid_symbol", "n_grid_ohlcv", "n_grid_position", "n_grid_bb"}},
      {.id = "group_grid_logic",
       .title = "Grid Trading Logic",
       .color = "#27AE60",
       .nodeIds = {"n_grid_buy_level", "n_grid_sell_level", "n_grid_buy_cond", "n_grid_exit_cond", "n_grid_edge_buy",
                   "n_grid_edge_exit", "n_grid_entry_plot", "n_grid_exit_plot", "n_grid_entry", "n_grid_entry_risk",
                   "n_grid_close", "n_grid_close_risk"}},
      {.id = "group_grid_chart",
       .title = "Chart Layers",
       .color = "#2F80ED",
       .nodeIds = {"n_grid_plot_upper", "n_grid_plot_middle", "n_grid_plot_lower", "n_grid_fill_band",
                   "n_grid_level_buy", "n_grid_level_sell", "n_grid_zone_box", "n_grid_buy_marker",
                   "n_grid_exit_marker", "n_grid_table"}},
  };

  Value metadata = defaultMetadata(QStringLiteral("tpl_demo_grid_trading"));
  detail::setTemplateMetadata(
      metadata,
      {.templateId = "tpl_demo_grid_trading",
       .description =
           "A simplified grid trading blueprint that uses Bollinger Bands to build a dynamic grid range, then visualizes grid lines, area fill, signal markers, and order markers with chart nodes.",
       .withSymbol = false,
       .parameters = parameters,
       .canvasGroups = std::move(groups),
       .unsupportedFeatures = {
           "This blueprint focuses on node wiring and chart visualization, and is not optimized for live trading.",
           "The current version uses one-direction buy-low / close-high logic and does not include layered orders, cancel-and-replace handling, capital tranching, or exchange-native grids.",
           "Grid boundaries are approximated with Bollinger Bands and do not represent a complete fixed-spread grid implementation."}});
  return detail::templateDocument(buildMs, QStringLiteral("网格交易"), b, std::move(metadata));
}

}  // namespace kw
