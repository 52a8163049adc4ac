#include "common/services/account_user_ws_service.h"

namespace kw {

QCoro::Task<AccountUserWsService*> AccountUserWsService::init() { co_return this; }

}  // namespace kw
