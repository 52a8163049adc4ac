// OrderService: what the private user streams write besides single rows:
// the raw event, the "order opened" cue and the marks a push leaves.
#include "services/platform/trade_platform_router.h"
#include "services/platform/trade_platform_service.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/system/audio_service.h"
#include "common/utils/general_utils.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"

#include <cmath>

namespace kw {

namespace {

constexpr qint64 kOptimisticPositionWindowMs = 20'000;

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

void OrderService::maybePlayOpenOrderCue(const QString& accountKey, const Value& row,
                                         const ObservableList<Value>& target) {
  if (!isOpenOrderList(target) || accountKey.isEmpty()) return;
  if (shouldSkipWsAudioCue(accountKey, target, &row)) return;
  const std::optional<Value> account = findAccount(accountKey);
  if (!account) return;
  const bool active = OrderRows::text(account->value(QStringLiteral("status"))) == QLatin1String("1") ||
                      OrderRows::text(account->value(QStringLiteral("isDefault"))) == QLatin1String("1");
  if (!active) return;
  if (OrderRows::isTrue(row.value(QStringLiteral("reduceOnly"))) || OrderRows::isTrue(row.value(QStringLiteral("closePosition")))) return;
  // A strategy's own order was sounded by the step that placed it.
  QString platform = OrderRows::text(row.value(QStringLiteral("platform"))).trimmed();
  if (platform.isEmpty()) platform = OrderRows::text(account->value(QStringLiteral("platform")));
  if (!resolveBlueprintMountIdByPayload(platform, accountKey, row).isEmpty()) return;
  if (AudioService* audio = tryFind<AudioService>()) audio->playOpenPosition();
}

void OrderService::rememberRecentFuturesPositionClose(const QString& accountKey, const Value& row) {
  const QString key = closeKeyOf(accountKey, row);
  if (!key.isEmpty()) recentPositionCloseAtMs_.insert(key, clock().nowMs());
}

bool OrderService::wsShouldPreserveRecentOptimisticFuturesPositionOnZero(const QString& accountKey,
                                                                         const std::optional<Value>& row) {
  if (!row || !row->isMap() || !OrderRows::isTrue(row->value(QStringLiteral("__optimisticPosition")))) return false;
  if (!(std::abs(OrderRows::toDouble(row->value(QStringLiteral("qty")))) > 0)) return false;
  if (shouldSuppressRecentClosedFuturesPosition(accountKey, *row)) return false;
  Value stamp = row->value(QStringLiteral("__optimisticPositionAt"));
  if (stamp.isNull()) stamp = row->value(QStringLiteral("time"));
  const qint64 at = OrderRows::resolveTimeValue(Value::object({{QStringLiteral("time"), stamp}}));
  return at > 0 && clock().nowMs() - at < kOptimisticPositionWindowMs;
}

void OrderService::rememberRecentWsRemovedOpenOrder(const QString& accountKey, const Value& row) {
  // The exchange's time of the removal outlasts the 12 s: a push it stamped
  // earlier is older news however late it comes.
  recentSuppressedOpenOrders_.remember(OrderRows::lifecycleKeys(accountKey, row), clock().nowMs(),
                                       OrderRows::updateTimeValue(row));
}

}  // namespace kw
