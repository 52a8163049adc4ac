/*
 * Turns loosely typed metadata and state entries into finite numbers, putting a default in place
 * of an unreadable or non-finite entry and then clamping rates, leverage and the backtest margin.
 * The functions keep no state of their own but the remembered place of the market type on each
 * thread; the rest is read from the caller's maps. The equity base splits on the market type
 * first: a futures backtest goes through margin and leverage, other runs through capital, stored
 * base and balance. Spot cash lives under two keys written together, and reading it may first seed
 * them, so that reader needs a writable state.
 */
#include "blueprint_core/services/runtime/runtime_execution_config.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/gateway/blueprint_runtime_gateway_context.h"
#include "blueprint_core/services/runtime/runtime_placed_entry.h"
#include "blueprint_core/services/runtime/runtime_values.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kw::runtime {
namespace {

const QString kBacktestMode = QStringLiteral("backtest");

// Has to run before a clamp: NaN compares false with both bounds, so std::clamp would hand it on
// unchanged.
double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// A metadata rate: unreadable or non-finite counts as absent.
double rate(const Value& execution, const QString& key, double fallback, double max) {
  // A finite rate out of range is pulled to the nearest bound, not replaced by the fallback: with
  // a max of 150, 200 gives 150 and -3 gives 0.
  return std::clamp(finiteOr(toDouble(execution.value(key), fallback), fallback), 0.0, max);
}

double clampLeverage(double leverage) {
  return std::clamp(leverage, RuntimeExecutionConfig::kMinLeverage, RuntimeExecutionConfig::kMaxLeverage);
}

// The enabled flag decides; the mere presence of an initial capital, whatever its value, is the
// default handed to toBool().
bool isBacktestRun(const Value& state) {
  return toBool(state.value(keys::backtestEnabled), state.contains(keys::backtestInitialCapital));
}

}  // namespace

Value RuntimeExecutionSettings::toMap() const {
  return Value::object({{QStringLiteral("slippageBps"), slippageBps},
                        {QStringLiteral("makerFeeBps"), makerFeeBps},
                        {QStringLiteral("takerFeeBps"), takerFeeBps}});
}

double RuntimeExecutionConfig::stateReal(const Value& state, const QString& key, double fallback) {
  return finiteOr(toDouble(state.value(key), fallback), fallback);
}

double RuntimeExecutionConfig::stateReal(const Value& state, const Key& key, double fallback) {
  return finiteOr(toDouble(state.get(key), fallback), fallback);
}

double RuntimeExecutionConfig::stateReal(const Value& state, const Key& key, double fallback, std::uint32_t& place) {
  return finiteOr(toDouble(placedGet(state, key, place), fallback), fallback);
}

RuntimeExecutionSettings RuntimeExecutionConfig::resolveExecutionConfig(const Value& metadata,
                                                                        const QString& runMode) {
  const Value found = metadata.isMap() ? metadata.value(QStringLiteral("execution")) : Value();
  // An empty map stands in for a missing or malformed "execution", so the reads below find nothing
  // and take their defaults.
  const Value execution = found.isMap() ? found : Value::map();
  const bool backtest = runMode == kBacktestMode;
  // -1 marks "no common fee", since 0 is a valid one; a negative entry is therefore ignored too.
  // In a backtest with only "feeBps" 100, the maker fee is cut to 80 and the taker fee stays 100.
  const double fee = finiteOr(toDouble(execution.value(QStringLiteral("feeBps")), -1.0), -1.0);
  RuntimeExecutionSettings settings;
  settings.slippageBps = rate(execution, QStringLiteral("slippageBps"), backtest ? 3.0 : 5.0, 150.0);
  settings.makerFeeBps =
      rate(execution, QStringLiteral("makerFeeBps"), fee >= 0.0 ? fee : (backtest ? 1.0 : 2.0), 80.0);
  settings.takerFeeBps =
      rate(execution, QStringLiteral("takerFeeBps"), fee >= 0.0 ? fee : (backtest ? 2.0 : 4.0), 120.0);
  return settings;
}

