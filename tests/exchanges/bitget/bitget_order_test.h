#pragma once

#include "common/models/order_models.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/signing/bitget_time_sync.h"
#include "support/bitget/bitget_imitation.h"
#include "support/imitation_rest_test.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kw::test {

// Bitget's order roads against the imitation: one account whose key the
// imitation knows, BitGetService in the registry, the server clock fresh.
class BitgetOrderTest : public ImitationRestTest<BitgetImitation> {
 protected:
  static inline const QByteArray kKey = "the-key";

  void SetUp() override {
    ImitationRestTest::SetUp();
    BitgetTimeSync::reset();
    imitation.addKey(kKey, "the-secret", "the-phrase");
    service = &ServiceRegistry::instance().put(std::make_unique<BitGetService>());
  }
  void TearDown() override {
    ImitationRestTest::TearDown();
    BitgetTimeSync::reset();
  }

  BitgetOrderBook& book() { return imitation.orders(); }
  int count(BitgetOrderKind kind) const { return const_cast<BitgetImitation&>(imitation).orders().count(kKey, kind); }
  // The JSON body of the latest verified signed request to path.
  QJsonObject lastBody(const QString& path) const {
    for (qsizetype i = imitation.signedCalls().size() - 1; i >= 0; --i) {
      const BitgetSignedCall& call = imitation.signedCalls()[i];
      if (call.path == path && call.verified) return QJsonDocument::fromJson(call.body).object();
    }
    return {};
  }
  int verifiedCalls(const QString& path) const {
    int n = 0;
    for (const BitgetSignedCall& call : imitation.signedCalls()) n += call.path == path && call.verified ? 1 : 0;
    return n;
  }

  OrderAccount account{QStringLiteral("Bitget"), SecretText(QStringLiteral("the-key")),
                       SecretText(QStringLiteral("the-secret")), SecretText(QStringLiteral("the-phrase")),
                       QStringLiteral("acct-1")};
  BitGetService* service = nullptr;
};

}  // namespace kw::test
