#include "services/transport/http_service.h"

#include "services/auth/auth_service.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/transport/http_test_support.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "support/loopback_http_proxy.h"
#include "support/loopback_http_server.h"
#include "support/test_certificate.h"

#include <gtest/gtest.h>

#include <optional>

namespace kw {
namespace {

using test::HttpAnswer;
using test::LoopbackHttpServer;
using test::pumpPending;
using test::pumpUntil;

class HttpServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceRegistry::instance().reset();
    auth = &ServiceRegistry::instance().put(std::make_unique<AuthService>());
    http = freshService();
    // The real login as the client's session hook, as start-up installs it.
    http->setSessionHook(auth, auth->lifetimeGuard());
  }
  void TearDown() override {
    http.reset();
    pumpPending();
    ServiceRegistry::instance().reset();
  }

  // A client that sees no proxy settings of this machine.
  static std::unique_ptr<HttpService> freshService() { return test::isolatedHttpService(); }

  template <class T>
  T run(QCoro::Task<T> task) {
    return test::runToResult(std::move(task), *time, *http);
  }
  // The kind of failure a launched request ended with; none when it succeeded.
  template <class Pending>
  static std::optional<HttpFailureKind> failureKindOf(const Pending& pending) {
    try {
      test::resultOf(pending);
    } catch (const HttpFailure& failure) {
      return failure.kind();
    }
    return std::nullopt;
  }
  // The failure a request raised.
  template <class T>
  HttpFailure failureOf(QCoro::Task<T> task) {
    try {
      run(std::move(task));
    } catch (const HttpFailure& f) {
      return f;
    }
    ADD_FAILURE() << "the request did not fail";
    return HttpFailure(HttpFailureKind::unknown, nullptr, std::nullopt);
  }

  void logIn(const QString& token, const QUrl& makerBase) {
    auth->setServiceBaseUrl(makerBase);
    auth->token().set(SecretText(token));
    auth->loggedIn().set(true);
    auth->userInfo().set(Value::object({{QStringLiteral("email"), QStringLiteral("a@b.c")}}));
  }

  ScopedManualTime time;
  AuthService* auth = nullptr;
  std::unique_ptr<HttpService> http;
};

TEST_F(HttpServiceTest, RetriesANetworkFailureTwiceAfter200And400Ms) {
  LoopbackHttpServer server;
  server.answer("GET", "/r", HttpAnswer::truncated(R"({"price":"1.5"})"));
  bool probed = false;  // network failures are no error statuses
  auto pending = test::launch(HttpService::runWithHttpStatusErrorProbe(
      [&](CallContext ctx) { return http->get(server.url(u"/r").toString(), {}, {}, ctx); },
      [&](const QList<int>&) { probed = true; }));
  const auto waiting = [&](int requests) {
    return pumpUntil([&] {
      return server.requests().size() == requests && http->requestsInFlight() == 0 && time->pendingCount() > 0;
    });
  };

  ASSERT_TRUE(waiting(1));
  time->advance(199);
  pumpPending();
  EXPECT_EQ(server.requests().size(), 1);
  time->advance(1);
  ASSERT_TRUE(waiting(2));
  time->advance(399);
  pumpPending();
  EXPECT_EQ(server.requests().size(), 2);
  time->advance(1);
  ASSERT_TRUE(pumpUntil([&] { return pending->done; }));

  const auto response = test::resultOf(pending);
  EXPECT_EQ(server.requests().size(), 3);
  EXPECT_EQ(response.statusCode, 0);
  EXPECT_TRUE(response.headers.isEmpty());
  EXPECT_TRUE(response.body.isEmpty());
  EXPECT_FALSE(response.data.has_value());
  EXPECT_FALSE(probed);
}

TEST_F(HttpServiceTest, ARefusingServerEndsAsStatusZeroAfterTheTwoWaits) {
  const QString url = QStringLiteral("http://127.0.0.1:%1/api/v3/time").arg(test::closedLoopbackPort());
  auto pending = test::launch(http->get<ValueMap>(url));
  EXPECT_EQ(test::runToEnd(pending, *time, *http, 100), 600);
  const auto response = test::resultOf(pending);
  EXPECT_EQ(response.statusCode, 0);
  EXPECT_TRUE(response.body.isEmpty());
  EXPECT_FALSE(response.data.has_value());
}

