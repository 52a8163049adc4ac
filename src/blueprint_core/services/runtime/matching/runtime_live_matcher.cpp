#include "blueprint_core/services/runtime/matching/runtime_live_matcher.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/backtest/runtime_backtest_data.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_order_plot_references.h"
#include "blueprint_core/services/runtime/matching/runtime_order_intents.h"
#include "blueprint_core/services/runtime/matching/runtime_simulated_matcher.h"
#include "blueprint_core/services/runtime/runtime_execution_config.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <exception>
#include <optional>

namespace kw::runtime {
namespace {

constexpr double kFlat = RuntimeSimulatedMatcher::kQtyEpsilon;
constexpr double kAdjustedQtyTolerance = 1e-10;

const QString kAccepted = QStringLiteral("LIVE_ACCEPTED");
const QString kRejected = QStringLiteral("LIVE_REJECTED");
const QString kSkipped = QStringLiteral("LIVE_SKIPPED");
const QString kNoPositionToClose = QStringLiteral("No open position to close.");
const QString kRequestPrefix = QStringLiteral("live.request.");

QString firstTextInMap(const Value& map, std::initializer_list<const char*> keys) {
  if (!map.isMap()) return {};
  for (const char* key : keys) {
    if (QString text = valueText(map.value(QString::fromLatin1(key))).trimmed(); !text.isEmpty()) return text;
  }
  return {};
}

// A non-finite number is no usable price or quantity.
double firstPositiveDouble(std::initializer_list<Value> values) {
  for (const Value& v : values) {
    const double x = toDouble(v, 0.0);
    if (std::isfinite(x) && x > 0.0) return x;
  }
  return 0.0;
}

double firstNonZeroDouble(std::initializer_list<Value> values) {
  for (const Value& v : values) {
    const double x = toDouble(v, 0.0);
    if (std::isfinite(x) && std::abs(x) > kFlat) return x;
  }
  return 0.0;
}

double firstPositiveInMap(const Value& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (const double x = firstPositiveDouble({map.value(QString::fromLatin1(key))}); x > 0.0) return x;
  }
  return 0.0;
}

bool isShortSide(const QString& side) {
  return side == QStringLiteral("short") || side == QStringLiteral("sell") || side == QStringLiteral("net_short");
}

QString positionSideText(const Value& position) {
  return firstTextInMap(position, {"side", "positionSide", "posSide"}).toLower();
}

QString twoDecimals(double x) { return QString::number(x, 'f', 2); }

// One intent as matching sees it.
struct LiveOrder {
  BlueprintRuntimeOrderIntent input;
  QString symbol;
  QString side;
  QString type;
  double q = 0.0;
  double referencePrice = 0.0;
  double quoted = 0.0;  // the snapshot's price, 0 when it has none
  Value extra;
};

BlueprintRuntimeOrderIntent finishIntent(LiveOrder& order, const Value& state, double qty, const QString& status,
                                         const QString& reason) {
  RuntimeSimulatedMatcher::attachOrderAccountingSnapshot(order.extra, state);
  BlueprintRuntimeOrderIntent out = order.input;
  out.symbol = order.symbol;
  out.side = order.side;
  out.orderType = order.type;
  out.qty = qty;
  out.requestedPrice = order.referencePrice;
  out.fillPrice = order.referencePrice;
  out.status = status;
  out.reason = reason;
  out.realizedPnl = 0.0;
  out.fee = 0.0;
  out.extra = order.extra;
  return out;
}

void writeOpenEntries(LiveOrder& order, const Value& state, double qty, qint64 stepTimeMs) {
  const double v = order.referencePrice;
  order.extra.insert(QStringLiteral("openPrice"), v);
  order.extra.insert(QStringLiteral("openAmount"), qty * v);
  order.extra.insert(QStringLiteral("openTimeMs"), stepTimeMs);
  const qint64 openTime = toInt(state.value(keys::positionOpenTimeMs(order.symbol)), 0);
  order.extra.insert(QStringLiteral("positionOpenTimeMs"), openTime > 0 ? openTime : stepTimeMs);
}

QString exceptionReason(const char* key, const QString& error) {
  return tr(QString::fromLatin1(key), {{QStringLiteral("error"), error}});
}

// Awaits one gateway call; an exception becomes the intent's rejection,
// so what was sent before it keeps its bookkeeping. Every awaited call in
// this file is made into a named task first: g++ 12 destroys some
// temporaries of a co_await expression twice.
template <typename Call>
QCoro::Task<BlueprintRuntimeLiveOrderResult> guarded(const char* exceptionKey, Call call) {
  QString error;
  try {
    auto task = call();
    co_return co_await std::move(task);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = QStringLiteral("unknown error");
  }
  co_return BlueprintRuntimeLiveOrderResult::rejected(exceptionReason(exceptionKey, error));
}

}  // namespace

