#include "services/transport/proxy_resolver.h"

#include "services/transport/transport_error.h"
#include "foundation/scheduler.h"
#include "services/transport/http_test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::FakeSystemProxyReader;
using test::isolatedInputs;
using Env = QMap<QString, QString>;

std::optional<QString> text(const char* s) { return QString::fromLatin1(s); }

class ProxyResolverTest : public ::testing::Test {
 protected:
  ProxyResolver resolver(QString setting = {}, Env env = {}, bool useSystem = true) {
    return ProxyResolver(isolatedInputs(std::move(setting), std::move(env), useSystem),
                         std::make_unique<FakeSystemProxyReader>(system));
  }
  void systemProxy(const char* url) { system->answer = SystemProxyInfo{QString::fromLatin1(url), false}; }

  ScopedManualTime time;
  std::shared_ptr<FakeSystemProxyReader::State> system = std::make_shared<FakeSystemProxyReader::State>();
};

TEST_F(ProxyResolverTest, TakesTheSettingThenTheEnvironmentThenTheSystemThenDirect) {
  systemProxy("http://10.0.0.9:3128");
  const Env env{{QStringLiteral("https_proxy"), QStringLiteral(" 10.0.0.5:8080 ")}};
  EXPECT_EQ(resolver(QStringLiteral(" socks5://10.0.0.1:1080 "), env).resolveProxySetting().cacheKey(),
            QStringLiteral("proxy:socks5://10.0.0.1:1080"));
  EXPECT_EQ(resolver({}, env).resolveProxySetting().cacheKey(), QStringLiteral("proxy:http://10.0.0.5:8080"));
  EXPECT_EQ(resolver().resolveProxySetting().cacheKey(), QStringLiteral("proxy:http://10.0.0.9:3128"));
  EXPECT_EQ(resolver({}, {}, false).resolveProxySetting().cacheKey(), QStringLiteral("direct"));
  system->answer = std::nullopt;
  EXPECT_EQ(resolver().resolveProxySetting(), ResolvedProxySetting::direct());
  system->answer = SystemProxyInfo{std::nullopt, true};
  EXPECT_EQ(resolver().resolveProxySetting().cacheKey(), QStringLiteral("system"));
}

TEST_F(ProxyResolverTest, ReadsTheSixVariablesInOrderAndNoProxy) {
  const auto inOrder = [](Env env) { return ProxyResolver::readEnvProxy([&](const char* n) { return env.value(QString::fromLatin1(n)); }); };
  EXPECT_EQ(inOrder({{"HTTPS_PROXY", "  "}, {"http_proxy", "b:2"}, {"ALL_PROXY", "c:3"}}), text("b:2"));
  EXPECT_EQ(inOrder({{"https_proxy", "a:1"}, {"HTTP_PROXY", "b:2"}}), text("a:1"));
  EXPECT_EQ(inOrder({{"all_proxy", "c:3"}}), text("c:3"));
  EXPECT_EQ(inOrder({}), std::nullopt);
  EXPECT_EQ(ProxyResolver::readEnvProxy({}), std::nullopt);  // an unreadable environment is empty

  const Env env{{"NO_PROXY", " localhost, .internal.example ,,10.0.0.7:80 "}};
  const QStringList entries = ProxyResolver::readEnvNoProxy([&](const char* n) { return env.value(QString::fromLatin1(n)); });
  EXPECT_EQ(entries, (QStringList{"localhost", ".internal.example", "10.0.0.7:80"}));
  EXPECT_TRUE(ProxyResolver::noProxyMatches(entries, QStringLiteral("LOCALHOST")));
  EXPECT_TRUE(ProxyResolver::noProxyMatches(entries, QStringLiteral("api.internal.example")));
  EXPECT_TRUE(ProxyResolver::noProxyMatches(entries, QStringLiteral("internal.example")));
  EXPECT_TRUE(ProxyResolver::noProxyMatches(entries, QStringLiteral("10.0.0.7")));
  EXPECT_FALSE(ProxyResolver::noProxyMatches(entries, QStringLiteral("notinternal.example")));
  EXPECT_FALSE(ProxyResolver::noProxyMatches(entries, QStringLiteral("api.binance.com")));
  EXPECT_TRUE(ProxyResolver::noProxyMatches({QStringLiteral("*")}, QStringLiteral("api.binance.com")));

  // Only a proxy from the environment takes its no_proxy along.
  const Env both{{"http_proxy", "10.0.0.5:8080"}, {"no_proxy", "127.0.0.1"}};
  EXPECT_EQ(resolver({}, both).resolveProxySetting().noProxy, QStringList{"127.0.0.1"});
  EXPECT_TRUE(resolver(QStringLiteral("10.0.0.1:1"), both).resolveProxySetting().noProxy.isEmpty());
}

