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
// ...}]}: "extra" is the symbol as HTX sent it, its amount and value
// precisions also under the names of HTX's long symbol form
// ("amount-precision", "value-precision") that the spot order frame reads,
// the limit order amounts as "LOT_SIZE" {"minQty", "maxQty"} for the order
// window, and "tradingState"; "price_place" is the price precision and
// "min_trade" the least order value. The settings' row form takes the
// assets from "prefix" and "suffix", a spot row's mode as none. None
// for an answer that is not HTX's "ok" or lists no symbol. The records are
// taken out of an answer no one else holds (the whole list is mapped at
// each start), copied from one that is shared.
std::optional<ValueList> spotSymbolRows(Value answer);

// The rows of a swap_contract_info answer {"status": "ok", "data":
// [{"symbol", "contract_code", "contract_size", "price_tick",
// "contract_status", "pair", "business_type", ...}]}, mode "USDT", symbol
// the contract code; "extra" is the contract as HTX sent it with
// "tradingState". Delivery futures are left out. None as above.
std::optional<ValueList> swapContractRows(Value answer);

// symbol_trading_state of a spot "state" (and "at", "enabled" or
// "disabled" trading by the API) and of a swap "contract_status".
QString spotTradingState(const QString& state, const QString& apiTrading);
QString swapTradingState(const Value& contractStatus);

// Both lists, asked at once over the public GET path; a list that could
// not be read is none. Never throws.
QCoro::Task<ExchangeSymbolRules> fetchSymbolRules();

}  // namespace kw::htx