RuntimeLiveMatcher::RuntimeLiveMatcher(const BlueprintRuntimeGatewayService& gateway,
                                       const BlueprintRuntimeChartExtension& chart)
    : gateway_(gateway), chart_(chart) {}

// --- the position the account holds ---

double RuntimeLiveMatcher::resolveLivePositionQty(const Value& position) {
  if (!position.isMap()) return 0.0;
  const double v =
      firstNonZeroDouble({position.value(QStringLiteral("qty")), position.value(QStringLiteral("size")),
                          position.value(QStringLiteral("positionAmt")), position.value(QStringLiteral("contracts"))});
  if (v <= 0.0) return v;
  return isShortSide(positionSideText(position)) ? -v : v;
}

bool RuntimeLiveMatcher::isShortLivePosition(const Value& position, double signedQty) {
  return signedQty < 0.0 || isShortSide(positionSideText(position));
}

Value RuntimeLiveMatcher::resolveLivePositionSnapshot(const BlueprintRuntimeMarketSnapshot& snapshot,
                                                      const Value& state, const QString& symbol) {
  const Value account = snapshot.account.isMap() ? snapshot.account.value(QStringLiteral("position")) : Value();
  if (account.isMap()) {
    const QString own = normalizeSymbol(firstTextInMap(account, {"symbol", "rawSymbol"}));
    if ((own.isEmpty() || own == symbol) && std::abs(resolveLivePositionQty(account)) > kFlat) return account;
  }
  const double qty = RuntimeExecutionConfig::stateReal(state, keys::positionQty(symbol), 0.0);
  if (std::abs(qty) <= kFlat) return Value::map();
  return Value::object({{QStringLiteral("symbol"), symbol},
                        {QStringLiteral("qty"), qty},
                        {QStringLiteral("entryPrice"), state.value(keys::positionAvgPrice(symbol))},
                        {QStringLiteral("side"), qty >= 0.0 ? QStringLiteral("long") : QStringLiteral("short")}});
}

Value RuntimeLiveMatcher::resolveLiveTpSlRequest(const Value& extra, const BlueprintRuntimeMarketSnapshot& snapshot,
                                                 const Value& state, const QString& symbol, double referencePrice) {
  const Value position = resolveLivePositionSnapshot(snapshot, state, symbol);
  const double q = resolveLivePositionQty(position);
  if (std::abs(q) <= kFlat) return Value::object({{QStringLiteral("reason"), kNoPositionToClose}});
  const bool isShort = isShortLivePosition(position, q);
  const double base = firstPositiveDouble(
      {position.value(QStringLiteral("entryPrice")), position.value(QStringLiteral("openAvgPrice")),
       position.value(QStringLiteral("avgPrice")), state.value(keys::positionAvgPrice(symbol)), referencePrice});
  if (base > 0.0) {
    const Value e = extra.isMap() ? extra : Value::map();
    double tp = firstPositiveInMap(e, {"takeProfitPrice", "takeProfit", "tpPrice", "tp", "limit"});
    double sl = firstPositiveInMap(e, {"stopLossPrice", "stopLoss", "slPrice", "sl", "stop"});
    if (const double d = firstPositiveInMap(e, {"profitPoints", "profit"}); tp <= 0.0 && d > 0.0)
      tp = isShort ? base - d : base + d;
    // "stopLossOffset" is the ATR stop block's distance in price units.
    if (const double d = firstPositiveInMap(e, {"lossPoints", "loss", "stopLossOffset"}); sl <= 0.0 && d > 0.0)
      sl = isShort ? base + d : base - d;
    if (const double p = firstPositiveInMap(e, {"takeProfitPct", "tpPct"}); tp <= 0.0 && p > 0.0)
      tp = isShort ? base * (1.0 - p / 100.0) : base * (1.0 + p / 100.0);
    if (const double p = firstPositiveInMap(e, {"stopLossPct", "slPct"}); sl <= 0.0 && p > 0.0)
      sl = isShort ? base * (1.0 + p / 100.0) : base * (1.0 - p / 100.0);
    if (tp > 0.0 || sl > 0.0) {
      return Value::object({{QStringLiteral("takeProfitPrice"), tp > 0.0 ? Value(tp) : Value()},
                            {QStringLiteral("stopLossPrice"), sl > 0.0 ? Value(sl) : Value()},
                            {QStringLiteral("positionSide"), firstTextInMap(position, {"positionSide", "posSide"})}});
    }
  }
  return Value::object({{QStringLiteral("reason"), tr(QStringLiteral("runtime_gateway_missing_tpsl_price"))}});
}

