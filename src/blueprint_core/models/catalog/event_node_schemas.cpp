/*
 * Declares the catalog entries for nodes that begin an event flow: start and stop, bars, ticks, a
 * timer, and order, trade and position updates. Each entry is one fluent chain opened by b.node(),
 * marked with eventSource() and given an event output but no event input. The three bar nodes take
 * their timeframe parameter from one local helper. Nothing is returned, as the builder passed by
 * reference receives every entry.
 */
#include "blueprint_core/models/catalog/catalog_builder.h"

namespace kw {
namespace {

const QStringList kBarTimeframes{"1s", "1m", "5m", "15m", "1h"};

// Builds a new spec on each call, so the bar nodes cannot drift apart in choices or default. The
// default "1m" has to stay in kBarTimeframes. Designated initializers must follow the field order
// of ParamSpec or the code does not compile.
ParamSpec barTimeframeParam() {
  return {.key = "timeframe",
          .type = BlueprintParamType::select,
          .defaultValue = "1m",
          .options = kBarTimeframes,
          .label = "node_timeframe_label"};
}

}  // namespace

void appendEventNodeSchemas(CatalogBuilder& b) {
  using enum BlueprintValueType;
  constexpr auto event = BlueprintNodeCategory::event;

  b.node("event.on_start", "OnStart", event, "node_event_on_start_desc")
      .eventSource()
      .eventOut("out", "node_trigger_label");

  b.node("event.on_stop", "OnStop", event, "node_event_on_stop_desc")
      .eventSource()
      .dataIn("enabled", any, "node_enabled_label")
      .eventOut("out", "node_trigger_label");

  // "timeframe" names both a data input and a parameter, so a rename has to cover both.
  b.node("event.on_bar", "OnBar", event, "node_event_on_bar_desc")
      .eventSource()
      .dataIn("timeframe", any, "node_timeframe_filter_label")
      .eventOut("out", "node_trigger_label")
      .param(barTimeframeParam());

  b.node("event.on_bar_open", "OnBarOpen", event, "node_event_on_bar_open_desc")
      .eventSource()
      .dataIn("timeframe", any, "node_timeframe_filter_label")
      .eventOut("out", "node_trigger_label")
      .param(barTimeframeParam());

  b.node("event.on_bar_close", "OnBarClose", event, "node_event_on_bar_close_desc")
      .eventSource()
      .dataIn("timeframe", any, "node_timeframe_filter_label")
      .eventOut("out", "node_trigger_label")
      .param(barTimeframeParam());

  b.node("event.on_tick", "OnTick", event, "node_event_on_tick_desc")
      .eventSource()
      .eventOut("out", "node_trigger_label");

  // The parameter accepts 1 to 86400 seconds, that is up to 24 * 3600, or one day. These bounds
  // belong to the parameter; the intervalSec input declares none.
  b.node("event.on_timer", "OnTimer", event, "node_event_on_timer_desc")
      .eventSource()
      .dataIn("enabled", boolType, "node_enabled_label")
      .dataIn("intervalSec", integer, "node_interval_override_sec_label")
      .eventOut("out", "node_trigger_label")
      .param({.key = "intervalSec",
              .type = BlueprintParamType::integer,
              .defaultValue = 60,
              .min = 1,
              .max = 86400,
              .label = "node_interval_sec_label"});

  b.node("event.on_order_update", "OnOrderUpdate", event, "node_event_on_order_update_desc")
      .eventSource()
      .dataIn("symbol", any, "node_symbol_filter_label")
      .dataIn("side", any, "node_side_filter_label")
      .dataIn("status", any, "node_status_filter_label")
      .eventOut("event", "node_trigger_label")
      .dataOut("order", orderUpdate, "node_receipt_label");

  // Same ports as event.on_order_update, including the orderUpdate type; only the texts differ.
  b.node("event.on_trade_transaction", "OnTradeTransaction", event, "node_event_on_trade_transaction_desc")
      .eventSource()
      .dataIn("symbol", any, "node_symbol_filter_label")
      .dataIn("side", any, "node_side_filter_label")
      .dataIn("status", any, "node_status_filter_label")
      .eventOut("event", "node_trigger_label")
      .dataOut("order", orderUpdate, "node_transaction_label");

  b.node("event.on_position_update", "OnPositionUpdate", event, "node_event_on_position_update_desc")
      .eventSource()
      .dataIn("symbol", any, "node_symbol_filter_label")
      .dataIn("side", any, "node_side_filter_label")
      .eventOut("event", "node_trigger_label")
      .dataOut("position", position, "node_position_label");
}

}  // namespace kw
