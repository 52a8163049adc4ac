/*
 * Builds the indicator, logic and signal node schemas with a CatalogBuilder and compares them with
 * tables written out by hand. The fixture rebuilds the list before each test, after the base class
 * has done its own set-up, because labels are translated at build time. The id and port tables are
 * matched with the schemas by index, so the order of the append calls is part of what is tested.
 * The param tables look schemas up by id instead. Expected texts go through the same translation
 * as the schemas, so both sides must be made in the same language.
 */
#include "blueprint_core/models/blueprint_node_catalog.h"

#include "blueprint_core/models/catalog/catalog_builder.h"
#include "blueprint_core/models/catalog_test_locale.h"
#include "common/i18n/translation.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace kw {
namespace {

using test::CatalogLocaleTest;

// A table text as the catalog stores it: keys translated, literals unchanged.
QString shown(const char* text) {
  // The tables hold Chinese literals, so the bytes have to be read as UTF-8.
  const QString t = QString::fromUtf8(text);
  // The node_ prefix alone decides. "node_period_label" is looked up in the language active at the
  // time of the call, while "KAMA", "快线周期" and the empty text come back as they are. A literal
  // label that began with node_ could not be written in these tables.
  return t.startsWith(u"node_") ? tr(t) : t;
}

// Positions 34 to 87, built the way the catalog builds them.
BlueprintNodeSchemaList buildFamilies() {
  // The builder collects schemas in the order of these calls, and the tests compare by index, so
  // swapping two calls fails even if no schema changed. The trend-state call stands between the
  // signal and the logic-flow calls, which puts strategy.trend_state just before
  // logic.edge_trigger in the tables.
  CatalogBuilder b;
  appendIndicatorNodeSchemas(b);
  appendLogicNodeSchemas(b);
  appendSignalNodeSchemas(b);
  appendTrendStateNodeSchema(b);
  appendLogicFlowNodeSchemas(b);
  return b.take();
}

// Gives each test a freshly built schema list, so a test that switches the language and rebuilds
// cannot affect the next one through this list.
class IndicatorLogicSignalSchemasTest : public CatalogLocaleTest {
 protected:
  void SetUp() override {
    // Has to run before the build: the schemas keep the texts they were built with, so whatever
    // the base class prepares must be in place by then.
    CatalogLocaleTest::SetUp();
    schemas = buildFamilies();
  }
  // Scans the list and returns the first schema with this id. A miss is recorded as a failure
  // without ending the test, and the caller gets an empty schema, not a null pointer.
  BlueprintNodeSchemaPtr byId(const QString& id) const {
    for (const auto& s : schemas) {
      if (s->id == id) return s;
    }
    ADD_FAILURE() << "no schema " << id.toStdString();
    return std::make_shared<const BlueprintNodeSchema>();
  }
  // Holds the schemas in catalog order. Filled by SetUp and replaced as a whole when a test needs
  // them in another language.
  BlueprintNodeSchemaList schemas;
};

TEST_F(IndicatorLogicSignalSchemasTest, FiftyFourSchemasInCatalogOrder) {
  // Short names keep the category column narrow. The state category occurs in a single row and is
  // written in full there.
  constexpr auto ind = BlueprintNodeCategory::indicator;
  constexpr auto logic = BlueprintNodeCategory::logic;
  constexpr auto sig = BlueprintNodeCategory::signal;
  struct Case {
    const char* id;
    const char* title;
    BlueprintNodeCategory category;
    // A translation key, passed through tr when compared. The title is different: it is plain text
    // and is compared as it stands.
    const char* description;
  };
  // The id prefix does not tell the category, so each row states it. logic.cross_over and
  // strategy.date_range_filter are signal nodes, while strategy.trend_state is the one state node.
  const Case cases[] = {
      {"indicator.sma", "SMA", ind, "node_indicator_sma_desc"},
      {"indicator.ema", "EMA", ind, "node_indicator_ema_desc"},
      {"indicator.kama", "KAMA", ind, "node_indicator_kama_desc"},
      {"indicator.rsi", "RSI", ind, "node_indicator_rsi_desc"},
      {"indicator.atr", "ATR", ind, "node_indicator_atr_desc"},
      {"indicator.atr_median", "ATR Median", ind, "node_indicator_atr_median_desc"},
      {"indicator.bb", "Bollinger Bands", ind, "node_indicator_bollinger_desc"},
      {"indicator.macd", "MACD", ind, "node_indicator_macd_desc"},
      {"indicator.donchian", "Donchian", ind, "node_indicator_donchian_desc"},
      {"indicator.adx", "ADX", ind, "node_indicator_adx_desc"},
      {"indicator.chop", "CHOP", ind, "node_indicator_choppiness_desc"},
      {"indicator.vwap", "VWAP", ind, "node_indicator_vwap_desc"},
      {"indicator.stoch", "Stoch", ind, "node_indicator_stochastic_desc"},
      {"indicator.stoch_rsi", "Stochastic RSI", ind, "node_indicator_stoch_rsi_desc"},
      {"indicator.highest", "Highest N", ind, "node_indicator_highest_desc"},
      {"indicator.lowest", "Lowest N", ind, "node_indicator_lowest_desc"},
      {"indicator.ichimoku", "Ichimoku", ind, "node_indicator_ichimoku_desc"},
      {"indicator.supertrend", "Supertrend", ind, "node_indicator_supertrend_desc"},
      {"indicator.fibonacci", "Fibonacci Retracement", ind, "node_indicator_fibonacci_desc"},
      {"indicator.cci", "CCI", ind, "node_indicator_cci_desc"},
      {"indicator.williams_r", "Williams %R", ind, "node_indicator_williams_r_desc"},
      {"indicator.parabolic_sar", "Parabolic SAR", ind, "node_indicator_psar_desc"},
      {"indicator.obv", "OBV", ind, "node_indicator_obv_desc"},
      {"indicator.mfi", "MFI", ind, "node_indicator_mfi_desc"},
      {"indicator.volume", "Volume", ind, "node_indicator_volume_proxy_desc"},
      {"indicator.keltner", "Keltner Channels", ind, "node_indicator_keltner_desc"},
      {"indicator.roc", "ROC", ind, "node_indicator_roc_desc"},
      {"indicator.momentum", "Momentum", ind, "node_indicator_momentum_desc"},
      {"indicator.smoothed_momentum", "Smoothed Momentum", ind, "node_indicator_smoothed_momentum_desc"},
      {"indicator.wavetrend", "WaveTrend", ind, "node_indicator_wavetrend_desc"},
      {"indicator.aroon", "Aroon", ind, "node_indicator_aroon_desc"},
      {"indicator.cmf", "CMF", ind, "node_indicator_cmf_desc"},
      {"indicator.pivot_points", "Pivot Points", ind, "node_indicator_pivot_desc"},
      {"logic.compare", "Compare", logic, "node_logic_compare_desc"},
      {"logic.boolean_and", "AND", logic, "node_logic_and_desc"},
      {"logic.boolean_or", "OR", logic, "node_logic_or_desc"},
      {"logic.boolean_not", "NOT", logic, "node_logic_not_desc"},
      {"logic.cross_over", "CrossOver", sig, "node_logic_cross_over_desc"},
      {"logic.cross_under", "CrossUnder", sig, "node_logic_cross_under_desc"},
      {"signal.enter_range", "Enter Range", sig, "node_signal_enter_range_desc"},
      {"signal.leave_range", "Leave Range", sig, "node_signal_leave_range_desc"},
      {"signal.breakout", "Breakout", sig, "node_signal_breakout_desc"},
      {"signal.breakdown", "Breakdown", sig, "node_signal_breakdown_desc"},
      {"strategy.date_range_filter", "Date Range Filter", sig, "node_strategy_date_range_filter_desc"},
      {"strategy.cross_signal", "Cross Signal", sig, "node_strategy_cross_signal_desc"},
      {"strategy.trend_state", "Trend State", BlueprintNodeCategory::state, "node_strategy_trend_state_desc"},
      {"logic.edge_trigger", "Edge Trigger", logic, "node_logic_edge_trigger_desc"},
      {"logic.if_else", "If-Else", logic, "node_logic_if_else_desc"},
      {"bool.expression", "Bool Expression", logic, "node_bool_expression_desc"},
      {"logic.bool_expr", "Bool Expr", logic, "node_bool_expression_legacy_desc"},
      {"logic.ternary", "Select / Ternary", logic, "node_logic_ternary_desc"},
      {"logic.select_value", "Select Value", logic, "node_logic_select_desc"},
      {"logic.gate", "Gate", logic, "node_logic_gate_desc"},
      {"logic.once_per_bar", "Once Per Bar", logic, "node_logic_once_per_bar_desc"},
  };
  // Must be fatal: the loop runs to the size of the schema list and uses the same index for the
  // table, so a shorter table would be read past its end.
  ASSERT_EQ(schemas.size(), std::size(cases));
  // Tallies schemas by category. A missing map entry starts at 0, so the increment below needs no
  // set-up.
  std::map<BlueprintNodeCategory, int> counts;
  for (std::size_t i = 0; i < schemas.size(); ++i) {
    const BlueprintNodeSchema& s = *schemas[i];
    // Turns the index into the catalog position for the message: row 0 is position 34 and the last
    // row, 53, is position 87.
    EXPECT_EQ(s.id, cases[i].id) << "position " << i + 34;
    EXPECT_EQ(s.title, cases[i].title) << cases[i].id;
    EXPECT_EQ(s.category, cases[i].category) << cases[i].id;
    EXPECT_EQ(s.description, tr(cases[i].description)) << cases[i].id;
    // These families hold neither event sources nor risk nodes, so both flags are expected to be
    // off for the whole table and need no column.
    EXPECT_FALSE(s.isEventSource) << cases[i].id;
    EXPECT_FALSE(s.isRiskNode) << cases[i].id;
    ++counts[s.category];
  }
  // The four counts add up to 54 (33 + 12 + 8 + 1), the size of the table, so no schema can sit in
  // a further category.
  EXPECT_EQ(counts[ind], 33);
  EXPECT_EQ(counts[logic], 12);
  EXPECT_EQ(counts[sig], 8);
  EXPECT_EQ(counts[BlueprintNodeCategory::state], 1);
}

// Every port of every schema, written "key|valueType|label" for data ports and
// "key|event|label" for event ports (which carry voidType).
TEST_F(IndicatorLogicSignalSchemasTest, Ports) {
  using Ports = std::vector<const char*>;
  struct Case {
    const char* id;
    Ports inputs;
    Ports outputs;
  };
  // Port texts used by several rows are named once here. Changing one of them changes the
  // expectation of each row that uses it, so a port that differs for a single node belongs in that
  // node's row.
  const char* series = "series|ohlcvSeries|node_kline_series_label";
  // Four inputs that share the ohlcvSeries type: the whole series first, then high, low and close.
  // RSI, ATR, ADX and CHOP use it. indicator.atr_median does not: it has no series port and gives
  // its three inputs literal labels.
  const Ports seriesHlc{series, "high|ohlcvSeries|node_high_price_series_label",
                        "low|ohlcvSeries|node_low_price_series_label",
                        "close|ohlcvSeries|node_close_price_series_label"};
  // Output order is upper, middle, lower. Bollinger Bands, Donchian and Keltner share it.
  const Ports bands{"upper|number|node_upper_band_label", "middle|number|node_middle_band_label",
                    "lower|number|node_lower_band_label"};
  // Same port keys as seriesPair below but another type: a and b are booleans for AND and OR, and
  // numbers for the two cross nodes.
  const Ports boolPair{"a|boolType|node_condition_1_label", "b|boolType|node_condition_2_label"};
  const Ports seriesPair{"a|number|node_series_1_label", "b|number|node_series_2_label"};
  // The tested value comes first and the bounds follow, lower before upper. Ports are compared by
  // index, so the order within the list is checked as well as the content.
  const Ports range{"value|number|node_current_value_label", "lower|number|node_lower_bound_label",
                    "upper|number|node_upper_bound_label"};
  const Ports level{"value|number|node_current_value_label", "level|number|node_threshold_label"};
  // The plain result port. The cross, range and breakout rows use the same key and type but spell
  // the port out, because their labels say what happened.
  const char* result = "result|boolType|node_result_label";
  // Here "event" in the middle part is a marker and not a value type; expectPorts turns it into
  // the event flow kind.
  const char* eventIn = "eventIn|event|node_event_input_label";
  const char* eventOut = "eventOut|event|node_event_output_label";
  const char* condition = "condition|boolType|node_condition_label";
  // Rows follow the schema order, one per schema, and the id is checked again in the loop. Some
  // rows break the usual pattern: indicator.volume takes a seriesNumber where its neighbours take
  // ohlcvSeries, and the Fibonacci keys drop the decimal point, so level236 is labelled 23.6%
  // while level100 is 100.0%. The expression nodes differ in their inputs: bool.expression has a,
  // logic.bool_expr has a to d, and logic.ternary has a to h.
  const Case cases[] = {
      {"indicator.sma", {series}, {"value|number|node_value_label"}},
      {"indicator.ema", {series}, {"value|number|node_value_label"}},
      {"indicator.kama",
       {series},
       {"value|number|KAMA", "previous|number|node_previous_value_label", "slope|number|node_slope_label",
        "trend|number|node_trend_direction_label"}},
      {"indicator.rsi", seriesHlc, {"value|number|RSI"}},
      {"indicator.atr", seriesHlc, {"value|number|ATR"}},
      {"indicator.atr_median",
       {"high|ohlcvSeries|High序列", "low|ohlcvSeries|Low序列", "close|ohlcvSeries|Close序列"},
       {"atr|number|ATR", "median|number|node_atr_median_label"}},
      {"indicator.bb", {series}, bands},
      {"indicator.macd", {series}, {"macd|number|MACD", "signal|number|Signal", "hist|number|Hist"}},
      {"indicator.donchian", {series}, bands},
      {"indicator.adx", seriesHlc, {"value|number|ADX"}},
      {"indicator.chop", seriesHlc, {"value|number|CHOP"}},
      {"indicator.vwap", {series}, {"value|number|VWAP"}},
      {"indicator.stoch", {series}, {"k|number|K", "d|number|D"}},
      {"indicator.stoch_rsi", {series}, {"k|number|K", "d|number|D"}},
      {"indicator.highest", {series}, {"value|number|node_highest_value_label"}},
      {"indicator.lowest", {series}, {"value|number|node_lowest_value_label"}},
      {"indicator.ichimoku",
       {series},
       {"conversion|number|node_conversion_line_label", "base|number|node_base_line_label",
        "spanA|number|node_span_a_label", "spanB|number|node_span_b_label", "lagging|number|node_lagging_line_label"}},
      {"indicator.supertrend",
       {series},
       {"value|number|node_trend_line_label", "trend|number|node_direction_label"}},
      {"indicator.fibonacci",
       {series},
       {"level0|number|0.0%", "level236|number|23.6%", "level382|number|38.2%", "level500|number|50.0%",
        "level618|number|61.8%", "level786|number|78.6%", "level100|number|100.0%"}},
      {"indicator.cci", {series}, {"value|number|CCI"}},
      {"indicator.williams_r", {series}, {"value|number|%R"}},
      {"indicator.parabolic_sar", {series}, {"value|number|SAR", "trend|number|node_direction_label"}},
      {"indicator.obv", {series}, {"value|number|OBV"}},
      {"indicator.mfi", {series}, {"value|number|MFI"}},
      {"indicator.volume",
       {"series|seriesNumber|node_kline_series_label"},
       {"value|number|node_current_volume_label", "average|number|node_average_volume_label"}},
      {"indicator.keltner", {series}, bands},
      {"indicator.roc", {series}, {"value|number|ROC"}},
      {"indicator.momentum", {series}, {"value|number|Momentum"}},
      {"indicator.smoothed_momentum",
       {series},
       {"momentum|number|node_raw_momentum_label", "value|number|node_smoothed_momentum_label",
        "bull|boolType|node_bullish_label", "bear|boolType|node_bearish_label"}},
      {"indicator.wavetrend",
       {series},
       {"wt1|number|WT1", "wt2|number|WT2", "bull|boolType|node_bullish_condition_label",
        "bear|boolType|node_bearish_condition_label", "crossOver|boolType|node_cross_over_label",
        "crossUnder|boolType|node_cross_under_label"}},
      {"indicator.aroon", {series}, {"up|number|Aroon Up", "down|number|Aroon Down", "oscillator|number|Osc"}},
      {"indicator.cmf", {series}, {"value|number|CMF"}},
      {"indicator.pivot_points",
       {series},
       {"pp|number|PP", "r1|number|R1", "r2|number|R2", "r3|number|R3", "s1|number|S1", "s2|number|S2",
        "s3|number|S3"}},
      {"logic.compare",
       {"left|number|node_compare_value_1_label", "right|number|node_compare_value_2_label"},
       {result}},
      {"logic.boolean_and", boolPair, {result}},
      {"logic.boolean_or", boolPair, {result}},
      {"logic.boolean_not", {"value|boolType|node_value_label"}, {result}},
      {"logic.cross_over", seriesPair, {"result|boolType|node_cross_over_label"}},
      {"logic.cross_under", seriesPair, {"result|boolType|node_cross_under_label"}},
      {"signal.enter_range", range, {"result|boolType|node_enter_range_label"}},
      {"signal.leave_range", range, {"result|boolType|node_leave_range_label"}},
      {"signal.breakout", level, {"result|boolType|node_breakout_label"}},
      {"signal.breakdown", level, {"result|boolType|node_breakdown_label"}},
      {"strategy.date_range_filter",
       {eventIn, "time|timestamp|node_time_input_label"},
       {"inRange|boolType|node_allow_entry_label", "expired|boolType|node_expired_label",
        "eventOut|event|node_in_window_event_label", "closeOut|event|node_close_on_end_event_label"}},
      {"strategy.cross_signal",
       {"source|number|node_source_value_label", "basis|number|node_base_line_label",
        "epsilon|number|node_volatility_bandwidth_label"},
       {"upper|number|node_upper_bound_label", "lower|number|node_lower_bound_label",
        "changeUp|boolType|node_bullish_switch_label", "changeDown|boolType|node_bearish_switch_label"}},
      {"strategy.trend_state",
       {"changeUp|boolType|node_bullish_switch_label", "changeDown|boolType|node_bearish_switch_label"},
       {"state|text|node_state_text_label", "stateCode|number|node_state_numeric_label",
        "isLong|boolType|node_current_bullish_label", "isShort|boolType|node_current_bearish_label"}},
      {"logic.edge_trigger", {eventIn, condition}, {"eventOut|event|node_edge_trigger_label"}},
      {"logic.if_else", {eventIn, condition}, {"trueOut|event|node_true_label", "falseOut|event|node_false_label"}},
      {"bool.expression", {"a|any|a"}, {result}},
      {"logic.bool_expr", {"a|any|a", "b|any|b", "c|any|c", "d|any|d"}, {result}},
      {"logic.ternary",
       {"a|any|a", "b|any|b", "c|any|c", "d|any|d", "e|any|e", "f|any|f", "g|any|g", "h|any|h"},
       {"result|any|node_result_label"}},
      {"logic.select_value",
       {condition, "trueValue|any|node_true_value_label", "falseValue|any|node_false_value_label"},
       {"result|any|node_result_label"}},
      {"logic.gate", {eventIn}, {eventOut}},
      {"logic.once_per_bar", {eventIn}, {eventOut}},
  };
  // Compares one port list with its texts, index by index. A fatal check in here leaves just this
  // lambda, so after a wrong input count the outputs and the following schemas are still compared.
  // Such checks need a function that returns void, which is why nothing is returned.
  auto expectPorts = [](const BlueprintPortSchemaList& actual, const Ports& expected) {
    // Stops before the loop, which indexes the actual ports by the size of the expected list.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // "value|number|KAMA" splits into key, type and label. A label that contained the separator
      // would give a fourth part and fail the count check below.
      const QStringList parts = QString::fromUtf8(expected[i]).split(u'|');
      ASSERT_EQ(parts.size(), 3) << expected[i];
      const bool isEvent = parts[1] == u"event";
      // "event" has to be handled before the lookup, since event ports are expected to carry
      // voidType. Other names, such as number or boolType, are turned into the enum by fromName;
      // value() relies on the name being a known one, so a typing slip in the table does not pass
      // unnoticed.
      const auto type = isEvent ? BlueprintValueType::voidType : fromName<BlueprintValueType>(parts[1]).value();
      const BlueprintPortSchema& port = *actual[i];
      EXPECT_EQ(port.key, parts[0]);
      EXPECT_EQ(port.flowKind, isEvent ? BlueprintFlowKind::event : BlueprintFlowKind::data) << expected[i];
      EXPECT_EQ(port.valueType, type) << expected[i];
      // No port in these families is expected to have multi set, so the table has no column for
      // it.
      EXPECT_FALSE(port.multi) << expected[i];
      // shown takes UTF-8 bytes, so the label is converted back. The temporary byte array lives
      // until the end of this statement, long enough for the call.
      EXPECT_EQ(port.label, shown(parts[2].toUtf8().constData())) << expected[i];
    }
  };
  // Same size on both sides lets one index serve the table and the schemas in the loop below.
  ASSERT_EQ(std::size(cases), schemas.size());
  for (std::size_t i = 0; i < schemas.size(); ++i) {
    // Adds the schema id to failures raised inside expectPorts, whose own messages know just the
    // port text. Many nodes share a text such as "value|number|node_value_label", which would not
    // tell them apart.
    SCOPED_TRACE(cases[i].id);
    EXPECT_EQ(schemas[i]->id, cases[i].id);
    expectPorts(schemas[i]->inputs, cases[i].inputs);
    expectPorts(schemas[i]->outputs, cases[i].outputs);
  }
}

