#include "blueprint_core/services/runtime/matching/runtime_simulated_matcher.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/backtest/runtime_backtest_data.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_order_plot_references.h"
#include "blueprint_core/services/runtime/matching/runtime_order_intents.h"
#include "blueprint_core/services/runtime/matching/runtime_performance_stats.h"
#include "blueprint_core/services/runtime/matching/runtime_position_book.h"
#include "blueprint_core/services/runtime/runtime_node_keys.h"
#include "blueprint_core/services/runtime/runtime_placed_entry.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace kw::runtime {
namespace {

constexpr double kEps = RuntimeSimulatedMatcher::kQtyEpsilon;

const QString kClosePosition = QStringLiteral("close_position");
const QString kPlaceLimit = QStringLiteral("place_limit");
const QString kPlaceMarket = QStringLiteral("place_market");
const QString kBuy = QStringLiteral("BUY");
const QString kSell = QStringLiteral("SELL");

// The text upper-cased; the two sides the nodes spell so come back as they
// are, without a scan.
QString upperSide(const QString& side) {
  if (side == kBuy) return kBuy;
  if (side == kSell) return kSell;
  return side.toUpper();
}

// The order type trimmed and lower-cased; the types the nodes spell so
// come back as they are, without a copy or a scan.
QString normalizedOrderType(const QString& type) {
  static const QString kAsSpelled[] = {kPlaceMarket,
                                       kClosePosition,
                                       kPlaceLimit,
                                       QStringLiteral("cancel_order"),
                                       QStringLiteral("cancel_all"),
                                       QStringLiteral("set_tpsl")};
  for (const QString& known : kAsSpelled)
    if (type == known) return known;
  return type.trimmed().toLower();
}

// Stop and target keys an intent may carry; no simulated fill enforces them.
// Kept with their hashes: every fill's extra is searched for all of them.
const Key kProtectionKeys[] = {
    Key(QStringLiteral("stopLossPct")),
    Key(QStringLiteral("takeProfitPct")),
    Key(QStringLiteral("stopLossOffset")),
    Key(QStringLiteral("trailPoints")),
    Key(QStringLiteral("trailOffset")),
    Key(QStringLiteral("takeProfitPrice")),
    Key(QStringLiteral("stopLossPrice")),
    Key(QStringLiteral("takeProfit")),
    Key(QStringLiteral("stopLoss")),
    Key(QStringLiteral("tpPrice")),
    Key(QStringLiteral("slPrice")),
    Key(QStringLiteral("tp")),
    Key(QStringLiteral("sl")),
    Key(QStringLiteral("tpPct")),
    Key(QStringLiteral("slPct")),
};

// Keys of the extra a fill writes over, kept with their hashes: the sizing
// wrote each before. (A key the extra lacks goes in by its text: a kept
// hash would only add a look-up before the insert hashes it again.) The
// open fields, then the close fields.
const Key kLegKeys[2][3] = {
    {Key(QStringLiteral("openPrice")), Key(QStringLiteral("openAmount")), Key(QStringLiteral("openTimeMs"))},
    {Key(QStringLiteral("closePrice")), Key(QStringLiteral("closeAmount")), Key(QStringLiteral("closeTimeMs"))}};
const Key kLeverageKey{QStringLiteral("leverage")};

// The summary of a pass that filled `count` orders: most such passes fill
// one, so the text is kept per thread with the count and the version of the
// translations it came from (see KeptTranslation), made again when either
// is another.
QString matchingCompleted(qint64 count) {
  struct Kept {
    std::uint64_t version = 0;  // no look-up has it
    qint64 count = 0;
    QString text;
  };
  thread_local Kept kept;
  const Translations& look = Translations::current();
  if (kept.version != look.version() || kept.count != count)
    kept = Kept{look.version(), count,
                look.tr(QStringLiteral("blueprint_runtime_matching_completed"),
                        {{QStringLiteral("count"), QString::number(count)}})};
  return kept.text;
}

// Every key is a literal: its translation is kept per thread (trLiteral).
QString reason(const char* key) { return trLiteral(key); }

// An order type already trimmed and lower-cased opens a position.
bool opensPosition(const QString& type) { return type == kPlaceMarket || type == kPlaceLimit; }

bool isFilled(const QString& status) { return status.startsWith(QStringLiteral("FILLED")); }

// The price a market order fills at and, in a backtest, the index of the
// bar whose open it is (-1 when the price is not a bar's open).
struct ExecutionBar {
  double price = 0.0;
  qint64 index = -1;
};

ExecutionBar resolveExecutionBar(Value& state, const QString& symbol, double fallbackPrice) {
  const Value series = stateSeries(state, nodeKey(&keys::backtestOpen, symbol));
  const RealSeries& opens = series.asRealSeries();
  if (opens.empty()) return {fallbackPrice, -1};
  const qint64 n = static_cast<qint64>(opens.size());
  const qint64 i = toInt(state.value(keys::backtestIndex), n - 1);
  if (i >= -1 && i < n - 1 && opens[static_cast<size_t>(i + 1)] > 0.0) {
    return {opens[static_cast<size_t>(i + 1)], i + 1};
  }
  if (i < 0 || i >= n) return {fallbackPrice, -1};
  if (opens[static_cast<size_t>(i)] > 0.0) return {opens[static_cast<size_t>(i)], i};
  return {fallbackPrice, -1};
}

// The execution bar's recorded range when the state holds a usable one.
std::optional<BacktestMockBar> recordedBar(Value& state, const QString& symbol, const ExecutionBar& bar) {
  if (bar.index < 0) return std::nullopt;
  const Value highs = stateSeries(state, nodeKey(&keys::backtestHigh, symbol));
  const Value lows = stateSeries(state, nodeKey(&keys::backtestLow, symbol));
  const auto at = [&](const Value& series) {
    const RealSeries& values = series.asRealSeries();
    return bar.index < static_cast<qint64>(values.size()) ? values[static_cast<size_t>(bar.index)]
                                                          : std::numeric_limits<double>::quiet_NaN();
  };
  const double high = at(highs);
  const double low = at(lows);
  if (!std::isfinite(high) || !std::isfinite(low) || !(low > 0.0) || low > bar.price || bar.price > high) {
    return std::nullopt;
  }
  return BacktestMockBar{bar.price, high, low, bar.price};
}

BacktestMockBar bandBar(double price, qint64 stepTimeMs, const QString& symbol) {
  if (!(price > 0.0)) return mockBar(stepTimeMs, symbol);
  const double band = std::max(price * 0.0012, 0.01);
  return {price, price + band, std::max(price - band, 0.0001), price};
}

QString intervalText(const Value& state) {
  for (const QString& key : {keys::backtestInterval, keys::contextInterval}) {
    const QString text = valueText(state.value(key)).trimmed();
    if (!text.isEmpty()) return text;
  }
  return QStringLiteral("1m");
}

// One matching pass over a step's intents.
class MatchPass {
 public:
  MatchPass(const RuntimeExecutionSettings& settings, const BlueprintRuntimeMarketSnapshot& snapshot, qint64 stepTimeMs,
            const QString& runMode, Value& state, const BlueprintRuntimeChartExtension& chart)
      : settings_(settings),
        snapshot_(snapshot),
        stepTimeMs_(stepTimeMs),
        backtest_(runMode == QStringLiteral("backtest")),
        spot_(RuntimeExecutionConfig::isSpotRuntimeMarket(state)),
        state_(state),
        chart_(chart) {}

