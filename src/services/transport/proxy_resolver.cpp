#include "services/transport/proxy_resolver.h"

#include "foundation/scheduler.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QRegularExpression>

namespace kw {
namespace {

// The manager's proxy for a directive: its entries in order (Qt takes the
// first that can carry the request), none for a host no_proxy exempts.
class DirectiveProxyFactory final : public QNetworkProxyFactory {
 public:
  DirectiveProxyFactory(QList<QNetworkProxy> proxies, QStringList noProxy)
      : proxies_(std::move(proxies)), noProxy_(std::move(noProxy)) {}
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    if (ProxyResolver::noProxyMatches(noProxy_, query.peerHostName())) return {QNetworkProxy(QNetworkProxy::NoProxy)};
    return proxies_;
  }

 private:
  QList<QNetworkProxy> proxies_;
  QStringList noProxy_;
};

// "system": whatever the operating system's look-up answers for each URL.
class SystemLookupProxyFactory final : public QNetworkProxyFactory {
 public:
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    QList<QNetworkProxy> answer = systemProxyForQuery(query);
    if (answer.isEmpty()) answer.append(QNetworkProxy(QNetworkProxy::NoProxy));
    return answer;
  }
};

// Parses a value as a URL, or as "http://" + value when that gives no host.
QUrl parseWithHost(const QString& trimmed) {
  QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) url = QUrl(QStringLiteral("http://") + trimmed, QUrl::StrictMode);
  return url;
}

int defaultPort(const QString& scheme) {
  if (scheme.startsWith(QLatin1String("socks"))) return 1080;
  if (scheme == QLatin1String("https")) return 443;
  return 80;
}

QString hostForDirective(const QString& host) {
  return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

// What start-up installed as the default inputs, if anything.
std::optional<ProxyInputs>& installedInputs() {
  static std::optional<ProxyInputs> inputs;
  return inputs;
}

}  // namespace

ProxyInputs ProxyInputs::environmentOnly() {
  ProxyInputs in;
  in.proxySetting = [] { return QString(); };
  in.useSystemProxy = [] { return true; };
  in.environment = [](const char* name) { return qEnvironmentVariable(name); };
  return in;
}

ProxyInputs ProxyInputs::defaults() { return installedInputs().value_or(environmentOnly()); }

void ProxyInputs::installDefault(std::optional<ProxyInputs> inputs) { installedInputs() = std::move(inputs); }

QString ResolvedProxySetting::cacheKey() const {
  if (useSystem) return QStringLiteral("system");
  const QString url = proxyUrl.value_or(QString()).trimmed();
  if (!url.isEmpty()) return QStringLiteral("proxy:") + url;
  return QStringLiteral("direct");
}

ProxyResolver::ProxyResolver(ProxyInputs inputs, std::unique_ptr<SystemProxyReader> reader)
    : inputs_(std::move(inputs)), reader_(std::move(reader)) {}

void ProxyResolver::setSystemProxyReader(std::unique_ptr<SystemProxyReader> reader) {
  reader_ = std::move(reader);
  cachedInfo_.reset();
  readAtMs_.reset();
}

// --- shared -------------------------------------------------------------------

std::optional<QString> ProxyResolver::readEnvProxy(const std::function<QString(const char*)>& environment) {
  if (!environment) return std::nullopt;
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
    const QString value = environment(name).trimmed();
    if (!value.isEmpty()) return value;
  }
  return std::nullopt;
}

QStringList ProxyResolver::readEnvNoProxy(const std::function<QString(const char*)>& environment) {
  if (!environment) return {};
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const QString value = environment(name).trimmed();
    if (value.isEmpty()) continue;
    QStringList entries;
    for (const QString& part : value.split(QLatin1Char(','))) {
      const QString entry = part.trimmed();
      if (!entry.isEmpty()) entries.append(entry);
    }
    return entries;
  }
  return {};
}

bool ProxyResolver::noProxyMatches(const QStringList& entries, const QString& host) {
  QString h = host.toLower();
  if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']'))) h = h.mid(1, h.size() - 2);
  if (h.isEmpty()) return false;
  for (QString entry : entries) {
    entry = entry.toLower();
    if (entry == QLatin1String("*")) return true;
    if (entry.startsWith(QLatin1String("*."))) entry.remove(0, 1);
    if (entry.startsWith(QLatin1Char('.'))) entry.remove(0, 1);
    if (entry.startsWith(QLatin1Char('['))) {
      entry = entry.mid(1, entry.indexOf(QLatin1Char(']')) - 1);
    } else if (entry.count(QLatin1Char(':')) == 1) {
      entry = entry.left(entry.indexOf(QLatin1Char(':')));  // "host:port" names the host
    }
    if (entry.isEmpty()) continue;
    if (h == entry || h.endsWith(QLatin1Char('.') + entry)) return true;
  }
  return false;
}

