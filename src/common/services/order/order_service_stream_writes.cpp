// OrderService: what the private user streams write besides single rows:
// the raw event, the "order opened" cue and the marks a push leaves.
#include "common/services/accounts/trade_platform_router.h"
#include "common/services/accounts/trade_platform_service.h"
#include "common/services/order/order_rows.h"
#include "common/services/order/order_service.h"
#include "common/services/system/audio_service.h"
#include "common/utils/general_utils.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"

#include <cmath>

namespace kw {

namespace {

constexpr qint64 kRecentCloseWindowMs = 12'000;
constexpr qint64 kOptimisticPositionWindowMs = 20'000;

bool isTrue(const Value& value) { return value.isBool() && value.toBool(); }

QString sideKey(const QString& positionSide, const QString& side) {
  const QString position = positionSide.trimmed().toUpper();
  if (position == QLatin1String("LONG") || position == QLatin1String("BUY")) return QStringLiteral("LONG");
  if (position == QLatin1String("SHORT") || position == QLatin1String("SELL")) return QStringLiteral("SHORT");
  const QString plain = side.trimmed().toUpper();
  if (plain == QLatin1String("BUY")) return QStringLiteral("LONG");
  if (plain == QLatin1String("SELL")) return QStringLiteral("SHORT");
  return {};
}

QString closeKeyOf(const QString& accountKey, const Value& row) {
  return OrderService::resolveRecentFuturesPositionCloseKey(accountKey, OrderRows::text(row.value(QStringLiteral("positionSide"))),
                                                            OrderRows::text(row.value(QStringLiteral("side"))),
                                                            OrderRows::text(row.value(QStringLiteral("symbol"))));
}

}  // namespace

Value OrderService::runtimePayloadFromDynamic(const Value& value) {
  if (value.isMap()) return value.shallowCopy();
  QString text;
  if (value.isString() || value.isSecret()) {
    // A secret stays "***" in its text form.
    text = value.isString() ? value.toString() : QStringLiteral("***");
  } else if (!value.isNull()) {
    text = json::writeText(value);
  }
  return Value::object({{QStringLiteral("raw"), text}});
}

void OrderService::ingestUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures,
                                     const QString& platform) {
  try {
    TradePlatformRouter::getService(platform).handleUserWsEvent(accountKey, frame, isFutures);
    const std::optional<Value> decoded = decodeFrameJson(frame);
    Value payload;
    if (decoded) {
      payload = *decoded;
    } else if (const QString* text = std::get_if<QString>(&frame)) {
      payload = *text;
    } else {
      payload = QString::fromUtf8(std::get<QByteArray>(frame));
    }
    emitRuntimeEvent(accountKey, OrderServiceRuntimeEventKind::rawUserWs,
                     isFutures ? OrderMarketType::futures : OrderMarketType::spot, runtimePayloadFromDynamic(payload),
                     platform);
  } catch (...) {
    debugPrint(QStringLiteral("[OrderService] 处理用户 WS 事件失败: ") + describeException(std::current_exception()));
  }
}

bool OrderService::shouldSkipWsAudioCue(const QString& accountKey, const ObservableList<Value>& target,
                                        const Value& item) const {
  const bool openOrders = isOpenOrderList(target);
  if (accountKey.isEmpty() || (!openOrders && &target != &futuresPositions)) return false;
  QString platform = OrderRows::upperText(item.value(QStringLiteral("platform")));
  if (platform.isEmpty()) {
    if (const std::optional<Value> account = findAccount(accountKey)) {
      platform = OrderRows::upperText(account->value(QStringLiteral("platform")));
    }
  }
  const bool futures = &target != &spotOpenOrders;
  if (platform == QLatin1String("BINANCE")) return true;
  if (platform == QLatin1String("OKX")) return futures;
  if (platform == QLatin1String("BITGET")) return openOrders;
  if (platform == QLatin1String("BYBIT") && openOrders) {
    // An amend or TP/SL armed its own cue; the echo of that order stays
    // silent.
    const qint64 now = clock().nowMs();
    const QString orderKey = OrderRows::openOrderKey(accountKey, item);
    const auto armed = [&](const QHash<QString, qint64>& marks, const QString& key) {
      const auto it = marks.constFind(key);
      return !key.isEmpty() && it != marks.cend() && now - *it <= 30'000;
    };
    return armed(pendingLimitAmendCueAtMs_, orderKey) ||
           armed(pendingTpSlCueAtMs_, OrderRows::pendingOrderCueKey(accountKey, true, item)) ||
           armed(pendingTpSlCueAtMs_, OrderRows::pendingOrderCueKey(accountKey, false, item));
  }
  return false;
}

