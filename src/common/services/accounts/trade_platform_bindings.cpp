#include "common/services/accounts/trade_platform_bindings.h"

#include "common/services/binance/binance_service.h"
#include "common/services/bitget/bit_get_service.h"
#include "common/services/bybit/by_bit_service.h"
#include "common/services/settings/config_service.h"
#include "common/services/htx/htx_service.h"
#include "common/services/market_data/stream_service.h"
#include "common/services/okx/okx_service.h"
#include "common/utils/utility_service_bridge.h"

namespace kw {
namespace {

template <class T>
TradePlatformService* registered() {
  return tryFind<T>();
}

}  // namespace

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
  readers.tradePlatformService = [](const QString& exchange) -> TradePlatformService* {
    if (exchange == QLatin1String("Binance")) return registered<BinanceService>();
    if (exchange == QLatin1String("ByBit")) return registered<ByBitService>();
    if (exchange == QLatin1String("OKX")) return registered<OkxService>();
    if (exchange == QLatin1String("Bitget")) return registered<BitGetService>();
    if (exchange == QLatin1String("HTX")) return registered<HtxService>();
    return nullptr;
  };
  UtilityServiceBridge::install(std::move(readers));
}

}  // namespace kw