TEST_F(HttpServiceTest, AnErrorStatusReachesTheCallerWithItsResponseAndTheProbe) {
  LoopbackHttpServer server;
  logIn(QStringLiteral("tok-1"), server.url(u"/api"));
  server.answer("GET", "/missing",
                HttpAnswer::json(R"({"code":-1121,"msg":"Invalid symbol."})", 404).withHeader("X-Mbx-Used-Weight", "3"));
  server.answer("GET", "/busy", HttpAnswer::of(503));

  std::vector<QList<int>> outer;
  std::vector<QList<int>> inner;
  HttpFailure failure(HttpFailureKind::unknown, nullptr, std::nullopt);
  auto probed = [&](CallContext ctx) -> QCoro::Task<void> {
    try {
      co_await http->get(server.url(u"/missing").toString(), {}, {}, ctx);
    } catch (const HttpFailure& f) {
      failure = f;
    }
    // A nested probe takes the statuses of its own requests, repeats kept.
    co_await HttpService::runWithHttpStatusErrorProbe(
        [&](CallContext nested) -> QCoro::Task<void> {
          for (int i = 0; i < 2; ++i) {
            try {
              co_await http->get(server.url(u"/busy").toString(), {}, {}, nested);
            } catch (const HttpFailure&) {
            }
          }
        },
        [&](const QList<int>& s) { inner.push_back(s); }, ctx);
    co_await http->get(server.url(u"/missing").toString(), {}, {}, ctx);  // fails: rethrown after the callback
  };
  auto pending = test::launch(
      HttpService::runWithHttpStatusErrorProbe(probed, [&](const QList<int>& s) { outer.push_back(s); }));
  test::runToEnd(pending, *time, *http);
  ASSERT_TRUE(pending->done);
  EXPECT_THROW(std::rethrow_exception(pending->error), HttpFailure);

  EXPECT_EQ(failure.kind(), HttpFailureKind::badResponse);
  EXPECT_EQ(failure.statusCode(), 404);
  ASSERT_TRUE(failure.response());
  EXPECT_EQ(failure.response()->body, QStringLiteral(R"({"code":-1121,"msg":"Invalid symbol."})"));
  EXPECT_EQ(failure.response()->headers.value(QStringLiteral("x-mbx-used-weight")), QStringLiteral("3"));
  EXPECT_EQ(failure.response()->data->value(QStringLiteral("code")).toInt(), -1121);
  EXPECT_EQ(QString::fromUtf8(failure.what()), QStringLiteral("HTTP failure [bad response]: status 404"));

  EXPECT_EQ(inner, (std::vector<QList<int>>{{503, 503}}));
  EXPECT_EQ(outer, (std::vector<QList<int>>{{404, 404}}));
  EXPECT_EQ(server.requestsTo(QStringLiteral("/missing")).size(), 2);  // never retried
  EXPECT_EQ(server.requestsTo(QStringLiteral("/busy")).size(), 2);
  EXPECT_TRUE(auth->isLoggedIn());  // only a 401 touches the session

  // Nothing failed with a status: the callback is not called.
  bool called = false;
  server.answer("GET", "/ok", HttpAnswer::json("{}"));
  run(HttpService::runWithHttpStatusErrorProbe(
      [&](CallContext ctx) { return http->get(server.url(u"/ok").toString(), {}, {}, ctx); },
      [&](const QList<int>&) { called = true; }));
  EXPECT_FALSE(called);
}

TEST_F(HttpServiceTest, A401FromTheMakersServiceWithTheCurrentTokenEndsTheSession) {
  LoopbackHttpServer maker;
  LoopbackHttpServer exchange;
  maker.answer("", "/api/user/info", HttpAnswer::json(R"({"code":401})", 401));
  exchange.answer("", "/api/v3/account", HttpAnswer::json(R"({"code":-2015})", 401));
  struct Case {
    const char* name;
    const char* value;
    bool toMaker;
    bool clears;
  };
  const Case cases[] = {
      {"Authorization", "Bearer tok-123", true, true},
      {"authorization", "  bEaReR   tok-123  ", true, true},
      {"X-Auth-Token", "tok-123", true, true},
      {"access-token", "Bearer tok-123", true, true},
      {" Token ", "tok-123", true, true},
      {"Authorization", "Bearer tok-999", true, false},
      {"X-Api-Key", "tok-123", true, false},
      {"Authorization", "Bearer tok-123", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.value + (c.toMaker ? " to the maker" : " to an exchange"));
    logIn(QStringLiteral(" tok-123 "), maker.url(u"/api"));
    const LoopbackHttpServer& server = c.toMaker ? maker : exchange;
    const QString path = c.toMaker ? QStringLiteral("/api/user/info") : QStringLiteral("/api/v3/account");
    const HttpFailure failure = failureOf(http->get(
        server.url(path).toString(), Value::object({{QString::fromLatin1(c.name), c.value}})));
    EXPECT_EQ(failure.statusCode(), 401);
    EXPECT_EQ(!auth->isLoggedIn(), c.clears);
    EXPECT_EQ(!auth->token().current().has_value(), c.clears);
    EXPECT_EQ(auth->userInfo().current().size() == 0, c.clears);
  }
  // The login token never left for the exchange; its own headers did.
  ASSERT_EQ(exchange.requests().size(), 1);
  EXPECT_FALSE(exchange.requests()[0].hasHeader("authorization"));
  EXPECT_EQ(maker.requests()[0].header("authorization"), "Bearer tok-123");
}

