/*
 * Adds the schemas of nodes that hold or derive state: variables, a counter, persistent keys, a
 * rolling window, change detection and threshold states. They split into two kinds. Some have an
 * event input that says when to act, and these also have an event output to pass control on; the
 * rest have data ports alone. No state is stored by this code: settings such as the storage key,
 * the window size or the threshold are declared as parameters for the evaluating code to use.
 */
#include "blueprint_core/models/catalog/catalog_builder.h"

namespace kw {

namespace {

// Needed as names of their own because the function imports the value types, whose `number`,
// `integer` and `text` would otherwise be what the bare words mean.
constexpr auto kNumber = BlueprintParamType::number;
constexpr auto kInteger = BlueprintParamType::integer;
constexpr auto kText = BlueprintParamType::text;

}  // namespace

// The state nodes after the signal block (strategy.trend_state stands among
// the signal nodes and has a file of its own). Several reuse a key for an
// input and an output: keys are unique per list, not per schema.
void appendStateNodeSchemas(CatalogBuilder& b) {
  using enum BlueprintValueType;
  constexpr auto state = BlueprintNodeCategory::state;

  // There is no event input, so the schema names no moment of writing, unlike the persistent set
  // below. The default key equals that of state.var_get, so a new pair left on its defaults names
  // the same variable; change both together.
  b.node("state.var_set", "Var Set", state, "node_state_var_set_desc")
      .dataIn("value", any, "node_value_label")
      .dataOut("value", any, "node_value_label")
      .param({.key = "key", .type = kText, .defaultValue = "signal", .label = "node_variable_name_label"});

  b.node("state.var_get", "Var Get", state, "node_state_var_get_desc")
      .dataOut("value", any, "node_value_label")
      .param({.key = "key", .type = kText, .defaultValue = "signal", .label = "node_variable_name_label"});

  // Three of the trigger outputs carry the literal "触发" in every language.
  b.node("state.counter", "Counter", state, "node_state_counter_desc")
      .eventIn("eventIn", "node_count_trigger_label")
      .dataOut("value", integer, "node_current_value_label")
      .eventOut("eventOut", "触发")
      .param({.key = "initialValue", .type = kInteger, .defaultValue = 0, .label = "node_initial_value_label"})
      .param({.key = "step", .type = kInteger, .defaultValue = 1, .label = "node_step_label"});

  // The default key `last_signal` is repeated in state.persistent_get, so that a set and a get
  // left on their defaults name one entry.
  b.node("state.persistent_set", "Persistent KV Set", state, "node_state_persistent_set_desc")
      .eventIn("eventIn", "node_write_trigger_label")
      .dataIn("value", any, "node_value_label")
      .dataOut("value", any, "node_written_value_label")
      .eventOut("eventOut", "触发")
      .param({.key = "key", .type = kText, .defaultValue = "last_signal", .label = "node_key_name_label"});

  b.node("state.persistent_get", "Persistent KV Get", state, "node_state_persistent_get_desc")
      .dataOut("value", any, "node_value_label")
      .param({.key = "key", .type = kText, .defaultValue = "last_signal", .label = "node_key_name_label"})
      .param({.key = "fallback", .type = kText, .defaultValue = "", .label = "node_default_value_label"});

  // The size runs from 1 to 5000, so a window has room for at least one value and its length stays
  // bounded.
  b.node("state.rolling_window", "Rolling Window", state, "node_state_rolling_window_desc")
      .eventIn("eventIn", "node_update_trigger_label")
      .dataIn("value", number, "node_input_value_label")
      .dataOut("values", any, "node_window_series_label")
      .dataOut("latest", number, "node_latest_value_label")
      .dataOut("count", integer, "node_count_label")
      .eventOut("eventOut", "触发")
      .param({.key = "size",
              .type = kInteger,
              .defaultValue = 20,
              .min = 1,
              .max = 5000,
              .label = "node_window_size_label"});

  // `signal` is at once the key of the input, the key of the output and the default value of the
  // `key` parameter. These are separate things, so renaming one does not call for renaming the
  // others.
  b.node("state.last_signal", "Last Signal", state, "node_state_last_signal_desc")
      .eventIn("eventIn", "node_detect_trigger_label")
      .dataIn("signal", any, "node_current_signal_label")
      .dataOut("signal", any, "node_current_signal_label")
      .dataOut("changed", boolType, "node_changed_label")
      .eventOut("eventOut", "node_change_trigger_label")
      .param({.key = "key", .type = kText, .defaultValue = "signal", .label = "node_signal_key_label"});

  // The threshold states keep an integer default threshold beside a
  // `threshold` input of the same key.
  b.node("state.overbought", "Overbought State", state, "node_state_overbought_desc")
      .dataIn("value", number, "node_indicator_value_label")
      .dataIn("threshold", any, "node_threshold_input_label")
      .dataOut("result", boolType, "node_overbought_label")
      .param({.key = "threshold",
              .type = kNumber,
              .defaultValue = 70,
              .min = 0,
              .max = 1000,
              .label = "node_default_threshold_label"});

  // Same shape as the overbought state, with the default mirrored about 50: 70 lies 20 above it
  // and 30 lies 20 below.
  b.node("state.oversold", "Oversold State", state, "node_state_oversold_desc")
      .dataIn("value", number, "node_indicator_value_label")
      .dataIn("threshold", any, "node_threshold_input_label")
      .dataOut("result", boolType, "node_oversold_label")
      .param({.key = "threshold",
              .type = kNumber,
              .defaultValue = 30,
              .min = 0,
              .max = 1000,
              .label = "node_default_threshold_label"});

  b.node("state.midline", "Midline State", state, "node_state_midline_desc")
      .dataIn("value", number, "node_indicator_value_label")
      .dataIn("threshold", any, "node_threshold_input_label")
      .dataOut("result", boolType, "node_midline_label")
      .param({.key = "threshold",
              .type = kNumber,
              .defaultValue = 50,
              .min = 0,
              .max = 1000,
              .label = "node_default_threshold_label"});
}

}  // namespace kw