bool ProxyResolver::isLocalProxyUrl(const QString& value) {
  const QString trimmed = value.trimmed();
  if (trimmed.isEmpty()) return false;
  const QUrl url = parseWithHost(trimmed);
  const QString host = url.host().toLower();
  return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") ||
         host == QLatin1String("[::1]");
}

std::optional<QString> ProxyResolver::normalizeProxyUrl(const QString& value) {
  const QString v = value.trimmed();
  if (v.isEmpty()) return std::nullopt;
  if (v.startsWith(QLatin1String("http://")) || v.startsWith(QLatin1String("https://")) ||
      v.startsWith(QLatin1String("socks5://")))
    return v;
  // Every other SOCKS scheme too ("socks5h://" is a common ALL_PROXY):
  // "http://" in front would make its scheme the proxy's host name.
  static const QRegularExpression socks(QStringLiteral("^socks[0-9a-z]*://"));
  if (socks.match(v).hasMatch()) return v;
  return QStringLiteral("http://") + v;
}

bool ProxyResolver::isLocalProxyBypassActive() {
  if (!bypassUntilMs_) return false;
  if (clock().nowMs() < *bypassUntilMs_) return true;
  bypassUntilMs_.reset();
  return false;
}

bool ProxyResolver::shouldBypassSystem(const SystemProxyInfo& info) {
  if (!isLocalProxyBypassActive()) return false;
  return info.autoConfiguration || (info.proxyUrl && !info.proxyUrl->isEmpty() && isLocalProxyUrl(*info.proxyUrl));
}

std::optional<SystemProxyInfo> ProxyResolver::readSystemProxyInfo() {
  const qint64 now = clock().nowMs();
  if (readAtMs_ && now - *readAtMs_ < kSystemInfoMaxAgeMs) return cachedInfo_;
  if (!reader_) return cachedInfo_;
  try {
    cachedInfo_ = reader_->read();
    readAtMs_ = now;
  } catch (...) {
    // Unreadable this time: keep the last answer and its age.
  }
  return cachedInfo_;
}

void ProxyResolver::startBypass() {
  cachedInfo_.reset();
  readAtMs_.reset();
  bypassUntilMs_ = clock().nowMs() + kBypassMs;
}

QList<QNetworkProxy> ProxyResolver::proxiesForDirective(const QString& directive) {
  QList<QNetworkProxy> proxies;
  for (const QString& part : directive.split(QLatin1Char(';'))) {
    const QString entry = part.trimmed();
    if (entry.compare(QLatin1String("DIRECT"), Qt::CaseInsensitive) == 0) {
      proxies.append(QNetworkProxy(QNetworkProxy::NoProxy));
      continue;
    }
    const qsizetype blank = entry.indexOf(QLatin1Char(' '));
    if (blank <= 0) continue;
    const QString type = entry.left(blank).toUpper();
    const QString address = entry.mid(blank + 1).trimmed();
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) continue;
    QString host = address.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) host = host.mid(1, host.size() - 2);
    bool ok = false;
    const int port = address.mid(colon + 1).toInt(&ok);
    if (!ok || port < 0 || port > 65535) continue;
    if (type == QLatin1String("PROXY")) {
      proxies.append(QNetworkProxy(QNetworkProxy::HttpProxy, host, static_cast<quint16>(port)));
    } else if (type == QLatin1String("SOCKS5") || type == QLatin1String("SOCKS")) {
      proxies.append(QNetworkProxy(QNetworkProxy::Socks5Proxy, host, static_cast<quint16>(port)));
    }
  }
  return proxies;
}

// --- HTTP ---------------------------------------------------------------------

ResolvedProxySetting ProxyResolver::resolveProxySetting() {
  std::optional<QString> value;
  QStringList noProxy;
  const QString setting = inputs_.proxySetting ? inputs_.proxySetting().trimmed() : QString();
  if (!setting.isEmpty()) {
    value = setting;
  } else if (auto env = readEnvProxy(inputs_.environment)) {
    value = env;
    noProxy = readEnvNoProxy(inputs_.environment);
  }

  if (!value) {
    if (inputs_.useSystemProxy && !inputs_.useSystemProxy()) return ResolvedProxySetting::direct();
    const auto info = readSystemProxyInfo();
    if (!info || shouldBypassSystem(*info)) return ResolvedProxySetting::direct();
    if (info->autoConfiguration) return ResolvedProxySetting::system();
    if (!info->proxyUrl || info->proxyUrl->isEmpty()) return ResolvedProxySetting::direct();
    value = info->proxyUrl;
  } else if (isLocalProxyBypassActive() && isLocalProxyUrl(*value)) {
    return ResolvedProxySetting::direct();
  }
  return ResolvedProxySetting{normalizeProxyUrl(*value).value_or(*value), false, noProxy};
}