TEST_F(HttpServiceTest, ErrorsOfTheSessionDuringThe401RuleAreSwallowed) {
  struct FailingAuth : AuthService {
    int calls = 0;
    QCoro::Task<void> clearSession() override {
      ++calls;
      throw Error(QStringLiteral("keychain locked"));
      co_return;
    }
  };
  ServiceRegistry::instance().reset();
  auto& failing = ServiceRegistry::instance().put<AuthService>(std::make_unique<FailingAuth>());
  auth = &failing;
  http->setSessionHook(&failing, failing.lifetimeGuard());
  LoopbackHttpServer maker;
  maker.answer("GET", "/api/user/info", HttpAnswer::of(401));
  logIn(QStringLiteral("tok"), maker.url(u"/api"));
  const HttpFailure failure = failureOf(
      http->get(maker.url(u"/api/user/info").toString(), Value::object({{"Authorization", "Bearer tok"}})));
  EXPECT_EQ(failure.kind(), HttpFailureKind::badResponse);
  EXPECT_EQ(static_cast<FailingAuth&>(failing).calls, 1);
}

// A hook of the test's own: what the client asks of it and tells it.
class FakeSessionHook : public HttpSessionHook {
 public:
  std::optional<SecretText> sessionToken() const override { return token; }
  QUrl makerOrigin() const override { return origin; }
  QCoro::Task<void> onUnauthorized() override {
    ++unauthorized;
    co_return;
  }

  std::optional<SecretText> token;
  QUrl origin;
  int unauthorized = 0;
  Lifetime lifetime;
};

TEST_F(HttpServiceTest, TheSessionHookDecidesWhereTheTokenGoesAndHearsTheMakersRefusal) {
  LoopbackHttpServer maker;
  LoopbackHttpServer exchange;
  maker.answer("", "/api/user/info", HttpAnswer::of(401));
  exchange.answer("", "/api/v3/account", HttpAnswer::of(401));
  const Value withToken = Value::object({{"Authorization", "Bearer tok-7"}});
  auto sendBoth = [&] {
    failureOf(http->get(maker.url(u"/api/user/info").toString(), withToken));
    failureOf(http->get(exchange.url(u"/api/v3/account").toString(), withToken));
  };

  FakeSessionHook hook;
  hook.token = SecretText(QStringLiteral("tok-7"));
  hook.origin = maker.url(u"/api");
  http->setSessionHook(&hook, hook.lifetime.guard());
  ASSERT_EQ(http->sessionHook(), &hook);
  sendBoth();
  EXPECT_EQ(hook.unauthorized, 1) << "only the maker's 401 reaches the hook";
  EXPECT_TRUE(maker.requests().last().hasHeader("authorization"));
  EXPECT_FALSE(exchange.requests().last().hasHeader("authorization"));

  // Once its owner is gone, or with no hook, nothing is left out and a 401
  // is an error status like any other.
  hook.lifetime.release();
  EXPECT_EQ(http->sessionHook(), nullptr);
  sendBoth();
  http->setSessionHook(nullptr, {});
  sendBoth();
  EXPECT_EQ(hook.unauthorized, 1);
  EXPECT_TRUE(exchange.requests().last().hasHeader("authorization"));
  EXPECT_EQ(exchange.requests().size(), 3);

  // Closing the client lets go of the hook.
  http->setSessionHook(&hook, Lifetime().guard());
  EXPECT_EQ(http->sessionHook(), nullptr) << "a guard of a lifetime already gone";
  Lifetime alive;
  http->setSessionHook(&hook, alive.guard());
  http->onClose();
  EXPECT_EQ(http->sessionHook(), nullptr);
}

