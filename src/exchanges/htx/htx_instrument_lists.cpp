#include "exchanges/htx/htx_instrument_lists.h"

#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/htx_market_values.h"
#include "exchanges/htx/htx_spot_order_frame.h"
#include "exchanges/shared/public_get.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/literal_key.h"
#include "services/transport/call_context.h"

#include <exception>
#include <iterator>

namespace kw::htx {

namespace {

const QString kPlatform = QStringLiteral("HTX");

const Value& field(const Value& record, const char* key) { return record.get(literalKey(key)); }

QString upperText(const Value& value) { return value.isString() ? value.stringRef().trimmed().toUpper() : QString(); }

// The spot fields under their names in HTX's long symbol form, the one the
// spot order frame reads; a field HTX left out stays out.
struct Renamed {
  const char* shortName;
  const char* longName;
};
constexpr Renamed kSpotFields[] = {
    {"symbol", "symbol"},
    {"bc", "base-currency"},
    {"qc", "quote-currency"},
    {"state", "state"},
    {"at", "api-trading"},
    {"sp", "symbol-partition"},
    {"pp", "price-precision"},
    {"ap", "amount-precision"},
    {"vp", "value-precision"},
    {"minoa", "min-order-amt"},
    {"maxoa", "max-order-amt"},
    {"minov", "min-order-value"},
    {"lominoa", "limit-order-min-order-amt"},
    {"lomaxoa", "limit-order-max-order-amt"},
    {"smminoa", "sell-market-min-order-amt"},
    {"smmaxoa", "sell-market-max-order-amt"},
    {"bmmaxov", "buy-market-max-order-value"},
    {"maxov", "max-order-value"},
};

// The first of the fields that HTX gave.
const Value& firstGiven(const Value& record, const char* first, const char* second) {
  const Value& given = field(record, first);
  return given.isNull() ? field(record, second) : given;
}

const Value* listOf(const Value& answer) {
  if (!answer.isMap() || !isOkResponse(answer)) return nullptr;
  const Value& data = field(answer, "data");
  return data.isList() ? &data : nullptr;
}

void put(ValueMap& map, const char* key, Value value) { map.insert_or_assign(literalKey(key), std::move(value)); }

}  // namespace

QString spotTradingState(const QString& state, const QString& apiTrading) {
  if (state == u"online") {
    // Orders through the API are refused while HTX has API trading off.
    return apiTrading == u"disabled" ? symbol_trading_state::halted : symbol_trading_state::trading;
  }
  if (state == u"pre-online" || state == u"not-online") return symbol_trading_state::prelaunch;
  if (state == u"offline") return symbol_trading_state::delisted;
  // "suspend", "fuse" (a circuit break), "transfer-board" and any state HTX
  // adds later: not open to orders now.
  return symbol_trading_state::halted;
}

QString swapTradingState(const Value& contractStatus) {
  const std::optional<qint64> status = value_readers::toInt(contractStatus);
  if (!status) return symbol_trading_state::halted;
  switch (*status) {
    case 1: return symbol_trading_state::trading;
    case 2: return symbol_trading_state::prelaunch;                            // pending listing
    case 0: case 8: return symbol_trading_state::delisted;                     // delisting, delivered
    default: return symbol_trading_state::halted;  // suspended, settling, delivering
  }
}

std::optional<ValueList> spotSymbolRows(const Value& answer) {
  const Value* list = listOf(answer);
  if (!list) return std::nullopt;
  ValueList rows;
  rows.reserve(size_t(list->size()));
  for (const Value& record : list->asList()) {
    const QString symbol = upperText(field(record, "symbol"));
    if (symbol.isEmpty()) continue;
    ValueMap extra;
    extra.reserve(std::size(kSpotFields) + 2);
    for (const Renamed& name : kSpotFields) {
      const Value& given = field(record, name.shortName);
      if (!given.isNull()) put(extra, name.longName, given);
    }
    ValueMap lot;
    if (const Value& least = firstGiven(record, "lominoa", "minoa"); !least.isNull()) put(lot, "minQty", least);
    if (const Value& most = firstGiven(record, "lomaxoa", "maxoa"); !most.isNull()) put(lot, "maxQty", most);
    if (!lot.empty()) put(extra, "LOT_SIZE", Value(std::move(lot)));
    const Value& state = field(record, "state");
    const Value& apiTrading = field(record, "at");
    put(extra, "tradingState", spotTradingState(state.stringRef(), apiTrading.stringRef()));

    const QString base = upperText(field(record, "bc"));
    const QString quote = upperText(field(record, "qc"));
    ValueMap row;
    row.reserve(11);
    put(row, "platform", kPlatform);
    put(row, "type", QStringLiteral("Spot"));
    put(row, "mode", QString());
    put(row, "symbol", symbol);
    put(row, "prefix", base);
    put(row, "suffix", quote);
    put(row, "base_asset", base);
    put(row, "quote_asset", quote);
    put(row, "price_place", field(record, "pp"));
    put(row, "min_trade", field(record, "minov"));
    put(row, "extra", Value(std::move(extra)));
    rows.push_back(Value(std::move(row)));
  }
  if (rows.empty()) return std::nullopt;
  return rows;
}

std::optional<ValueList> swapContractRows(const Value& answer) {
  const Value* list = listOf(answer);
  if (!list) return std::nullopt;
  ValueList rows;
  rows.reserve(size_t(list->size()));
  for (const Value& record : list->asList()) {
    const QString code = upperText(field(record, "contract_code"));
    if (code.isEmpty() || !record.isMap()) continue;
    // A delivery future ("BTC-USDT-211231") is no perpetual of the list.
    const Value& business = field(record, "business_type");
    if (business.isString() && business.stringRef() != u"swap") continue;
    const qsizetype dash = code.indexOf(u'-');
    QString base = upperText(field(record, "symbol"));
    if (base.isEmpty() && dash > 0) base = code.left(dash);
    const QString quote = dash > 0 ? code.mid(dash + 1).section(u'-', 0, 0) : QString();

    Value extra = record;  // the contract's own fields, shared until written
    extra.insert(literalKey("tradingState"), swapTradingState(field(record, "contract_status")));
    const std::optional<double> tick = value_readers::positiveNumber(field(record, "price_tick"));

    ValueMap row;
    row.reserve(10);
    put(row, "platform", kPlatform);
    put(row, "type", QStringLiteral("Futures"));
    put(row, "mode", QStringLiteral("USDT"));  // every linear swap settles in USDT
    put(row, "symbol", code);
    put(row, "prefix", base);
    put(row, "suffix", quote);
    put(row, "base_asset", base);
    put(row, "quote_asset", quote);
    put(row, "price_place", tick ? Value(decimalsFromStep(*tick)) : Value());
    put(row, "extra", std::move(extra));
    rows.push_back(Value(std::move(row)));
  }
  if (rows.empty()) return std::nullopt;
  return rows;
}

namespace {

using Mapping = std::optional<ValueList> (*)(const Value&);

// One list over the public GET path: none for a request that failed, an
// answer that is not JSON, an HTX refusal or a list without rows.
QCoro::Task<std::optional<ValueList>> readList(QString hostKey, QString path, ValueMap query, Mapping mapping,
                                               QString failureLine) {
  QString url;
  try {
    url = TradePlatform::getPlatformValue(hostKey, kPlatform) + path;
  } catch (...) {
    debugPrint(failureLine + describeException(std::current_exception()));
    co_return std::nullopt;
  }
  auto asking = exchange_shared::publicGet(std::move(url), std::move(query), failureLine, CallContext());
  const std::optional<HttpServiceResponse<Value>> response = co_await std::move(asking);
  if (!response) co_return std::nullopt;
  const Value answer = response->data.value_or(Value());
  std::optional<ValueList> rows = response->statusCode == 200 ? mapping(answer) : std::nullopt;
  if (!rows) {
    const QString detail = answer.isMap() ? apiErrorDetail(answer) : QString();
    debugPrint(failureLine + QStringLiteral("http=") + QString::number(response->statusCode) +
               (detail.isEmpty() ? QStringLiteral(", no rows") : QStringLiteral(", ") + detail));
  }
  co_return rows;
}

}  // namespace

QCoro::Task<ExchangeSymbolRules> fetchSymbolRules() {
  // Both go out before either answer is awaited.
  auto spot = readList(QStringLiteral("spot_http"), kSpotSymbolsPath, {}, &spotSymbolRows,
                       QStringLiteral("HTX spot symbols not read: "));
  auto swaps = readList(QStringLiteral("futures_usdt_http"), kSwapContractsPath,
                        {{QStringLiteral("business_type"), Value(QStringLiteral("swap"))}}, &swapContractRows,
                        QStringLiteral("HTX swap contracts not read: "));
  ExchangeSymbolRules rules;
  rules.spot = co_await std::move(spot);
  rules.futures = co_await std::move(swaps);
  co_return rules;
}

}  // namespace kw::htx
