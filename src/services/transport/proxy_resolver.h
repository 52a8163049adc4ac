#pragma once

#include "services/transport/system_proxy_reader.h"
#include "services/transport/transport_error.h"

#include <QList>
#include <QNetworkProxy>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kw {

// Where the proxy choice takes its inputs from.
struct ProxyInputs {
  std::function<QString()> proxySetting;                    // the user's proxy URL, "" for none
  std::function<bool()> useSystemProxy;                     // consult the system's settings
  std::function<QString(const char* name)> environment;    // one environment variable, "" when unset

  // The transport's own: no proxy setting, the system's settings consulted,
  // the process environment.
  static ProxyInputs environmentOnly();
  // What a resolver made without inputs takes: the installed default, else
  // environmentOnly().
  static ProxyInputs defaults();
  // Start-up installs the settings' inputs here; none puts the transport's
  // own back. Resolvers made before keep what they took.
  static void installDefault(std::optional<ProxyInputs> inputs);
};

// The HTTP client's proxy choice.
struct ResolvedProxySetting {
  std::optional<QString> proxyUrl;  // normalised
  bool useSystem = false;           // leave it to the system (auto-configuration)
  // Hosts the environment's no_proxy exempts; only for a proxy that came
  // from the environment.
  QStringList noProxy;

  static ResolvedProxySetting direct() { return {}; }
  static ResolvedProxySetting system() { return {std::nullopt, true, {}}; }

  // "system", "proxy:<url>" or "direct".
  QString cacheKey() const;
  bool operator==(const ResolvedProxySetting&) const = default;
};

// How one service (HttpService or WebSocketService) reaches the network: the
// user's proxy, then the proxy environment variables, then the system's
// proxy, then direct. Each service owns one resolver, so each keeps its own
// cached system settings (read at most once a minute) and its own 20-second
// bypass of a failing local proxy.
class ProxyResolver {
 public:
  explicit ProxyResolver(ProxyInputs inputs = ProxyInputs::defaults(),
                         std::unique_ptr<SystemProxyReader> reader = SystemProxyReader::platformDefault());

  void setInputs(ProxyInputs inputs) { inputs_ = std::move(inputs); }
  void setSystemProxyReader(std::unique_ptr<SystemProxyReader> reader);

  // --- HTTP ---------------------------------------------------------------

  // The choice for the next request attempt; its cacheKey() tells whether
  // the HTTP client must be rebuilt.
  ResolvedProxySetting resolveProxySetting();

  // "PROXY h:p; DIRECT" or "SOCKS5 h:p; DIRECT" for the choice's URL; none
  // when it has none or it names no host.
  static std::optional<QString> buildFindProxyDirective(const std::optional<QString>& proxyUrl);

  // Installs the choice on a manager: its directive as a proxy factory, the
  // system's look-up for "system", and an explicit no-proxy for direct (so
  // Qt's application-wide proxy is never used by accident).
  static void installOn(QNetworkAccessManager& manager, const ResolvedProxySetting& choice);

  // The proxy a request of this choice goes through, for error texts;
  // empty for direct and system.
  static TransportEndpoint proxyEndpoint(const ResolvedProxySetting& choice);

  // A retriable HTTP failure: true when it started a bypass, after which the
  // caller closes and drops its client at once.
  bool handleRetriableNetworkError(std::exception_ptr error, bool connectionTimedOut, const QString& currentProxyKey);

  // --- WebSocket -----------------------------------------------------------

  // The rule for one connection attempt: "DIRECT", "PROXY h:p" or
  // "SOCKS5 h:p"; none when no rule is installed (the client's default).
  std::optional<QString> webSocketProxyRule();

  // The proxy to set on a QWebSocket for one connection attempt to target:
  // the rule's proxy, NoProxy for "DIRECT" and for a value that yields no
  // rule, and the system's look-up when the system uses auto-configuration.
  QNetworkProxy webSocketProxy(const QUrl& target);

  // A failed connection attempt: a refused local proxy starts the bypass.
  void handleClientConnectError(std::exception_ptr error);

  // --- shared --------------------------------------------------------------

  bool isLocalProxyBypassActive();
  std::optional<SystemProxyInfo> readSystemProxyInfo();

  // The first of HTTPS_PROXY, https_proxy, HTTP_PROXY, http_proxy, ALL_PROXY,
  // all_proxy that is not blank, trimmed.
  static std::optional<QString> readEnvProxy(const std::function<QString(const char*)>& environment);
  // no_proxy (or NO_PROXY) split at commas, blanks dropped.
  static QStringList readEnvNoProxy(const std::function<QString(const char*)>& environment);
  // curl's reading: "*" is every host; an entry matches its host and every
  // host below it (".example.com" and "example.com" alike).
  static bool noProxyMatches(const QStringList& entries, const QString& host);

  static bool isLocalProxyUrl(const QString& value);
  static std::optional<QString> normalizeProxyUrl(const QString& value);
  // The WebSocket directive of a raw value: "PROXY h:p" / "SOCKS5 h:p".
  static std::optional<QString> toProxyString(const QString& value);
  // A directive's entries as Qt proxies, in order; "DIRECT" is NoProxy.
  static QList<QNetworkProxy> proxiesForDirective(const QString& directive);

  static constexpr qint64 kBypassMs = 20'000;
  static constexpr qint64 kSystemInfoMaxAgeMs = 60'000;

 private:
  struct WebSocketChoice {
    std::optional<QString> rule;
    bool followSystem = false;  // auto-configuration: the system's own look-up
    QStringList noProxy;
  };
  WebSocketChoice webSocketChoice();
  bool shouldBypassSystem(const SystemProxyInfo& info);
  void startBypass();

  ProxyInputs inputs_;
  std::unique_ptr<SystemProxyReader> reader_;
  std::optional<SystemProxyInfo> cachedInfo_;
  std::optional<qint64> readAtMs_;
  std::optional<qint64> bypassUntilMs_;
};

}  // namespace kw