TEST_F(ProxyResolverTest, BuildsTheHttpAndWebSocketDirectives) {
  struct Case {
    const char* value;
    std::optional<QString> http;
    std::optional<QString> ws;
  };
  const Case cases[] = {
      {"http://127.0.0.1:7890", text("PROXY 127.0.0.1:7890; DIRECT"), text("PROXY 127.0.0.1:7890")},
      {"socks5://127.0.0.1", text("SOCKS5 127.0.0.1:1080; DIRECT"), text("SOCKS5 127.0.0.1:1080")},
      {"socks://h", text("SOCKS5 h:1080; DIRECT"), text("SOCKS5 h:1080")},
      {"socks4://h", text("SOCKS5 h:1080; DIRECT"), text("PROXY h:1080")},
      {"socks5h://127.0.0.1:1086", text("SOCKS5 127.0.0.1:1086; DIRECT"), text("PROXY 127.0.0.1:1086")},
      {"https://proxy.lan", text("PROXY proxy.lan:443; DIRECT"), text("PROXY proxy.lan:443")},
      {"proxy.lan:3128", text("PROXY proxy.lan:3128; DIRECT"), text("PROXY proxy.lan:3128")},
      {"http://h:0", text("PROXY h:0; DIRECT"), std::nullopt},
      {"   ", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const QString value = QString::fromLatin1(c.value);
    EXPECT_EQ(ProxyResolver::buildFindProxyDirective(ProxyResolver::normalizeProxyUrl(value)), c.http) << c.value;
    EXPECT_EQ(ProxyResolver::toProxyString(value), c.ws) << c.value;
  }
  EXPECT_EQ(ProxyResolver::buildFindProxyDirective(std::nullopt), std::nullopt);

  const auto proxies = ProxyResolver::proxiesForDirective(QStringLiteral("SOCKS5 [::1]:1080; PROXY h:80; DIRECT"));
  ASSERT_EQ(proxies.size(), 3);
  EXPECT_EQ(proxies[0], QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("::1"), 1080));
  EXPECT_EQ(proxies[1], QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("h"), 80));
  EXPECT_EQ(proxies[2].type(), QNetworkProxy::NoProxy);
}

TEST_F(ProxyResolverTest, NormalisesAndRecognisesLocalProxies) {
  EXPECT_EQ(ProxyResolver::normalizeProxyUrl(QStringLiteral("127.0.0.1:7890")), text("http://127.0.0.1:7890"));
  EXPECT_EQ(ProxyResolver::normalizeProxyUrl(QStringLiteral("https://h")), text("https://h"));
  EXPECT_EQ(ProxyResolver::normalizeProxyUrl(QStringLiteral("socks5://h")), text("socks5://h"));
  EXPECT_EQ(ProxyResolver::normalizeProxyUrl(QStringLiteral("socks://h")), text("socks://h"));
  EXPECT_EQ(ProxyResolver::normalizeProxyUrl(QStringLiteral("proxy.lan:3128")), text("http://proxy.lan:3128"));
  EXPECT_EQ(ProxyResolver::normalizeProxyUrl(QString()), std::nullopt);
  for (const char* local : {"http://localhost:1", "127.0.0.1:7890", "http://[::1]:8080", "LOCALHOST:3128"})
    EXPECT_TRUE(ProxyResolver::isLocalProxyUrl(QString::fromLatin1(local))) << local;
  for (const char* other : {"http://10.0.0.2:8080", "proxy.lan:3128", "", "127.0.0.2:1"})
    EXPECT_FALSE(ProxyResolver::isLocalProxyUrl(QString::fromLatin1(other))) << other;
}

