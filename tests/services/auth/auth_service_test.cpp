#include "services/auth/auth_service.h"

#include "common/i18n/translation.h"
#include "services/transport/http_service.h"
#include "services/transport/maker_service_address.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/transport/http_test_support.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_key_store.h"
#include "support/test_certificate.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::HttpAnswer;
using test::LoopbackHttpServer;
using HttpHeaders = test::HttpHeaders;

const QString kLoginPath = QStringLiteral("/api/auth/login");
const QString kInfoPath = QStringLiteral("/api/user/info");

Value parsed(const QString& text) { return json::parseText(text).value; }
Value parsed(const QByteArray& text) { return json::parse(text).value; }

class AuthServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translation::ensureRegistered();
    ServiceRegistry::instance().reset();
    auto service = std::make_unique<HttpService>();
    service->proxyResolver().setInputs(test::isolatedInputs());
    service->proxyResolver().setSystemProxyReader(nullptr);
    test::awaitSync(service->init());
    http = &ServiceRegistry::instance().put(std::move(service));
    auth = &ServiceRegistry::instance().put(std::make_unique<AuthService>(secure, preferences));
    // As start-up wires them: the login is the client's session hook.
    http->setSessionHook(auth, auth->lifetimeGuard());
  }
  void TearDown() override {
    test::pumpPending();
    ServiceRegistry::instance().reset();
  }

  template <class T>
  T run(QCoro::Task<T> task) {
    return test::runToResult(std::move(task), *time, *http);
  }
  // The text of the error the task failed with.
  template <class T>
  QString errorOf(QCoro::Task<T> task) {
    try {
      run(std::move(task));
    } catch (const Error& e) {
      return e.text();
    }
    ADD_FAILURE() << "the task did not fail with an error";
    return {};
  }

  void answerLogin(QByteArray body, HttpHeaders headers = {}) {
    HttpAnswer answer = HttpAnswer::json(std::move(body));
    for (auto& [name, value] : headers) answer.withHeader(name, value);
    maker.answer("POST", kLoginPath, answer);
  }
  bool logIn() {
    answerLogin(R"({"code":0,"data":{"token":"tok-1","uid":7}})");
    return run(auth->login(QStringLiteral("ann@x.io"), QStringLiteral("pw")));
  }
  // Waits until the user-information requests reach count and their answers landed.
  void settleRefreshes(int count) {
    EXPECT_TRUE(test::pumpUntil([&] { return maker.requestsTo(kInfoPath).size() >= count && http->requestsInFlight() == 0; }));
    test::pumpPending();
  }
  std::optional<QString> storedUserInfo() const { return preferences->getString(AuthService::kUserInfoKey); }
  bool nothingStored() const { return secure->entries.empty() && !storedUserInfo(); }

  ScopedManualTime time;
  test::ScopedTrustedTestCa trust;
  LoopbackHttpServer maker{LoopbackHttpServer::Scheme::Https};
  test::ScopedEnv env{{"KWELT_SERVICE_BASE_URL", maker.url(u"/").toString().toUtf8()}};
  QTemporaryDir dir;
  std::shared_ptr<test::MemorySecureKeyStore> secure = std::make_shared<test::MemorySecureKeyStore>();
  std::shared_ptr<PreferencesStore> preferences =
      std::make_shared<PreferencesStore>([this] { return dir.path() + QStringLiteral("/preferences.json"); });
  HttpService* http = nullptr;
  AuthService* auth = nullptr;
};

