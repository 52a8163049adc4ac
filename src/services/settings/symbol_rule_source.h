#pragma once

#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kw {

// The order rules an exchange publishes itself (its public instrument
// lists), as rows of the symbol catalog in the maker's service's row form:
// "platform", "symbol", "type", "mode", "prefix", "suffix", "base_asset",
// "quote_asset", "price_place", "min_trade", "max_trade", "min_lever",
// "max_lever" and "extra" (the exchange's own instrument fields, in the
// shape that exchange's readers take, with "tradingState" beside them).
struct ExchangeSymbolRules {
  std::optional<ValueList> futures;  // none: the lists could not be read
  std::optional<ValueList> spot;
};

// One exchange's public instrument lists. `fetch` never fails: a list it
// could not read is none.
struct SymbolRuleSource {
  QString platform;  // the catalog's name: "Binance", "OKX", "ByBit", "Bitget", "HTX"
  std::function<QCoro::Task<ExchangeSymbolRules>()> fetch;
};

// What an exchange says of a symbol's trading, as catalog rows carry it in
// "extra" "tradingState"; a row without one is trading.
namespace symbol_trading_state {
inline const QString trading = QStringLiteral("trading");
inline const QString halted = QStringLiteral("halted");      // suspended, in a break, settling
inline const QString delisted = QStringLiteral("delisted");  // closed, expired, offline
inline const QString prelaunch = QStringLiteral("prelaunch");  // listed, not open yet

// The state a row's "extra" (a map) carries; trading when it carries none.
inline QString of(const Value& extra) {
  const Value* state = extra.isMap() ? extra.find(QStringLiteral("tradingState")) : nullptr;
  return state && state->isString() && !state->stringRef().isEmpty() ? state->stringRef() : trading;
}
}  // namespace symbol_trading_state

}  // namespace kw
