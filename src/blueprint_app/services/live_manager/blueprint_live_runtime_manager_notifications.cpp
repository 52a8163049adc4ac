/*
 * Turns order results into app notifications with an optional sound, along two paths. After a
 * step, each order intent is filtered, classed as open or close and published. Later order events
 * are classed by their status text, and told_ with toldOrder_ keeps repeats of one outcome quiet.
 * Both paths first build a complete notification in a static function and then hand it to publish,
 * the one place that reaches the services. They also share the message, summary, source and meta
 * helpers, so both kinds read alike.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_notifications.h"

#include "common/i18n/translation.h"
#include "common/utils/number_format_utils.h"

#include <cmath>

namespace kw {

namespace {

using runtime::BlueprintRuntimeOrderIntent;

// Serves both as a reason text an intent may carry and as the translation key for that reason; the
// silence check compares against both forms.
const QString kNoPositionKey = QStringLiteral("runtime_gateway_no_position_to_close");

// Statuses are compared in upper case and order types, below, in lower case; the literals they are
// tested against must keep to that. The text shown to the user stays the intent's own.
QString normalizedStatus(const BlueprintRuntimeOrderIntent& intent) { return intent.status.trimmed().toUpper(); }

QString normalizedOrderType(const BlueprintRuntimeOrderIntent& intent) {
  return intent.orderType.trimmed().toLower();
}

// Any action other than open gets a close title, so OrderAction::none has to be filtered out
// before this call, as orderNotification does.
QString titleKey(BlueprintLiveRuntimeManagerNotifications::OrderAction action, bool success) {
  if (action == BlueprintLiveRuntimeManagerNotifications::OrderAction::open) {
    return success ? QStringLiteral("blueprint_order_notification_open_success")
                   : QStringLiteral("blueprint_order_notification_open_failed");
  }
  return success ? QStringLiteral("blueprint_order_notification_close_success")
                 : QStringLiteral("blueprint_order_notification_close_failed");
}

QString orderMessage(const QString& symbol, const QString& side, double qty, double price, const QString& status) {
  return tr(QStringLiteral("blueprint_order_notification_message"),
            {{QStringLiteral("symbol"), symbol},
             {QStringLiteral("side"), side},
             {QStringLiteral("qty"), BlueprintLiveRuntimeManagerNotifications::formatOrderNumber(qty)},
             {QStringLiteral("price"), BlueprintLiveRuntimeManagerNotifications::formatOrderNumber(price)},
             {QStringLiteral("status"), status}});
}

QString orderSummary(const QString& symbol, const QString& side, bool success, const QString& status) {
  // A success always reads "OK" here; a failure shows the raw status, so the short line already
  // tells skipped from rejected.
  return symbol + QStringLiteral(" · ") + side + QStringLiteral(" · ") + (success ? QStringLiteral("OK") : status);
}

QString mountSource(const BlueprintTradeMount& mount) {
  return tr(QStringLiteral("blueprint_order_notification_source"),
            {{QStringLiteral("blueprint"), mount.blueprintName}, {QStringLiteral("mount"), mount.id}});
}

// Account key and market type are parameters instead of being read from a binding, because the
// event path may take them from the order itself.
Value mountMeta(const char* type, const BlueprintTradeMount& mount, const QString& accountKey,
                const QString& marketType, Value order) {
  return Value::object({{QStringLiteral("type"), QString::fromLatin1(type)},
                        {QStringLiteral("mountId"), mount.id},
                        {QStringLiteral("blueprintId"), mount.blueprintId},
                        {QStringLiteral("runtimeMode"), name(mount.runtimeMode)},
                        {QStringLiteral("accountKey"), accountKey},
                        {QStringLiteral("marketType"), marketType},
                        {QStringLiteral("order"), std::move(order)}});
}

// The intent's own JSON form, its extra map copied: the notification
// outlives the step that holds the intent.
Value orderMeta(const BlueprintRuntimeOrderIntent& intent) {
  Value order = intent.toJson();
  order.insert(QStringLiteral("extra"), intent.extra.deepCopy());
  return order;
}

}  // namespace

// A null pointer becomes a default services object, so publish can call it unchecked.
BlueprintLiveRuntimeManagerNotifications::BlueprintLiveRuntimeManagerNotifications(
    std::shared_ptr<const BlueprintOrderNotificationServices> services)
    : services_(services ? std::move(services) : std::make_shared<const BlueprintOrderNotificationServices>()) {}

// The notification is pushed before its sound plays; one without a cue is shown silently.
void BlueprintLiveRuntimeManagerNotifications::publish(OrderNotification notification) const {
  const std::optional<AudioCue> cue = notification.cue;
  services_->push(std::move(notification.push));
  if (cue) services_->playCue(*cue);
}

BlueprintLiveRuntimeManagerNotifications::OrderAction BlueprintLiveRuntimeManagerNotifications::orderAction(
    const BlueprintRuntimeOrderIntent& intent) {
  const QString type = normalizedOrderType(intent);
  if (type == QLatin1String("place_market") || type == QLatin1String("place_limit")) return OrderAction::open;
  if (type == QLatin1String("close_position")) return OrderAction::close;
  // An order type outside the three known ones gives none, which makes orderNotification return
  // nothing for that intent.
  return OrderAction::none;
}

bool BlueprintLiveRuntimeManagerNotifications::intentSucceeded(const BlueprintRuntimeOrderIntent& intent) {
  const QString status = normalizedStatus(intent);
  // FILLED must start the status, so "UNFILLED" does not pass, while ACCEPTED may stand anywhere
  // in it.
  return status.startsWith(QLatin1String("FILLED")) || status.contains(QLatin1String("ACCEPTED"));
}

bool BlueprintLiveRuntimeManagerNotifications::shouldSilenceOrderNotification(
    const BlueprintRuntimeOrderIntent& intent) {
  // All three conditions must hold: a close, a skipped status and a no-position reason. A close
  // skipped for another reason is still shown, and so is a skipped open.
  if (normalizedOrderType(intent) != QLatin1String("close_position")) return false;
  if (!normalizedStatus(intent).contains(QLatin1String("SKIPPED"))) return false;
  const QString reason = intent.reason.trimmed();
  // The reason may arrive as the key, as the English sentence or already translated into the
  // current language. The comparison is exact apart from outer blanks, so a changed wording would
  // no longer be silenced.
  return reason == kNoPositionKey || reason == QLatin1String("No open position to close.") ||
         reason == tr(kNoPositionKey);
}

QString BlueprintLiveRuntimeManagerNotifications::formatOrderNumber(double value) {
  if (value == 0) return QStringLiteral("0");
  // The absolute value picks the precision, so -1500 gets 2 decimals just like 1500, while
  // 0.00012345 gets 8 and keeps its digits.
  return NumberFormatUtils::formatThousands(value, std::fabs(value) >= 1000 ? 2 : 8, {}, true, false);
}

std::optional<BlueprintLiveRuntimeManagerNotifications::OrderNotification>
BlueprintLiveRuntimeManagerNotifications::orderNotification(const BlueprintTradeMount& mount,
                                                            const BlueprintTradeRuntimeBinding& binding,
                                                            const BlueprintRuntimeOrderIntent& intent, qint64 timeMs) {
  // Both filters run before any text is built, and an empty result tells the caller to publish
  // nothing.
  if (shouldSilenceOrderNotification(intent)) return std::nullopt;
  const OrderAction action = orderAction(intent);
  if (action == OrderAction::none) return std::nullopt;

  const bool success = intentSucceeded(intent);
  // An intent with a blank symbol falls back to the mount's symbol, so the message does not lose
  // its subject.
  const QString symbol = intent.symbol.trimmed().isEmpty() ? mount.symbol : intent.symbol;
  // A fill price of 0 or less means there is no fill to quote: with a fill price of 0 and a
  // requested price of 100 the message shows 100.
  const double price = intent.fillPrice > 0 ? intent.fillPrice : intent.requestedPrice;
  QString message = orderMessage(symbol, intent.side, intent.qty, price, intent.status);
  if (const QString reason = intent.reason.trimmed(); !reason.isEmpty()) {
    // An untranslated reason (an exchange's own text) reads as it came.
    message += u'\n' + tr(QStringLiteral("blueprint_order_notification_reason"),
                          {{QStringLiteral("reason"), tr(reason)}});
  }

  OrderNotification out;
  AppNotificationPush& push = out.push;
  // A skipped order is neither success nor error, so it gets the warning level; success is tested
  // first and wins when a status fits both.
  push.level = success                                               ? AppNotificationLevel::success
               : normalizedStatus(intent).contains(QLatin1String("SKIPPED")) ? AppNotificationLevel::warning
                                                                             : AppNotificationLevel::error;
  push.title = tr(titleKey(action, success));
  push.message = message;
  push.summary = orderSummary(symbol, intent.side, success, intent.status);
  push.source = mountSource(mount);
  push.timeMs = timeMs;
  push.meta = mountMeta("blueprint_order", mount, binding.accountKey, binding.marketType, orderMeta(intent));
  // The sound knows no warning: a skipped order shows as a warning but plays the error cue. Only a
  // success lets the action choose between the open and the close sound.
  out.cue = !success                         ? AudioCue::error
            : action == OrderAction::close ? AudioCue::closePosition
                                           : AudioCue::openPosition;
  return out;
}

void BlueprintLiveRuntimeManagerNotifications::publishOrderNotifications(
    const BlueprintTradeMount& mount, const runtime::BlueprintRuntimeExecuteResult& result,
    const BlueprintTradeRuntimeBinding& binding) const {
  // Intents are published in result order, and all of them carry the step's time instead of one of
  // their own.
  for (const BlueprintRuntimeOrderIntent& intent : result.orderIntents) {
    if (std::optional<OrderNotification> notification = orderNotification(mount, binding, intent, result.timeMs)) {
      publish(std::move(*notification));
    }
  }
}

BlueprintLiveRuntimeManagerNotifications::OrderEventOutcome BlueprintLiveRuntimeManagerNotifications::orderEventOutcome(
    OrderServiceRuntimeEventKind kind, const QString& status) {
  // These two kinds are ruled out before the status is read, so even a "FILLED" text in one of
  // them yields nothing.
  if (kind == OrderServiceRuntimeEventKind::rawUserWs || kind == OrderServiceRuntimeEventKind::positionUpdate) {
    return OrderEventOutcome::none;
  }
  // The exchanges spell these FILLED, filled, Filled or full_fill, and their
  // partial fills partially_filled, partial-filled or partial_fill.
  const QString text = status.trimmed().toUpper();
  // "partially_filled" and "UNFILLED" both contain FILL and are held back by the other two tests.
  // They then reach the rejection test, match none of its words and end as none.
  if (text.contains(QLatin1String("FILL")) && !text.contains(QLatin1String("PARTIAL")) &&
      !text.contains(QLatin1String("UNFILL"))) {
    return OrderEventOutcome::filled;
  }
  // Word stems cover the spelling variants: REJECT matches "rejected" and "REJECT", and EXPIRE
  // matches "EXPIRED". A cancelled order matches nothing and stays quiet.
  if (text.contains(QLatin1String("REJECT")) || text.contains(QLatin1String("FAIL")) ||
      text.contains(QLatin1String("EXPIRE"))) {
    return OrderEventOutcome::rejected;
  }
  return OrderEventOutcome::none;
}

BlueprintLiveRuntimeManagerNotifications::OrderNotification
BlueprintLiveRuntimeManagerNotifications::orderEventNotification(const BlueprintTradeMount& mount,
                                                                 const BlueprintTradeRuntimeBinding& binding,
                                                                 OrderServiceRuntimeEventKind kind,
                                                                 const BlueprintLiveOrderWrite& order,
                                                                 OrderEventOutcome outcome, qint64 timeMs) {
  // Everything that is not filled is presented as a rejection, so the caller must drop
  // OrderEventOutcome::none first, as notifyOrderEvent does.
  const bool filled = outcome == OrderEventOutcome::filled;
  const QString symbol = order.symbol.trimmed().isEmpty() ? mount.symbol : order.symbol;
  OrderNotification out;
  AppNotificationPush& push = out.push;
  push.level = filled ? AppNotificationLevel::success : AppNotificationLevel::error;
  push.title = tr(filled ? QStringLiteral("blueprint_order_notification_filled")
                         : QStringLiteral("blueprint_order_notification_rejected"));
  push.message = orderMessage(symbol, order.side, order.quantity, order.price, order.status);
  push.summary = orderSummary(symbol, order.side, filled, order.status);
  push.source = mountSource(mount);
  push.timeMs = timeMs;
  // The order's own account and market type come first and the binding's only fill the gaps, so
  // the meta names the account the order reports.
  push.meta = mountMeta("blueprint_order_event", mount, order.accountKey.isEmpty() ? binding.accountKey : order.accountKey,
                        order.marketType.isEmpty() ? binding.marketType : order.marketType,
                        Value::object({{QStringLiteral("eventKind"), name(kind)},
                                       {QStringLiteral("clientOrderId"), order.clientOrderId},
                                       {QStringLiteral("exchangeOrderId"), order.exchangeOrderId},
                                       {QStringLiteral("symbol"), order.symbol},
                                       {QStringLiteral("side"), order.side},
                                       {QStringLiteral("qty"), order.quantity},
                                       {QStringLiteral("price"), order.price},
                                       {QStringLiteral("orderType"), order.orderType},
                                       {QStringLiteral("status"), order.status}}));
  // A fill was already sounded when the step placed the order, and the order
  // lists sound their own changes; a late rejection is news to hear.
  if (!filled) out.cue = AudioCue::error;
  return out;
}

void BlueprintLiveRuntimeManagerNotifications::notifyOrderEvent(const BlueprintTradeMount& mount,
                                                                const BlueprintTradeRuntimeBinding& binding,
                                                                OrderServiceRuntimeEventKind kind,
                                                                const BlueprintLiveOrderWrite& order, qint64 timeMs) {
  const OrderEventOutcome outcome = orderEventOutcome(kind, order.status);
  // An event without a final outcome leaves before anything is remembered, so a partial fill does
  // not block the notice of the full fill that follows.
  if (outcome == OrderEventOutcome::none) return;
  // Without an id the repeats of one order cannot be told apart.
  const QString identity =
      !order.clientOrderId.trimmed().isEmpty() ? order.clientOrderId.trimmed() : order.exchangeOrderId.trimmed();
  if (identity.isEmpty()) return;
  // The mount id lets two mounts each report the same order id, and the outcome lets a rejection
  // be told even after a fill of the same order. The line breaks keep the three parts from running
  // together.
  const QString key = mount.id + u'\n' + identity + u'\n' + QString::number(static_cast<int>(outcome));
  if (told_.contains(key)) return;
  // The set answers the lookup and the queue remembers the age of the keys. Both must change
  // together, or the eviction below would remove the wrong key or leave one behind.
  told_.insert(key);
  toldOrder_.push_back(key);
  // Once the limit is passed the oldest key is forgotten, which bounds memory. One call adds one
  // key, so removing one is enough; a repeat of a forgotten event would be told again.
  if (static_cast<int>(toldOrder_.size()) > kMaxToldOrderEvents) {
    told_.remove(toldOrder_.front());
    toldOrder_.pop_front();
  }
  publish(orderEventNotification(mount, binding, kind, order, outcome, timeMs));
}

}  // namespace kw
