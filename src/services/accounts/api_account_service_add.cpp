// What adding an account asks of the stored accounts.
#include "services/accounts/api_account_service.h"

#include "services/database/database_service.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"

namespace kw {

QCoro::Task<bool> ApiAccountService::isApiKeyExists(SecretText apiKey, QString platform) {
  const QString key = apiKey.reveal().trimmed();
  if (key.isEmpty()) co_return false;
  const LifetimeGuard guard = lifetime_.guard();
  // Every stored account of the exchange counts, not only the current one:
  // the cache holds credentials of the current account alone, so the rows
  // are read (and their keys decrypted) from the database.
  try {
    auto read = database().getApiAccounts();
    std::vector<db::ApiAccount> rows = co_await std::move(read);
    if (!guard) co_return false;
    rows = withCanonicalPlatforms(std::move(rows));
    for (const db::ApiAccount& row : rows) {
      if (row.platform != platform) continue;
      if (row.apiKey.reveal().trimmed() == key) co_return true;
    }
    co_return false;
  } catch (...) {
    debugPrint(QStringLiteral("[account][apikey-compare-failed] platform=") + platform + QStringLiteral(" error=") +
               describeException(std::current_exception()));
  }
  co_return false;
}

}  // namespace kw
