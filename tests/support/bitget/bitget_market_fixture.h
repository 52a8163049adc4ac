#pragma once

// The market data of the terminal on the loopback Bitget imitation, with
// Bitget the data source: the real HTTP and WebSocket clients, the
// settings, BitGetService (and Binance, the hub's fallback source), the
// symbol list and the hub, the exchange table pointed at the imitation,
// time on the manual clock.

#include "common/utils/utility_service_bridge.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/bitget/bit_get_service.h"
#include "exchanges/bitget/bitget_time_sync.h"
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
#include "support/bitget/bitget_imitation.h"
#include "support/loopback.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace kw::test {

// Catalog rows of Bitget symbols as the settings hold them.
inline std::vector<Value> bitgetCatalog(const char* type, const QStringList& symbols, const QString& mode = {}) {
  std::vector<Value> rows;
  rows.reserve(size_t(symbols.size()));
  for (const QString& symbol : symbols) {
    rows.push_back(Value::object({{QStringLiteral("platform"), QStringLiteral("Bitget")},
                                  {QStringLiteral("type"), QString::fromLatin1(type)},
                                  {QStringLiteral("symbol"), symbol},
                                  {QStringLiteral("mode"), mode}}));
  }
  return rows;
}

// "S0USDT", "S1USDT", ...: count symbols of a quote.
inline QStringList numberedSymbols(int count, const char* quote = "USDT") {
  QStringList symbols;
  for (int i = 0; i < count; ++i) symbols << QStringLiteral("S%1%2").arg(i).arg(QLatin1String(quote));
  return symbols;
}

class BitgetMarketStack {
 public:
  void start() {
    BitgetTimeSync::reset();
    installLandedExchanges();
    http = &putIsolatedHttpService();
    auto& r = ServiceRegistry::instance();
    config = &r.put(std::make_unique<ConfigService>());
    r.put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    r.put(std::make_unique<BinanceService>());
    service = &r.put(std::make_unique<BitGetService>());
    stream = &r.put(std::make_unique<StreamService>());
    hub = &r.put(std::make_unique<WebSocketStreamService>());
    installTradePlatformBindings();
    awaitSync(http->init());
    env.emplace(bitget.endpointEnvironment());
    config->defaultDataSource().set(QStringLiteral("Bitget"));
  }
  void stop() {
    ServiceRegistry::instance().reset();
    pumpPending();
    env.reset();
    UtilityServiceBridge::reset();
    BitgetTimeSync::reset();
  }

  template <class T>
  T run(QCoro::Task<T> task) {
    return runToResult(std::move(task), *time, *http);
  }

  ScopedManualTime time;
  BitgetImitation bitget;
  std::optional<ScopedEnv> env;
  HttpService* http = nullptr;
  ConfigService* config = nullptr;
  BitGetService* service = nullptr;
  StreamService* stream = nullptr;
  WebSocketStreamService* hub = nullptr;
};

template <class Base = ::testing::Test>
class BitgetMarketTest : public Base, public BitgetMarketStack {
 protected:
  void SetUp() override { start(); }
  void TearDown() override { stop(); }
};

}  // namespace kw::test