TEST_F(IndicatorLogicSignalSchemasTest, ParameterListsInOrder) {
  // Lists the schemas whose params are not exactly one period. An empty list is an entry of its
  // own: without the one for indicator.obv the test would expect a period there. A new node with
  // other params needs a row here, a plain indicator does not.
  const std::map<QString, QStringList> expected{
      {"indicator.kama", {"erPeriod", "fastPeriod", "slowPeriod", "slopeLookback"}},
      {"indicator.atr_median", {"atrPeriod", "medianPeriod"}},
      {"indicator.macd", {"fastPeriod", "slowPeriod", "signalPeriod"}},
      {"indicator.stoch", {"period", "smoothK", "smoothD"}},
      {"indicator.stoch_rsi", {"period", "smoothK", "smoothD"}},
      {"indicator.ichimoku", {"conversionPeriod", "basePeriod", "spanBPeriod", "displacement"}},
      {"indicator.supertrend", {"period", "multiplier"}},
      {"indicator.parabolic_sar", {"afStart", "afStep", "afMax"}},
      {"indicator.obv", {}},
      {"indicator.keltner", {"emaPeriod", "atrPeriod", "multiplier"}},
      {"indicator.smoothed_momentum", {"period", "smooth"}},
      {"indicator.wavetrend", {"channelLength", "averageLength", "maLength", "overbought", "oversold"}},
      {"logic.compare", {"operator", "rightConst"}},
      {"logic.boolean_and", {}},
      {"logic.boolean_or", {}},
      {"logic.boolean_not", {}},
      {"logic.cross_over", {"constValue"}},
      {"logic.cross_under", {"constValue"}},
      {"signal.enter_range", {"lowerConst", "upperConst"}},
      {"signal.leave_range", {"lowerConst", "upperConst"}},
      {"signal.breakout", {"levelConst"}},
      {"signal.breakdown", {"levelConst"}},
      {"strategy.date_range_filter", {"enabled", "startTime", "endTime", "closeAfterEnd"}},
      {"strategy.cross_signal", {"mode", "sticky"}},
      {"strategy.trend_state", {"longCode", "shortCode"}},
      {"logic.edge_trigger", {}},
      {"logic.if_else", {}},
      {"bool.expression", {"expression", "variableCount", "aliasA"}},
      {"logic.bool_expr", {"expression"}},
      {"logic.ternary",
       {"expression", "aliasA", "aliasB", "aliasC", "aliasD", "aliasE", "aliasF", "aliasG", "aliasH"}},
      {"logic.select_value", {}},
      {"logic.gate", {"cooldownSec"}},
      {"logic.once_per_bar", {}},
  };
  for (const auto& s : schemas) {
    QStringList keys;
    // Keys are gathered in schema order and the lists are compared as a whole, so macd with
    // slowPeriod before fastPeriod would fail, as would a missing, doubled or additional key.
    for (const auto& p : s->params) keys << p->key;
    const auto it = expected.find(s->id);
    // The remaining indicators have the one param `period`.
    const QStringList want = it != expected.end() ? it->second : QStringList{"period"};
    EXPECT_EQ(keys, want) << s->id.toStdString();
  }
}

