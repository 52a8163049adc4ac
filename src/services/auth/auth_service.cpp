#include "services/auth/auth_service.h"

#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "services/transport/http_service.h"
#include "services/transport/maker_service_address.h"

#include <QStringList>

#include <exception>
#include <utility>

namespace kw {
namespace {

const QStringList& tokenNames() {
  static const QStringList names{QStringLiteral("access_token"),  QStringLiteral("access-token"),
                                 QStringLiteral("token"),         QStringLiteral("authorization"),
                                 QStringLiteral("x-auth-token"),  QStringLiteral("auth-token")};
  return names;
}

// Values of the answer turned into text; absent is empty.
QString textOf(const Value& value) {
  if (value.isNull()) return {};
  if (value.isString()) return value.stringRef();
  return textForm(value);
}

Value mapOf(const Value& value) { return value.isMap() ? value : Value::map(); }

// An integer as it is; anything else as trimmed text; -1 when absent or unreadable.
qint64 readInteger(const Value& value) {
  if (value.isInt()) return value.toInt();
  if (value.isNull()) return -1;
  bool ok = false;
  const qint64 n = textOf(value).trimmed().toLongLong(&ok);
  return ok ? n : -1;
}

QString cookieChainSearch(const QString& text) {
  for (const QString& raw : text.split(u';')) {
    const QString piece = raw.trimmed();
    const qsizetype eq = piece.indexOf(u'=');
    if (eq < 0) continue;
    const QString name = piece.left(eq).trimmed().toLower();
    const QString value = piece.mid(eq + 1).trimmed();
    if (tokenNames().contains(name) && !value.isEmpty()) return value;
  }
  return {};
}

// Lowers the busy flag on every way out, unless the service is gone.
class BusyFlag {
 public:
  BusyFlag(bool& flag, LifetimeGuard guard) : flag_(flag), guard_(std::move(guard)) { flag_ = true; }
  ~BusyFlag() {
    if (guard_) flag_ = false;
  }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

