/*
 * Adds the schemas of the helper nodes: expressions, casts, limits, arithmetic, symbol mapping,
 * tagging and rounding. None of the blocks adds an event port, so data is what these nodes pass
 * on. Port types carry the contract: a cast takes `any` and gives one definite type, while the
 * arithmetic nodes take and give `number`. The order of the calls on the builder sets the order in
 * which the schemas, their ports and their parameters are added.
 */
#include "blueprint_core/models/catalog/catalog_builder.h"

namespace kw {

namespace {

// Parameter types under names of their own, since `number`, `integer` and `text` mean port types
// once the function has imported BlueprintValueType. `kSelect` goes with an `options` list.
constexpr auto kNumber = BlueprintParamType::number;
constexpr auto kInteger = BlueprintParamType::integer;
constexpr auto kText = BlueprintParamType::text;
constexpr auto kSelect = BlueprintParamType::select;

}  // namespace

void appendToolNodeSchemas(CatalogBuilder& b) {
  using enum BlueprintValueType;
  constexpr auto tool = BlueprintNodeCategory::tool;

  // The two expression nodes hold their one-variable form here; each node
  // instance gets its own variable ports. The default count covers the
  // variables of the default expression, so a new node shows them all.
  b.node("math.expression", "Math Expression", tool, "node_tool_math_expression_desc")
      .expressionInputs(1)
      .dataOut("value", number, "node_value_label")
      .param({.key = "expression",
              .type = kText,
              .defaultValue = "a + b - c",
              .label = "node_expression_label",
              .description = "node_tool_math_expression_detail_desc"})
      .expressionVariableCountParam(3)
      .expressionAliasParams(1);

  // The count of 2 covers `a` and `b`; the 2 inside the expression is a plain number and takes no
  // port. Changing the default expression means changing this count as well: `(a + b + c) / 3`
  // would need 3.
  b.node("tool.number_expr", "Number Expr", tool, "node_tool_number_expression_desc")
      .expressionInputs(1)
      .dataOut("value", number, "node_value_label")
      .param({.key = "expression",
              .type = kText,
              .defaultValue = "(a + b) / 2",
              .label = "node_expression_label",
              .description = "node_tool_number_expression_detail_desc"})
      .expressionVariableCountParam(2)
      .expressionAliasParams(1);

  // The three casts differ in the type of their output: each declares a definite type for a value
  // that may come from an `any` port, such as the output of state.var_get.
  b.node("tool.cast_number", "Cast -> Number", tool, "node_tool_cast_number_desc")
      .dataIn("value", any, "node_input_value_label")
      .dataOut("value", number, "node_value_label");

  b.node("tool.cast_integer", "Cast -> Int", tool, "node_tool_cast_integer_desc")
      .dataIn("value", any, "node_input_value_label")
      .dataOut("value", integer, "node_integer_label");

  b.node("tool.cast_bool", "Cast -> Bool", tool, "node_tool_cast_bool_desc")
      .dataIn("value", any, "node_input_value_label")
      .dataOut("value", boolType, "node_bool_label");

  // `min` and `max` are ordinary parameters here, without limits of their own.
  b.node("tool.clamp", "Clamp", tool, "node_tool_clamp_desc")
      .dataIn("value", number, "node_input_value_label")
      .dataOut("value", number, "node_output_value_label")
      .param({.key = "min", .type = kNumber, .defaultValue = 0, .label = "node_min_value_label"})
      .param({.key = "max", .type = kNumber, .defaultValue = 100, .label = "node_max_value_label"});

  // Has the same ports, parameter keys and defaults as the clamp, so these do not tell the two
  // apart; the id has to.
  b.node("tool.normalize", "Normalize", tool, "node_tool_normalize_desc")
      .dataIn("value", number, "node_input_value_label")
      .dataOut("value", number, "node_output_value_label")
      .param({.key = "min", .type = kNumber, .defaultValue = 0, .label = "node_min_value_label"})
      .param({.key = "max", .type = kNumber, .defaultValue = 100, .label = "node_max_value_label"});

  b.node("tool.add", "Add", tool, "node_tool_add_desc")
      .dataIn("a", number, "node_input_1_label")
      .dataIn("b", number, "node_input_2_label")
      .dataOut("value", number, "node_result_label");

  // Operand order matters for this node and for tool.div, unlike add and mul: swapping `a` and `b`
  // here would change the result of graphs that are already wired.
  b.node("tool.sub", "Sub", tool, "node_tool_sub_desc")
      .dataIn("a", number, "node_input_1_label")
      .dataIn("b", number, "node_input_2_label")
      .dataOut("value", number, "node_result_label");

  b.node("tool.mul", "Mul", tool, "node_tool_mul_desc")
      .dataIn("a", number, "node_input_1_label")
      .dataIn("b", number, "node_input_2_label")
      .dataOut("value", number, "node_result_label");

  b.node("tool.div", "Div", tool, "node_tool_div_desc")
      .dataIn("a", number, "node_input_1_label")
      .dataIn("b", number, "node_input_2_label")
      .dataOut("value", number, "node_result_label");

  // The quoted `symbol` is a port key and the bare one the value type of the same name. The
  // default has to be one of the `options`, spelled alike.
  b.node("tool.map_symbol", "Map Symbol", tool, "node_tool_map_symbol_desc")
      .dataIn("symbol", symbol, "node_input_symbol_label")
      .dataOut("symbol", symbol, "node_mapped_result_label")
      .param({.key = "exchange",
              .type = kSelect,
              .defaultValue = "binance",
              .options = {"binance", "okx", "bybit"},
              .label = "node_target_exchange_label"});

  // `tag` is the key of both an output and a parameter, which works because keys are unique per
  // list. The value is `any` on both sides, so the schema ties it to no type.
  b.node("tool.tag", "JSON/Tag", tool, "node_tool_tag_desc")
      .dataIn("value", any, "node_input_value_label")
      .dataOut("value", any, "node_output_value_label")
      .dataOut("tag", text, "node_tag_label")
      .param({.key = "tag", .type = kText, .defaultValue = "", .label = "node_tag_label"});

  b.node("tool.round", "Round/Precision", tool, "node_tool_round_desc")
      .dataIn("value", number, "node_input_value_label")
      .dataOut("value", number, "node_output_value_label")
      .param({.key = "precision",
              .type = kInteger,
              .defaultValue = 2,
              .min = 0,
              .max = 12,
              .label = "node_precision_label"});
}

}  // namespace kw
