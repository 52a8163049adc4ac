// "tpl_range_oscillation_trading": mean reversion at the Bollinger bands
// while ADX shows a sideways market and RSI confirms, closed at the middle
// band, on RSI normalising, on an ADX spike or beyond an ATR invalidation level.

#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "blueprint_core/services/templates/template_graph_builder.h"

namespace kw {

BlueprintDocumentPtr BlueprintTemplateLibrary::buildRangeOscillationTradingTemplate() {
  const qint64 buildMs = nextBuildTimeMs();
  detail::TemplateGraphBuilder b;

  b.addNode("n_range_onbar", "event.on_bar_close", {80.0, 300.0},
            "Runs the range strategy once on every 15m bar close.", Value::object({{"timeframe", "15m"}}));
  b.addNode("n_range_symbol", "market.symbol_selector", {320.0, 300.0},
            "Outputs the active runtime symbol from the mount, backtest, or debug window.");
  b.addNode("n_range_ohlcv", "market.get_ohlcv", {560.0, 120.0},
            "Loads recent candles for Bollinger Bands, RSI, ADX, ATR, and chart layers.",
            Value::object({{"limit", 260}, {"timeframe", "runtime"}}));
  b.addNode("n_range_position", "market.position_state", {560.0, 420.0},
            "Reads current position so the demo holds only one range lane at a time.");
  b.addNode("n_range_bb", "indicator.bb", {820.0, 80.0}, "Bollinger Bands define the active range envelope.",
            Value::object({{"period", 20}}));
  b.addNode("n_range_rsi", "indicator.rsi", {820.0, 240.0}, "RSI confirms overbought and oversold range entries.",
            Value::object({{"period", 14}}));
  b.addNode("n_range_adx", "indicator.adx", {820.0, 400.0}, "ADX filters out strong trend regimes.",
            Value::object({{"period", 14}}));
  b.addNode("n_range_atr", "indicator.atr", {820.0, 560.0}, "ATR creates simple invalidation levels outside the range.",
            Value::object({{"period", 14}}));
  b.addNode(
      "n_range_long_stop", "math.expression", {1080.0, 220.0}, "Long invalidation level = lower band - 0.8 ATR.",
      Value::object({{"expression", "a - b * 0.8"}, {"variableCount", 2}, {"aliasA", "lower"}, {"aliasB", "atr"}}));
  b.addNode(
      "n_range_short_stop", "math.expression", {1080.0, 420.0}, "Short invalidation level = upper band + 0.8 ATR.",
      Value::object({{"expression", "a + b * 0.8"}, {"variableCount", 2}, {"aliasA", "upper"}, {"aliasB", "atr"}}));
  b.addNode("n_range_width_bps", "math.expression", {1080.0, 620.0},
            "Band width in basis points, shown in the chart table.",
            Value::object({{"expression", "((a - b) / c) * 10000"},
                           {"variableCount", 3},
                           {"aliasA", "upper"},
                           {"aliasB", "lower"},
                           {"aliasC", "middle"}}));
  b.addNode("n_range_regime_cond", "bool.expression", {1340.0, 80.0},
            "Range regime: ADX is not too strong and the Bollinger envelope is valid.",
            Value::object({{"expression", "a < 60 and b > c and c > 0"},
                           {"variableCount", 3},
                           {"aliasA", "adx"},
                           {"aliasB", "upper"},
                           {"aliasC", "lower"}}));
  b.addNode("n_range_long_entry_cond", "bool.expression", {1340.0, 240.0},
            "Long mean-reversion entry: flat, range regime, close at the lower band, RSI oversold.",
            Value::object({{"expression", "a and b and c <= d and e <= 42"},
                           {"variableCount", 5},
                           {"aliasA", "flat"},
                           {"aliasB", "range"},
                           {"aliasC", "close"},
                           {"aliasD", "lower"},
                           {"aliasE", "rsi"}}));
  b.addNode("n_range_short_entry_cond", "bool.expression", {1340.0, 400.0},
            "Short mean-reversion entry: flat, range regime, close at the upper band, RSI overbought.",
            Value::object({{"expression", "a and b and c >= d and e >= 58"},
                           {"variableCount", 5},
                           {"aliasA", "flat"},
                           {"aliasB", "range"},
                           {"aliasC", "close"},
                           {"aliasD", "upper"},
                           {"aliasE", "rsi"}}));
  b.addNode("n_range_long_exit_cond", "bool.expression", {1340.0, 560.0},
            "Long exit: return to the middle band, RSI normalizes, ADX spikes, or stop level breaks.",
            Value::object({{"expression", "a > 0 and (b >= c or b <= d or e >= 52 or f >= 62)"},
                           {"variableCount", 6},
                           {"aliasA", "qty"},
                           {"aliasB", "close"},
                           {"aliasC", "middle"},
                           {"aliasD", "longStop"},
                           {"aliasE", "rsi"},
                           {"aliasF", "adx"}}));
  b.addNode("n_range_short_exit_cond", "bool.expression", {1340.0, 720.0},
            "Short exit: return to the middle band, RSI normalizes, ADX spikes, or stop level breaks.",
            Value::object({{"expression", "a < 0 and (b <= c or b >= d or e <= 48 or f >= 62)"},
                           {"variableCount", 6},
                           {"aliasA", "qty"},
                           {"aliasB", "close"},
                           {"aliasC", "middle"},
                           {"aliasD", "shortStop"},
                           {"aliasE", "rsi"},
                           {"aliasF", "adx"}}));
  b.addNode("n_range_edge_long_entry", "logic.edge_trigger", {1600.0, 240.0},
            "Triggers only when the long range-entry condition first turns true.");
  b.addNode("n_range_edge_short_entry", "logic.edge_trigger", {1600.0, 400.0},
            "Triggers only when the short range-entry condition first turns true.");
  b.addNode("n_range_edge_long_exit", "logic.edge_trigger", {1600.0, 560.0},
            "Triggers only when the long exit condition first turns true.");
  b.addNode("n_range_edge_short_exit", "logic.edge_trigger", {1600.0, 720.0},
            "Triggers only when the short exit condition first turns true.");
  b.addNode("n_range_long_entry_plot", "chart.entry_plot", {1840.0, 80.0},
            "Order marker style used after a long range entry fill.",
            Value::object({{"shape", "arrow_right_sharp"},
                           {"size", 11.0},
                           {"textSize", 11.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 74}}));
  b.addNode("n_range_short_entry_plot", "chart.entry_plot", {1840.0, 240.0},
            "Order marker style used after a short range entry fill.",
            Value::object({{"shape", "arrow_left_sharp"},
                           {"size", 11.0},
                           {"textSize", 11.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 74}}));
  b.addNode("n_range_exit_plot", "chart.exit_plot", {1840.0, 620.0}, "Order marker style used after a range exit fill.",
            Value::object({{"shape", "circle_sharp"},
                           {"size", 11.0},
                           {"textSize", 11.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 74}}));
  b.addNode("n_range_entry_risk", "risk.order_validation", {2080.0, 80.0},
            "Minimum order validation for both range entry paths.", Value::object({{"minQty", 1e-7}}));
  b.addNode("n_range_close_risk", "risk.order_validation", {2080.0, 760.0},
            "Minimum order validation for both range exit paths.", Value::object({{"minQty", 1e-7}}));
  b.addNode("n_range_long_entry", "strategy.entry", {2080.0, 240.0},
            "Opens a small long when price fades into the lower range band.",
            Value::object({{"enabled", true},
                           {"entryId", "Range Long"},
                           {"direction", "long"},
                           {"orderType", "market"},
                           {"qtyMode", "fixed"},
                           {"qty", 200.0},
                           {"limitOffsetPct", 0.0},
                           {"comment", "Range Long"}}));
  b.addNode("n_range_short_entry", "strategy.entry", {2080.0, 400.0},
            "Opens a small short when price fades into the upper range band.",
            Value::object({{"enabled", true},
                           {"entryId", "Range Short"},
                           {"direction", "short"},
                           {"orderType", "market"},
                           {"qtyMode", "fixed"},
                           {"qty", 200.0},
                           {"limitOffsetPct", 0.0},
                           {"comment", "Range Short"}}));
  b.addNode("n_range_close_long", "strategy.close", {2080.0, 560.0},
            "Closes the long position when mean reversion or invalidation occurs.",
            Value::object({{"enabled", true},
                           {"entryId", "Range Long"},
                           {"orderType", "market"},
                           {"qtyMode", "all"},
                           {"qty", 100.0},
                           {"limitOffsetPct", 0.0},
                           {"comment", "Range Exit"}}));
  b.addNode("n_range_close_short", "strategy.close", {2080.0, 700.0},
            "Closes the short position when mean reversion or invalidation occurs.",
            Value::object({{"enabled", true},
                           {"entryId", "Range Short"},
                           {"orderType", "market"},
                           {"qtyMode", "all"},
                           {"qty", 100.0},
                           {"limitOffsetPct", 0.0},
                           {"comment", "Range Exit"}}));
  b.addNode("n_range_plot_upper", "chart.plots", {1080.0, 920.0}, "Plots the upper Bollinger range band.",
            Value::object({{"style", "line"},
                           {"color", "#FFEF4444"},
                           {"lineWidth", 1.2},
                           {"trackPrice", false},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 28}}));
  b.addNode("n_range_plot_middle", "chart.plots", {1080.0, 1060.0}, "Plots the Bollinger middle mean-reversion target.",
            Value::object({{"style", "line"},
                           {"color", "#FF94A3B8"},
                           {"lineWidth", 1.0},
                           {"trackPrice", false},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 27}}));
  b.addNode("n_range_plot_lower", "chart.plots", {1080.0, 1200.0}, "Plots the lower Bollinger range band.",
            Value::object({{"style", "line"},
                           {"color", "#FF22C55E"},
                           {"lineWidth", 1.2},
                           {"trackPrice", false},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 28}}));
  b.addNode("n_range_plot_rsi", "chart.plots", {1080.0, 1360.0},
            "Optional RSI line for an indicator pane; hidden by default so the main candle pane keeps full height.",
            Value::object({{"style", "line"},
                           {"color", "#FFF59E0B"},
                           {"lineWidth", 1.1},
                           {"histBase", 50.0},
                           {"pane", "indicator:0"},
                           {"visible", false},
                           {"layer", "overlay"},
                           {"zIndex", 24}}));
  b.addNode("n_range_plot_adx", "chart.plots", {1080.0, 1500.0},
            "Optional ADX line for the same indicator pane as RSI; hidden by default to avoid compressing candles.",
            Value::object({{"style", "line"},
                           {"color", "#FF38BDF8"},
                           {"lineWidth", 1.1},
                           {"histBase", 0.0},
                           {"pane", "indicator:0"},
                           {"visible", false},
                           {"layer", "overlay"},
                           {"zIndex", 24}}));
  b.addNode("n_range_fill_band", "chart.fill", {1340.0, 960.0},
            "Fills the active range envelope between the upper and lower bands.",
            Value::object({{"color", "#1438BDF8"},
                           {"showLast", 0},
                           {"fillGaps", true},
                           {"pane", "main"},
                           {"layer", "underlay"},
                           {"zIndex", 18}}));
  b.addNode("n_range_background", "chart.background", {1340.0, 1120.0},
            "Adds a subtle background region to emphasize sideways range mode.",
            Value::object({{"color", "#0A38BDF8"},
                           {"rangeMode", "bars"},
                           {"startBarsAgo", 160},
                           {"endBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "background"},
                           {"zIndex", 1}}));
  b.addNode("n_range_level_upper", "chart.levels", {1340.0, 1280.0}, "Upper fade level.",
            Value::object({{"color", "#FFEF4444"},
                           {"lineWidth", 1.0},
                           {"strokeStyle", "dashed"},
                           {"label", "Fade High"},
                           {"rangeMode", "bars"},
                           {"startBarsAgo", 160},
                           {"endBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 34}}));
  b.addNode("n_range_level_middle", "chart.levels", {1340.0, 1420.0}, "Mean-reversion target level.",
            Value::object({{"color", "#FFCBD5E1"},
                           {"lineWidth", 1.0},
                           {"strokeStyle", "dotted"},
                           {"label", "Mean"},
                           {"rangeMode", "bars"},
                           {"startBarsAgo", 160},
                           {"endBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 33}}));
  b.addNode("n_range_level_lower", "chart.levels", {1340.0, 1560.0}, "Lower fade level.",
            Value::object({{"color", "#FF22C55E"},
                           {"lineWidth", 1.0},
                           {"strokeStyle", "dashed"},
                           {"label", "Fade Low"},
                           {"rangeMode", "bars"},
                           {"startBarsAgo", 160},
                           {"endBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 34}}));
  b.addNode("n_range_level_long_stop", "chart.levels", {1600.0, 980.0}, "Long invalidation guide line.",
            Value::object({{"color", "#FFFB7185"},
                           {"lineWidth", 0.9},
                           {"strokeStyle", "dotted"},
                           {"label", "Long Stop"},
                           {"rangeMode", "bars"},
                           {"startBarsAgo", 120},
                           {"endBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 31}}));
  b.addNode("n_range_level_short_stop", "chart.levels", {1600.0, 1120.0}, "Short invalidation guide line.",
            Value::object({{"color", "#FFF97316"},
                           {"lineWidth", 0.9},
                           {"strokeStyle", "dotted"},
                           {"label", "Short Stop"},
                           {"rangeMode", "bars"},
                           {"startBarsAgo", 120},
                           {"endBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 31}}));
  b.addNode("n_range_zone_box", "chart.box", {1600.0, 1280.0}, "Shows the current range zone as a translucent box.",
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
  b.addNode("n_range_long_marker", "chart.plotchar", {1600.0, 1440.0}, "Raw long range signal marker.",
            Value::object({{"title", "Range Long Signal"},
                           {"location", "absolute"},
                           {"color", "#FF22C55E"},
                           {"yOffset", 18.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 58}}));
  b.addNode("n_range_short_marker", "chart.plotchar", {1600.0, 1580.0}, "Raw short range signal marker.",
            Value::object({{"title", "Range Short Signal"},
                           {"location", "absolute"},
                           {"color", "#FFEF4444"},
                           {"yOffset", -18.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 58}}));
  b.addNode("n_range_exit_marker", "chart.plotchar", {1600.0, 1720.0}, "Raw range exit signal marker.",
            Value::object({{"title", "Range Exit Signal"},
                           {"location", "absolute"},
                           {"color", "#FF38BDF8"},
                           {"yOffset", 0.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 59}}));
  b.addNode("n_range_long_shape", "chart.shapes", {1840.0, 1000.0}, "A larger visual hint for lower-band fade setups.",
            Value::object({{"shape", "vertical_align_bottom_sharp"},
                           {"title", "Fade Low"},
                           {"location", "absolute"},
                           {"color", "#FF22C55E"},
                           {"size", 12.0},
                           {"textColor", "#FFFFFFFF"},
                           {"textSize", 11.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 62}}));
  b.addNode("n_range_short_shape", "chart.shapes", {1840.0, 1160.0}, "A larger visual hint for upper-band fade setups.",
            Value::object({{"shape", "vertical_align_top_sharp"},
                           {"title", "Fade High"},
                           {"location", "absolute"},
                           {"color", "#FFEF4444"},
                           {"size", 12.0},
                           {"textColor", "#FFFFFFFF"},
                           {"textSize", 11.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 62}}));
  b.addNode("n_range_long_bar_color", "chart.bar_color", {1840.0, 1320.0},
            "Colors the signal bar when the long fade setup triggers.",
            Value::object({{"colorMode", "single"},
                           {"bodyColor", "#FF16A34A"},
                           {"wickColor", "#FF16A34A"},
                           {"borderColor", "#FF16A34A"},
                           {"pane", "main"},
                           {"zIndex", 45}}));
  b.addNode("n_range_short_bar_color", "chart.bar_color", {1840.0, 1460.0},
            "Colors the signal bar when the short fade setup triggers.",
            Value::object({{"colorMode", "single"},
                           {"bodyColor", "#FFDC2626"},
                           {"wickColor", "#FFDC2626"},
                           {"borderColor", "#FFDC2626"},
                           {"pane", "main"},
                           {"zIndex", 46}}));
  b.addNode("n_range_mean_text", "chart.text", {1840.0, 1600.0},
            "Optional mean target label; hidden by default because chart.text marks every bar.",
            Value::object({{"color", "#FFE2E8F0"},
                           {"textFallback", "Mean"},
                           {"size", 11.0},
                           {"barsAgo", 0},
                           {"pane", "main"},
                           {"visible", false},
                           {"layer", "annotation"},
                           {"zIndex", 54}}));
  b.addNode("n_range_table", "chart.tables", {1840.0, 1740.0},
            "Shows range boundaries and filters in the chart corner.",
            Value::object({{"title", "Range"},
                           {"placement", "topRight"},
                           {"itemCount", 5},
                           {"columnCount", 1},
                           {"labelPosition", "left"},
                           {"labelAlign", "start"},
                           {"valueAlign", "end"},
                           {"backgroundColor", "#D91F2937"},
                           {"borderColor", "#FF475569"},
                           {"textColor", "#FFFFFFFF"},
                           {"label1", "Lower"},
                           {"label2", "Middle"},
                           {"label3", "Upper"},
                           {"label4", "RSI"},
                           {"label5", "ADX"},
                           {"pane", "chart"},
                           {"zIndex", 74}}));

  b.connectEvent("n_range_onbar", "out", "n_range_symbol");
  b.connectData("n_range_symbol", "symbol", "n_range_ohlcv", "symbol");
  b.connectData("n_range_symbol", "symbol", "n_range_position", "symbol");
  b.connectData("n_range_ohlcv", "series", "n_range_bb", "series");
  b.connectData("n_range_ohlcv", "close", "n_range_rsi", "series");
  b.connectData("n_range_ohlcv", "series", "n_range_adx", "series");
  b.connectData("n_range_ohlcv", "high", "n_range_adx", "high");
  b.connectData("n_range_ohlcv", "low", "n_range_adx", "low");
  b.connectData("n_range_ohlcv", "close", "n_range_adx", "close");
  b.connectData("n_range_ohlcv", "series", "n_range_atr", "series");
  b.connectData("n_range_ohlcv", "high", "n_range_atr", "high");
  b.connectData("n_range_ohlcv", "low", "n_range_atr", "low");
  b.connectData("n_range_ohlcv", "close", "n_range_atr", "close");
  b.connectData("n_range_bb", "lower", "n_range_long_stop", "a");
  b.connectData("n_range_atr", "value", "n_range_long_stop", "b");
  b.connectData("n_range_bb", "upper", "n_range_short_stop", "a");
  b.connectData("n_range_atr", "value", "n_range_short_stop", "b");
  b.connectData("n_range_bb", "upper", "n_range_width_bps", "a");
  b.connectData("n_range_bb", "lower", "n_range_width_bps", "b");
  b.connectData("n_range_bb", "middle", "n_range_width_bps", "c");
  b.connectData("n_range_adx", "value", "n_range_regime_cond", "a");
  b.connectData("n_range_bb", "upper", "n_range_regime_cond", "b");
  b.connectData("n_range_bb", "lower", "n_range_regime_cond", "c");
  b.connectData("n_range_position", "isFlat", "n_range_long_entry_cond", "a");
  b.connectData("n_range_regime_cond", "result", "n_range_long_entry_cond", "b");
  b.connectData("n_range_ohlcv", "close", "n_range_long_entry_cond", "c");
  b.connectData("n_range_bb", "lower", "n_range_long_entry_cond", "d");
  b.connectData("n_range_rsi", "value", "n_range_long_entry_cond", "e");
  b.connectData("n_range_position", "isFlat", "n_range_short_entry_cond", "a");
  b.connectData("n_range_regime_cond", "result", "n_range_short_entry_cond", "b");
  b.connectData("n_range_ohlcv", "close", "n_range_short_entry_cond", "c");
  b.connectData("n_range_bb", "upper", "n_range_short_entry_cond", "d");
  b.connectData("n_range_rsi", "value", "n_range_short_entry_cond", "e");
  b.connectData("n_range_position", "qty", "n_range_long_exit_cond", "a");
  b.connectData("n_range_ohlcv", "close", "n_range_long_exit_cond", "b");
  b.connectData("n_range_bb", "middle", "n_range_long_exit_cond", "c");
  b.connectData("n_range_long_stop", "value", "n_range_long_exit_cond", "d");
  b.connectData("n_range_rsi", "value", "n_range_long_exit_cond", "e");
  b.connectData("n_range_adx", "value", "n_range_long_exit_cond", "f");
  b.connectData("n_range_position", "qty", "n_range_short_exit_cond", "a");
  b.connectData("n_range_ohlcv", "close", "n_range_short_exit_cond", "b");
  b.connectData("n_range_bb", "middle", "n_range_short_exit_cond", "c");
  b.connectData("n_range_short_stop", "value", "n_range_short_exit_cond", "d");
  b.connectData("n_range_rsi", "value", "n_range_short_exit_cond", "e");
  b.connectData("n_range_adx", "value", "n_range_short_exit_cond", "f");
  b.connectEvent("n_range_symbol", "eventOut", "n_range_edge_long_entry");
  b.connectEvent("n_range_symbol", "eventOut", "n_range_edge_short_entry");
  b.connectEvent("n_range_symbol", "eventOut", "n_range_edge_long_exit");
  b.connectEvent("n_range_symbol", "eventOut", "n_range_edge_short_exit");
  b.connectData("n_range_long_entry_cond", "result", "n_range_edge_long_entry", "condition");
  b.connectData("n_range_short_entry_cond", "result", "n_range_edge_short_entry", "condition");
  b.connectData("n_range_long_exit_cond", "result", "n_range_edge_long_exit", "condition");
  b.connectData("n_range_short_exit_cond", "result", "n_range_edge_short_exit", "condition");
  b.connectEvent("n_range_edge_long_entry", "eventOut", "n_range_long_entry");
  b.connectEvent("n_range_edge_short_entry", "eventOut", "n_range_short_entry");
  b.connectEvent("n_range_edge_long_exit", "eventOut", "n_range_close_long");
  b.connectEvent("n_range_edge_short_exit", "eventOut", "n_range_close_short");
  b.connectData("n_range_long_entry_cond", "result", "n_range_long_entry", "when");
  b.connectData("n_range_short_entry_cond", "result", "n_range_short_entry", "when");
  b.connectData("n_range_long_exit_cond", "result", "n_range_close_long", "when");
  b.connectData("n_range_short_exit_cond", "result", "n_range_close_short", "when");
  b.connectData("n_range_symbol", "symbol", "n_range_long_entry", "symbol");
  b.connectData("n_range_symbol", "symbol", "n_range_short_entry", "symbol");
  b.connectData("n_range_symbol", "symbol", "n_range_close_long", "symbol");
  b.connectData("n_range_symbol", "symbol", "n_range_close_short", "symbol");
  b.connectData("n_range_entry_risk", "intent", "n_range_long_entry", "riskInputs");
  b.connectData("n_range_entry_risk", "intent", "n_range_short_entry", "riskInputs");
  b.connectData("n_range_close_risk", "intent", "n_range_close_long", "riskInputs");
  b.connectData("n_range_close_risk", "intent", "n_range_close_short", "riskInputs");
  b.connectData("n_range_long_entry_plot", "plotRef", "n_range_long_entry", "plot");
  b.connectData("n_range_short_entry_plot", "plotRef", "n_range_short_entry", "plot");
  b.connectData("n_range_exit_plot", "plotRef", "n_range_close_long", "plot");
  b.connectData("n_range_exit_plot", "plotRef", "n_range_close_short", "plot");
  b.connectData("n_range_bb", "upper", "n_range_plot_upper", "value");
  b.connectData("n_range_bb", "middle", "n_range_plot_middle", "value");
  b.connectData("n_range_bb", "lower", "n_range_plot_lower", "value");
  b.connectData("n_range_rsi", "value", "n_range_plot_rsi", "value");
  b.connectData("n_range_adx", "value", "n_range_plot_adx", "value");
  b.connectData("n_range_plot_upper", "plotRef", "n_range_fill_band", "plot1");
  b.connectData("n_range_plot_lower", "plotRef", "n_range_fill_band", "plot2");
  b.connectEvent("n_range_symbol", "eventOut", "n_range_background");
  b.connectData("n_range_bb", "lower", "n_range_background", "startValue");
  b.connectData("n_range_bb", "upper", "n_range_background", "endValue");
  b.connectData("n_range_bb", "upper", "n_range_level_upper", "value");
  b.connectData("n_range_bb", "middle", "n_range_level_middle", "value");
  b.connectData("n_range_bb", "lower", "n_range_level_lower", "value");
  b.connectData("n_range_long_stop", "value", "n_range_level_long_stop", "value");
  b.connectData("n_range_short_stop", "value", "n_range_level_short_stop", "value");
  b.connectData("n_range_bb", "upper", "n_range_zone_box", "top");
  b.connectData("n_range_bb", "lower", "n_range_zone_box", "bottom");
  b.connectData("n_range_long_entry_cond", "result", "n_range_long_marker", "series");
  b.connectData("n_range_bb", "lower", "n_range_long_marker", "value");
  b.connectData("n_range_short_entry_cond", "result", "n_range_short_marker", "series");
  b.connectData("n_range_bb", "upper", "n_range_short_marker", "value");
  b.connectData("n_range_long_exit_cond", "result", "n_range_exit_marker", "series");
  b.connectData("n_range_bb", "middle", "n_range_exit_marker", "value");
  b.connectData("n_range_long_entry_cond", "result", "n_range_long_shape", "series");
  b.connectData("n_range_bb", "lower", "n_range_long_shape", "value");
  b.connectData("n_range_short_entry_cond", "result", "n_range_short_shape", "series");
  b.connectData("n_range_bb", "upper", "n_range_short_shape", "value");
  b.connectEvent("n_range_edge_long_entry", "eventOut", "n_range_long_bar_color");
  b.connectEvent("n_range_edge_short_entry", "eventOut", "n_range_short_bar_color");
  b.connectData("n_range_bb", "middle", "n_range_mean_text", "value");
  b.connectEvent("n_range_symbol", "eventOut", "n_range_table");
  b.connectData("n_range_bb", "lower", "n_range_table", "value1");
  b.connectData("n_range_bb", "middle", "n_range_table", "value2");
  b.connectData("n_range_bb", "upper", "n_range_table", "value3");
  b.connectData("n_range_rsi", "value", "n_range_table", "value4");
  b.connectData("n_range_adx", "value", "n_range_table", "value5");
  // A plotchar draws only with a shape input: its own condition goes there
  // as well, so each marker is the default shape in the marker's colour.
  b.connectData("n_range_long_entry_cond", "result", "n_range_long_marker", "shape");
  b.connectData("n_range_short_entry_cond", "result", "n_range_short_marker", "shape");
  b.connectData("n_range_long_exit_cond", "result", "n_range_exit_marker", "shape");

  std::vector<BlueprintCanvasGroup> groups{
      {.id = "group_range_market",
       .title = "Market Inputs",
       .color = "#56CCF2",
       .nodeIds = {"n_range_onbar", "n_range_symbol", "n_range_ohlcv", "n_range_position", "n_range_bb", "n_range_rsi",
                   "n_range_adx", "n_range_atr"}},
      {.id = "group_range_logic",
       .title = "Range Logic",
       .color = "#F2994A",
       .nodeIds = {"n_range_long_stop",        "n_range_short_stop",       "n_range_width_bps",
                   "n_range_regime_cond",      "n_range_long_entry_cond",  "n_range_short_entry_cond",
                   "n_range_long_exit_cond",   "n_range_short_exit_cond",  "n_range_edge_long_entry",
                   "n_range_edge_short_entry", "n_range_edge_long_exit",   "n_range_edge_short_exit",
                   "n_range_long_entry_plot",  "n_range_short_entry_plot", "n_range_exit_plot",
                   "n_range_entry_risk",       "n_range_close_risk",       "n_range_long_entry",
                   "n_range_short_entry",      "n_range_close_long",       "n_range_close_short"}},
      {.id = "group_range_chart",
       .title = "Chart Layers",
       .color = "#2F80ED",
       .nodeIds = {"n_range_plot_upper",   "n_range_plot_middle", "n_range_plot_lower",      "n_range_plot_rsi",
                   "n_range_plot_adx",     "n_range_fill_band",   "n_range_background",      "n_range_level_upper",
                   "n_range_level_middle", "n_range_level_lower", "n_range_level_long_stop", "n_range_level_short_stop",
                   "n_range_zone_box",     "n_range_long_marker", "n_range_short_marker",    "n_range_exit_marker",
                   "n_range_long_shape",   "n_range_short_shape", "n_range_long_bar_color",  "n_range_short_bar_color",
                   "n_range_mean_text",    "n_range_table"}},
  };

  Value metadata = defaultMetadata(QStringLiteral("tpl_range_oscillation_trading"));
  detail::setTemplateMetadata(
      metadata,
      {.templateId = "tpl_range_oscillation_trading",
       .description =
           "A demo range-trading blueprint using Bollinger Bands, RSI, and ADX for mean-reversion entries, middle-band exits, invalidation levels, and rich chart visualization.",
       .canvasGroups = std::move(groups),
       .unsupportedFeatures = {
           "This range blueprint is for chart and node-structure demonstration, not optimized live trading.",
           "It uses simple Bollinger/RSI/ADX filters and does not include volatility regime switching, staged exits, exchange-native stops, or portfolio exposure guards.",
           "Mean-reversion systems can fail during trend expansion; add hard risk controls before any live use."}});
  return detail::templateDocument(buildMs, QStringLiteral("震荡策略"), b, std::move(metadata));
}

}  // namespace kw
