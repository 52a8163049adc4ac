/*
 * Compares the risk, function, order, state and tool node schemas, field by field, with one large
 * expected table. The fixture builds the five blocks in a fixed order with no translations loaded,
 * and the table function returns its rows in that same order. The single test walks both lists
 * with one index, checks the plain fields itself and hands ports and parameters to two helpers.
 * Nested traces put the schema id, the side and the port or parameter key into a failure message.
 * Adding, removing or moving a schema therefore means changing the table at the same position.
 */
#include <gtest/gtest.h>

#include <vector>

#include "blueprint_core/models/catalog/catalog_builder.h"
#include "blueprint_core/models/catalog_test_locale.h"
#include "common/i18n/translation.h"
#include "foundation/json_writer.h"

namespace kw {
namespace {

using test::CatalogLocaleTest;

// The risk, function, order, state (after the signal block) and tool tables,
// built with an empty translation table so that every translated label and
// description reads back as its key: a wrong key fails even where two keys
// share a text.
class RiskFunctionOrderStateToolSchemasTest : public CatalogLocaleTest {
 protected:
  void SetUp() override {
    CatalogLocaleTest::SetUp();
    // Static, so the one empty table lives until the program ends and outlasts whatever the locale
    // set-up may keep of it after this function returns.
    static const TranslationTable kNoTexts;
    // Must follow the base set-up, which could otherwise replace the table again, and precede the
    // builder, because keys are turned into texts while the schemas are built. With nothing to
    // find, a lookup for "node_enabled_label" gives back "node_enabled_label".
    useOnlyTableOf(kLocaleEnUs, kNoTexts);
    CatalogBuilder b;
    // These five calls fix the list order: 7 risk rows at 0 to 6, 6 function rows at 7 to 12, 7
    // order rows at 13 to 19, 10 state rows at 20 to 29 and 14 tool rows at 30 to 43. The expected
    // table follows the same sequence, so the calls and the rows have to move together.
    appendRiskNodeSchemas(b);
    appendFunctionNodeSchemas(b);
    appendOrderNodeSchemas(b);
    appendStateNodeSchemas(b);
    appendToolNodeSchemas(b);
    schemas = b.take();
  }
  // Filled anew for each test, as gtest creates a fresh fixture object per test and calls SetUp on
  // it.
  BlueprintNodeSchemaList schemas;
};

// One expected port. The members are filled by position in the table, so a new member in the
// middle would shift the values of each row. The strings are literals, which live as long as the
// program, so copying a case is cheap and leaves no dangling pointer.
struct PortCase {
  const char* key;
  BlueprintFlowKind flow;
  BlueprintValueType type;
  // True only for the shared riskInputs and plot ports. It has no default on purpose of the check:
  // each row states it, and the comparison looks at it for inputs and outputs alike.
  bool multi;
  // Usually the translation key. A few ports carry a plain text instead, such as "ATR", "a" or
  // "触发", and then the schema must hold exactly that text.
  const char* label;
};

// One expected parameter, again filled by position. An empty {} in a row builds a default Value or
// an empty list, which is how the table says that a parameter has no bound or no choices.
struct ParamCase {
  const char* key;
  BlueprintParamType type;
  Value defaultValue;  // its kind matters: 70 is not 70.0
  // An empty {} and 0 are different expectations. The initial value of state.counter has {} and so
  // no lower bound, while the "stop" price of strategy.exit has 0 and must carry that bound in the
  // schema.
  Value min;
  Value max;
  // Compared as an ordered list. The entry nodes expect fixed, percent, quantity and the closing
  // ones all, quantity, percent, so sorting or reordering the choices in a schema fails the test.
  QStringList options;
  const char* label;
  // An empty string expects a parameter without a description. It is written out in each row so
  // that a description added to a schema by mistake shows up.
  const char* description;
};

// One expected schema with its nested ports and parameters. There is no member for the event
// source flag, because the test expects it to be false for the whole table.
struct SchemaCase {
  const char* id;
  // Plain text and not a key. The six function nodes use their own id as title, as in
  // "strategy.entry", while the block nodes have a spelled-out one such as "Strategy Entry Block".
  const char* title;
  // Stated per row because the id prefix does not give it away: strategy.entry is a function,
  // strategy.entry_block an order node and strategy.atr_stop_block a risk node, and
  // math.expression sits among the tools.
  BlueprintNodeCategory category;
  // True for the seven risk rows and false for the rest. It is kept apart from the category so
  // that the two schema fields are checked independently of each other.
  bool isRiskNode;
  const char* description;
  // Order matters in the three lists below, since the helpers compare element by element. An empty
  // list is a real expectation: risk.kill_switch must have no inputs and order.place_market no
  // outputs.
  std::vector<PortCase> inputs;
  std::vector<PortCase> outputs;
  std::vector<ParamCase> params;
};

// Builds the whole table on each call and returns it by value. The rows stand in the order in
// which the fixture appends the blocks; the test pairs them by index and does not search by id.
std::vector<SchemaCase> expectedSchemas() {
  using enum BlueprintValueType;
  constexpr auto data = BlueprintFlowKind::data;
  constexpr auto event = BlueprintFlowKind::event;
  // The parameter types get a k prefix because the using enum above already brings number,
  // integer, boolType and text into this scope as port value types. An alias with one of those
  // names would clash with the enumerator.
  constexpr auto kNumber = BlueprintParamType::number;
  constexpr auto kInteger = BlueprintParamType::integer;
  constexpr auto kBool = BlueprintParamType::boolType;
  constexpr auto kText = BlueprintParamType::text;
  constexpr auto kSelect = BlueprintParamType::select;
  // Ports that the risk, function and order schemas share.
  const PortCase intent{"intent", data, orderIntent, false, "node_pass_intent_label"};
  // Input of all function and order rows below. State nodes such as state.counter have an input
  // with the same key, but spell it out because its label names a different trigger.
  const PortCase execute{"eventIn", event, voidType, false, "node_execute_event_label"};
  // Used by the function rows only. The two block nodes take a longCondition and a shortCondition
  // instead, as one node serves both directions.
  const PortCase when{"when", data, boolType, false, "node_condition_label"};
  // Left out of strategy.cancel and strategy.cancel_all, which take no symbol. tool.map_symbol has
  // a port with the same key and type but another label, so it cannot reuse this one.
  const PortCase symbolIn{"symbol", data, symbol, false, "node_symbol_input_label"};
  // Counterpart of the intent output above: both carry orderIntent, so the output of a risk node
  // fits this input. It is a multi port, which matches that several risk nodes can feed one
  // function or order node.
  const PortCase riskInputs{"riskInputs", data, orderIntent, true, "node_risk_input_label"};
  const PortCase plot{"plot", data, chartPlotRef, true, "node_plot_ref_label"};
  // This port and the next two make up the outputs of the six function rows, in this order. The
  // order rows list no outputs at all.
  const PortCase triggerEvent{"eventOut", event, voidType, false, "node_trigger_event_label"};
  const PortCase triggered{"triggered", data, boolType, false, "node_triggered_label"};
  const PortCase labelOut{"label", data, text, false, "node_text_label"};
  // Numbers are written in the kind the schema must hold: stopLossPct defaults to 1.0 but has the
  // bounds 0 and 100, and state.overbought has the default 70 although its type is number. Tidying
  // 0 into 0.0 here would change what is expected. Labels without the node_ prefix, like "触发" on
  // three state nodes, are literal texts that the schema must contain as they stand.
  return {
      {"risk.max_order_rate",
       "Max Orders Rate",
       BlueprintNodeCategory::risk,
       true,
       "node_risk_order_rate_desc",
       {},
       {intent},
       {
           {"maxPerMinute", kInteger, 3, 1, 100, {}, "node_max_orders_per_minute_label", ""},
       }},
      {"risk.kill_switch",
       "Kill Switch",
       BlueprintNodeCategory::risk,
       true,
       "node_risk_kill_switch_desc",
       {},
       {intent},
       {
           {"enabled", kBool, false, {}, {}, {}, "node_kill_switch_enabled_label", ""},
       }},
      {"risk.order_validation",
       "Order Validation",
       BlueprintNodeCategory::risk,
       true,
       "node_risk_min_order_qty_desc",
       {},
       {intent},
       {
           {"minQty", kNumber, 0.001, 0, {}, {}, "node_min_order_qty_label", ""},
       }},
      {"risk.max_position_size",
       "Max Position Size",
       BlueprintNodeCategory::risk,
       true,
       "node_risk_max_position_desc",
       {},
       {intent},
       {
           {"maxPositionQty", kNumber, 1.0, 0.0000001, {}, {}, "node_max_position_qty_label", ""},
       }},
      {"risk.cooldown_after_loss",
       "Cooldown After Loss",
       BlueprintNodeCategory::risk,
       true,
       "node_risk_loss_cooldown_desc",
       {},
       {intent},
       {
           {"cooldownSec", kInteger, 300, 1, 86400, {}, "冷却秒数", ""},
       }},
      {"risk.stop_take_rule",
       "Stop Loss / Take Profit",
       BlueprintNodeCategory::risk,
       true,
       "node_risk_attach_tpsl_desc",
       {},
       {intent},
       {
           {"stopLossPct", kNumber, 1.0, 0, 100, {}, "node_stop_loss_percent_label", ""},
           {"takeProfitPct", kNumber, 2.0, 0, 200, {}, "node_take_profit_percent_label", ""},
       }},
      {"strategy.atr_stop_block",
       "ATR Stop Block",
       BlueprintNodeCategory::risk,
       true,
       "node_risk_attach_atr_desc",
       {{"atr", data, number, false, "ATR"}},
       {intent},
       {
           {"stopAtr", kNumber, 2.0, 0, {}, {}, "node_stop_loss_atr_label", ""},
           {"trailAtr", kNumber, 1.0, 0, {}, {}, "node_trailing_stop_atr_label", ""},
           {"trailOffsetAtr", kNumber, 1.0, 0, {}, {}, "node_trailing_offset_atr_label", ""},
       }},
      {"strategy.entry",
       "strategy.entry",
       BlueprintNodeCategory::function,
       false,
       "node_strategy_entry_func_desc",
       {execute, when, symbolIn, riskInputs, plot},
       {triggerEvent, triggered, labelOut},
       {
           {"enabled", kBool, true, {}, {}, {}, "node_enabled_label", ""},
           {"entryId", kText, "Entry", {}, {}, {}, "node_entry_tag_label", "node_entry_tag_desc"},
           {"direction", kSelect, "long", {}, {}, {"long", "short"}, "node_direction_label", ""},
           {"orderType", kSelect, "market", {}, {}, {"market", "limit"}, "node_order_type_label", ""},
           {"qtyMode", kSelect, "fixed", {}, {}, {"fixed", "percent", "quantity"}, "node_entry_value_mode_label", ""},
           {"qty", kNumber, 1.0, 0.0000001, {}, {}, "node_entry_value_label", ""},
           {"limitOffsetPct", kNumber, 0.1, 0, 10, {}, "node_limit_offset_percent_label", ""},
           {"comment", kText, "", {}, {}, {}, "node_comment_label", ""},
       }},
      {"strategy.cancel",
       "strategy.cancel",
       BlueprintNodeCategory::function,
       false,
       "node_strategy_cancel_func_desc",
       {execute, when, riskInputs, plot},
       {triggerEvent, triggered, labelOut},
       {
           {"enabled", kBool, true, {}, {}, {}, "node_enabled_label", ""},
           {"orderId", kText, "", {}, {}, {}, "node_exchange_order_id_label", "node_exchange_order_id_desc"},
           {"comment", kText, "", {}, {}, {}, "node_comment_label", ""},
       }},
      {"strategy.close",
       "strategy.close",
       BlueprintNodeCategory::function,
       false,
       "node_strategy_close_func_desc",
       {execute, when, symbolIn, riskInputs, plot},
       {triggerEvent, triggered, labelOut},
       {
           {"enabled", kBool, true, {}, {}, {}, "node_enabled_label", ""},
           {"entryId", kText, "Entry", {}, {}, {}, "node_target_entry_tag_label", "node_target_entry_tag_desc"},
           {"orderType", kSelect, "market", {}, {}, {"market", "limit"}, "node_order_type_label", ""},
           {"qtyMode", kSelect, "all", {}, {}, {"all", "quantity", "percent"}, "node_close_value_mode_label", ""},
           {"qty", kNumber, 100.0, 0, {}, {}, "node_close_value_label", ""},
           {"limitOffsetPct", kNumber, 0.1, 0, 10, {}, "node_limit_offset_percent_label", ""},
           {"comment", kText, "", {}, {}, {}, "node_comment_label", ""},
       }},
      {"strategy.cancel_all",
       "strategy.cancel_all",
       BlueprintNodeCategory::function,
       false,
       "node_strategy_cancel_all_func_desc",
       {execute, when, riskInputs, plot},
       {triggerEvent, triggered, labelOut},
       {
           {"enabled", kBool, true, {}, {}, {}, "node_enabled_label", ""},
           {"comment", kText, "", {}, {}, {}, "node_comment_label", ""},
       }},
      {"strategy.close_all",
       "strategy.close_all",
       BlueprintNodeCategory::function,
       false,
       "node_strategy_close_all_func_desc",
       {execute, when, symbolIn, riskInputs, plot},
       {triggerEvent, triggered, labelOut},
       {
           {"enabled", kBool, true, {}, {}, {}, "node_enabled_label", ""},
           {"orderType", kSelect, "market", {}, {}, {"market", "limit"}, "node_order_type_label", ""},
           {"limitOffsetPct", kNumber, 0.1, 0, 10, {}, "node_limit_offset_percent_label", ""},
           {"comment", kText, "", {}, {}, {}, "node_comment_label", ""},
       }},
      {"strategy.exit",
       "strategy.exit",
       BlueprintNodeCategory::function,
       false,
       "node_strategy_exit_func_desc",
       {execute, when, symbolIn, riskInputs, plot},
       {triggerEvent, triggered, labelOut},
       {
           {"enabled", kBool, true, {}, {}, {}, "node_enabled_label", ""},
           {"exitId", kText, "Exit", {}, {}, {}, "node_exit_tag_label", "node_exit_tag_desc"},
           {"fromEntry", kText, "", {}, {}, {}, "node_from_entry_tag_label", "node_from_entry_tag_desc"},
           {"stop", kNumber, 0.0, 0, {}, {}, "node_stop_loss_price_label", ""},
           {"limit", kNumber, 0.0, 0, {}, {}, "node_take_profit_price_label", ""},
           {"profit", kNumber, 0.0, 0, {}, {}, "node_take_profit_points_label", ""},
           {"loss", kNumber, 0.0, 0, {}, {}, "node_stop_loss_points_label", ""},
           {"trailPoints", kNumber, 0.0, 0, {}, {}, "node_trailing_points_label", ""},
           {"trailOffset", kNumber, 0.0, 0, {}, {}, "node_trailing_offset_label", ""},
           {"comment", kText, "", {}, {}, {}, "node_comment_label", ""},
       }},
      {"strategy.entry_block",
       "Strategy Entry Block",
       BlueprintNodeCategory::order,
       false,
       "node_strategy_entry_block_desc",
       {execute,
        {"longCondition", data, boolType, false, "node_bullish_condition_label"},
        {"shortCondition", data, boolType, false, "node_bearish_condition_label"},
        symbolIn,
        riskInputs,
        plot},
       {},
       {
           {"enabled", kBool, true, {}, {}, {}, "node_enabled_label", ""},
           {"orderType", kSelect, "market", {}, {}, {"market", "limit"}, "node_order_type_label", ""},
           {"qtyMode", kSelect, "fixed", {}, {}, {"fixed", "percent", "quantity"}, "node_entry_value_mode_label", ""},
           {"qty", kNumber, 1.0, 0.0000001, {}, {}, "node_entry_value_label", ""},
           {"limitOffsetPct", kNumber, 0.1, 0, 10, {}, "node_limit_offset_percent_label", ""},
           {"preferLongWhenBoth", kBool, true, {}, {}, {}, "node_prefer_long_when_both_label", ""},
           {"longLabel", kText, "Long", {}, {}, {}, "node_long_text_label", ""},
           {"shortLabel", kText, "Short", {}, {}, {}, "node_short_text_label", ""},
       }},
      {"strategy.exit_block",
       "Strategy Exit Block",
       BlueprintNodeCategory::order,
       false,
       "node_strategy_exit_block_desc",
       {execute,
        {"longCondition", data, boolType, false, "node_long_exit_condition_label"},
        {"shortCondition", data, boolType, false, "node_short_exit_condition_label"},
        symbolIn,
        riskInputs,
        plot},
       {},
       {
           {"enabled", kBool, true, {}, {}, {}, "node_enabled_label", ""},
           {"orderType", kSelect, "market", {}, {}, {"market", "limit"}, "node_order_type_label", ""},
           {"qtyMode", kSelect, "all", {}, {}, {"all", "quantity", "percent"}, "node_close_value_mode_label", ""},
           {"qty", kNumber, 100.0, 0, {}, {}, "node_close_value_label", ""},
           {"limitOffsetPct", kNumber, 0.1, 0, 10, {}, "node_limit_offset_percent_label", ""},
           {"longLabel", kText, "Exit Long", {}, {}, {}, "node_long_exit_text_label", ""},
           {"shortLabel", kText, "Exit Short", {}, {}, {}, "node_short_exit_text_label", ""},
       }},
      {"order.place_market",
       "Place Market Order",
       BlueprintNodeCategory::order,
       false,
       "node_order_place_market_desc",
       {execute, {"sideInput", data, any, false, "node_side_input_label"}, riskInputs, plot},
       {},
       {
           {"side", kSelect, "auto", {}, {}, {"buy", "sell", "auto"}, "node_direction_label", ""},
           {"qtyMode",
            kSelect,
            "fixed",
            {},
            {},
            {"fixed", "percent", "quantity"},
            "node_entry_value_mode_label",
            "node_entry_usdt_mode_desc"},
           {"qty", kNumber, 1.0, 0.0000001, {}, {}, "node_entry_usdt_label", ""},
       }},
      {"order.place_limit",
       "Place Limit Order",
       BlueprintNodeCategory::order,
       false,
       "node_order_place_limit_desc",
       {execute, {"sideInput", data, any, false, "node_side_input_label"}, riskInputs, plot},
       {},
       {
           {"side", kSelect, "auto", {}, {}, {"buy", "sell", "auto"}, "node_direction_label", ""},
           {"qtyMode",
            kSelect,
            "fixed",
            {},
            {},
            {"fixed", "percent", "quantity"},
            "node_entry_value_mode_label",
            "node_entry_usdt_mode_desc"},
           {"qty", kNumber, 1.0, 0.0000001, {}, {}, "node_entry_usdt_label", ""},
           {"priceOffsetPct", kNumber, 0.1, 0, 10, {}, "node_price_offset_percent_label", ""},
       }},
      {"order.cancel_order",
       "Cancel Order",
       BlueprintNodeCategory::order,
       false,
       "node_order_cancel_desc",
       {execute, riskInputs, plot},
       {},
       {
           {"orderId", kText, "", {}, {}, {}, "node_exchange_order_id_label", "node_exchange_order_id_desc"},
       }},
      {"order.close_position",
       "Close Position",
       BlueprintNodeCategory::order,
       false,
       "node_order_close_position_desc",
       {execute, riskInputs, plot},
       {},
       {
           {"qtyMode",
            kSelect,
            "all",
            {},
            {},
            {"all", "quantity", "percent"},
            "node_close_value_mode_label",
            "node_close_value_mode_desc"},
           {"qty", kNumber, 100.0, 0, {}, {}, "node_close_value_label", "node_close_value_desc"},
           {"orderType", kSelect, "market", {}, {}, {"market", "limit"}, "node_order_type_label", ""},
           {"priceOffsetPct",
            kNumber,
            0.1,
            0,
            10,
            {},
            "node_limit_offset_percent_label",
            "node_limit_offset_limit_only_desc"},
           {"reduceOnly", kBool, true, {}, {}, {}, "node_reduce_only_label", ""},
       }},
      {"order.set_tpsl",
       "Set TP/SL",
       BlueprintNodeCategory::order,
       false,
       "node_order_set_tpsl_desc",
       {execute, riskInputs, plot},
       {},
       {
           {"stopLossPct", kNumber, 1.0, 0, 100, {}, "node_stop_loss_percent_label", ""},
           {"takeProfitPct", kNumber, 2.0, 0, 200, {}, "node_take_profit_percent_label", ""},
       }},
      {"state.var_set",
       "Var Set",
       BlueprintNodeCategory::state,
       false,
       "node_state_var_set_desc",
       {{"value", data, any, false, "node_value_label"}},
       {{"value", data, any, false, "node_value_label"}},
       {
           {"key", kText, "signal", {}, {}, {}, "node_variable_name_label", ""},
       }},
      {"state.var_get",
       "Var Get",
       BlueprintNodeCategory::state,
       false,
       "node_state_var_get_desc",
       {},
       {{"value", data, any, false, "node_value_label"}},
       {
           {"key", kText, "signal", {}, {}, {}, "node_variable_name_label", ""},
       }},
      {"state.counter",
       "Counter",
       BlueprintNodeCategory::state,
       false,
       "node_state_counter_desc",
       {{"eventIn", event, voidType, false, "node_count_trigger_label"}},
       {{"value", data, integer, false, "node_current_value_label"}, {"eventOut", event, voidType, false, "触发"}},
       {
           {"initialValue", kInteger, 0, {}, {}, {}, "node_initial_value_label", ""},
           {"step", kInteger, 1, {}, {}, {}, "node_step_label", ""},
       }},
      {"state.persistent_set",
       "Persistent KV Set",
       BlueprintNodeCategory::state,
       false,
       "node_state_persistent_set_desc",
       {{"eventIn", event, voidType, false, "node_write_trigger_label"},
        {"value", data, any, false, "node_value_label"}},
       {{"value", data, any, false, "node_written_value_label"}, {"eventOut", event, voidType, false, "触发"}},
       {
           {"key", kText, "last_signal", {}, {}, {}, "node_key_name_label", ""},
       }},
      {"state.persistent_get",
       "Persistent KV Get",
       BlueprintNodeCategory::state,
       false,
       "node_state_persistent_get_desc",
       {},
       {{"value", data, any, false, "node_value_label"}},
       {
           {"key", kText, "last_signal", {}, {}, {}, "node_key_name_label", ""},
           {"fallback", kText, "", {}, {}, {}, "node_default_value_label", ""},
       }},
      {"state.rolling_window",
       "Rolling Window",
       BlueprintNodeCategory::state,
       false,
       "node_state_rolling_window_desc",
       {{"eventIn", event, voidType, false, "node_update_trigger_label"},
        {"value", data, number, false, "node_input_value_label"}},
       {{"values", data, any, false, "node_window_series_label"},
        {"latest", data, number, false, "node_latest_value_label"},
        {"count", data, integer, false, "node_count_label"},
        {"eventOut", event, voidType, false, "触发"}},
       {
           {"size", kInteger, 20, 1, 5000, {}, "node_window_size_label", ""},
       }},
      {"state.last_signal",
       "Last Signal",
       BlueprintNodeCategory::state,
       false,
       "node_state_last_signal_desc",
       {{"eventIn", event, voidType, false, "node_detect_trigger_label"},
        {"signal", data, any, false, "node_current_signal_label"}},
       {{"signal", data, any, false, "node_current_signal_label"},
        {"changed", data, boolType, false, "node_changed_label"},
        {"eventOut", event, voidType, false, "node_change_trigger_label"}},
       {
           {"key", kText, "signal", {}, {}, {}, "node_signal_key_label", ""},
       }},
      {"state.overbought",
       "Overbought State",
       BlueprintNodeCategory::state,
       false,
       "node_state_overbought_desc",
       {{"value", data, number, false, "node_indicator_value_label"},
        {"threshold", data, any, false, "node_threshold_input_label"}},
       {{"result", data, boolType, false, "node_overbought_label"}},
       {
           {"threshold", kNumber, 70, 0, 1000, {}, "node_default_threshold_label", ""},
       }},
      {"state.oversold",
       "Oversold State",
       BlueprintNodeCategory::state,
       false,
       "node_state_oversold_desc",
       {{"value", data, number, false, "node_indicator_value_label"},
        {"threshold", data, any, false, "node_threshold_input_label"}},
       {{"result", data, boolType, false, "node_oversold_label"}},
       {
           {"threshold", kNumber, 30, 0, 1000, {}, "node_default_threshold_label", ""},
       }},
      {"state.midline",
       "Midline State",
       BlueprintNodeCategory::state,
       false,
       "node_state_midline_desc",
       {{"value", data, number, false, "node_indicator_value_label"},
        {"threshold", data, any, false, "node_threshold_input_label"}},
       {{"result", data, boolType, false, "node_midline_label"}},
       {
           {"threshold", kNumber, 50, 0, 1000, {}, "node_default_threshold_label", ""},
       }},
      {"math.expression",
       "Math Expression",
       BlueprintNodeCategory::tool,
       false,
       "node_tool_math_expression_desc",
       {{"a", data, any, false, "a"}},
       {{"value", data, number, false, "node_value_label"}},
       {
           {"expression",
            kText,
            "a + b - c",
            {},
            {},
            {},
            "node_expression_label",
            "node_tool_math_expression_detail_desc"},
           {"variableCount", kInteger, 3, 1, 32, {}, "node_expr_variable_count_label", "node_expr_variable_count_desc"},
           {"aliasA", kText, "", {}, {}, {}, "node_expr_alias_a_label", "node_expr_alias_desc"},
       }},
      {"tool.number_expr",
       "Number Expr",
       BlueprintNodeCategory::tool,
       false,
       "node_tool_number_expression_desc",
       {{"a", data, any, false, "a"}},
       {{"value", data, number, false, "node_value_label"}},
       {
           {"expression",
            kText,
            "(a + b) / 2",
            {},
            {},
            {},
            "node_expression_label",
            "node_tool_number_expression_detail_desc"},
           {"variableCount", kInteger, 2, 1, 32, {}, "node_expr_variable_count_label", "node_expr_variable_count_desc"},
           {"aliasA", kText, "", {}, {}, {}, "node_expr_alias_a_label", "node_expr_alias_desc"},
       }},
      {"tool.cast_number",
       "Cast -> Number",
       BlueprintNodeCategory::tool,
       false,
       "node_tool_cast_number_desc",
       {{"value", data, any, false, "node_input_value_label"}},
       {{"value", data, number, false, "node_value_label"}},
       {}},
      {"tool.cast_integer",
       "Cast -> Int",
       BlueprintNodeCategory::tool,
       false,
       "node_tool_cast_integer_desc",
       {{"value", data, any, false, "node_input_value_label"}},
       {{"value", data, integer, false, "node_integer_label"}},
       {}},
      {"tool.cast_bool",
       "Cast -> Bool",
       BlueprintNodeCategory::tool,
       false,
       "node_tool_cast_bool_desc",
       {{"value", data, any, false, "node_input_value_label"}},
       {{"value", data, boolType, false, "node_bool_label"}},
       {}},
      {"tool.clamp",
       "Clamp",
       BlueprintNodeCategory::tool,
       false,
       "node_tool_clamp_desc",
       {{"value", data, number, false, "node_input_value_label"}},
       {{"value", data, number, false, "node_output_value_label"}},
       {
           {"min", kNumber, 0, {}, {}, {}, "node_min_value_label", ""},
           {"max", kNumber, 100, {}, {}, {}, "node_max_value_label", ""},
       }},
      {"tool.normalize",
       "Normalize",
       BlueprintNodeCategory::tool,
       false,
       "node_tool_normalize_desc",
       {{"value", data, number, false, "node_input_value_label"}},
       {{"value", data, number, false, "node_output_value_label"}},
       {
           {"min", kNumber, 0, {}, {}, {}, "node_min_value_label", ""},
           {"max", kNumber, 100, {}, {}, {}, "node_max_value_label", ""},
       }},
      {"tool.add",
       "Add",
       BlueprintNodeCategory::tool,
       false,
       "node_tool_add_desc",
       {{"a", data, number, false, "node_input_1_label"}, {"b", data, number, false, "node_input_2_label"}},
       {{"value", data, number, false, "node_result_label"}},
       {}},
      {"tool.sub",
       "Sub",
       BlueprintNodeCategory::tool,
       false,
       "node_tool_sub_desc",
       {{"a", data, number, false, "node_input_1_label"}, {"b", data, number, false, "node_input_2_label"}},
       {{"value", data, number, false, "node_result_label"}},
       {}},
      {"tool.mul",
       "Mul",
       BlueprintNodeCategory::tool,
       false,
       "node_tool_mul_desc",
       {{"a", data, number, false, "node_input_1_label"}, {"b", data, number, false, "node_input_2_label"}},
       {{"value", data, number, false, "node_result_label"}},
       {}},
      {"tool.div",
       "Div",
       BlueprintNodeCategory::tool,
       false,
       "node_tool_div_desc",
       {{"a", data, number, false, "node_input_1_label"}, {"b", data, number, false, "node_input_2_label"}},
       {{"value", data, number, false, "node_result_label"}},
       {}},
      {"tool.map_symbol",
       "Map Symbol",
       BlueprintNodeCategory::tool,
       false,
       "node_tool_map_symbol_desc",
       {{"symbol", data, symbol, false, "node_input_symbol_label"}},
       {{"symbol", data, symbol, false, "node_mapped_result_label"}},
       {
           {"exchange", kSelect, "binance", {}, {}, {"binance", "okx", "bybit"}, "node_target_exchange_label", ""},
       }},
      {"tool.tag",
       "JSON/Tag",
       BlueprintNodeCategory::tool,
       false,
       "node_tool_tag_desc",
       {{"value", data, any, false, "node_input_value_label"}},
       {{"value", data, any, false, "node_output_value_label"}, {"tag", data, text, false, "node_tag_label"}},
       {
           {"tag", kText, "", {}, {}, {}, "node_tag_label", ""},
       }},
      {"tool.round",
       "Round/Precision",
       BlueprintNodeCategory::tool,
       false,
       "node_tool_round_desc",
       {{"value", data, number, false, "node_input_value_label"}},
       {{"value", data, number, false, "node_output_value_label"}},
       {
           {"precision", kInteger, 2, 0, 12, {}, "node_precision_label", ""},
       }},
  };
}

// Readable failure texts: JSON shows 70 and 70.0 apart.
std::string shown(const Value& value) { return json::write(value).toStdString(); }
// Turns the text into UTF-8, so it can be compared with the plain literals of the table, including
// the Chinese ones, and is printed legibly by gtest. Because this overload fits a QString exactly,
// texts do not take the JSON route of the one above.
std::string shown(const QString& text) { return text.toStdString(); }

// Compares one side of a node, port by port. It returns void because gtest's ASSERT macros leave
// the function with a bare return; that ends this helper but not the test, so the caller goes on
// to the next list.
void expectPorts(const BlueprintPortSchemaList& actual, const std::vector<PortCase>& expected) {
  // Guards the indexing below: with two actual and three expected ports, actual[2] would read past
  // the end.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Lives for one turn of the loop, so a failure names the expected key of the port at this
    // position. If two ports were swapped, both positions would report.
    SCOPED_TRACE(expected[i].key);
    // Goes through shown so that the contents are compared: the left side is a std::string, which
    // compares with a C string by its characters and not by its address.
    EXPECT_EQ(shown(actual[i]->key), expected[i].key);
    EXPECT_EQ(actual[i]->flowKind, expected[i].flow);
    EXPECT_EQ(actual[i]->valueType, expected[i].type);
    EXPECT_EQ(actual[i]->multi, expected[i].multi);
    EXPECT_EQ(shown(actual[i]->label), expected[i].label);
  }
}

// Parameter counterpart of the port helper, with the same handling of a length mismatch. Nodes
// without parameters, such as tool.add, pass an empty list and are done after the size check.
void expectParams(const BlueprintParamSchemaList& actual, const std::vector<ParamCase>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ParamCase& e = expected[i];
    const BlueprintParamSchema& p = *actual[i];
    SCOPED_TRACE(e.key);
    EXPECT_EQ(shown(p.key), e.key);
    // Separate from the kind of the default value. The "threshold" of state.midline has the type
    // number and yet the default 50, written as an integer, and both facts are checked.
    EXPECT_EQ(p.type, e.type);
    // The streamed text is needed because a mismatch of kind alone has to be visible, and it is
    // only built when the check fails.
    EXPECT_EQ(p.defaultValue, e.defaultValue) << shown(p.defaultValue) << " vs " << shown(e.defaultValue);
    EXPECT_EQ(p.min, e.min) << shown(p.min) << " vs " << shown(e.min);
    EXPECT_EQ(p.max, e.max) << shown(p.max) << " vs " << shown(e.max);
    // Joined with a bar for the message, so a difference in order reads as, for example,
    // "long|short vs short|long".
    EXPECT_EQ(p.options, e.options) << shown(p.options.join(u'|')) << " vs " << shown(e.options.join(u'|'));
    EXPECT_EQ(shown(p.label), e.label);
    EXPECT_EQ(shown(p.description), e.description);
  }
}

