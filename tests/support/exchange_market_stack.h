#pragma once

// The market data of the terminal on one exchange's loopback imitation,
// with that exchange the data source: the real HTTP and WebSocket clients,
// the settings, the exchange's service (and Binance, the hub's fallback
// source), the symbol list and the hub, the exchange table pointed at the
// imitation, time on the manual clock.

#include "common/utils/utility_service_bridge.h"
#include "exchanges/binance/binance_service.h"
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
#include "support/scoped_env.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw::test {

// Catalog rows of one exchange's symbols as the settings hold them.
inline std::vector<Value> catalogRows(const char* platform, const char* type, const QStringList& symbols,
                                      const QString& mode = {}) {
  std::vector<Value> rows;
  rows.reserve(size_t(symbols.size()));
  for (const QString& symbol : symbols) {
    rows.push_back(Value::object({{QStringLiteral("platform"), QString::fromLatin1(platform)},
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

template <class Service, class Imitation>
class ExchangeMarketStack {
 public:
  explicit ExchangeMarketStack(QString dataSource) : dataSource_(std::move(dataSource)) {}

  void start() {
    installLandedExchanges();
    http = &putIsolatedHttpService();
    auto& r = ServiceRegistry::instance();
    config = &r.put(std::make_unique<ConfigService>());
    r.put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    r.put(std::make_unique<BinanceService>());
    service = &r.put(std::make_unique<Service>());
    stream = &r.put(std::make_unique<StreamService>());
    hub = &r.put(std::make_unique<WebSocketStreamService>());
    installTradePlatformBindings();
    awaitSync(http->init());
    env.emplace(imitation.endpointEnvironment());
    config->defaultDataSource().set(dataSource_);
  }
  void stop() {
    ServiceRegistry::instance().reset();
    pumpPending();
    env.reset();
    UtilityServiceBridge::reset();
  }

  template <class T>
  T run(QCoro::Task<T> task) {
    return runToResult(std::move(task), *time, *http);
  }
  // Loopback I/O lands; manual time moves by `stepMs` only once nothing is
  // on the wire, at most 400 times.
  bool settle(const std::function<bool()>& done, qint64 stepMs = 60) {
    return settleOnManualTime(*time, done, stepMs, 400, [&] { return http->requestsInFlight() > 0; });
  }

  ScopedManualTime time;
  Imitation imitation;
  std::optional<ScopedEnv> env;
  HttpService* http = nullptr;
  ConfigService* config = nullptr;
  Service* service = nullptr;
  StreamService* stream = nullptr;
  WebSocketStreamService* hub = nullptr;

 private:
  QString dataSource_;
};

}  // namespace kw::test
