#pragma once

#include "common/models/order_models.h"
#include "foundation/observable.h"
#include "foundation/value.h"
#include "services/platform/user_stream_order_port.h"
#include "services/transport/web_socket_frame.h"
#include "services/transport/web_socket_service.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kw {

class TradePlatformService;

// What the user-data sessions reach outside themselves: the accounts, the
// settings, the exchange services, the sockets, the order lists and the
// alert. The application's form looks each service up at the call; tests
// hand in their own.
class AccountUserSessionPorts {
 public:
  virtual ~AccountUserSessionPorts() = default;

  // A copy of the current account map, or none.
  virtual std::optional<Value> currentAccount() = 0;
  // The current account map with its credentials loaded, or none.
  virtual QCoro::Task<std::optional<Value>> loadCurrentCredentials() = 0;
  // The verification time and message, in the stored row and the cache.
  virtual QCoro::Task<void> storeVerifyInfo(QString checkedAt, QString message, QString name, QString platform) = 0;
  // The account list whose maps carry the balances and the floating profit.
  virtual ObservableList<Value>& accountList() = 0;

  // Null without the settings service.
  virtual ObservableValue<QString>* marketMode() = 0;
  virtual ObservableList<QString>* spotChartSymbols() = 0;

  // The exchange's service; throws for a platform that has none.
  virtual TradePlatformService& exchange(const QString& platform) = 0;

  virtual QCoro::Task<void> connect(QString key, QString url, WebSocketConnectOptions options) = 0;
  virtual std::shared_ptr<WebSocketFrameStream> stream(const QString& key) = 0;
  virtual void send(const QString& key, Value message) = 0;
  virtual QCoro::Task<void> close(QString key) = 0;

  // Completes when the refresh has run; never fails.
  virtual QCoro::Task<void> refreshOrders(OrderAccount account, bool isFutures, RefreshOptions options) = 0;
  virtual QCoro::Task<std::optional<QString>> warmupOrderWs(OrderAccount account, OrderMarketType marketType) = 0;
  virtual void ingestUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures,
                                 const QString& platform) = 0;
  virtual std::vector<Value> spotOpenOrders() = 0;

  // A warning on the current window, after the next frame.
  virtual void showStartupWarning(QString message, QString title) = 0;
};

// Closes a socket; a failure is ignored. Holds the ports, so it may
// outlive the service that started it.
QCoro::Task<void> closeUserSessionSocket(std::shared_ptr<AccountUserSessionPorts> ports, QString key);

// The application's ports: each call reaches the registered service.
std::shared_ptr<AccountUserSessionPorts> makeRegistryAccountUserSessionPorts();

}  // namespace kw
