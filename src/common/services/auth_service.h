#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <optional>

namespace kw {

// The login to the maker's service. The stored session and the requests come
// with the login issue; until then nobody is logged in.
class AuthService : public Service {
 public:
  static AuthService& to() { return find<AuthService>(); }

  // Restores the stored session; no session is stored yet.
  virtual QCoro::Task<void> initFromStorage();
  // Refreshes the user information while logged in; nobody is, so no timer runs.
  virtual void startUserInfoWatcher(bool refreshImmediately = true);

  bool isLoggedIn() const { return loggedIn_.current(); }

  // The session: the logged-in flag, the current token (none when absent)
  // and the user information (a map, empty when absent).
  ObservableValue<bool>& loggedIn() { return loggedIn_; }
  ObservableValue<std::optional<SecretText>>& token() { return token_; }
  ObservableValue<Value>& userInfo() { return userInfo_; }

  // Ends the session: token none, user information empty, flag off.
  virtual QCoro::Task<void> clearSession();

  // The maker's service. Its origin (scheme, host, port) is the only one the
  // HTTP client sends the login token to; empty: none.
  const QUrl& serviceBaseUrl() const { return serviceBaseUrl_; }
  void setServiceBaseUrl(QUrl url) { serviceBaseUrl_ = std::move(url); }

 private:
  ObservableValue<bool> loggedIn_{false};
  ObservableValue<std::optional<SecretText>> token_;
  ObservableValue<Value> userInfo_{Value::map()};
  QUrl serviceBaseUrl_;
};

}  // namespace kw