TEST_F(AuthServiceTest, LoginKeepsTheSessionAndARestartRestoresIt) {
  answerLogin(R"({"code":0,"msg":"ok","data":{"token":"tok-1","uid":7,"email":"  Ann@X.io "}})");
  EXPECT_TRUE(run(auth->login(QStringLiteral("ann@x.io"), QStringLiteral("pw"))));

  ASSERT_EQ(maker.requestsTo(kLoginPath).size(), 1);
  const auto request = maker.requestsTo(kLoginPath)[0];
  EXPECT_EQ(parsed(request.body), parsed(QStringLiteral(R"({"type":"MacOs","email":"ann@x.io","password":"pw"})")));
  EXPECT_FALSE(request.hasHeader("authorization"));
  EXPECT_FALSE(request.hasHeader("token"));

  const Value expected = parsed(QStringLiteral(R"({"token":"tok-1","uid":7,"email":"Ann@X.io"})"));
  EXPECT_EQ(secure->entries[AuthService::kTokenEntry], QStringLiteral("tok-1"));
  EXPECT_EQ(parsed(storedUserInfo().value_or(QString())), expected);
  EXPECT_TRUE(auth->isLoggedIn());
  EXPECT_EQ(auth->token().current(), SecretText(QStringLiteral("tok-1")));
  EXPECT_EQ(auth->userInfo().current(), expected);

  AuthService restarted(secure, preferences);
  test::awaitSync(restarted.initFromStorage());
  EXPECT_TRUE(restarted.isLoggedIn());
  EXPECT_EQ(restarted.token().current(), SecretText(QStringLiteral("tok-1")));
  EXPECT_EQ(restarted.userInfo().current(), expected);

  run(auth->clearSession());
  EXPECT_FALSE(auth->isLoggedIn());
  EXPECT_FALSE(auth->token().current().has_value());
  EXPECT_EQ(auth->userInfo().current().size(), 0);
  EXPECT_TRUE(nothingStored());
}

TEST_F(AuthServiceTest, FindsTheTokenWhereverTheLoginAnswerPutsIt) {
  struct Case {
    const char* name;
    const char* body;
    HttpHeaders headers;
    const char* token;
  };
  const Case cases[] = {
      {"body, quoted", R"({"code":0,"token":"  \" quoted \" "})", {}, "quoted"},
      {"body before data", R"({"code":0,"access_token":"b","data":{"token":"d"}})", {}, "b"},
      {"data, bearer", R"({"code":0,"data":{"accessToken":"Bearer abc"}})", {}, "abc"},
      {"named value keeps its attributes", R"({"code":0,"token":"token=abc; Path=/"})", {}, "abc; Path=/"},
      {"authorization header", R"({"code":0,"data":{}})", {{"Authorization", "bearer hdr"}}, "hdr"},
      {"cookie chain", R"({"code":0,"data":{}})", {{"Set-Cookie", "sid=1; token=cookie-tok; Path=/"}}, "cookie-tok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answerLogin(c.body, c.headers);
    EXPECT_TRUE(run(auth->login(QStringLiteral("a@b.c"), QStringLiteral("pw"))));
    EXPECT_EQ(secure->entries[AuthService::kTokenEntry], QString::fromLatin1(c.token));
  }
}

TEST_F(AuthServiceTest, NormalisesATokenCandidate) {
  const std::pair<const char*, const char*> cases[] = {
      {"  plain ", "plain"},
      {"'single'", "single"},
      {"\"   \"", ""},
      {"BEARER  x ", "x"},
      {"X-Auth-Token = v=1", "v=1"},
      {"Cookie=a=1; auth-token=z", "z"},
      {"set-cookie= token=; access_token=q", "q"},
      {"sid=1; path=/", ""},
      {"other=1", "other=1"},
  };
  for (const auto& [candidate, token] : cases) {
    EXPECT_EQ(AuthService::normalizeTokenCandidate(QString::fromLatin1(candidate)), QString::fromLatin1(token))
        << candidate;
  }
}

TEST_F(AuthServiceTest, AFailedLoginChangesNothingAndNeverShowsTheBody) {
  const QString missing = tr(QStringLiteral("login_response_missing_token"), {{QStringLiteral("body"), QStringLiteral("***")}});
  const std::pair<const char*, QString> cases[] = {
      {R"({"code":3,"msg":"  wrong password "})", QStringLiteral("wrong password")},
      {R"({"msg":"no code"})", QStringLiteral("no code")},
      {R"({"code":"x"})", QStringLiteral("Login failed")},
      {"not json", QStringLiteral("Login failed")},
      {R"({"code":0,"data":{"note":"BODY-MARKER"}})", missing},
  };
  for (const auto& [body, message] : cases) {
    SCOPED_TRACE(body);
    answerLogin(body);
    const QString shown = errorOf(auth->login(QStringLiteral("a@b.c"), QStringLiteral("pw")));
    EXPECT_EQ(shown, message);
    EXPECT_FALSE(shown.contains(QStringLiteral("BODY-MARKER")));
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_TRUE(nothingStored());
  }
  maker.answer("POST", kLoginPath, HttpAnswer::json(R"({"msg":"down"})", 500));
  EXPECT_THROW(run(auth->login(QStringLiteral("a@b.c"), QStringLiteral("pw"))), HttpFailure);

  auth->setServiceBaseUrl(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(test::closedLoopbackPort())));
  EXPECT_EQ(errorOf(auth->login(QStringLiteral("a@b.c"), QStringLiteral("pw"))),
            QStringLiteral("Network unavailable, please try again later"));
  EXPECT_TRUE(nothingStored());
}