TEST_F(ProxyResolverTest, ALocalRefusalBypassesLocalProxiesFor20Seconds) {
  ProxyResolver r = resolver(QStringLiteral("http://127.0.0.1:7890"));
  EXPECT_EQ(r.resolveProxySetting().cacheKey(), QStringLiteral("proxy:http://127.0.0.1:7890"));
  const auto refused = transport::connectionRefused({QStringLiteral("127.0.0.1"), 7890});
  EXPECT_TRUE(r.handleRetriableNetworkError(refused, false, QStringLiteral("proxy:http://127.0.0.1:7890")));
  EXPECT_EQ(r.resolveProxySetting().cacheKey(), QStringLiteral("direct"));
  EXPECT_EQ(r.webSocketProxyRule(), text("DIRECT"));
  time->advance(19'999);
  EXPECT_EQ(r.resolveProxySetting().cacheKey(), QStringLiteral("direct"));
  time->advance(1);
  EXPECT_EQ(r.resolveProxySetting().cacheKey(), QStringLiteral("proxy:http://127.0.0.1:7890"));
  EXPECT_EQ(r.webSocketProxyRule(), text("PROXY 127.0.0.1:7890"));

  // A proxy that is not local is never bypassed.
  ProxyResolver remote = resolver(QStringLiteral("http://10.0.0.2:8080"));
  EXPECT_TRUE(remote.handleRetriableNetworkError(refused, false, QStringLiteral("proxy:http://10.0.0.2:8080")));
  EXPECT_EQ(remote.resolveProxySetting().cacheKey(), QStringLiteral("proxy:http://10.0.0.2:8080"));
}

TEST_F(ProxyResolverTest, WhichHttpFailuresStartABypass) {
  struct Case {
    std::exception_ptr error;
    bool timedOut;
    const char* key;
    bool starts;
  };
  const auto refusedLocal = transport::connectionRefused({QStringLiteral("localhost"), 1});
  const auto refusedRemote = transport::connectionRefused({QStringLiteral("10.0.0.2"), 8080});
  const auto timedOut = transport::connectTimedOut({QStringLiteral("10.0.0.2"), 8080}, 15'000);
  const Case cases[] = {
      {refusedLocal, false, "proxy:http://127.0.0.1:7890", true},
      {refusedLocal, false, "system", true},
      // Going direct, a local refusal is the peer's own: nothing to bypass.
      {refusedLocal, false, "direct", false},
      {refusedRemote, false, "proxy:http://127.0.0.1:7890", false},
      {timedOut, true, "proxy:http://127.0.0.1:7890", true},
      {timedOut, true, "proxy:http://10.0.0.2:8080", false},
      {timedOut, true, "system", true},
      {timedOut, true, "direct", false},
      {timedOut, false, "system", false},
      // A refusal text on an error that is not a socket error does not count.
      {std::make_exception_ptr(Error(QStringLiteral("Connection refused, address = 127.0.0.1"))), false, "direct", false},
  };
  for (const Case& c : cases) {
    ProxyResolver r = resolver();
    EXPECT_EQ(r.handleRetriableNetworkError(c.error, c.timedOut, QString::fromLatin1(c.key)), c.starts) << c.key;
    EXPECT_EQ(r.isLocalProxyBypassActive(), c.starts) << c.key;
  }
  // WebSocket failures: refusals only, never time-outs.
  ProxyResolver ws = resolver();
  ws.handleClientConnectError(timedOut);
  EXPECT_FALSE(ws.isLocalProxyBypassActive());
  ws.handleClientConnectError(refusedLocal);
  EXPECT_TRUE(ws.isLocalProxyBypassActive());
}

TEST_F(ProxyResolverTest, SystemSettingsAreReadOnceAMinuteAndForgottenOnABypass) {
  systemProxy("http://127.0.0.1:7890");
  ProxyResolver r = resolver();
  EXPECT_EQ(r.resolveProxySetting().cacheKey(), QStringLiteral("proxy:http://127.0.0.1:7890"));
  systemProxy("http://10.0.0.9:3128");
  time->advance(59'999);
  r.resolveProxySetting();
  EXPECT_EQ(system->reads, 1);
  time->advance(1);
  EXPECT_EQ(r.resolveProxySetting().cacheKey(), QStringLiteral("proxy:http://10.0.0.9:3128"));
  EXPECT_EQ(system->reads, 2);

  // Unreadable settings keep the last answer and its age.
  system->fails = true;
  time->advance(60'000);
  EXPECT_EQ(r.resolveProxySetting().cacheKey(), QStringLiteral("proxy:http://10.0.0.9:3128"));
  EXPECT_EQ(system->reads, 3);
  system->fails = false;
  r.resolveProxySetting();
  EXPECT_EQ(system->reads, 4);

  // A bypass forgets them, and a local system proxy is skipped meanwhile.
  systemProxy("http://127.0.0.1:7890");
  r.handleRetriableNetworkError(transport::connectionRefused({QStringLiteral("127.0.0.1"), 7890}), false, {});
  EXPECT_EQ(r.resolveProxySetting().cacheKey(), QStringLiteral("direct"));
  EXPECT_EQ(system->reads, 5);
  EXPECT_EQ(r.webSocketProxyRule(), text("DIRECT"));

  // The switch off: the system is not consulted at all.
  ProxyResolver off = resolver({}, {}, false);
  off.resolveProxySetting();
  EXPECT_EQ(off.webSocketProxyRule(), text("DIRECT"));
  EXPECT_EQ(system->reads, 5);
}

TEST_F(ProxyResolverTest, WebSocketRules) {
  systemProxy("http://127.0.0.1:7890");
  EXPECT_EQ(resolver().webSocketProxyRule(), text("PROXY 127.0.0.1:7890"));
  system->answer = SystemProxyInfo{std::nullopt, true};
  EXPECT_EQ(resolver().webSocketProxyRule(), std::nullopt);  // auto-configuration: the client's default
  system->answer = std::nullopt;
  EXPECT_EQ(resolver().webSocketProxyRule(), text("DIRECT"));
  EXPECT_EQ(resolver(QStringLiteral("http://h:0")).webSocketProxyRule(), std::nullopt);
  const Env env{{"HTTPS_PROXY", " "}, {"http_proxy", "127.0.0.1:3128"}, {"no_proxy", "127.0.0.1"}};
  EXPECT_EQ(resolver({}, env).webSocketProxyRule(), text("PROXY 127.0.0.1:3128"));

  // As proxies for a QWebSocket: direct is an explicit no-proxy.
  const QUrl exchange(QStringLiteral("wss://stream.binance.com:9443/ws"));
  EXPECT_EQ(resolver({}, {}, false).webSocketProxy(exchange).type(), QNetworkProxy::NoProxy);
  EXPECT_EQ(resolver(QStringLiteral("http://h:0")).webSocketProxy(exchange).type(), QNetworkProxy::NoProxy);
  EXPECT_EQ(resolver({}, env).webSocketProxy(exchange),
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 3128));
  EXPECT_EQ(resolver({}, env).webSocketProxy(QUrl(QStringLiteral("ws://127.0.0.1:9000/"))).type(),
            QNetworkProxy::NoProxy);
}

TEST_F(ProxyResolverTest, InstallsTheChoiceOnAManager) {
  const QNetworkProxyQuery query(QUrl(QStringLiteral("https://api.binance.com/api/v3/time")));
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1));
  {
    QNetworkAccessManager direct;
    ProxyResolver::installOn(direct, ResolvedProxySetting::direct());
    EXPECT_EQ(direct.proxy().type(), QNetworkProxy::NoProxy);  // not Qt's application proxy
    EXPECT_EQ(direct.proxyFactory(), nullptr);

    QNetworkAccessManager proxied;
    ProxyResolver::installOn(proxied, {text("socks5://127.0.0.1:1081"), false, {QStringLiteral("localhost")}});
    ASSERT_NE(proxied.proxyFactory(), nullptr);
    const auto answer = proxied.proxyFactory()->queryProxy(query);
    ASSERT_EQ(answer.size(), 2);
    EXPECT_EQ(answer[0], QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), 1081));
    EXPECT_EQ(answer[1].type(), QNetworkProxy::NoProxy);
    const auto exempt = proxied.proxyFactory()->queryProxy(QNetworkProxyQuery(QUrl(QStringLiteral("http://localhost/"))));
    ASSERT_EQ(exempt.size(), 1);
    EXPECT_EQ(exempt[0].type(), QNetworkProxy::NoProxy);

    QNetworkAccessManager system;
    ProxyResolver::installOn(system, ResolvedProxySetting::system());
    EXPECT_NE(system.proxyFactory(), nullptr);
  }
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  EXPECT_EQ(ProxyResolver::proxyEndpoint({text("http://127.0.0.1:7890"), false, {}}),
            (TransportEndpoint{QStringLiteral("127.0.0.1"), 7890}));
  EXPECT_TRUE(ProxyResolver::proxyEndpoint(ResolvedProxySetting::system()).isEmpty());
}

