#include "exchanges/binance/symbols/binance_instrument_lists.h"

#include "exchanges/binance/binance_value_readers.h"
#include "exchanges/binance/symbols/binance_step_rounding.h"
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
// the "filters" array, as the catalog's readers take them.
struct Instrument {
  Value extra;
  Value priceFilter;
  Value notionalFilter;     // spot
  Value minNotionalFilter;  // spot's older form, futures
};

Instrument readInstrument(const Value& symbol) {
  Instrument out;
  out.extra = symbol;
  ValueMap& extra = out.extra.mutableMap();
  extra.erase(kFilters.text());
  for (const Value& filter : symbol.get(kFilters).asList()) {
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

Value catalogRow(const QString& type, const QString& mode, const QString& symbol, const QString& base,
                 const QString& quote, Value pricePlaces, Value minTrade, Value extra) {
  return Value::object({{QStringLiteral("platform"), kPlatform},
                        {QStringLiteral("symbol"), symbol},
                        {QStringLiteral("type"), type},
                        {QStringLiteral("mode"), mode},
                        {QStringLiteral("prefix"), base},
                        {QStringLiteral("suffix"), quote},
                        {QStringLiteral("base_asset"), base},
                        {QStringLiteral("quote_asset"), quote},
                        {QStringLiteral("price_place"), std::move(pricePlaces)},
                        {QStringLiteral("min_trade"), std::move(minTrade)},
                        {QStringLiteral("extra"), std::move(extra)}});
}

// The answer's symbols, when it is the documented object with a list of them.
const ValueList* symbolsOf(const Value& answer) {
  if (!answer.isMap()) return nullptr;
  const Value* symbols = answer.find(kSymbols);
  return symbols && symbols->isList() ? &symbols->asList() : nullptr;
}

template <class MapOne>
std::optional<ValueList> mapSymbols(const Value& answer, MapOne mapOne) {
  const ValueList* symbols = symbolsOf(answer);
  if (!symbols) return std::nullopt;
  ValueList rows;
  rows.reserve(symbols->size());
  for (const Value& symbol : *symbols) {
    if (!symbol.isMap() || textOf(symbol, kSymbol).isEmpty()) continue;
    rows.push_back(mapOne(symbol));
  }
  if (rows.empty()) return std::nullopt;
  return rows;
}

}  // namespace

const QString& spotTradingState(const QString& status) {
  if (status == QLatin1String("TRADING")) return symbol_trading_state::trading;
  // Reserved by the exchange for a symbol not yet open.
  if (status == QLatin1String("PRE_TRADING")) return symbol_trading_state::prelaunch;
  // HALT, BREAK (also a delisted symbol's state), END_OF_DAY, AUCTION_MATCH, POST_TRADING.
  return symbol_trading_state::halted;
}

const QString& futuresTradingState(const QString& status) {
  if (status == QLatin1String("TRADING")) return symbol_trading_state::trading;
  if (status == QLatin1String("PENDING_TRADING")) return symbol_trading_state::prelaunch;
  if (status == QLatin1String("DELIVERED") || status == QLatin1String("CLOSE")) return symbol_trading_state::delisted;
  // PRE_DELIVERING, DELIVERING, PRE_SETTLE, SETTLING.
  return symbol_trading_state::halted;
}

std::optional<ValueList> spotInstrumentRows(const Value& answer) {
  return mapSymbols(answer, [](const Value& symbol) {
    Instrument instrument = readInstrument(symbol);
    // A symbol listed for margin alone takes no spot order.
    const Value& spotAllowed = symbol.get(kSpotAllowed);
    const QString& state = spotAllowed.isBool() && !spotAllowed.toBool()
                               ? symbol_trading_state::halted
                               : spotTradingState(textOf(symbol, kStatus));
    std::optional<double> minTrade = positiveNumber(instrument.notionalFilter.get(kMinNotional));
    if (!minTrade) minTrade = positiveNumber(instrument.minNotionalFilter.get(kMinNotional));
    Value places = pricePlace(instrument);
    instrument.extra.insert(kTradingState, state);
    return catalogRow(kSpotType, QString(), textOf(symbol, kSymbol), textOf(symbol, kBaseAsset),
                      textOf(symbol, kQuoteAsset), std::move(places), optionalReal(minTrade),
                      std::move(instrument.extra));
  });
}

std::optional<ValueList> futuresInstrumentRows(const Value& answer) {
  return mapSymbols(answer, [](const Value& symbol) {
    Instrument instrument = readInstrument(symbol);
    const std::optional<double> minTrade = positiveNumber(instrument.minNotionalFilter.get(kNotional));
    const QString& quote = textOf(symbol, kQuoteAsset);
    const QString& margin = textOf(symbol, kMarginAsset);
    Value places = pricePlace(instrument);
    instrument.extra.insert(kTradingState, futuresTradingState(textOf(symbol, kStatus)));
    return catalogRow(kFuturesType, margin.isEmpty() ? quote : margin, textOf(symbol, kSymbol),
                      textOf(symbol, kBaseAsset), quote, std::move(places), optionalReal(minTrade),
                      std::move(instrument.extra));
  });
}

}  // namespace kw::binance
