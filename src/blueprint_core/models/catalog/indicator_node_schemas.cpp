/*
 * Fills the node catalog with descriptions of technical indicators: the pins each one offers and
 * the parameters a user can tune, with no indicator maths here. One function receives the shared
 * builder by reference, opens each node with an id, display name, category and description name,
 * then chains pins and parameters onto it. Whole-number parameters go through a small helper,
 * while fractional ones are spelled out in place. Pin and parameter names are plain strings, so
 * the compiler won't notice when one stops matching the code that looks it up.
 */
#include "blueprint_core/models/catalog/catalog_builder.h"

namespace kw {
namespace {

// Type of a parameter, not of a pin. Inside the function below, the bare name number is the
// BlueprintValueType enumerator for pins, so the k prefix keeps the two apart. The unnamed
// namespace keeps this constant local, which lets the order catalog define its own kNumber.
constexpr auto kNumber = BlueprintParamType::number;

// Most indicator parameters are integer periods with limits; the table gives
// default, minimum and maximum as integers.
ParamSpec intParam(const QString& key, int defaultValue, int min, int max,
                   const QString& label = QStringLiteral("node_period_label")) {
  // Designated initializers have to follow the order in which ParamSpec declares its members, so
  // keep this sequence when adding one. Nothing here checks that min <= defaultValue <= max, and
  // since all three are plain ints, a swapped pair still compiles. intParam("period", 20, 2, 500)
  // gives default 20, limits 2 to 500 and the label node_period_label.
  return {.key = key,
          .type = BlueprintParamType::integer,
          .defaultValue = defaultValue,
          .min = min,
          .max = max,
          .label = label};
}

}  // namespace

// Adds to the builder it is given and returns nothing. The using enum declaration is limited to
// this function body, so short names such as number and ohlcvSeries don't leak into the rest of
// the namespace.
void appendIndicatorNodeSchemas(CatalogBuilder& b) {
  using enum BlueprintValueType;
  constexpr auto indicator = BlueprintNodeCategory::indicator;

  // No label is passed to intParam, so the parameter shows the shared period label. Nodes with
  // several periods pass their own labels, because otherwise the fields would look alike.
  b.node("indicator.sma", "SMA", indicator, "node_indicator_sma_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("value", number, "node_value_label")
      .param(intParam("period", 20, 2, 500));

  // Same shape as SMA but with a default of 21 rather than 20, so replacing one node with the
  // other at default settings also changes the window by one bar.
  b.node("indicator.ema", "EMA", indicator, "node_indicator_ema_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("value", number, "node_value_label")
      .param(intParam("period", 21, 2, 500));

  // Defaults are the customary 10, 2 and 30. With the usual smoothing constant 2 / (n + 1), fast 2
  // gives 2/3 and slow 30 gives 2/31, about 0.065, and the efficiency ratio moves the average
  // between those two speeds. The fast and slow ranges overlap, so code that reads them can't
  // infer from the limits that fast is below slow.
  b.node("indicator.kama", "KAMA", indicator, "node_indicator_kama_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("value", number, "KAMA")
      .dataOut("previous", number, "node_previous_value_label")
      .dataOut("slope", number, "node_slope_label")
      .dataOut("trend", number, "node_trend_direction_label")
      .param(intParam("erPeriod", 10, 2, 200, "node_er_period_label"))
      .param(intParam("fastPeriod", 2, 1, 50, "node_fast_ma_period_label"))
      .param(intParam("slowPeriod", 30, 2, 300, "node_slow_ma_period_label"))
      .param(intParam("slopeLookback", 5, 1, 50, "node_slope_lookback_label"));

  // High, low and close have pins of their own next to the combined series. All are typed
  // ohlcvSeries, the type market.get_ohlcv gives its price outputs, so they match by type. ATR,
  // ADX and CHOP repeat this set of four inputs, so a change to it usually belongs in all four
  // nodes.
  b.node("indicator.rsi", "RSI", indicator, "node_indicator_rsi_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataIn("high", ohlcvSeries, "node_high_price_series_label")
      .dataIn("low", ohlcvSeries, "node_low_price_series_label")
      .dataIn("close", ohlcvSeries, "node_close_price_series_label")
      .dataOut("value", number, "RSI")
      .param(intParam("period", 14, 2, 300));

  // True range needs the previous close as well as the current high and low, so a period of 14
  // reaches back one bar further than 14 bars of high and low.
  b.node("indicator.atr", "ATR", indicator, "node_indicator_atr_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataIn("high", ohlcvSeries, "node_high_price_series_label")
      .dataIn("low", ohlcvSeries, "node_low_price_series_label")
      .dataIn("close", ohlcvSeries, "node_close_price_series_label")
      .dataOut("value", number, "ATR")
      .param(intParam("period", 14, 2, 300));

  // Has no combined series pin, unlike the other indicators here: high, low and close are wired
  // one by one. The two windows stack, because the median runs over ATR values. With 14 and 50, a
  // full median needs 50 ATR readings, each of which already rests on 14 bars. The input labels
  // are literal text instead of node_ names.
  b.node("indicator.atr_median", "ATR Median", indicator, "node_indicator_atr_median_desc")
      .dataIn("high", ohlcvSeries, QStringLiteral("High序列"))
      .dataIn("low", ohlcvSeries, QStringLiteral("Low序列"))
      .dataIn("close", ohlcvSeries, QStringLiteral("Close序列"))
      .dataOut("atr", number, "ATR")
      .dataOut("median", number, "node_atr_median_label")
      .param(intParam("atrPeriod", 14, 2, 300, "node_atr_period_label"))
      .param(intParam("medianPeriod", 50, 5, 500, "node_median_window_label"));

  // The period is the one setting, so the band width can't be changed from the node. Keltner has
  // the same three outputs and does offer a multiplier.
  b.node("indicator.bb", "Bollinger Bands", indicator, "node_indicator_bollinger_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("upper", number, "node_upper_band_label")
      .dataOut("middle", number, "node_middle_band_label")
      .dataOut("lower", number, "node_lower_band_label")
      .param(intParam("period", 20, 2, 300));

  // Fast and slow share the range 2 to 300, so their order comes from the defaults 12 and 26 and
  // not from the limits. The histogram is conventionally macd minus signal: 1.5 and 1.2 give 0.3.
  b.node("indicator.macd", "MACD", indicator, "node_indicator_macd_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("macd", number, "MACD")
      .dataOut("signal", number, "Signal")
      .dataOut("hist", number, "Hist")
      .param(intParam("fastPeriod", 12, 2, 300, QStringLiteral("快线周期")))
      .param(intParam("slowPeriod", 26, 2, 300, QStringLiteral("慢线周期")))
      .param(intParam("signalPeriod", 9, 2, 200, "node_signal_period_label"));

  // Output names match Bollinger and Keltner, so the three channel nodes look the same to whatever
  // is wired after them. The middle line is by convention the midpoint: bands at 110 and 90 give
  // 100.
  b.node("indicator.donchian", "Donchian", indicator, "node_indicator_donchian_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("upper", number, "node_upper_band_label")
      .dataOut("middle", number, "node_middle_band_label")
      .dataOut("lower", number, "node_lower_band_label")
      .param(intParam("period", 20, 2, 500));

  // The directional part compares each bar with the one before it, and ADX then smooths that
  // result again, so it needs noticeably more history than its period suggests.
  b.node("indicator.adx", "ADX", indicator, "node_indicator_adx_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataIn("high", ohlcvSeries, "node_high_price_series_label")
      .dataIn("low", ohlcvSeries, "node_low_price_series_label")
      .dataIn("close", ohlcvSeries, "node_close_price_series_label")
      .dataOut("value", number, "ADX")
      .param(intParam("period", 14, 2, 300));

  // The minimum of 2 matters: the standard formula divides by the logarithm of the period, and
  // log(1) is 0.
  b.node("indicator.chop", "CHOP", indicator, "node_indicator_choppiness_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataIn("high", ohlcvSeries, "node_high_price_series_label")
      .dataIn("low", ohlcvSeries, "node_low_price_series_label")
      .dataIn("close", ohlcvSeries, "node_close_price_series_label")
      .dataOut("value", number, "CHOP")
      .param(intParam("period", 14, 2, 300));

  // Volume weighting needs volume as well as price, yet there is no separate volume pin, so both
  // have to come from the one series input. The same goes for OBV, MFI and CMF.
  b.node("indicator.vwap", "VWAP", indicator, "node_indicator_vwap_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("value", number, "VWAP")
      .param(intParam("period", 20, 2, 500));

  // Smoothing may go down to 1, where a moving average equals its input, so 1 in effect turns that
  // smoothing step off.
  b.node("indicator.stoch", "Stoch", indicator, "node_indicator_stochastic_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("k", number, "K")
      .dataOut("d", number, "D")
      .param(intParam("period", 14, 2, 300))
      .param(intParam("smoothK", 3, 1, 100, "node_k_smoothing_label"))
      .param(intParam("smoothD", 3, 1, 100, "node_d_smoothing_label"));

  // Pins and parameters are the same as for Stoch. One period is exposed, so the RSI length and
  // the stochastic length can't be set separately.
  b.node("indicator.stoch_rsi", "Stochastic RSI", indicator, "node_indicator_stoch_rsi_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("k", number, "K")
      .dataOut("d", number, "D")
      .param(intParam("period", 14, 2, 300))
      .param(intParam("smoothK", 3, 1, 100, "node_k_smoothing_label"))
      .param(intParam("smoothD", 3, 1, 100, "node_d_smoothing_label"));

  // The minimum is 1 rather than 2 because an extreme over a single bar is well defined: it is
  // that bar's own value. Lowest N follows the same rule, so keep the two limits in step.
  b.node("indicator.highest", "Highest N", indicator, "node_indicator_highest_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("value", number, "node_highest_value_label")
      .param(intParam("period", 20, 1, 500));

  b.node("indicator.lowest", "Lowest N", indicator, "node_indicator_lowest_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("value", number, "node_lowest_value_label")
      .param(intParam("period", 20, 1, 500));

  // Base period and displacement both default to 26 but are separate parameters, so changing one
  // leaves the other where it was. The displacement is a shift in bars and not an averaging
  // window, which is why 1 is allowed.
  b.node("indicator.ichimoku", "Ichimoku", indicator, "node_indicator_ichimoku_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("conversion", number, "node_conversion_line_label")
      .dataOut("base", number, "node_base_line_label")
      .dataOut("spanA", number, "node_span_a_label")
      .dataOut("spanB", number, "node_span_b_label")
      .dataOut("lagging", number, "node_lagging_line_label")
      .param(intParam("conversionPeriod", 9, 2, 300, "node_conversion_period_label"))
      .param(intParam("basePeriod", 26, 2, 500, "node_base_period_label"))
      .param(intParam("spanBPeriod", 52, 2, 500, "node_span_b_period_label"))
      .param(intParam("displacement", 26, 1, 200, "node_displacement_label"));

  // The multiplier is written out because intParam would mark it as an integer and rule out values
  // such as 2.5. Its lower limit of 0.1 keeps the bands from collapsing onto the middle. With 3.0
  // and an ATR of 2, a band lies 6 away from the midpoint.
  b.node("indicator.supertrend", "Supertrend", indicator, "node_indicator_supertrend_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("value", number, "node_trend_line_label")
      .dataOut("trend", number, "node_direction_label")
      .param(intParam("period", 10, 2, 300, "node_atr_period_label"))
      .param({.key = "multiplier",
              .type = kNumber,
              .defaultValue = 3.0,
              .min = 0.1,
              .max = 20,
              .label = "node_multiplier_label"});

  // Output names hold the ratio in tenths of a percent, so level236 is 23.6%. The exception is
  // level100, which is 100.0% and not 10.0%, so don't compute the ratio from the name.
  b.node("indicator.fibonacci", "Fibonacci Retracement", indicator, "node_indicator_fibonacci_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("level0", number, "0.0%")
      .dataOut("level236", number, "23.6%")
      .dataOut("level382", number, "38.2%")
      .dataOut("level500", number, "50.0%")
      .dataOut("level618", number, "61.8%")
      .dataOut("level786", number, "78.6%")
      .dataOut("level100", number, "100.0%")
      .param(intParam("period", 100, 5, 1000, "node_window_period_label"));

  // CCI divides by the mean deviation, which is zero over a single bar, so the period starts at 2.
  b.node("indicator.cci", "CCI", indicator, "node_indicator_cci_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("value", number, "CCI")
      .param(intParam("period", 20, 2, 300));

  // The usual %R scale runs from -100 to 0, so thresholds compared with this output are negative,
  // for example -80.
  b.node("indicator.williams_r", "Williams %R", indicator, "node_indicator_williams_r_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("value", number, "%R")
      .param(intParam("period", 14, 2, 300));

  // There is no period: the trend itself decides how far back the value reaches. The acceleration
  // factor starts at afStart, grows by afStep and stops at afMax, so the defaults allow (0.2 -
  // 0.02) / 0.02 = 9 increases. All three are fractions and therefore can't use intParam.
  b.node("indicator.parabolic_sar", "Parabolic SAR", indicator, "node_indicator_psar_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("value", number, "SAR")
      .dataOut("trend", number, "node_direction_label")
      .param({.key = "afStart",
              .type = kNumber,
              .defaultValue = 0.02,
              .min = 0.001,
              .max = 1,
              .label = "node_start_af_label"})
      .param({.key = "afStep",
              .type = kNumber,
              .defaultValue = 0.02,
              .min = 0.001,
              .max = 1,
              .label = "node_increment_af_label"})
      .param({.key = "afMax",
              .type = kNumber,
              .defaultValue = 0.2,
              .min = 0.01,
              .max = 2,
              .label = "node_max_af_label"});

  // The one indicator here without parameters. OBV is a running total, so its level depends on the
  // bar where the sum starts, and its direction says more than its absolute size.
  b.node("indicator.obv", "OBV", indicator, "node_indicator_obv_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("value", number, "OBV");

  b.node("indicator.mfi", "MFI", indicator, "node_indicator_mfi_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("value", number, "MFI")
      .param(intParam("period", 14, 2, 300));

  // The input is seriesNumber, not ohlcvSeries, to match the volume output of market.get_ohlcv.
  // The time output there has the same type, so the type alone doesn't tell the two apart. The
  // period affects the average and has no bearing on the current volume.
  b.node("indicator.volume", "Volume", indicator, "node_indicator_volume_proxy_desc")
      .dataIn("series", seriesNumber, "node_kline_series_label")
      .dataOut("value", number, "node_current_volume_label")
      .dataOut("average", number, "node_average_volume_label")
      .param(intParam("period", 20, 2, 300, "node_average_volume_period_label"));

  // Two lengths are needed, one for the middle line and one for the band distance, hence the
  // distinct labels. The multiplier has the same limits as in Supertrend, but a default of 2.0
  // instead of 3.0.
  b.node("indicator.keltner", "Keltner Channels", indicator, "node_indicator_keltner_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("upper", number, "node_upper_band_label")
      .dataOut("middle", number, "node_middle_band_label")
      .dataOut("lower", number, "node_lower_band_label")
      .param(intParam("emaPeriod", 20, 2, 300, "node_ema_period_label"))
      .param(intParam("atrPeriod", 10, 2, 300, "node_atr_period_label"))
      .param({.key = "multiplier",
              .type = kNumber,
              .defaultValue = 2.0,
              .min = 0.1,
              .max = 20,
              .label = "node_multiplier_label"});

  // Compares with the bar a given number of steps back, so 1 is a valid period and 12 needs 13
  // bars. A move from 100 to 110 is a rate of change of 10 percent, where Momentum in its usual
  // form gives the difference, 10.
  b.node("indicator.roc", "ROC", indicator, "node_indicator_roc_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("value", number, "ROC")
      .param(intParam("period", 12, 1, 500));

  b.node("indicator.momentum", "Momentum", indicator, "node_indicator_momentum_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("value", number, "Momentum")
      .param(intParam("period", 10, 1, 500));

  // The output called value is the smoothed series, and the raw one is called momentum. The bull
  // and bear outputs are boolType, the type that the conditions of the strategy blocks expect.
  b.node("indicator.smoothed_momentum", "Smoothed Momentum", indicator, "node_indicator_smoothed_momentum_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("momentum", number, "node_raw_momentum_label")
      .dataOut("value", number, "node_smoothed_momentum_label")
      .dataOut("bull", boolType, "node_bullish_label")
      .dataOut("bear", boolType, "node_bearish_label")
      .param(intParam("period", 10, 1, 500, "node_momentum_period_label"))
      .param(intParam("smooth", 3, 1, 200, "node_smoothing_period_label"));

  // The thresholds are numbers that may be negative, as the default of -60 for oversold requires,
  // so both use the range -500 to 500. The bull and bear pins are separate from the two cross
  // pins, so a graph can use a condition or a crossing without deriving one from the other.
  b.node("indicator.wavetrend", "WaveTrend", indicator, "node_indicator_wavetrend_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("wt1", number, "WT1")
      .dataOut("wt2", number, "WT2")
      .dataOut("bull", boolType, "node_bullish_condition_label")
      .dataOut("bear", boolType, "node_bearish_condition_label")
      .dataOut("crossOver", boolType, "node_cross_over_label")
      .dataOut("crossUnder", boolType, "node_cross_under_label")
      .param(intParam("channelLength", 9, 1, 300, "node_channel_period_label"))
      .param(intParam("averageLength", 12, 1, 300, "node_average_period_label"))
      .param(intParam("maLength", 3, 1, 100, "node_signal_smoothing_label"))
      .param({.key = "overbought",
              .type = kNumber,
              .defaultValue = 60.0,
              .min = -500,
              .max = 500,
              .label = "node_overbought_label"})
      .param({.key = "oversold",
              .type = kNumber,
              .defaultValue = -60.0,
              .min = -500,
              .max = 500,
              .label = "node_oversold_label"});

  // Aroon loses 100 / period points for each bar since the extreme, so with 25 every bar counts 4
  // points. The oscillator is up minus down: 80 and 20 give 60.
  b.node("indicator.aroon", "Aroon", indicator, "node_indicator_aroon_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("up", number, "Aroon Up")
      .dataOut("down", number, "Aroon Down")
      .dataOut("oscillator", number, "Osc")
      .param(intParam("period", 25, 2, 500));

  b.node("indicator.cmf", "CMF", indicator, "node_indicator_cmf_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("value", number, "CMF")
      .param(intParam("period", 20, 2, 300));

  // Levels come from a window of bars set by the period, so they are not tied to a calendar day in
  // this schema. Seven outputs share that one window.
  b.node("indicator.pivot_points", "Pivot Points", indicator, "node_indicator_pivot_desc")
      .dataIn("series", ohlcvSeries, "node_kline_series_label")
      .dataOut("pp", number, "PP")
      .dataOut("r1", number, "R1")
      .dataOut("r2", number, "R2")
      .dataOut("r3", number, "R3")
      .dataOut("s1", number, "S1")
      .dataOut("s2", number, "S2")
      .dataOut("s3", number, "S3")
      .param(intParam("period", 20, 2, 500, "node_window_period_label"));
}

}  // namespace kw
