#include "common/utils/utility_service_bridge.h"

#include "foundation/installed_hook.h"

namespace kw {
namespace {

UtilityServiceReaders& current() {
  static UtilityServiceReaders readers;
  return readers;
}

}  // namespace

void UtilityServiceBridge::install(UtilityServiceReaders readers) { current() = std::move(readers); }

const UtilityServiceReaders& UtilityServiceBridge::readers() { return current(); }

void UtilityServiceBridge::reset() { current() = {}; }

std::optional<QString> UtilityServiceBridge::defaultDataSource() { return callInstalled(current().defaultDataSource); }

std::optional<QString> UtilityServiceBridge::timeZoneId() { return callInstalled(current().timeZoneId); }

std::optional<QString> UtilityServiceBridge::timeFormatId() { return callInstalled(current().timeFormatId); }

std::optional<SymbolModel> UtilityServiceBridge::findMarketSymbol(const QString& symbol) {
  return callInstalled(current().findMarketSymbol, symbol);
}

TradePlatformService* UtilityServiceBridge::tradePlatformService(const QString& exchange) {
  return callInstalled(current().tradePlatformService, exchange);
}

bool UtilityServiceBridge::registeredExchange(const QString& exchange) {
  return callInstalled(current().registeredExchange, exchange);
}

}  // namespace kw