// Every param field as written in the node tables, with the kind of each
// default and limit (20 and 20.0 differ).
TEST_F(IndicatorLogicSignalSchemasTest, ParameterFields) {
  constexpr auto kNum = BlueprintParamType::number;
  constexpr auto kInt = BlueprintParamType::integer;
  constexpr auto kBool = BlueprintParamType::boolType;
  constexpr auto kText = BlueprintParamType::text;
  constexpr auto kSelect = BlueprintParamType::select;
  // A null value, used in the limit columns for params that have no minimum or maximum.
  const Value none;
  // One expected param. Default and limits are values and not plain numbers, because a default may
  // be a number, a boolean or a text and a limit may be absent.
  struct Case {
    const char* id;
    const char* key;
    BlueprintParamType type;
    Value defaultValue;
    Value min;
    Value max;
    QStringList options;
    const char* label;
    const char* description;
  };
  // The label shared by the plain period params. Rows with another label, such as the ATR period
  // of supertrend, spell out their own key.
  const char* period = "node_period_label";
  // Rows are found by node id and param key, so their order has no effect here; the order of
  // params is covered by ParameterListsInOrder. For logic.ternary just the first and last alias
  // are listed, since a separate test walks through all eight. Number kinds are mixed on purpose
  // within a row: the supertrend multiplier has a default of 3.0 and a minimum of 0.1, but an
  // integer 20 as its maximum.
  const Case cases[] = {
      {"indicator.sma", "period", kInt, 20, 2, 500, {}, period, ""},
      {"indicator.ema", "period", kInt, 21, 2, 500, {}, period, ""},
      {"indicator.kama", "erPeriod", kInt, 10, 2, 200, {}, "node_er_period_label", ""},
      {"indicator.kama", "fastPeriod", kInt, 2, 1, 50, {}, "node_fast_ma_period_label", ""},
      {"indicator.kama", "slowPeriod", kInt, 30, 2, 300, {}, "node_slow_ma_period_label", ""},
      {"indicator.kama", "slopeLookback", kInt, 5, 1, 50, {}, "node_slope_lookback_label", ""},
      {"indicator.rsi", "period", kInt, 14, 2, 300, {}, period, ""},
      {"indicator.atr", "period", kInt, 14, 2, 300, {}, period, ""},
      {"indicator.atr_median", "atrPeriod", kInt, 14, 2, 300, {}, "node_atr_period_label", ""},
      {"indicator.atr_median", "medianPeriod", kInt, 50, 5, 500, {}, "node_median_window_label", ""},
      {"indicator.bb", "period", kInt, 20, 2, 300, {}, period, ""},
      {"indicator.macd", "fastPeriod", kInt, 12, 2, 300, {}, "快线周期", ""},
      {"indicator.macd", "slowPeriod", kInt, 26, 2, 300, {}, "慢线周期", ""},
      {"indicator.macd", "signalPeriod", kInt, 9, 2, 200, {}, "node_signal_period_label", ""},
      {"indicator.donchian", "period", kInt, 20, 2, 500, {}, period, ""},
      {"indicator.adx", "period", kInt, 14, 2, 300, {}, period, ""},
      {"indicator.chop", "period", kInt, 14, 2, 300, {}, period, ""},
      {"indicator.vwap", "period", kInt, 20, 2, 500, {}, period, ""},
      {"indicator.stoch", "period", kInt, 14, 2, 300, {}, period, ""},
      {"indicator.stoch", "smoothK", kInt, 3, 1, 100, {}, "node_k_smoothing_label", ""},
      {"indicator.stoch", "smoothD", kInt, 3, 1, 100, {}, "node_d_smoothing_label", ""},
      {"indicator.stoch_rsi", "period", kInt, 14, 2, 300, {}, period, ""},
      {"indicator.stoch_rsi", "smoothK", kInt, 3, 1, 100, {}, "node_k_smoothing_label", ""},
      {"indicator.stoch_rsi", "smoothD", kInt, 3, 1, 100, {}, "node_d_smoothing_label", ""},
      {"indicator.highest", "period", kInt, 20, 1, 500, {}, period, ""},
      {"indicator.lowest", "period", kInt, 20, 1, 500, {}, period, ""},
      {"indicator.ichimoku", "conversionPeriod", kInt, 9, 2, 300, {}, "node_conversion_period_label", ""},
      {"indicator.ichimoku", "basePeriod", kInt, 26, 2, 500, {}, "node_base_period_label", ""},
      {"indicator.ichimoku", "spanBPeriod", kInt, 52, 2, 500, {}, "node_span_b_period_label", ""},
      {"indicator.ichimoku", "displacement", kInt, 26, 1, 200, {}, "node_displacement_label", ""},
      {"indicator.supertrend", "period", kInt, 10, 2, 300, {}, "node_atr_period_label", ""},
      {"indicator.supertrend", "multiplier", kNum, 3.0, 0.1, 20, {}, "node_multiplier_label", ""},
      {"indicator.fibonacci", "period", kInt, 100, 5, 1000, {}, "node_window_period_label", ""},
      {"indicator.cci", "period", kInt, 20, 2, 300, {}, period, ""},
      {"indicator.williams_r", "period", kInt, 14, 2, 300, {}, period, ""},
      {"indicator.parabolic_sar", "afStart", kNum, 0.02, 0.001, 1, {}, "node_start_af_label", ""},
      {"indicator.parabolic_sar", "afStep", kNum, 0.02, 0.001, 1, {}, "node_increment_af_label", ""},
      {"indicator.parabolic_sar", "afMax", kNum, 0.2, 0.01, 2, {}, "node_max_af_label", ""},
      {"indicator.mfi", "period", kInt, 14, 2, 300, {}, period, ""},
      {"indicator.volume", "period", kInt, 20, 2, 300, {}, "node_average_volume_period_label", ""},
      {"indicator.keltner", "emaPeriod", kInt, 20, 2, 300, {}, "node_ema_period_label", ""},
      {"indicator.keltner", "atrPeriod", kInt, 10, 2, 300, {}, "node_atr_period_label", ""},
      {"indicator.keltner", "multiplier", kNum, 2.0, 0.1, 20, {}, "node_multiplier_label", ""},
      {"indicator.roc", "period", kInt, 12, 1, 500, {}, period, ""},
      {"indicator.momentum", "period", kInt, 10, 1, 500, {}, period, ""},
      {"indicator.smoothed_momentum", "period", kInt, 10, 1, 500, {}, "node_momentum_period_label", ""},
      {"indicator.smoothed_momentum", "smooth", kInt, 3, 1, 200, {}, "node_smoothing_period_label", ""},
      {"indicator.wavetrend", "channelLength", kInt, 9, 1, 300, {}, "node_channel_period_label", ""},
      {"indicator.wavetrend", "averageLength", kInt, 12, 1, 300, {}, "node_average_period_label", ""},
      {"indicator.wavetrend", "maLength", kInt, 3, 1, 100, {}, "node_signal_smoothing_label", ""},
      {"indicator.wavetrend", "overbought", kNum, 60.0, -500, 500, {}, "node_overbought_label", ""},
      {"indicator.wavetrend", "oversold", kNum, -60.0, -500, 500, {}, "node_oversold_label", ""},
      {"indicator.aroon", "period", kInt, 25, 2, 500, {}, period, ""},
      {"indicator.cmf", "period", kInt, 20, 2, 300, {}, period, ""},
      {"indicator.pivot_points", "period", kInt, 20, 2, 500, {}, "node_window_period_label", ""},
      {"logic.compare", "operator", kSelect, ">", none, none, {">", "<", ">=", "<=", "=="}, "node_operator_label",
       ""},
      // The constants are `number` params that default to the empty text.
      {"logic.compare", "rightConst", kNum, "", none, none, {}, "node_compare_value_2_const_label",
       "node_compare_value_2_const_desc"},
      {"logic.cross_over", "constValue", kNum, "", none, none, {}, "node_series_2_const_label",
       "node_series_const_desc"},
      {"logic.cross_under", "constValue", kNum, "", none, none, {}, "node_series_2_const_label",
       "node_series_const_desc"},
      {"signal.enter_range", "lowerConst", kNum, "", none, none, {}, "node_lower_const_label",
       "node_lower_const_desc"},
      {"signal.enter_range", "upperConst", kNum, "", none, none, {}, "node_upper_const_label",
       "node_upper_const_desc"},
      {"signal.leave_range", "lowerConst", kNum, "", none, none, {}, "node_lower_const_label",
       "node_lower_const_desc"},
      {"signal.leave_range", "upperConst", kNum, "", none, none, {}, "node_upper_const_label",
       "node_upper_const_desc"},
      {"signal.breakout", "levelConst", kNum, "", none, none, {}, "node_threshold_const_label",
       "node_threshold_const_desc"},
      {"signal.breakdown", "levelConst", kNum, "", none, none, {}, "node_threshold_const_label",
       "node_threshold_const_desc"},
      {"strategy.date_range_filter", "enabled", kBool, true, none, none, {}, "node_date_filter_enabled_label", ""},
      {"strategy.date_range_filter", "startTime", kText, "2024-01-01T00:00:00", none, none, {},
       "node_start_time_label", "node_datetime_supported_desc"},
      // Open end: a strategy on the defaults never reaches an end date that
      // would close its positions.
      {"strategy.date_range_filter", "endTime", kText, "", none, none, {}, "node_end_time_label",
       "node_datetime_supported_desc"},
      {"strategy.date_range_filter", "closeAfterEnd", kBool, true, none, none, {}, "node_close_after_end_label",
       "node_close_after_end_desc"},
      {"strategy.cross_signal", "mode", kSelect, "typeA", none, none, {"typeA", "typeB"}, "node_signal_mode_label",
       "node_signal_mode_desc"},
      {"strategy.cross_signal", "sticky", kBool, true, none, none, {}, "node_sticky_signal_label",
       "node_sticky_signal_desc"},
      {"strategy.trend_state", "longCode", kText, "B", none, none, {}, "node_long_code_label", ""},
      {"strategy.trend_state", "shortCode", kText, "S", none, none, {}, "node_short_code_label", ""},
      {"bool.expression", "expression", kText, "a", none, none, {}, "node_expression_label",
       "node_bool_expression_detail_desc"},
      {"bool.expression", "variableCount", kInt, 1, 1, 32, {}, "node_expr_variable_count_label",
       "node_expr_variable_count_desc"},
      {"bool.expression", "aliasA", kText, "", none, none, {}, "node_expr_alias_a_label", "node_expr_alias_desc"},
      {"logic.bool_expr", "expression", kText, "a > b", none, none, {}, "node_expression_label",
       "node_bool_expression_legacy_detail_desc"},
      {"logic.ternary", "expression", kText, "a ? b : c", none, none, {}, "node_expression_label",
       "node_logic_ternary_detail_desc"},
      {"logic.ternary", "aliasA", kText, "", none, none, {}, "node_expr_alias_a_label", "node_expr_alias_desc"},
      {"logic.ternary", "aliasH", kText, "", none, none, {}, "node_expr_alias_h_label", "node_expr_alias_desc"},
      {"logic.gate", "cooldownSec", kInt, 10, 1, 3600, {}, "node_cooldown_seconds_label", ""},
  };
  for (const Case& c : cases) {
    // Names node and param, for example "indicator.ema period", on each failure below, since the
    // field checks themselves do not say which row they belong to.
    SCOPED_TRACE(std::string(c.id) + " " + c.key);
    // Stays null unless a param with the key turns up, which the fatal check after the loop relies
    // on.
    BlueprintParamSchemaPtr found;
    for (const auto& p : byId(c.id)->params) {
      if (p->key == c.key) found = p;
    }
    // Ends the test before the pointer is used. Rows after a missing param are then not compared.
    ASSERT_TRUE(found);
    const BlueprintParamSchema& p = *found;
    EXPECT_EQ(p.type, c.type);
    // debugString is printed because the kind matters too: an integer 3 where 3.0 is expected
    // should be readable from the message.
    EXPECT_EQ(p.defaultValue, c.defaultValue) << p.defaultValue.debugString().toStdString();
    EXPECT_EQ(p.min, c.min) << p.min.debugString().toStdString();
    EXPECT_EQ(p.max, c.max) << p.max.debugString().toStdString();
    EXPECT_EQ(p.options, c.options);
    // An empty description in the table stays empty in shown, so it demands an empty description
    // in the schema and does not mean that the field is skipped.
    EXPECT_EQ(p.label, shown(c.label));
    EXPECT_EQ(p.description, shown(c.description));
  }
}

