/*
 * Describes the nodes that turn values into decisions and steer events through a graph. One
 * function adds the plain comparisons and boolean operators, which have data pins and no event
 * pins. The other adds event routing, throttling and free-form expressions. Both use the logic
 * category and the same builder, so a catalog that is to hold the full set has to call both.
 */
#include "blueprint_core/models/catalog/catalog_builder.h"

namespace kw {

// Every node here ends in a boolType output called result, so the output of one can feed a boolean
// input of the next.
void appendLogicNodeSchemas(CatalogBuilder& b) {
  using enum BlueprintValueType;
  constexpr auto logic = BlueprintNodeCategory::logic;

  // The operator default has to be one of the listed options. There is no "not equal" choice: wire
  // an "==" result into logic.boolean_not for that. The constant defaults to an empty string
  // although its type is number, which leaves 0 free as a real value to compare against. To test
  // an RSI below 30, wire it to left, choose "<" and set the constant to 30.
  b.node("logic.compare", "Compare", logic, "node_logic_compare_desc")
      .dataIn("left", number, "node_compare_value_1_label")
      .dataIn("right", number, "node_compare_value_2_label")
      .dataOut("result", boolType, "node_result_label")
      .param({.key = "operator",
              .type = BlueprintParamType::select,
              .defaultValue = ">",
              .options = {">", "<", ">=", "<=", "=="},
              .label = "node_operator_label"})
      // An empty constant means "use the wired input".
      .param({.key = "rightConst",
              .type = BlueprintParamType::number,
              .defaultValue = "",
              .label = "node_compare_value_2_const_label",
              .description = "node_compare_value_2_const_desc"});

  // Takes exactly two conditions. For three, feed the result of one AND into input a of a second.
  // OR has the same pins, so the two can be exchanged without renaming any.
  b.node("logic.boolean_and", "AND", logic, "node_logic_and_desc")
      .dataIn("a", boolType, "node_condition_1_label")
      .dataIn("b", boolType, "node_condition_2_label")
      .dataOut("result", boolType, "node_result_label");

  b.node("logic.boolean_or", "OR", logic, "node_logic_or_desc")
      .dataIn("a", boolType, "node_condition_1_label")
      .dataIn("b", boolType, "node_condition_2_label")
      .dataOut("result", boolType, "node_result_label");

  // The single input is called value, not a as in AND and OR, so code that looks up pins by name
  // must treat it separately.
  b.node("logic.boolean_not", "NOT", logic, "node_logic_not_desc")
      .dataIn("value", boolType, "node_value_label")
      .dataOut("result", boolType, "node_result_label");
}

// Mixes two kinds of node: those with event pins, which sit on the execution path, and those with
// data pins alone, which just compute a value.
void appendLogicFlowNodeSchemas(CatalogBuilder& b) {
  using enum BlueprintValueType;
  constexpr auto logic = BlueprintNodeCategory::logic;

  // Offers one event output and none for the case in which it doesn't fire. Where both outcomes
  // need a path, If-Else has an output for each.
  b.node("logic.edge_trigger", "Edge Trigger", logic, "node_logic_edge_trigger_desc")
      .eventIn("eventIn", "node_event_input_label")
      .dataIn("condition", boolType, "node_condition_label")
      .eventOut("eventOut", "node_edge_trigger_label");

  b.node("logic.if_else", "If-Else", logic, "node_logic_if_else_desc")
      .eventIn("eventIn", "node_event_input_label")
      .dataIn("condition", boolType, "node_condition_label")
      .eventOut("trueOut", "node_true_label")
      .eventOut("falseOut", "node_false_label");

  // The catalog form has the one variable `a`; a node instance gets the
  // variables of its own count.
  b.node("bool.expression", "Bool Expression", logic, "node_bool_expression_desc")
      .expressionInputs(1)
      .dataOut("result", boolType, "node_result_label")
      .param({.key = "expression",
              .type = BlueprintParamType::text,
              .defaultValue = "a",
              .label = "node_expression_label",
              .description = "node_bool_expression_detail_desc"})
      .expressionVariableCountParam(1)
      .expressionAliasParams(1);

  // The four inputs are declared by hand, so this node has neither the variable count nor the
  // alias parameters of bool.expression. They are typed any because the default expression a > b
  // compares values that need not be booleans. The default leaves c and d unused.
  b.node("logic.bool_expr", "Bool Expr", logic, "node_bool_expression_legacy_desc")
      .dataIn("a", any, "a")
      .dataIn("b", any, "b")
      .dataIn("c", any, "c")
      .dataIn("d", any, "d")
      .dataOut("result", boolType, "node_result_label")
      .param({.key = "expression",
              .type = BlueprintParamType::text,
              .defaultValue = "a > b",
              .label = "node_expression_label",
              .description = "node_bool_expression_legacy_detail_desc"});

  // Always the eight variables `a` to `h`; not resolved per instance.
  b.node("logic.ternary", "Select / Ternary", logic, "node_logic_ternary_desc")
      .expressionInputs(8)
      .dataOut("result", any, "node_result_label")
      .param({.key = "expression",
              .type = BlueprintParamType::text,
              .defaultValue = "a ? b : c",
              .label = "node_expression_label",
              .description = "node_logic_ternary_detail_desc"})
      .expressionAliasParams(8);

  // Does with named pins what the default ternary expression a ? b : c does with variables:
  // condition plays a, trueValue b and falseValue c. Here the condition must be boolType, while
  // the ternary isn't limited to that.
  b.node("logic.select_value", "Select Value", logic, "node_logic_select_desc")
      .dataIn("condition", boolType, "node_condition_label")
      .dataIn("trueValue", any, "node_true_value_label")
      .dataIn("falseValue", any, "node_false_value_label")
      .dataOut("result", any, "node_result_label");

  // The cooldown is in whole seconds, from 1 up to 3600, which is one hour. Zero is outside the
  // limits, so the setting can't be used to switch the gate off.
  b.node("logic.gate", "Gate", logic, "node_logic_gate_desc")
      .eventIn("eventIn", "node_event_input_label")
      .eventOut("eventOut", "node_event_output_label")
      .param({.key = "cooldownSec",
              .type = BlueprintParamType::integer,
              .defaultValue = 10,
              .min = 1,
              .max = 3600,
              .label = "node_cooldown_seconds_label"});

  // Has no parameters and no data pins, so nothing in the graph tells it which bar is current;
  // that has to come from whatever runs the node.
  b.node("logic.once_per_bar", "Once Per Bar", logic, "node_logic_once_per_bar_desc")
      .eventIn("eventIn", "node_event_input_label")
      .eventOut("eventOut", "node_event_output_label");
}

}  // namespace kw
