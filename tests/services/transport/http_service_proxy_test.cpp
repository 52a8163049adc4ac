#include "services/settings/config_proxy_inputs.h"
#include "services/settings/config_service.h"
#include "services/transport/http_service.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/transport/http_test_support.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "support/loopback_http_proxy.h"
#include "support/loopback_http_server.h"
#include "support/test_certificate.h"

#include <QNetworkProxy>

#include <gtest/gtest.h>

// The proxy choice of HttpService shown against the loopback proxy.
namespace kw {
namespace {

using test::HttpAnswer;
using test::LoopbackHttpProxy;
using test::LoopbackHttpServer;
using test::pumpPending;

class HttpServiceProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceRegistry::instance().reset();
    config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    // As start-up installs it: the settings' proxy inputs are the default.
    ProxyInputs::installDefault(configProxyInputs());
    server.answer("GET", "/x", HttpAnswer::json(R"({"ok":1})"));
  }
  void TearDown() override {
    http.reset();
    pumpPending();
    ProxyInputs::installDefault(std::nullopt);
    ServiceRegistry::instance().reset();
  }

  // Reads the settings service and the real process environment; the system
  // settings come from the fake reader.
  HttpService& start() {
    http = std::make_unique<HttpService>();
    http->proxyResolver().setSystemProxyReader(std::make_unique<test::FakeSystemProxyReader>(system));
    test::awaitSync(http->init());
    return *http;
  }
  HttpServiceResponse<Value> get(const QUrl& url) {
    return test::runToResult(http->get(url.toString()), *time, *http);
  }
  QString proxyKey(const LoopbackHttpProxy& p) const { return QStringLiteral("proxy:") + p.url().toString(); }

  ScopedManualTime time;
  test::ScopedEnv env{test::ScopedEnv::noProxies()};
  std::shared_ptr<test::FakeSystemProxyReader::State> system = std::make_shared<test::FakeSystemProxyReader::State>();
  ConfigService* config = nullptr;
  LoopbackHttpServer server;
  LoopbackHttpProxy proxy;
  std::unique_ptr<HttpService> http;
};

TEST_F(HttpServiceProxyTest, TheUsersProxyComesFirst) {
  test::ScopedEnv other{{"HTTPS_PROXY", "http://127.0.0.1:1"}};
  config->proxyUrl().set(proxy.url().toString());
  start();
  EXPECT_EQ(get(server.url(u"/x")).statusCode, 200);
  ASSERT_EQ(proxy.requests().size(), 1);
  EXPECT_EQ(proxy.requests()[0].target, server.url(u"/x").toEncoded());
  EXPECT_EQ(http->currentProxyKey(), proxyKey(proxy));
  EXPECT_EQ(system->reads, 0);
}

TEST_F(HttpServiceProxyTest, TheEnvironmentVariablesAreHonoured) {
  {
    test::ScopedEnv vars{{"HTTPS_PROXY", "  "}, {"http_proxy", proxy.url().toEncoded()}};
    start();
    EXPECT_EQ(get(server.url(u"/x")).statusCode, 200);
    EXPECT_EQ(proxy.requests().size(), 1);
    EXPECT_EQ(http->currentProxyKey(), proxyKey(proxy));
  }
  {
    // no_proxy exempts the loopback server; the choice itself stays.
    test::ScopedEnv vars{{"ALL_PROXY", proxy.url().toEncoded()}, {"NO_PROXY", "localhost,127.0.0.1"}};
    EXPECT_EQ(get(server.url(u"/x")).statusCode, 200);
    EXPECT_EQ(proxy.requests().size(), 1);
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(http->currentProxyKey(), proxyKey(proxy));
  }
  EXPECT_EQ(get(server.url(u"/x")).statusCode, 200);
  EXPECT_EQ(http->currentProxyKey(), QStringLiteral("direct"));
}

TEST_F(HttpServiceProxyTest, TheSystemProxyComesLastAndOnlyWhenSwitchedOn) {
  system->answer = SystemProxyInfo{proxy.url().toString(), false};
  start();
  EXPECT_EQ(get(server.url(u"/x")).statusCode, 200);
  EXPECT_EQ(proxy.requests().size(), 1);
  EXPECT_EQ(http->currentProxyKey(), proxyKey(proxy));

  config->useSystemProxy().set(false);
  EXPECT_EQ(get(server.url(u"/x")).statusCode, 200);
  EXPECT_EQ(proxy.requests().size(), 1);
  EXPECT_EQ(http->currentProxyKey(), QStringLiteral("direct"));
  EXPECT_EQ(system->reads, 1);
}

