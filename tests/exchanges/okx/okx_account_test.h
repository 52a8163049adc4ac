#pragma once

#include "common/i18n/translation.h"
#include "exchanges/okx/okx_rest_test.h"
#include "exchanges/okx/okx_service.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/transport/web_socket_service.h"
#include "support/okx/okx_imitation_private.h"

#include <memory>
#include <optional>

namespace kw::test {

// The swap catalog of the swap adapter's tests: BTC-USDT-SWAP, 0.01 BTC a
// contract, whole contracts, tick 0.1.
inline std::optional<Value> btcSwapCatalogRow(bool futures, const QString& instId, const QString&) {
  if (!futures || instId != u"BTC-USDT-SWAP") return std::nullopt;
  return json::parse(QByteArrayView(
                         R"({"extra":{"tickSz":"0.1","lotSz":"1","minSz":"1","ctVal":"0.01","ctValCcy":"BTC","instIdCode":"10459"},"settleCcy":"USDT"})"))
      .value;
}

// The OKX imitation with its account side behind the exchange table, the
// socket client and the service in the registry, one known key, English
// texts and the printed lines captured.
class OkxAccountTest : public OkxRestTest {
 protected:
  void SetUp() override {
    OkxRestTest::SetUp();
    setMonotonicClock(&time);
    Translations::instance().reset();
    Translation::ensureRegistered();
    auto& registry = ServiceRegistry::instance();
    sockets = &registry.put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    service = &registry.put(std::make_unique<OkxService>());
    okx.addKey(kKey, kSecret, kPass);
  }
  void TearDown() override {
    Translations::instance().reset();
    setMonotonicClock(nullptr);
    OkxRestTest::TearDown();
  }

  static SecretText secretOf(const QByteArray& text) { return SecretText(QString::fromLatin1(text)); }

  // The error text a task ended with; none when it succeeded.
  template <class T>
  std::optional<QString> failureOf(QCoro::Task<T> task) {
    try {
      run(std::move(task));
    } catch (const Error& error) {
      return error.text();
    }
    return std::nullopt;
  }

  // The signs of every login frame the imitation's private and business
  // sockets received.
  QStringList loginSigns() const {
    QStringList signs;
    for (OkxSocket socket : {OkxSocket::Private, OkxSocket::Business})
      for (const OkxSocketFrame& frame : okx.framesOn(socket)) {
        const Value decoded = json::parse(frame.text).value;
        if (decoded.value("op").toString() == u"login")
          signs.append(decoded.value("args").asList().front().value("sign").toString());
      }
    return signs;
  }

  // Every printed line and every given text, checked for the credentials
  // and the login signs.
  void expectNoSecretIn(const QStringList& texts = {}) {
    QStringList secrets{QString::fromLatin1(kKey), QString::fromLatin1(kSecret), QString::fromLatin1(kPass)};
    secrets.append(loginSigns());
    const QStringList seen = printed.lines() + texts;
    for (const QString& text : seen)
      for (const QString& secret : secrets)
        EXPECT_FALSE(text.contains(secret)) << "a text carries a secret: " << text.toStdString();
  }

  static inline const QByteArray kKey = "okx-account-test-key";
  static inline const QByteArray kSecret = "okx-account-test-secret";
  static inline const QByteArray kPass = "okx-account-test-pass";
  const SecretText key = secretOf(kKey);
  const SecretText secret = secretOf(kSecret);
  const SecretText pass = secretOf(kPass);

  OkxPrivateImitation account{okx};
  WebSocketService* sockets = nullptr;
  OkxService* service = nullptr;
};

}  // namespace kw::test
