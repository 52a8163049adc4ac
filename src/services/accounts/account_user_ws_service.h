#pragma once

#include "foundation/completion.h"
#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "foundation/shared_run.h"
#include "services/accounts/account_user_ws_session.h"
#include "services/platform/account_user_ws_session_ports.h"
#include "services/transport/web_socket_frame.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

class TradePlatformService;

// Keeps one private user-data session for the current account: its user
// socket and listen-key keep-alive, the session's reconnection with
// back-off, the pollings that stand in where no socket is, the early order
// socket and, on OKX, the business socket. Pushed frames update the account
// list's balances and profit and reach the order service. Everything runs
// on the UI loop and on the injected scheduler and clock.
class AccountUserWsService : public Service {
 public:
  // The application's form: every port reaches the registered service.
  AccountUserWsService();
  explicit AccountUserWsService(std::shared_ptr<AccountUserSessionPorts> ports);
  ~AccountUserWsService() override;

  static AccountUserWsService& to() { return find<AccountUserWsService>(); }

  // Installs the watches on the account list, the market mode and the spot
  // chart symbols (once), then syncs.
  virtual QCoro::Task<AccountUserWsService*> init();
  // Starts the account sync without waiting for it.
  void syncNow();
  // The same, completing when the sync has.
  QCoro::Task<void> syncNowAsync();
  // Connects every session again for the current market mode; a call while
  // a run is in progress shares it.
  virtual QCoro::Task<void> reconnectAllSessionsByMarketMode();
  void onClose() override;

  // The live session of an account key, or null.
  const AccountUserSession* session(const QString& accountKey) const;
  std::vector<QString> sessionKeys() const;

  // Reconnect delay after `attempts` scheduled reconnects: 2 s per attempt,
  // 2 to 30 s.
  static qint64 reconnectDelayMs(int attempts);
  static constexpr qint64 kKeepAliveMs = 1'800'000;
  static constexpr qint64 kSnapshotSpacingMs = 8'000;
  static constexpr qint64 kBitgetBalanceSpacingMs = 3'000;
  static constexpr qint64 kOpenOrderFastSyncWindowMs = 800;
  static constexpr qint64 kBalanceFastSyncWindowMs = 1'500;

 private:
  using SessionPtr = std::shared_ptr<AccountUserSession>;
  using ErrorHandler = std::function<QCoro::Task<void>(std::exception_ptr)>;

  // --- Sessions (account_user_ws_service.cpp).
  QCoro::Task<void> syncAccountsAsync();
  QCoro::Task<void> startForAccount(Value account, QString key);
  void disposeSession(const QString& key);
  void showStartupAccountErrorOnce(const QString& key, const QString& message, const QString& title);
  bool marketFlag() const;
  // Whether the session is still the one stored under its key.
  bool isCurrent(const SessionPtr& session, quint64 generation) const;
  SessionPtr sessionPtr(const QString& key) const;

  // --- Connecting (account_user_ws_service_connect.cpp).
  QCoro::Task<void> connectSession(SessionPtr session);
  QCoro::Task<void> connectSessionSteps(SessionPtr session, TradePlatformService* service, bool flag);
  QCoro::Task<void> connectOkxBusinessWs(bool flag, TradePlatformService* service, SessionPtr session);
  QCoro::Task<void> installReconnectHook(bool flag, TradePlatformService* service, SessionPtr session, QString url,
                                         QString key);
  QCoro::Task<void> installOkxBusinessReconnectHook(bool flag, TradePlatformService* service, SessionPtr session,
                                                    QString key);
  QCoro::Task<void> runReconnectHook(bool flag, TradePlatformService* service, SessionPtr session, QString key);
  void startKeepAlive(const SessionPtr& session, TradePlatformService* service, bool flag);
  QCoro::Task<void> keepAliveOnce(SessionPtr session, TradePlatformService* service, bool flag);
  void scheduleReconnect(const SessionPtr& session);
  void startOrderPolling(const SessionPtr& session, bool flag);
  void startBalancePolling(const SessionPtr& session, TradePlatformService* service, bool flag);
  void scheduleOrderSnapshotRefresh(bool includeHistory, bool flag, const SessionPtr& session, bool force = false,
                                    bool skipPositions = false);
  QCoro::Task<void> refreshBalanceTextOnce(SessionPtr session, TradePlatformService* service, bool flag);
  QCoro::Task<void> warmupOrderWsForSession(SessionPtr session, bool flag);
  QCoro::Task<void> runSessionStartupTask(QCoro::Task<void> task, ErrorHandler onError = {});
  QCoro::Task<void> syncHtxSpotSymbolSubscriptions();
  QCoro::Task<void> syncHtxSpotTradeClearingForSession(bool flag, SessionPtr session);
  QCoro::Task<void> reconnectAllSessionsByMarketModeInternal();
  // A callback that runs the action only while the session is the one
  // stored under its key and the service lives.
  std::function<void()> whileCurrent(const SessionPtr& session, std::function<void(const SessionPtr&)> action);
  // Closes a socket opened for a session that went away meanwhile, unless
  // the session now under that account uses it.
  void closeLateSocket(const SessionPtr& session, const QString& key);

  // --- Frames and fast syncs (account_user_ws_service_events.cpp).
  void bindUserWsStream(bool flag, TradePlatformService* service, const SessionPtr& session, const QString& key);
  void handleUserWsFrame(bool flag, TradePlatformService* service, const SessionPtr& session, const QString& key,
                         const WebSocketFrame& frame);
  // Starts the action unless one runs or the last start is inside the window.
  void runFastSync(const SessionPtr& session, AccountUserSession::FastSync AccountUserSession::*mark, qint64 windowMs,
                   std::function<QCoro::Task<void>()> action);
  QCoro::Task<void> fastSyncRun(SessionPtr session,
                                AccountUserSession::FastSync AccountUserSession::*mark,
                                std::function<QCoro::Task<void>()> action);
  QCoro::Task<void> okxSpotBalanceSync(SessionPtr session, TradePlatformService* service, QString key);
  QCoro::Task<void> spotOpenOrderFastRefresh(SessionPtr session);

  std::shared_ptr<AccountUserSessionPorts> ports_;
  // In start order: the sync disposes in this order.
  std::vector<std::pair<QString, SessionPtr>> sessions_;
  quint64 nextGeneration_ = 1;
  bool watchesInstalled_ = false;
  Lifetime watches_;
  // The market-mode run in progress; later callers wait for it.
  SharedRun reconnectAll_;
  QSet<QString> startupErrorShownKeys_;
  QSet<QString> credentialFailedKeys_;
  // Current accounts whose exchange offers no user stream, said once.
  QSet<QString> noStreamKeys_;
  // Ends with the service; every run checks its guard after an await.
  Lifetime lifetime_;
};

}  // namespace kw
