// Hand-picked rows of the five templates: the nodes and wires their own
// documentation singles out.

#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "blueprint_core/services/templates/template_test_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

BlueprintNodePtr nodeOf(const BlueprintDocumentPtr& document, const QString& id) {
  for (const BlueprintNodePtr& n : document->nodes()) {
    if (n->id() == id) return n;
  }
  ADD_FAILURE() << "no node " << id.toStdString();
  return nullptr;
}

QStringList keysOf(const Value& map) {
  QStringList out;
  for (const auto& [key, v] : map.asMap()) out << key;
  return out;
}

// "fromNode.port -> toNode.port" of every wire that touches the node.
QStringList wiresOf(const BlueprintDocumentPtr& document, const QString& nodeId) {
  QStringList out;
  for (const BlueprintConnection& c : document->connections()) {
    if (c.fromNodeId == nodeId || c.toNodeId == nodeId)
      out << c.fromNodeId + "." + c.fromPortKey + " -> " + c.toNodeId + "." + c.toPortKey;
  }
  return out;
}

QStringList parameterIds(const BlueprintDocumentPtr& document) {
  QStringList out;
  const Value entries = document->metadata().value("customParameters");
  for (const Value& e : entries.asList()) out << e.value("id").toString();
  return out;
}

TEST(BuiltInTemplateContentTest, GridTableStartsHiddenAndTheGridExposesTwelveParameters) {
  const BlueprintDocumentPtr grid = test::buildTemplate("tpl_demo_grid_trading");
  const BlueprintNodePtr table = nodeOf(grid, "n_grid_table");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->params(), Value::object({{"title", "Grid"},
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
  EXPECT_EQ(parameterIds(grid),
            QStringList({"n_grid_onbar::timeframe", "n_grid_ohlcv::limit", "n_grid_bb::period", "n_grid_entry::orderType",
                         "n_grid_entry::qtyMode", "n_grid_entry::qty", "n_grid_entry::limitOffsetPct",
                         "n_grid_close::orderType", "n_grid_close::limitOffsetPct", "n_grid_table::visible",
                         "n_grid_entry_risk::minQty", "n_grid_close_risk::minQty"}));
  const Value qty = grid->metadata().value("customParameters").at(5);
  EXPECT_EQ(qty.value("nodeName"), Value("strategy.entry"));
  EXPECT_EQ(qty.value("value"), Value(30.0));
  EXPECT_EQ(qty.value("min"), Value(1e-7));
  EXPECT_FALSE(qty.contains("max"));
  const Value limit = grid->metadata().value("customParameters").at(1);
  EXPECT_EQ(limit.value("min"), Value(20));  // integer bounds stay integers
  EXPECT_EQ(limit.value("max"), Value(2000));
  EXPECT_FALSE(grid->metadata().contains("symbol"));
}

TEST(BuiltInTemplateContentTest, TrendKeepsItsNegativePositionAndItsExitTimeMemory) {
  const BlueprintDocumentPtr trend = test::buildTemplate("tpl_simple_trend_trading");
  const BlueprintNodePtr reclaim = nodeOf(trend, "n_trend_long_reclaim");
  ASSERT_TRUE(reclaim);
  EXPECT_EQ(reclaim->position(), QPointF(1080.0, -20.0));
  EXPECT_EQ(reclaim->params().size(), 0);
  EXPECT_EQ(nodeOf(trend, "n_trend_last_exit_time")->params(), Value::object({{"key", "trend_last_exit_time"}}));
  EXPECT_EQ(nodeOf(trend, "n_trend_set_last_exit_time")->params(), Value::object({{"key", "trend_last_exit_time"}}));
  EXPECT_EQ(nodeOf(trend, "n_trend_long_entry_cond")->params().value("expression"),
            Value("a and b > c and d > b and e and (g <= 0 or f - g >= 14400000)"));
  EXPECT_EQ(wiresOf(trend, "n_trend_exit_time_select"),
            QStringList({"n_trend_exit_any.result -> n_trend_exit_time_select.condition",
                         "n_trend_time_value.value -> n_trend_exit_time_select.trueValue",
                         "n_trend_last_exit_time.value -> n_trend_exit_time_select.falseValue",
                         "n_trend_exit_time_select.result -> n_trend_set_last_exit_time.value"}));
  const QStringList ids = parameterIds(trend);
  ASSERT_EQ(ids.size(), 19);
  EXPECT_EQ(ids.first(), "n_trend_onbar::timeframe");
  EXPECT_EQ(ids.at(13), "n_trend_table::visible");
  EXPECT_EQ(ids.last(), "n_trend_close_risk::minQty");
}

TEST(BuiltInTemplateContentTest, MartingaleHidesItsRawSignalMarkersAndHasNoProjectParameters) {
  const BlueprintDocumentPtr martin = test::buildTemplate("tpl_demo_martingale");
  for (const char* id : {"n_martin_marker_base", "n_martin_marker_add1", "n_martin_marker_add2", "n_martin_marker_exit"}) {
    const BlueprintNodePtr marker = nodeOf(martin, id);
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->params().value("visible"), Value(false)) << id;
    EXPECT_EQ(keysOf(marker->params()).last(), "visible") << id;
  }
  EXPECT_FALSE(martin->metadata().contains("customParameters"));
  EXPECT_FALSE(martin->metadata().contains("parameterSchema"));
  EXPECT_EQ(nodeOf(martin, "n_martin_base_gate")->params(), Value::object({{"cooldownSec", 3600}}));
  // The base entry asks only while flat; the adds follow their conditions.
  EXPECT_TRUE(wiresOf(martin, "n_martin_entry_base").contains("n_martin_position.isFlat -> n_martin_entry_base.when"));
}

TEST(BuiltInTemplateContentTest, BreakoutLeavesItsChannelTextUnwiredAndMarksLongExitsOnly) {
  const BlueprintDocumentPtr breakout = test::buildTemplate("tpl_breakout_trading");
  EXPECT_TRUE(wiresOf(breakout, "n_break_level_text").isEmpty());
  EXPECT_EQ(keysOf(nodeOf(breakout, "n_break_level_text")->params()),
            QStringList({"color", "textFallback", "size", "barsAgo", "pane", "layer", "zIndex", "visible"}));
  EXPECT_EQ(wiresOf(breakout, "n_break_exit_marker"),
            QStringList({"n_break_long_exit_cond.result -> n_break_exit_marker.series",
                         "n_break_donchian.middle -> n_break_exit_marker.value",
                         "n_break_long_exit_cond.result -> n_break_exit_marker.shape"}));
  EXPECT_EQ(wiresOf(breakout, "n_break_short_exit_cond"),
            QStringList({"n_break_position.qty -> n_break_short_exit_cond.a",
                         "n_break_ohlcv.close -> n_break_short_exit_cond.b",
                         "n_break_short_target.value -> n_break_short_exit_cond.c",
                         "n_break_short_stop.value -> n_break_short_exit_cond.d",
                         "n_break_ema.value -> n_break_short_exit_cond.e",
                         "n_break_short_exit_cond.result -> n_break_edge_short_exit.condition",
                         "n_break_short_exit_cond.result -> n_break_close_short.when"}));
  EXPECT_FALSE(breakout->metadata().contains("customParameters"));
}

TEST(BuiltInTemplateContentTest, RangeKeepsVisibleBeforeLayerAndUsesAtrOnlyForItsStops) {
  const BlueprintDocumentPtr range = test::buildTemplate("tpl_range_oscillation_trading");
  EXPECT_EQ(keysOf(nodeOf(range, "n_range_plot_rsi")->params()),
            QStringList({"style", "color", "lineWidth", "histBase", "pane", "visible", "layer", "zIndex"}));
  EXPECT_EQ(nodeOf(range, "n_range_plot_rsi")->params().value("histBase"), Value(50.0));
  EXPECT_EQ(keysOf(nodeOf(range, "n_range_plot_adx")->params()),
            QStringList({"style", "color", "lineWidth", "histBase", "pane", "visible", "layer", "zIndex"}));
  EXPECT_EQ(keysOf(nodeOf(range, "n_range_mean_text")->params()),
            QStringList({"color", "textFallback", "size", "barsAgo", "pane", "visible", "layer", "zIndex"}));
  QStringList atrReaders;
  for (const BlueprintConnection& c : range->connections()) {
    if (c.fromNodeId == "n_range_atr") atrReaders << c.toNodeId + "." + c.toPortKey;
  }
  EXPECT_EQ(atrReaders, QStringList({"n_range_long_stop.b", "n_range_short_stop.b"}));
  EXPECT_EQ(wiresOf(range, "n_range_exit_marker"),
            QStringList({"n_range_long_exit_cond.result -> n_range_exit_marker.series",
                         "n_range_bb.middle -> n_range_exit_marker.value",
                         "n_range_long_exit_cond.result -> n_range_exit_marker.shape"}));
}

}  // namespace
}  // namespace kw