// --- guards and marks ---

QString RuntimeLiveMatcher::liveOrderCounterDay(qint64 timeMs) {
  const QDate day = QDateTime::fromMSecsSinceEpoch(timeMs, Qt::LocalTime).date();
  return QStringLiteral("%1-%2-%3")
      .arg(day.year())
      .arg(day.month(), 2, 10, QLatin1Char('0'))
      .arg(day.day(), 2, 10, QLatin1Char('0'));
}

bool RuntimeLiveMatcher::isLiveNoPositionCloseResult(const BlueprintRuntimeLiveOrderResult& result) {
  // 1048 as a whole code: "code=10480" is another error.
  static const QRegularExpression code1048(QStringLiteral(R"((code=|"code":)1048(?![0-9]))"));
  const QString reason = result.reason.trimmed();
  const QString lower = reason.toLower();
  if (lower.contains(QStringLiteral("insufficient open positions")) || code1048.match(lower).hasMatch()) return true;
  if (!result.status.trimmed().toUpper().contains(QStringLiteral("SKIPPED"))) return false;
  const QString key = QStringLiteral("runtime_gateway_no_position_to_close");
  return reason == kNoPositionToClose || reason == key || reason == tr(key);
}

bool RuntimeLiveMatcher::shouldSubmitLiveOpenOrderAsQuote(const Value& extra, bool isOpen) {
  if (!isOpen) return false;
  const QString mode = valueText(extra.value(QStringLiteral("qtyMode"))).trimmed().toLower();
  return mode == QStringLiteral("fixed") || mode == QStringLiteral("amount") || mode == QStringLiteral("quantity") ||
         mode == QStringLiteral("percent") || mode == QStringLiteral("percentage");
}

QString RuntimeLiveMatcher::liveNoPositionCloseKey(const QString& symbol) {
  return keys::liveCloseNoPosition(normalizeSymbol(symbol));
}

void RuntimeLiveMatcher::markLiveCloseAcceptedInRuntimeState(Value& state, const QString& symbol) {
  state.insert(keys::positionQty(symbol), 0.0);
  state.insert(keys::positionAvgPrice(symbol), 0.0);
  state.insert(keys::positionOpenTimeMs(symbol), 0);
  state.insert(liveNoPositionCloseKey(symbol), true);
}

void RuntimeLiveMatcher::storeLiveRequestId(Value& state, const QString& intentId, const QString& requestId) {
  state.insert(keys::liveRequest(intentId), requestId);
  QStringList stored;
  for (const auto& [key, value] : state.asMap()) {
    if (key.startsWith(kRequestPrefix)) stored << key;
  }
  // The state keeps insertion order, so the first keys are the oldest.
  for (qsizetype i = 0; i + kKeptRequestIds < stored.size(); ++i) state.remove(stored[i]);
}

// --- matching ---

namespace {

// One step's pass over its intents: what one intent leaves behind (the
// opened symbols, the counts) is seen by the next.
class LiveMatchPass {
 public:
  LiveMatchPass(const BlueprintRuntimeGatewayService& gateway, const BlueprintRuntimeChartExtension& chart,
                const BlueprintRuntimeGatewayContext& context, const BlueprintRuntimeMarketSnapshot& snapshot,
                qint64 stepTimeMs, Value& state, QStringList syntheticPriceSymbols)
      : gateway_(gateway),
        chart_(chart),
        context_(context),
        snapshot_(snapshot),
        stepTimeMs_(stepTimeMs),
        state_(state),
        synthetic_(std::move(syntheticPriceSymbols)) {}

