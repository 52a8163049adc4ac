#pragma once

#include "foundation/value.h"
#include "services/settings/symbol_rule_source.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// Bybit's public instrument lists ("/v5/market/instruments-info") as rows
// of the symbol catalog, in the maker's service's row form: "platform"
// "ByBit", "symbol" as Bybit spells it, "type" "Spot" or "Futures", "mode"
// ("" for spot; "USDT", "USDC" or "COIN" for contracts), "prefix" and
// "base_asset" the base coin, "suffix" and "quote_asset" the quote coin,
// "price_place" ("priceScale", else the tick's decimals), "min_trade" (the
// minimum order value: spot "minOrderAmt", contracts "minNotionalValue"),
// "min_lever" and "max_lever" (contracts), and "extra" the instrument as
// Bybit sends it ("priceFilter", "lotSizeFilter", "leverageFilter",
// "status" ...) with "tradingState" beside it, and for coin-margined
// contracts "contractSize" 1 (one contract is one USD).
namespace kw::bybit {

// One answer's catalog rows and the cursor of the next page ("" on the
// last one).
struct InstrumentPage {
  ValueList rows;
  QString nextCursor;
};

// The rows of one answer; none when it is no success: not an object, a
// "retCode" other than 0, no "result"."list" array. Entries without a
// symbol are skipped. The answer's instruments become the rows' extras:
// an answer moved in is written in place, never copied.
std::optional<InstrumentPage> spotInstrumentRows(Value answer);
// The same for linear and inverse contracts; an entry is coin-margined by
// its "contractType" (Inverse...), else by the answer's "category".
std::optional<InstrumentPage> futuresInstrumentRows(Value answer);

// The trading state of an instrument by its "status": "Trading" (or none)
// trading; "PreLaunch" prelaunch, unless its pre-market is in continuous
// trading; "Closed" delisted; "Delivering", "Settling" and any other
// halted.
QString instrumentTradingState(const Value& instrument);

// Every page of the lists, read through the public REST path. None when
// any request fails (no answer, an HTTP error, not JSON, a refusal, no
// list, pages without end) or the Trading list is empty; never throws.
// Spot: "category=spot". Contracts: linear (1000 a page, the cursor
// followed), linear pre-market ("status=PreLaunch") and inverse, read at
// once.
QCoro::Task<std::optional<ValueList>> readSpotSymbolRows();
QCoro::Task<std::optional<ValueList>> readFuturesSymbolRows();
// Both lists, read at once: ByBit's symbol-rule source.
QCoro::Task<ExchangeSymbolRules> readSymbolRules();

}  // namespace kw::bybit
