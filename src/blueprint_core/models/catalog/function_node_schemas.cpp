/*
 * Declares the catalog entries for the six strategy functions: entry, cancel, close, cancel all,
 * close all and exit. Each chain repeats a common frame of an execute event, a condition, risk
 * inputs and a plot input, followed by the trigger event, the triggered flag and a text output.
 * Parameters come after the ports, beginning with "enabled" and ending with "comment", and what
 * lies between sets the functions apart. The frame is written out in every chain, so a change to a
 * shared port has to be made six times.
 */
#include "blueprint_core/models/catalog/catalog_builder.h"

namespace kw {

namespace {

// These aliases keep parameter types apart from port types. The function below imports the
// BlueprintValueType names, so a bare boolType or text there means the type of a port, while kBool
// and kText mean the type of an editable parameter.
constexpr auto kNumber = BlueprintParamType::number;
constexpr auto kBool = BlueprintParamType::boolType;
constexpr auto kText = BlueprintParamType::text;
constexpr auto kSelect = BlueprintParamType::select;

}  // namespace

// The strategy functions act when their execute event arrives and `when`
// holds, and report whether they triggered. Their titles are their ids.
void appendFunctionNodeSchemas(CatalogBuilder& b) {
  using enum BlueprintValueType;
  // Shares a scope with the imported enumerators, so a BlueprintValueType value named "function"
  // would clash with this constant and stop the build.
  constexpr auto function = BlueprintNodeCategory::function;

  // The quantity is split over two parameters: qtyMode selects how the value is meant and qty
  // holds the number, starting at "fixed" and 1.0. The minimum of 0.0000001 puts zero outside the
  // declared range, unlike strategy.close, where qty may be 0. limitOffsetPct is labelled as a
  // percentage, so 0.1 means a factor of 0.001: on a price of 50000 that is 50, and the maximum of
  // 10 gives 5000. Of the data inputs, only riskInputs passes a fourth argument, which must be
  // kept when the port list is copied.
  b.node("strategy.entry", "strategy.entry", function, "node_strategy_entry_func_desc")
      .eventIn("eventIn", "node_execute_event_label")
      .dataIn("when", boolType, "node_condition_label")
      .dataIn("symbol", symbol, "node_symbol_input_label")
      .dataIn("riskInputs", orderIntent, "node_risk_input_label", true)
      .plotInput()
      .eventOut("eventOut", "node_trigger_event_label")
      .dataOut("triggered", boolType, "node_triggered_label")
      .dataOut("label", text, "node_text_label")
      .param({.key = "enabled", .type = kBool, .defaultValue = true, .label = "node_enabled_label"})
      .param({.key = "entryId",
              .type = kText,
              .defaultValue = "Entry",
              .label = "node_entry_tag_label",
              .description = "node_entry_tag_desc"})
      .param({.key = "direction",
              .type = kSelect,
              .defaultValue = "long",
              .options = {"long", "short"},
              .label = "node_direction_label"})
      .param({.key = "orderType",
              .type = kSelect,
              .defaultValue = "market",
              .options = orderTypeOptions(),
              .label = "node_order_type_label"})
      .param({.key = "qtyMode",
              .type = kSelect,
              .defaultValue = "fixed",
              .options = entryValueModeOptions(),
              .label = "node_entry_value_mode_label"})
      .param({.key = "qty", .type = kNumber, .defaultValue = 1.0, .min = 0.0000001, .label = "node_entry_value_label"})
      .param({.key = "limitOffsetPct",
              .type = kNumber,
              .defaultValue = 0.1,
              .min = 0,
              .max = 10,
              .label = "node_limit_offset_percent_label"})
      .param({.key = "comment", .type = kText, .defaultValue = "", .label = "node_comment_label"});

  // Has no symbol input, unlike the entry, close and exit functions; the order is named by the
  // orderId text parameter instead. No order type or quantity is declared either.
  b.node("strategy.cancel", "strategy.cancel", function, "node_strategy_cancel_func_desc")
      .eventIn("eventIn", "node_execute_event_label")
      .dataIn("when", boolType, "node_condition_label")
      .dataIn("riskInputs", orderIntent, "node_risk_input_label", true)
      .plotInput()
      .eventOut("eventOut", "node_trigger_event_label")
      .dataOut("triggered", boolType, "node_triggered_label")
      .dataOut("label", text, "node_text_label")
      .param({.key = "enabled", .type = kBool, .defaultValue = true, .label = "node_enabled_label"})
      .param({.key = "orderId",
              .type = kText,
              .defaultValue = "",
              .label = "node_exchange_order_id_label",
              .description = "node_exchange_order_id_desc"})
      .param({.key = "comment", .type = kText, .defaultValue = "", .label = "node_comment_label"});

  // entryId defaults to "Entry", the same text as in strategy.entry, so a newly placed pair refers
  // to the same tag; change both defaults together. The mode list comes from
  // closeValueModeOptions(), not the entry list, and its default "all" is a literal here, so
  // renaming that option means editing this line's chain too. The same holds for "market" and
  // orderTypeOptions().
  b.node("strategy.close", "strategy.close", function, "node_strategy_close_func_desc")
      .eventIn("eventIn", "node_execute_event_label")
      .dataIn("when", boolType, "node_condition_label")
      .dataIn("symbol", symbol, "node_symbol_input_label")
      .dataIn("riskInputs", orderIntent, "node_risk_input_label", true)
      .plotInput()
      .eventOut("eventOut", "node_trigger_event_label")
      .dataOut("triggered", boolType, "node_triggered_label")
      .dataOut("label", text, "node_text_label")
      .param({.key = "enabled", .type = kBool, .defaultValue = true, .label = "node_enabled_label"})
      .param({.key = "entryId",
              .type = kText,
              .defaultValue = "Entry",
              .label = "node_target_entry_tag_label",
              .description = "node_target_entry_tag_desc"})
      .param({.key = "orderType",
              .type = kSelect,
              .defaultValue = "market",
              .options = orderTypeOptions(),
              .label = "node_order_type_label"})
      .param({.key = "qtyMode",
              .type = kSelect,
              .defaultValue = "all",
              .options = closeValueModeOptions(),
              .label = "node_close_value_mode_label"})
      .param({.key = "qty", .type = kNumber, .defaultValue = 100.0, .min = 0, .label = "node_close_value_label"})
      .param({.key = "limitOffsetPct",
              .type = kNumber,
              .defaultValue = 0.1,
              .min = 0,
              .max = 10,
              .label = "node_limit_offset_percent_label"})
      .param({.key = "comment", .type = kText, .defaultValue = "", .label = "node_comment_label"});

  // The common frame with no parameters beyond "enabled" and "comment". Like strategy.cancel it
  // takes no symbol, and it has no orderId because it is not aimed at a single order.
  b.node("strategy.cancel_all", "strategy.cancel_all", function, "node_strategy_cancel_all_func_desc")
      .eventIn("eventIn", "node_execute_event_label")
      .dataIn("when", boolType, "node_condition_label")
      .dataIn("riskInputs", orderIntent, "node_risk_input_label", true)
      .plotInput()
      .eventOut("eventOut", "node_trigger_event_label")
      .dataOut("triggered", boolType, "node_triggered_label")
      .dataOut("label", text, "node_text_label")
      .param({.key = "enabled", .type = kBool, .defaultValue = true, .label = "node_enabled_label"})
      .param({.key = "comment", .type = kText, .defaultValue = "", .label = "node_comment_label"});

  // Keeps the symbol input and the order type settings of strategy.close but drops entryId,
  // qtyMode and qty, so neither an entry tag nor a partial amount can be set here.
  b.node("strategy.close_all", "strategy.close_all", function, "node_strategy_close_all_func_desc")
      .eventIn("eventIn", "node_execute_event_label")
      .dataIn("when", boolType, "node_condition_label")
      .dataIn("symbol", symbol, "node_symbol_input_label")
      .dataIn("riskInputs", orderIntent, "node_risk_input_label", true)
      .plotInput()
      .eventOut("eventOut", "node_trigger_event_label")
      .dataOut("triggered", boolType, "node_triggered_label")
      .dataOut("label", text, "node_text_label")
      .param({.key = "enabled", .type = kBool, .defaultValue = true, .label = "node_enabled_label"})
      .param({.key = "orderType",
              .type = kSelect,
              .defaultValue = "market",
              .options = orderTypeOptions(),
              .label = "node_order_type_label"})
      .param({.key = "limitOffsetPct",
              .type = kNumber,
              .defaultValue = 0.1,
              .min = 0,
              .max = 10,
              .label = "node_limit_offset_percent_label"})
      .param({.key = "comment", .type = kText, .defaultValue = "", .label = "node_comment_label"});

  // Take profit and stop loss can each be given in two units: limit and stop are labelled as
  // prices, profit and loss as points. For a long entry at 100, a stop of 95 is a price level,
  // while a loss of 95 is a distance in points, so the pairs must not be swapped. All six numeric
  // parameters start at 0.0, which is also their minimum, and none has a maximum. exitId tags this
  // exit, while fromEntry refers to an entry tag; no order type or quantity is declared.
  b.node("strategy.exit", "strategy.exit", function, "node_strategy_exit_func_desc")
      .eventIn("eventIn", "node_execute_event_label")
      .dataIn("when", boolType, "node_condition_label")
      .dataIn("symbol", symbol, "node_symbol_input_label")
      .dataIn("riskInputs", orderIntent, "node_risk_input_label", true)
      .plotInput()
      .eventOut("eventOut", "node_trigger_event_label")
      .dataOut("triggered", boolType, "node_triggered_label")
      .dataOut("label", text, "node_text_label")
      .param({.key = "enabled", .type = kBool, .defaultValue = true, .label = "node_enabled_label"})
      .param({.key = "exitId",
              .type = kText,
              .defaultValue = "Exit",
              .label = "node_exit_tag_label",
              .description = "node_exit_tag_desc"})
      .param({.key = "fromEntry",
              .type = kText,
              .defaultValue = "",
              .label = "node_from_entry_tag_label",
              .description = "node_from_entry_tag_desc"})
      .param({.key = "stop", .type = kNumber, .defaultValue = 0.0, .min = 0, .label = "node_stop_loss_price_label"})
      .param({.key = "limit", .type = kNumber, .defaultValue = 0.0, .min = 0, .label = "node_take_profit_price_label"})
      .param(
          {.key = "profit", .type = kNumber, .defaultValue = 0.0, .min = 0, .label = "node_take_profit_points_label"})
      .param({.key = "loss", .type = kNumber, .defaultValue = 0.0, .min = 0, .label = "node_stop_loss_points_label"})
      .param(
          {.key = "trailPoints", .type = kNumber, .defaultValue = 0.0, .min = 0, .label = "node_trailing_points_label"})
      .param(
          {.key = "trailOffset", .type = kNumber, .defaultValue = 0.0, .min = 0, .label = "node_trailing_offset_label"})
      .param({.key = "comment", .type = kText, .defaultValue = "", .label = "node_comment_label"});
}

}  // namespace kw
