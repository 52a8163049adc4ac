#pragma once

#include "services/database/symbols_table.h"

#include <QString>

#include <tsl/ordered_map.h>

#include <vector>

namespace kw::detail {

// The stored rows of one exchange, market type and contract mode: the unit
// in which the symbols table is brought up to date. A later row with the
// same symbol replaces the earlier one.
struct SymbolSyncGroup {
  QString platform;
  QString type;
  QString mode;
  tsl::ordered_map<QString, db::SymbolsCompanion, QStringHasher> rows;

  // "Binance|Futures|USDT", "Binance|Spot|": the exchange name normalised,
  // the type trimmed, the mode trimmed and upper-cased.
  static QString groupKey(const QString& platform, const QString& type, const QString& mode);

  void put(const QString& symbol, db::SymbolsCompanion row) { rows.insert_or_assign(symbol, std::move(row)); }
  std::vector<db::SymbolsCompanion> rowList() const;
};

}  // namespace kw::detail
