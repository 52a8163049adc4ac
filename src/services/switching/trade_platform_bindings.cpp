#include "services/switching/trade_platform_bindings.h"

#include "services/settings/config_service.h"
#include "services/market_data/stream_service.h"
#include "services/platform/trade_platform_router.h"
#include "common/utils/utility_service_bridge.h"

namespace kw {

void installTradePlatformBindings() {
  UtilityServiceReaders readers;
  readers.defaultDataSource = []() -> std::optional<QString> {
    if (auto* config = tryFind<ConfigService>()) return config->defaultDataSource().current();
    return std::nullopt;
  };
  readers.timeZoneId = []() -> std::optional<QString> {
    if (auto* config = tryFind<ConfigService>()) return config->timeZoneId().current();
    return std::nullopt;
  };
  readers.timeFormatId = []() -> std::optional<QString> {
    if (auto* config = tryFind<ConfigService>()) return config->timeFormatId().current();
    return std::nullopt;
  };
  readers.findMarketSymbol = [](const QString& symbol) -> std::optional<SymbolModel> {
    auto* stream = tryFind<StreamService>();
    if (!stream) return std::nullopt;
    for (const SymbolModel& row : stream->marketData().items()) {
      if (row.symbol == symbol) return row;
    }
    return std::nullopt;
  };
  // The exchanges start-up registered; none of them is named here.
  readers.tradePlatformService = [](const QString& exchange) { return TradePlatformRouter::installedService(exchange); };
  readers.registeredExchange = [](const QString& exchange) { return TradePlatformRouter::isRegistered(exchange); };
  UtilityServiceBridge::install(std::move(readers));
}

}  // namespace kw
