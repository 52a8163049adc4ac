#include "services/market_data/market_frame_rules.h"

#include "services/market_data/market_frame_test_support.h"

#include <gtest/gtest.h>

namespace kw::market_frames {
namespace {

using test::describe;
using test::fixtureFrame;
using test::Outcome;
using test::outcomeOf;

const QString kSpot = QStringLiteral("Spot");
const QString kFutures = QStringLiteral("Futures");
const QString kNoMode;  // what a record without a mode tag compares with

KlineUpdate kline(const char* symbol, const char* interval, KLineEntity k, bool closed = false) {
  return {{QString::fromLatin1(symbol), QString::fromLatin1(interval), k}, closed};
}

AggTradePayload trade(const char* symbol, std::optional<QString> mode, double price, double qty, qint64 time,
                      bool sold) {
  return {QString::fromLatin1(symbol), std::move(mode), price, qty, time, sold};
}

constexpr auto depth = test::depthPayload;

// An update with the id it follows on from.
DepthPayload following(DepthPayload update, qint64 previousUpdateId) {
  update.previousUpdateId = previousUpdateId;
  return update;
}

struct CandleCase {
  const char* exchange;
  const char* file;
  const char* variant;
  const QString& mode;
  CandleSocketRecord expected;
};

void expectCandleCases(const std::vector<CandleCase>& cases) {
  for (const CandleCase& c : cases) {
    const WebSocketFrame frame = fixtureFrame(c.exchange, c.file, c.variant);
    const Outcome got = outcomeOf([&] { return readCandleSocketFrame(test::rulesOf(c.exchange), frame, c.mode); });
    EXPECT_EQ(got, (Outcome{c.expected, std::nullopt}))
        << c.exchange << " " << c.file << " " << c.variant << "\n  got  " << describe(got) << "\n  want "
        << describe(c.expected);
  }
}

using Seq = DepthUpdateSequence;

TEST(MarketFrameRulesTest, BinanceCandleSocketFrames) {
  expectCandleCases({
      {"binance", "ws_kline", "spot_open", kSpot,
       kline("BNBBTC", "1m", {0.0010, 0.0025, 0.0015, 0.0020, 1000, 1672515780000})},
      {"binance", "ws_kline", "futures_closed", kFutures,
       kline("BTCUSDT", "1m", {48900.10, 48990.00, 48850.50, 48950.00, 1000.250, 1638747600000}, true)},
      // The month keeps its capital; "8h" is Binance's own name.
      {"binance", "ws_kline", "combined_month", kSpot,
       kline("ETHUSDT", "1M", {1196.13, 1215.00, 1190.00, 1201.50, 250000.1, 1672531200000})},
      {"binance", "ws_kline", "combined_eight_hours", kSpot,
       kline("BTCUSDT", "8h", {16541.77, 16541.77, 16541.77, 16541.77, 0, 1672502400000})},
      {"binance", "ws_kline", "one_second", kSpot, std::monostate{}},

      {"binance", "ws_agg_trade", "spot", kSpot, trade("BNBBTC", std::nullopt, 0.001, 100, 1672515782136, true)},
      {"binance", "ws_agg_trade", "futures", kFutures, trade("BTCUSDT", "USDT", 0.001, 100, 123456785, true)},
      {"binance", "ws_agg_trade", "usdc_perpetual", kFutures,
       trade("BTCUSDC", "USDC", 37512.40, 0.015, 1700000000099, false)},
      {"binance", "ws_agg_trade", "usdc_perpetual", kSpot,
       trade("BTCUSDC", std::nullopt, 37512.40, 0.015, 1700000000099, false)},
      {"binance", "ws_agg_trade", "coin_margined", kFutures,
       trade("BTCUSD_PERP", "COIN", 9643.5, 2, 1591261134199, false)},
      {"binance", "ws_agg_trade", "combined", kSpot,
       trade("BTCUSDT", std::nullopt, 20838.64, 0.002, 1657910133927, true)},

      {"binance", "ws_depth_update", "spot", kSpot,
       following(depth("BNBBTC", std::nullopt, 160, {{0.0024, 10}}, {{0.0026, 100}}, Seq::binance, false), 156)},
      {"binance", "ws_depth_update", "futures", kFutures,
       following(depth("BTCUSDT", "USDT", 160, {{0.0024, 10}}, {{0.0026, 100}}, Seq::binance, false), 149)},
      {"binance", "ws_depth_update", "coin_margined", kFutures,
       following(depth("BTCUSD_200626", "COIN", 17285702, {{9517.6, 10}}, {{9518.5, 45}}, Seq::binance, false),
                 17285675)},
      {"binance", "ws_depth_update", "combined_removals", kFutures,
       following(depth("BTCUSDT", "USDT", 40000000004, {{37500.10, 0}, {37500.00, 1.25}},
                       {{37500.20, 0.4}, {37501.00, 0}}, Seq::binance, false),
                 40000000000)},
      {"binance", "ws_depth_update", "without_first_id", kSpot, std::monostate{}},

      {"binance", "ws_rejects", "subscribe_ack", kSpot, std::monostate{}},
      {"binance", "ws_rejects", "error", kSpot, std::monostate{}},
      {"binance", "ws_rejects", "mark_price", kFutures, std::monostate{}},
      {"binance", "ws_rejects", "continuous_kline", kFutures, std::monostate{}},
      {"binance", "ws_ticker", "spot", kSpot, std::monostate{}},
  });
}

TEST(MarketFrameRulesTest, OkxCandleSocketFrames) {
  expectCandleCases({
      {"okx", "ws_candle", "spot_day", kSpot,
       kline("BTCUSDT", "1d", {8533.02, 8553.74, 8527.17, 8548.26, 45247, 1597026383085})},
      {"okx", "ws_candle", "swap_hour", kFutures,
       kline("BTCUSDT", "1h", {11700.5, 11740.2, 11690.1, 11731.9, 2311, 1597026000000})},
      {"okx", "ws_candle", "minute", kSpot,
       kline("ETHUSDT", "1m", {390.12, 390.50, 390.01, 390.44, 812.5, 1597026360000})},
      {"okx", "ws_candle", "month", kSpot,
       kline("ETHUSDT", "1M", {345.60, 447.00, 308.00, 390.44, 2500000, 1596211200000})},
      {"okx", "ws_candle", "six_hours_utc", kSpot, std::monostate{}},
      {"okx", "ws_candle", "one_second", kSpot, std::monostate{}},

      {"okx", "ws_books", "snapshot", kFutures,
       following(depth("BTCUSDT", kNoMode, 123456, {{8476.97, 256}, {8475.55, 101}}, {{8476.98, 415}, {8477, 7}},
                       Seq::okx, true),
                 -1)},
      {"okx", "ws_books", "update", kSpot,
       following(depth("BTCUSDT", kNoMode, 123457, {{8476.97, 300}}, {{8476.98, 0}, {8478.01, 12}}, Seq::okx, false),
                 123456)},
      {"okx", "ws_books", "five_levels_swap", kFutures,
       depth("BTCUSDT", "USDT", 123456, {{8445, 18}, {8444, 21}}, {{8446, 95}, {8447, 55}}, Seq::okx, true)},
      {"okx", "ws_books", "five_levels_inverse", kFutures,
       depth("BTCUSD", "COIN", 223456, {{8445.5, 98}}, {{8446.5, 120}}, Seq::okx, true)},
      {"okx", "ws_books", "five_levels_spot", kFutures,
       depth("BTCUSDT", kNoMode, 323456, {{8476.97, 256}}, {{8476.98, 415}}, Seq::okx, true)},

      // The taker's side; a push of several trades gives its last.
      {"okx", "ws_trades", "spot_buy", kSpot, trade("BTCUSDT", kNoMode, 42219.9, 0.12060306, 1630048897897, false)},
      {"okx", "ws_trades", "swap_sell", kFutures, trade("BTCUSDT", "USDT", 42210.5, 3, 1630048898001, true)},
      {"okx", "ws_trades", "inverse_several", kFutures, trade("BTCUSD", "COIN", 42201.5, 4, 1630048898101, true)},
      {"okx", "ws_trades", "without_data", kSpot, std::monostate{}},
      {"okx", "ws_trades", "without_time", kSpot, std::monostate{}},

      {"okx", "ws_rejects", "subscribed", kSpot, std::monostate{}},
      {"okx", "ws_rejects", "error", kSpot, std::monostate{}},
      {"okx", "ws_rejects", "books_without_data", kSpot, std::monostate{}},
  });
}

TEST(MarketFrameRulesTest, BybitCandleSocketFrames) {
  expectCandleCases({
      {"bybit", "ws_kline", "linear", kFutures,
       kline("BTCUSDT", "5m", {16649.5, 16677, 16608, 16677, 2.081, 1672324800000})},
      {"bybit", "ws_kline", "hour_from_topic", kSpot,
       kline("BTCUSDT", "1h", {16600, 16690, 16590, 16677, 120.5, 1672322400000})},
      {"bybit", "ws_kline", "month_confirmed", kSpot,
       kline("ETHUSDT", "1M", {1280.5, 1352.0, 1150.3, 1196.1, 9876543.2, 1669852800000}, true)},
      {"bybit", "ws_kline", "topic_without_symbol", kSpot, std::monostate{}},
      {"bybit", "ws_kline", "undocumented_interval", kSpot, std::monostate{}},

      {"bybit", "ws_public_trade", "linear", kFutures, trade("BTCUSDT", "USDT", 16578.50, 0.001, 1672304486865, false)},
      {"bybit", "ws_public_trade", "several", kSpot, trade("ETHUSDT", std::nullopt, 1195.30, 1.20, 1672304486865, true)},
      // Bybit's "...PERP" linear perpetuals settle in USDC.
      {"bybit", "ws_public_trade", "usdc_perpetual", kFutures,
       trade("ETHPERP", "USDC", 1195.40, 0.10, 1672304486865, true)},

      {"bybit", "ws_orderbook", "snapshot", kFutures,
       depth("BTCUSDT", "USDT", 18521288, {{16493.50, 0.006}, {16493.00, 0.100}}, {{16611.00, 0.029}, {16612.00, 0.213}},
             Seq::bybit, true)},
      {"bybit", "ws_orderbook", "delta", kSpot,
       following(depth("BTCUSDT", std::nullopt, 177400507, {{30247.20, 30.028}, {30240.00, 0}},
                       {{30248.70, 0}, {30249.30, 0.892}}, Seq::bybit, false),
                 177400506)},
      {"bybit", "ws_orderbook", "spread_delta", kSpot,
       following(depth("SOLUSDT_SOL/USDT", std::nullopt, 64892, {}, {{22.3755, 4.7}}, Seq::bybit, false), 64891)},

      {"bybit", "ws_rejects", "subscribed", kSpot, std::monostate{}},
      {"bybit", "ws_rejects", "pong", kSpot, std::monostate{}},
      {"bybit", "ws_rejects", "trade_without_data", kSpot, std::monostate{}},
  });
}

TEST(MarketFrameRulesTest, BitgetCandleSocketFrames) {
  expectCandleCases({
      {"bitget", "ws_candle", "spot_minute", kSpot,
       kline("ETHUSDT", "1m", {2200.1, 2200.1, 2200.1, 2200.1, 0, 1695672780000})},
      {"bitget", "ws_candle", "futures_quarter_hour", kFutures,
       kline("BTCUSDT", "15m", {27000, 27000.5, 26990, 27000.5, 0.057, 1695685500000})},
      {"bitget", "ws_candle", "month", kSpot,
       kline("BTCUSDT", "1M", {25940.0, 27500.0, 24900.0, 27000.5, 150000.1, 1693497600000})},
      {"bitget", "ws_candle", "five_entries", kSpot, std::monostate{}},
      {"bitget", "ws_candle", "zero_open_time", kSpot, std::monostate{}},
      {"bitget", "ws_candle", "utc_day", kSpot, std::monostate{}},

      {"bitget", "ws_trade", "spot", kSpot, trade("BTCUSDT", std::nullopt, 27000.0, 0.001, 1695716759514, true)},
      {"bitget", "ws_trade", "futures_update", kFutures,
       trade("BTCUSDT", std::nullopt, 27000.5, 0.001, 1695716760565, false)},

      // "books" and "books5" share OKX's shape and rule: no mode, even in futures.
      {"bitget", "ws_books", "books_snapshot", kFutures,
       depth("BTCUSDT", "USDT", 123, {{26274.8, 0.0009}, {26273.9, 0.0011}},
             {{26274.9, 0.0009}, {26275.0, 0.05}}, Seq::bitget, true)},
      {"bitget", "ws_books", "books_update", kFutures,
       depth("BTCUSDT", "USDT", 124, {{26274.8, 0.12}}, {{26275.0, 0}}, Seq::bitget, false)},
      {"bitget", "ws_books", "books15", kFutures,
       depth("BTCUSDT", "USDT", 125, {{27000.0, 2.71}, {26999.5, 1.46}}, {{27000.5, 8.76}, {27001.0, 0.4}},
             Seq::bitget, true)},
      {"bitget", "ws_books", "books1_without_ts", kSpot,
       depth("ETHUSDT", std::nullopt, 126, {{1590.4, 1.1}}, {{1590.5, 3.2}}, Seq::bitget, true)},

      {"bitget", "ws_rejects", "subscribed", kSpot, std::monostate{}},
      {"bitget", "ws_rejects", "error", kSpot, std::monostate{}},
  });
}

TEST(MarketFrameRulesTest, HtxCandleSocketFrames) {
  expectCandleCases({
      // Ten digits are the open second.
      {"htx", "ws_kline", "spot", kSpot,
       kline("BTCUSDT", "1m", {7962.62, 7962.62, 7962.62, 7962.62, 0, 1489464480000})},
      {"htx", "ws_kline", "swap", kFutures,
       kline("BTCUSDT", "1h", {13209.7, 13230.0, 13190.2, 13215.1, 0.421, 1603706400000})},
      {"htx", "ws_kline", "millisecond_id", kSpot,
       kline("ETHUSDT", "1M", {359.5, 395.0, 310.8, 388.2, 98765432.1, 1601481600000})},
      {"htx", "ws_kline", "eight_hours", kSpot, std::monostate{}},

      {"htx", "ws_trade_detail", "spot", kFutures, trade("BTCUSDT", kNoMode, 52648.62, 0.006754, 1630994963173, false)},
      {"htx", "ws_trade_detail", "swap", kFutures, trade("BTCUSDT", "USDT", 13298.2, 6, 1603708208340, true)},
      {"htx", "ws_trade_detail", "coin_swap", kFutures, trade("BTCUSD", "COIN", 13300.5, 4, 1603708208336, true)},

      {"htx", "ws_depth", "spot_step0", kSpot,
       depth("BTCUSDT", kNoMode, 137107292410, {{52690.69, 0.36281}, {52690.68, 0.2}},
             {{52690.7, 0.372591}, {52691.26, 0.13}}, Seq::htxVersion, true)},
      {"htx", "ws_depth", "swap_step6", kFutures,
       depth("BTCUSDT", "USDT", 1603707576, {{13071.9, 38}, {13068, 5}}, {{13081.2, 197}, {13101.8, 126}},
             Seq::htxVersion, true)},
      {"htx", "ws_depth", "swap_incremental_update", kFutures,
       depth("BTCUSDT", "USDT", 1603707577, {{13071.9, 0}, {13070.5, 12}}, {}, Seq::htxVersion, false)},
      {"htx", "ws_depth", "swap_incremental_snapshot", kFutures,
       depth("BTCUSDT", "USDT", 1603707576, {{13071.9, 38}}, {{13081.2, 197}}, Seq::htxVersion, true)},
      {"htx", "ws_depth", "no_symbol", kSpot, std::monostate{}},

      {"htx", "ws_rejects", "subscribed", kSpot, std::monostate{}},
      {"htx", "ws_rejects", "ping", kSpot, std::monostate{}},
      {"htx", "ws_rejects", "error", kSpot, std::monostate{}},
      {"htx", "ws_rejects", "trade_on_detail_channel", kSpot, std::monostate{}},
  });
}

TEST(MarketFrameRulesTest, HtxBytesThatAreNoGzipJsonGiveNothing) {
  const QByteArray plain = json::write(kw::test::fixture("htx", "ws_kline", "spot"));
  EXPECT_TRUE(std::holds_alternative<KlineUpdate>(readCandleSocketFrame(htxFrameRules(), plain, kSpot)));
  for (const QByteArray& bytes : {kw::test::gzip(plain.left(plain.size() - 2)), kw::test::gzip("pong"),
                                  QByteArray("\x1f\x8b\x08\x00", 4), QByteArray()}) {
    EXPECT_TRUE(std::holds_alternative<std::monostate>(readCandleSocketFrame(htxFrameRules(), bytes, kSpot)))
        << bytes.toHex().data();
  }
  EXPECT_TRUE(
      std::holds_alternative<std::monostate>(readCandleSocketFrame(htxFrameRules(), QStringLiteral("pong"), kSpot)));
}

// A value of the wrong kind, or a price that is no number, drops the frame
// with MarketFrameError; nothing else escapes.
TEST(MarketFrameRulesTest, WrongTypesRaiseMarketFrameError) {
  struct Case {
    const char* exchange;
    const char* variant;
  } cases[] = {
      {"binance", "kline_symbol_number"},   {"binance", "kline_body_text"},
      {"binance", "trade_price_not_a_number"}, {"binance", "trade_price_nan"},
      {"binance", "trade_size_infinity"},   {"binance", "trade_price_hex"},
      {"binance", "depth_level_price_text"}, {"okx", "candle_arg_text"},
      {"okx", "candle_data_map"},           {"okx", "books_entry_list"},
      {"okx", "trade_price_text"},          {"okx", "trade_data_map"},
      {"bybit", "trade_price_text"},        {"bybit", "kline_element_text"},
      {"bybit", "orderbook_data_list"},     {"bitget", "trade_data_map"},
      {"bitget", "books_price_text"},       {"htx", "kline_tick_list"},
      {"htx", "trade_element_number"},      {"htx", "depth_level_text"},
  };
  for (const Case& c : cases) {
    const WebSocketFrame frame = fixtureFrame(c.exchange, "ws_wrong_types", c.variant);
    const Outcome got = outcomeOf([&] { return readCandleSocketFrame(test::rulesOf(c.exchange), frame, kFutures); });
    EXPECT_TRUE(got.error.has_value()) << c.exchange << " " << c.variant << ": " << describe(got);
  }
  // The frame after a failed one is read as usual.
  EXPECT_TRUE(std::holds_alternative<AggTradePayload>(
      readCandleSocketFrame(bybitFrameRules(), fixtureFrame("bybit", "ws_public_trade", "linear"), kSpot)));
}

// ---- Tickers ----------------------------------------------------------------

SymbolTickerPayload ticker(const char* symbol, std::optional<QString> mode, std::optional<double> change,
                           std::optional<double> high, std::optional<double> low, std::optional<double> volume,
                           std::optional<double> quoteVolume, std::optional<double> last) {
  return {QString::fromLatin1(symbol), std::move(mode), change, high, low, volume, quoteVolume, last};
}

double percent(double last, double open) { return (last - open) / open * 100.0; }

TEST(MarketFrameRulesTest, TickerSocketFrames) {
  const auto none = std::nullopt;
  struct Case {
    const char* exchange;
    const char* file;
    const char* variant;
    std::vector<SymbolTickerPayload> expected;
  } cases[] = {
      {"binance", "ws_ticker", "spot", {ticker("BNBBTC", none, 250.00, 0.0025, 0.0010, 10000, 18, 0.0025)}},
      {"binance", "ws_ticker", "futures", {ticker("BTCUSDT", none, 250.00, 0.0025, 0.0010, 10000, 18, 0.0025)}},
      {"binance",
       "ws_ticker",
       "all_market",
       {ticker("BNBBTC", none, percent(0.0025, 0.0010), 0.0025, 0.0010, 10000, 18, 0.0025),
        ticker("ETHBTC", none, none, 0.0710, 0.0690, 5000, 350, 0.0700)}},
      {"binance", "ws_rejects", "subscribe_ack", {}},

      {"okx", "ws_tickers", "spot", {ticker("BTCUSDT", kNoMode, percent(9999.99, 9000), 10000, 8888.88, 2222, 2222, 9999.99)}},
      {"okx",
       "ws_tickers",
       "swap",
       // A swap's volCcy24h counts the base currency: its quote volume is that
       // times the last price (a spot pair's volCcy24h is the quote's already).
       {ticker("BTCUSDT", "USDT", percent(37500.1, 37000), 37800, 36900.5, 5123412, 51234.12 * 37500.1, 37500.1)}},
      {"okx", "ws_tickers", "new_listing", {ticker("NEWUSDC", kNoMode, none, 1.30, 1.20, 1000, 1250, 1.25)}},
      {"okx", "ws_rejects", "subscribed", {}},

      // Bybit documents the day's range as highPrice24h and lowPrice24h.
      {"bybit",
       "ws_tickers",
       "linear_snapshot",
       {ticker("BTCUSDT", none, 0.017103 * 100, 17281.50, 16915.00, 91705.276, 1570383121.943499, 17216.00)}},
      {"bybit", "ws_tickers", "linear_delta_book_only", {}},
      {"bybit",
       "ws_tickers",
       "spot_falling",
       {ticker("BTCUSDT", none, -0.0045 * 100, 21426.99, 20575, 6780.866843, 141946527.22907118, 21109.77)}},

      {"bitget", "ws_ticker", "spot_flat", {ticker("BTCUSDT", none, 0.0, 30668.5, 26999.0, 1479.2, 5999.5, 27000.5)}},
      {"bitget",
       "ws_ticker",
       "spot_fraction",
       {ticker("ETHUSDT", none, 0.0123 * 100, 1630.0, 1590.1, 52000.5, 84240810.1, 1620.2)}},
      {"bitget",
       "ws_ticker",
       "futures_percent",
       {ticker("BTCUSDT", none, 2.5, 27500.0, 26200.5, 368.900, 10152429.961, 27000.5)}},
      {"bitget", "ws_ticker", "bare", {ticker("XRPUSDT", none, 0.0, 0.0, 0.0, 0.0, 0.0, 0.5012)}},

      {"htx",
       "ws_detail",
       "spot",
       {ticker("BTCUSDT", kNoMode, percent(52595.5, 51984.15), 52765.46, 50510.81, 13614.70669023155,
               706585033.7428633, 52595.5)}},
      {"htx", "ws_detail", "swap", {ticker("BTCUSDT", "USDT", percent(13065.8, 12916.2), 13205.4, 12852.5, 3.3, 3300, 13065.8)}},
      {"htx", "ws_detail", "new_symbol", {ticker("NEWUSDT", kNoMode, none, 0.9, 0.5, 1500.0, 1000.0, 0.8)}},
      {"htx", "ws_rejects", "trade_on_detail_channel", {}},
      {"htx", "ws_rejects", "ping", {}},
  };
  for (const Case& c : cases) {
    const Value decoded = kw::test::fixture(c.exchange, c.file, c.variant);
    const std::vector<SymbolTickerPayload> got = readDecodedTickers(test::rulesOf(c.exchange), decoded, kFutures);
    EXPECT_EQ(got, c.expected) << c.exchange << " " << c.variant << "\n  got  " << describe(got) << "\n  want "
                               << describe(c.expected);
  }
}

TEST(MarketFrameRulesTest, TickersWithWrongTypesRaise) {
  for (const auto& [exchange, variant] : {std::pair{"binance", "ticker_last_text"}, std::pair{"okx", "ticker_last_text"},
                                          std::pair{"bitget", "ticker_change_text"}}) {
    const Value decoded = kw::test::fixture(exchange, "ws_wrong_types", variant);
    EXPECT_THROW(readDecodedTickers(test::rulesOf(exchange), decoded, kSpot), MarketFrameError)
        << exchange << " " << variant;
  }
  EXPECT_THROW(readDecodedTickers(binanceFrameRules(), Value(ValueList{Value(5)}), kSpot), MarketFrameError);
}

}  // namespace
}  // namespace kw::market_frames
