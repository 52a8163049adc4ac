#include "blueprint_core/models/catalog/catalog_builder.h"

namespace kw {

// The one state node that stands among the signal nodes, right after the
// cross signal whose switches it usually takes.
void appendTrendStateNodeSchema(CatalogBuilder& b) {
  using enum BlueprintValueType;

  b.node("strategy.trend_state", "Trend State", BlueprintNodeCategory::state, "node_strategy_trend_state_desc")
      .dataIn("changeUp", boolType, "node_bullish_switch_label")
      .dataIn("changeDown", boolType, "node_bearish_switch_label")
      .dataOut("state", text, "node_state_text_label")
      .dataOut("stateCode", number, "node_state_numeric_label")
      .dataOut("isLong", boolType, "node_current_bullish_label")
      .dataOut("isShort", boolType, "node_current_bearish_label")
      .param({.key = "longCode",
              .type = BlueprintParamType::text,
              .defaultValue = "B",
              .label = "node_long_code_label"})
      .param({.key = "shortCode",
              .type = BlueprintParamType::text,
              .defaultValue = "S",
              .label = "node_short_code_label"});
}

}  // namespace kw
