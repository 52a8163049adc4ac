/*
 * Adds the signal schemas: crossings, ranges, breakouts, a date filter and a cross signal with a
 * band. The crossing, range and breakout nodes take number ports and give one boolean `result`,
 * and where a bound or level can be fixed, a constant parameter stands beside its port. The calls
 * run in order on the one builder, so the blocks below set the order in which these nodes are
 * added. Nothing is compared here; the schemas describe ports and settings for the code that
 * evaluates the nodes.
 */
#include "blueprint_core/models/catalog/catalog_builder.h"

namespace kw {
namespace {

// A constant that takes the place of a wired input. It defaults to the empty
// text, which means "no constant: use the connection".
ParamSpec constantParam(const QString& key, const QString& label, const QString& description) {
  // Designated initializers must follow the order in which ParamSpec declares its members, so a
  // further field has to go in at its place, not simply at the end. No `min` or `max` is set, so
  // the schema leaves zero and negative constants open.
  return {.key = key,
          .type = BlueprintParamType::number,
          .defaultValue = "",
          .label = label,
          .description = description};
}

}  // namespace

void appendSignalNodeSchemas(CatalogBuilder& b) {
  using enum BlueprintValueType;
  constexpr auto signal = BlueprintNodeCategory::signal;

  // Just the second series has a constant: `constValue` stands in for `b`, so a series can be
  // tested against a fixed level, while `a` has no such substitute.
  b.node("logic.cross_over", "CrossOver", signal, "node_logic_cross_over_desc")
      .dataIn("a", number, "node_series_1_label")
      .dataIn("b", number, "node_series_2_label")
      .dataOut("result", boolType, "node_cross_over_label")
      .param(constantParam("constValue", "node_series_2_const_label", "node_series_const_desc"));

  b.node("logic.cross_under", "CrossUnder", signal, "node_logic_cross_under_desc")
      .dataIn("a", number, "node_series_1_label")
      .dataIn("b", number, "node_series_2_label")
      .dataOut("result", boolType, "node_cross_under_label")
      .param(constantParam("constValue", "node_series_2_const_label", "node_series_const_desc"));

  // Each bound has its own constant, so the two can be mixed: `lowerConst` set to 30 with `upper`
  // wired gives a fixed floor and a moving ceiling. `value` has no constant.
  b.node("signal.enter_range", "Enter Range", signal, "node_signal_enter_range_desc")
      .dataIn("value", number, "node_current_value_label")
      .dataIn("lower", number, "node_lower_bound_label")
      .dataIn("upper", number, "node_upper_bound_label")
      .dataOut("result", boolType, "node_enter_range_label")
      .param(constantParam("lowerConst", "node_lower_const_label", "node_lower_const_desc"))
      .param(constantParam("upperConst", "node_upper_const_label", "node_upper_const_desc"));

  b.node("signal.leave_range", "Leave Range", signal, "node_signal_leave_range_desc")
      .dataIn("value", number, "node_current_value_label")
      .dataIn("lower", number, "node_lower_bound_label")
      .dataIn("upper", number, "node_upper_bound_label")
      .dataOut("result", boolType, "node_leave_range_label")
      .param(constantParam("lowerConst", "node_lower_const_label", "node_lower_const_desc"))
      .param(constantParam("upperConst", "node_upper_const_label", "node_upper_const_desc"));

  // Breakout and breakdown share their port and parameter keys, so apart from id and texts the two
  // schemas are alike, and the direction has to be taken from the id.
  b.node("signal.breakout", "Breakout", signal, "node_signal_breakout_desc")
      .dataIn("value", number, "node_current_value_label")
      .dataIn("level", number, "node_threshold_label")
      .dataOut("result", boolType, "node_breakout_label")
      .param(constantParam("levelConst", "node_threshold_const_label", "node_threshold_const_desc"));

  b.node("signal.breakdown", "Breakdown", signal, "node_signal_breakdown_desc")
      .dataIn("value", number, "node_current_value_label")
      .dataIn("level", number, "node_threshold_label")
      .dataOut("result", boolType, "node_breakdown_label")
      .param(constantParam("levelConst", "node_threshold_const_label", "node_threshold_const_desc"));

  // The window is reported in two ways, as the booleans `inRange` and `expired` and as the events
  // `eventOut` and `closeOut`. The times are text parameters, so a changed default has to be in a
  // form that the reader of these settings accepts.
  b.node("strategy.date_range_filter", "Date Range Filter", signal, "node_strategy_date_range_filter_desc")
      .eventIn("eventIn", "node_event_input_label")
      .dataIn("time", timestamp, "node_time_input_label")
      .dataOut("inRange", boolType, "node_allow_entry_label")
      .dataOut("expired", boolType, "node_expired_label")
      .eventOut("eventOut", "node_in_window_event_label")
      .eventOut("closeOut", "node_close_on_end_event_label")
      .param({.key = "enabled",
              .type = BlueprintParamType::boolType,
              .defaultValue = true,
              .label = "node_date_filter_enabled_label"})
      .param({.key = "startTime",
              .type = BlueprintParamType::text,
              .defaultValue = "2024-01-01T00:00:00",
              .label = "node_start_time_label",
              .description = "node_datetime_supported_desc"})
      // Open end by default: a fixed end date would make every strategy left
      // on the defaults stop and close its positions on that day.
      .param({.key = "endTime",
              .type = BlueprintParamType::text,
              .defaultValue = "",
              .label = "node_end_time_label",
              .description = "node_datetime_supported_desc"})
      .param({.key = "closeAfterEnd",
              .type = BlueprintParamType::boolType,
              .defaultValue = true,
              .label = "node_close_after_end_label",
              .description = "node_close_after_end_desc"});

  // `changeUp` and `changeDown` have the same keys and type as the inputs of strategy.trend_state,
  // which is meant to stand right after this node, so this block should stay last. The default
  // mode has to be one of `options`, spelled alike.
  b.node("strategy.cross_signal", "Cross Signal", signal, "node_strategy_cross_signal_desc")
      .dataIn("source", number, "node_source_value_label")
      .dataIn("basis", number, "node_base_line_label")
      .dataIn("epsilon", number, "node_volatility_bandwidth_label")
      .dataOut("upper", number, "node_upper_bound_label")
      .dataOut("lower", number, "node_lower_bound_label")
      .dataOut("changeUp", boolType, "node_bullish_switch_label")
      .dataOut("changeDown", boolType, "node_bearish_switch_label")
      .param({.key = "mode",
              .type = BlueprintParamType::select,
              .defaultValue = "typeA",
              .options = {"typeA", "typeB"},
              .label = "node_signal_mode_label",
              .description = "node_signal_mode_desc"})
      .param({.key = "sticky",
              .type = BlueprintParamType::boolType,
              .defaultValue = true,
              .label = "node_sticky_signal_label",
              .description = "node_sticky_signal_desc"});
}

}  // namespace kw
