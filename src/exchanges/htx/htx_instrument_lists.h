#pragma once

#include "foundation/value.h"
#include "services/settings/symbol_rule_source.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// HTX's public instrument lists as symbol-catalog rows: the spot market
// symbols ("/v1/settings/common/market-symbols" on spot_http) and the USDT
// swap contracts ("/linear-swap-api/v1/swap_contract_info" on
// futures_usdt_http).
namespace kw::htx {

inline const QString kSpotSymbolsPath = QStringLiteral("/v1/settings/common/market-symbols");
inline const QString kSwapContractsPath = QStringLiteral("/linear-swap-api/v1/swap_contract_info");

// The rows of a market-symbols answer {"status": "ok", "data": [{"symbol",
// "bc", "qc", "state", "pp", "ap", "vp", "minoa", "maxoa", "minov", "at",
// ...}]}: "extra" carries them under the names of HTX's long symbol form
// ("price-precision", "amount-precision", "value-precision",
// "min-order-amt", "max-order-amt", "min-order-value", "state",
// "api-trading", ...) that the spot order frame reads, the order amounts as
// "LOT_SIZE" {"minQty", "maxQty"} for the order window, and "tradingState".
// None for an answer that is not HTX's "ok" or lists no symbol.
std::optional<ValueList> spotSymbolRows(const Value& answer);

// The rows of a swap_contract_info answer {"status": "ok", "data":
// [{"symbol", "contract_code", "contract_size", "price_tick",
// "contract_status", "pair", "business_type", ...}]}, mode "USDT", symbol
// the contract code; "extra" is the contract as HTX sent it with
// "tradingState". Delivery futures are left out. None as above.
std::optional<ValueList> swapContractRows(const Value& answer);

// symbol_trading_state of a spot "state" (and "at", "enabled" or
// "disabled" trading by the API) and of a swap "contract_status".
QString spotTradingState(const QString& state, const QString& apiTrading);
QString swapTradingState(const Value& contractStatus);

// Both lists, asked at once over the public GET path; a list that could
// not be read is none. Never throws.
QCoro::Task<ExchangeSymbolRules> fetchSymbolRules();

}  // namespace kw::htx
