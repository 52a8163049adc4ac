#include "services/transport/system_proxy_reader.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kw {
namespace {

QString fixture(const char* name) {
  QFile file(QStringLiteral(KW_TEST_DATA_DIR "/services/transport/fixtures/") + QString::fromLatin1(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return QString::fromUtf8(file.readAll());
}

std::optional<SystemProxyInfo> proxy(const char* url) { return SystemProxyInfo{QString::fromLatin1(url), false}; }

TEST(ScutilProxyOutput, ReadsTheSettingsInTheirOrder) {
  struct Case {
    const char* name;
    QString output;
    int exitCode;
    std::optional<SystemProxyInfo> expected;
  };
  const Case cases[] = {
      {"a real output with HTTP, HTTPS and SOCKS on", fixture("scutil_proxy_clash.txt"), 0,
       proxy("http://127.0.0.1:7890")},
      {"HTTP only",
       QStringLiteral("<dictionary> {\n  HTTPEnable : 1\n  HTTPPort : 7890\n  HTTPProxy : 127.0.0.1\n}\n"), 0,
       proxy("http://127.0.0.1:7890")},
      {"the HTTPS host wins",
       QStringLiteral("HTTPEnable : 1\nHTTPProxy : http.host\nHTTPPort : 80\n"
                      "HTTPSEnable : 1\nHTTPSProxy : https.host\nHTTPSPort : 443\n"),
       0, proxy("http://https.host:443")},
      {"HTTPS without a port falls through to HTTP",
       QStringLiteral("HTTPSEnable : 1\nHTTPSProxy : https.host\nHTTPSPort :\n"
                      "HTTPEnable : 1\nHTTPProxy : http.host\nHTTPPort : 8080\n"),
       0, proxy("http://http.host:8080")},
      {"auto-configuration", fixture("scutil_proxy_pac.txt"), 0, SystemProxyInfo{std::nullopt, true}},
      {"auto-configuration without a script URL",
       QStringLiteral("ProxyAutoConfigEnable : 1\nHTTPEnable : 1\nHTTPProxy : h\nHTTPPort : 1\n"), 0,
       proxy("http://h:1")},
      {"disabled", QStringLiteral("HTTPEnable : 0\nHTTPProxy : h\nHTTPPort : 1\n"), 0, std::nullopt},
      {"quoted values", QStringLiteral("HTTPEnable : 1\nHTTPProxy : '\"proxy.lan\"'\nHTTPPort : '3128'\n"), 0,
       proxy("http://proxy.lan:3128")},
      {"a failed run", fixture("scutil_proxy_clash.txt"), 1, std::nullopt},
      {"nothing configured", QStringLiteral("<dictionary> {\n  FTPPassive : 1\n}\n"), 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScutilSystemProxyReader::parse(c.output, c.exitCode), c.expected) << c.name;
  }
}

TEST(ScutilProxyOutput, MatchesAKeyLiterally) {
  const QString output = QStringLiteral("  HTTPSProxy : secure.host\r\n  HTTPProxyX : other\n  HTTPProxy:plain.host \n");
  EXPECT_EQ(ScutilSystemProxyReader::readValue(output, QStringLiteral("HTTPProxy")), QStringLiteral("plain.host"));
  EXPECT_EQ(ScutilSystemProxyReader::readValue(output, QStringLiteral("HTTPSProxy")), QStringLiteral("secure.host"));
  EXPECT_EQ(ScutilSystemProxyReader::readValue(output, QStringLiteral("httpproxy")), QString());
  EXPECT_EQ(ScutilSystemProxyReader::readValue(output, QStringLiteral("SOCKSProxy")), QString());
}

TEST(QtSystemProxyAnswer, BecomesSystemInformation) {
  using P = QNetworkProxy;
  EXPECT_EQ(QtSystemProxyReader::fromQtProxies({P(P::HttpProxy, QStringLiteral("10.1.2.3"), 3128)}),
            proxy("http://10.1.2.3:3128"));
  EXPECT_EQ(QtSystemProxyReader::fromQtProxies({P(P::Socks5Proxy, QStringLiteral("127.0.0.1"), 1080), P(P::NoProxy)}),
            proxy("socks5://127.0.0.1:1080"));
  EXPECT_EQ(QtSystemProxyReader::fromQtProxies({P(P::HttpProxy, QStringLiteral("::1"), 8080)}),
            proxy("http://[::1]:8080"));
  EXPECT_EQ(QtSystemProxyReader::fromQtProxies({P(P::NoProxy)}), std::nullopt);
  EXPECT_EQ(QtSystemProxyReader::fromQtProxies({}), std::nullopt);
}

}  // namespace
}  // namespace kw
