#pragma once

#include <QList>
#include <QNetworkProxy>
#include <QString>

#include <memory>
#include <optional>

namespace kw {

// The proxy the operating system's network settings name.
struct SystemProxyInfo {
  std::optional<QString> proxyUrl;  // "http://host:port"; none with auto-configuration
  bool autoConfiguration = false;   // a proxy auto-configuration script is set
  bool operator==(const SystemProxyInfo&) const = default;
};

// Reads the system's proxy settings. read() answers the settings (none: no
// proxy configured) and throws when they could not be read at all, so the
// caller keeps what it read before.
class SystemProxyReader {
 public:
  virtual ~SystemProxyReader() = default;
  virtual std::optional<SystemProxyInfo> read() = 0;

  // macOS: ScutilSystemProxyReader; elsewhere QtSystemProxyReader.
  static std::unique_ptr<SystemProxyReader> platformDefault();
};

// macOS: runs `scutil --proxy` as a child process (no shell) and parses it.
class ScutilSystemProxyReader final : public SystemProxyReader {
 public:
  std::optional<SystemProxyInfo> read() override;

  // The output of `scutil --proxy` with its exit code: auto-configuration
  // first, then the HTTPS proxy, then the HTTP proxy, else none.
  static std::optional<SystemProxyInfo> parse(const QString& output, int exitCode);
  // One key's value: the first trimmed line "Key : value", quotes removed.
  static QString readValue(const QString& output, const QString& key);
};

// Linux and the rest: Qt's own system proxy look-up for an HTTPS address.
// Debian's Qt answers it through libproxy, which reads the desktop's
// settings (GNOME, KDE, a PAC script) when its plugins are installed and the
// environment otherwise; nothing is run through a shell.
class QtSystemProxyReader final : public SystemProxyReader {
 public:
  std::optional<SystemProxyInfo> read() override;

  // Qt's answer as system information: the first HTTP proxy as
  // "http://host:port", a SOCKS5 proxy as "socks5://host:port"; a direct
  // answer (or none) is none.
  static std::optional<SystemProxyInfo> fromQtProxies(const QList<QNetworkProxy>& proxies);
};

}  // namespace kw
