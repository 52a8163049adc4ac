// OrderService: take-profit and stop-loss kept on a futures position, and the
// cue memory that confirms a just-set TP/SL or amended price once a snapshot
// shows it.
#include "services/order/positions/order_position_tpsl_updates.h"

#include "common/i18n/translation.h"
#include "foundation/literal_key.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/trade_platform_service.h"
#include "services/platform/rows/order_answer.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"

namespace kw {

namespace {

constexpr double kDirectionEpsilon = 1e-8;

std::optional<double> firstPositive(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value value = row.value(literalKey(key));
    if (value.isNull()) continue;
    const double number = OrderTradeLineRows::number(value);
    if (number > 0) return number;
  }
  return std::nullopt;
}

QString credential(const Value& account, const char* key) {
  const Value value = account.value(literalKey(key));
  return (value.isSecret() ? value.revealSecret() : OrderRows::text(value)).trimmed();
}

}  // namespace

Value OrderPositionTpSlUpdates::failedAnswer(const QString& message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

std::optional<double> OrderPositionTpSlUpdates::currentTakeProfit(const Value& position) {
  return firstPositive(position, {"takeProfitPrice", "tpOrdPx", "tpTriggerPx"});
}

std::optional<double> OrderPositionTpSlUpdates::currentStopLoss(const Value& position) {
  return firstPositive(position, {"stopLossPrice", "slTriggerPx", "slOrdPx"});
}

std::optional<QString> OrderPositionTpSlUpdates::validateBybitFuturesPositionTpSl(
    const Value& position, std::optional<double> stopLoss, std::optional<double> takeProfit,
    std::optional<double> fallbackClose) {
  std::optional<double> base = firstPositive(position, {"markPrice", "lastPrice", "currentPrice", "openAvgPrice", "entryPrice"});
  if (!base && fallbackClose && *fallbackClose > 0) base = fallbackClose;
  if (!base) return std::nullopt;
  const QString positionSide = OrderRows::upperText(position.value(QStringLiteral("positionSide")));
  const QString side = OrderRows::upperText(position.value(QStringLiteral("side")));
  bool isLong = false;
  if (positionSide == QLatin1String("LONG") || positionSide == QLatin1String("SHORT")) {
    isLong = positionSide == QLatin1String("LONG");
  } else if (side == QLatin1String("BUY") || side == QLatin1String("SELL")) {
    isLong = side == QLatin1String("BUY");
  } else {
    return std::nullopt;
  }
  TranslationParams params;
  params.emplace_back(QStringLiteral("price"), num::formatDouble(*base));
  if (takeProfit && *takeProfit > 0) {
    const bool wrong = isLong ? *takeProfit <= *base + kDirectionEpsilon : *takeProfit >= *base - kDirectionEpsilon;
    if (wrong) {
      return tr(isLong ? QStringLiteral("bybit_long_take_profit_direction_invalid")
                       : QStringLiteral("bybit_short_take_profit_direction_invalid"),
                params);
    }
  }
  if (stopLoss && *stopLoss > 0) {
    const bool wrong = isLong ? *stopLoss >= *base - kDirectionEpsilon : *stopLoss <= *base + kDirectionEpsilon;
    if (wrong) {
      return tr(isLong ? QStringLiteral("bybit_long_stop_loss_direction_invalid")
                       : QStringLiteral("bybit_short_stop_loss_direction_invalid"),
                params);
    }
  }
  return std::nullopt;
}

QCoro::Task<Value> OrderPositionTpSlUpdates::updateBybitFuturesPositionTpSlByContext(
    Value account, QString category, QString positionSide, TradePlatformService& service,
    std::optional<double> stopLoss, QString symbol, std::optional<double> takeProfit) {
  auto* tradingStop = dynamic_cast<PositionTradingStop*>(&service);
  const bool isBybit = OrderRows::upperText(account.value(QStringLiteral("platform"))) == QLatin1String("BYBIT");
  if (!isBybit) co_return failedAnswer(tr(QStringLiteral("bybit_service_mismatch")));
  if (!tradingStop) co_return failedAnswer(tr(QStringLiteral("bybit_position_tpsl_unavailable")));
  try {
    // Named locals: temporaries inside a co_await's arguments are not safe
    // with this compiler.
    SecretText apiKey(credential(account, "apiKey"));
    SecretText apiSecret(credential(account, "apiSecret"));
    QCoro::Task<Value> update = tradingStop->updateFuturesPositionTpSl(apiKey, apiSecret, symbol, takeProfit, stopLoss,
                                                                       category, positionSide,
                                                                       QStringLiteral("LastPrice"));
    co_return co_await std::move(update);
  } catch (...) {
    co_return failedAnswer(describeException(std::current_exception()));
  }
}

// --- OrderService

void OrderService::followUpAcceptedTpSl(const QString& accountKey, bool snapshot, bool allowEmptyOpenOrders) {
  if (snapshot && hooks_.scheduleFuturesSnapshotRefresh) hooks_.scheduleFuturesSnapshotRefresh(accountKey);
  if (hooks_.scheduleFuturesOpenOrdersRefresh) {
    hooks_.scheduleFuturesOpenOrdersRefresh(accountKey, allowEmptyOpenOrders);
  }
}

std::optional<OrderResult> OrderService::resolveTpSlTarget(const QString& accountKey, bool anyPrice,
                                                           const QString& emptyCode, TpSlTarget& target) {
  const std::optional<Value> account = findAccount(accountKey);
  if (!account) {
    return OrderResult::fail(tr(QStringLiteral("account_not_found")), QString(), QStringLiteral("account-not-found"));
  }
  const QString platformText = OrderRows::text(account->value(QStringLiteral("platform")));
  if (!anyPrice) {
    return OrderResult::fail(tr(QStringLiteral("missing_take_profit_stop_loss_params")), platformText, emptyCode);
  }
  target.account = *account;
  target.platform = platformText.trimmed();
  try {
    target.service = &TradePlatformRouter::getService(target.platform);
  } catch (...) {
    return OrderResult::fail(describeException(std::current_exception()), target.platform,
                             QStringLiteral("unsupported-platform"));
  }
  return std::nullopt;
}

QCoro::Task<OrderResult> OrderService::updateFuturesPositionTpSlByAccountKey(QString accountKey, Value position,
                                                                             QString positionSide,
                                                                             std::optional<double> stopLossPrice,
                                                                             QString symbol,
                                                                             std::optional<double> takeProfitPrice,
                                                                             QString category) {
  TpSlTarget target;
  if (auto refused = resolveTpSlTarget(accountKey, stopLossPrice || takeProfitPrice, QStringLiteral("tpsl-empty"), target)) {
    co_return *refused;
  }
  const std::optional<Value> account = target.account;
  const QString platform = target.platform;
  TradePlatformService* service = target.service;
  const bool isBybit = platform.toUpper() == QLatin1String("BYBIT");
  const Value copy = position.isMap() ? position.shallowCopy() : Value::object({});
  // Only the legs asked for arm a cue: a resent unchanged leg confirms nothing.
  const std::optional<double> givenTakeProfit = takeProfitPrice;
  const std::optional<double> givenStopLoss = stopLossPrice;
  if (isBybit) {
    if (!takeProfitPrice) takeProfitPrice = OrderPositionTpSlUpdates::currentTakeProfit(copy);
    if (!stopLossPrice) stopLossPrice = OrderPositionTpSlUpdates::currentStopLoss(copy);
    const std::optional<QString> refused = OrderPositionTpSlUpdates::validateBybitFuturesPositionTpSl(
        copy, stopLossPrice, takeProfitPrice, lastKlineClose(OrderRows::text(copy.value(QStringLiteral("symbol")))));
    if (refused) co_return OrderResult::fail(*refused, platform, QStringLiteral("tpsl-direction-invalid"));
  }
  const LifetimeGuard guard = lifetime_.guard();
  QCoro::Task<Value> update = OrderPositionTpSlUpdates::updateBybitFuturesPositionTpSlByContext(
      *account, category, positionSide, *service, stopLossPrice, symbol, takeProfitPrice);
  const Value answer = co_await std::move(update);
  if (!guard || !OrderAnswer::succeeded(answer)) {
    const QString message = OrderAnswer::messageOf(answer);
    co_return OrderResult::fail(message.isEmpty() ? tr(QStringLiteral("platform_modify_take_profit_stop_loss_failed"),
                                                       {{QStringLiteral("platform"), QStringLiteral("Bybit")}})
                                                  : message,
                                platform, QStringLiteral("tpsl-update-failed"), answer);
  }
  if (isBybit) {
    if (givenTakeProfit && *givenTakeProfit > 0) rememberPendingPositionTpSlCue(accountKey, true, copy, *givenTakeProfit);
    if (givenStopLoss && *givenStopLoss > 0) rememberPendingPositionTpSlCue(accountKey, false, copy, *givenStopLoss);
    optimisticallyUpdateFuturesPositionTpSl(accountKey, copy, stopLossPrice, takeProfitPrice);
  }
  spawn(refreshRecordsAfterAction(toOrderAccount(accountKey, *account), OrderMarketType::futures));
  followUpAcceptedTpSl(accountKey, true, true);
  const QString requestId = OrderRows::text(answer.value(QStringLiteral("requestId")));
  co_return OrderResult::ok(platform, answer,
                            requestId.isEmpty() ? QStringLiteral("bybit-position-trading-stop") : requestId);
}

void OrderService::registerPendingFuturesPositionTpSlProtection(const QString& accountKey, const Value& position,
                                                                std::optional<double> stopLoss,
                                                                std::optional<double> takeProfit) {
  if (accountKey.trimmed().isEmpty() || (!stopLoss && !takeProfit)) return;
  if (takeProfit && *takeProfit > 0) rememberPendingPositionTpSlCue(accountKey, true, position, *takeProfit);
  if (stopLoss && *stopLoss > 0) rememberPendingPositionTpSlCue(accountKey, false, position, *stopLoss);
  optimisticallyUpdateFuturesPositionTpSl(accountKey, position, stopLoss, takeProfit);
}

std::optional<OrderService::RememberedPrice> OrderService::pendingTpSlCue(const QString& key) const {
  if (!pendingTpSlCuePrice_.contains(key)) return std::nullopt;
  return RememberedPrice{pendingTpSlCuePrice_.value(key), pendingTpSlCueAtMs_.value(key)};
}

std::optional<OrderService::RememberedPrice> OrderService::pendingTpSlDisplay(const QString& key) const {
  if (!pendingTpSlDisplayPrice_.contains(key)) return std::nullopt;
  return RememberedPrice{pendingTpSlDisplayPrice_.value(key), pendingTpSlDisplayAtMs_.value(key)};
}

std::optional<OrderService::RememberedPrice> OrderService::recentAmendedOpenOrderPrice(const QString& key) const {
  if (!amendedOpenOrderPrice_.contains(key)) return std::nullopt;
  return RememberedPrice{amendedOpenOrderPrice_.value(key), amendedOpenOrderPriceAtMs_.value(key)};
}

}  // namespace kw
