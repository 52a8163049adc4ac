/*
 * Keeps the stored sessions in step with the current account. The watches installed by init lead
 * to an account sync, a reconnect or an HTX subscription update; the sync disposes sessions of
 * other accounts and then starts the current one if it has none. A start loads credentials, checks
 * that the exchange offers a stream, stores the session, spawns its side tasks and awaits the
 * connection. Three key sets remember earlier failures and notices so that repeated syncs do not
 * repeat them. Work that crosses an await relies on the lifetime guard to learn that the service
 * has ended.
 */
#include "services/accounts/account_user_ws_service.h"

#include "common/i18n/translation.h"
#include "common/utils/account_key_utils.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/accounts/account_balance_lists.h"
#include "services/platform/user_socket_extensions.h"
#include "services/platform/trade_platform_service.h"

#include <QDateTime>

namespace kw {
namespace {

// Returns revealed plain text even for a secret value. Values that are neither secret nor string,
// such as numbers, go through debugString, and null becomes empty.
QString trimmedText(const Value& account, const QString& key) {
  const Value v = account.value(key);
  if (v.isSecret() || v.isString()) return v.revealSecret().trimmed();
  return v.isNull() ? QString() : v.debugString().trimmed();
}

SecretText trimmedSecret(const Value& account, const QString& key) { return SecretText(trimmedText(account, key)); }

}  // namespace

AccountUserWsService::AccountUserWsService() : AccountUserWsService(makeRegistryAccountUserSessionPorts()) {}

AccountUserWsService::AccountUserWsService(std::shared_ptr<AccountUserSessionPorts> ports)
    : ports_(std::move(ports)) {}

// Inside a destructor this call runs this class's onClose, not an override in a subclass.
AccountUserWsService::~AccountUserWsService() { onClose(); }

QCoro::Task<AccountUserWsService*> AccountUserWsService::init() {
  // A second init only syncs again. onClose resets the flag together with releasing the watches.
  if (!watchesInstalled_) {
    watchesInstalled_ = true;
    // Balance writes of this service notify the account list too; the sync
    // then finds nothing to change.
    ports_->accountList().changes([this](const std::vector<Value>&) { syncNow(); }, watches_);
    // The mode and symbol ports may be null; their watch is then left out and the rest still
    // works.
    if (ObservableValue<QString>* mode = ports_->marketMode()) {
      mode->changes([this](const QString&) { spawn(reconnectAllSessionsByMarketMode()); }, watches_);
    }
    if (ObservableList<QString>* symbols = ports_->spotChartSymbols()) {
      symbols->changes([this](const std::vector<QString>&) { spawn(syncHtxSpotSymbolSubscriptions()); }, watches_);
    }
  }
  // The sync is spawned, so init completes without waiting for a connection.
  syncNow();
  co_return this;
}

void AccountUserWsService::syncNow() { spawn(syncNowAsync()); }

QCoro::Task<void> AccountUserWsService::syncNowAsync() {
  auto sync = syncAccountsAsync();
  co_await std::move(sync);
}

bool AccountUserWsService::marketFlag() const {
  const ObservableValue<QString>* mode = ports_->marketMode();
  // The comparison is exact and case-sensitive; any other mode, or no mode port, means spot.
  return mode && mode->current() == QLatin1String("Futures");
}

AccountUserWsService::SessionPtr AccountUserWsService::sessionPtr(const QString& key) const {
  for (const auto& [k, s] : sessions_) {
    if (k == key) return s;
  }
  return nullptr;
}

const AccountUserSession* AccountUserWsService::session(const QString& accountKey) const {
  // The pointer carries no ownership: once the session is disposed it may dangle, so it should not
  // be kept.
  return sessionPtr(accountKey).get();
}

std::vector<QString> AccountUserWsService::sessionKeys() const {
  std::vector<QString> keys;
  for (const auto& entry : sessions_) keys.push_back(entry.first);
  return keys;
}

bool AccountUserWsService::isCurrent(const SessionPtr& session, quint64 generation) const {
  const SessionPtr stored = sessionPtr(session->accountKey);
  // The key alone is not enough. If an account's session with generation 1 is disposed and a new
  // one starts as 2, work still holding 1 finds the key but not its number, and learns that it is
  // outdated.
  return stored && stored->generation == generation;
}

QCoro::Task<void> AccountUserWsService::syncAccountsAsync() {
  const LifetimeGuard guard = lifetime_.guard();
  // Holds at most the current account's key. With no current account it stays empty, and every
  // stored session is stale.
  QSet<QString> wanted;
  const std::optional<Value> account = ports_->currentAccount();
  std::optional<QString> startKey;
  if (account) {
    const QString key = AccountKeyUtils::legacy(*account);
    wanted.insert(key);
    // An earlier credential failure blocks further starts until the account map shows an API key;
    // this line lifts the block.
    if (!trimmedText(*account, QStringLiteral("apiKey")).isEmpty()) credentialFailedKeys_.remove(key);
    if (!sessionPtr(key) && !credentialFailedKeys_.contains(key)) startKey = key;
  }
  // Stale sessions go before anything can fail, so an account that cannot
  // start never keeps the previous account's sockets open.
  std::vector<QString> stale;
  // Keys are collected first because disposeSession erases from sessions_, which must not happen
  // while it is being iterated.
  for (const auto& entry : sessions_) {
    if (!wanted.contains(entry.first)) stale.push_back(entry.first);
  }
  for (const QString& key : stale) {
    disposeSession(key);
    startupErrorShownKeys_.remove(key);
    credentialFailedKeys_.remove(key);
  }
  // Accounts that left are said again when they come back.
  noStreamKeys_.intersect(wanted);
  if (!startKey) co_return;
  try {
    auto start = startForAccount(*account, *startKey);
    co_await std::move(start);
  } catch (...) {
    // The service ended during the await, so the failure no longer concerns anyone.
    if (!guard) co_return;
    debugPrint(QStringLiteral("[AccountUserWs][sync] account=") + *startKey +
               QStringLiteral(" start failed: ") + describeException(std::current_exception()));
  }
}

// Account and key are taken by value so that the coroutine holds its own copies across the awaits.
QCoro::Task<void> AccountUserWsService::startForAccount(Value account, QString key) {
  const LifetimeGuard guard = lifetime_.guard();
  auto load = ports_->loadCurrentCredentials();
  std::optional<Value> loaded = co_await std::move(load);
  if (!guard) co_return;
  // The account may have changed or started meanwhile.
  if (sessionPtr(key)) co_return;
  // Freshly loaded credentials take precedence; the account map passed in serves when none were
  // loaded.
  const Value source = loaded ? *loaded : account;
  const QString platform = trimmedText(source, QStringLiteral("platform"));
  const QString name = trimmedText(source, QStringLiteral("name"));
  const SecretText apiKey = trimmedSecret(source, QStringLiteral("apiKey"));

  if (platform.isEmpty() || apiKey.isEmpty()) {
    // Recorded before the await below, so a sync arriving meanwhile does not start the same
    // account again.
    credentialFailedKeys_.insert(key);
    if (platform.isEmpty() || name.isEmpty()) co_return;
    const QString now = QDateTime::fromMSecsSinceEpoch(clock().nowMs()).toString(Qt::ISODateWithMs);
    const QString message = tr(QStringLiteral("current_logged_in_account_missing_valid_api_credentials"));
    auto store = ports_->storeVerifyInfo(now, message, name, platform);
    co_await std::move(store);
    if (!guard) co_return;
    showStartupAccountErrorOnce(key, message, tr(QStringLiteral("account_exception")));
    co_return;
  }

  credentialFailedKeys_.remove(key);
  startupErrorShownKeys_.remove(key);
  TradePlatformService& service = ports_->exchange(platform);
  const bool flag = marketFlag();
  // A stand-in answers no private stream for any listen key; a session
  // would only spin its reconnects against it.
  if (service.buildUserWsUrl(flag, QStringLiteral("probe")).isEmpty()) {
    // Each sync comes back here while the account has no session; the set keeps the message to one
    // per stay.
    if (noStreamKeys_.contains(key)) co_return;
    noStreamKeys_.insert(key);
    debugPrint(QStringLiteral("[AccountUserWs][start] account=") + key + QStringLiteral(" platform=") + platform +
               QStringLiteral(" has no user stream yet; no session started"));
    co_return;
  }

  auto session = std::make_shared<AccountUserSession>();
  session->accountKey = key;
  session->platform = platform;
  session->apiKey = apiKey;
  session->apiSecret = trimmedSecret(source, QStringLiteral("apiSecret"));
  session->apiPassphrase = trimmedSecret(source, QStringLiteral("apiPassphrase"));
  session->generation = nextGeneration_++;
  // No await lies between the sessionPtr check and this line on the path that gets here, so two
  // overlapping starts cannot both store a session. It must also precede the write below, which
  // can notify the account list and trigger a sync that looks for this key.
  sessions_.emplace_back(key, session);
  AccountBalanceLists::updateFloatingPnl(ports_->accountList(), key, 0.0);

  const QString exchange = session->exchange();
  if (exchange == QLatin1String("htx") && flag) spawn(warmupOrderWsForSession(session, true));
  if (exchange == QLatin1String("bitget") || exchange == QLatin1String("bybit")) {
    // On spot (flag false) the refresh includes the history, on futures it does not; the last
    // argument forces it.
    scheduleOrderSnapshotRefresh(!flag, flag, session, true);
    if (exchange == QLatin1String("bitget")) spawn(refreshBalanceTextOnce(session, &service, flag));
  }
  if (exchange == QLatin1String("htx") && !flag) spawn(refreshBalanceTextOnce(session, &service, false));
  // The tasks above are spawned and run on their own, while the connection is awaited, so an
  // exception from it reaches the handler in syncAccountsAsync.
  auto connect = connectSession(session);
  co_await std::move(connect);
}

void AccountUserWsService::showStartupAccountErrorOnce(const QString& key, const QString& message,
                                                       const QString& title) {
  if (startupErrorShownKeys_.contains(key)) return;
  startupErrorShownKeys_.insert(key);
  ports_->showStartupWarning(message, title);
}

// Removes the session from the list before releasing its parts, so isCurrent already fails for it
// while timers and sockets are being shut. The local pointer keeps it alive until the end. An
// unknown key does nothing.
void AccountUserWsService::disposeSession(const QString& key) {
  SessionPtr session;
  for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
    if (it->first != key) continue;
    session = it->second;
    sessions_.erase(it);
    break;
  }
  if (!session) return;
  session->keepAliveTimer.cancel();
  session->reconnectTimer.cancel();
  session->balancePollTimer.cancel();
  session->orderPollTimer.cancel();
  session->userWsSubscription.release();
  session->businessWsSubscription.release();
  if (session->userWsKey) {
    if (session->exchange() == QLatin1String("htx")) {
      // The exchange lookup may throw, and the cast gives null where the platform has no such
      // subscriptions; neither may keep the socket from being closed below.
      try {
        if (auto* htx = dynamic_cast<UserSocketChannelSubscriptions*>(&ports_->exchange(session->platform))) {
          htx->clearSpotOrderSubscriptions(*session->userWsKey);
          htx->clearSpotTradeClearingSubscriptions(*session->userWsKey);
        }
      } catch (...) {
      }
    }
    spawn(closeUserSessionSocket(ports_, *session->userWsKey));
  }
  if (session->businessWsKey) spawn(closeUserSessionSocket(ports_, *session->businessWsKey));
  if (session->orderWsKey) spawn(closeUserSessionSocket(ports_, *session->orderWsKey));
}

void AccountUserWsService::onClose() {
  // Watches go first so that no change can start a new sync during the teardown. The lifetime ends
  // last, which makes suspended runs stop at their next guard check.
  watches_.release();
  watchesInstalled_ = false;
  std::vector<QString> keys = sessionKeys();
  for (const QString& key : keys) disposeSession(key);
  lifetime_.release();
}

}  // namespace kw
