#include "blueprint_app/services/gateway/blueprint_live_runtime_order_event_router.h"

#include "blueprint_app/services/blueprint_runtime_payload_search.h"
#include "blueprint_app/services/gateway/blueprint_live_runtime_gateway.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/events/runtime_event_queues.h"
#include "blueprint_core/services/runtime/gateway/runtime_gateway_context_rules.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/utils/account_key_utils.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"

#include <exception>

namespace kw {

using Search = BlueprintRuntimePayloadSearch;

namespace {

namespace gw = runtime::gateway;
namespace keys = runtime::keys;

const QString kMountIdKey = QStringLiteral("mountId");
const QString kClientOrderIdKey = QStringLiteral("clientOrderId");

void dropLine(const QString& why) { debugPrint(QStringLiteral("[BlueprintRuntime][orderEvent] dropped: ") + why); }

void dropAmbiguous(const QString& tag, qsizetype mounts) {
  dropLine(QStringLiteral("order event tag %1 fits %2 mounts and no order row decides").arg(tag).arg(mounts));
}

// The gateway's symbol form on both sides, so "BTC-USDT-SWAP" meets "BTCUSDT".
QString symbolForm(const QString& symbol) { return gw::normalizeSymbolPair(Value(symbol.trimmed())); }

// A running step shares the queue list through its copy of the state: the
// step, and a run that ended mid-step, must not see the event appended.
void appendToQueue(Value& state, const QString& queueKey, const Value& event) {
  if (const Value queue = state.value(queueKey); queue.isList()) state.insert(queueKey, queue.shallowCopy());
  runtime::pushEventPayload(event, queueKey, state);
}

}  // namespace

const QSet<QString> BlueprintLiveRuntimeOrderEventRouter::kMountIdKeys{QStringLiteral("mountid"),
                                                                     QStringLiteral("blueprintmountid")};
// Only fields that carry a client order id route: Binance's raw user-stream
// messages name it "c" (and a conditional order's "caid").
const QSet<QString> BlueprintLiveRuntimeOrderEventRouter::kClientOrderIdKeys{
    QStringLiteral("clientorderid"),         QStringLiteral("clordid"),
    QStringLiteral("clientoid"),             QStringLiteral("orderlinkid"),
    QStringLiteral("clientalgoid"),          QStringLiteral("algoclordid"),
    QStringLiteral("relationclientorderid"), QStringLiteral("sourceclientorderid"),
    QStringLiteral("parentclientorderid"),   QStringLiteral("mainclientorderid"),
    QStringLiteral("c"),                     QStringLiteral("caid")};
// No bare "id": a socket answer's request id would read as an order id.
const QSet<QString> BlueprintLiveRuntimeOrderEventRouter::kExchangeOrderIdKeys{
    QStringLiteral("orderid"), QStringLiteral("ordid"), QStringLiteral("algoid")};
const QSet<QString> BlueprintLiveRuntimeOrderEventRouter::kRequestIdKeys{QStringLiteral("requestid"),
                                                                       QStringLiteral("reqid"), QStringLiteral("cid")};
const QSet<QString> BlueprintLiveRuntimeOrderEventRouter::kSymbolKeys{
    QStringLiteral("symbol"), QStringLiteral("rawsymbol"), QStringLiteral("instid"), QStringLiteral("contractcode"),
    QStringLiteral("contract_code")};
const QSet<QString> BlueprintLiveRuntimeOrderEventRouter::kSideKeys{QStringLiteral("side"), QStringLiteral("orderside"),
                                                                  QStringLiteral("s")};
const QSet<QString> BlueprintLiveRuntimeOrderEventRouter::kOrderTypeKeys{
    QStringLiteral("type"), QStringLiteral("ordertype"), QStringLiteral("ordtype"), QStringLiteral("ot")};
const QSet<QString> BlueprintLiveRuntimeOrderEventRouter::kQuantityKeys{
    QStringLiteral("quantity"), QStringLiteral("qty"), QStringLiteral("size"), QStringLiteral("sz"),
    QStringLiteral("q")};
const QSet<QString> BlueprintLiveRuntimeOrderEventRouter::kPriceKeys{QStringLiteral("price"), QStringLiteral("px"),
                                                                   QStringLiteral("p")};
// No "x": compared in lower case it is also Binance's execution type.
const QSet<QString> BlueprintLiveRuntimeOrderEventRouter::kStatusKeys{
    QStringLiteral("status"), QStringLiteral("orderstatus"), QStringLiteral("state"), QStringLiteral("ordstatus"),
    QStringLiteral("eventtype")};

BlueprintLiveRuntimeOrderEventRouter::BlueprintLiveRuntimeOrderEventRouter(
    QHash<QString, Value>& states, Host host, std::shared_ptr<const BlueprintLiveRuntimeGatewayServices> database,
    std::shared_ptr<const BlueprintLiveRuntimeOrderEventServices> services)
    : states_(states),
      host_(std::move(host)),
      database_(database ? std::move(database) : std::make_shared<const BlueprintLiveRuntimeGatewayServices>()),
      services_(services ? std::move(services) : std::make_shared<const BlueprintLiveRuntimeOrderEventServices>()) {}

BlueprintLiveRuntimeOrderEventRouter::~BlueprintLiveRuntimeOrderEventRouter() { close(); }

bool BlueprintLiveRuntimeOrderEventRouter::bind() {
  if (bound_) return true;
  const LifetimeGuard guard = lifetime_.guard();
  BlueprintLiveRuntimeOrderEventServices::Listener listener;
  listener.onData = [this, guard](const OrderServiceRuntimeEvent& event) {
    if (guard) handle(event);
  };
  // The subscription stays open after an error.
  listener.onError = [](std::exception_ptr error) {
    debugPrint(QStringLiteral("蓝图挂载交易事件回流失败: ") + describeException(error));
  };
  bound_ = services_->listenRuntimeEvents(std::move(listener), subscription_);
  return bound_;
}

void BlueprintLiveRuntimeOrderEventRouter::close() {
  subscription_.release();
  lifetime_.release();
  bound_ = false;
  held_.clear();
  stepping_.clear();
}

// ---- Payload pieces --------------------------------------------------------------

Value BlueprintLiveRuntimeOrderEventRouter::eventMap(const OrderServiceRuntimeEvent& event) {
  Value map = event.payload.isMap() ? event.payload.shallowCopy() : Value::map();
  map.insert(QStringLiteral("eventKind"), name(event.kind));
  map.insert(QStringLiteral("eventTimeMs"), event.eventTimeMs);
  map.insert(QStringLiteral("accountKey"), event.accountKey);
  map.insert(QStringLiteral("platform"), event.platform);
  map.insert(QStringLiteral("marketType"), name(event.marketType));
  return map;
}

QString BlueprintLiveRuntimeOrderEventRouter::clientOrderIdTag(const QString& clientOrderId) {
  const QStringList parts = clientOrderId.trimmed().toLower().split(u'_');
  if (parts.size() < 3) return {};
  if (parts.first() != QLatin1String("zqb") && parts.first() != QLatin1String("jv")) return {};
  return parts.at(1).trimmed();
}

QString BlueprintLiveRuntimeOrderEventRouter::runtimeOrderStatus(const OrderServiceRuntimeEvent& event,
                                                                 const Value& eventMap) {
  const QString status = Search::findFirstText(eventMap, kStatusKeys);
  if (!status.isEmpty()) return status.toUpper();
  switch (event.kind) {
    case OrderServiceRuntimeEventKind::orderUpdate: return QStringLiteral("LIVE_ORDER_UPDATE");
    case OrderServiceRuntimeEventKind::orderRemoved: return QStringLiteral("LIVE_REMOVED");
    case OrderServiceRuntimeEventKind::orderSnapshot: return QStringLiteral("LIVE_SNAPSHOT");
    case OrderServiceRuntimeEventKind::tradeUpdate: return QStringLiteral("LIVE_TRADE_UPDATE");
    case OrderServiceRuntimeEventKind::positionUpdate: return QStringLiteral("LIVE_POSITION_UPDATE");
    case OrderServiceRuntimeEventKind::rawUserWs: break;
  }
  return QStringLiteral("LIVE_EVENT");
}

// ---- Finding the mounts ------------------------------------------------------------

bool BlueprintLiveRuntimeOrderEventRouter::isKnown(const QString& mountId) const {
  for (const Mount& mount : host_.mounts()) {
    if (mount.id == mountId) return true;
  }
  return false;
}

BlueprintLiveRuntimeOrderEventRouter::Candidates BlueprintLiveRuntimeOrderEventRouter::candidates(
    const Value& eventMap, const std::vector<Mount>& mounts) const {
  Candidates found;
  found.explicitId = Search::findFirstText(eventMap, kMountIdKeys);
  if (!found.explicitId.isEmpty()) {
    for (const Mount& mount : mounts) found.explicitKnown = found.explicitKnown || mount.id == found.explicitId;
    return found;
  }
  found.tag = clientOrderIdTag(Search::findFirstText(eventMap, kClientOrderIdKeys));
  if (found.tag.isEmpty()) return found;
  for (const Mount& mount : mounts) {
    // Generated tags are the mount tail, at most its last 8 letters and digits.
    if (BlueprintLiveRuntimeGateway::mountTail(mount.id).endsWith(found.tag)) found.tagMatches << mount.id;
  }
  return found;
}

std::vector<QString> BlueprintLiveRuntimeOrderEventRouter::positionMountIds(const OrderServiceRuntimeEvent& event,
                                                                            const Value& eventMap) const {
  const std::vector<Mount> mounts = host_.mounts();
  const Candidates found = candidates(eventMap, mounts);
  if (!found.explicitId.isEmpty()) {
    if (found.explicitKnown) return {found.explicitId};
    dropLine(QStringLiteral("position event names the unknown mount ") + found.explicitId);
    return {};
  }
  if (found.tagMatches.size() == 1) return {found.tagMatches.first()};
  if (found.tagMatches.size() > 1) {
    // Positions have no order row to decide between them.
    dropLine(QStringLiteral("position event tag %1 fits %2 mounts").arg(found.tag).arg(found.tagMatches.size()));
    return {};
  }
  const QString accountKey = event.accountKey.trimmed();
  const QString symbol = symbolForm(Search::findFirstText(eventMap, kSymbolKeys));
  if (accountKey.isEmpty() || symbol.isEmpty()) return {};
  const QString market = name(event.marketType);
  std::vector<QString> ids;
  for (const Mount& mount : mounts) {
    if (!mount.runningLive || mount.marketType.trimmed() != market || symbolForm(mount.symbol) != symbol) continue;
    if (!AccountKeyUtils::keysReferToSameAccount(mount.accountKey.trimmed(), accountKey, mount.accountPlatform,
                                                 event.platform)) {
      continue;
    }
    ids.push_back(mount.id);
  }
  return ids;
}

// ---- Routing -----------------------------------------------------------------------

void BlueprintLiveRuntimeOrderEventRouter::handle(const OrderServiceRuntimeEvent& event) {
  const Value map = eventMap(event);
  if (event.kind == OrderServiceRuntimeEventKind::positionUpdate) {
    for (const QString& mountId : positionMountIds(event, map)) {
      Value routed = map.shallowCopy();
      routed.insert(kMountIdKey, mountId);
      push(mountId, routed, keys::eventQueuePositionUpdate);
      services_->appendMountLog(mountId, QStringLiteral("position_event"), routed);
    }
    return;
  }
  const Candidates found = candidates(map, host_.mounts());
  if (!found.explicitId.isEmpty()) {
    if (found.explicitKnown) {
      deliverOrderEvent(event, found.explicitId, map.shallowCopy());
    } else {
      dropLine(QStringLiteral("order event names the unknown mount ") + found.explicitId);
    }
    return;
  }
  // The order row decides over the client id's tag, so with a database
  // every tagged event waits for it.
  if (database_->hasDatabase()) {
    spawn(routeThroughDatabase(event, map, found.tagMatches));
  } else if (found.tagMatches.size() == 1) {
    deliverOrderEvent(event, found.tagMatches.first(), map.shallowCopy());
  } else if (found.tagMatches.size() > 1) {
    dropAmbiguous(found.tag, found.tagMatches.size());
  }
}

QCoro::Task<void> BlueprintLiveRuntimeOrderEventRouter::routeThroughDatabase(OrderServiceRuntimeEvent event,
                                                                            Value eventMap, QStringList tagMatches) {
  const LifetimeGuard guard = lifetime_.guard();
  try {
    BlueprintLiveOrderLookup lookup;
    lookup.clientOrderId = Search::findFirstText(eventMap, kClientOrderIdKeys);
    lookup.exchangeOrderId = Search::findFirstText(eventMap, kExchangeOrderIdKeys);
    lookup.requestId = Search::findFirstText(eventMap, kRequestIdKeys);
    lookup.platform = event.platform;
    lookup.accountKey = event.accountKey;
    std::optional<Value> identity;
    if (!lookup.clientOrderId.isEmpty() || !lookup.exchangeOrderId.isEmpty() || !lookup.requestId.isEmpty()) {
      identity = co_await database_->findLiveOrderIdentity(lookup);
      if (!guard) co_return;
    }
    const QString rowMount = identity ? runtime::valueText(identity->value(kMountIdKey)).trimmed() : QString();
    QString mountId = rowMount;
    if (mountId.isEmpty()) {
      if (tagMatches.size() > 1) {
        dropAmbiguous(clientOrderIdTag(lookup.clientOrderId), tagMatches.size());
      }
      if (tagMatches.size() != 1) co_return;
      mountId = tagMatches.first();
    }
    // The mount may have gone while the row was read.
    if (!isKnown(mountId)) {
      dropLine((rowMount.isEmpty() ? QStringLiteral("order event tag names the unknown mount ")
                                   : QStringLiteral("order row names the unknown mount ")) +
               mountId);
      co_return;
    }
    Value routed = eventMap.shallowCopy();
    const QString rowClientOrderId =
        identity ? runtime::valueText(identity->value(kClientOrderIdKey)).trimmed() : QString();
    if (lookup.clientOrderId.isEmpty() && !rowClientOrderId.isEmpty()) routed.insert(kClientOrderIdKey, rowClientOrderId);
    deliverOrderEvent(event, mountId, std::move(routed));
  } catch (...) {
    debugPrint(QStringLiteral("数据库反查蓝图订单归因失败: ") + describeException(std::current_exception()));
  }
}

void BlueprintLiveRuntimeOrderEventRouter::deliverOrderEvent(const OrderServiceRuntimeEvent& event,
                                                             const QString& mountId, Value routed) {
  routed.insert(kMountIdKey, mountId);
  push(mountId, routed, keys::eventQueueOrderUpdate);
  services_->appendMountLog(mountId, QStringLiteral("order_event"), routed);
  const BlueprintLiveOrderWrite record = orderRecord(event, mountId, routed);
  // The table is keyed by the client order id.
  if (!record.clientOrderId.isEmpty()) spawn(persist(record));
  if (host_.orderEventRouted) host_.orderEventRouted(mountId, event.kind, record);
}

BlueprintLiveOrderWrite BlueprintLiveRuntimeOrderEventRouter::orderRecord(const OrderServiceRuntimeEvent& event,
                                                                          const QString& mountId,
                                                                          const Value& routed) {
  BlueprintLiveOrderWrite write;
  write.clientOrderId = Search::findFirstText(routed, kClientOrderIdKeys);
  write.accountKey = event.accountKey;
  write.exchangeOrderId = Search::findFirstText(routed, kExchangeOrderIdKeys);
  write.marketType = name(event.marketType);
  write.mountId = mountId;
  write.platform = event.platform;
  write.rawJson = json::writeText(BlueprintMountLog::jsonSafeValue(routed));
  write.timeMs = event.eventTimeMs;
  // A raw exchange message's one-letter keys mean other things than the
  // neutral rows' ("s" is Binance's symbol, not a side): its record names the
  // order only, and the neutral events of the same push fill the rest.
  if (event.kind == OrderServiceRuntimeEventKind::rawUserWs) return write;
  write.price = Search::findFirstDouble(routed, kPriceKeys);
  write.quantity = Search::findFirstDouble(routed, kQuantityKeys);
  write.orderType = Search::findFirstText(routed, kOrderTypeKeys);
  write.side = Search::findFirstText(routed, kSideKeys);
  write.status = runtimeOrderStatus(event, routed);
  // The gateway's symbol form, as the strategy's own submission stored it.
  write.symbol = symbolForm(Search::findFirstText(routed, kSymbolKeys));
  return write;
}

QCoro::Task<void> BlueprintLiveRuntimeOrderEventRouter::persist(BlueprintLiveOrderWrite record) {
  if (!database_->hasDatabase()) co_return;
  try {
    co_await database_->upsertLiveOrder(std::move(record));
  } catch (...) {
    debugPrint(QStringLiteral("写入蓝图订单事件失败: ") + describeException(std::current_exception()));
  }
}

// ---- Queues ------------------------------------------------------------------------

void BlueprintLiveRuntimeOrderEventRouter::push(const QString& mountId, const Value& event, const QString& queueKey) {
  // Only known mounts get here; a mount that never ran gets its first state.
  Value& state = states_[mountId];
  if (!state.isMap()) state = Value::map();
  appendToQueue(state, queueKey, event);
  if (stepping_.contains(mountId)) {
    std::vector<Held>& held = held_[mountId];
    held.push_back({queueKey, event});
    if (static_cast<qsizetype>(held.size()) > 2 * runtime::kEventQueueCap) held.erase(held.begin());
  }
}

void BlueprintLiveRuntimeOrderEventRouter::stepStarted(const QString& mountId) {
  stepping_.insert(mountId);
  held_.remove(mountId);
}

void BlueprintLiveRuntimeOrderEventRouter::stepStored(const QString& mountId, Value& state) {
  stepping_.remove(mountId);
  const std::vector<Held> held = held_.take(mountId);
  for (const Held& item : held) appendToQueue(state, item.queueKey, item.event);
}

void BlueprintLiveRuntimeOrderEventRouter::stepDropped(const QString& mountId) {
  stepping_.remove(mountId);
  held_.remove(mountId);
}

}  // namespace kw
