#pragma once
// Routes the order service's runtime events to the trade mounts they
// concern: into the mount's event queues, its log and, for orders, the
// strategy order table. Identifiers come from exchange payloads, so an
// event reaches only a mount the manager knows; a doubtful one is dropped
// with a line.
#include "blueprint_app/services/gateway/blueprint_live_runtime_gateway_services.h"
#include "blueprint_app/services/gateway/blueprint_live_runtime_order_event_services.h"
#include "foundation/observable.h"
#include "foundation/value.h"
#include "services/order/order_service_runtime_event.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

class BlueprintLiveRuntimeOrderEventRouter {
 public:
  // One mount as the routing sees it.
  struct Mount {
    QString id;
    // Live, with a timer and a state: the only mounts position events reach
    // by account and symbol.
    bool runningLive = false;
    QString accountKey;
    QString accountPlatform;
    QString marketType;  // "spot" or "futures"
    QString symbol;
  };
  struct Host {
    // Every mount that exists: the store's list in its order, then running
    // mounts the list lacks.
    std::function<std::vector<Mount>()> mounts;
    // Called once per order event routed to a mount, after its queue and log,
    // with the values recorded for the order.
    std::function<void(const QString& mountId, OrderServiceRuntimeEventKind kind, const BlueprintLiveOrderWrite& order)>
        orderEventRouted;
  };

  // Payload key sets, compared trimmed and lower-cased.
  static const QSet<QString> kMountIdKeys;
  static const QSet<QString> kClientOrderIdKeys;
  static const QSet<QString> kExchangeOrderIdKeys;
  static const QSet<QString> kRequestIdKeys;
  static const QSet<QString> kSymbolKeys;
  static const QSet<QString> kSideKeys;
  static const QSet<QString> kOrderTypeKeys;
  static const QSet<QString> kQuantityKeys;
  static const QSet<QString> kPriceKeys;
  static const QSet<QString> kStatusKeys;

  // `states` is the manager's runtime states by mount id.
  BlueprintLiveRuntimeOrderEventRouter(QHash<QString, Value>& states, Host host,
                                       std::shared_ptr<const BlueprintLiveRuntimeGatewayServices> database,
                                       std::shared_ptr<const BlueprintLiveRuntimeOrderEventServices> services);
  ~BlueprintLiveRuntimeOrderEventRouter();
  BlueprintLiveRuntimeOrderEventRouter(const BlueprintLiveRuntimeOrderEventRouter&) = delete;
  BlueprintLiveRuntimeOrderEventRouter& operator=(const BlueprintLiveRuntimeOrderEventRouter&) = delete;

  // Subscribes once; false while no order service is registered.
  bool bind();
  bool isBound() const { return bound_; }
  // Ends the subscription and drops routes still waiting for the database.
  void close();

  void handle(const OrderServiceRuntimeEvent& event);

  // A step works on a copy of its state and stores its own next state;
  // events queued meanwhile are queued again into that next state.
  void stepStarted(const QString& mountId);
  void stepStored(const QString& mountId, Value& state);
  // A step dropped unapplied: the kept state already holds those events.
  void stepDropped(const QString& mountId);

  // ---- Pieces, public for their tests -------------------------------------------
  // The payload (a map) with the event's kind, time, account, platform and
  // market set over it.
  static Value eventMap(const OrderServiceRuntimeEvent& event);
  // The mount tail of a strategy client order id ("zqb_<tail>_…", legacy
  // "jv_<tail>_…"), lower-cased; "" for any other id.
  static QString clientOrderIdTag(const QString& clientOrderId);
  static QString runtimeOrderStatus(const OrderServiceRuntimeEvent& event, const Value& eventMap);
  // What the strategy order table receives for a routed order event.
  static BlueprintLiveOrderWrite orderRecord(const OrderServiceRuntimeEvent& event, const QString& mountId,
                                             const Value& routed);

 private:
  struct Candidates {
    QString explicitId;     // named by the payload
    bool explicitKnown = false;
    QString tag;            // of the payload's strategy client order id
    QStringList tagMatches; // known mounts whose id ends with the tag
  };

  Candidates candidates(const Value& eventMap, const std::vector<Mount>& mounts) const;
  std::vector<QString> positionMountIds(const OrderServiceRuntimeEvent& event, const Value& eventMap) const;
  QCoro::Task<void> routeThroughDatabase(OrderServiceRuntimeEvent event, Value eventMap, QStringList tagMatches);
  void deliverOrderEvent(const OrderServiceRuntimeEvent& event, const QString& mountId, Value routed);
  QCoro::Task<void> persist(BlueprintLiveOrderWrite record);
  void push(const QString& mountId, const Value& event, const QString& queueKey);
  bool isKnown(const QString& mountId) const;

  QHash<QString, Value>& states_;
  Host host_;
  std::shared_ptr<const BlueprintLiveRuntimeGatewayServices> database_;
  std::shared_ptr<const BlueprintLiveRuntimeOrderEventServices> services_;
  bool bound_ = false;
  Lifetime subscription_;
  // Events queued while a mount's step runs, by queue key, to carry into
  // the state the step stores.
  struct Held {
    QString queueKey;
    Value event;
  };
  QHash<QString, std::vector<Held>> held_;
  QSet<QString> stepping_;
  Lifetime lifetime_;
};

}  // namespace kw
