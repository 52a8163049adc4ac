#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"
#include "services/transport/web_socket_frame.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kw {

// What a refresh request asks for besides its market.
struct RefreshOptions {
  bool skipOpenOrders = false;       // futures: the current rows stand in
  bool skipPositions = false;        // futures: the current rows stand in
  bool allowEmptyOpenOrders = false;
  bool allowEmptyPositions = false;  // futures only
  bool includeHistory = true;
  bool bypassGlobalLimiter = false;  // runs outside the limit of three
  bool operator==(const RefreshOptions&) const = default;
};

// What the account streams hand the order service: refreshes, the order
// connection's warm-up, the private frames and the spot open orders. The
// order service implements it; start-up installs how the streams find it,
// so the streams never name the order service.
class UserStreamOrderPort {
 public:
  virtual ~UserStreamOrderPort() = default;

  // Completes when the refresh has run.
  virtual QCoro::Task<void> refreshOrdersForAccount(OrderAccount account, bool isFutures,
                                                    RefreshOptions options = {}) = 0;
  // The key of the order connection the market's adapter opened, or none.
  virtual QCoro::Task<std::optional<QString>> warmupOrderWs(OrderAccount account, OrderMarketType marketType) = 0;
  virtual void ingestUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures,
                                 const QString& platform) = 0;
  // A copy of the spot open-order rows.
  virtual std::vector<Value> spotOpenOrderRows() = 0;

  // The lookup asked at every call, so a port a reset removed is never held.
  static void install(std::function<UserStreamOrderPort*()> lookup);
  // The port the installed lookup finds now; null without one.
  static UserStreamOrderPort* installed();
};

}  // namespace kw