TEST_F(HttpServiceProxyTest, DirectIgnoresQtsApplicationProxy) {
  QNetworkProxy::setApplicationProxy(proxy.proxy());
  start();
  const auto response = get(server.url(u"/x"));
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(http->currentProxyKey(), QStringLiteral("direct"));
  EXPECT_EQ(proxy.acceptedCount(), 0);
  EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(HttpServiceProxyTest, ARefusingLocalProxyIsSkippedFor20Seconds) {
  proxy.setMode(LoopbackHttpProxy::Mode::Refuse);
  config->proxyUrl().set(proxy.url().toString());
  start();

  // The first attempt is refused; the next one, 200 ms later, goes direct.
  auto pending = test::launch(http->get(server.url(u"/x").toString()));
  EXPECT_EQ(test::runToEnd(pending, *time, *http), 200);
  EXPECT_EQ(test::resultOf(pending).statusCode, 200);
  EXPECT_EQ(http->currentProxyKey(), QStringLiteral("direct"));
  EXPECT_EQ(server.requests().size(), 1);

  proxy.setMode(LoopbackHttpProxy::Mode::Forward);
  time->advance(19'000);
  EXPECT_EQ(get(server.url(u"/x")).statusCode, 200);
  EXPECT_TRUE(proxy.requests().isEmpty());

  time->advance(1'000);
  EXPECT_EQ(get(server.url(u"/x")).statusCode, 200);
  EXPECT_EQ(proxy.requests().size(), 1);
  EXPECT_EQ(http->currentProxyKey(), proxyKey(proxy));
}

TEST_F(HttpServiceProxyTest, TheBypassEndsRequestsRunningOnTheOldClientAndTheyRetry) {
  server.answer("GET", "/slow", {HttpAnswer::json(R"({"n":1})").held(), HttpAnswer::json(R"({"n":2})")});
  config->proxyUrl().set(proxy.url().toString());
  start();
  auto slow = test::launch(http->get(server.url(u"/slow").toString()));
  ASSERT_TRUE(test::pumpUntil([&] { return server.heldCount() == 1; }));
  EXPECT_EQ(proxy.requests().size(), 1);

  // Another request finds the local proxy gone: the bypass closes the client.
  proxy.setMode(LoopbackHttpProxy::Mode::Refuse);
  auto other = test::launch(http->get(server.url(u"/x").toString()));
  test::runToEnd(other, *time, *http);
  EXPECT_EQ(test::resultOf(other).statusCode, 200);
  test::runToEnd(slow, *time, *http);
  const auto retried = test::resultOf(slow);
  EXPECT_EQ(retried.statusCode, 200);
  EXPECT_EQ(retried.data->value(QStringLiteral("n")), Value(2));
  EXPECT_EQ(server.requestsTo(QStringLiteral("/slow")).size(), 2);
  EXPECT_EQ(http->currentProxyKey(), QStringLiteral("direct"));
}

TEST_F(HttpServiceProxyTest, GoingDirectALocalPeerThatRefusesEndsNoOtherRequest) {
  server.answer("GET", "/slow", {HttpAnswer::json(R"({"n":1})").held(), HttpAnswer::json(R"({"n":2})")});
  start();
  auto slow = test::launch(http->get(server.url(u"/slow").toString()));
  ASSERT_TRUE(test::pumpUntil([&] { return server.heldCount() == 1; }));

  // Another peer on this machine refuses: its request fails alone.
  const QString refusing = QStringLiteral("http://127.0.0.1:%1/x").arg(test::closedLoopbackPort());
  auto other = test::launch(http->get(refusing));
  // Time moves on whenever only the held request is in flight.
  ASSERT_TRUE(test::settleOnManualTime(*time, [&] { return other->done; }, 100, 50,
                                       [&] { return http->requestsInFlight() > 1; }));
  EXPECT_EQ(test::resultOf(other).statusCode, 0);
  EXPECT_EQ(http->currentProxyKey(), QStringLiteral("direct"));

  server.releaseHeld();
  test::runToEnd(slow, *time, *http);
  const auto answered = test::resultOf(slow);
  EXPECT_EQ(answered.statusCode, 200);
  EXPECT_EQ(answered.data->value(QStringLiteral("n")), Value(1));
  EXPECT_EQ(server.requestsTo(QStringLiteral("/slow")).size(), 1);
}

TEST_F(HttpServiceProxyTest, AConnectTimeOutThroughALocalProxyStartsTheBypass) {
  test::ScopedTrustedTestCa trust;
  LoopbackHttpServer secure(LoopbackHttpServer::Scheme::Https);
  secure.answer("GET", "/x", HttpAnswer::json(R"({"ok":1})"));
  proxy.setMode(LoopbackHttpProxy::Mode::Stall);
  config->proxyUrl().set(proxy.url().toString());
  start();

  auto pending = test::launch(http->get(secure.url(u"/x").toString()));
  ASSERT_TRUE(test::pumpUntil([&] { return proxy.acceptedCount() == 1 && time->pendingCount() > 0; }));
  time->advance(HttpService::kConnectTimeoutMs);
  EXPECT_EQ(test::runToEnd(pending, *time, *http), 200);
  EXPECT_EQ(test::resultOf(pending).statusCode, 200);
  EXPECT_EQ(http->currentProxyKey(), QStringLiteral("direct"));
  EXPECT_EQ(secure.requests().size(), 1);
  EXPECT_EQ(proxy.acceptedCount(), 1);
}

}  // namespace
}  // namespace kw
