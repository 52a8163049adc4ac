#pragma once

#include "foundation/value.h"
#include "services/settings/symbol_rule_source.h"

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// OKX's public instrument lists (GET /api/v5/public/instruments, instType
// SPOT and SWAP, one answer each, no paging) as rows of the symbol catalog.
namespace kw::okx {

// The catalog's trading state of an instrument's "state": "live" trading,
// "suspend" and "test" (a pair that cannot be traded) halted, "preopen"
// prelaunch, "expired" delisted; any other word trading (OKX judges it).
const QString& tradingStateOf(const QString& state);

// The catalog rows of an answer {"code": "0", "data": [instrument, ...]}:
// "platform" "OKX", "symbol" the instId ("BTC-USDT", "BTC-USDT-SWAP"),
// prefix/base_asset and suffix/quote_asset, "price_place" the decimals of
// tickSz, and "extra" the instrument's own fields under OKX's names
// (tickSz, lotSz, minSz, ctVal, ctValCcy, settleCcy, instIdCode, lever, the
// raw state, ...; blank ones left out) with "tradingState". A swap row adds
// "mode" ("USDT", "USDC", or "COIN" for an inverse contract) and
// "max_lever" (lever). An item without an instId is left out; none for an
// answer that is no map, a code other than "0", or no row. OKX gives no
// minimum order value, so "min_trade" stays unset.
std::optional<ValueList> spotSymbolRows(const Value& answer);
std::optional<ValueList> swapSymbolRows(const Value& answer);

// The answer's bytes read and mapped as above; none for a text that is no
// JSON.
std::optional<ValueList> symbolRowsOfText(QByteArrayView text, bool swap);

// Both lists over the public REST path, asked at once; a list that fails
// (HTTP error, no JSON, an error code, no row) is none. Never throws.
QCoro::Task<ExchangeSymbolRules> fetchSymbolRules();

}  // namespace kw::okx
