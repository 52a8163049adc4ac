#pragma once

#include "foundation/value.h"
#include "services/settings/symbol_rule_source.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// Bitget's public instrument lists as rows of the symbol catalog: the spot
// symbols ("/api/v2/spot/public/symbols") and the contracts of each product
// type ("/api/v2/mix/market/contracts"). Each row keeps the instrument's own
// fields as "extra", which the spot and futures order adapters read, with
// "tradingState" beside them; a contract's "extra" also carries its tick as
// "priceStep" (priceEndStep in units of the last price decimal).
namespace kw::bitget {

inline const QString kSpotSymbolsPath = QStringLiteral("/api/v2/spot/public/symbols");
inline const QString kContractsPath = QStringLiteral("/api/v2/mix/market/contracts");

// The rows of a spot symbols answer; none when it is no accepted answer or
// holds no usable instrument.
std::optional<ValueList> spotSymbolRows(Value answer);
// The rows of a contracts answer of one product type ("USDT-FUTURES",
// "USDC-FUTURES", "COIN-FUTURES"), of mode "USDT", "USDC" or "COIN"; none as
// for spot.
std::optional<ValueList> contractRows(Value answer, const QString& productType);

// symbol_trading_state of a spot "status" ("online", "halt", "offline",
// "gray") and of a contract's "symbolStatus" ("normal", "listed",
// "maintain", "limit_open", "restrictedAPI", "off"). A state Bitget does not
// document is left to the exchange to judge: trading.
QString spotTradingState(const QString& status);
QString contractTradingState(const QString& status);

// The catalog mode of a product type: "USDT", "USDC", "COIN"; empty for
// another.
QString modeOfProductType(const QString& productType);

// Both lists read over the public REST path. Never throws. Spot is none
// when its list fails; futures is none when every product type fails, and a
// product type that fails keeps the catalog's present rows of its mode.
QCoro::Task<ExchangeSymbolRules> fetchSymbolRules();

}  // namespace kw::bitget