TEST_F(ProxyResolverTest, WithoutAnInstalledDefaultTheEnvironmentAndTheSystemDecide) {
  ProxyInputs::installDefault(std::nullopt);
  test::ScopedEnv env(test::ScopedEnv::noProxies());
  systemProxy("http://10.0.0.9:3128");
  ProxyResolver plain(ProxyInputs::defaults(), std::make_unique<FakeSystemProxyReader>(system));
  EXPECT_EQ(plain.resolveProxySetting().cacheKey(), QStringLiteral("proxy:http://10.0.0.9:3128"))
      << "no setting, the system consulted";
  {
    test::ScopedEnv proxyVar{{"HTTPS_PROXY", "10.0.0.5:8080"}};
    EXPECT_EQ(plain.resolveProxySetting().cacheKey(), QStringLiteral("proxy:http://10.0.0.5:8080"));
  }

  // An installed default is what resolvers made afterwards take.
  QString setting = QStringLiteral("127.0.0.1:1080");
  ProxyInputs::installDefault(ProxyInputs{[&] { return setting; }, [] { return false; }, {}});
  ProxyResolver installed(ProxyInputs::defaults(), std::make_unique<FakeSystemProxyReader>(system));
  EXPECT_EQ(installed.resolveProxySetting().cacheKey(), QStringLiteral("proxy:http://127.0.0.1:1080"));
  setting.clear();
  EXPECT_EQ(installed.resolveProxySetting().cacheKey(), QStringLiteral("direct"));
  EXPECT_EQ(plain.resolveProxySetting().cacheKey(), QStringLiteral("proxy:http://10.0.0.9:3128"))
      << "one made before keeps its inputs";
  ProxyInputs::installDefault(std::nullopt);
}

}  // namespace
}  // namespace kw
