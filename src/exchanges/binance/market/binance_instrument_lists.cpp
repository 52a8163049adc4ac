#include "exchanges/binance/market/binance_instrument_lists.h"

#include "exchanges/binance/binance_value_readers.h"
#include "exchanges/binance/market/binance_step_rounding.h"
#include "services/settings/symbol_rule_source.h"

#include <cmath>

namespace kw::binance {

namespace {

const Key kSymbols("symbols");
const Key kSymbol("symbol");
const Key kStatus("status");
const Key kBaseAsset("baseAsset");
const Key kQuoteAsset("quoteAsset");
const Key kMarginAsset("marginAsset");
const Key kFilters("filters");
const Key kFilterType("filterType");
const Key kTickSize("tickSize");
const Key kMinNotional("minNotional");
const Key kNotional("notional");
const Key kSpotAllowed("isSpotTradingAllowed");
const Key kTradingState("tradingState");
const Key kPriceFilter("PRICE_FILTER");
const Key kNotionalFilter("NOTIONAL");
const Key kMinNotionalFilter("MIN_NOTIONAL");

const QString kPlatform = QStringLiteral("Binance");
const QString kSpotType = QStringLiteral("Spot");
const QString kFuturesType = QStringLiteral("Futures");

const QString& textOf(const Value& map, const Key& key) { return map.get(key).stringRef(); }

// A positive decimal from a filter's number text (or number); else none.
std::optional<double> positiveNumber(const Value& value) {
  const std::optional<double> number = toDouble(value);
  if (number && std::isfinite(*number) && *number > 0.0) return number;
  return std::nullopt;
}

// The symbol's own fields with each filter under its filterType in place of
// the "filters" array, as the catalog's readers take them. The symbol is
// taken whole: a tree read from an answer is written in place, not copied.
struct Instrument {
  Value extra;
  Value priceFilter;
  Value notionalFilter;     // spot
  Value minNotionalFilter;  // spot's older form, futures
  QString symbol, status, baseAsset, quoteAsset;
};

Instrument readInstrument(Value symbol) {
  Instrument out;
  out.symbol = textOf(symbol, kSymbol);
  out.status = textOf(symbol, kStatus);
  out.baseAsset = textOf(symbol, kBaseAsset);
  out.quoteAsset = textOf(symbol, kQuoteAsset);
  out.extra = std::move(symbol);
  ValueMap& extra = out.extra.mutableMap();
  Value filters;
  if (auto found = extra.find(kFilters.text(), kFilters.hash()); found != extra.end()) {
    filters = std::move(found.value());
    extra.erase(found);
  }
  for (const Value& filter : filters.asList()) {
    const QString& type = textOf(filter, kFilterType);
    if (type.isEmpty()) continue;
    extra.insert_or_assign(type, filter);
    if (type == kPriceFilter.text()) {
      out.priceFilter = filter;
    } else if (type == kNotionalFilter.text()) {
      out.notionalFilter = filter;
    } else if (type == kMinNotionalFilter.text()) {
      out.minNotionalFilter = filter;
    }
  }
  return out;
}

Value pricePlace(const Instrument& instrument) {
  const std::optional<double> tick = positiveNumber(instrument.priceFilter.get(kTickSize));
  return tick ? Value(decimalsFromStep(*tick)) : Value();
}

Value optionalReal(std::optional<double> value) { return value ? Value(*value) : Value(); }

Value catalogRow(const QString& type, const QString& mode, Instrument& instrument, Value minTrade) {
  Value places = pricePlace(instrument);
  return Value::object({{QStringLiteral("platform"), kPlatform},
                        {QStringLiteral("symbol"), instrument.symbol},
                        {QStringLiteral("type"), type},
                        {QStringLiteral("mode"), mode},
                        {QStringLiteral("prefix"), instrument.baseAsset},
                        {QStringLiteral("suffix"), instrument.quoteAsset},
                        {QStringLiteral("base_asset"), instrument.baseAsset},
                        {QStringLiteral("quote_asset"), instrument.quoteAsset},
                        {QStringLiteral("price_place"), std::move(places)},
                        {QStringLiteral("min_trade"), std::move(minTrade)},
                        {QStringLiteral("extra"), std::move(instrument.extra)}});
}

// The answer's symbols, when it is the documented object with a list of
// them, each handed on whole.
template <class MapOne>
std::optional<ValueList> mapSymbols(Value answer, MapOne mapOne) {
  if (!answer.isMap()) return std::nullopt;
  ValueMap& fields = answer.mutableMap();
  auto found = fields.find(kSymbols.text(), kSymbols.hash());
  if (found == fields.end() || !found->second.isList()) return std::nullopt;
  Value symbols = std::move(found.value());
  ValueList rows;
  rows.reserve(symbols.size());
  for (Value& symbol : symbols.mutableList()) {
    if (!symbol.isMap() || textOf(symbol, kSymbol).isEmpty()) continue;
    rows.push_back(mapOne(readInstrument(std::move(symbol))));
  }
  if (rows.empty()) return std::nullopt;
  return rows;
}

}  // namespace

const QString& spotTradingState(const QString& status) {
  if (status == QLatin1String("TRADING")) return symbol_trading_state::trading;
  // Reserved by the exchange for a symbol not yet open.
  if (status == QLatin1String("PRE_TRADING")) return symbol_trading_state::prelaunch;
  // BREAK is also a delisted symbol's state; the exchange does not tell the two apart.
  for (const char* closed : {"HALT", "BREAK", "END_OF_DAY", "AUCTION_MATCH", "POST_TRADING"}) {
    if (status == QLatin1String(closed)) return symbol_trading_state::halted;
  }
  // A status the exchange adds later, or none: the exchange judges the order itself.
  return symbol_trading_state::trading;
}

const QString& futuresTradingState(const QString& status) {
  if (status == QLatin1String("TRADING")) return symbol_trading_state::trading;
  if (status == QLatin1String("PENDING_TRADING")) return symbol_trading_state::prelaunch;
  if (status == QLatin1String("DELIVERED") || status == QLatin1String("CLOSE")) return symbol_trading_state::delisted;
  for (const char* closed : {"PRE_DELIVERING", "DELIVERING", "PRE_SETTLE", "SETTLING"}) {
    if (status == QLatin1String(closed)) return symbol_trading_state::halted;
  }
  // A status the exchange adds later, or none: the exchange judges the order itself.
  return symbol_trading_state::trading;
}

std::optional<ValueList> spotInstrumentRows(Value answer) {
  return mapSymbols(std::move(answer), [](Instrument instrument) {
    // A symbol listed for margin alone takes no spot order.
    const Value& spotAllowed = instrument.extra.get(kSpotAllowed);
    const QString& state = spotAllowed.isBool() && !spotAllowed.toBool() ? symbol_trading_state::halted
                                                                          : spotTradingState(instrument.status);
    std::optional<double> minTrade = positiveNumber(instrument.notionalFilter.get(kMinNotional));
    if (!minTrade) minTrade = positiveNumber(instrument.minNotionalFilter.get(kMinNotional));
    instrument.extra.insert(kTradingState, state);
    return catalogRow(kSpotType, QString(), instrument, optionalReal(minTrade));
  });
}

std::optional<ValueList> futuresInstrumentRows(Value answer) {
  return mapSymbols(std::move(answer), [](Instrument instrument) {
    const std::optional<double> minTrade = positiveNumber(instrument.minNotionalFilter.get(kNotional));
    const QString margin = textOf(instrument.extra, kMarginAsset);
    instrument.extra.insert(kTradingState, futuresTradingState(instrument.status));
    return catalogRow(kFuturesType, margin.isEmpty() ? instrument.quoteAsset : margin, instrument,
                      optionalReal(minTrade));
  });
}

}  // namespace kw::binance
