#pragma once

#include "common/i18n/translation.h"
#include "exchanges/bybit/bybit_rest_test.h"
#include "exchanges/bybit/bybit_service.h"
#include "foundation/json_reader.h"
#include "foundation/service_registry.h"
#include "services/transport/web_socket_service.h"
#include "support/bybit/bybit_imitation_private.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace kw::test {

// The Bybit imitation with its account side behind the exchange table, the
// socket client and the service in the registry, one known key, English
// texts and the printed lines captured.
class BybitAccountTest : public BybitRestTest {
 protected:
  void SetUp() override {
    BybitRestTest::SetUp();
    setMonotonicClock(&time);
    Translations::instance().reset();
    Translation::ensureRegistered();
    auto& registry = ServiceRegistry::instance();
    sockets = &registry.put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    service = &registry.put(std::make_unique<ByBitService>());
    bybit.addKey(kKey, kSecret);
    account.setRights(kKey, fullRights());
  }
  void TearDown() override {
    Translations::instance().reset();
    setMonotonicClock(nullptr);
    BybitRestTest::TearDown();
  }

  static QJsonObject fullRights() {
    return QJsonObject{{"readOnly", 0},
                       {"permissions", QJsonObject{{"ContractTrade", QJsonArray{"Order", "Position"}},
                                                   {"Spot", QJsonArray{"SpotTrade"}},
                                                   {"Wallet", QJsonArray{"AccountTransfer"}}}}};
  }

  // The signatures of every login frame the private socket received.
  QStringList loginSignatures() const {
    QStringList out;
    for (const ReceivedMessage& message : bybit.sockets().received()) {
      const Value frame = json::parse(message.data).value;
      if (frame.value("op").toString() == u"auth" && frame.value("args").isList()) out.append(frame.value("args").asList().back().toString());
    }
    return out;
  }

  // Every printed line and every given text, checked for the credentials
  // and the login signatures.
  void expectNoSecretIn(const QStringList& texts = {}) {
    QStringList secrets{QString::fromLatin1(kKey), QString::fromLatin1(kSecret)};
    secrets.append(loginSignatures());
    for (const QString& text : printed.lines() + texts)
      for (const QString& secret : secrets)
        EXPECT_FALSE(text.contains(secret)) << "a text carries a secret: " << text.toStdString();
  }

  static inline const QByteArray kKey = "bybit-account-test-key";
  static inline const QByteArray kSecret = "bybit-account-test-secret";
  const SecretText key{QString::fromLatin1(kKey)};
  const SecretText secret{QString::fromLatin1(kSecret)};

  BybitPrivateImitation account{bybit};
  WebSocketService* sockets = nullptr;
  ByBitService* service = nullptr;
};

}  // namespace kw::test
