#pragma once

#include "foundation/value.h"

#include <QString>

// What the swap positions' TP/SL polling reads of rows.
namespace kw::htx {

inline constexpr qint64 kTpSlPollPeriodMs = 3000;
inline const QString kPositionInfoPath = QStringLiteral("/linear-swap-api/v1/swap_cross_position_info");

// A text that changes whenever a position's quantity, prices, PnL,
// margin, notional or TP/SL (prices and algo ids) changes: one part per
// position with a key, numbers to 8 decimals, parts sorted. Empty for no
// keyed position.
QString positionsSignature(const ValueList& positions);
// Whether any row's "qty" is above 0.
bool holdsPosition(const ValueList& positions);
// "tp" when only the take-profit price is set, "sl" when only the
// stop-loss one is, else empty.
QString tpSlRowSide(const Value& row);

// Which TP/SL rows an immediate pull replaces: those of one symbol (all
// when empty) and one side ("tp", "sl"; both when empty). The symbol and
// mode tell whether the contract is USDT-margined; it is a query, never an
// order.
struct TpSlPullScope {
  QString symbol{};
  QString mode{};
  bool scoped = false;
  QString side{};
};

}  // namespace kw::htx