void OrderService::maybePlayOpenOrderCue(const QString& accountKey, const Value& row,
                                         const ObservableList<Value>& target) {
  if (!isOpenOrderList(target) || accountKey.isEmpty()) return;
  if (shouldSkipWsAudioCue(accountKey, target, row)) return;
  const std::optional<Value> account = findAccount(accountKey);
  if (!account) return;
  const bool active = OrderRows::text(account->value(QStringLiteral("status"))) == QLatin1String("1") ||
                      OrderRows::text(account->value(QStringLiteral("isDefault"))) == QLatin1String("1");
  if (!active) return;
  if (isTrue(row.value(QStringLiteral("reduceOnly"))) || isTrue(row.value(QStringLiteral("closePosition")))) return;
  if (AudioService* audio = tryFind<AudioService>()) audio->playOpenPosition();
}

QString OrderService::resolveRecentFuturesPositionCloseKey(const QString& accountKey, const QString& positionSide,
                                                           const QString& side, const QString& symbol) {
  const QString account = accountKey.trimmed();
  const QString pair = GeneralUtils::normalizeSymbolPair(symbol.trimmed()).toUpper();
  const QString sideText = sideKey(positionSide, side);
  if (account.isEmpty() || pair.isEmpty() || sideText.isEmpty()) return {};
  return account + u'|' + pair + u'|' + sideText;
}

void OrderService::rememberRecentFuturesPositionClose(const QString& accountKey, const Value& row) {
  const QString key = closeKeyOf(accountKey, row);
  if (!key.isEmpty()) recentPositionCloseAtMs_.insert(key, clock().nowMs());
}

bool OrderService::shouldSuppressRecentClosedFuturesPosition(const QString& accountKey, const Value& row) {
  if (!(std::abs(OrderRows::toDouble(row.value(QStringLiteral("qty")))) > 0)) return false;
  const QString key = closeKeyOf(accountKey, row);
  const auto it = recentPositionCloseAtMs_.find(key);
  if (key.isEmpty() || it == recentPositionCloseAtMs_.end()) return false;
  if (clock().nowMs() - *it > kRecentCloseWindowMs) {
    recentPositionCloseAtMs_.erase(it);
    return false;
  }
  return true;
}

bool OrderService::wsShouldPreserveRecentOptimisticFuturesPositionOnZero(const QString& accountKey,
                                                                         const std::optional<Value>& row) {
  if (!row || !row->isMap() || !isTrue(row->value(QStringLiteral("__optimisticPosition")))) return false;
  if (!(std::abs(OrderRows::toDouble(row->value(QStringLiteral("qty")))) > 0)) return false;
  if (shouldSuppressRecentClosedFuturesPosition(accountKey, *row)) return false;
  Value stamp = row->value(QStringLiteral("__optimisticPositionAt"));
  if (stamp.isNull()) stamp = row->value(QStringLiteral("time"));
  const qint64 at = OrderRows::resolveTimeValue(Value::object({{QStringLiteral("time"), stamp}}));
  return at > 0 && clock().nowMs() - at < kOptimisticPositionWindowMs;
}

void OrderService::rememberRecentWsRemovedOpenOrder(const QString& accountKey, const Value& row) {
  const QStringList keys = OrderRows::lifecycleKeys(accountKey, row);
  if (keys.isEmpty()) return;
  const qint64 now = clock().nowMs();
  for (const QString& key : keys) recentSuppressedOpenOrderAtMs_.insert(key, now);
}

}  // namespace kw
