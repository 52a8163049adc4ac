// What the resource tree's permission checks and login precheck record.
#include "services/accounts/api_account_service.h"

#include "common/values/app_constants.h"
#include "foundation/scheduler.h"
#include "services/database/database_service.h"

#include <QDateTime>

namespace kw {

QCoro::Task<std::optional<db::ApiAccount>> ApiAccountService::findStoredAccount(QString name, QString platform) {
  auto read = database().getApiAccounts();
  std::vector<db::ApiAccount> rows = withCanonicalPlatforms(co_await std::move(read));
  for (db::ApiAccount& row : rows) {
    if (row.platform == platform && row.name == name) co_return std::move(row);
  }
  co_return std::nullopt;
}

QCoro::Task<void> ApiAccountService::recordAccountVerdict(QString checkedAt, std::optional<QString> message,
                                                          QString name, QString platform,
                                                          std::optional<qint64> status) {
  auto write = database().updateApiAccountVerifyInfo(checkedAt, message, name, storedPlatformText(name, platform),
                                                     status);
  co_await std::move(write);
  const std::vector<Value>& items = AppConstants::apiAccount().items();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].value(kPlatform).toString() != platform || items[i].value(kName).toString() != name) continue;
    Value copy = items[i].shallowCopy();
    copy.insert(kLastCheckedAt, checkedAt);
    if (message) copy.insert(kMessage, *message);
    if (status) copy.insert(kStatus, Value(*status));
    copy.insert(kUpdatedAt, Value(clock().nowMs()));
    AppConstants::apiAccount().update([&](std::vector<Value>& entries) { entries[i] = std::move(copy); });
    break;
  }
}

QString ApiAccountService::checkTimeText(qint64 ms) {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
  return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

}  // namespace kw
