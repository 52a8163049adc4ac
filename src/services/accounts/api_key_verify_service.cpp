#include "services/accounts/api_key_verify_service.h"

#include "common/i18n/translation.h"
#include "common/values/app_constants.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/accounts/api_account_service.h"
#include "services/database/database_service.h"
#include "services/platform/trade_platform_router.h"

#include <QDateTime>
#include <QStringList>

namespace kw {
namespace {

using Accounts = ApiAccountService;

// Lowers the busy flag however a check ends, unless the service has gone.
class BusyTurn {
 public:
  BusyTurn(LifetimeGuard guard, bool* flag) : guard_(std::move(guard)), flag_(flag) { *flag_ = true; }
  BusyTurn(const BusyTurn&) = delete;
  BusyTurn& operator=(const BusyTurn&) = delete;
  ~BusyTurn() {
    if (guard_) *flag_ = false;
  }

 private:
  LifetimeGuard guard_;
  bool* flag_;
};

bool containsKeyword(const QString& message, const QStringList& keywords) {
  const QString m = message.trimmed();
  if (m.isEmpty()) return false;
  for (const QString& keyword : keywords) {
    const QString k = keyword.trimmed();
    if (!k.isEmpty() && m.contains(k)) return true;
  }
  return false;
}

// The translated keywords follow the interface language; the Chinese ones
// are tested in every language.
QStringList networkKeywords() {
  return {tr(QStringLiteral("network_keyword")),
          tr(QStringLiteral("timeout_keyword")),
          tr(QStringLiteral("connection_failed_keyword")),
          QStringLiteral("网络"),
          QStringLiteral("超时"),
          QStringLiteral("连接失败")};
}

QStringList permissionKeywords() {
  return {tr(QStringLiteral("permission_keyword")),
          tr(QStringLiteral("no_permission_keyword")),
          tr(QStringLiteral("not_enabled_keyword")),
          QStringLiteral("权限"),
          QStringLiteral("无权限"),
          QStringLiteral("未开启")};
}

QString firstProblem(const PermissionCheckResult& r) {
  for (const QString* m : {&r.spotMessage, &r.futuresMessage, &r.withdrawalMessage}) {
    if (!m->trimmed().isEmpty()) return m->trimmed();
  }
  return {};
}

}  // namespace

ApiKeyVerifyService::~ApiKeyVerifyService() { timer_.cancel(); }

void ApiKeyVerifyService::onClose() { timer_.cancel(); }

bool ApiKeyVerifyService::isPermissionMessage(const QString& message) {
  if (message.trimmed().isEmpty()) return false;
  const QString lower = message.toLower();
  for (const char* network : {"network", "timeout", "timed out", "connection", "socket", "dns", "unreachable"}) {
    if (lower.contains(QLatin1String(network))) return false;
  }
  if (containsKeyword(message, networkKeywords())) return false;
  if (containsKeyword(message, permissionKeywords())) return true;
  for (const char* permission : {"permission", "not permitted", "no permission", "access denied"}) {
    if (lower.contains(QLatin1String(permission))) return true;
  }
  return false;
}

QCoro::Task<void> ApiKeyVerifyService::startStatusWatcher() {
  timer_.cancel();
  timer_ = scheduler().periodic(kIntervalMs, [this, guard = lifetime_.guard()] {
    if (!guard) return;
    // A tick never waits for its check; its failure is only noted.
    spawn([](ApiKeyVerifyService* self) -> QCoro::Task<void> {
      try {
        auto check = self->checkCurrentAccount();
        co_await std::move(check);
      } catch (...) {
        debugPrint(QStringLiteral("[api-key-verify][tick-failed] error=") +
                   describeException(std::current_exception()));
      }
    }(this));
  });
  auto first = checkCurrentAccount();
  co_await std::move(first);
}

QCoro::Task<void> ApiKeyVerifyService::checkCurrentAccount() {
  if (busy_) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  const BusyTurn turn(guard, &busy_);
  auto recordTask = ApiAccountService::to().getCurrentLoggedInAccountRecord();
  const std::optional<db::ApiAccount> row = co_await std::move(recordTask);
  if (!guard || !row) co_return;
  const QString checkedAt = QDateTime::fromMSecsSinceEpoch(clock().nowMs()).toString(Qt::ISODateWithMs);
  bool recorded = false;
  try {
    auto verify =
        TradePlatformRouter::verifyPermissionSteps(row->apiKey, row->apiPassphrase, row->apiSecret, row->platform);
    const PermissionCheckResult result = co_await std::move(verify);
    if (!guard) co_return;
    const QString problem = firstProblem(result);
    std::optional<qint64> status;
    if (result.passes()) {
      status = 1;
    } else if (isPermissionMessage(problem)) {
      status = 0;
    }
    auto write = ApiAccountService::to().recordAccountVerdict(checkedAt, result.passes() ? QString() : problem,
                                                              row->name, row->platform, status);
    co_await std::move(write);
    recorded = true;
  } catch (...) {
    debugPrint(QStringLiteral("[api-key-verify][check-failed] platform=") + row->platform + QStringLiteral(" name=") +
               row->name + QStringLiteral(" error=") + describeException(std::current_exception()));
  }
  if (recorded || !guard) co_return;
  // A check that could not finish never clears a message or changes the
  // status: it records only when it was tried.
  auto write =
      ApiAccountService::to().recordAccountVerdict(checkedAt, std::nullopt, row->name, row->platform, std::nullopt);
  co_await std::move(write);
}

}  // namespace kw
