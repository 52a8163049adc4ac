#pragma once

#include "common/models/symbol_model.h"
#include "foundation/observable.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kw {

// How the settings reach the services above them (the account list, the
// market list, the market-data hub, the account streams, the home board)
// without depending on them: start-up installs these. A neighbour that is
// not installed, or that answers none, stands for a service that is not
// registered.
struct ConfigServiceNeighbours {
  // Starts the neighbour's operation, or answers none without its service.
  using Operation = std::function<std::optional<QCoro::Task<void>>()>;

  // The current account's "platform" as stored; none without a current
  // account or without the account service.
  std::function<std::optional<Value>()> currentAccountPlatform;
  // The market-data service's market list.
  std::function<const ObservableList<SymbolModel>*()> marketList;
  // The market-data service's list from the symbols table
  // (getSymbolListData), then its prices (getSymbolList).
  Operation loadMarketListRows;
  Operation loadMarketListPrices;
  // The account service's account cache, verified or not.
  std::function<std::optional<QCoro::Task<void>>(bool verify)> initAccountCache;
  // The market-mode switch's best-effort steps.
  Operation switchMarketModeStreams;
  Operation reconnectAccountStreamsByMarketMode;
  Operation resetChartsForMode;
  std::function<std::optional<QCoro::Task<void>>(QString mode)> resetDataListForMarketMode;
};

class ConfigServiceNeighbourBridge {
 public:
  static void install(ConfigServiceNeighbours neighbours);
  static const ConfigServiceNeighbours& neighbours();
  // Forgets every neighbour (tests).
  static void reset();

  // The neighbours' answers, none (or null) where one is missing.
  static std::optional<Value> currentAccountPlatform();
  static const ObservableList<SymbolModel>* marketList();
  static std::optional<QCoro::Task<void>> loadMarketListRows();
  static std::optional<QCoro::Task<void>> loadMarketListPrices();
  static std::optional<QCoro::Task<void>> initAccountCache(bool verify);
  static std::optional<QCoro::Task<void>> switchMarketModeStreams();
  static std::optional<QCoro::Task<void>> reconnectAccountStreamsByMarketMode();
  static std::optional<QCoro::Task<void>> resetChartsForMode();
  static std::optional<QCoro::Task<void>> resetDataListForMarketMode(QString mode);
};

}  // namespace kw
