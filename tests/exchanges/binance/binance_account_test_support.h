#pragma once

// What the end-to-end Binance fixtures set up alike: one stored Binance
// account ("id:1") holding the test key, and the exchange-service reader
// pointed at the registered BinanceService.
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "exchanges/binance/binance_service.h"

#include <QByteArray>

#include <initializer_list>
#include <utility>

namespace kw::test {

// Further fields (name, status) are written over the account's own.
inline void storeBinanceAccount(const QByteArray& key, const QByteArray& secret,
                                std::initializer_list<std::pair<QString, Value>> fields = {}) {
  Value account = Value::object({{QStringLiteral("id"), 1},
                                 {QStringLiteral("platform"), QStringLiteral("Binance")},
                                 {QStringLiteral("apiKey"), QString::fromLatin1(key)},
                                 {QStringLiteral("apiSecret"), QString::fromLatin1(secret)}});
  for (const auto& [name, value] : fields) account.insert(name, value);
  AppConstants::apiAccount().assign({account});
}

// Undone by UtilityServiceBridge::reset().
inline void routeTradePlatformToBinance() {
  UtilityServiceReaders readers = UtilityServiceBridge::readers();
  readers.tradePlatformService = [](const QString& exchange) -> TradePlatformService* {
    return exchange == QLatin1String("Binance") ? &BinanceService::to() : nullptr;
  };
  UtilityServiceBridge::install(readers);
}

}  // namespace kw::test