  QCoro::Task<void> match(const BlueprintRuntimeOrderIntent& input) {
    LiveOrder order = prepare(input);
    // Confirmation is never implied: a run without a mount is not confirmed either.
    if (!toBool(state_.value(keys::runtimeLiveConfirmed), false)) {
      rejectByGuard(order, tr(QStringLiteral("blueprint_runtime_live_rejected_unconfirmed")));
      co_return;
    }
    // A non-finite number must never be sent, nor come back to be booked.
    if (!std::isfinite(order.q) || !std::isfinite(order.referencePrice)) {
      if (!std::isfinite(order.q)) order.q = 0.0;
      if (!std::isfinite(order.referencePrice)) order.referencePrice = 0.0;
      rejectByGuard(order, tr(QStringLiteral("blueprint_runtime_order_reason_qty_zero")));
      co_return;
    }
    if (order.type == QStringLiteral("cancel_order") || order.type == QStringLiteral("cancel_all") ||
        order.type == QStringLiteral("set_tpsl")) {
      auto matched = matchCancelOrProtection(order);
      co_await std::move(matched);
    } else {
      auto matched = matchOrder(order);
      co_await std::move(matched);
    }
  }

  RuntimeMatchResult finish() && {
    if (unprotected_ > 0) warn(QStringLiteral("blueprint_runtime_live_tpsl_not_enforced"), unprotected_);
    if (accepted_ > 0) {
      result_.diagnostics.push_back(
          BlueprintRuntimeDiagnostic::info(tr(QStringLiteral("blueprint_runtime_live_gateway_accepted"),
                                              {{QStringLiteral("count"), QString::number(accepted_)}})));
    }
    if (rejected_ > 0) warn(QStringLiteral("blueprint_runtime_live_gateway_rejected"), rejected_);
    return std::move(result_);
  }

 private:
  LiveOrder prepare(const BlueprintRuntimeOrderIntent& input) const {
    LiveOrder order;
    order.input = input;
    order.symbol = RuntimeSimulatedMatcher::resolveMatchedRuntimeOrderSymbol(input, state_);
    order.side = input.side.toUpper();
    order.type = input.orderType.toLower();
    order.q = std::abs(input.qty);
    order.extra = input.extra.isMap() ? input.extra.shallowCopy() : Value::map();
    order.quoted = resolveMarketPrice(snapshot_.prices, order.symbol, 0.0);
    order.referencePrice = input.requestedPrice > 0.0 ? input.requestedPrice
                           : order.quoted > 0.0       ? order.quoted
                                                      : mockPrice(stepTimeMs_, order.symbol);
    return order;
  }

  void warn(const QString& key, int count) {
    result_.diagnostics.push_back(
        BlueprintRuntimeDiagnostic::warn(tr(key, {{QStringLiteral("count"), QString::number(count)}})));
  }

  void count(bool accepted) { ++(accepted ? accepted_ : rejected_); }

  void rejectByGuard(LiveOrder& order, const QString& reason) {
    count(false);
    result_.intents.push_back(finishIntent(order, state_, order.q, kRejected, reason));
  }

  void storeRequestId(const LiveOrder& order, const BlueprintRuntimeLiveOrderResult& answer) {
    if (const QString id = answer.requestId.trimmed(); !id.isEmpty())
      RuntimeLiveMatcher::storeLiveRequestId(state_, order.input.intentId, id);
  }

  // Cancels and protection updates pass the confirmation guard only.
  QCoro::Task<void> matchCancelOrProtection(LiveOrder& order) {
    const bool protection = order.type == QStringLiteral("set_tpsl");
    // Without a mount the gateway cannot tell the strategy's orders from the account's.
    if (!protection && context_.mountId.trimmed().isEmpty()) {
      rejectByGuard(order, tr(QStringLiteral("blueprint_runtime_live_rejected_cancel_without_mount")));
      co_return;
    }
    auto call = protection                                   ? updateProtection(order)
                : order.type == QStringLiteral("cancel_all") ? cancelAll(order)
                                                             : cancelOne(order);
    const BlueprintRuntimeLiveOrderResult answer = co_await std::move(call);
    count(answer.accepted);
    storeRequestId(order, answer);
    result_.intents.push_back(finishIntent(order, state_, order.q, answer.status, answer.reason));
  }

