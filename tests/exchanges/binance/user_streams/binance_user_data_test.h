#pragma once

#include "exchanges/binance/binance_rest_test.h"
#include "common/i18n/translation.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "services/settings/config_service.h"
#include "services/transport/web_socket_service.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"

#include <memory>
#include <optional>

namespace kw::test {

// BinanceService's protected user-data members, for the tests.
class UserDataBinance : public BinanceService {
 public:
  using BinanceService::futuresKeepAliveActive;
  using BinanceService::futuresListenKey;
  using BinanceService::resolveWsApiUrl;
};

// The Binance imitation with its user streams behind the exchange table,
// the settings, the socket client and the service in the registry, and the
// printed lines captured.
class BinanceUserDataTest : public BinanceRestTest {
 protected:
  void SetUp() override {
    BinanceRestTest::SetUp();
    BinanceTimeSync::reset();
    setMonotonicClock(&time);
    Translations::instance().reset();
    Translation::ensureRegistered();
    auto& registry = ServiceRegistry::instance();
    config = &registry.put(std::make_unique<ConfigService>());
    sockets = &registry.put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    service = &registry.put(std::make_unique<UserDataBinance>());
    userEnv.emplace(binance.userDataEnvironment());
    binance.addKey(kKey, kSecret);
  }
  void TearDown() override {
    userEnv.reset();
    Translations::instance().reset();
    setMonotonicClock(nullptr);
    BinanceTimeSync::reset();
    BinanceRestTest::TearDown();
  }

  void setMarketMode(const char* mode) { config->marketMode().set(QString::fromLatin1(mode)); }

  // Every printed line, checked for the credentials and the listen keys.
  void expectNoSecretInOutput() {
    QStringList secrets{QString::fromLatin1(kKey), QString::fromLatin1(kSecret)};
    for (BinanceMarket market : {BinanceMarket::Spot, BinanceMarket::UsdtFutures})
      for (const BinanceImitation::ListenKeyCall& call : binance.listenKeyCalls())
        if (call.market == market && !call.listenKey.isEmpty()) secrets.append(call.listenKey);
    for (const QString& line : printed.lines())
      for (const QString& secret : secrets)
        EXPECT_FALSE(line.contains(secret)) << "a printed line carries a secret: " << line.toStdString();
  }

  static inline const QByteArray kKey = "user-data-test-key";
  static inline const QByteArray kSecret = "user-data-test-secret";
  const SecretText key{QString::fromLatin1(kKey)};
  const SecretText secret{QString::fromLatin1(kSecret)};

  CapturedDiagnostics printed;
  ConfigService* config = nullptr;
  WebSocketService* sockets = nullptr;
  UserDataBinance* service = nullptr;
  std::optional<ScopedEnv> userEnv;
};

}  // namespace kw::test