std::optional<QString> ProxyResolver::buildFindProxyDirective(const std::optional<QString>& proxyUrl) {
  if (!proxyUrl) return std::nullopt;
  const QString trimmed = proxyUrl->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QUrl url = parseWithHost(trimmed);
  if (url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  const int port = url.port(defaultPort(scheme));
  const QString address = hostForDirective(url.host()) + QLatin1Char(':') + QString::number(port);
  if (scheme.startsWith(QLatin1String("socks"))) return QStringLiteral("SOCKS5 ") + address + QStringLiteral("; DIRECT");
  return QStringLiteral("PROXY ") + address + QStringLiteral("; DIRECT");
}

void ProxyResolver::installOn(QNetworkAccessManager& manager, const ResolvedProxySetting& choice) {
  if (choice.useSystem) {
    manager.setProxyFactory(new SystemLookupProxyFactory);
    return;
  }
  const auto directive = buildFindProxyDirective(choice.proxyUrl);
  const QList<QNetworkProxy> proxies = directive ? proxiesForDirective(*directive) : QList<QNetworkProxy>{};
  if (proxies.isEmpty()) {
    manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    return;
  }
  manager.setProxyFactory(new DirectiveProxyFactory(proxies, choice.noProxy));
}

TransportEndpoint ProxyResolver::proxyEndpoint(const ResolvedProxySetting& choice) {
  if (choice.useSystem) return {};
  const auto directive = buildFindProxyDirective(choice.proxyUrl);
  if (!directive) return {};
  const auto proxies = proxiesForDirective(*directive);
  if (proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy) return {};
  return TransportEndpoint{proxies.first().hostName(), proxies.first().port()};
}

bool ProxyResolver::handleRetriableNetworkError(std::exception_ptr error, bool connectionTimedOut,
                                                const QString& currentProxyKey) {
  const QString proxyPrefix = QStringLiteral("proxy:");
  // Without a proxy the refusing local address is the request's own peer:
  // there is no proxy to skip, and closing the client would end every other
  // request in flight (a venue answering them included).
  const bool counts =
      (transport::isLocalConnectionRefused(error) && currentProxyKey != QLatin1String("direct")) ||
      (connectionTimedOut && currentProxyKey.startsWith(proxyPrefix) &&
       isLocalProxyUrl(currentProxyKey.mid(proxyPrefix.size()))) ||
      (connectionTimedOut && currentProxyKey == QLatin1String("system"));
  if (!counts) return false;
  startBypass();
  return true;
}

// --- WebSocket ------------------------------------------------------------------

ProxyResolver::WebSocketChoice ProxyResolver::webSocketChoice() {
  const QString direct = QStringLiteral("DIRECT");
  auto forValue = [&](const QString& value, QStringList noProxy) -> WebSocketChoice {
    if (isLocalProxyBypassActive() && isLocalProxyUrl(value)) return {direct, false, {}};
    return {toProxyString(value), false, std::move(noProxy)};
  };
  const QString setting = inputs_.proxySetting ? inputs_.proxySetting().trimmed() : QString();
  if (!setting.isEmpty()) return forValue(setting, {});
  if (auto env = readEnvProxy(inputs_.environment)) return forValue(*env, readEnvNoProxy(inputs_.environment));
  if (!inputs_.useSystemProxy || inputs_.useSystemProxy()) {
    if (const auto info = readSystemProxyInfo()) {
      if (shouldBypassSystem(*info)) return {direct, false, {}};
      if (info->autoConfiguration) return {std::nullopt, true, {}};
      if (info->proxyUrl && !info->proxyUrl->isEmpty()) return {toProxyString(*info->proxyUrl), false, {}};
    }
  }
  return {direct, false, {}};
}

std::optional<QString> ProxyResolver::webSocketProxyRule() { return webSocketChoice().rule; }

QNetworkProxy ProxyResolver::webSocketProxy(const QUrl& target) {
  const WebSocketChoice choice = webSocketChoice();
  if (choice.followSystem) {
    const auto answer = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(target));
    return answer.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : answer.first();
  }
  if (!choice.rule || noProxyMatches(choice.noProxy, target.host())) return QNetworkProxy(QNetworkProxy::NoProxy);
  const auto proxies = proxiesForDirective(*choice.rule);
  return proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first();
}

void ProxyResolver::handleClientConnectError(std::exception_ptr error) {
  if (transport::isLocalConnectionRefused(error)) startBypass();
}

std::optional<QString> ProxyResolver::toProxyString(const QString& value) {
  const QString trimmed = value.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QUrl url = parseWithHost(trimmed);
  if (url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  const int port = url.port(defaultPort(scheme));
  if (port <= 0) return std::nullopt;
  const QString address = hostForDirective(url.host()) + QLatin1Char(':') + QString::number(port);
  if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks")) return QStringLiteral("SOCKS5 ") + address;
  return QStringLiteral("PROXY ") + address;
}

}  // namespace kw
