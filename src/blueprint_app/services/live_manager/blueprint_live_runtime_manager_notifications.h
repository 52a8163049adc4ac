#pragma once
// What the mount host tells about a step: a notification and a sound cue per
// order the step opened or closed, and the market summary and node traces
// of its execution record. The manager calls in only for a run that has not
// ended, so a stopped mount's late step announces nothing.
#include "blueprint_app/models/blueprint_trade_mount.h"
#include "blueprint_app/services/gateway/blueprint_order_notification_services.h"
#include "blueprint_app/services/mounts/blueprint_mount_binding.h"
#include "blueprint_core/services/runtime/blueprint_runtime_execute_result.h"
#include "foundation/value.h"
#include "services/database/database_service.h"
#include "services/order/order_service_runtime_event.h"

#include <QSet>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

namespace kw {

class BlueprintLiveRuntimeManagerNotifications {
 public:
  enum class OrderAction { none, open, close };

  struct OrderNotification {
    AppNotificationPush push;
    std::optional<AudioCue> cue;  // none: the notification alone
  };

  // The registry's services when none are given.
  explicit BlueprintLiveRuntimeManagerNotifications(
      std::shared_ptr<const BlueprintOrderNotificationServices> services = {});

  // One notification and cue per notified intent, in the step's order.
  void publishOrderNotifications(const BlueprintTradeMount& mount, const runtime::BlueprintRuntimeExecuteResult& result,
                                 const BlueprintTradeRuntimeBinding& binding) const;

  // A routed order event of a running mount: the exchange's later word on an
  // order. A fill or a rejection is told once per order, however often the
  // exchange repeats it.
  void notifyOrderEvent(const BlueprintTradeMount& mount, const BlueprintTradeRuntimeBinding& binding,
                        OrderServiceRuntimeEventKind kind, const BlueprintLiveOrderWrite& order, qint64 timeMs);

  // ---- Pieces, public for their tests ----------------------------------------
  static OrderAction orderAction(const runtime::BlueprintRuntimeOrderIntent& intent);
  // The status begins with "FILLED" or contains "ACCEPTED".
  static bool intentSucceeded(const runtime::BlueprintRuntimeOrderIntent& intent);
  // A close skipped because there was nothing to close is no news.
  static bool shouldSilenceOrderNotification(const runtime::BlueprintRuntimeOrderIntent& intent);
  // None for a silenced intent or one that neither opens nor closes.
  static std::optional<OrderNotification> orderNotification(const BlueprintTradeMount& mount,
                                                            const BlueprintTradeRuntimeBinding& binding,
                                                            const runtime::BlueprintRuntimeOrderIntent& intent,
                                                            qint64 timeMs);
  // "0"; else 2 decimals from 1000 up and 8 below, trailing zeros dropped.
  static QString formatOrderNumber(double value);

  // The fills and rejections remembered for de-duplication, oldest forgotten first.
  static constexpr int kMaxToldOrderEvents = 1000;

  enum class OrderEventOutcome { none, filled, rejected };
  // Raw stream messages repeat a decoded event and positions are no orders;
  // partial fills and cancels are no news.
  static OrderEventOutcome orderEventOutcome(OrderServiceRuntimeEventKind kind, const QString& status);
  static OrderNotification orderEventNotification(const BlueprintTradeMount& mount,
                                                  const BlueprintTradeRuntimeBinding& binding,
                                                  OrderServiceRuntimeEventKind kind,
                                                  const BlueprintLiveOrderWrite& order, OrderEventOutcome outcome,
                                                  qint64 timeMs);

 private:
  void publish(OrderNotification notification) const;

  std::shared_ptr<const BlueprintOrderNotificationServices> services_;
  QSet<QString> told_;
  std::deque<QString> toldOrder_;
};

}  // namespace kw
