#include "exchanges/bitget/market/bitget_instrument_lists.h"

#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/bitget/spot/bitget_order_numbers.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"

#include <exception>
#include <utility>

namespace kw::bitget {

namespace {

// Keys hashed once: the whole list is mapped at every start.
const Key kData("data");
const Key kSymbol("symbol");
const Key kBaseCoin("baseCoin");
const Key kQuoteCoin("quoteCoin");
const Key kPricePrecision("pricePrecision");
const Key kPricePlace("pricePlace");
const Key kPriceEndStep("priceEndStep");
const Key kPriceStep("priceStep");
const Key kMinTradeUsdt("minTradeUSDT");
const Key kMinLever("minLever");
const Key kMaxLever("maxLever");
const Key kStatus("status");
const Key kSymbolStatus("symbolStatus");
const Key kTradingState("tradingState");

const QString kSpot = QStringLiteral("Spot");
const QString kFutures = QStringLiteral("Futures");

const QString& textAt(const Value& map, const Key& key) {
  static const QString none;
  const Value* found = map.find(key);
  return found ? found->stringRef() : none;
}

// A whole number of the instrument, else null.
Value wholeAt(const Value& map, const Key& key) {
  const Value* found = map.find(key);
  if (!found) return Value();
  const std::optional<qint64> n = readInt(*found);
  return n ? Value(*n) : Value();
}

// A real of the instrument, else null.
Value realAt(const Value& map, const Key& key) {
  const Value* found = map.find(key);
  if (!found) return Value();
  const std::optional<double> d = readDouble(*found);
  return d ? Value(*d) : Value();
}

// The tick of a contract: priceEndStep units of the last of pricePlace
// decimals (5 at 2 decimals is 0.05); none when either is unreadable.
std::optional<QString> contractTick(const Value& instrument) {
  const Value* endStep = instrument.find(kPriceEndStep);
  const Value* place = instrument.find(kPricePlace);
  if (!endStep || !place) return std::nullopt;
  const std::optional<double> units = readDouble(*endStep);
  const std::optional<qint64> decimals = readInt(*place);
  if (!units || !(*units > 0) || !decimals || *decimals < 0 || *decimals > 16) return std::nullopt;
  double scale = 1;
  for (qint64 i = 0; i < *decimals; ++i) scale *= 10;
  return formatSpotNumber(*units / scale);
}

// The "data" list of an accepted answer, taken out of it so that its
// instruments can become the rows' "extra" without a copy.
std::optional<Value> instrumentsOf(Value& answer) {
  if (!isOkResponse(answer)) return std::nullopt;
  if (!answer.find(kData) || !answer.get(kData).isList()) return std::nullopt;
  Value data = std::move(answer.member(kData));
  return data;
}

// One catalog row around an instrument; its fields become "extra". The
// row is built in place and the instrument grows once: the whole list is
// mapped at every start.
Value catalogRow(Value instrument, const QString& symbol, const QString& type, const QString& mode,
                 const Key& placeKey, const QString& state, bool futures) {
  const QString base = textAt(instrument, kBaseCoin).trimmed().toUpper();
  const QString quote = textAt(instrument, kQuoteCoin).trimmed().toUpper();
  ValueMap row;
  row.reserve(13);
  row.insert_or_assign(QStringLiteral("platform"), Value(BitGetService::kPlatformName));
  row.insert_or_assign(QStringLiteral("symbol"), Value(symbol));
  row.insert_or_assign(QStringLiteral("type"), Value(type));
  row.insert_or_assign(QStringLiteral("mode"), Value(mode));
  row.insert_or_assign(QStringLiteral("prefix"), Value(base));
  row.insert_or_assign(QStringLiteral("suffix"), Value(quote));
  row.insert_or_assign(QStringLiteral("base_asset"), Value(base));
  row.insert_or_assign(QStringLiteral("quote_asset"), Value(quote));
  row.insert_or_assign(QStringLiteral("price_place"), wholeAt(instrument, placeKey));
  // minTradeUSDT is a value in USDT: a minimum order value only where the
  // quote is USDT.
  row.insert_or_assign(QStringLiteral("min_trade"), quote == u"USDT" ? realAt(instrument, kMinTradeUsdt) : Value());
  std::optional<QString> tick;
  if (futures) {
    row.insert_or_assign(QStringLiteral("min_lever"), realAt(instrument, kMinLever));
    row.insert_or_assign(QStringLiteral("max_lever"), realAt(instrument, kMaxLever));
    const Value* given = instrument.find(kPriceStep);
    if (!given || given->isNull()) tick = contractTick(instrument);
  }
  ValueMap& fields = instrument.mutableMap();
  fields.reserve(fields.size() + (tick ? 2 : 1));
  if (tick) fields.insert_or_assign(kPriceStep.text(), Value(std::move(*tick)));
  fields.insert_or_assign(kTradingState.text(), Value(state));
  row.insert_or_assign(QStringLiteral("extra"), std::move(instrument));
  return Value(std::move(row));
}

template <class StateOf>
std::optional<ValueList> rowsOf(Value& answer, const QString& type, const QString& mode, const Key& placeKey,
                                const Key& statusKey, StateOf stateOf, bool futures) {
  std::optional<Value> data = instrumentsOf(answer);
  if (!data) return std::nullopt;
  ValueList rows;
  rows.reserve(data->asList().size());
  for (Value& instrument : data->mutableList()) {
    if (!instrument.isMap()) continue;
    const QString symbol = textAt(instrument, kSymbol).trimmed();
    if (symbol.isEmpty()) continue;
    const QString state = stateOf(textAt(instrument, statusKey).trimmed());
    rows.push_back(catalogRow(std::move(instrument), symbol, type, mode, placeKey, state, futures));
  }
  if (rows.empty()) return std::nullopt;
  return rows;
}

// The catalog's present Bitget futures rows of a mode, for a product type
// whose list could not be read this time.
ValueList keptRows(const QString& mode) {
  ValueList out;
  ConfigService* config = tryFind<ConfigService>();
  if (!config) return out;
  for (const Value& row : config->futuresSymbolCatalog().items()) {
    if (row.value(QStringLiteral("platform")).toString().trimmed().compare(BitGetService::kPlatformName,
                                                                           Qt::CaseInsensitive) != 0) {
      continue;
    }
    // "USDT" is also the mode of a row written "USDT-FUTURES".
    if (row.value(QStringLiteral("mode")).toString().toUpper().contains(mode)) out.push_back(row.deepCopy());
  }
  return out;
}

// A public list's accepted answer, none for a failure of any kind.
QCoro::Task<std::optional<Value>> listAnswer(QString path, ValueMap query, QString failureLine) {
  try {
    auto asking = BitGetService::publicAnswer(std::move(path), std::move(query), failureLine);
    co_return co_await std::move(asking);
  } catch (...) {
    debugPrint(failureLine + describeException(std::current_exception()));
  }
  co_return std::nullopt;
}

}  // namespace

QString spotTradingState(const QString& status) {
  if (status.compare(QLatin1String("halt"), Qt::CaseInsensitive) == 0) return symbol_trading_state::halted;
  if (status.compare(QLatin1String("offline"), Qt::CaseInsensitive) == 0) return symbol_trading_state::delisted;
  if (status.compare(QLatin1String("gray"), Qt::CaseInsensitive) == 0) return symbol_trading_state::prelaunch;
  return symbol_trading_state::trading;
}

QString contractTradingState(const QString& status) {
  // "limit_open" stops new positions only: closing stays open, and the
  // exchange refuses an opening order itself.
  if (status.compare(QLatin1String("maintain"), Qt::CaseInsensitive) == 0 ||
      status.compare(QLatin1String("restrictedAPI"), Qt::CaseInsensitive) == 0) {
    return symbol_trading_state::halted;
  }
  if (status.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) return symbol_trading_state::delisted;
  if (status.compare(QLatin1String("listed"), Qt::CaseInsensitive) == 0) return symbol_trading_state::prelaunch;
  return symbol_trading_state::trading;
}

QString modeOfProductType(const QString& productType) {
  const QString type = productType.trimmed().toUpper();
  if (type == u"USDT-FUTURES") return QStringLiteral("USDT");
  if (type == u"USDC-FUTURES") return QStringLiteral("USDC");
  if (type == u"COIN-FUTURES") return QStringLiteral("COIN");
  return {};
}

std::optional<ValueList> spotSymbolRows(Value answer) {
  return rowsOf(answer, kSpot, QString(), kPricePrecision, kStatus, spotTradingState, false);
}

std::optional<ValueList> contractRows(Value answer, const QString& productType) {
  const QString mode = modeOfProductType(productType);
  if (mode.isEmpty()) return std::nullopt;
  return rowsOf(answer, kFutures, mode, kPricePlace, kSymbolStatus, contractTradingState, true);
}

QCoro::Task<ExchangeSymbolRules> fetchSymbolRules() {
  ExchangeSymbolRules rules;
  const QString emptyLine = QStringLiteral("Bitget instrument list holds no instruments: ");
  auto spotAsking = listAnswer(kSpotSymbolsPath, {}, QStringLiteral("Bitget spot symbols error: "));
  std::optional<Value> spot = co_await std::move(spotAsking);
  if (spot) {
    rules.spot = spotSymbolRows(std::move(*spot));
    if (!rules.spot) debugPrint(emptyLine + kSpotSymbolsPath);
  }
  ValueList futures;
  bool anyRead = false;
  for (const QString& productType : BitGetService::futuresProductTypes()) {
    ValueMap query;
    query[QStringLiteral("productType")] = Value(productType);
    auto asking = listAnswer(kContractsPath, std::move(query), QStringLiteral("Bitget contracts error(%1): ").arg(productType));
    std::optional<Value> answer = co_await std::move(asking);
    std::optional<ValueList> rows = answer ? contractRows(std::move(*answer), productType) : std::nullopt;
    if (answer && !rows) debugPrint(emptyLine + kContractsPath + QStringLiteral(" ") + productType);
    if (!rows) rows = keptRows(modeOfProductType(productType));
    else anyRead = true;
    for (Value& row : *rows) futures.push_back(std::move(row));
  }
  if (anyRead) rules.futures = std::move(futures);
  co_return rules;
}

}  // namespace kw::bitget
