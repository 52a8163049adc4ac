#include "exchanges/htx/market/htx_instrument_lists.h"

#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/htx/spot/htx_spot_order_frame.h"
#include "exchanges/shared/public_get.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/literal_key.h"
#include "services/transport/call_context.h"

#include <exception>

namespace kw::htx {

namespace {

const QString kPlatform = QStringLiteral("HTX");

const Value& field(const Value& record, const char* key) { return record.get(literalKey(key)); }

QString upperText(const Value& value) { return value.isString() ? value.stringRef().trimmed().toUpper() : QString(); }

// The data list of an HTX "ok" answer, taken out of the answer (in place
// when the answer is not shared); none for any other answer.
std::optional<ValueList> dataList(Value& answer) {
  if (!answer.isMap() || !isOkResponse(answer) || !field(answer, "data").isList()) return std::nullopt;
  return std::move(answer.member(literalKey("data")).mutableList());
}

const Value& firstGiven(const Value& record, const char* first, const char* second) {
  const Value& given = field(record, first);
  return given.isNull() ? field(record, second) : given;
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
  // "suspend", "fuse" (a circuit break), "transfer-board": not open to
  // orders now.
  if (state == u"suspend" || state == u"fuse" || state == u"transfer-board") return symbol_trading_state::halted;
  // A state HTX adds later: HTX judges the order itself, as on every venue.
  return symbol_trading_state::trading;
}

QString swapTradingState(const Value& contractStatus) {
  const std::optional<qint64> status = value_readers::toInt(contractStatus);
  if (!status) return symbol_trading_state::trading;  // not said: HTX judges the order
  switch (*status) {
    case 1: return symbol_trading_state::trading;
    case 2: return symbol_trading_state::prelaunch;  // pending listing
    case 0:                                          // delisting
    case 8: return symbol_trading_state::delisted;   // delivered
    // Suspended (3, 4), settling (5, 7), delivering (6).
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: return symbol_trading_state::halted;
    // A code HTX adds later: HTX judges the order itself.
    default: return symbol_trading_state::trading;
  }
}

std::optional<ValueList> spotSymbolRows(Value answer) {
  std::optional<ValueList> records = dataList(answer);
  if (!records) return std::nullopt;
  ValueList rows;
  rows.reserve(records->size());
  for (Value& record : *records) {
    const QString symbol = upperText(field(record, "symbol"));
    if (symbol.isEmpty() || !record.isMap()) continue;
    const QString base = upperText(field(record, "bc"));
    const QString quote = upperText(field(record, "qc"));
    const Value pricePlace = field(record, "pp");
    const Value leastValue = field(record, "minov");
    const QString state = spotTradingState(field(record, "state").stringRef(), field(record, "at").stringRef());
    // HTX's fields as they came, the amount and value precisions also
    // under the names of HTX's long symbol form that the spot order frame
    // reads (it takes the price's from "price_place").
    ValueMap lot;
    if (const Value& least = firstGiven(record, "lominoa", "minoa"); !least.isNull()) put(lot, "minQty", least);
    if (const Value& most = firstGiven(record, "lomaxoa", "maxoa"); !most.isNull()) put(lot, "maxQty", most);
    ValueMap& extra = record.mutableMap();
    extra.reserve(extra.size() + 4);  // one growth, not one a key
    for (const auto& [shortName, longName] : {std::pair{"ap", "amount-precision"}, std::pair{"vp", "value-precision"}}) {
      if (const Value& given = field(record, shortName); !given.isNull()) put(extra, longName, given);
    }
    if (!lot.empty()) put(extra, "LOT_SIZE", Value(std::move(lot)));
    put(extra, "tradingState", state);

    ValueMap row;
    row.reserve(7);
    put(row, "platform", kPlatform);
    put(row, "type", QStringLiteral("Spot"));
    put(row, "symbol", symbol);
    put(row, "prefix", base);
    put(row, "suffix", quote);
    put(row, "price_place", pricePlace);
    put(row, "min_trade", leastValue);
    put(row, "extra", std::move(record));
    rows.push_back(Value(std::move(row)));
  }
  if (rows.empty()) return std::nullopt;
  return rows;
}

std::optional<ValueList> swapContractRows(Value answer) {
  std::optional<ValueList> records = dataList(answer);
  if (!records) return std::nullopt;
  ValueList rows;
  rows.reserve(records->size());
  for (Value& record : *records) {
    const QString code = upperText(field(record, "contract_code"));
    if (code.isEmpty() || !record.isMap()) continue;
    // A delivery future ("BTC-USDT-211231") is no perpetual of the list.
    const Value& business = field(record, "business_type");
    if (business.isString() && business.stringRef() != u"swap") continue;
    const qsizetype dash = code.indexOf(u'-');
    QString base = upperText(field(record, "symbol"));
    if (base.isEmpty() && dash > 0) base = code.left(dash);
    const QString quote = dash > 0 ? code.mid(dash + 1).section(u'-', 0, 0) : QString();
    const std::optional<double> tick = value_readers::positiveNumber(field(record, "price_tick"));
    // The contract's own fields as they came, with its trading state where
    // it is not trading: the record then does not grow for the usual case.
    if (const QString state = swapTradingState(field(record, "contract_status")); state != symbol_trading_state::trading)
      record.insert(literalKey("tradingState"), state);

    ValueMap row;
    row.reserve(8);
    put(row, "platform", kPlatform);
    put(row, "type", QStringLiteral("Futures"));
    put(row, "mode", QStringLiteral("USDT"));  // every linear swap settles in USDT
    put(row, "symbol", code);
    put(row, "prefix", base);
    put(row, "suffix", quote);
    put(row, "price_place", tick ? Value(decimalsFromStep(*tick)) : Value());
    put(row, "extra", std::move(record));
    rows.push_back(Value(std::move(row)));
  }
  if (rows.empty()) return std::nullopt;
  return rows;
}

namespace {

using Mapping = std::optional<ValueList> (*)(Value);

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
  std::optional<HttpServiceResponse<Value>> response = co_await std::move(asking);
  if (!response) co_return std::nullopt;
  Value answer = response->data ? std::move(*response->data) : Value();
  const QString detail = answer.isMap() && !isOkResponse(answer) ? apiErrorDetail(answer) : QString();
  std::optional<ValueList> rows = response->statusCode == 200 ? mapping(std::move(answer)) : std::nullopt;
  if (!rows) {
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