  QCoro::Task<BlueprintRuntimeLiveOrderResult> cancelOne(const LiveOrder& order) const {
    const Value& e = order.extra;
    LiveOrderCancel request{
        .algoId = firstTextInMap(e, {"algoId", "targetAlgoId"}),
        .clientAlgoId = firstTextInMap(e, {"clientAlgoId", "algoClOrdId", "clientAlgoOrderId"}),
        .clientOrderId = firstTextInMap(e, {"clientOrderId", "clOrdId", "clientOid", "orderLinkId"}),
        .context = context_,
        .intentId = order.input.intentId,
        .orderId = firstTextInMap(e, {"orderId", "ordId", "targetOrderId"}),
        .symbol = order.symbol};
    return guarded("runtime_gateway_cancel_exception",
                   [this, request]() mutable { return gateway_.cancelLiveOrder(std::move(request)); });
  }

  QCoro::Task<BlueprintRuntimeLiveOrderResult> cancelAll(const LiveOrder& order) const {
    LiveOrdersCancelAll request{.context = context_, .intentId = order.input.intentId, .symbol = order.symbol};
    return guarded("runtime_gateway_cancel_exception",
                   [this, request]() mutable { return gateway_.cancelAllLiveOrders(std::move(request)); });
  }

  QCoro::Task<BlueprintRuntimeLiveOrderResult> updateProtection(LiveOrder& order) const {
    const Value tpsl =
        RuntimeLiveMatcher::resolveLiveTpSlRequest(order.extra, snapshot_, state_, order.symbol, order.referencePrice);
    if (const QString reason = valueText(tpsl.value(QStringLiteral("reason"))); !reason.isEmpty()) {
      co_return BlueprintRuntimeLiveOrderResult::rejected(reason);
    }
    const Value tp = tpsl.value(QStringLiteral("takeProfitPrice"));
    const Value sl = tpsl.value(QStringLiteral("stopLossPrice"));
    const QString positionSide = valueText(tpsl.value(QStringLiteral("positionSide")));
    if (!tp.isNull()) order.extra.insert(QStringLiteral("takeProfitPrice"), tp);
    if (!sl.isNull()) order.extra.insert(QStringLiteral("stopLossPrice"), sl);
    if (!positionSide.trimmed().isEmpty()) order.extra.insert(QStringLiteral("positionSide"), positionSide);
    LivePositionTpSl request{.context = context_,
                             .positionSide = positionSide,
                             .stopLossPrice = sl.isNull() ? std::nullopt : std::optional<double>(sl.toDouble()),
                             .symbol = order.symbol,
                             .takeProfitPrice = tp.isNull() ? std::nullopt : std::optional<double>(tp.toDouble())};
    auto call = guarded("runtime_gateway_tpsl_exception",
                        [this, &request] { return gateway_.updateLivePositionTpSl(std::move(request)); });
    co_return co_await std::move(call);
  }

  // Why an order that may open must not go, if it must not. Unknown types
  // are sent as market orders, so they count as opens here; closes only
  // reduce and always go.
  std::optional<QString> openPriceRefusal(const LiveOrder& order) const {
    if (order.quoted <= 0.0 || synthetic_.contains(order.symbol)) {
      return tr(QStringLiteral("blueprint_runtime_live_rejected_no_market_price"),
                {{QStringLiteral("symbol"), order.symbol}});
    }
    if (std::abs(order.referencePrice - order.quoted) > RuntimeLiveMatcher::kMaxReferenceDeviation * order.quoted) {
      return tr(QStringLiteral("blueprint_runtime_live_rejected_price_deviation"),
                {{QStringLiteral("price"), twoDecimals(order.referencePrice)},
                 {QStringLiteral("market"), twoDecimals(order.quoted)}});
    }
    return std::nullopt;
  }

  // The daily counter restarts with the first order of a new local day.
  bool dailyLimitReached(qint64 limit) {
    const QString today = RuntimeLiveMatcher::liveOrderCounterDay(stepTimeMs_);
    if (valueText(state_.value(keys::liveOrderCountDay)) != today) {
      state_.insert(keys::liveOrderCountDay, today);
      state_.insert(keys::liveOrderCountValue, 0);
    }
    return limit >= 1 && toInt(state_.value(keys::liveOrderCountValue), 0) >= limit;
  }