TEST_F(IndicatorLogicSignalSchemasTest, TernaryAliasesCoverAllEightVariables) {
  const BlueprintNodeSchemaPtr s = byId("logic.ternary");
  // The expression param plus eight aliases make nine. The check is fatal because the loop reads
  // up to index 8.
  ASSERT_EQ(s->params.size(), 9u);
  const QString letters = QStringLiteral("abcdefgh");
  for (int i = 0; i < 8; ++i) {
    // Index 0 is the expression, so the aliases start one further on: i = 0 reads params[1],
    // aliasA, and i = 7 reads params[8], aliasH.
    const BlueprintParamSchema& alias = *s->params[static_cast<std::size_t>(i) + 1];
    const QString letter = letters.at(i);
    // The param key uses the upper-case letter and the translation key the lower-case one: i = 2
    // gives aliasC and node_expr_alias_c_label.
    EXPECT_EQ(alias.key, QStringLiteral("alias") + letter.toUpper());
    EXPECT_EQ(alias.type, BlueprintParamType::text);
    // The default is an empty text, which is not the same as a null value.
    EXPECT_EQ(alias.defaultValue, Value(""));
    EXPECT_EQ(alias.label, tr(QStringLiteral("node_expr_alias_%1_label").arg(letter)));
    EXPECT_EQ(alias.description, tr("node_expr_alias_desc"));
  }
}

