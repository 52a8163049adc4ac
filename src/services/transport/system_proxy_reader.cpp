#include "services/transport/system_proxy_reader.h"

#include "foundation/errors.h"

#include <QNetworkProxyFactory>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace kw {
namespace {

QString normalizeProxyValue(QString value) {
  value = value.trimmed();
  auto strip = [&value](QChar quote) {
    if (value.size() >= 2 && value.startsWith(quote) && value.endsWith(quote)) value = value.mid(1, value.size() - 2);
  };
  strip(QLatin1Char('\''));
  strip(QLatin1Char('"'));
  return value.trimmed();
}

}  // namespace

std::unique_ptr<SystemProxyReader> SystemProxyReader::platformDefault() {
#ifdef Q_OS_MACOS
  return std::make_unique<ScutilSystemProxyReader>();
#else
  return std::make_unique<QtSystemProxyReader>();
#endif
}

QString ScutilSystemProxyReader::readValue(const QString& output, const QString& key) {
  const QRegularExpression line(QStringLiteral("^") + QRegularExpression::escape(key) + QStringLiteral("\\s*:\\s*(.*)$"));
  for (const QString& raw : output.split(QLatin1Char('\n'))) {
    const auto m = line.match(raw.trimmed());
    if (m.hasMatch()) return normalizeProxyValue(m.captured(1));
  }
  return {};
}

std::optional<SystemProxyInfo> ScutilSystemProxyReader::parse(const QString& output, int exitCode) {
  if (exitCode != 0) return std::nullopt;
  auto value = [&output](const char* key) { return readValue(output, QString::fromLatin1(key)); };
  if (value("ProxyAutoConfigEnable") == QLatin1String("1") && !value("ProxyAutoConfigURLString").isEmpty())
    return SystemProxyInfo{std::nullopt, true};
  auto proxy = [&](const char* enable, const char* host, const char* port) -> std::optional<QString> {
    const QString h = value(host);
    const QString p = value(port);
    if (value(enable) != QLatin1String("1") || h.isEmpty() || p.isEmpty()) return std::nullopt;
    return QStringLiteral("http://") + h + QLatin1Char(':') + p;
  };
  if (auto https = proxy("HTTPSEnable", "HTTPSProxy", "HTTPSPort")) return SystemProxyInfo{https, false};
  if (auto http = proxy("HTTPEnable", "HTTPProxy", "HTTPPort")) return SystemProxyInfo{http, false};
  return std::nullopt;
}

std::optional<SystemProxyInfo> ScutilSystemProxyReader::read() {
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(QStringLiteral("scutil"), {QStringLiteral("--proxy")}, QIODevice::ReadOnly);
  if (!process.waitForStarted(5000) || !process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit) {
    process.kill();
    throw Error(QStringLiteral("scutil --proxy could not be run"));
  }
  return parse(QString::fromUtf8(process.readAllStandardOutput()), process.exitCode());
}

std::optional<SystemProxyInfo> QtSystemProxyReader::fromQtProxies(const QList<QNetworkProxy>& proxies) {
  if (proxies.isEmpty()) return std::nullopt;
  const QNetworkProxy& first = proxies.first();
  if (first.hostName().isEmpty() || first.port() == 0) return std::nullopt;
  QUrl url;
  url.setHost(first.hostName());
  url.setPort(first.port());
  switch (first.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
      url.setScheme(QStringLiteral("http"));
      break;
    case QNetworkProxy::Socks5Proxy:
      url.setScheme(QStringLiteral("socks5"));
      break;
    default:
      return std::nullopt;
  }
  return SystemProxyInfo{url.toString(), false};
}

std::optional<SystemProxyInfo> QtSystemProxyReader::read() {
  // The address only selects the rule of the settings (a PAC script may
  // answer per host); nothing is sent to it.
  const QNetworkProxyQuery query(QUrl(QStringLiteral("https://api.binance.com/")));
  return fromQtProxies(QNetworkProxyFactory::systemProxyForQuery(query));
}

}  // namespace kw
