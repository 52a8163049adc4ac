// "tpl_demo_martingale": one long lane on 15m bar closes: a base entry near
// the Bollinger middle band, two ATR-spaced add layers below the average
// entry, and a recovery close of the whole position just above it.

#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "blueprint_core/services/templates/template_graph_builder.h"

namespace kw {

BlueprintDocumentPtr BlueprintTemplateLibrary::buildDemoMartingaleTemplate() {
  const qint64 buildMs = nextBuildTimeMs();
  detail::TemplateGraphBuilder b;

  b.addNode("n_martin_onbar", "event.on_bar_close", {80.0, 260.0},
            "Runs the martingale demo once on every 15m bar close.", Value::object({{"timeframe", "15m"}}));
  b.addNode("n_martin_symbol", "market.symbol_selector", {320.0, 260.0},
            "Outputs the active runtime symbol from the mount, backtest, or debug window.");
  b.addNode("n_martin_ohlcv", "market.get_ohlcv", {560.0, 120.0},
            "Loads OHLCV for Bollinger Bands, ATR, price checks, and chart nodes.",
            Value::object({{"limit", 260}, {"timeframe", "runtime"}}));
  b.addNode("n_martin_position", "market.position_state", {560.0, 360.0},
            "Reads net position, average entry price, and size for add-on gates.");
  b.addNode("n_martin_bb", "indicator.bb", {820.0, 120.0}, "Bollinger Bands provide the mean-reversion envelope.",
            Value::object({{"period", 20}}));
  b.addNode("n_martin_atr", "indicator.atr", {820.0, 340.0}, "ATR defines the add-on spacing and recovery target.",
            Value::object({{"period", 14}}));
  b.addNode(
      "n_martin_base_level", "math.expression", {1080.0, 120.0},
      "Initial entry level = BB middle + 0.1 ATR, keeping the demo active through normal pullbacks.",
      Value::object({{"expression", "a + b * 0.1"}, {"variableCount", 2}, {"aliasA", "middle"}, {"aliasB", "atr"}}));
  b.addNode("n_martin_add1_level", "math.expression", {1080.0, 260.0},
            "First martingale add level = average entry - 0.8 ATR.",
            Value::object(
                {{"expression", "a - b * 0.8"}, {"variableCount", 2}, {"aliasA", "entryPrice"}, {"aliasB", "atr"}}));
  b.addNode("n_martin_add2_level", "math.expression", {1080.0, 400.0},
            "Second martingale add level = average entry - 1.45 ATR.",
            Value::object(
                {{"expression", "a - b * 1.45"}, {"variableCount", 2}, {"aliasA", "entryPrice"}, {"aliasB", "atr"}}));
  b.addNode("n_martin_exit_level", "math.expression", {1080.0, 540.0}, "Recovery target = average entry + 0.12 ATR.",
            Value::object(
                {{"expression", "a + b * 0.12"}, {"variableCount", 2}, {"aliasA", "entryPrice"}, {"aliasB", "atr"}}));
  b.addNode(
      "n_martin_base_cond", "bool.expression", {1340.0, 120.0},
      "Tracks the base pullback zone. A gate later throttles repeated base entries.",
      Value::object(
          {{"expression", "a <= b and b > 0"}, {"variableCount", 2}, {"aliasA", "close"}, {"aliasB", "baseLevel"}}));
  b.addNode("n_martin_add1_cond", "bool.expression", {1340.0, 260.0},
            "Adds once after price moves another ATR step against the position.",
            Value::object({{"expression", "a > 0 and b <= c and d < 0.006 and c > 0"},
                           {"variableCount", 4},
                           {"aliasA", "qty"},
                           {"aliasB", "close"},
                           {"aliasC", "add1Level"},
                           {"aliasD", "absQty"}}));
  b.addNode("n_martin_add2_cond", "bool.expression", {1340.0, 400.0},
            "Repeats the deep recovery add while drawdown persists, capped by demo exposure.",
            Value::object({{"expression", "a > 0 and b <= c and d < 0.08 and c > 0"},
                           {"variableCount", 4},
                           {"aliasA", "qty"},
                           {"aliasB", "close"},
                           {"aliasC", "add2Level"},
                           {"aliasD", "absQty"}}));
  b.addNode("n_martin_exit_cond", "bool.expression", {1340.0, 540.0},
            "Closes the whole lane when price recovers above the ATR target.",
            Value::object({{"expression", "a > 0 and b >= c and c > 0"},
                           {"variableCount", 3},
                           {"aliasA", "qty"},
                           {"aliasB", "close"},
                           {"aliasC", "exitLevel"}}));
  b.addNode("n_martin_base_route", "logic.if_else", {1600.0, 120.0},
            "Routes only bars where the base pullback zone is active.");
  b.addNode("n_martin_base_gate", "logic.gate", {1840.0, 120.0},
            "Throttles base entries while price stays inside the pullback zone.",
            Value::object({{"cooldownSec", 3600}}));
  b.addNode("n_martin_edge_add1", "logic.edge_trigger", {1600.0, 260.0},
            "Emits the first bar where add layer 1 becomes true.");
  b.addNode("n_martin_add2_route", "logic.if_else", {1600.0, 400.0},
            "Routes only bars where the deep add condition is active.");
  b.addNode("n_martin_add2_gate", "logic.gate", {1840.0, 400.0},
            "Throttles repeated deep adds to avoid one add on every bar.", Value::object({{"cooldownSec", 3600}}));
  b.addNode("n_martin_edge_exit", "logic.edge_trigger", {1600.0, 540.0},
            "Emits the first bar where recovery exit becomes true.");
  b.addNode("n_martin_base_plot", "chart.entry_plot", {1840.0, 20.0}, "Order marker for the base entry.",
            Value::object({{"shape", "arrow_right_sharp"},
                           {"size", 12.0},
                           {"textSize", 11.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 74}}));
  b.addNode("n_martin_add_plot", "chart.entry_plot", {1840.0, 160.0}, "Order marker for martingale add layers.",
            Value::object({{"shape", "circle_sharp"},
                           {"size", 10.0},
                           {"textSize", 11.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 75}}));
  b.addNode("n_martin_exit_plot", "chart.exit_plot", {1840.0, 700.0}, "Order marker for the recovery close.",
            Value::object({{"shape", "arrow_left_sharp"},
                           {"size", 12.0},
                           {"textSize", 11.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 76}}));
  b.addNode("n_martin_entry_risk", "risk.order_validation", {2080.0, 20.0},
            "Minimum order validation for all entry layers.", Value::object({{"minQty", 1e-7}}));
  b.addNode("n_martin_close_risk", "risk.order_validation", {2080.0, 700.0},
            "Minimum order validation for the recovery close.", Value::object({{"minQty", 1e-7}}));
  b.addNode("n_martin_entry_base", "strategy.entry", {2080.0, 140.0}, "Base long entry. This is intentionally small.",
            Value::object({{"enabled", true},
                           {"entryId", "Martin Long"},
                           {"direction", "long"},
                           {"orderType", "market"},
                           {"qtyMode", "fixed"},
                           {"qty", 150.0},
                           {"limitOffsetPct", 0.0},
                           {"comment", "Martin Base"}}));
  b.addNode("n_martin_entry_add1", "strategy.entry", {2080.0, 300.0}, "First add layer, doubles the base notional.",
            Value::object({{"enabled", true},
                           {"entryId", "Martin Long"},
                           {"direction", "long"},
                           {"orderType", "market"},
                           {"qtyMode", "fixed"},
                           {"qty", 300.0},
                           {"limitOffsetPct", 0.0},
                           {"comment", "Martin Add 1"}}));
  b.addNode("n_martin_entry_add2", "strategy.entry", {2080.0, 460.0}, "Repeated deep add layer for this demo template.",
            Value::object({{"enabled", true},
                           {"entryId", "Martin Long"},
                           {"direction", "long"},
                           {"orderType", "market"},
                           {"qtyMode", "fixed"},
                           {"qty", 250.0},
                           {"limitOffsetPct", 0.0},
                           {"comment", "Martin Add 2"}}));
  b.addNode("n_martin_close", "strategy.close", {2080.0, 600.0}, "Closes the entire martingale lane on recovery.",
            Value::object({{"enabled", true},
                           {"entryId", "Martin Long"},
                           {"orderType", "market"},
                           {"qtyMode", "all"},
                           {"qty", 100.0},
                           {"limitOffsetPct", 0.0},
                           {"comment", "Martin Recovery Exit"}}));
  b.addNode("n_martin_plot_upper", "chart.plots", {1080.0, 820.0}, "Bollinger upper band.",
            Value::object({{"style", "line"},
                           {"color", "#668BA4B0"},
                           {"lineWidth", 0.9},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 22}}));
  b.addNode("n_martin_plot_middle", "chart.plots", {1080.0, 960.0}, "Bollinger middle band.",
            Value::object({{"style", "line"},
                           {"color", "#FF64748B"},
                           {"lineWidth", 1.15},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 23}}));
  b.addNode("n_martin_plot_lower", "chart.plots", {1080.0, 1100.0}, "Bollinger lower band.",
            Value::object({{"style", "line"},
                           {"color", "#668BA4B0"},
                           {"lineWidth", 0.9},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 22}}));
  b.addNode("n_martin_level_base", "chart.levels", {1340.0, 1060.0}, "Base entry guide line.",
            Value::object({{"color", "#FF2DD4BF"},
                           {"lineWidth", 1.25},
                           {"strokeStyle", "solid"},
                           {"label", "Base Entry"},
                           {"rangeMode", "bars"},
                           {"startBarsAgo", 160},
                           {"endBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 34}}));
  b.addNode("n_martin_level_add1", "chart.levels", {1340.0, 1200.0}, "First martingale add line.",
            Value::object({{"color", "#FFF59E0B"},
                           {"lineWidth", 1.15},
                           {"strokeStyle", "dashed"},
                           {"label", "Add L1"},
                           {"rangeMode", "bars"},
                           {"startBarsAgo", 160},
                           {"endBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 35}}));
  b.addNode("n_martin_level_add2", "chart.levels", {1340.0, 1340.0}, "Second martingale add line.",
            Value::object({{"color", "#FFEF4444"},
                           {"lineWidth", 1.15},
                           {"strokeStyle", "dashed"},
                           {"label", "Add L2"},
                           {"rangeMode", "bars"},
                           {"startBarsAgo", 160},
                           {"endBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 36}}));
  b.addNode("n_martin_level_exit", "chart.levels", {1340.0, 1480.0}, "Recovery close line.",
            Value::object({{"color", "#FF38BDF8"},
                           {"lineWidth", 1.35},
                           {"strokeStyle", "solid"},
                           {"label", "Recovery Target"},
                           {"rangeMode", "bars"},
                           {"startBarsAgo", 160},
                           {"endBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 37}}));
  b.addNode("n_martin_hline_avg_entry", "chart.hline", {1340.0, 1620.0},
            "Average entry reference while the recovery ladder is active.",
            Value::object({{"title", "Average Entry"},
                           {"color", "#FFE5E7EB"},
                           {"linestyle", "dotted"},
                           {"linewidth", 1.0},
                           {"editable", false},
                           {"display", "all"},
                           {"rangeMode", "bars"},
                           {"startBarsAgo", 160},
                           {"endBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "overlay"},
                           {"zIndex", 33}}));
  b.addNode("n_martin_recovery_line", "chart.line", {1340.0, 1760.0},
            "Diagonal guide from the deepest add layer to the recovery target.",
            Value::object({{"lineColor", "#CC38BDF8"},
                           {"lineWidth", 1.35},
                           {"strokeStyle", "dashed"},
                           {"leftBarsAgo", 48},
                           {"rightBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 42}}));
  b.addNode("n_martin_recovery_box", "chart.box", {1600.0, 1040.0},
            "Shows the active recovery zone between Add 2 and target.",
            Value::object({{"fillColor", "#12F59E0B"},
                           {"borderColor", "#66F59E0B"},
                           {"textColor", "#FFE2E8F0"},
                           {"borderWidth", 1.0},
                           {"strokeStyle", "dashed"},
                           {"leftBarsAgo", 96},
                           {"rightBarsAgo", 0},
                           {"pane", "main"},
                           {"layer", "underlay"},
                           {"zIndex", 15}}));
  b.addNode("n_martin_bar_base", "chart.bar_color", {1600.0, 1120.0}, "Highlights the actual base-entry bar.",
            Value::object({{"colorMode", "single"},
                           {"bodyColor", "#FF2DD4BF"},
                           {"wickColor", "#FF2DD4BF"},
                           {"borderColor", "#FF2DD4BF"},
                           {"zIndex", 45}}));
  b.addNode("n_martin_bar_add1", "chart.bar_color", {1600.0, 1260.0}, "Highlights the first add-layer bar.",
            Value::object({{"colorMode", "single"},
                           {"bodyColor", "#FFF59E0B"},
                           {"wickColor", "#FFF59E0B"},
                           {"borderColor", "#FFF59E0B"},
                           {"zIndex", 46}}));
  b.addNode("n_martin_bar_add2", "chart.bar_color", {1600.0, 1400.0},
            "Highlights the second and deepest add-layer bar.",
            Value::object({{"colorMode", "single"},
                           {"bodyColor", "#FFEF4444"},
                           {"wickColor", "#FFEF4444"},
                           {"borderColor", "#FFEF4444"},
                           {"zIndex", 47}}));
  b.addNode("n_martin_bar_exit", "chart.bar_color", {1600.0, 1540.0}, "Highlights the recovery exit bar.",
            Value::object({{"colorMode", "single"},
                           {"bodyColor", "#FF38BDF8"},
                           {"wickColor", "#FF38BDF8"},
                           {"borderColor", "#FF38BDF8"},
                           {"zIndex", 48}}));
  b.addNode("n_martin_marker_base", "chart.plotchar", {1840.0, 1360.0}, "Raw base entry signal marker.",
            Value::object({{"title", "Base Signal"},
                           {"location", "belowbar"},
                           {"color", "#992DD4BF"},
                           {"yOffset", 12.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 58},
                           {"visible", false}}));
  b.addNode("n_martin_marker_add1", "chart.plotchar", {1840.0, 1500.0}, "Raw Add 1 signal marker.",
            Value::object({{"title", "Add L1 Signal"},
                           {"location", "belowbar"},
                           {"color", "#99F59E0B"},
                           {"yOffset", 18.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 59},
                           {"visible", false}}));
  b.addNode("n_martin_marker_add2", "chart.plotchar", {1840.0, 1640.0}, "Raw Add 2 signal marker.",
            Value::object({{"title", "Add L2 Signal"},
                           {"location", "belowbar"},
                           {"color", "#99EF4444"},
                           {"yOffset", 24.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 60},
                           {"visible", false}}));
  b.addNode("n_martin_marker_exit", "chart.plotchar", {1840.0, 1780.0}, "Raw recovery exit signal marker.",
            Value::object({{"title", "Recovery Signal"},
                           {"location", "abovebar"},
                           {"color", "#9938BDF8"},
                           {"yOffset", -16.0},
                           {"pane", "main"},
                           {"layer", "annotation"},
                           {"zIndex", 61},
                           {"visible", false}}));
  b.addNode("n_martin_table", "chart.tables", {1840.0, 1180.0},
            "Shows the four key martingale prices in the chart corner.",
            Value::object({{"title", "Martingale Ladder"},
                           {"placement", "bottomRight"},
                           {"itemCount", 4},
                           {"columnCount", 1},
                           {"labelPosition", "left"},
                           {"labelAlign", "start"},
                           {"valueAlign", "end"},
                           {"backgroundColor", "#CC0B1220"},
                           {"borderColor", "#33475569"},
                           {"textColor", "#FFE5E7EB"},
                           {"label1", "Base Entry"},
                           {"label2", "Add Layer 1"},
                           {"label3", "Add Layer 2"},
                           {"label4", "Recovery Target"},
                           {"pane", "chart"},
                           {"zIndex", 73}}));

  b.connectEvent("n_martin_onbar", "out", "n_martin_symbol");
  b.connectData("n_martin_symbol", "symbol", "n_martin_ohlcv", "symbol");
  b.connectData("n_martin_symbol", "symbol", "n_martin_position", "symbol");
  b.connectData("n_martin_ohlcv", "series", "n_martin_bb", "series");
  b.connectData("n_martin_ohlcv", "series", "n_martin_atr", "series");
  b.connectData("n_martin_ohlcv", "high", "n_martin_atr", "high");
  b.connectData("n_martin_ohlcv", "low", "n_martin_atr", "low");
  b.connectData("n_martin_ohlcv", "close", "n_martin_atr", "close");
  b.connectData("n_martin_bb", "middle", "n_martin_base_level", "a");
  b.connectData("n_martin_atr", "value", "n_martin_base_level", "b");
  b.connectData("n_martin_position", "entryPrice", "n_martin_add1_level", "a");
  b.connectData("n_martin_atr", "value", "n_martin_add1_level", "b");
  b.connectData("n_martin_position", "entryPrice", "n_martin_add2_level", "a");
  b.connectData("n_martin_atr", "value", "n_martin_add2_level", "b");
  b.connectData("n_martin_position", "entryPrice", "n_martin_exit_level", "a");
  b.connectData("n_martin_atr", "value", "n_martin_exit_level", "b");
  b.connectData("n_martin_ohlcv", "close", "n_martin_base_cond", "a");
  b.connectData("n_martin_base_level", "value", "n_martin_base_cond", "b");
  b.connectData("n_martin_position", "qty", "n_martin_add1_cond", "a");
  b.connectData("n_martin_ohlcv", "close", "n_martin_add1_cond", "b");
  b.connectData("n_martin_add1_level", "value", "n_martin_add1_cond", "c");
  b.connectData("n_martin_position", "absQty", "n_martin_add1_cond", "d");
  b.connectData("n_martin_position", "qty", "n_martin_add2_cond", "a");
  b.connectData("n_martin_ohlcv", "close", "n_martin_add2_cond", "b");
  b.connectData("n_martin_add2_level", "value", "n_martin_add2_cond", "c");
  b.connectData("n_martin_position", "absQty", "n_martin_add2_cond", "d");
  b.connectData("n_martin_position", "qty", "n_martin_exit_cond", "a");
  b.connectData("n_martin_ohlcv", "close", "n_martin_exit_cond", "b");
  b.connectData("n_martin_exit_level", "value", "n_martin_exit_cond", "c");
  b.connectEvent("n_martin_symbol", "eventOut", "n_martin_base_route");
  b.connectEvent("n_martin_symbol", "eventOut", "n_martin_edge_add1");
  b.connectEvent("n_martin_symbol", "eventOut", "n_martin_add2_route");
  b.connectEvent("n_martin_symbol", "eventOut", "n_martin_edge_exit");
  b.connectData("n_martin_base_cond", "result", "n_martin_base_route", "condition");
  b.connectData("n_martin_add1_cond", "result", "n_martin_edge_add1", "condition");
  b.connectData("n_martin_add2_cond", "result", "n_martin_add2_route", "condition");
  b.connectData("n_martin_exit_cond", "result", "n_martin_edge_exit", "condition");
  b.connectEvent("n_martin_base_route", "trueOut", "n_martin_base_gate");
  b.connectEvent("n_martin_base_gate", "eventOut", "n_martin_entry_base");
  b.connectEvent("n_martin_edge_add1", "eventOut", "n_martin_entry_add1");
  b.connectEvent("n_martin_add2_route", "trueOut", "n_martin_add2_gate");
  b.connectEvent("n_martin_add2_gate", "eventOut", "n_martin_entry_add2");
  b.connectEvent("n_martin_edge_exit", "eventOut", "n_martin_close");
  b.connectData("n_martin_position", "isFlat", "n_martin_entry_base", "when");
  b.connectData("n_martin_add1_cond", "result", "n_martin_entry_add1", "when");
  b.connectData("n_martin_add2_cond", "result", "n_martin_entry_add2", "when");
  b.connectData("n_martin_exit_cond", "result", "n_martin_close", "when");
  b.connectData("n_martin_symbol", "symbol", "n_martin_entry_base", "symbol");
  b.connectData("n_martin_symbol", "symbol", "n_martin_entry_add1", "symbol");
  b.connectData("n_martin_symbol", "symbol", "n_martin_entry_add2", "symbol");
  b.connectData("n_martin_symbol", "symbol", "n_martin_close", "symbol");
  b.connectData("n_martin_entry_risk", "intent", "n_martin_entry_base", "riskInputs");
  b.connectData("n_martin_entry_risk", "intent", "n_martin_entry_add1", "riskInputs");
  b.connectData("n_martin_entry_risk", "intent", "n_martin_entry_add2", "riskInputs");
  b.connectData("n_martin_close_risk", "intent", "n_martin_close", "riskInputs");
  b.connectData("n_martin_base_plot", "plotRef", "n_martin_entry_base", "plot");
  b.connectData("n_martin_add_plot", "plotRef", "n_martin_entry_add1", "plot");
  b.connectData("n_martin_add_plot", "plotRef", "n_martin_entry_add2", "plot");
  b.connectData("n_martin_exit_plot", "plotRef", "n_martin_close", "plot");
  b.connectData("n_martin_bb", "upper", "n_martin_plot_upper", "value");
  b.connectData("n_martin_bb", "middle", "n_martin_plot_middle", "value");
  b.connectData("n_martin_bb", "lower", "n_martin_plot_lower", "value");
  b.connectData("n_martin_base_level", "value", "n_martin_level_base", "value");
  b.connectData("n_martin_add1_level", "value", "n_martin_level_add1", "value");
  b.connectData("n_martin_add2_level", "value", "n_martin_level_add2", "value");
  b.connectData("n_martin_exit_level", "value", "n_martin_level_exit", "value");
  b.connectData("n_martin_position", "entryPrice", "n_martin_hline_avg_entry", "price");
  b.connectData("n_martin_add2_level", "value", "n_martin_recovery_line", "startValue");
  b.connectData("n_martin_exit_level", "value", "n_martin_recovery_line", "endValue");
  b.connectData("n_martin_exit_level", "value", "n_martin_recovery_box", "top");
  b.connectData("n_martin_add2_level", "value", "n_martin_recovery_box", "bottom");
  b.connectData("n_martin_base_cond", "result", "n_martin_marker_base", "series");
  b.connectData("n_martin_base_level", "value", "n_martin_marker_base", "value");
  b.connectData("n_martin_add1_cond", "result", "n_martin_marker_add1", "series");
  b.connectData("n_martin_add1_level", "value", "n_martin_marker_add1", "value");
  b.connectData("n_martin_add2_cond", "result", "n_martin_marker_add2", "series");
  b.connectData("n_martin_add2_level", "value", "n_martin_marker_add2", "value");
  b.connectData("n_martin_exit_cond", "result", "n_martin_marker_exit", "series");
  b.connectData("n_martin_exit_level", "value", "n_martin_marker_exit", "value");
  b.connectEvent("n_martin_base_gate", "eventOut", "n_martin_bar_base");
  b.connectEvent("n_martin_edge_add1", "eventOut", "n_martin_bar_add1");
  b.connectEvent("n_martin_add2_gate", "eventOut", "n_martin_bar_add2");
  b.connectEvent("n_martin_edge_exit", "eventOut", "n_martin_bar_exit");
  b.connectEvent("n_martin_symbol", "eventOut", "n_martin_table");
  b.connectData("n_martin_base_level", "value", "n_martin_table", "value1");
  b.connectData("n_martin_add1_level", "value", "n_martin_table", "value2");
  b.connectData("n_martin_add2_level", "value", "n_martin_table", "value3");
  b.connectData("n_martin_exit_level", "value", "n_martin_table", "value4");
  // A plotchar draws only with a shape input: its own condition goes there
  // as well, so each marker is the default shape in the marker's colour.
  b.connectData("n_martin_base_cond", "result", "n_martin_marker_base", "shape");
  b.connectData("n_martin_add1_cond", "result", "n_martin_marker_add1", "shape");
  b.connectData("n_martin_add2_cond", "result", "n_martin_marker_add2", "shape");
  b.connectData("n_martin_exit_cond", "result", "n_martin_marker_exit", "shape");

  std::vector<BlueprintCanvasGroup> groups{
      {.id = "group_martin_market",
       .title = "Market Inputs",
       .color = "#56CCF2",
       .nodeIds = {"n_martin_onbar", "n_martin_symbol", "n_martin_ohlcv", "n_martin_position", "n_martin_bb",
                   "n_martin_atr"}},
      {.id = "group_martin_logic",
       .title = "Martingale Logic",
       .color = "#F2994A",
       .nodeIds = {"n_martin_base_level", "n_martin_add1_level", "n_martin_add2_level", "n_martin_exit_level",
                   "n_martin_base_cond",  "n_martin_add1_cond",  "n_martin_add2_cond",  "n_martin_exit_cond",
                   "n_martin_base_route", "n_martin_base_gate",  "n_martin_edge_add1",  "n_martin_add2_route",
                   "n_martin_add2_gate",  "n_martin_edge_exit",  "n_martin_base_plot",  "n_martin_add_plot",
                   "n_martin_exit_plot",  "n_martin_entry_risk", "n_martin_close_risk", "n_martin_entry_base",
                   "n_martin_entry_add1", "n_martin_entry_add2", "n_martin_close"}},
      {.id = "group_martin_chart",
       .title = "Chart Layers",
       .color = "#2F80ED",
       .nodeIds = {"n_martin_plot_upper", "n_martin_plot_middle", "n_martin_plot_lower", "n_martin_level_base",
                   "n_martin_level_add1", "n_martin_level_add2", "n_martin_level_exit", "n_martin_hline_avg_entry",
                   "n_martin_recovery_line", "n_martin_recovery_box", "n_martin_bar_base", "n_martin_bar_add1",
                   "n_martin_bar_add2", "n_martin_bar_exit", "n_martin_marker_base", "n_martin_marker_add1",
                   "n_martin_marker_add2", "n_martin_marker_exit", "n_martin_table"}},
  };

  Value metadata = defaultMetadata(QStringLiteral("tpl_demo_martingale"));
  detail::setTemplateMetadata(
      metadata,
      {.templateId = "tpl_demo_martingale",
       .description =
           "A demo martingale blueprint with cooldown-gated base entries, two wider ATR-spaced add layers, a quicker recovery close, and rich chart visualization for levels, bands, zones, signals, and table output.",
       .canvasGroups = std::move(groups),
       .unsupportedFeatures = {
           "This martingale blueprint is for chart and node-structure demonstration, not optimized live trading.",
           "It uses only one long lane, two add layers, and no liquidation, funding, kill-switch, max drawdown, or account-level exposure guard.",
           "Real martingale systems can concentrate risk quickly; add hard risk controls before any live use."}});
  return detail::templateDocument(buildMs, QStringLiteral("马丁策略"), b, std::move(metadata));
}

}  // namespace kw
