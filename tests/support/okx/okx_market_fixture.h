#pragma once

// The market data of the terminal on the loopback OKX imitation, OKX the
// data source: the real HTTP and WebSocket clients, the settings,
// OkxService, the symbol list (StreamService) and the hub, the exchange
// table pointed at the imitation, time on the manual clock.

#include "common/utils/utility_service_bridge.h"
#include "exchanges/okx/okx_service.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/market_data/stream_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/platform/landed_exchanges.h"
#include "services/settings/config_service.h"
#include "services/switching/trade_platform_bindings.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "services/transport/web_socket_service.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "support/okx/okx_imitation.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace kw::test {

class OkxMarketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installLandedExchanges();
    http = &putIsolatedHttpService();
    auto& r = ServiceRegistry::instance();
    config = &r.put(std::make_unique<ConfigService>());
    config->defaultDataSource().set(QStringLiteral("OKX"));
    r.put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    service = &r.put(std::make_unique<OkxService>());
    stream = &r.put(std::make_unique<StreamService>());
    hub = &r.put(std::make_unique<WebSocketStreamService>());
    installTradePlatformBindings();
    awaitSync(http->init());
    env.emplace(okx.endpointEnvironment());
  }
  void TearDown() override {
    ServiceRegistry::instance().reset();
    pumpPending();
    env.reset();
    UtilityServiceBridge::reset();
  }

  // Loopback I/O lands; manual time moves by `stepMs` only once nothing is
  // on the wire, at most 400 times.
  bool settle(const std::function<bool()>& done, qint64 stepMs = 60) {
    for (int i = 0; i < 400 && !done(); ++i) {
      pumpUntilQuiet(done, [&] { return http->requestsInFlight() > 0; });
      if (done()) break;
      time->advance(stepMs);
    }
    return done();
  }

  ScopedManualTime time;
  OkxImitation okx;
  std::optional<ScopedEnv> env;
  HttpService* http = nullptr;
  ConfigService* config = nullptr;
  OkxService* service = nullptr;
  StreamService* stream = nullptr;
  WebSocketStreamService* hub = nullptr;
};

}  // namespace kw::test
