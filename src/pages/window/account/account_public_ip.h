#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

namespace kw {

// The machine's public address as an IP-echo service reports it, shown in
// the add-account dialog for the exchange's IP whitelist.
class AccountPublicIp {
 public:
  static constexpr qint64 kTimeoutMs = 5'000;
  static constexpr int kMaxLength = 64;

  // The echo service: the environment's KWELT_IP_ECHO_URL over the build's
  // setting of the same name. Only an https address with a host, and no
  // query, user or fragment of its own, counts (a trailing "/" is dropped);
  // empty: none.
  static QUrl echoUrl();
  // Reads a candidate address; empty when it does not count.
  static QUrl parseEchoUrl(const QString& text);
  // One GET with "format"="json" and nothing else; the answer's "ip" as
  // plain text. Empty without an echo service, on any failure, and for an
  // answer without "ip" or with one longer than kMaxLength. Never fails.
  static QCoro::Task<QString> fetch();
};

}  // namespace kw
