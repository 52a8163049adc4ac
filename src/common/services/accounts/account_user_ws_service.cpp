#include "common/services/accounts/account_user_ws_service.h"

#include "foundation/errors.h"

namespace kw {

QCoro::Task<AccountUserWsService*> AccountUserWsService::init() { co_return this; }

QCoro::Task<void> AccountUserWsService::reconnectAllSessionsByMarketMode() {
  throw Error(QStringLiteral("[account-ws] reconnecting the account sessions is not available"));
  co_return;
}

QCoro::Task<void> AccountUserWsService::syncAccountsAsync() {
  throw Error(QStringLiteral("[account-ws] synchronising the account sessions is not available"));
  co_return;
}

}  // namespace kw
