/*
 * Adds the schemas of the risk category to the catalog being built. Each schema starts from node()
 * with its id, title, category and description key, and the chained calls then mark it as a risk
 * node and add its ports and parameters. The code only declares: the defaults and limits describe
 * the settings a node offers, and no order is checked in this place. Ids and parameter keys are
 * plain strings, so renaming one here needs the same change wherever that string is used.
 */
#include "blueprint_core/models/catalog/catalog_builder.h"

namespace kw {

namespace {

// The parameter and the value type enums both have `number` and `boolType`. The function below
// imports the value types, so a bare `number` there is a port type, and these constants name the
// parameter types without a clash.
constexpr auto kNumber = BlueprintParamType::number;
constexpr auto kInteger = BlueprintParamType::integer;
constexpr auto kBool = BlueprintParamType::boolType;

}  // namespace

// Each risk rule passes the checked order intent on through its one output,
// which order-producing nodes take on their `riskInputs`.
void appendRiskNodeSchemas(CatalogBuilder& b) {
  using enum BlueprintValueType;
  constexpr auto risk = BlueprintNodeCategory::risk;

  b.node("risk.max_order_rate", "Max Orders Rate", risk, "node_risk_order_rate_desc")
      .riskNode()
      .dataOut("intent", orderIntent, "node_pass_intent_label")
      .param({.key = "maxPerMinute",
              .type = kInteger,
              .defaultValue = 3,
              .min = 1,
              .max = 100,
              .label = "node_max_orders_per_minute_label"});

  b.node("risk.kill_switch", "Kill Switch", risk, "node_risk_kill_switch_desc")
      .riskNode()
      .dataOut("intent", orderIntent, "node_pass_intent_label")
      .param({.key = "enabled", .type = kBool, .defaultValue = false, .label = "node_kill_switch_enabled_label"});

  // The description key names the minimum-quantity check, not the id.
  b.node("risk.order_validation", "Order Validation", risk, "node_risk_min_order_qty_desc")
      .riskNode()
      .dataOut("intent", orderIntent, "node_pass_intent_label")
      .param({.key = "minQty", .type = kNumber, .defaultValue = 0.001, .min = 0, .label = "node_min_order_qty_label"});

  // The lower limit lies just above zero, so a position cap of 0 falls outside the stated range,
  // whereas the minimum quantity above may be 0.
  b.node("risk.max_position_size", "Max Position Size", risk, "node_risk_max_position_desc")
      .riskNode()
      .dataOut("intent", orderIntent, "node_pass_intent_label")
      .param({.key = "maxPositionQty",
              .type = kNumber,
              .defaultValue = 1.0,
              .min = 0.0000001,
              .label = "node_max_position_qty_label"});

  // Counted in seconds: the default of 300 is five minutes and the upper limit of 86400 is one
  // day.
  b.node("risk.cooldown_after_loss", "Cooldown After Loss", risk, "node_risk_loss_cooldown_desc")
      .riskNode()
      .dataOut("intent", orderIntent, "node_pass_intent_label")
      .param(
          {.key = "cooldownSec", .type = kInteger, .defaultValue = 300, .min = 1, .max = 86400, .label = "冷却秒数"});

  // Both values are percent figures, so 1.0 stands for one percent and not for the whole.
  b.node("risk.stop_take_rule", "Stop Loss / Take Profit", risk, "node_risk_attach_tpsl_desc")
      .riskNode()
      .dataOut("intent", orderIntent, "node_pass_intent_label")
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

  // A risk rule although its id is in the strategy family.
  b.node("strategy.atr_stop_block", "ATR Stop Block", risk, "node_risk_attach_atr_desc")
      .riskNode()
      .dataIn("atr", number, "ATR")
      .dataOut("intent", orderIntent, "node_pass_intent_label")
      .param({.key = "stopAtr", .type = kNumber, .defaultValue = 2.0, .min = 0, .label = "node_stop_loss_atr_label"})
      .param(
          {.key = "trailAtr", .type = kNumber, .defaultValue = 1.0, .min = 0, .label = "node_trailing_stop_atr_label"})
      .param({.key = "trailOffsetAtr",
              .type = kNumber,
              .defaultValue = 1.0,
              .min = 0,
              .label = "node_trailing_offset_atr_label"});
}

}  // namespace kw
