#pragma once

#include "common/models/symbol_model.h"

#include <QString>

#include <functional>
#include <optional>

namespace kw {

class TradePlatformService;

// How the shared utilities reach the services above them without depending
// on them: the services layer installs these readers at start-up. A reader
// that is not installed, or that answers none, stands for a service that is
// not registered.
struct UtilityServiceReaders {
  // The settings service's values as stored.
  std::function<std::optional<QString>()> defaultDataSource;
  std::function<std::optional<QString>()> timeZoneId;
  std::function<std::optional<QString>()> timeFormatId;
  // The first row of the stream service's market list with exactly this symbol.
  std::function<std::optional<SymbolModel>(const QString& symbol)> findMarketSymbol;
  // The registered exchange service of an exchange name ("Binance", "ByBit",
  // "OKX", "Bitget", "HTX"), or null.
  std::function<TradePlatformService*(const QString& exchange)> tradePlatformService;
  // Whether an exchange of exactly this name is registered (start-up's
  // five, or one a test plugged in), whether or not its service is up.
  std::function<bool(const QString& exchange)> registeredExchange;
};

class UtilityServiceBridge {
 public:
  static void install(UtilityServiceReaders readers);
  static const UtilityServiceReaders& readers();
  // Forgets every reader (tests).
  static void reset();

  // The readers' answers, none where a reader is missing.
  static std::optional<QString> defaultDataSource();
  static std::optional<QString> timeZoneId();
  static std::optional<QString> timeFormatId();
  static std::optional<SymbolModel> findMarketSymbol(const QString& symbol);
  static TradePlatformService* tradePlatformService(const QString& exchange);
  static bool registeredExchange(const QString& exchange);
};

}  // namespace kw
