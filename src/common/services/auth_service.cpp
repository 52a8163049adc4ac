#include "common/services/auth_service.h"

namespace kw {

QCoro::Task<void> AuthService::initFromStorage() { co_return; }

void AuthService::startUserInfoWatcher(bool refreshImmediately) { Q_UNUSED(refreshImmediately); }

QCoro::Task<void> AuthService::clearSession() {
  token_.set(std::nullopt);
  userInfo_.set(Value::map());
  loggedIn_.set(false);
  co_return;
}

}  // namespace kw
