#pragma once

#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>

namespace kw {

// The accounts' private user streams. Comes with the transport; until then
// there are no sessions and init() opens none.
class AccountUserWsService : public Service {
 public:
  static AccountUserWsService& to() { return find<AccountUserWsService>(); }

  virtual QCoro::Task<AccountUserWsService*> init();

  // Reconnects every account session for the current market mode. The
  // sessions are not built yet: fails with "not available".
  virtual QCoro::Task<void> reconnectAllSessionsByMarketMode();
  // Makes the sessions match the current account. Not built yet: fails
  // with "not available".
  virtual QCoro::Task<void> syncAccountsAsync();
};

}  // namespace kw
