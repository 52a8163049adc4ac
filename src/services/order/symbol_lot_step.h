#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

namespace kw {

// Where each exchange's catalog record keeps a symbol's lot step and the
// value of one contract: the one reading behind the order check's step
// (futuresQuantityStep) and the shown size's decimals (SymbolPrecision).
struct SymbolLotStep {
  // In the unit the exchange's orders take: contracts on OKX and HTX.
  std::optional<double> orderStep;
  // Base units in one contract where orders count contracts.
  std::optional<double> contractValue;
  // Orders count contracts (OKX with a contract value, HTX always).
  bool contracts = false;

  // The step in base units: orderStep × contractValue; none for contracts
  // of no known value.
  std::optional<double> baseStep() const;

  // `extra` is the record's parsed extra map (ConfigService::parseSymbolExtra).
  // An exchange not named (blank or none of the five) is the one whose
  // fields the record holds; the first present field of a chain decides.
  // Market orders read Binance's market lot first.
  static SymbolLotStep read(const QString& platform, const Value& extra, bool marketLike = false);
  // The exchange whose lot fields `extra` holds: "BINANCE", "BYBIT", "OKX",
  // "HTX", "BITGET", or blank.
  static QString platformOfFields(const Value& extra);
};

}  // namespace kw
