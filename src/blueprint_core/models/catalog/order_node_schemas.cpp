/*
 * Describes the nodes at the end of a trading graph: strategy blocks that act on long and short
 * conditions, and single orders for placing, cancelling, closing or protecting. Each one waits for
 * an execute event, accepts risk inputs typed as order intents and has a plot input. Option lists
 * for order type, side and value mode come from shared helpers, so the nodes that use them offer
 * the same choices.
 */
#include "blueprint_core/models/catalog/catalog_builder.h"

namespace kw {

namespace {

// Short names for parameter types, which keep the many one-line parameters below readable. They
// are separate from the pin value types that the function brings in with using enum.
constexpr auto kNumber = BlueprintParamType::number;
constexpr auto kBool = BlueprintParamType::boolType;
constexpr auto kText = BlueprintParamType::text;
constexpr auto kSelect = BlueprintParamType::select;

}  // namespace

// The order nodes produce order intents and have no outputs.
void appendOrderNodeSchemas(CatalogBuilder& b) {
  using enum BlueprintValueType;
  constexpr auto order = BlueprintNodeCategory::order;

  // What qty means depends on qtyMode, so read the two together. Its minimum of 0.0000001 rules
  // out a zero-sized entry but still permits very small amounts. The offset is in percent: 0.1 at
  // a price of 50000 is 50, not 5000. When both conditions hold at once, preferLongWhenBoth
  // settles the direction, and it starts out in favour of long. The risk input can't be fed by
  // another order node, since none of them has an output.
  b.node("strategy.entry_block", "Strategy Entry Block", order, "node_strategy_entry_block_desc")
      .eventIn("eventIn", "node_execute_event_label")
      .dataIn("longCondition", boolType, "node_bullish_condition_label")
      .dataIn("shortCondition", boolType, "node_bearish_condition_label")
      .dataIn("symbol", symbol, "node_symbol_input_label")
      .dataIn("riskInputs", orderIntent, "node_risk_input_label", true)
      .plotInput()
      .param({.key = "enabled", .type = kBool, .defaultValue = true, .label = "node_enabled_label"})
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
      .param({.key = "preferLongWhenBoth",
              .type = kBool,
              .defaultValue = true,
              .label = "node_prefer_long_when_both_label"})
      .param({.key = "longLabel", .type = kText, .defaultValue = "Long", .label = "node_long_text_label"})
      .param({.key = "shortLabel", .type = kText, .defaultValue = "Short", .label = "node_short_text_label"});

  // Mirrors the entry block, so keep shared keys the same in both. The differences are deliberate
  // in the schema: the size modes come from the close list with "all" as default, qty starts at
  // 100 and may be 0, and there is no preference between long and short, since each condition
  // refers to its own side of the position.
  b.node("strategy.exit_block", "Strategy Exit Block", order, "node_strategy_exit_block_desc")
      .eventIn("eventIn", "node_execute_event_label")
      .dataIn("longCondition", boolType, "node_long_exit_condition_label")
      .dataIn("shortCondition", boolType, "node_short_exit_condition_label")
      .dataIn("symbol", symbol, "node_symbol_input_label")
      .dataIn("riskInputs", orderIntent, "node_risk_input_label", true)
      .plotInput()
      .param({.key = "enabled", .type = kBool, .defaultValue = true, .label = "node_enabled_label"})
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
      .param({.key = "longLabel", .type = kText, .defaultValue = "Exit Long", .label = "node_long_exit_text_label"})
      .param({.key = "shortLabel", .type = kText, .defaultValue = "Exit Short", .label = "node_short_exit_text_label"});

  // Direction can come from the side parameter or from the sideInput pin, and the default is
  // "auto". That pin is any, so it accepts the side output of market.position_state by type.
  // Unlike the strategy blocks, the node has no symbol pin and no enabled switch.
  b.node("order.place_market", "Place Market Order", order, "node_order_place_market_desc")
      .eventIn("eventIn", "node_execute_event_label")
      .dataIn("sideInput", any, "node_side_input_label")
      .dataIn("riskInputs", orderIntent, "node_risk_input_label", true)
      .plotInput()
      .param({.key = "side",
              .type = kSelect,
              .defaultValue = "auto",
              .options = orderSideOptions(),
              .label = "node_direction_label"})
      .param({.key = "qtyMode",
              .type = kSelect,
              .defaultValue = "fixed",
              .options = entryValueModeOptions(),
              .label = "node_entry_value_mode_label",
              .description = "node_entry_usdt_mode_desc"})
      .param({.key = "qty", .type = kNumber, .defaultValue = 1.0, .min = 0.0000001, .label = "node_entry_usdt_label"});

  // Repeats the market order and adds an offset, so a change to side or size there usually belongs
  // here too. The limit price can't be typed in as an absolute figure. It is a percentage away
  // from a reference: 0.1 percent of 2000 is 2. The key is priceOffsetPct, not limitOffsetPct as
  // in the strategy blocks, so a reader must not mix them up.
  b.node("order.place_limit", "Place Limit Order", order, "node_order_place_limit_desc")
      .eventIn("eventIn", "node_execute_event_label")
      .dataIn("sideInput", any, "node_side_input_label")
      .dataIn("riskInputs", orderIntent, "node_risk_input_label", true)
      .plotInput()
      .param({.key = "side",
              .type = kSelect,
              .defaultValue = "auto",
              .options = orderSideOptions(),
              .label = "node_direction_label"})
      .param({.key = "qtyMode",
              .type = kSelect,
              .defaultValue = "fixed",
              .options = entryValueModeOptions(),
              .label = "node_entry_value_mode_label",
              .description = "node_entry_usdt_mode_desc"})
      .param({.key = "qty", .type = kNumber, .defaultValue = 1.0, .min = 0.0000001, .label = "node_entry_usdt_label"})
      .param({.key = "priceOffsetPct",
              .type = kNumber,
              .defaultValue = 0.1,
              .min = 0,
              .max = 10,
              .label = "node_price_offset_percent_label"});

  // The id is text, not a number, because long digit strings lose precision once stored as a
  // double (above 2^53), and ids may also contain letters.
  b.node("order.cancel_order", "Cancel Order", order, "node_order_cancel_desc")
      .eventIn("eventIn", "node_execute_event_label")
      .dataIn("riskInputs", orderIntent, "node_risk_input_label", true)
      .plotInput()
      .param({.key = "orderId",
              .type = kText,
              .defaultValue = "",
              .label = "node_exchange_order_id_label",
              .description = "node_exchange_order_id_desc"});

  // Uses the same close modes and the same defaults, "all" and 100, as the exit block. The offset
  // matters for limit orders, so with the default order type "market" it has no role. Reduce-only
  // is on by default: such an order can shrink a position but not flip it, so closing 3 against a
  // position of 2 doesn't open 1 the other way.
  b.node("order.close_position", "Close Position", order, "node_order_close_position_desc")
      .eventIn("eventIn", "node_execute_event_label")
      .dataIn("riskInputs", orderIntent, "node_risk_input_label", true)
      .plotInput()
      .param({.key = "qtyMode",
              .type = kSelect,
              .defaultValue = "all",
              .options = closeValueModeOptions(),
              .label = "node_close_value_mode_label",
              .description = "node_close_value_mode_desc"})
      .param({.key = "qty",
              .type = kNumber,
              .defaultValue = 100.0,
              .min = 0,
              .label = "node_close_value_label",
              .description = "node_close_value_desc"})
      .param({.key = "orderType",
              .type = kSelect,
              .defaultValue = "market",
              .options = orderTypeOptions(),
              .label = "node_order_type_label"})
      .param({.key = "priceOffsetPct",
              .type = kNumber,
              .defaultValue = 0.1,
              .min = 0,
              .max = 10,
              .label = "node_limit_offset_percent_label",
              .description = "node_limit_offset_limit_only_desc"})
      .param({.key = "reduceOnly", .type = kBool, .defaultValue = true, .label = "node_reduce_only_label"});

  // Both distances are percentages, not prices. Measured from 100, the defaults put a long's stop
  // at 99 and its target at 102, and a short's at 101 and 98, so the target is twice as far away
  // as the stop. The stop ends at 100 because a price can't fall by more than its full value,
  // while a gain may exceed that, hence 200 for the target.
  b.node("order.set_tpsl", "Set TP/SL", order, "node_order_set_tpsl_desc")
      .eventIn("eventIn", "node_execute_event_label")
      .dataIn("riskInputs", orderIntent, "node_risk_input_label", true)
      .plotInput()
      .param({.key = "stopLossPct",
              .type = kNumber,
              .defaultValue = 1.0,
              .min = 0,
              .max = 100,
              .label = "node_stop_loss_percent_label"})
      .param({.key = "takeProfitPct",
              .type = kNumber,
              .defaultValue = 2.0,
              .min = 0,
              .max = 200,
              .label = "node_take_profit_percent_label"});
}

}  // namespace kw
