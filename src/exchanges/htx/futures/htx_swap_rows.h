#pragma once

#include "foundation/value.h"

#include <QString>

#include <initializer_list>
#include <map>
#include <optional>

// The neutral rows of HTX USDT-margined cross swaps: orders (plain,
// trigger, TP/SL, from REST or pushed) and positions, the status and type
// tables, and the search for the record list inside an answer. Every
// reader is lenient: a missing or malformed field reads as 0, "" or false,
// and nothing here fails or changes its input. A source named "a | b"
// takes the first key whose value is present and not null.
namespace kw::htx {

// Numbers: null 0, a number as it is, text read as a decimal (0 when it
// does not read).
double toDouble(const Value& value);
// Integers: a number truncated, text read as a whole number ("1.5" is 0);
// a number beyond an integer's range is 0.
qint64 toInt(const Value& value);
// A truth value as it is, a number whose integer part is 1, or text that
// reads "1", "true" or "yes" (trimmed, any case).
bool toBoolFlag(const Value& value);

struct FuturesOrderSource {
  bool algo = false;         // from a trigger or TP/SL list
  bool fromHistory = false;  // from a history query: its own status table
  bool isTpSl = false;       // known to be a TP/SL order
  // The contract's size in base units, written as "contractSize" and
  // "htxContractSize" when known ("qty" stays in whole contracts).
  std::optional<double> contractSize = std::nullopt;
};

// The swap order row. Its "positionSide" is the record's own, else from
// "offset" (OPEN: a buy is long; any other: a buy closes a short), else
// from reduce-only as a close, else empty: an order that says neither is
// not guessed to close.
Value mapFuturesOrder(const Value& raw, const FuturesOrderSource& source = {});
// The swap position row; isUsdt picks "mode" "USDT-M" or "COIN-M".
Value mapFuturesPosition(const Value& raw, bool isUsdt, std::optional<double> contractSize = std::nullopt);

// The neutral state of an HTX status (name or code) for TP/SL, other algo
// and plain rows; anything else trimmed and upper-cased.
QString resolveOrderStatus(const QString& status, bool isTpSl, bool isAlgo);
// Translated label of a neutral state; any other state as given.
QString resolveOrderStatusLabel(const QString& status);
// Translated label of a price type: only "limit" is a limit order.
QString resolveOrderTypeLabel(const QString& orderPriceType, bool isAlgo, bool isTpSl);

// The record list of an answer: under "data" first, then the map itself,
// the preferred keys tried before the usual ones.
ValueList extractList(const Value& payload, std::initializer_list<const char*> preferred = {});
bool looksLikeListRow(const Value& map);
// The order records of a decoded order push; its position records.
ValueList extractOrderWsList(const Value& payload);
ValueList extractPositionWsList(const Value& payload);

// "BTC-USDT|LONG" (upper-cased symbol, positionSide else side); "" when
// either is missing.
QString resolvePositionKey(const Value& row);
// accountKey "|" SYMBOL "|" LONG/SHORT; "" when any part is missing.
QString buildAccountPositionHintKey(const QString& accountKey, const QString& side, const QString& symbol);
// Fills a row's missing "openTime" (and a missing "time") from the hints
// by hint key.
void applyOpenTimeHintToPosition(const std::map<QString, qint64>& hints, const QString& accountKey, Value& row);

}  // namespace kw::htx
