#include "services/settings/config_service_neighbours.h"

#include "foundation/installed_hook.h"

#include <utility>

namespace kw {
namespace {

ConfigServiceNeighbours& current() {
  static ConfigServiceNeighbours neighbours;
  return neighbours;
}

}  // namespace

void ConfigServiceNeighbourBridge::install(ConfigServiceNeighbours neighbours) { current() = std::move(neighbours); }

const ConfigServiceNeighbours& ConfigServiceNeighbourBridge::neighbours() { return current(); }

void ConfigServiceNeighbourBridge::reset() { current() = {}; }

std::optional<Value> ConfigServiceNeighbourBridge::currentAccountPlatform() {
  return callInstalled(current().currentAccountPlatform);
}

const ObservableList<SymbolModel>* ConfigServiceNeighbourBridge::marketList() { return callInstalled(current().marketList); }

std::optional<QCoro::Task<void>> ConfigServiceNeighbourBridge::loadMarketListRows() {
  return callInstalled(current().loadMarketListRows);
}

std::optional<QCoro::Task<void>> ConfigServiceNeighbourBridge::loadMarketListPrices() {
  return callInstalled(current().loadMarketListPrices);
}

std::optional<QCoro::Task<void>> ConfigServiceNeighbourBridge::initAccountCache(bool verify) {
  return callInstalled(current().initAccountCache, verify);
}

std::optional<QCoro::Task<void>> ConfigServiceNeighbourBridge::switchMarketModeStreams() {
  return callInstalled(current().switchMarketModeStreams);
}

std::optional<QCoro::Task<void>> ConfigServiceNeighbourBridge::reconnectAccountStreamsByMarketMode() {
  return callInstalled(current().reconnectAccountStreamsByMarketMode);
}

std::optional<QCoro::Task<void>> ConfigServiceNeighbourBridge::resetChartsForMode() {
  return callInstalled(current().resetChartsForMode);
}

std::optional<QCoro::Task<void>> ConfigServiceNeighbourBridge::resetDataListForMarketMode(QString mode) {
  return callInstalled(current().resetDataListForMarketMode, std::move(mode));
}

}  // namespace kw