  // Takes the intent's extra over (the intent is left without one).
  BlueprintRuntimeOrderIntent match(BlueprintRuntimeOrderIntent& input);
  double pnlSum() const { return pnlSum_; }

 private:
  // The returned intent with the accounting snapshot attached last.
  BlueprintRuntimeOrderIntent finish(BlueprintRuntimeOrderIntent out, Value& extra) const {
    RuntimeSimulatedMatcher::attachOrderAccountingSnapshot(extra, state_);
    out.extra = extra;
    return out;
  }
  // The close fields of a close, else the open fields, at the execution time.
  void writeLeg(Value& extra, bool close, double price, double quantity) const {
    const Key(&leg)[3] = kLegKeys[close ? 1 : 0];
    extra.insert(leg[0], price);
    extra.insert(leg[1], price * quantity);
    extra.insert(leg[2], executionTimeMs_);
  }
  qint64 openTimeAfter() const {
    const qint64 openTime = toInt(state_.value(nodeKey(&keys::positionOpenTimeMs, symbol_)), 0);
    return openTime > 0 ? openTime : executionTimeMs_;
  }

  const RuntimeExecutionSettings& settings_;
  const BlueprintRuntimeMarketSnapshot& snapshot_;
  const qint64 stepTimeMs_;
  const bool backtest_;
  const bool spot_;
  Value& state_;
  const BlueprintRuntimeChartExtension& chart_;
  // The symbols an open filled on in this pass: a step has a few, compared
  // in turn.
  std::vector<QString> openedSymbols_;
  double pnlSum_ = 0.0;
  // The intent being matched.
  QString symbol_;
  qint64 executionTimeMs_ = 0;
};

BlueprintRuntimeOrderIntent MatchPass::match(BlueprintRuntimeOrderIntent& input) {
  // The extra is taken out before the intent is copied: under copy-on-write
  // a map two intents held would be copied at its first write. Every
  // result gets it back through finish().
  Value extra = input.extra.isMap() ? std::exchange(input.extra, Value()).shallowCopy() : Value::map();
  BlueprintRuntimeOrderIntent out = input;
  symbol_ = RuntimeSimulatedMatcher::resolveMatchedRuntimeOrderSymbol(input, state_);
  out.symbol = symbol_;
  out.side = upperSide(input.side);
  // Compared trimmed: a "Limit " from a document must not turn into a market order.
  const QString type = normalizedOrderType(input.orderType);
  out.orderType = type;
  const double q = std::abs(input.qty);
  out.qty = q;
  out.realizedPnl = 0.0;
  out.fee = 0.0;

  const bool close = type == kClosePosition;
  const double p0 = RuntimePositionBook::positionQuantity(state_, symbol_);
  // The symbol's keys are each formed once: a normalised symbol is one kept
  // text, which nodeKey knows by its block.
  const double avg0 = RuntimeExecutionConfig::stateReal(state_, nodeKey(&keys::positionAvgPrice, symbol_), 0.0);
  const qint64 openTime0 = toInt(state_.value(nodeKey(&keys::positionOpenTimeMs, symbol_)), 0);
  const double closable = std::min(std::abs(p0), q);
  if (close) {
    extra.insert(kLegKeys[0][0], avg0);
    extra.insert(kLegKeys[0][1], avg0 * closable);
    extra.insert(kLegKeys[0][2], openTime0);
  }

  ExecutionBar executionBar;
  if (backtest_) {
    executionBar = resolveExecutionBar(
        state_, symbol_, resolveBacktestOrMockPrice(stepTimeMs_, QStringLiteral("backtest"), state_, symbol_));
    executionTimeMs_ = RuntimeSimulatedMatcher::resolveBacktestExecutionTimeMs(stepTimeMs_, state_, symbol_);
  } else {
    executionBar.price = resolveMarketPrice(snapshot_.prices, symbol_, mockPrice(stepTimeMs_, symbol_));
    executionTimeMs_ = stepTimeMs_;
  }
  const double x = executionBar.price;

  // A non-finite number would be booked and poison the statistics for the
  // rest of the run: it is refused like a zero quantity.
  if (!std::isfinite(q) || !std::isfinite(input.requestedPrice) || !std::isfinite(x)) {
    out.qty = 0.0;
    out.requestedPrice = std::isfinite(input.requestedPrice) ? input.requestedPrice : 0.0;
    out.fillPrice = std::isfinite(input.fillPrice) ? input.fillPrice : 0.0;
    out.status = QStringLiteral("REJECTED");
    out.reason = reason("blueprint_runtime_order_reason_qty_zero");
    return finish(std::move(out), extra);
  }
  if (q <= kEps) {
    out.status = QStringLiteral("REJECTED");
    out.reason = reason("blueprint_runtime_order_reason_qty_zero");
    return finish(std::move(out), extra);
  }

  if (type == QStringLiteral("cancel_order") || type == QStringLiteral("cancel_all") ||
      type == QStringLiteral("set_tpsl")) {
    out.fillPrice = input.requestedPrice;
    if (type == QStringLiteral("set_tpsl")) {
      out.status = QStringLiteral("TPSL_SET");
      out.reason = reason("blueprint_runtime_order_reason_tpsl_updated");
    } else {
      out.status = QStringLiteral("CANCELLED");
      out.reason = reason(type == QStringLiteral("cancel_all") ? "blueprint_runtime_order_reason_cancel_all_recorded"
                                                               : "blueprint_runtime_order_reason_cancel_recorded");
    }
    return finish(std::move(out), extra);
  }

  if (close && std::abs(p0) <= kEps) {
    out.requestedPrice = x;
    out.fillPrice = x;
    out.status = QStringLiteral("SKIPPED");
    out.reason = reason("blueprint_runtime_order_reason_no_position_to_close");
    return finish(std::move(out), extra);
  }

  const bool open = opensPosition(type);
  if (open && std::find(openedSymbols_.begin(), openedSymbols_.end(), symbol_) != openedSymbols_.end()) {
    const bool ownPrice = (!backtest_ || type == kPlaceLimit) && input.requestedPrice > 0.0;
    const double price = ownPrice ? input.requestedPrice : x;
    writeLeg(extra, false, price, q);
    extra.insert(QStringLiteral("positionOpenTimeMs"), openTimeAfter());
    out.requestedPrice = price;
    out.fillPrice = price;
    out.status = QStringLiteral("SKIPPED");
    out.reason = reason("blueprint_runtime_order_reason_open_filled_same_bar");
    return finish(std::move(out), extra);
  }

  const bool limit =
      type == kPlaceLimit ||
      (close && normalizeRuntimeOrderType(extra.value(QStringLiteral("orderType"))) == QStringLiteral("limit"));
  const double r = (backtest_ && !limit) || !(input.requestedPrice > 0.0) ? x : input.requestedPrice;
  const bool buy = out.side == kBuy;
  double f = r;
  double rate = settings_.takerFeeBps;
  if (limit) {
    std::optional<BacktestMockBar> bar;
    if (backtest_) bar = recordedBar(state_, symbol_, executionBar);
    if (!bar) bar = bandBar(x, stepTimeMs_, symbol_);
    const bool touched = buy ? r >= bar->low : r <= bar->high;
    // In a backtest a limit already through the execution bar's open fills
    // there, as an exchange would fill it when the bar opened.
    const bool throughOpen = backtest_ && (buy ? r >= bar->open : r <= bar->open);
    if (touched) {
      f = throughOpen ? bar->open : r;
      rate = settings_.makerFeeBps;
      out.status = QStringLiteral("FILLED_LIMIT");
      out.reason = reason("blueprint_runtime_order_reason_limit_touched_bar");
    } else {
      // Never "PENDING": nothing carries an order to a later step.
      out.status = QStringLiteral("UNFILLED");
      out.reason = reason("blueprint_runtime_order_reason_limit_not_touched");
    }
  } else {
    const double slip = settings_.slippageBps / 10000.0;
    f = backtest_ ? x : x * (buy ? 1.0 + slip : 1.0 - slip);
    out.status = QStringLiteral("FILLED_MARKET");
    out.reason = reason(backtest_ ? "blueprint_runtime_order_reason_backtest_open_fill"
                                  : "blueprint_runtime_order_reason_market_slippage_fill");
  }
  out.requestedPrice = r;
  out.fillPrice = f;

  if (out.status == QStringLiteral("UNFILLED")) {
    writeLeg(extra, close, f, close ? closable : q);
    extra.insert(QStringLiteral("positionOpenTimeMs"), close ? openTime0 : openTimeAfter());
    return finish(std::move(out), extra);
  }

  double fillQty = q;
  if (spot_ && !close && !buy) {
    const double held = std::max(p0, 0.0);
    if (held <= kEps) {
      out.status = QStringLiteral("SKIPPED");
      out.reason = reason("blueprint_runtime_order_reason_spot_no_position_sell");
      return finish(std::move(out), extra);
    }
    fillQty = std::min(q, held);
  }
  if (spot_ && buy) {
    const double cash = RuntimeExecutionConfig::resolveSpotCashBalance(state_);
    const double affordable = cash > kEps && f > kEps ? cash / (f * (1.0 + rate / 10000.0)) : 0.0;
    if (!(affordable > kEps)) {
      out.status = QStringLiteral("REJECTED");
      out.reason = reason("blueprint_runtime_order_reason_spot_insufficient_funds");
      return finish(std::move(out), extra);
    }
    fillQty = std::min(fillQty, affordable);
  }

  const double fee = fillQty * f * rate / 10000.0;
  const double gross =
      RuntimePositionBook::applyFillToPosition(spot_, executionTimeMs_, state_, out.side, symbol_, fee, f, fillQty);
  const double net = gross - fee;
  const double p1 = RuntimePositionBook::positionQuantity(state_, symbol_);
  RuntimePerformanceStats::accumulatePerformanceStats(executionTimeMs_, state_, symbol_, fee, net, p1, p0);

  writeLeg(extra, close, f, close ? std::min(std::abs(p0), fillQty) : fillQty);
  extra.insert(QStringLiteral("positionOpenTimeMs"), close ? openTime0 : openTimeAfter());
  out.qty = fillQty;
  out.realizedPnl = net;
  out.fee = fee;
  out = finish(std::move(out), extra);
  RuntimeOrderPlotReferences::renderAttachedOrderPlots(executionTimeMs_, out, state_, p0, f, chart_);
  if (open) openedSymbols_.push_back(symbol_);
  pnlSum_ += net;
  return out;
}

}  // namespace