  // Opens, closes and unknown types.
  QCoro::Task<void> matchOrder(LiveOrder& order) {
    const bool isClose = order.type == QStringLiteral("close_position");
    const bool isOpen = RuntimeSimulatedMatcher::isOpenOrderType(order.type);
    const QString closeType = normalizeRuntimeOrderType(order.extra.value(QStringLiteral("orderType")));
    const Value qtyMode = order.extra.value(QStringLiteral("qtyMode"));
    const bool fullClose =
        isClose && closeType == QStringLiteral("market") &&
        (qtyMode.isNull() ? QStringLiteral("all") : valueText(qtyMode)).toLower() == QStringLiteral("all");

    if (!isClose) {
      if (const auto refusal = openPriceRefusal(order)) {
        result_.diagnostics.push_back(BlueprintRuntimeDiagnostic::warn(*refusal));
        rejectByGuard(order, *refusal);
        co_return;
      }
    }

    // What goes out: an open sized by amount is sent as that quote amount,
    // and the value cap checks what goes out.
    const double openAmount = firstPositiveDouble({order.extra.value(QStringLiteral("openAmount"))});
    const double amount = openAmount > 0.0             ? openAmount
                          : order.referencePrice > 0.0 ? order.q * order.referencePrice
                                                       : 0.0;
    const bool asQuote = RuntimeLiveMatcher::shouldSubmitLiveOpenOrderAsQuote(order.extra, isOpen) && amount > 0.0;
    const double sendQuantity = asQuote ? amount : order.q;
    const double sendValue = asQuote ? amount : order.q * order.referencePrice;

    const double cap = RuntimeExecutionConfig::stateReal(state_, keys::riskMaxOrderValue, 0.0);
    if (cap > 0.0 && sendValue > cap) {
      rejectByGuard(
          order, tr(QStringLiteral("blueprint_runtime_live_rejected_order_value_limit"),
                    {{QStringLiteral("value"), twoDecimals(sendValue)}, {QStringLiteral("limit"), twoDecimals(cap)}}));
      co_return;
    }
    if (cap > 0.0) order.extra.insert(QStringLiteral("riskMaxOrderValue"), cap);

    const qint64 dailyLimit = toInt(state_.value(keys::riskMaxDailyOrders), 0);
    if (dailyLimitReached(dailyLimit)) {
      rejectByGuard(order, tr(QStringLiteral("blueprint_runtime_live_rejected_daily_order_limit"),
                              {{QStringLiteral("limit"), QString::number(dailyLimit)}}));
      co_return;
    }

    if (isOpen && openedSymbols_.contains(order.symbol)) {
      writeOpenEntries(order, state_, order.q, stepTimeMs_);
      result_.intents.push_back(
          finishIntent(order, state_, order.q, kSkipped,
                       tr(QStringLiteral("blueprint_runtime_live_reason_open_requested_same_bar"))));
      co_return;
    }

    const QString markKey = RuntimeLiveMatcher::liveNoPositionCloseKey(order.symbol);
    if (fullClose) {
      if (RuntimeLiveMatcher::resolveLivePositionSnapshot(snapshot_, state_, order.symbol).size() > 0) {
        state_.remove(markKey);
      } else if (toBool(state_.value(markKey), false)) {
        co_return;  // dropped without a trace while no position is open
      }
    }

    BlueprintRuntimeLiveOrderResult answer;
    if (fullClose) {
      LivePositionClose request{.closingSide = order.side,
                                .context = context_,
                                .intentId = order.input.intentId,
                                .symbol = order.symbol,
                                .referencePrice = order.referencePrice};
      auto call = guarded("runtime_gateway_close_exception",
                          [this, &request] { return gateway_.closeLivePosition(std::move(request)); });
      answer = co_await std::move(call);
    } else {
      const QString unit = asQuote ? QStringLiteral("quote") : QStringLiteral("base");
      order.extra.insert(QStringLiteral("submitQuantity"), sendQuantity);
      order.extra.insert(QStringLiteral("submitQuantityUnit"), unit);
      order.extra.insert(QStringLiteral("submitReferencePrice"), order.referencePrice);
      const QString kind = !isClose                               ? order.type
                           : closeType == QStringLiteral("limit") ? QStringLiteral("place_limit")
                                                                  : QStringLiteral("place_market");
      LiveOrderSubmit request{.context = context_,
                              .extra = order.extra.shallowCopy(),
                              .intentId = order.input.intentId,
                              .kind = kind,
                              .quantityUnit = unit,
                              .price = order.referencePrice,
                              .quantity = sendQuantity,
                              .reduceOnly = isClose,
                              .side = order.side,
                              .symbol = order.symbol};
      auto call = guarded("runtime_gateway_submit_exception",
                          [this, &request] { return gateway_.submitLiveOrder(std::move(request)); });
      answer = co_await std::move(call);
    }

    // Written before the next intent is looked at, so it sees them.
    count(answer.accepted);
    if (answer.accepted) {
      if (!isClose && RuntimeSimulatedMatcher::carriesProtection(order.input.extra)) ++unprotected_;
      state_.insert(keys::liveOrderCountValue, toInt(state_.value(keys::liveOrderCountValue), 0) + 1);
      if (isOpen) {
        openedSymbols_.insert(order.symbol);
        state_.remove(markKey);
      }
    } else if (fullClose && RuntimeLiveMatcher::isLiveNoPositionCloseResult(answer)) {
      state_.insert(markKey, true);
    }
    storeRequestId(order, answer);
    if (const QString id = answer.requestId.trimmed(); !id.isEmpty())
      order.extra.insert(QStringLiteral("liveRequestId"), id);
    const double sent = recordRawAnswer(order, answer);

    const double v = order.referencePrice;
    if (isClose) {
      order.extra.insert(QStringLiteral("closePrice"), v);
      order.extra.insert(QStringLiteral("closeAmount"), sent * v);
      order.extra.insert(QStringLiteral("closeTimeMs"), stepTimeMs_);
      order.extra.insert(QStringLiteral("positionOpenTimeMs"),
                         toInt(state_.value(keys::positionOpenTimeMs(order.symbol)), 0));
    } else {
      writeOpenEntries(order, state_, sent, stepTimeMs_);
    }

    const double heldBefore = RuntimeExecutionConfig::stateReal(state_, keys::positionQty(order.symbol), 0.0);
    if (fullClose && answer.accepted) RuntimeLiveMatcher::markLiveCloseAcceptedInRuntimeState(state_, order.symbol);
    result_.intents.push_back(finishIntent(order, state_, sent, answer.status, answer.reason));
    RuntimeOrderPlotReferences::renderAttachedOrderPlots(stepTimeMs_, result_.intents.back(), state_, heldBefore,
                                                         order.referencePrice, chart_);
  }