// A closed or destroyed client ends its requests at once, with no turn of
// the event loop or of the clock to come: one on the wire and one waiting
// between attempts resume as cancelled, and no coroutine stays suspended on a
// reply the network manager frees unanswered or on a timer nobody runs.
TEST_F(HttpServiceTest, ARequestOnTheWireOrBetweenAttemptsEndsCancelledWhenTheClientCloses) {
  LoopbackHttpServer server;
  server.answer("GET", "/held", HttpAnswer::json("{}").held());
  const QString held = server.url(u"/held").toString();
  const QString refused = QStringLiteral("http://127.0.0.1:%1/r").arg(test::closedLoopbackPort());
  const struct {
    const char* name;
    QString url;
    bool destroyed;
  } cases[] = {
      {"on the wire, closed", held, false},
      {"on the wire, destroyed", held, true},
      {"between attempts, closed", refused, false},
      {"between attempts, destroyed", refused, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pending = test::launch(http->get<Value>(c.url));
    // Held by the server, or refused once and waiting out the pause.
    ASSERT_TRUE(pumpUntil([&] {
      return server.heldCount() == 1 || (http->requestsInFlight() == 0 && time->pendingCount() == 1);
    }));
    if (c.destroyed) {
      http.reset();
    } else {
      http->onClose();
    }
    ASSERT_TRUE(pending->done);
    EXPECT_EQ(failureKindOf(pending), HttpFailureKind::cancelled);
    http = freshService();
    ASSERT_TRUE(pumpUntil([&] { return server.heldCount() == 0; }));
  }
}

// The wait between attempts belongs to the request, not to its timer: a
// scheduler that goes first (a test's manual time, a closing program's
// timers) cannot keep the close from ending it.
TEST_F(HttpServiceTest, ARequestBetweenAttemptsEndsAtTheCloseWhenItsTimerIsGone) {
  std::optional<ScopedManualTime> local;
  local.emplace();
  auto pending = test::launch(http->get<Value>(QStringLiteral("http://127.0.0.1:%1/r").arg(test::closedLoopbackPort())));
  ASSERT_TRUE(pumpUntil([&] { return http->requestsInFlight() == 0 && (**local).pendingCount() == 1; }));
  local.reset();
  http->onClose();
  ASSERT_TRUE(pending->done);
  EXPECT_EQ(failureKindOf(pending), HttpFailureKind::cancelled);
}

// A caller the close resumed may ask again at once: that request must end
// too, unsent, or it would wait on the wire for an answer nothing delivers.
TEST_F(HttpServiceTest, ARequestMadeAfterTheClientClosedEndsCancelledUnsent) {
  LoopbackHttpServer server;
  server.answer("GET", "/held", HttpAnswer::json("{}").held());
  http->onClose();
  auto pending = test::launch(http->get<Value>(server.url(u"/held").toString()));
  ASSERT_TRUE(pending->done);
  EXPECT_EQ(failureKindOf(pending), HttpFailureKind::cancelled);
  test::pumpPending();
  EXPECT_EQ(server.heldCount(), 0);
  EXPECT_EQ(http->requestsInFlight(), 0);
}

TEST_F(HttpServiceTest, SendsMergedHeadersAndFlattensTheAnswersHeaders) {
  LoopbackHttpServer server;
  server.answer("GET", "/h",
                HttpAnswer::json("{}")
                    .withHeader("X-Multi", "a")
                    .withHeader("X-Multi", "b")
                    .withHeader("Set-Cookie", "sid=s1; Path=/")
                    .withHeader("Set-Cookie", "theme=dark")
                    .withHeader("X-Empty", ""));
  const auto response = run(http->get(
      server.url(u"/h").toString(),
      Value::object({{"content-type", "text/plain"},
                                 {"X-Weight", 7},
                                 {"X-Ratio", 1.5},
                                 {"X-Flag", true},
                                 {"X-MBX-APIKEY", Value::secret(QStringLiteral("test-api-key"))}})));
  ASSERT_EQ(server.requests().size(), 1);
  const auto& sent = server.requests()[0];
  int contentTypes = 0;
  for (const auto& [name, value] : sent.headers)
    if (name.compare("content-type", Qt::CaseInsensitive) == 0) ++contentTypes;
  EXPECT_EQ(contentTypes, 1);
  EXPECT_EQ(sent.header("content-type"), "text/plain");
  EXPECT_EQ(sent.header("x-weight"), "7");
  EXPECT_EQ(sent.header("x-ratio"), "1.5");
  EXPECT_EQ(sent.header("x-flag"), "true");
  EXPECT_EQ(sent.header("x-mbx-apikey"), "test-api-key");

  // Qt joins repeated headers with ", " before we see them.
  EXPECT_EQ(response.headers.value(QStringLiteral("x-multi")), QStringLiteral("a, b"));
  EXPECT_EQ(response.setCookies, (QStringList{"sid=s1; Path=/", "theme=dark"}));
  EXPECT_EQ(response.headers.value(QStringLiteral("set-cookie")), QStringLiteral("sid=s1; Path=/,theme=dark"));
  EXPECT_FALSE(response.headers.contains(QStringLiteral("x-empty")));

  // Without headers of the caller the default content type goes out.
  run(http->get(server.url(u"/h").toString()));
  EXPECT_EQ(server.requests()[1].header("content-type"), "application/json");
}

TEST_F(HttpServiceTest, CastsTheBodyByTheRules) {
  const Value object = Value::object({{"a", 1}});
  const QString objectText = QStringLiteral(R"({"a":1})");
  EXPECT_EQ(HttpService::castData<QString>(object, objectText), objectText);
  EXPECT_EQ(HttpService::castData<QString>(Value("x"), QStringLiteral(R"("x")")), QStringLiteral("x"));
  EXPECT_EQ(HttpService::castData<QString>(Value(), QString()), QString());
  EXPECT_FALSE(HttpService::castData<ValueMap>(Value(ValueList{1, 2}), QStringLiteral("[1,2]")));
  EXPECT_EQ(HttpService::castData<ValueMap>(object, objectText)->at(QStringLiteral("a")), Value(1));
  EXPECT_EQ(HttpService::castData<ValueList>(Value(ValueList{1, 2}), QStringLiteral("[1,2]"))->size(), 2u);
  EXPECT_EQ(HttpService::castData<double>(Value(5), QStringLiteral("5")), 5.0);
  EXPECT_FALSE(HttpService::castData<qint64>(Value(5.5), QStringLiteral("5.5")));
  EXPECT_FALSE(HttpService::castData<bool>(Value("true"), QStringLiteral("true")).has_value());
  EXPECT_FALSE(HttpService::castData<Value>(Value(), QString()));
  EXPECT_EQ(HttpService::castData<Value>(Value("plain"), QStringLiteral("plain")), Value("plain"));

  EXPECT_EQ(HttpService::decodeOrRaw(QString()), Value());
  EXPECT_EQ(HttpService::decodeOrRaw(QStringLiteral("not json")), Value("not json"));
  EXPECT_EQ(HttpService::decodeOrRaw(QStringLiteral(R"({"a":1})")), object);

  LoopbackHttpServer server;
  server.answer("GET", "/object", HttpAnswer::json(objectText.toUtf8()));
  server.answer("GET", "/list", HttpAnswer::json("[1,2]"));
  server.answer("GET", "/empty", HttpAnswer::of(200));
  server.answer("GET", "/text", HttpAnswer::text("pong"));
  EXPECT_EQ(run(http->get<QString>(server.url(u"/object").toString())).data, objectText);
  const auto list = run(http->get<ValueMap>(server.url(u"/list").toString()));
  EXPECT_FALSE(list.data);
  EXPECT_EQ(list.body, QStringLiteral("[1,2]"));
  const auto empty = run(http->get(server.url(u"/empty").toString()));
  EXPECT_EQ(empty.statusCode, 200);
  EXPECT_TRUE(empty.body.isEmpty());
  EXPECT_FALSE(empty.data);
  EXPECT_EQ(run(http->get(server.url(u"/text").toString())).data, Value("pong"));
}

// The answer's value is the body text's, whatever bytes the text came from.
TEST_F(HttpServiceTest, DecodesAnAnswerAsItsBodyText) {
  const QByteArray bodies[] = {
      R"({"a":"\u00e9","b":[1,2.5]})",
      "{\"a\":\"\xC3\xA9\"}",
      "\xEF\xBB\xBF{\"a\":1}",  // the text drops the byte order mark
      "{\"a\":\"\xFF\"}",       // and replaces the invalid byte
      "\xEF\xBB\xBF",           // nothing left
      R"("quoted")",
      "[1,2",
      "plain \xFF text",
  };
  LoopbackHttpServer server;
  for (const QByteArray& bytes : bodies) {
    SCOPED_TRACE(bytes.toStdString());
    server.answer("GET", "/b", HttpAnswer::json(bytes));
    const auto response = run(http->get(server.url(u"/b").toString()));
    EXPECT_EQ(response.body, QString::fromUtf8(bytes));
    const Value expected = HttpService::decodeOrRaw(response.body);
    const Value got = response.data.value_or(Value());
    EXPECT_EQ(got, expected) << got.debugString().toStdString() << " vs " << expected.debugString().toStdString();
    EXPECT_EQ(response.data.has_value(), !expected.isNull());
  }
}

// A caller with its own reader takes the bytes alone; an error answer still
// comes decoded with its failure.
TEST_F(HttpServiceTest, ARawAnswerIsItsBytesAloneAndAnErrorStaysDecoded) {
  LoopbackHttpServer server;
  const QByteArray bytes = "[[1,\"\xC3\xA9\"]] \xFF";
  server.answer("GET", "/raw", HttpAnswer::json(bytes));
  server.answer("GET", "/missing", HttpAnswer::json(R"({"code":-1121})", 404));
  const CallContext raw = CallContext().withRawAnswer();
  const auto answer = run(http->get(server.url(u"/raw").toString(), {}, {}, raw));
  EXPECT_EQ(answer.statusCode, 200);
  EXPECT_EQ(answer.rawBody, bytes);
  EXPECT_TRUE(answer.body.isEmpty());
  EXPECT_FALSE(answer.data.has_value());
  EXPECT_TRUE(run(http->get(server.url(u"/raw").toString())).rawBody.isEmpty());
  const HttpFailure failure = failureOf(http->get(server.url(u"/missing").toString(), {}, {}, raw));
  ASSERT_TRUE(failure.response());
  EXPECT_EQ(failure.response()->data.value_or(Value()).value(QStringLiteral("code")).toInt(), -1121);
}

TEST_F(HttpServiceTest, SendsQueryAndBodyByMethod) {
  LoopbackHttpServer server;
  server.setHandler([](const test::RecordedRequest&) { return HttpAnswer::json(R"({"ok":true})"); });
  const Value query = Value::object({{"symbol", "BTC USDT"}, {"limit", 5}, {"price", 1.5}, {"all", true},
                                     {"sig", "a+b/c=="}, {"note", QStringLiteral("中")}});
  run(http->get(server.url(u"/q?fixed=1").toString(), {}, query));
  run(http->post(server.url(u"/p").toString(),
                 Value::object({{"qty", 1.0}, {"side", "BUY"}}), {}, Value::object({{"t", 1}})));
  run(http->post(server.url(u"/p").toString(), "a=1&b=2"));
  run(http->put(server.url(u"/u").toString(), Value(), Value::object({{"listenKey", "k"}})));
  run(http->deleteRequest(server.url(u"/d").toString()));

  const auto& seen = server.requests();
  ASSERT_EQ(seen.size(), 5);
  EXPECT_EQ(seen[0].rawQuery, "fixed=1&symbol=BTC+USDT&limit=5&price=1.5&all=true&sig=a%2Bb%2Fc%3D%3D&note=%E4%B8%AD");
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].rawQuery, "t=1");
  EXPECT_EQ(seen[1].body, R"({"qty":1.0,"side":"BUY"})");
  EXPECT_EQ(seen[2].body, "a=1&b=2");
  EXPECT_EQ(seen[3].method, "PUT");
  EXPECT_EQ(seen[3].rawQuery, "listenKey=k");
  EXPECT_TRUE(seen[3].body.isEmpty());
  EXPECT_EQ(seen[4].method, "DELETE");
  EXPECT_TRUE(seen[4].rawQuery.isEmpty());
  EXPECT_TRUE(seen[4].body.isEmpty());
}