TEST_F(AuthServiceTest, BuildsTheUserInformationFromTheLoginAnswer) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"code":0,"token":"t","data":{"uid":1,"email":"  "}})", R"({"uid":1,"email":"typed@x.io"})"},
      {R"({"code":0,"token":"t","user":{"a":1,"b":1},"result":{"b":2},"profile":{"c":3}})",
       R"({"a":1,"b":2,"c":3,"email":"typed@x.io"})"},
      {R"({"code":0,"token":"t","data":{}})", R"({"email":"typed@x.io"})"},
  };
  for (const auto& [body, info] : cases) {
    SCOPED_TRACE(body);
    answerLogin(body);
    EXPECT_TRUE(run(auth->login(QStringLiteral("typed@x.io"), QStringLiteral("pw"))));
    EXPECT_EQ(auth->userInfo().current(), parsed(QString::fromLatin1(info)));
  }
}

TEST_F(AuthServiceTest, RefreshesTheUserInformationEvery20SecondsWithTheAuthHeaders) {
  maker.answer("GET", kInfoPath, HttpAnswer::json(R"({"code":0,"data":{"vip":true}})"));
  ASSERT_TRUE(logIn());
  time->advance(AuthService::kUserInfoRefreshMs - 1);
  test::pumpPending();
  EXPECT_TRUE(maker.requestsTo(kInfoPath).isEmpty());  // no refresh at once after a login

  time->advance(1);
  settleRefreshes(1);
  const auto request = maker.requestsTo(kInfoPath)[0];
  EXPECT_EQ(request.header("authorization"), "Bearer tok-1");
  EXPECT_EQ(request.header("x-auth-token"), "tok-1");
  EXPECT_EQ(request.header("access-token"), "tok-1");
  EXPECT_EQ(request.header("token"), "tok-1");
  const Value merged = parsed(QStringLiteral(R"({"token":"tok-1","uid":7,"email":"ann@x.io","vip":true})"));
  EXPECT_EQ(auth->userInfo().current(), merged);
  EXPECT_EQ(parsed(storedUserInfo().value_or(QString())), merged);

  time->advance(AuthService::kUserInfoRefreshMs);
  settleRefreshes(2);
  EXPECT_EQ(maker.requestsTo(kInfoPath).size(), 2);

  // After a restart the watcher refreshes at once.
  AuthService restarted(secure, preferences);
  test::awaitSync(restarted.initFromStorage());
  restarted.startUserInfoWatcher();
  settleRefreshes(3);
  EXPECT_EQ(maker.requestsTo(kInfoPath).size(), 3);
  restarted.onClose();
  auth->stopUserInfoWatcher();
  time->advance(AuthService::kUserInfoRefreshMs);
  test::pumpPending();
  EXPECT_EQ(maker.requestsTo(kInfoPath).size(), 3);
}