RuntimeMatchResult RuntimeSimulatedMatcher::matchOrderIntents(const RuntimeExecutionSettings& settings,
                                                              std::vector<BlueprintRuntimeOrderIntent> intents,
                                                              const BlueprintRuntimeMarketSnapshot& snapshot,
                                                              qint64 stepTimeMs, const QString& runMode, Value& state,
                                                              const BlueprintRuntimeChartExtension& chart) {
  RuntimeMatchResult result;
  // Most steps bring no intent: nothing is matched, reported or read.
  if (intents.empty()) return result;
  MatchPass pass(settings, snapshot, stepTimeMs, runMode, state, chart);
  result.intents.reserve(intents.size());
  qint64 filled = 0;
  qint64 unprotected = 0;
  for (BlueprintRuntimeOrderIntent& intent : intents) {
    result.intents.push_back(pass.match(intent));
    const BlueprintRuntimeOrderIntent& out = result.intents.back();
    if (!isFilled(out.status)) continue;
    ++filled;
    if (carriesProtection(out.extra)) ++unprotected;
  }
  result.pnlDelta = pass.pnlSum();
  if (unprotected > 0) {
    result.diagnostics.push_back(
        BlueprintRuntimeDiagnostic::warn(tr(QStringLiteral("blueprint_runtime_simulated_tpsl_not_enforced"),
                                            {{QStringLiteral("count"), QString::number(unprotected)}})));
  }
  if (filled > 0) {
    result.diagnostics.push_back(BlueprintRuntimeDiagnostic::info(matchingCompleted(filled)));
  }
  return result;
}

