/*
 * Gives a user-data session what it needs from the rest of the application: account data,
 * settings, sockets, order refreshes and alerts. The adapter has no state of its own and forwards
 * calls to services from the registry or, for orders, to the installed UserStreamOrderPort. Calls
 * that return a task finish when the service's work has finished, while send and the startup
 * warning only start theirs. The class is local to this unit, so the factory at the end is the way
 * to get one, and callers see just the interface.
 */
#include "services/platform/account_user_ws_session_ports.h"

#include "services/accounts/api_account_service.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/user_stream_order_port.h"
#include "services/database/database_service.h"
#include "services/settings/config_service.h"
#include "services/transport/web_socket_service.h"
#include "common/utils/app_alert_dialog.h"
#include "common/values/app_constants.h"
#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"

namespace kw {
namespace {

// Each call finds the registered service, so a service removed by a reset
// is never held; a missing one makes the call a no-op or an empty answer.
class RegistryAccountUserSessionPorts final : public AccountUserSessionPorts {
 public:
  std::optional<Value> currentAccount() override {
    ApiAccountService* accounts = tryFind<ApiAccountService>();
    return accounts ? accounts->currentLoggedInAccount() : std::nullopt;
  }
  QCoro::Task<std::optional<Value>> loadCurrentCredentials() override {
    ApiAccountService* accounts = tryFind<ApiAccountService>();
    if (!accounts) co_return std::nullopt;
    auto load = accounts->ensureCurrentLoggedInCredentialsLoaded();
    co_return co_await std::move(load);
  }
  QCoro::Task<void> storeVerifyInfo(QString checkedAt, QString message, QString name, QString platform) override {
    // Without a database service the write is skipped, yet the cache below is still updated. If
    // the write fails, its error leaves through the co_await and the cache keeps its old verdict.
    if (DatabaseService* database = tryFind<DatabaseService>()) {
      ApiAccountService* accounts = tryFind<ApiAccountService>();
      const QString stored = accounts ? accounts->storedPlatformText(name, platform) : platform;
      auto update = database->updateApiAccountVerifyInfo(checkedAt, message, name, stored, std::nullopt);
      co_await std::move(update);
    }
    // Looked up again because the service found above may be gone after the wait. The cache holds
    // canonical platform names, so it is given `platform` and not the stored text.
    if (ApiAccountService* accounts = tryFind<ApiAccountService>()) {
      accounts->updateAccountVerifyInfoInCache(checkedAt, message, name, platform);
    }
  }
  ObservableList<Value>& accountList() override { return AppConstants::apiAccount(); }
  ObservableValue<QString>* marketMode() override {
    ConfigService* config = tryFind<ConfigService>();
    // The pointer leads into the settings service, so it is valid only as long as that service
    // lives.
    return config ? &config->marketMode() : nullptr;
  }
  ObservableList<QString>* spotChartSymbols() override {
    ConfigService* config = tryFind<ConfigService>();
    return config ? &config->chartSymbols() : nullptr;
  }
  TradePlatformService& exchange(const QString& platform) override { return TradePlatformRouter::getService(platform); }
  QCoro::Task<void> connect(QString key, QString url, WebSocketConnectOptions options) override {
    // Uses find where stream, send and close use tryFind, so their quiet fallback does not apply
    // to opening a socket.
    auto open = find<WebSocketService>().connect(key, url, std::move(options));
    co_await std::move(open);
  }
  std::shared_ptr<WebSocketFrameStream> stream(const QString& key) override {
    WebSocketService* sockets = tryFind<WebSocketService>();
    return sockets ? sockets->stream(key) : nullptr;
  }
  void send(const QString& key, Value message) override {
    // Started and not awaited: the caller goes on at once and gets no result or error back.
    if (WebSocketService* sockets = tryFind<WebSocketService>()) spawn(sockets->send(key, std::move(message)));
  }
  QCoro::Task<void> close(QString key) override {
    WebSocketService* sockets = tryFind<WebSocketService>();
    if (!sockets) co_return;
    auto close = sockets->close(key);
    co_await std::move(close);
  }
  QCoro::Task<void> refreshOrders(OrderAccount account, bool isFutures, RefreshOptions options) override {
    UserStreamOrderPort* orders = UserStreamOrderPort::installed();
    if (!orders) co_return;
    auto refresh = orders->refreshOrdersForAccount(std::move(account), isFutures, options);
    co_await std::move(refresh);
  }
  QCoro::Task<std::optional<QString>> warmupOrderWs(OrderAccount account, OrderMarketType marketType) override {
    UserStreamOrderPort* orders = UserStreamOrderPort::installed();
    // The answer is also none without an order port, so a caller cannot tell that case from a
    // warmup that yielded no key.
    if (!orders) co_return std::nullopt;
    auto warmup = orders->warmupOrderWs(std::move(account), marketType);
    co_return co_await std::move(warmup);
  }
  void ingestUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures,
                         const QString& platform) override {
    if (UserStreamOrderPort* orders = UserStreamOrderPort::installed()) orders->ingestUserWsEvent(accountKey, frame, isFutures, platform);
  }
  std::vector<Value> spotOpenOrders() override {
    UserStreamOrderPort* orders = UserStreamOrderPort::installed();
    return orders ? orders->spotOpenOrderRows() : std::vector<Value>{};
  }
  void showStartupWarning(QString message, QString title) override {
    // After the current step, so the window that is being drawn is the one
    // the alert lands on.
    scheduler().post([message, title] {
      // The window is looked up when the posted step runs, not when the warning was asked for;
      // with no window by then, the warning is dropped.
      QObject* context = ServiceRegistry::instance().navigatorContext();
      if (!context) return;
      AppAlertOptions options;
      options.title = title;
      spawn(AppAlertDialog::show(context, message, AppAlertType::warning, options));
    });
  }
};

}  // namespace

std::shared_ptr<AccountUserSessionPorts> makeRegistryAccountUserSessionPorts() {
  // Each call makes a new object, and since none holds state, they are interchangeable.
  return std::make_shared<RegistryAccountUserSessionPorts>();
}

}  // namespace kw
