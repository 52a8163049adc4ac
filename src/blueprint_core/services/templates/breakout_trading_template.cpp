// "tpl_breakout_trading": Donchian channel breakouts on 15m bar closes,
// filtered by EMA55 direction and ADX, closed at ATR stop and target levels
// around the average entry or when the close falls back across the EMA.

#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "blueprint_core/services/templates/template_graph_builder.h"

namespace kw {

BlueprintDocumentPtr BlueprintTemplateLibrary::buildBreakoutTradingTemplate() {
  const qint64 buildMs = nextBuildTimeMs();
  detail::TemplateGraphBuilder b;

  b.addNode("n_break_onbar", "event.on_bar_close", {80.0, 300.0},
            "Runs the breakout strategy once on every 15m bar close.", Value::object({{"timeframe", "15m"}}));
  b.addNode("n_break_symbol", "market.symbol_selector", {320.0, 300.0},
            "Outputs the active runtime symbol from the mount, backtest, or debug window.");
  b.addNode("n_break_ohlcv", "market.get_ohlcv", {560.0, 120.0},
            "Loads recent candles for Donchian Channel, EMA, ATR, ADX, and chart layers.",
            Value::object({{"limit", 260}, {"timeframe", "runtime"}}));
  b.addNode("n_break_position", "market.position_state", {560.0, 420.0},
            "Reads the current position so the demo holds only one breakout lane.");
  b.addNode("n_break_donchian", "indicator.donchian", {820.0, 80.0}, "Donchian Channel defines the breakout boundary.",
            Value::object({{"period", 20}}));
  b.addNode("n_break_ema", "indicator.ema", {820.0, 240.0}, "EMA55 acts as a simple directional filter.",
            Value::object({{"period", 55}}));
  b.addNode("n_break_atr", "indicator.atr", {820.0, 400.0},
            "ATR builds the stop and target levels after a breakout entry.", Value::object({{"period", 14}}));
  b.addNode("n_break_adx", "indicator.adx", {820.0, 560.0}, "ADX filters for trend expansion.",
            Value::object({{"period", 14}}));
  b.addNode("n_break_long_stop", "math.expression", {1080.0, 180.0}, "Long stop = average entry - 1.8 ATR.",
            Value::object(
                {{"expression", "a - b * 1.8"}, {"variableCount", 2}, {"aliasA", "entryPrice"}, {"aliasB", "atr"}}));
  b.addNode("n_break_long_target", "math.expression", {1080.0, 320.0}, "Long target = average entry + 2.6 ATR.",
            Value::object(
                {{"expression", "a + b * 2.6"}, {"variableCount", 2}, {"aliasA", "entryPrice"}, {"aliasB", "atr"}}));
  b.addNode("n_break_short_stop", "math.expression", {1080.0, 460.0}, "Short stop = average entry + 1.8 ATR.",
            Value::object(
                {{"expression", "a + b * 1.8"}, {"variableCount", 2}, {"aliasA", "entryPrice"}, {"aliasB", "atr"}}));
  b.addNode("n_break_short_target", "math.expression", {1080.0, 600.0}, "Short target = average entry - 2.6 ATR.",
            Value::object(
                {{"expression", "a - b * 2.6"}, {"variableCount", 2}, {"aliasA", "entryPrice"}, {"aliasB", "atr"}}));
  b.addNode("n_break_channel_width_bps", "math.expression", {1080.0, 760.0},
            "Channel width in basis points for table output.",
            Value::object({{"expression", "((a - b) / c) * 10000"},
                           {"variableCount", 3},
                           {"aliasA", "upper"},
                           {"aliasB", "lower"},
                           {"aliasC", "middle"}}));
  b.addNode("n_break_trend_filter", "bool.expression", {1340.0, 80.0},
            "Trend expansion filter: ADX is positive and the channel is valid.",
            Value::object({{"expression", "a >= 12 and b > c and c > 0"},
                           {"variableCount", 3},
                           {"aliasA", "adx"},
                           {"aliasB", "upper"},
                           {"aliasC", "lower"}}));
  b.addNode("n_break_long_entry_cond", "bool.expression", {1340.0, 240.0},
            "Long breakout entry: flat, trend filter, close breaks the upper channel, and price is above EMA.",
            Value::object({{"expression", "a and b and c >= d and c > e"},
                           {"variableCount", 5},
                           {"aliasA", "flat"},
                           {"aliasB", "trend"},
                           {"aliasC", "close"},
                           {"aliasD", "upper"},
                           {"aliasE", "ema"}}));
  b.addNode("n_break_short_entry_cond", "bool.expression", {1340.0, 400.0},
            "Short breakout entry: flat, trend filter, close breaks the lower channel, and price is below EMA.",
            Value::object({{"expression", "a and b and c <= d and c < e"},
                           {"variableCount", 5},
                           {"aliasA", "flat"},
                           {"aliasB", "trend"},
                           {"aliasC", "close"},
                           {"aliasD", "lower"},
                           {"aliasE", "ema"}}));
  b.addNode("n_break_long_exit_cond", "bool.expression", {1340.0, 560.0},
            "Long exit: ATR target, ATR stop, or close back below EMA.",
            Value::object({{"expression", "a > 0 and (b >= c or b <= d or b < e)"},
                           {"variableCount", 5},
                           {"aliasA", "qty"},
                           {"aliasB", "close"},
                           {"aliasC", "target"},
                           {"aliasD", "stop"},
                           {"aliasE", "ema"}}));
  b.addNode("n_break_short_exit_cond", "bool.expression", {1340.0, 720.0},
            "Short exit: ATR target, ATR stop, or close back above EMA.",
            Value::object({{"expression", "a < 0 and (b <= c or b >= d or b > e)"},
                           {"variableCount", 5},
                           {"aliasA", "qty"},
                           {"aliasB", "close"},
                           {"aliasC", "target"},
                           {"aliasD", "stop"},
                           {"aliasE", "ema"}}));
  b.addNode("n_break_edge_long_entry", "logic.edge_trigger", {1600.0, 240.0},
            "Triggers only when the long breakout condition first turns true.");
  b.addNode("n_break_edge_short_entry", "logic.edge_trigger", {1600.0, 400.0},
            "Triggers only when the short breakout condition first turns true.");
  b.addNode("n_break_edge_long_exit", "logic.edge_trigger", {1600.0, 560.0},
            "Triggers only when the long exit condition first turns true.");
  b.addNode("n_break_edge_short_exit", "logic.edge_trigger", {1600.0, 720.0},
            "Triggers only when the short exit condition first turns true.");
  b.addNode("n_break_long_entry_plot", "chart.entry_plot", {1840.0, 80.0},
            "Order marker style used after a long breakout fill.",
            Value::object({{"shape", "north_sharp"},
                           {"size", 11.0},
                           {"textSize", 11.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 74}}));
  b.addNode("n_break_short_entry_plot", "chart.entry_plot", {1840.0, 240.0},
            "Order marker style used after a short breakout fill.",
            Value::object({{"shape", "south_sharp"},
                           {"size", 11.0},
                           {"textSize", 11.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 74}}));
  b.addNode("n_break_exit_plot", "chart.exit_plot", {1840.0, 620.0},
            "Order marker style used after a breakout exit fill.",
            Value::object({{"shape", "circle_sharp"},
                           {"size", 11.0},
                           {"textSize", 11.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 74}}));
  b.addNode("n_break_entry_risk", "risk.order_validation", {2080.0, 80.0},
            "Minimum order validation for both breakout entry paths.", Value::object({{"minQty", 1e-7}}));
  b.addNode("n_break_close_risk", "risk.order_validation", {2080.0, 760.0},
            "Minimum order validation for both breakout exit paths.", Value::object({{"minQty", 1e-7}}));
  b.addNode("n_break_long_entry", "strategy.entry", {2080.0, 240.0},
            "Opens a small long position after an upper-channel breakout.",
            Value::object({{"enabled", true},
                           {"entryId", "Breakout Long"},
                           {"direction", "long"},
                           {"orderType", "market"},
                           {"qtyMode", "fixed"},
                           {"qty", 200.0},
                           {"limitOffsetPct", 0.0},
                           {"comment", "Breakout Long"}}));
  b.addNode("n_break_short_entry", "strategy.entry", {2080.0, 400.0},
            "Opens a small short position after a lower-channel breakout.",
            Value::object({{"enabled", true},
                           {"entryId", "Breakout Short"},
                           {"direction", "short"},
                           {"orderType", "market"},
                           {"qtyMode", "fixed"},
                           {"qty", 200.0},
                           {"limitOffsetPct", 0.0},
                           {"comment", "Breakout Short"}}));
  b.addNode("n_break_close_long", "strategy.close", {2080.0, 560.0},
            "Closes the long breakout lane on target, stop, or EMA failure.",
            Value::object({{"enabled", true},
                           {"entryId", "Breakout Long"},
                           {"orderType", "market"},
                           {"qtyMode", "all"},
                           {"qty", 100.0},
                           {"limitOffsetPct", 0.0},
                           {"comment", "Breakout Exit"}}));
  b.addNode("n_break_close_short", "strategy.close", {2080.0, 700.0},
            "Closes the short breakout lane on target, stop, or EMA failure.",
            Value::object({{"enabled", true},
                           {"entryId", "Breakout Short"},
                           {"orderType", "market"},
                           {"qtyMode", "all"},
                           {"qty", 100.0},
                           {"limitOffsetPct", 0.0},
                           {"comment", "Breakout Exit"}}));
  b.addNode("n_break_plot_upper", "chart.plots", {1080.0, 940.0}, "Plots the Donchian upper breakout boundary.",
            Value::object({{"style", "line"},
                           {"color", "#FFEF4444"},
                           {"lineWidth", 1.2},
                           {"trackPrice", false},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 28}}));
  b.addNode("n_break_plot_middle", "chart.plots", {1080.0, 1080.0}, "Plots the Donchian middle reference.",
            Value::object({{"style", "line"},
                           {"color", "#FF94A3B8"},
                           {"lineWidth", 1.0},
                           {"trackPrice", false},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 27}}));
  b.addNode("n_break_plot_lower", "chart.plots", {1080.0, 1220.0}, "Plots the Donchian lower breakout boundary.",
            Value::object({{"style", "line"},
                           {"color", "#FF22C55E"},
                           {"lineWidth", 1.2},
                           {"trackPrice", false},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 28}}));
  b.addNode("n_break_plot_ema", "chart.plots", {1080.0, 1360.0}, "Plots EMA55 as the directional filter.",
            Value::object({{"style", "line"},
                           {"color", "#FFF59E0B"},
                           {"lineWidth", 1.3},
                           {"trackPrice", false},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 29}}));
  b.addNode(
      "n_break_plot_adx", "chart.plots", {1080.0, 1520.0},
      "Optional ADX line for the first indicator pane; hidden by default so the main candle pane keeps full height.",
      Value::object({{"style", "line"},
                     {"color", "#FF38BDF8"},
                     {"lineWidth", 1.1},
                     {"histBase", 0.0},
                     {"pane", "indicator:0"},
                     {"layer", "overlay"},
                     {"zIndex", 24},
                     {"visible", false}}));
  b.addNode(
      "n_break_plot_atr", "chart.plots", {1080.0, 1660.0},
      "Optional ATR line for the second indicator pane; hidden by default so the main candle pane keeps full height.",
      Value::object({{"style", "line"},
                     {"color", "#FFA78BFA"},
                     {"lineWidth", 1.1},
                     {"histBase", 0.0},
                     {"pane", "indicator:1"},
                     {"layer", "overlay"},
                     {"zIndex", 24},
                     {"visible", false}}));
  b.addNode("n_break_fill_channel", "chart.fill", {1340.0, 980.0},
            "Fills the breakout channel between Donchian upper and lower bands.",
            Value::object({{"color", "#1238BDF8"},
                           {"showLast", 0},
                           {"fillGaps", true},
                           {"pane", "main"},
                           {"layer", "underlay"},
                           {"zIndex", 18}}));
  b.addNode("n_break_background", "chart.background", {1340.0, 1140.0},
            "Highlights the recent breakout evaluation window.",
            Value::object({{"color", "#0A38BDF8"},
                           {"rangeMode", "bars"},
                           {"startBarsAgo", 160},
                           {"endBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "background"},
                           {"zIndex", 1}}));
  b.addNode("n_break_level_upper", "chart.levels", {1340.0, 1300.0}, "Upper breakout guide line.",
            Value::object({{"color", "#FFEF4444"},
                           {"lineWidth", 1.0},
                           {"strokeStyle", "dashed"},
                           {"label", "Break High"},
                           {"rangeMode", "bars"},
                           {"startBarsAgo", 160},
                           {"endBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 34}}));
  b.addNode("n_break_level_lower", "chart.levels", {1340.0, 1440.0}, "Lower breakout guide line.",
            Value::object({{"color", "#FF22C55E"},
                           {"lineWidth", 1.0},
                           {"strokeStyle", "dashed"},
                           {"label", "Break Low"},
                           {"rangeMode", "bars"},
                           {"startBarsAgo", 160},
                           {"endBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 34}}));
  b.addNode("n_break_level_long_stop", "chart.levels", {1340.0, 1580.0}, "Long ATR stop guide line.",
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
  b.addNode("n_break_level_long_target", "chart.levels", {1340.0, 1720.0}, "Long ATR target guide line.",
            Value::object({{"color", "#FF22C55E"},
                           {"lineWidth", 0.9},
                           {"strokeStyle", "dotted"},
                           {"label", "Long Target"},
                           {"rangeMode", "bars"},
                           {"startBarsAgo", 120},
                           {"endBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 32}}));
  b.addNode("n_break_level_short_stop", "chart.levels", {1600.0, 980.0}, "Short ATR stop guide line.",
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
  b.addNode("n_break_level_short_target", "chart.levels", {1600.0, 1120.0}, "Short ATR target guide line.",
            Value::object({{"color", "#FF38BDF8"},
                           {"lineWidth", 0.9},
                           {"strokeStyle", "dotted"},
                           {"label", "Short Target"},
                           {"rangeMode", "bars"},
                           {"startBarsAgo", 120},
                           {"endBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 32}}));
  b.addNode("n_break_channel_box", "chart.box", {1600.0, 1280.0},
            "Shows the current breakout channel as a translucent box.",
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
  b.addNode("n_break_long_marker", "chart.plotchar", {1600.0, 1440.0}, "Raw upper-channel breakout marker.",
            Value::object({{"title", "Long Breakout"},
                           {"location", "absolute"},
                           {"color", "#FF22C55E"},
                           {"yOffset", 20.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 58}}));
  b.addNode("n_break_short_marker", "chart.plotchar", {1600.0, 1580.0}, "Raw lower-channel breakout marker.",
            Value::object({{"title", "Short Breakout"},
                           {"location", "absolute"},
                           {"color", "#FFEF4444"},
                           {"yOffset", -20.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 58}}));
  b.addNode("n_break_exit_marker", "chart.plotchar", {1600.0, 1720.0}, "Raw breakout exit marker.",
            Value::object({{"title", "Breakout Exit"},
                           {"location", "absolute"},
                           {"color", "#FF38BDF8"},
                           {"yOffset", 0.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 59}}));
  b.addNode("n_break_long_shape", "chart.shapes", {1840.0, 1000.0}, "Larger upper-breakout visual marker.",
            Value::object({{"shape", "upload_sharp"},
                           {"title", "Break High"},
                           {"location", "absolute"},
                           {"color", "#FF22C55E"},
                           {"size", 12.0},
                           {"textColor", "#FFFFFFFF"},
                           {"textSize", 11.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 62}}));
  b.addNode("n_break_short_shape", "chart.shapes", {1840.0, 1160.0}, "Larger lower-breakout visual marker.",
            Value::object({{"shape", "download_sharp"},
                           {"title", "Break Low"},
                           {"location", "absolute"},
                           {"color", "#FFEF4444"},
                           {"size", 12.0},
                           {"textColor", "#FFFFFFFF"},
                           {"textSize", 11.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 62}}));
  b.addNode("n_break_long_bar_color", "chart.bar_color", {1840.0, 1320.0}, "Colors the breakout bar for long entries.",
            Value::object({{"colorMode", "single"},
                           {"bodyColor", "#FF16A34A"},
                           {"wickColor", "#FF16A34A"},
                           {"borderColor", "#FF16A34A"},
                           {"pane", "main"},
                           {"zIndex", 45}}));
  b.addNode("n_break_short_bar_color", "chart.bar_color", {1840.0, 1460.0},
            "Colors the breakout bar for short entries.",
            Value::object({{"colorMode", "single"},
                           {"bodyColor", "#FFDC2626"},
                           {"wickColor", "#FFDC2626"},
                           {"borderColor", "#FFDC2626"},
                           {"pane", "main"},
                           {"zIndex", 46}}));
  b.addNode("n_break_level_text", "chart.text", {1840.0, 1600.0},
            "Optional channel reference label; disconnected by default to avoid repeated Channel text on every bar.",
            Value::object({{"color", "#FFE2E8F0"},
                           {"textFallback", "Channel"},
                           {"size", 11.0},
                           {"barsAgo", 0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 54},
                           {"visible", false}}));
  b.addNode("n_break_table", "chart.tables", {1840.0, 1740.0},
            "Shows breakout channel and filter values in the chart corner.",
            Value::object({{"title", "Breakout"},
                           {"placement", "topRight"},
                           {"itemCount", 5},
                           {"columnCount", 1},
                           {"labelPosition", "left"},
                           {"labelAlign", "start"},
                           {"valueAlign", "end"},
                           {"backgroundColor", "#D91F2937"},
                           {"borderColor", "#FF475569"},
                           {"textColor", "#FFFFFFFF"},
                           {"label1", "Upper"},
                           {"label2", "Middle"},
                           {"label3", "Lower"},
                           {"label4", "ADX"},
                           {"label5", "Width"},
                           {"pane", "chart"},
                           {"zIndex", 74}}));

  b.connectEvent("n_break_onbar", "out", "n_break_symbol");
  b.connectData("n_break_symbol", "symbol", "n_break_ohlcv", "symbol");
  b.connectData("n_break_symbol", "symbol", "n_break_position", "symbol");
  b.connectData("n_break_ohlcv", "close", "n_break_donchian", "series");
  b.connectData("n_break_ohlcv", "close", "n_break_ema", "series");
  b.connectData("n_break_ohlcv", "series", "n_break_atr", "series");
  b.connectData("n_break_ohlcv", "high", "n_break_atr", "high");
  b.connectData("n_break_ohlcv", "low", "n_break_atr", "low");
  b.connectData("n_break_ohlcv", "close", "n_break_atr", "close");
  b.connectData("n_break_ohlcv", "series", "n_break_adx", "series");
  b.connectData("n_break_ohlcv", "high", "n_break_adx", "high");
  b.connectData("n_break_ohlcv", "low", "n_break_adx", "low");
  b.connectData("n_break_ohlcv", "close", "n_break_adx", "close");
  b.connectData("n_break_position", "entryPrice", "n_break_long_stop", "a");
  b.connectData("n_break_atr", "value", "n_break_long_stop", "b");
  b.connectData("n_break_position", "entryPrice", "n_break_long_target", "a");
  b.connectData("n_break_atr", "value", "n_break_long_target", "b");
  b.connectData("n_break_position", "entryPrice", "n_break_short_stop", "a");
  b.connectData("n_break_atr", "value", "n_break_short_stop", "b");
  b.connectData("n_break_position", "entryPrice", "n_break_short_target", "a");
  b.connectData("n_break_atr", "value", "n_break_short_target", "b");
  b.connectData("n_break_donchian", "upper", "n_break_channel_width_bps", "a");
  b.connectData("n_break_donchian", "lower", "n_break_channel_width_bps", "b");
  b.connectData("n_break_donchian", "middle", "n_break_channel_width_bps", "c");
  b.connectData("n_break_adx", "value", "n_break_trend_filter", "a");
  b.connectData("n_break_donchian", "upper", "n_break_trend_filter", "b");
  b.connectData("n_break_donchian", "lower", "n_break_trend_filter", "c");
  b.connectData("n_break_position", "isFlat", "n_break_long_entry_cond", "a");
  b.connectData("n_break_trend_filter", "result", "n_break_long_entry_cond", "b");
  b.connectData("n_break_ohlcv", "close", "n_break_long_entry_cond", "c");
  b.connectData("n_break_donchian", "upper", "n_break_long_entry_cond", "d");
  b.connectData("n_break_ema", "value", "n_break_long_entry_cond", "e");
  b.connectData("n_break_position", "isFlat", "n_break_short_entry_cond", "a");
  b.connectData("n_break_trend_filter", "result", "n_break_short_entry_cond", "b");
  b.connectData("n_break_ohlcv", "close", "n_break_short_entry_cond", "c");
  b.connectData("n_break_donchian", "lower", "n_break_short_entry_cond", "d");
  b.connectData("n_break_ema", "value", "n_break_short_entry_cond", "e");
  b.connectData("n_break_position", "qty", "n_break_long_exit_cond", "a");
  b.connectData("n_break_ohlcv", "close", "n_break_long_exit_cond", "b");
  b.connectData("n_break_long_target", "value", "n_break_long_exit_cond", "c");
  b.connectData("n_break_long_stop", "value", "n_break_long_exit_cond", "d");
  b.connectData("n_break_ema", "value", "n_break_long_exit_cond", "e");
  b.connectData("n_break_position", "qty", "n_break_short_exit_cond", "a");
  b.connectData("n_break_ohlcv", "close", "n_break_short_exit_cond", "b");
  b.connectData("n_break_short_target", "value", "n_break_short_exit_cond", "c");
  b.connectData("n_break_short_stop", "value", "n_break_short_exit_cond", "d");
  b.connectData("n_break_ema", "value", "n_break_short_exit_cond", "e");
  b.connectEvent("n_break_symbol", "eventOut", "n_break_edge_long_entry");
  b.connectEvent("n_break_symbol", "eventOut", "n_break_edge_short_entry");
  b.connectEvent("n_break_symbol", "eventOut", "n_break_edge_long_exit");
  b.connectEvent("n_break_symbol", "eventOut", "n_break_edge_short_exit");
  b.connectData("n_break_long_entry_cond", "result", "n_break_edge_long_entry", "condition");
  b.connectData("n_break_short_entry_cond", "result", "n_break_edge_short_entry", "condition");
  b.connectData("n_break_long_exit_cond", "result", "n_break_edge_long_exit", "condition");
  b.connectData("n_break_short_exit_cond", "result", "n_break_edge_short_exit", "condition");
  b.connectEvent("n_break_edge_long_entry", "eventOut", "n_break_long_entry");
  b.connectEvent("n_break_edge_short_entry", "eventOut", "n_break_short_entry");
  b.connectEvent("n_break_edge_long_exit", "eventOut", "n_break_close_long");
  b.connectEvent("n_break_edge_short_exit", "eventOut", "n_break_close_short");
  b.connectData("n_break_long_entry_cond", "result", "n_break_long_entry", "when");
  b.connectData("n_break_short_entry_cond", "result", "n_break_short_entry", "when");
  b.connectData("n_break_long_exit_cond", "result", "n_break_close_long", "when");
  b.connectData("n_break_short_exit_cond", "result", "n_break_close_short", "when");
  b.connectData("n_break_symbol", "symbol", "n_break_long_entry", "symbol");
  b.connectData("n_break_symbol", "symbol", "n_break_short_entry", "symbol");
  b.connectData("n_break_symbol", "symbol", "n_break_close_long", "symbol");
  b.connectData("n_break_symbol", "symbol", "n_break_close_short", "symbol");
  b.connectData("n_break_entry_risk", "intent", "n_break_long_entry", "riskInputs");
  b.connectData("n_break_entry_risk", "intent", "n_break_short_entry", "riskInputs");
  b.connectData("n_break_close_risk", "intent", "n_break_close_long", "riskInputs");
  b.connectData("n_break_close_risk", "intent", "n_break_close_short", "riskInputs");
  b.connectData("n_break_long_entry_plot", "plotRef", "n_break_long_entry", "plot");
  b.connectData("n_break_short_entry_plot", "plotRef", "n_break_short_entry", "plot");
  b.connectData("n_break_exit_plot", "plotRef", "n_break_close_long", "plot");
  b.connectData("n_break_exit_plot", "plotRef", "n_break_close_short", "plot");
  b.connectData("n_break_donchian", "upper", "n_break_plot_upper", "value");
  b.connectData("n_break_donchian", "middle", "n_break_plot_middle", "value");
  b.connectData("n_break_donchian", "lower", "n_break_plot_lower", "value");
  b.connectData("n_break_ema", "value", "n_break_plot_ema", "value");
  b.connectData("n_break_adx", "value", "n_break_plot_adx", "value");
  b.connectData("n_break_atr", "value", "n_break_plot_atr", "value");
  b.connectData("n_break_plot_upper", "plotRef", "n_break_fill_channel", "plot1");
  b.connectData("n_break_plot_lower", "plotRef", "n_break_fill_channel", "plot2");
  b.connectEvent("n_break_symbol", "eventOut", "n_break_background");
  b.connectData("n_break_donchian", "lower", "n_break_background", "startValue");
  b.connectData("n_break_donchian", "upper", "n_break_background", "endValue");
  b.connectData("n_break_donchian", "upper", "n_break_level_upper", "value");
  b.connectData("n_break_donchian", "lower", "n_break_level_lower", "value");
  b.connectData("n_break_long_stop", "value", "n_break_level_long_stop", "value");
  b.connectData("n_break_long_target", "value", "n_break_level_long_target", "value");
  b.connectData("n_break_short_stop", "value", "n_break_level_short_stop", "value");
  b.connectData("n_break_short_target", "value", "n_break_level_short_target", "value");
  b.connectData("n_break_donchian", "upper", "n_break_channel_box", "top");
  b.connectData("n_break_donchian", "lower", "n_break_channel_box", "bottom");
  b.connectData("n_break_long_entry_cond", "result", "n_break_long_marker", "series");
  b.connectData("n_break_donchian", "upper", "n_break_long_marker", "value");
  b.connectData("n_break_short_entry_cond", "result", "n_break_short_marker", "series");
  b.connectData("n_break_donchian", "lower", "n_break_short_marker", "value");
  b.connectData("n_break_long_exit_cond", "result", "n_break_exit_marker", "series");
  b.connectData("n_break_donchian", "middle", "n_break_exit_marker", "value");
  b.connectData("n_break_long_entry_cond", "result", "n_break_long_shape", "series");
  b.connectData("n_break_donchian", "upper", "n_break_long_shape", "value");
  b.connectData("n_break_short_entry_cond", "result", "n_break_short_shape", "series");
  b.connectData("n_break_donchian", "lower", "n_break_short_shape", "value");
  b.connectEvent("n_break_edge_long_entry", "eventOut", "n_break_long_bar_color");
  b.connectEvent("n_break_edge_short_entry", "eventOut", "n_break_short_bar_color");
  b.connectEvent("n_break_symbol", "eventOut", "n_break_table");
  b.connectData("n_break_donchian", "upper", "n_break_table", "value1");
  b.connectData("n_break_donchian", "middle", "n_break_table", "value2");
  b.connectData("n_break_donchian", "lower", "n_break_table", "value3");
  b.connectData("n_break_adx", "value", "n_break_table", "value4");
  b.connectData("n_break_channel_width_bps", "value", "n_break_table", "value5");
  // A plotchar draws only with a shape input: its own condition goes there
  // as well, so each marker is the default shape in the marker's colour.
  b.connectData("n_break_long_entry_cond", "result", "n_break_long_marker", "shape");
  b.connectData("n_break_short_entry_cond", "result", "n_break_short_marker", "shape");
  b.connectData("n_break_long_exit_cond", "result", "n_break_exit_marker", "shape");

  std::vector<BlueprintCanvasGroup> groups{
      {.id = "group_break_market",
       .title = "Market Inputs",
       .color = "#56CCF2",
       .nodeIds = {"n_break_onbar", "n_break_symbol", "n_break_ohlcv", "n_break_position", "n_break_donchian",
                   "n_break_ema", "n_break_atr", "n_break_adx"}},
      {.id = "group_break_logic",
       .title = "Breakout Logic",
       .color = "#F2994A",
       .nodeIds = {"n_break_long_stop",        "n_break_long_target",       "n_break_short_stop",
                   "n_break_short_target",     "n_break_channel_width_bps", "n_break_trend_filter",
                   "n_break_long_entry_cond",  "n_break_short_entry_cond",  "n_break_long_exit_cond",
                   "n_break_short_exit_cond",  "n_break_edge_long_entry",   "n_break_edge_short_entry",
                   "n_break_edge_long_exit",   "n_break_edge_short_exit",   "n_break_long_entry_plot",
                   "n_break_short_entry_plot", "n_break_exit_plot",         "n_break_entry_risk",
                   "n_break_close_risk",       "n_break_long_entry",        "n_break_short_entry",
                   "n_break_close_long",       "n_break_close_short"}},
      {.id = "group_break_chart",
       .title = "Chart Layers",
       .color = "#2F80ED",
       .nodeIds = {"n_break_plot_upper",       "n_break_plot_middle",        "n_break_plot_lower",
                   "n_break_plot_ema",         "n_break_plot_adx",           "n_break_plot_atr",
                   "n_break_fill_channel",     "n_break_background",         "n_break_level_upper",
                   "n_break_level_lower",      "n_break_level_long_stop",    "n_break_level_long_target",
                   "n_break_level_short_stop", "n_break_level_short_target", "n_break_channel_box",
                   "n_break_long_marker",      "n_break_short_marker",       "n_break_exit_marker",
                   "n_break_long_shape",       "n_break_short_shape",        "n_break_long_bar_color",
                   "n_break_short_bar_color",  "n_break_level_text",         "n_break_table"}},
  };

  Value metadata = defaultMetadata(QStringLiteral("tpl_breakout_trading"));
  detail::setTemplateMetadata(
      metadata,
      {.templateId = "tpl_breakout_trading",
       .description =
           "A demo breakout blueprint using Donchian Channel, EMA55, ATR, and ADX for channel-break entries, ATR stop/target exits, and rich chart visualization.",
       .canvasGroups = std::move(groups),
       .unsupportedFeatures = {
           "This breakout blueprint is for chart and node-structure demonstration, not optimized live trading.",
           "It uses a simple Donchian/EMA/ADX filter and does not include false-breakout handling, partial exits, trailing stops, or portfolio exposure guards.",
           "Breakout systems can underperform in sideways markets; add regime and risk controls before any live use."}});
  return detail::templateDocument(buildMs, QStringLiteral("突破策略"), b, std::move(metadata));
}

}  // namespace kw