bool RuntimeExecutionConfig::isSpotRuntimeMarket(const Value& state) {
  // Asked of one state several times a step (the step itself, the sizing,
  // the matcher): its entry is looked for first where it stood the last
  // time on the thread (see placedGet). The step writes one of the two
  // names' own texts itself: those answer by their block mostly, without a
  // trimmed, lower-cased copy.
  static const QString spot = name(OrderMarketType::spot);
  static const QString futures = name(OrderMarketType::futures);
  thread_local std::uint32_t place = 0;
  const Value& type = placedGet(state, keys::contextMarketType, place);
  if (type.isString()) {
    const QString& text = type.stringRef();
    if (sameKeyText(text, spot)) return true;
    if (sameKeyText(text, futures)) return false;
  }
  // Other spellings end here: " Spot " is trimmed and lower-cased to "spot" and answers true.
  return valueText(type).trimmed().toLower() == QStringLiteral("spot");
}

double RuntimeExecutionConfig::resolveBacktestFuturesLeverage(const Value& state) {
  return clampLeverage(stateReal(state, keys::backtestLeverage, kDefaultBacktestLeverage));
}

double RuntimeExecutionConfig::resolveRuntimeFuturesLeverage(const Value& state) {
  // The order is the precedence: the two mount keys come before the plain context and risk keys.
  for (const QString& key :
       {keys::contextMountLeverage, keys::riskMountLeverage, keys::contextLeverage, keys::riskLeverage}) {
    // The first non-null entry settles it even when it cannot be read: the result is then 1, and
    // the later keys are not tried.
    if (!state.value(key).isNull()) return clampLeverage(stateReal(state, key, 1.0));
  }
  return kMinLeverage;
}

double RuntimeExecutionConfig::resolveBacktestConfiguredMargin(const Value& state) {
  const double capital = stateReal(state, keys::backtestInitialCapital, kDefaultCapital);
  const double margin = stateReal(state, keys::backtestMargin, capital);
  // The margin is clamped before the division, so the result can fall below 10. Capital 10000 with
  // no margin set and leverage 10 gives 1000; a margin of 5 is raised to 10 and gives 1.
  return std::clamp(margin, kMinBacktestMargin, kMaxBacktestMargin) / resolveBacktestFuturesLeverage(state);
}

double RuntimeExecutionConfig::resolveEquityBase(const Value& state) {
  // Tests for the key, not its value: a futures state with an unreadable capital still goes this
  // way, on the default capital.
  if (state.contains(keys::backtestInitialCapital) && !isSpotRuntimeMarket(state)) {
    return resolveBacktestConfiguredMargin(state);
  }
  // The 0 fallbacks make an absent entry fail the test like a zero or negative one, and the next
  // source is tried.
  if (const double capital = stateReal(state, keys::backtestInitialCapital, 0.0); capital > 0.0) return capital;
  if (const double stored = stateReal(state, keys::statsEquityBase, 0.0); stored > 0.0) return stored;
  const double balance =
      stateReal(state, keys::balanceUsdt, stateReal(state, keys::balanceUSDT, kDefaultCapital));
  return balance > 0.0 ? balance : kDefaultCapital;
}

void RuntimeExecutionConfig::ensureBacktestSpotCashState(Value& state) {
  if (!isSpotRuntimeMarket(state) || !isBacktestRun(state)) return;
  // Either key blocks the seeding whatever it holds, so cash spent down to 0 is not topped up
  // again.
  if (state.contains(keys::balanceUsdt) || state.contains(keys::balanceUSDT)) return;
  writeSpotCashBalance(state, stateReal(state, keys::backtestInitialCapital, kDefaultCapital));
}

void RuntimeExecutionConfig::writeSpotCashBalance(Value& state, double cash) {
  // Readers try one spelling and fall back to the other, so both must change together or a stale
  // balance could be read.
  state.insert(keys::balanceUsdt, cash);
  state.insert(keys::balanceUSDT, cash);
}

double RuntimeExecutionConfig::resolveSpotCashBalance(Value& state) {
  // Seeding comes before the read; otherwise the first step of a spot backtest would find no cash
  // entry.
  ensureBacktestSpotCashState(state);
  const QString& key = state.value(keys::balanceUsdt).isNull() ? keys::balanceUSDT : keys::balanceUsdt;
  return stateReal(state, key, stateReal(state, keys::backtestInitialCapital, 0.0));
}

}  // namespace kw::runtime
