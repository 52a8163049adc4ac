// "tpl_simple_trend_trading": EMA21/EMA55 trend following in both
// directions on 15m bar closes, with an 8-hour minimum hold before a reversal
// exit and a 4-hour cooldown after each exit (kept in "trend_last_exit_time").

#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "blueprint_core/services/templates/template_graph_builder.h"

namespace kw {

ValueList BlueprintTemplateLibrary::buildSimpleTrendTradingTemplateParameters() {
  using detail::gridTemplateParameter;
  return {
      gridTemplateParameter(
          {.nodeId = "n_trend_onbar",
           .nodeName = "OnBarClose",
           .nodeSchemaId = "event.on_bar_close",
           .paramKey = "timeframe",
           .label = "Timeframe",
           .type = "select",
           .value = "15m",
           .description = "Execution timeframe for the trend logic. Usually matches the chart or backtest timeframe.",
           .options = {"1s", "1m", "5m", "15m", "1h"}}),
      gridTemplateParameter({.nodeId = "n_trend_ohlcv",
                             .nodeName = "Get OHLCV",
                             .nodeSchemaId = "market.get_ohlcv",
                             .paramKey = "limit",
                             .label = "OHLCV Bars",
                             .type = "integer",
                             .value = 240,
                             .description = "Historical bar count used for EMA, ADX, and signal calculations.",
                             .min = Value(60),
                             .max = Value(2000)}),
      gridTemplateParameter({.nodeId = "n_trend_ema_fast",
                             .nodeName = "EMA Fast",
                             .nodeSchemaId = "indicator.ema",
                             .paramKey = "period",
                             .label = "Fast EMA Period",
                             .type = "integer",
                             .value = 21,
                             .description = "Fast EMA period used for trend direction and reclaim/breakdown signals.",
                             .min = Value(2),
                             .max = Value(300)}),
      gridTemplateParameter({.nodeId = "n_trend_ema_slow",
                             .nodeName = "EMA Slow",
                             .nodeSchemaId = "indicator.ema",
                             .paramKey = "period",
                             .label = "Slow EMA Period",
                             .type = "integer",
                             .value = 55,
                             .description = "Slow EMA period used as the broader trend filter and reversal exit line.",
                             .min = Value(2),
                             .max = Value(600)}),
      gridTemplateParameter({.nodeId = "n_trend_adx",
                             .nodeName = "ADX",
                             .nodeSchemaId = "indicator.adx",
                             .paramKey = "period",
                             .label = "ADX Period",
                             .type = "integer",
                             .value = 14,
                             .description = "ADX lookback period displayed in the status table.",
                             .min = Value(2),
                             .max = Value(300)}),
      gridTemplateParameter({.nodeId = "n_trend_long_entry",
                             .nodeName = "Long Entry",
                             .nodeSchemaId = "strategy.entry",
                             .paramKey = "orderType",
                             .label = "Long Entry Order Type",
                             .type = "select",
                             .value = "market",
                             .description = "Order type used when the long trend entry signal triggers.",
                             .options = {"market", "limit"}}),
      gridTemplateParameter({.nodeId = "n_trend_short_entry",
                             .nodeName = "Short Entry",
                             .nodeSchemaId = "strategy.entry",
                             .paramKey = "orderType",
                             .label = "Short Entry Order Type",
                             .type = "select",
                             .value = "market",
                             .description = "Order type used when the short trend entry signal triggers.",
                             .options = {"market", "limit"}}),
      gridTemplateParameter(
          {.nodeId = "n_trend_long_entry",
           .nodeName = "Long Entry",
           .nodeSchemaId = "strategy.entry",
           .paramKey = "qtyMode",
           .label = "Long Entry Value Mode",
           .type = "select",
           .value = "fixed",
           .description =
               "How to interpret the long entry value: fixed amount, account percentage, or direct quantity.",
           .options = {"fixed", "percent", "quantity"}}),
      gridTemplateParameter(
          {.nodeId = "n_trend_short_entry",
           .nodeName = "Short Entry",
           .nodeSchemaId = "strategy.entry",
           .paramKey = "qtyMode",
           .label = "Short Entry Value Mode",
           .type = "select",
           .value = "fixed",
           .description =
               "How to interpret the short entry value: fixed amount, account percentage, or direct quantity.",
           .options = {"fixed", "percent", "quantity"}}),
      gridTemplateParameter({.nodeId = "n_trend_long_entry",
                             .nodeName = "Long Entry",
                             .nodeSchemaId = "strategy.entry",
                             .paramKey = "qty",
                             .label = "Long Entry Value",
                             .type = "number",
                             .value = 200.0,
                             .description = "Long entry value interpreted by Long Entry Value Mode.",
                             .min = Value(1e-7)}),
      gridTemplateParameter({.nodeId = "n_trend_short_entry",
                             .nodeName = "Short Entry",
                             .nodeSchemaId = "strategy.entry",
                             .paramKey = "qty",
                             .label = "Short Entry Value",
                             .type = "number",
                             .value = 200.0,
                             .description = "Short entry value interpreted by Short Entry Value Mode.",
                             .min = Value(1e-7)}),
      gridTemplateParameter({.nodeId = "n_trend_close_long",
                             .nodeName = "Close Long",
                             .nodeSchemaId = "strategy.close",
                             .paramKey = "orderType",
                             .label = "Long Exit Order Type",
                             .type = "select",
                             .value = "market",
                             .description = "Order type used when the long exit signal triggers.",
                             .options = {"market", "limit"}}),
      gridTemplateParameter({.nodeId = "n_trend_close_short",
                             .nodeName = "Close Short",
                             .nodeSchemaId = "strategy.close",
                             .paramKey = "orderType",
                             .label = "Short Exit Order Type",
                             .type = "select",
                             .value = "market",
                             .description = "Order type used when the short exit signal triggers.",
                             .options = {"market", "limit"}}),
      gridTemplateParameter({.nodeId = "n_trend_table",
                             .nodeName = "Tables",
                             .nodeSchemaId = "chart.tables",
                             .paramKey = "visible",
                             .label = "Show Table",
                             .type = "boolType",
                             .value = true,
                             .description = "Show or hide the top-right trend status table."}),
      gridTemplateParameter({.nodeId = "n_trend_long_entry_plot",
                             .nodeName = "Long Entry Plot",
                             .nodeSchemaId = "chart.entry_plot",
                             .paramKey = "size",
                             .label = "Long Entry Marker Size",
                             .type = "number",
                             .value = 11.0,
                             .description = "Marker size for filled long entry orders.",
                             .min = Value(4),
                             .max = Value(40)}),
      gridTemplateParameter({.nodeId = "n_trend_short_entry_plot",
                             .nodeName = "Short Entry Plot",
                             .nodeSchemaId = "chart.entry_plot",
                             .paramKey = "size",
                             .label = "Short Entry Marker Size",
                             .type = "number",
                             .value = 11.0,
                             .description = "Marker size for filled short entry orders.",
                             .min = Value(4),
                             .max = Value(40)}),
      gridTemplateParameter({.nodeId = "n_trend_exit_plot",
                             .nodeName = "Exit Plot",
                             .nodeSchemaId = "chart.exit_plot",
                             .paramKey = "size",
                             .label = "Exit Marker Size",
                             .type = "number",
                             .value = 11.0,
                             .description = "Marker size for filled trend exit orders.",
                             .min = Value(4),
                             .max = Value(40)}),
      gridTemplateParameter({.nodeId = "n_trend_entry_risk",
                             .nodeName = "Order Validation",
                             .nodeSchemaId = "risk.order_validation",
                             .paramKey = "minQty",
                             .label = "Minimum Entry Quantity",
                             .type = "number",
                             .value = 1e-7,
                             .description = "Minimum order quantity validation for entry paths.",
                             .min = Value(0)}),
      gridTemplateParameter({.nodeId = "n_trend_close_risk",
                             .nodeName = "Order Validation",
                             .nodeSchemaId = "risk.order_validation",
                             .paramKey = "minQty",
                             .label = "Minimum Exit Quantity",
                             .type = "number",
                             .value = 1e-7,
                             .description = "Minimum order quantity validation for exit paths.",
                             .min = Value(0)}),
  };
}

BlueprintDocumentPtr BlueprintTemplateLibrary::buildSimpleTrendTradingTemplate() {
  const qint64 buildMs = nextBuildTimeMs();
  detail::TemplateGraphBuilder b;
  const ValueList parameters = buildSimpleTrendTradingTemplateParameters();

  b.addNode("n_trend_onbar", "event.on_bar_close", {80.0, 220.0}, "Runs the strategy once on every 15m bar close.",
            Value::object({{"timeframe", "15m"}}));
  b.addNode("n_trend_symbol", "market.symbol_selector", {320.0, 220.0},
            "Outputs the active runtime symbol from the mount, backtest, or debug window.");
  b.addNode("n_trend_ohlcv", "market.get_ohlcv", {560.0, 120.0},
            "Loads recent candles for trend indicators and signal checks.",
            Value::object({{"limit", 240}, {"timeframe", "runtime"}}));
  b.addNode("n_trend_position", "market.position_state", {560.0, 340.0},
            "Reads current position state so the demo only holds one direction.");
  b.addNode("n_trend_ema_fast", "indicator.ema", {820.0, 80.0},
            "Fast trend line, default EMA21 for more responsive trend changes.", Value::object({{"period", 21}}));
  b.addNode("n_trend_ema_slow", "indicator.ema", {820.0, 220.0},
            "Slow trend line, default EMA55 to keep the demo active.", Value::object({{"period", 55}}));
  b.addNode("n_trend_adx", "indicator.adx", {820.0, 360.0}, "ADX is displayed as a trend-strength reference.",
            Value::object({{"period", 14}}));
  b.addNode("n_trend_close_value", "tool.number_expr", {820.0, 520.0},
            "Converts the close series into the latest close value for signal nodes.",
            Value::object({{"expression", "a"}, {"variableCount", 1}, {"aliasA", "close"}}));
  b.addNode("n_trend_time_value", "tool.number_expr", {820.0, 660.0},
            "Converts the candle time series into the latest bar timestamp for re-entry cooldown checks.",
            Value::object({{"expression", "a"}, {"variableCount", 1}, {"aliasA", "time"}}));
  b.addNode("n_trend_last_exit_time", "state.var_get", {820.0, 800.0},
            "Reads the most recent exit timestamp so a fresh entry cannot happen right after a close.",
            Value::object({{"key", "trend_last_exit_time"}}));
  b.addNode("n_trend_long_reclaim", "logic.cross_over", {1080.0, -20.0},
            "Fresh long location: close reclaims EMA21 instead of reopening just because the position became flat.");
  b.addNode(
      "n_trend_short_reclaim", "logic.cross_under", {1080.0, 760.0},
      "Fresh short location: close breaks below EMA21 instead of reopening just because the position became flat.");
  b.addNode(
      "n_trend_long_entry_cond", "bool.expression", {1100.0, 120.0},
      "Long entry condition: flat, EMA21 above EMA55, price above EMA21, fresh reclaim signal, and at least 4 hours after the last exit.",
      Value::object({{"expression", "a and b > c and d > b and e and (g <= 0 or f - g >= 14400000)"},
                     {"variableCount", 7},
                     {"aliasA", "flat"},
                     {"aliasB", "emaFast"},
                     {"aliasC", "emaSlow"},
                     {"aliasD", "close"},
                     {"aliasE", "reclaim"},
                     {"aliasF", "time"},
                     {"aliasG", "lastExitTime"}}));
  b.addNode(
      "n_trend_short_entry_cond", "bool.expression", {1100.0, 280.0},
      "Short entry condition: flat, EMA21 below EMA55, price below EMA21, fresh breakdown signal, and at least 4 hours after the last exit.",
      Value::object({{"expression", "a and b < c and d < b and e and (g <= 0 or f - g >= 14400000)"},
                     {"variableCount", 7},
                     {"aliasA", "flat"},
                     {"aliasB", "emaFast"},
                     {"aliasC", "emaSlow"},
                     {"aliasD", "close"},
                     {"aliasE", "breakdown"},
                     {"aliasF", "time"},
                     {"aliasG", "lastExitTime"}}));
  b.addNode("n_trend_long_exit_cond", "bool.expression", {1100.0, 460.0},
            "Long exit condition: hold at least 8 hours, then close only after EMA21 and price both break below EMA55.",
            Value::object({{"expression", "a > 0 and d - e >= 28800000 and b < c and f < c"},
                           {"variableCount", 6},
                           {"aliasA", "qty"},
                           {"aliasB", "emaFast"},
                           {"aliasC", "emaSlow"},
                           {"aliasD", "time"},
                           {"aliasE", "openTimeMs"},
                           {"aliasF", "close"}}));
  b.addNode(
      "n_trend_short_exit_cond", "bool.expression", {1100.0, 620.0},
      "Short exit condition: hold at least 8 hours, then close only after EMA21 and price both break above EMA55.",
      Value::object({{"expression", "a < 0 and d - e >= 28800000 and b > c and f > c"},
                     {"variableCount", 6},
                     {"aliasA", "qty"},
                     {"aliasB", "emaFast"},
                     {"aliasC", "emaSlow"},
                     {"aliasD", "time"},
                     {"aliasE", "openTimeMs"},
                     {"aliasF", "close"}}));
  b.addNode("n_trend_edge_long_entry", "logic.edge_trigger", {1360.0, 120.0},
            "Triggers only when the long entry condition first turns true.");
  b.addNode("n_trend_edge_short_entry", "logic.edge_trigger", {1360.0, 280.0},
            "Triggers only when the short entry condition first turns true.");
  b.addNode("n_trend_edge_long_exit", "logic.edge_trigger", {1360.0, 460.0},
            "Triggers only when the long exit condition first turns true.");
  b.addNode("n_trend_edge_short_exit", "logic.edge_trigger", {1360.0, 620.0},
            "Triggers only when the short exit condition first turns true.");
  b.addNode("n_trend_exit_any", "logic.boolean_or", {1360.0, 760.0},
            "Combines long and short exit conditions so the latest exit time can be stored once.");
  b.addNode("n_trend_exit_time_select", "logic.select_value", {1600.0, 720.0},
            "Keeps the previous exit timestamp unless a new exit condition appears on this bar.");
  b.addNode("n_trend_set_last_exit_time", "state.var_set", {1600.0, 840.0},
            "Stores the latest exit timestamp for the post-close re-entry cooldown.",
            Value::object({{"key", "trend_last_exit_time"}}));
  b.addNode("n_trend_long_entry_plot", "chart.entry_plot", {1600.0, 80.0},
            "Order marker style used after a long entry fill.",
            Value::object({{"shape", "arrow_right_sharp"},
                           {"size", 11.0},
                           {"textSize", 11.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 70}}));
  b.addNode("n_trend_short_entry_plot", "chart.entry_plot", {1600.0, 260.0},
            "Order marker style used after a short entry fill.",
            Value::object({{"shape", "arrow_right_sharp"},
                           {"size", 11.0},
                           {"textSize", 11.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 70}}));
  b.addNode("n_trend_exit_plot", "chart.exit_plot", {1600.0, 560.0}, "Order marker style used after a trend exit fill.",
            Value::object({{"shape", "arrow_left_sharp"},
                           {"size", 11.0},
                           {"textSize", 11.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 70}}));
  b.addNode("n_trend_entry_risk", "risk.order_validation", {1840.0, 80.0},
            "Keeps the demo entry order paths compile-ready.", Value::object({{"minQty", 1e-7}}));
  b.addNode("n_trend_close_risk", "risk.order_validation", {1840.0, 700.0},
            "Applies the same validation to the close order paths.", Value::object({{"minQty", 1e-7}}));
  b.addNode("n_trend_long_entry", "strategy.entry", {1840.0, 220.0},
            "Opens a small long position when the uptrend condition is confirmed.",
            Value::object({{"enabled", true},
                           {"entryId", "Trend Long"},
                           {"direction", "long"},
                           {"orderType", "market"},
                           {"qtyMode", "fixed"},
                           {"qty", 200.0},
                           {"limitOffsetPct", 0.0},
                           {"comment", "Trend Long"}}));
  b.addNode("n_trend_short_entry", "strategy.entry", {1840.0, 360.0},
            "Opens a small short position when the downtrend condition is confirmed.",
            Value::object({{"enabled", true},
                           {"entryId", "Trend Short"},
                           {"direction", "short"},
                           {"orderType", "market"},
                           {"qtyMode", "fixed"},
                           {"qty", 200.0},
                           {"limitOffsetPct", 0.0},
                           {"comment", "Trend Short"}}));
  b.addNode("n_trend_close_long", "strategy.close", {1840.0, 520.0},
            "Closes the long position only after a slower EMA trend reversal.",
            Value::object({{"enabled", true},
                           {"entryId", "Trend Long"},
                           {"orderType", "market"},
                           {"qtyMode", "all"},
                           {"qty", 100.0},
                           {"limitOffsetPct", 0.0},
                           {"comment", "Trend Exit"}}));
  b.addNode("n_trend_close_short", "strategy.close", {1840.0, 660.0},
            "Closes the short position only after a slower EMA trend reversal.",
            Value::object({{"enabled", true},
                           {"entryId", "Trend Short"},
                           {"orderType", "market"},
                           {"qtyMode", "all"},
                           {"qty", 100.0},
                           {"limitOffsetPct", 0.0},
                           {"comment", "Trend Exit"}}));
  b.addNode("n_trend_plot_fast", "chart.plots", {1100.0, 820.0}, "Plots EMA21 on the main chart.",
            Value::object({{"style", "line"},
                           {"color", "#FF22C55E"},
                           {"lineWidth", 1.4},
                           {"trackPrice", false},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 28}}));
  b.addNode("n_trend_plot_slow", "chart.plots", {1100.0, 960.0}, "Plots EMA55 on the main chart.",
            Value::object({{"style", "line"},
                           {"color", "#FFF59E0B"},
                           {"lineWidth", 1.4},
                           {"trackPrice", false},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 27}}));
  b.addNode("n_trend_ema_fill", "chart.fill", {1360.0, 880.0}, "Fills the space between the fast and slow EMA lines.",
            Value::object({{"color", "#1422C55E"},
                           {"showLast", 0},
                           {"fillGaps", true},
                           {"pane", "main"},
                           {"layer", "underlay"},
                           {"zIndex", 18}}));
  b.addNode("n_trend_long_marker", "chart.plotchar", {1360.0, 1040.0},
            "Shows raw long entry signals before order execution.",
            Value::object({{"title", "Trend Long Signal"},
                           {"location", "belowbar"},
                           {"color", "#FF22C55E"},
                           {"yOffset", 18.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 58}}));
  b.addNode("n_trend_short_marker", "chart.plotchar", {1360.0, 1180.0},
            "Shows raw short entry signals before order execution.",
            Value::object({{"title", "Trend Short Signal"},
                           {"location", "abovebar"},
                           {"color", "#FFEF4444"},
                           {"yOffset", -18.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 58}}));
  b.addNode("n_trend_table", "chart.tables", {1600.0, 980.0}, "Shows the key trend values in the chart corner.",
            Value::object({{"title", "Trend"},
                           {"placement", "topRight"},
                           {"itemCount", 3},
                           {"columnCount", 1},
                           {"labelPosition", "left"},
                           {"labelAlign", "start"},
                           {"valueAlign", "end"},
                           {"backgroundColor", "#D91F2937"},
                           {"borderColor", "#FF475569"},
                           {"textColor", "#FFFFFFFF"},
                           {"visible", true},
                           {"label1", "EMA21"},
                           {"label2", "EMA55"},
                           {"label3", "ADX"},
                           {"pane", "chart"},
                           {"zIndex", 72}}));

  b.connectEvent("n_trend_onbar", "out", "n_trend_symbol");
  b.connectData("n_trend_symbol", "symbol", "n_trend_ohlcv", "symbol");
  b.connectData("n_trend_symbol", "symbol", "n_trend_position", "symbol");
  b.connectData("n_trend_ohlcv", "close", "n_trend_ema_fast", "series");
  b.connectData("n_trend_ohlcv", "close", "n_trend_ema_slow", "series");
  b.connectData("n_trend_ohlcv", "series", "n_trend_adx", "series");
  b.connectData("n_trend_ohlcv", "high", "n_trend_adx", "high");
  b.connectData("n_trend_ohlcv", "low", "n_trend_adx", "low");
  b.connectData("n_trend_ohlcv", "close", "n_trend_adx", "close");
  b.connectData("n_trend_ohlcv", "close", "n_trend_close_value", "a");
  b.connectData("n_trend_ohlcv", "time", "n_trend_time_value", "a");
  b.connectData("n_trend_close_value", "value", "n_trend_long_reclaim", "a");
  b.connectData("n_trend_ema_fast", "value", "n_trend_long_reclaim", "b");
  b.connectData("n_trend_close_value", "value", "n_trend_short_reclaim", "a");
  b.connectData("n_trend_ema_fast", "value", "n_trend_short_reclaim", "b");
  b.connectData("n_trend_position", "isFlat", "n_trend_long_entry_cond", "a");
  b.connectData("n_trend_ema_fast", "value", "n_trend_long_entry_cond", "b");
  b.connectData("n_trend_ema_slow", "value", "n_trend_long_entry_cond", "c");
  b.connectData("n_trend_close_value", "value", "n_trend_long_entry_cond", "d");
  b.connectData("n_trend_long_reclaim", "result", "n_trend_long_entry_cond", "e");
  b.connectData("n_trend_time_value", "value", "n_trend_long_entry_cond", "f");
  b.connectData("n_trend_last_exit_time", "value", "n_trend_long_entry_cond", "g");
  b.connectData("n_trend_position", "isFlat", "n_trend_short_entry_cond", "a");
  b.connectData("n_trend_ema_fast", "value", "n_trend_short_entry_cond", "b");
  b.connectData("n_trend_ema_slow", "value", "n_trend_short_entry_cond", "c");
  b.connectData("n_trend_close_value", "value", "n_trend_short_entry_cond", "d");
  b.connectData("n_trend_short_reclaim", "result", "n_trend_short_entry_cond", "e");
  b.connectData("n_trend_time_value", "value", "n_trend_short_entry_cond", "f");
  b.connectData("n_trend_last_exit_time", "value", "n_trend_short_entry_cond", "g");
  b.connectData("n_trend_position", "qty", "n_trend_long_exit_cond", "a");
  b.connectData("n_trend_ema_fast", "value", "n_trend_long_exit_cond", "b");
  b.connectData("n_trend_ema_slow", "value", "n_trend_long_exit_cond", "c");
  b.connectData("n_trend_ohlcv", "time", "n_trend_long_exit_cond", "d");
  b.connectData("n_trend_position", "openTimeMs", "n_trend_long_exit_cond", "e");
  b.connectData("n_trend_ohlcv", "close", "n_trend_long_exit_cond", "f");
  b.connectData("n_trend_position", "qty", "n_trend_short_exit_cond", "a");
  b.connectData("n_trend_ema_fast", "value", "n_trend_short_exit_cond", "b");
  b.connectData("n_trend_ema_slow", "value", "n_trend_short_exit_cond", "c");
  b.connectData("n_trend_ohlcv", "time", "n_trend_short_exit_cond", "d");
  b.connectData("n_trend_position", "openTimeMs", "n_trend_short_exit_cond", "e");
  b.connectData("n_trend_ohlcv", "close", "n_trend_short_exit_cond", "f");
  b.connectData("n_trend_long_exit_cond", "result", "n_trend_exit_any", "a");
  b.connectData("n_trend_short_exit_cond", "result", "n_trend_exit_any", "b");
  b.connectData("n_trend_exit_any", "result", "n_trend_exit_time_select", "condition");
  b.connectData("n_trend_time_value", "value", "n_trend_exit_time_select", "trueValue");
  b.connectData("n_trend_last_exit_time", "value", "n_trend_exit_time_select", "falseValue");
  b.connectData("n_trend_exit_time_select", "result", "n_trend_set_last_exit_time", "value");
  b.connectEvent("n_trend_symbol", "eventOut", "n_trend_edge_long_entry");
  b.connectEvent("n_trend_symbol", "eventOut", "n_trend_edge_short_entry");
  b.connectEvent("n_trend_symbol", "eventOut", "n_trend_edge_long_exit");
  b.connectEvent("n_trend_symbol", "eventOut", "n_trend_edge_short_exit");
  b.connectData("n_trend_long_entry_cond", "result", "n_trend_edge_long_entry", "condition");
  b.connectData("n_trend_short_entry_cond", "result", "n_trend_edge_short_entry", "condition");
  b.connectData("n_trend_long_exit_cond", "result", "n_trend_edge_long_exit", "condition");
  b.connectData("n_trend_short_exit_cond", "result", "n_trend_edge_short_exit", "condition");
  b.connectEvent("n_trend_edge_long_entry", "eventOut", "n_trend_long_entry");
  b.connectEvent("n_trend_edge_short_entry", "eventOut", "n_trend_short_entry");
  b.connectEvent("n_trend_edge_long_exit", "eventOut", "n_trend_close_long");
  b.connectEvent("n_trend_edge_short_exit", "eventOut", "n_trend_close_short");
  b.connectData("n_trend_long_entry_cond", "result", "n_trend_long_entry", "when");
  b.connectData("n_trend_short_entry_cond", "result", "n_trend_short_entry", "when");
  b.connectData("n_trend_long_exit_cond", "result", "n_trend_close_long", "when");
  b.connectData("n_trend_short_exit_cond", "result", "n_trend_close_short", "when");
  b.connectData("n_trend_symbol", "symbol", "n_trend_long_entry", "symbol");
  b.connectData("n_trend_symbol", "symbol", "n_trend_short_entry", "symbol");
  b.connectData("n_trend_symbol", "symbol", "n_trend_close_long", "symbol");
  b.connectData("n_trend_symbol", "symbol", "n_trend_close_short", "symbol");
  b.connectData("n_trend_entry_risk", "intent", "n_trend_long_entry", "riskInputs");
  b.connectData("n_trend_entry_risk", "intent", "n_trend_short_entry", "riskInputs");
  b.connectData("n_trend_close_risk", "intent", "n_trend_close_long", "riskInputs");
  b.connectData("n_trend_close_risk", "intent", "n_trend_close_short", "riskInputs");
  b.connectData("n_trend_long_entry_plot", "plotRef", "n_trend_long_entry", "plot");
  b.connectData("n_trend_short_entry_plot", "plotRef", "n_trend_short_entry", "plot");
  b.connectData("n_trend_exit_plot", "plotRef", "n_trend_close_long", "plot");
  b.connectData("n_trend_exit_plot", "plotRef", "n_trend_close_short", "plot");
  b.connectData("n_trend_ema_fast", "value", "n_trend_plot_fast", "value");
  b.connectData("n_trend_ema_slow", "value", "n_trend_plot_slow", "value");
  b.connectData("n_trend_plot_fast", "plotRef", "n_trend_ema_fill", "plot1");
  b.connectData("n_trend_plot_slow", "plotRef", "n_trend_ema_fill", "plot2");
  b.connectData("n_trend_long_entry_cond", "result", "n_trend_long_marker", "series");
  b.connectData("n_trend_ohlcv", "close", "n_trend_long_marker", "value");
  b.connectData("n_trend_short_entry_cond", "result", "n_trend_short_marker", "series");
  b.connectData("n_trend_ohlcv", "close", "n_trend_short_marker", "value");
  b.connectEvent("n_trend_symbol", "eventOut", "n_trend_table");
  b.connectData("n_trend_ema_fast", "value", "n_trend_table", "value1");
  b.connectData("n_trend_ema_slow", "value", "n_trend_table", "value2");
  b.connectData("n_trend_adx", "value", "n_trend_table", "value3");
  // A plotchar draws only with a shape input: its own condition goes there
  // as well, so each marker is the default shape in the marker's colour.
  b.connectData("n_trend_long_entry_cond", "result", "n_trend_long_marker", "shape");
  b.connectData("n_trend_short_entry_cond", "result", "n_trend_short_marker", "shape");

  std::vector<BlueprintCanvasGroup> groups{
      {.id = "group_trend_market",
       .title = "Market Inputs",
       .color = "#56CCF2",
       .nodeIds = {"n_trend_onbar", "n_trend_symbol", "n_trend_ohlcv", "n_trend_position", "n_trend_ema_fast",
                   "n_trend_ema_slow", "n_trend_adx", "n_trend_close_value", "n_trend_time_value",
                   "n_trend_last_exit_time", "n_trend_long_reclaim", "n_trend_short_reclaim"}},
      {.id = "group_trend_logic",
       .title = "Trend Logic",
       .color = "#27AE60",
       .nodeIds = {"n_trend_long_entry_cond",  "n_trend_short_entry_cond",   "n_trend_long_exit_cond",
                   "n_trend_short_exit_cond",  "n_trend_edge_long_entry",    "n_trend_edge_short_entry",
                   "n_trend_edge_long_exit",   "n_trend_edge_short_exit",    "n_trend_exit_any",
                   "n_trend_exit_time_select", "n_trend_set_last_exit_time", "n_trend_long_entry_plot",
                   "n_trend_short_entry_plot", "n_trend_exit_plot",          "n_trend_entry_risk",
                   "n_trend_close_risk",       "n_trend_long_entry",         "n_trend_short_entry",
                   "n_trend_close_long",       "n_trend_close_short"}},
      {.id = "group_trend_chart",
       .title = "Chart Layers",
       .color = "#2F80ED",
       .nodeIds = {"n_trend_plot_fast", "n_trend_plot_slow", "n_trend_ema_fill", "n_trend_long_marker",
                   "n_trend_short_marker", "n_trend_table"}},
  };

  Value metadata = defaultMetadata(QStringLiteral("tpl_simple_trend_trading"));
  detail::setTemplateMetadata(
      metadata,
      {.templateId = "tpl_simple_trend_trading",
       .description =
           "A simple trend-following blueprint using EMA21/EMA55 direction, two-way trend entries, configurable order parameters, 8-hour minimum holding reversal exits, 4-hour post-exit re-entry cooldown, chart plots, trend-band fill, signal markers, and order markers.",
       .parameters = parameters,
       .canvasGroups = std::move(groups),
       .unsupportedFeatures = {
           "This template is designed for demonstration and education, not optimized live trading.",
           "It demonstrates basic long/short trend switching and does not include pyramiding, stop loss, take profit, or advanced position sizing."}});
  return detail::templateDocument(buildMs, QStringLiteral("趋势交易"), b, std::move(metadata));
}

}  // namespace kw