 private:
  bool& flag_;
  LifetimeGuard guard_;
};

}  // namespace

AuthService::AuthService() : AuthService(nullptr, nullptr) {}

AuthService::AuthService(std::shared_ptr<SecureKeyStore> secureStore, std::shared_ptr<PreferencesStore> preferences)
    : serviceBaseUrl_(makerServiceBaseUrl()),
      secureStore_(std::move(secureStore)),
      preferences_(preferences ? std::move(preferences) : std::make_shared<PreferencesStore>()) {}

AuthService::~AuthService() {
  watcher_.cancel();
  lifetime_.release();
}

std::shared_ptr<SecureKeyStore> AuthService::secureStore() const {
  return secureStore_ ? secureStore_ : secureKeyStore();
}

QString AuthService::endpoint(const QString& path) const { return serviceBaseUrl_.toString() + path; }

QString AuthService::currentToken() const {
  const auto& token = token_.current();
  return token ? token->reveal() : QString();
}

Value AuthService::sessionHeaders(const QString& token) {
  const QString authorization =
      token.startsWith(QLatin1String("bearer "), Qt::CaseInsensitive) ? token : QStringLiteral("Bearer ") + token;
  return Value::object({{QStringLiteral("Authorization"), authorization},
                        {QStringLiteral("X-Auth-Token"), token},
                        {QStringLiteral("access-token"), token},
                        {QStringLiteral("token"), token}});
}

qint64 AuthService::answerCode(const Value& answer) { return readInteger(answer.value(QStringLiteral("code"))); }

std::optional<QString> AuthService::answerMessage(const Value& answer) {
  const Value message = answer.value(QStringLiteral("msg"));
  if (message.isNull()) return std::nullopt;
  return textOf(message).trimmed();
}

// --- restoring ---------------------------------------------------------------

QCoro::Task<void> AuthService::initFromStorage() {
  const LifetimeGuard guard = lifetime_.guard();
  const std::shared_ptr<SecureKeyStore> store = secureStore();
  const std::shared_ptr<PreferencesStore> preferences = preferences_;
  const QString entry = kTokenEntry;
  const SecureStoreRead stored = co_await store->read(entry);
  if (stored.status == SecureStoreRead::Status::failed) stored.throwFailure();
  QString token = stored.status == SecureStoreRead::Status::found ? stored.value : QString();
  if (token.isEmpty()) {
    const QString legacy = preferences->getString(kLegacyTokenKey).value_or(QString());
    if (!legacy.isEmpty()) {
      co_await store->write(entry, legacy);
      preferences->remove(kLegacyTokenKey);
      token = legacy;
    }
  }
  if (!guard) co_return;
  if (!token.isEmpty()) {
    token_.set(SecretText(token));
    loggedIn_.set(true);
  }
  const QString userInfoText = preferences->getString(kUserInfoKey).value_or(QString());
  if (userInfoText.isEmpty()) co_return;
  const json::ParseResult parsed = json::parseText(userInfoText);
  if (parsed.ok() && parsed.value.isMap()) userInfo_.set(parsed.value);
}

// --- login ---------------------------------------------------------------------

QString AuthService::normalizeTokenCandidate(const QString& candidate) {
  QString v = candidate.trimmed();
  if (v.isEmpty()) return {};
  if (v.size() >= 2 && ((v.startsWith(u'"') && v.endsWith(u'"')) || (v.startsWith(u'\'') && v.endsWith(u'\'')))) {
    v = v.mid(1, v.size() - 2).trimmed();
    if (v.isEmpty()) return {};
  }
  if (v.startsWith(QLatin1String("bearer "), Qt::CaseInsensitive)) return v.mid(7).trimmed();
  const qsizetype eq = v.indexOf(u'=');
  if (eq >= 0) {
    const QString name = v.left(eq).trimmed().toLower();
    const QString rest = v.mid(eq + 1);
    if (tokenNames().contains(name)) return rest.trimmed();
    if (name == QLatin1String("set-cookie") || name == QLatin1String("cookie")) return cookieChainSearch(rest);
  }
  if (v.contains(u';')) return cookieChainSearch(v);
  return v;
}

QString AuthService::findLoginToken(const Value& body, const QMap<QString, QString>& headers) {
  const Value data = mapOf(body.value(QStringLiteral("data")));
  static const QStringList bodyKeys{QStringLiteral("token"), QStringLiteral("access_token"),
                                    QStringLiteral("Authorization")};
  static const QStringList dataKeys{QStringLiteral("token"), QStringLiteral("access_token"),
                                    QStringLiteral("accessToken"), QStringLiteral("auth_token")};
  static const QStringList headerNames{
      QStringLiteral("authorization"), QStringLiteral("Authorization"), QStringLiteral("token"),
      QStringLiteral("x-auth-token"),  QStringLiteral("X-Auth-Token"),  QStringLiteral("access-token"),
      QStringLiteral("Access-Token"),  QStringLiteral("set-cookie"),    QStringLiteral("Set-Cookie"),
      QStringLiteral("cookie"),        QStringLiteral("Cookie")};
  for (const QString& key : bodyKeys) {
    const QString token = normalizeTokenCandidate(textOf(body.value(key)));
    if (!token.isEmpty()) return token;
  }
  for (const QString& key : dataKeys) {
    const QString token = normalizeTokenCandidate(textOf(data.value(key)));
    if (!token.isEmpty()) return token;
  }
  // The client hands over header names lower-cased.
  for (const QString& name : headerNames) {
    const QString token = normalizeTokenCandidate(headers.value(name.toLower()));
    if (!token.isEmpty()) return token;
  }
  return {};
}

QCoro::Task<bool> AuthService::login(QString email, QString password) {
  if (serviceBaseUrl_.isEmpty()) throw Error(makerServiceNotConfigured());
  const LifetimeGuard guard = lifetime_.guard();
  const std::shared_ptr<SecureKeyStore> store = secureStore();
  const std::shared_ptr<PreferencesStore> preferences = preferences_;
  const QString url = endpoint(QStringLiteral("/api/auth/login"));
  const Value request = Value::object(
      {{QStringLiteral("type"), QStringLiteral("MacOs")}, {QStringLiteral("email"), email},
       {QStringLiteral("password"), password}});
  HttpService& http = HttpService::to();
  // A login changes nothing on the account: a second arrival opens the same session.
  auto posting = http.post<Value>(url, request, Value(), Value(), CallContext().idempotent());
  const HttpServiceResponse<Value> response = co_await std::move(posting);
  if (response.statusCode == 0) throw Error(tr(QStringLiteral("network_unavailable_retry_later")));

  const Value body = mapOf(response.data.value_or(Value()));
  if (answerCode(body) != 0) throw Error(answerMessage(body).value_or(tr(QStringLiteral("login_failed"))));

  const QString token = findLoginToken(body, response.headers);
  // The body may carry the user's data or other secrets: it is not shown.
  if (token.isEmpty()) {
    throw Error(tr(QStringLiteral("login_response_missing_token"), {{QStringLiteral("body"), QStringLiteral("***")}}));
  }

  const Value data = mapOf(body.value(QStringLiteral("data")));
  Value info;
  if (data.size() > 0) {
    info = data.deepCopy();
  } else {
    info = Value::map();
    for (const char* key : {"user", "result", "profile"}) {
      const Value part = body.value(QString::fromLatin1(key));
      if (!part.isMap()) continue;
      for (const auto& [name, value] : part.asMap()) info.insert(name, value.deepCopy());
    }
    if (info.size() == 0) info = Value::object({{QStringLiteral("email"), email}});
  }
  const QString givenEmail = textOf(info.value(QStringLiteral("email"))).trimmed();
  info.insert(QStringLiteral("email"), givenEmail.isEmpty() ? email : givenEmail);

  const QString entry = kTokenEntry;
  co_await store->write(entry, token);
  preferences->setString(kUserInfoKey, json::writeText(info));
  if (!guard) co_return false;

  ++session_;
  token_.set(SecretText(token));
  userInfo_.set(info);
  loggedIn_.set(true);
  startUserInfoWatcher(false);
  co_return true;
}

// --- user information ------------------------------------------------------------

void AuthService::startUserInfoWatcher(bool refreshImmediately) {
  stopUserInfoWatcher();
  if (!loggedIn_.current() || currentToken().trimmed().isEmpty()) return;
  if (refreshImmediately) spawn(refreshUserInfoNow());
  const LifetimeGuard guard = lifetime_.guard();
  watcher_ = scheduler().periodic(kUserInfoRefreshMs, [this, guard] {
    if (guard) spawn(refreshUserInfoNow());
  });
}

void AuthService::stopUserInfoWatcher() { watcher_.cancel(); }

QCoro::Task<bool> AuthService::refreshUserInfoNow() {
  if (refreshing_) co_return false;
  const QString token = currentToken().trimmed();
  if (!loggedIn_.current() || token.isEmpty() || serviceBaseUrl_.isEmpty()) co_return false;
  const LifetimeGuard guard = lifetime_.guard();
  const BusyFlag busy(refreshing_, guard);
  const quint64 session = session_;
  try {
    const QString url = endpoint(QStringLiteral("/api/user/info"));
    const Value headers = sessionHeaders(token);
    HttpService& http = HttpService::to();
    const HttpServiceResponse<Value> response = co_await http.get<Value>(url, headers);
    // An answer for a session that has ended since is dropped.
    if (!guard || session != session_ || !loggedIn_.current()) co_return false;
    if (response.statusCode == 0) co_return false;

    const Value body = mapOf(response.data.value_or(Value()));
    if (body.contains(QStringLiteral("code")) && answerCode(body) != 0) {
      co_return false;
    }
    Value record;
    const Value data = body.value(QStringLiteral("data"));
    const Value user = body.value(QStringLiteral("user"));
    if (data.isMap() && data.size() > 0) {
      record = data;
    } else if (user.isMap() && user.size() > 0) {
      record = user;
    } else if (body.contains(QStringLiteral("uid")) || body.contains(QStringLiteral("permissions"))) {
      record = body.shallowCopy();
      for (const char* key : {"code", "msg", "message"}) record.remove(QString::fromLatin1(key));
    } else {
      co_return false;
    }

    Value merged = mapOf(userInfo_.current()).deepCopy();
    for (const auto& [name, value] : std::as_const(record).asMap()) merged.insert(name, value.deepCopy());
    preferences_->setString(kUserInfoKey, json::writeText(merged));
    userInfo_.set(merged);
    co_return true;
  } catch (...) {
    co_return false;
  }
}

// --- logout ------------------------------------------------------------------------

QCoro::Task<void> AuthService::onUnauthorized() { return clearSession(); }

QCoro::Task<void> AuthService::clearSession() {
  stopUserInfoWatcher();
  ++session_;
  token_.set(std::nullopt);
  userInfo_.set(Value::map());
  loggedIn_.set(false);

  const std::shared_ptr<SecureKeyStore> store = secureStore();
  const std::shared_ptr<PreferencesStore> preferences = preferences_;
  std::exception_ptr failure;
  try {
    const QString entry = kTokenEntry;
    co_await store->remove(entry);
  } catch (...) {
    failure = std::current_exception();
  }
  const QStringList keys{kUserInfoKey, kLegacyTokenKey};
  for (const QString& key : keys) {
    try {
      preferences->remove(key);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kw