// Takes the built list and the table side by side. The checks inside the loop are EXPECTs, so a
// wrong field in one schema does not hide errors in later ones; only a wrong number of schemas
// ends the test early.
TEST_F(RiskFunctionOrderStateToolSchemasTest, EverySchemaInBlockOrderAsTabled) {
  const std::vector<SchemaCase> cases = expectedSchemas();
  // Has to hold before the loop, which indexes schemas by the length of the table. A missing
  // schema would also shift the ones behind it and bury the cause under false mismatches.
  ASSERT_EQ(schemas.size(), cases.size());
  // Pins the total of 7 + 6 + 7 + 10 + 14 by itself. Dropping the same node from both the catalog
  // and the table would satisfy the line above but not this one.
  ASSERT_EQ(schemas.size(), 44u);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const SchemaCase& c = cases[i];
    const BlueprintNodeSchema& s = *schemas[i];
    // Outermost trace. Port keys like "value" occur in many schemas, so without the id a failure
    // in a helper could not be placed.
    SCOPED_TRACE(c.id);
    EXPECT_EQ(shown(s.id), c.id);
    EXPECT_EQ(shown(s.title), c.title);
    EXPECT_EQ(s.category, c.category);
    // None of the five blocks holds an event source, not even the state nodes that emit an
    // eventOut port. Having an event output and being an event source are separate things in a
    // schema.
    EXPECT_FALSE(s.isEventSource);
    EXPECT_EQ(s.isRiskNode, c.isRiskNode);
    EXPECT_EQ(shown(s.description), c.description);
    {
      // The braces end this trace before the outputs are compared. It is needed because
      // state.var_set, for one, has a port "value" on both sides with the same type and label, so
      // the key alone would not tell them apart.
      SCOPED_TRACE("inputs");
      expectPorts(s.inputs, c.inputs);
    }
    {
      SCOPED_TRACE("outputs");
      expectPorts(s.outputs, c.outputs);
    }
    // Stands outside both blocks, so its failures carry just the schema id and the parameter key,
    // without a misleading "inputs" or "outputs".
    expectParams(s.params, c.params);
  }
}

}  // namespace
}  // namespace kw