TEST_F(IndicatorLogicSignalSchemasTest, LiteralLabelsStayInChinese) {
  // The switch has to come before the rebuild. The list made by SetUp keeps the texts of the
  // language it was built in, so checking it here would say nothing about Chinese.
  useLocale(kLocaleZhCn);
  schemas = buildFamilies();
  // A literal label, already partly Chinese in the table, is expected to read the same here as
  // under the fixture's own language. The lines below do the same for other ports and params.
  EXPECT_EQ(byId("indicator.atr_median")->inputs[0]->label, "High序列");
  EXPECT_EQ(byId("indicator.macd")->params[0]->label, "快线周期");
  EXPECT_EQ(byId("indicator.rsi")->outputs[0]->label, "RSI");
  // Index 3 is level500, after level0, level236 and level382.
  EXPECT_EQ(byId("indicator.fibonacci")->outputs[3]->label, "50.0%");
  EXPECT_EQ(byId("logic.ternary")->inputs[7]->label, "h");
  // Translation keys follow the language.
  EXPECT_EQ(byId("indicator.sma")->params[0]->label, tr("node_period_label"));
  // The language changes back without a rebuild. The stored label stays Chinese while tr now gives
  // the English text, so the two must differ. This shows that a built schema does not follow a
  // later switch, and also that the key really has different texts in the two languages; without
  // that the equality check above would prove little.
  useLocale(kLocaleEnUs);
  EXPECT_NE(byId("indicator.sma")->params[0]->label, tr("node_period_label"));
}

}  // namespace
}  // namespace kw
