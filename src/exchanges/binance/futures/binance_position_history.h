#pragma once

#include "foundation/value.h"

#include <QString>
#include <QStringList>

#include <map>

namespace kw {

// A USDT-margined account's closed positions rebuilt from its own trades:
// each symbol and position side is replayed in time order, and every
// position that returns to flat gives one history row. Pure functions; the
// fetch that gathers the trades is BinanceService's.
class BinancePositionHistory {
 public:
  // Leverage and margin type by upper-cased symbol, gathered from the
  // symbol config, the position risk and the account; a later source
  // overwrites an earlier one.
  struct SymbolMeta {
    std::map<QString, double> leverage;
    std::map<QString, QString> marginType;
    void merge(const Value& element);
  };

  // The trade with its symbol's "leverage" and "marginType" written in,
  // where known.
  static Value withSymbolMeta(const Value& trade, const SymbolMeta& meta);
  // Sorts the trades in place by time and gives the history rows, newest
  // close first. Until a group has seen an opening trade, trades that carry
  // realised profit are skipped: they reduce a position opened before the
  // first fetched trade, whose size and price are unknown.
  static ValueList buildFromTrades(ValueList& trades);
  // The change of the signed size: a hedge short grows with sells, every
  // other position side with buys.
  static double resolvePositionDelta(const QString& positionSide, const QString& side, double qty);
  // Epoch milliseconds; a value that can only be seconds is scaled.
  static qint64 normTime(const Value& time);
};

}  // namespace kw
