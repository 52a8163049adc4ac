#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

// A certificate authority and a server certificate for 127.0.0.1/localhost,
// generated at run time. Only clients a test configures trust them:
//
//   LoopbackHttpServer server(LoopbackHttpServer::Scheme::Https);
//   QNetworkRequest request(server.url(u"/x"));
//   request.setSslConfiguration(TestCertificate::shared().clientConfiguration());
//
// or, for code that builds its own requests, ScopedTrustedTestCa for the test.
namespace kw::test {

struct TestCertificate {
  QSslCertificate ca;
  QSslCertificate certificate;  // signed by ca; SAN IP:127.0.0.1, DNS:localhost
  QSslKey key;                  // the certificate's private key

  // Generated once per test program.
  static const TestCertificate& shared();
  // A fresh pair, for a test that needs a CA the client does not trust.
  static TestCertificate generate();

  QSslConfiguration serverConfiguration() const;
  // The default client configuration with this CA added to its trust.
  QSslConfiguration clientConfiguration() const;
};

// Adds the shared CA to the process's default TLS configuration for the
// scope, so QNetworkAccessManager and QWebSocket clients built inside trust
// the loopback peers; restores the previous default afterwards.
class ScopedTrustedTestCa {
 public:
  ScopedTrustedTestCa();
  ~ScopedTrustedTestCa();
  ScopedTrustedTestCa(const ScopedTrustedTestCa&) = delete;
  ScopedTrustedTestCa& operator=(const ScopedTrustedTestCa&) = delete;

 private:
  QSslConfiguration previous_;
};

}  // namespace kw::test
