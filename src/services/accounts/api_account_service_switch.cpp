// The staged account switch behind the full-window progress overlay.
#include "services/accounts/api_account_service.h"

#include "common/i18n/translation.h"
#include "services/accounts/account_user_ws_service.h"
#include "common/utils/app_alert_dialog.h"
#include "services/settings/config_service.h"
#include "services/settings/config_service_neighbours.h"
#include "services/database/database_service.h"
#include "services/settings/switch_overlay_builder.h"
#include "services/settings/switch_task_flow.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"

#include <exception>
#include <utility>

namespace kw {
namespace {

using detail::AccountSwitchTaskState;
using Status = detail::AccountSwitchTaskStatus;

struct StepText {
  const char* id;
  const char* title;
  const char* detail;
};

constexpr StepText kSteps[] = {
    {"precheck", "check_permission", "verify_api_key"},
    {"login", "persist_login_account_state", "switch_current_login_account_and_persist"},
    {"cache", "reload_account_cache", "refresh_account_cache_and_credentials"},
    {"runtime", "sync_account_runtime", "sync_platform_data_source_and_local_symbols"},
    {"symbols", "sync_account_symbol_catalog", "fetch_latest_server_symbol_catalog"},
    {"account_ws", "reconnect_account_channels", "reconnect_account_subscriptions_and_warmup"},
};

std::vector<AccountSwitchTaskState> freshAccountSwitchTasks() {
  std::vector<AccountSwitchTaskState> rows;
  for (const StepText& s : kSteps) {
    rows.push_back({QString::fromLatin1(s.id), QString::fromLatin1(s.title), QString::fromLatin1(s.detail),
                    Status::pending});
  }
  return rows;
}

QString stepId(int i) { return QString::fromLatin1(kSteps[i].id); }
QString stepTitle(int i) { return tr(QString::fromLatin1(kSteps[i].title)); }

}  // namespace

QObject* ApiAccountService::changeLoginAccountView(QString label) {
  return SwitchOverlayBuilder::build(SwitchOverlayKind::account, label);
}

QCoro::Task<void> ApiAccountService::loginAccountWithProgress(QString name, QString platform,
                                                              AccountSwitchPrecheck precheck) {
  name = name.trimmed();
  platform = platform.trimmed();
  if (name.isEmpty() || platform.isEmpty() || accountSwitching_.current()) co_return;
  const LifetimeGuard guard = lifetime_.guard();

  const QString label = platform + QStringLiteral(" / ") + name;
  accountSwitching_.set(true);
  accountSwitchTarget_.set(label);
  accountSwitchProgress_.set(0.0);
  accountSwitchCurrentItem_.set(tr(QStringLiteral("switching_account_to"), {{QStringLiteral("account"), label}}));
  accountSwitchTasks_.assign(freshAccountSwitchTasks());

  const QPointer<QObject> view(changeLoginAccountView(label));
  if (ConfigService* config = tryFind<ConfigService>()) config->showFullMask(view.data());

  bool partial = false;
  bool loginStarted = false;
  std::exception_ptr error;
  try {
    auto check = runAccountSwitchTask([this, precheck] { return runAccountSwitchPrecheck(precheck); }, stepId(0),
                                      stepTitle(0));
    co_await std::move(check);
    if (!guard) co_return;
    loginStarted = true;
    auto login = runAccountSwitchTask([this, name, platform] { return switchLoginAccount(name, platform); },
                                      stepId(1), stepTitle(1));
    co_await std::move(login);
    if (!guard) co_return;
    auto cache = runAccountSwitchTask([this] { return initAccountCache(true); }, stepId(2), stepTitle(2));
    co_await std::move(cache);
    if (!guard) co_return;

    auto runtime = runAccountSwitchTask([this] { return refreshSymbolsForActiveAccount(); }, stepId(3),
                                        stepTitle(3), false);
    if (!co_await std::move(runtime)) partial = true;
    if (!guard) co_return;
    auto symbols =
        runAccountSwitchTask([this] { return syncSymbolCatalogAfterSwitch(); }, stepId(4), stepTitle(4), false);
    if (!co_await std::move(symbols)) partial = true;
    if (!guard) co_return;
    auto streams =
        runAccountSwitchTask([this] { return syncAccountStreamsAfterSwitch(); }, stepId(5), stepTitle(5), false);
    if (!co_await std::move(streams)) partial = true;
    if (!guard) co_return;
  } catch (...) {
    error = std::current_exception();
    debugPrint(QStringLiteral("loginAccountWithProgress failed: ") + describeException(error));
  }
  if (!guard) co_return;
  if (error && loginStarted) {
    // The database may already name the new account while the cache still
    // holds the old one: read it once more so both tell the same.
    auto reload = reloadAccountCacheAfterFailedSwitch();
    co_await std::move(reload);
    if (!guard) co_return;
  }

  const bool success = !error && !partial;
  const QString closing = error     ? tr(QStringLiteral("account_switch_failed"))
                          : partial ? tr(QStringLiteral("account_switch_complete_partial"))
                                    : tr(QStringLiteral("account_switch_complete"));
  if (success) {
    accountSwitchProgress_.set(100.0);
  } else {
    recalculateAccountSwitchProgress();
  }
  accountSwitchCurrentItem_.set(closing);
  accountSwitching_.set(false);

  co_await scheduler().delay(kSwitchFinishHoldMs);
  if (!guard) co_return;
  // The alert belongs to whatever the main page placed the overlay in.
  QPointer<QObject> context = view ? view->parent() : nullptr;
  if (ConfigService* config = tryFind<ConfigService>()) config->hideFullMask();
  if (view) view->deleteLater();

  // No presenter means no UI to show the warning in.
  if (!error && partial && AppAlertDialog::presenter()) {
    spawn(AppAlertDialog::show(context.data(), tr(QStringLiteral("account_switch_partial_failure")),
                               AppAlertType::warning, {.title = QStringLiteral("account_switch_exception")}));
  }
  if (error) std::rethrow_exception(error);
}

QCoro::Task<bool> ApiAccountService::runAccountSwitchTask(std::function<QCoro::Task<void>()> action, QString id,
                                                          QString title, bool strict) {
  const LifetimeGuard guard = lifetime_.guard();
  accountSwitchCurrentItem_.set(title);
  setAccountSwitchTaskState(id, title, Status::running);
  auto run = runSwitchTaskAction(std::move(action));
  const std::exception_ptr failure = (co_await std::move(run)).failure;
  if (!guard) co_return false;
  if (!failure) {
    setAccountSwitchTaskState(id, tr(QStringLiteral("done_label")), Status::success);
    co_return true;
  }
  const QString text = describeException(failure);
  setAccountSwitchTaskState(id, shortSwitchError(text), Status::failed);
  if (strict) std::rethrow_exception(failure);
  debugPrint(QStringLiteral("loginAccountWithProgress soft task failed(") + id + QStringLiteral("): ") + text);
  co_return false;
}

void ApiAccountService::setAccountSwitchTaskState(const QString& id, QString detail,
                                                  detail::AccountSwitchTaskStatus status) {
  std::vector<AccountSwitchTaskState> next = accountSwitchTasks_.items();
  for (AccountSwitchTaskState& row : next) {
    if (row.id != id) continue;
    row = row.copyWith(std::move(detail), status);
    accountSwitchTasks_.assign(std::move(next));
    recalculateAccountSwitchProgress();
    return;
  }
}

void ApiAccountService::recalculateAccountSwitchProgress() {
  std::vector<SwitchTaskStatus> statuses;
  for (const AccountSwitchTaskState& row : accountSwitchTasks_.items()) statuses.push_back(row.status);
  accountSwitchProgress_.set(switchTaskProgress(statuses));
}

// ---- The steps ----------------------------------------------------------------------

QCoro::Task<void> ApiAccountService::runAccountSwitchPrecheck(AccountSwitchPrecheck precheck) {
  if (!precheck) co_return;
  auto asked = precheck();
  const std::optional<QString> answer = co_await std::move(asked);
  const QString refusal = answer.value_or(QString()).trimmed();
  if (!refusal.isEmpty()) throw ApiAccountSwitchPrecheckException(refusal);
}

QCoro::Task<void> ApiAccountService::switchLoginAccount(QString name, QString platform) {
  auto write = database().switchLoggedInApiAccount(name, storedPlatformText(name, platform));
  co_await std::move(write);
}

QCoro::Task<void> ApiAccountService::reloadAccountCacheAfterFailedSwitch() {
  try {
    // Without verification: it may be what just failed.
    auto load = initAccountCache(false);
    co_await std::move(load);
  } catch (...) {
    debugPrint(QStringLiteral("[account][switch-cache-reload-failed] error=") +
               describeException(std::current_exception()));
  }
}

QCoro::Task<void> ApiAccountService::refreshSymbolsForActiveAccount() {
  if (ConfigService* config = tryFind<ConfigService>()) {
    auto sync = config->syncExchangePlatformWithAccount();
    co_await std::move(sync);
  }
  if (ConfigService* config = tryFind<ConfigService>()) {
    // Without the market-data service there is no symbol list to rebuild,
    // only the tabs.
    auto refresh = ConfigServiceNeighbourBridge::marketList() ? config->refreshSymbolsFromDatabase()
                                                               : ConfigService::getSymbolNavList();
    co_await std::move(refresh);
  }
}

QCoro::Task<void> ApiAccountService::syncSymbolCatalogAfterSwitch() {
  if (ConfigService* config = tryFind<ConfigService>()) {
    auto sync = config->syncSymbolsFromServer();
    co_await std::move(sync);
  }
}

QCoro::Task<void> ApiAccountService::syncAccountStreamsAfterSwitch() {
  if (!isRegistered<AccountUserWsService>()) co_return;
  auto sync = find<AccountUserWsService>().syncNowAsync();
  co_await std::move(sync);
}

}  // namespace kw