TEST_F(HttpServiceTest, VerifiesTlsAndTreatsARejectedCertificateAsANetworkFailure) {
  LoopbackHttpServer server(LoopbackHttpServer::Scheme::Https);
  server.answer("GET", "/secure", HttpAnswer::json(R"({"ok":1})"));
  const QString url = server.url(u"/secure").toString();

  const auto rejected = run(http->get(url));
  EXPECT_EQ(rejected.statusCode, 0);
  EXPECT_TRUE(server.requests().isEmpty());

  test::ScopedTrustedTestCa trust;
  http = freshService();
  const auto accepted = run(http->get(url));
  EXPECT_EQ(accepted.statusCode, 200);
  EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(HttpServiceTest, TimesTheConnectPhaseItself) {
  // Accepts and never answers the TLS handshake. Qt hangs the later attempts
  // on that same half-made connection; each still times out on its own.
  test::LoopbackHttpProxy silent(test::LoopbackHttpProxy::Mode::Stall);
  auto pending = test::launch(http->get(QStringLiteral("https://127.0.0.1:%1/x").arg(silent.port())));
  ASSERT_TRUE(pumpUntil([&] { return silent.acceptedCount() == 1; }));
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // The connect time-out and the answer limit.
    ASSERT_TRUE(pumpUntil([&] { return http->requestsInFlight() == 1 && time->pendingCount() == 2; })) << attempt;
    time->advance(HttpService::kConnectTimeoutMs - 1);
    pumpPending();
    EXPECT_EQ(http->requestsInFlight(), 1) << attempt;
    time->advance(1);
    EXPECT_EQ(http->requestsInFlight(), 0) << attempt;
    if (attempt < 3) {
      ASSERT_TRUE(pumpUntil([&] { return time->pendingCount() > 0; }));
      time->advance(attempt * HttpService::kRetryStepMs);
    }
  }
  ASSERT_TRUE(pumpUntil([&] { return pending->done; }));
  EXPECT_EQ(test::resultOf(pending).statusCode, 0);
}

