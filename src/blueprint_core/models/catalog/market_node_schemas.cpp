/*
 * Describes the nodes that bring market and account data into a graph. A symbol flows from the
 * selector into the price and candle nodes, whose series outputs match the inputs of the
 * indicators. The selector and the account snapshot sit on the event path, while the others have
 * data pins alone.
 */
#include "blueprint_core/models/catalog/catalog_builder.h"

namespace kw {

void appendMarketNodeSchemas(CatalogBuilder& b) {
  using enum BlueprintValueType;
  constexpr auto market = BlueprintNodeCategory::market;

  // Exposes no parameter and no data input, so the symbol it puts out isn't chosen through this
  // schema.
  b.node("market.symbol_selector", "Symbol Selector", market, "node_market_symbol_selector_desc")
      .eventIn("eventIn", "node_event_input_label")
      .eventOut("eventOut", "node_event_output_label")
      .dataOut("symbol", symbol, "node_symbol_label");

  // Price series, including the single-field ones, are typed ohlcvSeries, while volume and time
  // are seriesNumber. By convention hlc3 and ohlc4 are averages: with open 96, high 110, low 90
  // and close 100 they are 100 and 99. The limit caps the history, so raise it along with long
  // windows: the default 200 bars can't fill a period of 500.
  b.node("market.get_ohlcv", "Get OHLCV", market, "node_market_get_ohlcv_desc")
      .dataIn("symbol", symbol, "node_symbol_label")
      .dataOut("series", ohlcvSeries, "node_ohlcv_series_close_label")
      .dataOut("open", ohlcvSeries, "node_open_series_label")
      .dataOut("high", ohlcvSeries, "node_high_series_label")
      .dataOut("low", ohlcvSeries, "node_low_series_label")
      .dataOut("close", ohlcvSeries, "node_close_series_label")
      .dataOut("hlc3", ohlcvSeries, "node_hlc3_series_label")
      .dataOut("ohlc4", ohlcvSeries, "node_ohlc4_series_label")
      .dataOut("volume", seriesNumber, "node_volume_series_label")
      .dataOut("time", seriesNumber, "node_time_series_label")
      .param({.key = "limit",
              .type = BlueprintParamType::integer,
              .defaultValue = 200,
              .min = 20,
              .max = 2000,
              .label = "node_kline_count_label"})
      .param({.key = "timeframe",
              .type = BlueprintParamType::select,
              .defaultValue = "runtime",
              .options = {"runtime", "1m", "5m", "15m", "1h"},
              .label = "node_timeframe_label"});

  b.node("market.last_price", "Get Last Price", market, "node_market_last_price_desc")
      .dataIn("symbol", symbol, "node_symbol_label")
      .dataOut("price", price, "node_price_label");

  // Both sides come from one node, so a spread can be worked out from a single source: 100.2 and
  // 100.0 differ by 0.2.
  b.node("market.bid_ask", "Get Bid/Ask", market, "node_market_bid_ask_desc")
      .dataIn("symbol", symbol, "node_symbol_label")
      .dataOut("bid", price, "node_bid_label")
      .dataOut("ask", price, "node_ask_label");

  b.node("market.mark_price", "Get Mark Price", market, "node_market_mark_price_desc")
      .dataIn("symbol", symbol, "node_symbol_label")
      .dataOut("price", price, "node_mark_price_label");

  // Takes no symbol, unlike the position state node below. Balance and position have value types
  // of their own instead of plain number.
  b.node("market.account_snapshot", "Get Balance/Position", market, "node_market_account_snapshot_desc")
      .eventIn("eventIn", "node_event_input_label")
      .eventOut("eventOut", "node_event_output_label")
      .dataOut("balance", balance, "node_balance_label")
      .dataOut("position", position, "node_position_label");

  // The symbol input is any here, where the other market nodes ask for symbol. Side is any as
  // well, the type that sideInput on the order nodes accepts. The open time is in milliseconds,
  // while the cooldown of logic.gate is in seconds, so 90000 here corresponds to 90 there.
  b.node("market.position_state", "Get Position State", market, "node_market_position_state_desc")
      .dataIn("symbol", any, "node_symbol_label")
      .dataOut("qty", number, "node_position_qty_label")
      .dataOut("absQty", number, "node_abs_position_label")
      .dataOut("side", any, "node_side_label")
      .dataOut("entryPrice", price, "node_entry_price_label")
      .dataOut("openTimeMs", number, "node_open_time_label")
      .dataOut("unrealizedPnl", number, "node_unrealized_pnl_label")
      .dataOut("isFlat", boolType, "node_is_flat_label");
}

}  // namespace kw