void RuntimeSimulatedMatcher::attachOrderAccountingSnapshot(Value& extra, const Value& state) {
  const double realized = RuntimeExecutionConfig::stateReal(state, keys::statsRealizedPnl, 0.0);
  // The equity base is worked out only when the state holds no usable
  // equity, which stateReal reads as the NaN it is given: a fill's
  // statistics have written one.
  double equity = RuntimeExecutionConfig::stateReal(state, keys::statsEquity, std::numeric_limits<double>::quiet_NaN());
  if (std::isnan(equity)) equity = RuntimeExecutionConfig::resolveEquityBase(state) + realized;
  const bool spot = RuntimeExecutionConfig::isSpotRuntimeMarket(state);
  const Value enabled = state.value(keys::backtestEnabled);
  double leverage = 1.0;
  if (!spot) {
    leverage = enabled.isBool() && enabled.toBool() ? RuntimeExecutionConfig::resolveBacktestFuturesLeverage(state)
                                                    : RuntimeExecutionConfig::resolveRuntimeFuturesLeverage(state);
  }
  extra.insert(QStringLiteral("balance"), equity);
  extra.insert(QStringLiteral("equity"), equity);
  extra.insert(QStringLiteral("realizedPnl"), realized);
  extra.insert(QStringLiteral("totalFees"), RuntimeExecutionConfig::stateReal(state, keys::statsTotalFees, 0.0));
  extra.insert(QStringLiteral("marketType"), spot ? QStringLiteral("spot") : QStringLiteral("futures"));
  extra.insert(kLeverageKey, leverage);
}