TEST_F(HttpServiceTest, ARequestThatWentOutWaitsPastTheConnectTimeOutForItsAnswer) {
  // Qt 6.4 tells a request without a body nothing when it goes out, and a
  // request on a pooled connection nothing at all.
  test::ScopedTrustedTestCa trust;
  http = freshService();
  struct Case {
    const char* label;
    LoopbackHttpServer::Scheme scheme;
    bool withBody;
    bool pooled;  // a first request leaves a connection to the server
  };
  const Case cases[] = {
      {"https GET, new connection", LoopbackHttpServer::Scheme::Https, false, false},
      {"https POST, new connection", LoopbackHttpServer::Scheme::Https, true, false},
      {"https GET, pooled connection", LoopbackHttpServer::Scheme::Https, false, true},
      {"http GET, pooled connection", LoopbackHttpServer::Scheme::Http, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoopbackHttpServer server(c.scheme);
    server.answer("", "/warm", HttpAnswer::json("{}"));
    server.answer("", "/slow", HttpAnswer::json(R"({"ok":1})").held());
    if (c.pooled) {
      ASSERT_EQ(run(http->get(server.url(u"/warm").toString())).statusCode, 200);
    }
    const QString url = server.url(u"/slow").toString();
    auto pending = c.withBody ? test::launch(http->post(url, Value::object({{"qty", 1}})))
                              : test::launch(http->get(url));
    ASSERT_TRUE(pumpUntil([&] { return server.heldCount() == 1; }));
    pumpPending();

    time->advance(HttpService::kConnectTimeoutMs + 5000);
    pumpPending();
    EXPECT_FALSE(pending->done);
    EXPECT_EQ(server.heldCount(), 1);

    server.releaseHeld();
    ASSERT_TRUE(pumpUntil([&] { return pending->done; }));
    EXPECT_EQ(test::resultOf(pending).statusCode, 200);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/slow")).size(), 1);  // never retried
  }
}

TEST_F(HttpServiceTest, ARequestThatChangesSomethingReachesTheServerOnceWhateverBecomesOfItsAnswer) {
  // Qt resends by itself on a connection closed before the answer; neither
  // it nor the client may repeat a POST, PUT or DELETE that asks for nothing.
  struct Case {
    const char* label;
    HttpAnswer answer;
    bool pooled;  // a first request leaves a connection to the server
    const char* method;
  };
  const Case cases[] = {
      {"closed before the answer", HttpAnswer::dropped(), false, "POST"},
      {"closed before the answer, pooled connection", HttpAnswer::dropped(), true, "POST"},
      {"closed before the answer, DELETE", HttpAnswer::dropped(), false, "DELETE"},
      {"closed before the answer, PUT", HttpAnswer::dropped(), false, "PUT"},
      {"answer cut mid-body", HttpAnswer::truncated(R"({"orderId":1})"), false, "POST"},
  };
  const CallContext plain;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoopbackHttpServer server;
    server.answer("", "/warm", HttpAnswer::json("{}"));
    server.answer("", "/order", c.answer);
    if (c.pooled) {
      ASSERT_EQ(run(http->get(server.url(u"/warm").toString())).statusCode, 200);
    }
    const QString url = server.url(u"/order?symbol=BTCUSDT").toString();
    const QByteArray method = c.method;
    auto task = method == "POST"   ? http->post(url, Value(), {}, {}, plain)
                : method == "PUT" ? http->put(url, {}, {}, plain)
                                  : http->deleteRequest(url, {}, plain);
    const auto pending = test::launch(std::move(task));
    EXPECT_EQ(test::runToEnd(pending, *time, *http), 0);  // no wait before a second attempt
    EXPECT_EQ(test::resultOf(pending).statusCode, 0);
    ASSERT_EQ(server.requestsTo(QStringLiteral("/order")).size(), 1);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/order"))[0].method, method);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/order"))[0].rawQuery, "symbol=BTCUSDT");
  }
  // Marked idempotent, the same request is tried again like a GET; a GET
  // sent once is not.
  LoopbackHttpServer server;
  server.answer("", "/read", HttpAnswer::dropped());
  server.answer("", "/look", HttpAnswer::dropped());
  EXPECT_EQ(run(http->post(server.url(u"/read").toString(), Value(), {}, {}, CallContext().idempotent())).statusCode, 0);
  EXPECT_GT(server.requestsTo(QStringLiteral("/read")).size(), 1);
  EXPECT_EQ(run(http->get(server.url(u"/look").toString(), {}, {}, CallContext().sentOnce())).statusCode, 0);
  EXPECT_EQ(server.requestsTo(QStringLiteral("/look")).size(), 1);
}

