#include "common/utils/utility_service_bridge.h"

namespace kw {
namespace {

UtilityServiceReaders& current() {
  static UtilityServiceReaders readers;
  return readers;
}

template <class F, class... Args>
auto call(const F& reader, Args&&... args) -> decltype(reader(std::forward<Args>(args)...)) {
  if (!reader) return {};
  return reader(std::forward<Args>(args)...);
}

}  // namespace

void UtilityServiceBridge::install(UtilityServiceReaders readers) { current() = std::move(readers); }

const UtilityServiceReaders& UtilityServiceBridge::readers() { return current(); }

void UtilityServiceBridge::reset() { current() = {}; }

std::optional<QString> UtilityServiceBridge::defaultDataSource() { return call(current().defaultDataSource); }

std::optional<QString> UtilityServiceBridge::timeZoneId() { return call(current().timeZoneId); }

std::optional<QString> UtilityServiceBridge::timeFormatId() { return call(current().timeFormatId); }

std::optional<SymbolModel> UtilityServiceBridge::findMarketSymbol(const QString& symbol) {
  return call(current().findMarketSymbol, symbol);
}

TradePlatformService* UtilityServiceBridge::tradePlatformService(const QString& exchange) {
  return call(current().tradePlatformService, exchange);
}

}  // namespace kw