QString RuntimeSimulatedMatcher::resolveMatchedRuntimeOrderSymbol(const BlueprintRuntimeOrderIntent& intent,
                                                                  const Value& state) {
  // Read at every fill: each entry looked for first where it stood the last
  // time on the thread (see placedGet).
  thread_local std::uint32_t symbolPlace = 0;
  thread_local std::uint32_t mountPlace = 0;
  const QString contextSymbol = normalizeSymbol(valueText(placedGet(state, keys::contextSymbol, symbolPlace)));
  if (!valueText(placedGet(state, keys::contextMountId, mountPlace)).trimmed().isEmpty() && !contextSymbol.isEmpty()) {
    return contextSymbol;
  }
  const QString own = normalizeSymbol(intent.symbol);
  if (!own.isEmpty()) return own;
  return contextSymbol.isEmpty() ? QStringLiteral("BTCUSDT") : contextSymbol;
}

double RuntimeSimulatedMatcher::resolveBacktestMarketExecutionPrice(Value& state, const QString& symbol,
                                                                    double fallbackPrice) {
  return resolveExecutionBar(state, symbol, fallbackPrice).price;
}

qint64 RuntimeSimulatedMatcher::resolveBacktestExecutionTimeMs(qint64 stepTimeMs, Value& state, const QString& symbol) {
  const Value series = stateIntSeries(state, nodeKey(&keys::backtestTime, symbol));
  const IntSeries& times = series.asIntSeries();
  if (times.empty()) return stepTimeMs;
  const qint64 n = static_cast<qint64>(times.size());
  const qint64 i = std::clamp<qint64>(toInt(state.value(keys::backtestIndex), n - 1), 0, n - 1);
  if (i + 1 < n && times[static_cast<size_t>(i + 1)] > 0) return times[static_cast<size_t>(i + 1)];
  const qint64 barTime = times[static_cast<size_t>(i)];
  if (barTime > 0) return barTime + intervalToMilliseconds(normalizeEventTimeframe(intervalText(state)));
  return stepTimeMs > 0 ? stepTimeMs : barTime;
}

bool RuntimeSimulatedMatcher::carriesProtection(const Value& extra) {
  if (!extra.isMap()) return false;
  return std::any_of(std::begin(kProtectionKeys), std::end(kProtectionKeys), [&](const Key& key) {
    const Value* held = extra.find(key);
    return held && toDouble(*held, 0.0) > 0.0;
  });
}

bool RuntimeSimulatedMatcher::isOpenOrderType(const QString& orderType) {
  return opensPosition(normalizedOrderType(orderType));
}

}  // namespace kw::runtime