TEST_F(HttpServiceTest, ARequestThatAsksForNoLimitStopsAtTheDefaultAnswerLimit) {
  // Over TLS, so that Qt tells the connection is made and the connect
  // time-out stays out of the way.
  test::ScopedTrustedTestCa trust;
  http = freshService();
  struct Case {
    const char* label;
    CallContext context;
    int attempts;
  };
  const Case cases[] = {{"a read", CallContext().idempotent(), HttpService::kAttempts}, {"an order", CallContext(), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoopbackHttpServer server(LoopbackHttpServer::Scheme::Https);
    server.answer("", "/held", HttpAnswer::json("{}").held());
    const QString url = server.url(u"/held").toString();
    const auto pending = test::launch(http->post(url, Value::object({{"qty", 1}}), {}, {}, c.context));
    for (int attempt = 1; attempt <= c.attempts; ++attempt) {
      ASSERT_TRUE(pumpUntil([&] { return server.requestsTo(QStringLiteral("/held")).size() == attempt && server.heldCount() == 1; }));
      time->advance(HttpService::kDefaultAnswerLimitMs - 1);
      pumpPending();
      EXPECT_EQ(http->requestsInFlight(), 1) << attempt;
      time->advance(1);
      if (attempt == c.attempts) break;
      ASSERT_TRUE(pumpUntil([&] { return http->requestsInFlight() == 0 && time->pendingCount() > 0; }));
      time->advance(attempt * HttpService::kRetryStepMs);
    }
    ASSERT_TRUE(pumpUntil([&] { return pending->done; }));
    EXPECT_EQ(test::resultOf(pending).statusCode, 0);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/held")).size(), c.attempts);
  }
}

TEST_F(HttpServiceTest, AnAnswerLimitGivesUpAHeldAnswerAsANetworkFailure) {
  LoopbackHttpServer server;
  server.answer("", "/order", HttpAnswer::json(R"({"orderId":1})").held());
  const auto pending = test::launch(http->post(server.url(u"/order").toString(), Value(), {}, {},
                                               CallContext().withAnswerLimit(8000)));
  ASSERT_TRUE(pumpUntil([&] { return server.heldCount() == 1; }));
  time->advance(7999);
  pumpPending();
  EXPECT_FALSE(pending->done);
  time->advance(1);
  ASSERT_TRUE(pumpUntil([&] { return pending->done; }));
  EXPECT_EQ(test::resultOf(pending).statusCode, 0);
  EXPECT_EQ(server.requestsTo(QStringLiteral("/order")).size(), 1);

  // A GET under a limit is still retried, each attempt within the limit.
  LoopbackHttpServer slow;
  slow.answer("GET", "/look", HttpAnswer::json("{}").held());
  const auto looking = test::launch(http->get(slow.url(u"/look").toString(), {}, {}, CallContext().withAnswerLimit(1000)));
  for (int attempt = 1; attempt <= HttpService::kAttempts; ++attempt) {
    ASSERT_TRUE(pumpUntil([&] { return slow.requestsTo(QStringLiteral("/look")).size() == attempt && slow.heldCount() == 1; }));
    time->advance(999);
    pumpPending();
    EXPECT_EQ(http->requestsInFlight(), 1) << attempt;
    time->advance(1);
    if (attempt == HttpService::kAttempts) break;
    ASSERT_TRUE(pumpUntil([&] { return http->requestsInFlight() == 0 && time->pendingCount() > 0; }));
    time->advance(attempt * HttpService::kRetryStepMs);
  }
  ASSERT_TRUE(pumpUntil([&] { return looking->done; }));
  EXPECT_EQ(test::resultOf(looking).statusCode, 0);
  EXPECT_EQ(slow.requestsTo(QStringLiteral("/look")).size(), 3);
}

TEST_F(HttpServiceTest, NoErrorTextOrLineCarriesTheKeySecretSignatureOrToken) {
  const QString key = QStringLiteral("KEY-7f3a9c");
  const QString secret = QStringLiteral("SECRET-55e1d0");
  const QString signature = QStringLiteral("SIG-c0ffee42");
  const QString token = QStringLiteral("TOKEN-b16b00b5");
  CapturedDiagnostics printed;
  LoopbackHttpServer server;
  LoopbackHttpServer maker;
  logIn(token, maker.url(u"/api"));
  // An exchange that echoes what it was sent, as error answers often do.
  server.setHandler([&](const test::RecordedRequest& r) {
    return HttpAnswer::json(r.rawQuery + r.body + r.header("x-mbx-apikey"), 400);
  });
  maker.answer("", "/api/user/info", HttpAnswer::of(401, token.toUtf8()));
  const Value headers = Value::object({{"X-MBX-APIKEY", Value::secret(key)}, {"X-Secret", secret}});
  const Value query = Value::object({{"timestamp", 1}, {"signature", signature}});
  const Value body = Value::object({{"secret", secret}});
  const QString refused = QStringLiteral("http://127.0.0.1:%1/api").arg(test::closedLoopbackPort());

  QStringList texts;
  auto collect = [&](QCoro::Task<HttpServiceResponse<Value>> task) {
    try {
      run(std::move(task));
    } catch (const std::exception& e) {
      texts << QString::fromUtf8(e.what()) << describeException(std::current_exception());
      if (const auto* f = dynamic_cast<const HttpFailure*>(&e); f && f->error()) texts << describeException(f->error());
    }
  };
  collect(http->post(server.url(u"/api/v3/order").toString(), body, headers, query));
  collect(http->get(maker.url(u"/api/user/info").toString(),
                    Value::object({{"Authorization", QStringLiteral("Bearer ") + token}})));
  collect(http->get(refused, headers, query));
  // The texts of the network failures themselves.
  texts << describeException(transport::fromReplyError(
      QNetworkReply::ProtocolFailure,
      QStringLiteral("Error transferring https://api.binance.com/api/v3/order?signature=") + signature, {}, {}, false));

  ASSERT_GE(texts.size(), 3);
  const QString everything = texts.join(QLatin1Char('\n')) + printed.joined();
  for (const QString& s : {key, secret, signature, token})
    EXPECT_FALSE(everything.contains(s)) << s.toStdString() << " in " << everything.toStdString();
  EXPECT_TRUE(printed.lines().isEmpty());  // the client logs nothing
}

}  // namespace
}  // namespace kw
