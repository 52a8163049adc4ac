#pragma once

#include "services/settings/preferences_store.h"
#include "services/keystore/secure_key_store.h"
#include "services/transport/http_session_hook.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QUrl>

#include <memory>
#include <optional>

namespace kw {

// The login to the maker's service. The token lives in the secure key store,
// the user information in the preferences; both survive restarts. While
// logged in, the user information is refreshed every 20 s.
//
// The service's address comes from makerServiceBaseUrl(); without one,
// login fails with makerServiceNotConfigured() and refreshes do nothing.
//
// It is the HTTP client's session hook: start-up installs it, with
// lifetimeGuard(), so the client sends the token to the maker's service only
// and a 401 from there ends the session.
class AuthService : public Service, public HttpSessionHook {
 public:
  static inline const QString kTokenEntry = QStringLiteral("jov_view_auth_token");
  static inline const QString kUserInfoKey = QStringLiteral("jov_view_auth_user_info");
  // Where earlier versions kept the token, in the preferences.
  static inline const QString kLegacyTokenKey = QStringLiteral("jov_view_auth_token");
  static constexpr qint64 kUserInfoRefreshMs = 20'000;

  // The process's secure key store and the support folder's preferences.
  AuthService();
  // Tests: stores of their own.
  AuthService(std::shared_ptr<SecureKeyStore> secureStore, std::shared_ptr<PreferencesStore> preferences);
  ~AuthService() override;

  static AuthService& to() { return find<AuthService>(); }

  // Restores the stored session (the watcher is not started). Failures of
  // the stores reach the caller.
  virtual QCoro::Task<void> initFromStorage();
  // True on success; otherwise throws Error with the text to show (or the
  // HTTP client's failure for an error status).
  QCoro::Task<bool> login(QString email, QString password);
  // Refreshes the user information every 20 s (and at once when asked)
  // while logged in with a token; otherwise runs nothing.
  virtual void startUserInfoWatcher(bool refreshImmediately = true);
  void stopUserInfoWatcher();
  // True when new information was stored; every failure answers false.
  QCoro::Task<bool> refreshUserInfoNow();

  bool isLoggedIn() const { return loggedIn_.current(); }

  // The session: the logged-in flag, the current token (none when absent)
  // and the user information (a map, empty when absent).
  ObservableValue<bool>& loggedIn() { return loggedIn_; }
  ObservableValue<std::optional<SecretText>>& token() { return token_; }
  ObservableValue<Value>& userInfo() { return userInfo_; }

  // Ends the session: watcher stopped, token none, user information empty,
  // flag off; then the stored token and user information are removed.
  virtual QCoro::Task<void> clearSession();

  // Also silences late answers and ends the hook's use by the HTTP client.
  void onClose() override {
    stopUserInfoWatcher();
    lifetime_.release();
  }
  // Expires when the service closes or goes.
  LifetimeGuard lifetimeGuard() const { return lifetime_.guard(); }

  // --- HttpSessionHook
  std::optional<SecretText> sessionToken() const override { return token_.current(); }
  QUrl makerOrigin() const override { return serviceBaseUrl_; }
  // Ends the session.
  QCoro::Task<void> onUnauthorized() override;

  // The maker's service. Its origin (scheme, host, port) is the only one the
  // HTTP client sends the login token to; empty: none.
  const QUrl& serviceBaseUrl() const { return serviceBaseUrl_; }
  void setServiceBaseUrl(QUrl url) { serviceBaseUrl_ = std::move(url); }

  // The headers that carry token to the maker's service: "Authorization"
  // ("Bearer " and the token unless it already begins so, in any case),
  // "X-Auth-Token", "access-token" and "token". One X-Auth-Token: header
  // names do not distinguish case.
  static Value sessionHeaders(const QString& token);
  // A maker's service answer (a map): its "code" as an integer (text read
  // as a decimal; -1 when missing or unreadable) and its "msg" as trimmed
  // text (none when missing).
  static qint64 answerCode(const Value& answer);
  static std::optional<QString> answerMessage(const Value& answer);

  // The token of a login answer: body, its "data" map and the response
  // headers (by lower-cased name) searched in a fixed order; empty when
  // none holds one.
  static QString findLoginToken(const Value& body, const QMap<QString, QString>& headers);
  // One candidate cleaned of quotes, "Bearer " and cookie syntax.
  static QString normalizeTokenCandidate(const QString& candidate);

 private:
  std::shared_ptr<SecureKeyStore> secureStore() const;
  QString endpoint(const QString& path) const;
  QString currentToken() const;

  ObservableValue<bool> loggedIn_{false};
  ObservableValue<std::optional<SecretText>> token_;
  ObservableValue<Value> userInfo_{Value::map()};
  QUrl serviceBaseUrl_;

  std::shared_ptr<SecureKeyStore> secureStore_;  // none: the process's store
  std::shared_ptr<PreferencesStore> preferences_;
  TimerHandle watcher_;
  bool refreshing_ = false;
  // Changes with every login and logout, so an answer that belongs to an
  // ended session is dropped.
  quint64 session_ = 0;
  Lifetime lifetime_;
};

}  // namespace kw