  // Keeps the raw answer and returns the quantity the exchange layer sent.
  static double recordRawAnswer(LiveOrder& order, const BlueprintRuntimeLiveOrderResult& answer) {
    if (!answer.raw.isNull()) order.extra.insert(QStringLiteral("liveRaw"), jsonSafeValue(answer.raw));
    const double sent = answer.sentQuantityOr(order.q);
    if (std::abs(sent - order.q) > kAdjustedQtyTolerance)
      order.extra.insert(QStringLiteral("gatewayAdjustedQty"), sent);
    return sent;
  }

  const BlueprintRuntimeGatewayService& gateway_;
  const BlueprintRuntimeChartExtension& chart_;
  const BlueprintRuntimeGatewayContext& context_;
  const BlueprintRuntimeMarketSnapshot& snapshot_;
  const qint64 stepTimeMs_;
  Value& state_;
  const QStringList synthetic_;

  RuntimeMatchResult result_;
  QSet<QString> openedSymbols_;
  int accepted_ = 0;
  int rejected_ = 0;
  int unprotected_ = 0;
};

}  // namespace

QCoro::Task<RuntimeMatchResult> RuntimeLiveMatcher::matchOrderIntentsLive(
    const BlueprintRuntimeGatewayContext& context, std::vector<BlueprintRuntimeOrderIntent> intents,
    const BlueprintRuntimeMarketSnapshot& snapshot, qint64 stepTimeMs, Value& state,
    QStringList syntheticPriceSymbols) const {
  LiveMatchPass pass(gateway_, chart_, context, snapshot, stepTimeMs, state, std::move(syntheticPriceSymbols));
  for (const BlueprintRuntimeOrderIntent& input : intents) {
    auto matched = pass.match(input);
    co_await std::move(matched);
  }
  co_return std::move(pass).finish();
}

}  // namespace kw::runtime