TEST_F(AuthServiceTest, MergesOnlyAUserRecordFromARefresh) {
  struct Case {
    HttpAnswer answer;
    bool stored;
    const char* info;
  };
  const Case cases[] = {
      {HttpAnswer::json(R"({"code":0,"data":{"vip":true}})"), true, R"({"email":"e","vip":true})"},
      {HttpAnswer::json(R"({"user":{"email":"new"}})"), true, R"({"email":"new"})"},
      {HttpAnswer::json(R"({"uid":9,"code":0,"msg":"m","message":"x","extra":1})"), true,
       R"({"email":"e","uid":9,"extra":1})"},
      {HttpAnswer::json(R"({"code":5,"data":{"vip":true}})"), false, R"({"email":"e"})"},
      {HttpAnswer::json(R"({"code":0,"data":{}})"), false, R"({"email":"e"})"},
      {HttpAnswer::json(R"({"code":0})", 500), false, R"({"email":"e"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    maker.answer("GET", kInfoPath, c.answer);
    auth->token().set(SecretText(QStringLiteral("tok")));
    auth->loggedIn().set(true);
    auth->userInfo().set(Value::object({{QStringLiteral("email"), QStringLiteral("e")}}));
    EXPECT_EQ(run(auth->refreshUserInfoNow()), c.stored);
    EXPECT_EQ(auth->userInfo().current(), parsed(QString::fromLatin1(c.info)));
  }
  auth->loggedIn().set(false);
  EXPECT_FALSE(run(auth->refreshUserInfoNow()));
  EXPECT_EQ(maker.requestsTo(kInfoPath).size(), std::size(cases));
}

TEST_F(AuthServiceTest, ASlowRefreshBlocksTheNextOneAndItsAnswerAfterLogoutIsDropped) {
  ASSERT_TRUE(logIn());
  maker.answer("GET", kInfoPath, HttpAnswer::json(R"({"code":0,"data":{"vip":true}})").held());
  // Ticks start refreshUserInfoNow; manual time stays put, so the slow
  // request meets no client time-out.
  auto slow = test::launch(auth->refreshUserInfoNow());
  ASSERT_TRUE(test::pumpUntil([&] { return maker.heldCount() == 1; }));
  EXPECT_FALSE(run(auth->refreshUserInfoNow()));
  EXPECT_EQ(maker.requestsTo(kInfoPath).size(), 1);

  run(auth->clearSession());
  maker.releaseHeld();
  ASSERT_TRUE(test::pumpUntil([&] { return slow->done; }));
  EXPECT_FALSE(test::resultOf(slow));
  EXPECT_FALSE(auth->isLoggedIn());
  EXPECT_EQ(auth->userInfo().current().size(), 0);
  EXPECT_TRUE(nothingStored());
}

TEST_F(AuthServiceTest, A401OnARefreshEndsTheSession) {
  maker.answer("GET", kInfoPath, HttpAnswer::json(R"({"code":401})", 401));
  ASSERT_TRUE(logIn());
  EXPECT_FALSE(run(auth->refreshUserInfoNow()));
  test::pumpPending();
  EXPECT_FALSE(auth->isLoggedIn());
  EXPECT_TRUE(nothingStored());
}

TEST_F(AuthServiceTest, RestoringMovesAnOldTokenAndSkipsBrokenUserInformation) {
  preferences->setString(AuthService::kLegacyTokenKey, QStringLiteral("old-tok"));
  preferences->setString(AuthService::kUserInfoKey, QStringLiteral("[1,2]"));
  test::awaitSync(auth->initFromStorage());
  EXPECT_TRUE(auth->isLoggedIn());
  EXPECT_EQ(auth->token().current(), SecretText(QStringLiteral("old-tok")));
  EXPECT_EQ(auth->userInfo().current().size(), 0);
  EXPECT_EQ(secure->entries[AuthService::kTokenEntry], QStringLiteral("old-tok"));
  EXPECT_EQ(preferences->getString(AuthService::kLegacyTokenKey), std::nullopt);

  // A store that cannot answer is not taken for "logged out".
  secure->failReads = true;
  AuthService restarted(secure, preferences);
  EXPECT_THROW(test::awaitSync(restarted.initFromStorage()), SecureStoreUnavailableError);
}

TEST_F(AuthServiceTest, WithoutAServiceAddressLoginFailsAndNothingElseBreaks) {
  test::ScopedEnv unset{{"KWELT_SERVICE_BASE_URL", {}}};
  if (!makerServiceBaseUrl().isEmpty()) GTEST_SKIP() << "this build sets a service address";
  secure->entries[AuthService::kTokenEntry] = QStringLiteral("tok");
  AuthService offline(secure, preferences);
  EXPECT_TRUE(offline.serviceBaseUrl().isEmpty());
  test::awaitSync(offline.initFromStorage());
  EXPECT_TRUE(offline.isLoggedIn());
  EXPECT_EQ(errorOf(offline.login(QStringLiteral("a@b.c"), QStringLiteral("pw"))), makerServiceNotConfigured());
  EXPECT_FALSE(run(offline.refreshUserInfoNow()));
  run(offline.clearSession());
  EXPECT_TRUE(nothingStored());
  EXPECT_TRUE(maker.requests().isEmpty());
}

}  // namespace
}  // namespace kw
