#include "exchanges/bybit/market/bybit_instrument_lists.h"

#include "common/utils/value_readers.h"
#include "exchanges/bybit/market/bybit_public_get.h"
#include "exchanges/bybit/futures/bybit_value_readers.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/literal_key.h"

#include <exception>
#include <iterator>

namespace kw::bybit {

namespace {

const QString kPath = QStringLiteral("/v5/market/instruments-info");
const QString kPlatform = QStringLiteral("ByBit");
const QString kSpotType = QStringLiteral("Spot");
const QString kFuturesType = QStringLiteral("Futures");
const QString kUsdt = QStringLiteral("USDT");
const QString kUsdc = QStringLiteral("USDC");
const QString kCoin = QStringLiteral("COIN");
// Bybit's largest page; the linear list is about 500 symbols.
constexpr int kPageLimit = 1000;
// A list whose cursor still runs after this many pages is not read.
constexpr int kMaxPages = 20;

const QString& textAt(const Value& object, const char* key) { return object.get(literalKey(key)).stringRef(); }

// A positive number of the field as a real, else null.
Value positiveAt(const Value& object, const char* key) {
  const std::optional<double> number = value_readers::positiveNumber(object.get(literalKey(key)));
  return number ? Value(*number) : Value();
}

// The decimals of a plain decimal text without its trailing zeros: "0.0100"
// 2, "5" 0; none for anything else.
std::optional<qint64> decimalsOf(const QString& text) {
  const qsizetype point = text.indexOf(u'.');
  if (text.isEmpty() || point == 0) return std::nullopt;
  qsizetype end = text.size();
  if (point > 0) {
    while (end > point + 1 && text[end - 1] == u'0') --end;
  }
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (i != point && !text[i].isDigit()) return std::nullopt;
  }
  return point < 0 ? 0 : qint64(end - point - 1);
}

Value pricePlace(const Value& instrument, const Value& priceFilter) {
  if (const std::optional<qint64> scale = value_readers::toInt(instrument.get(literalKey("priceScale")));
      scale && *scale >= 0 && textAt(instrument, "priceScale").indexOf(u'.') < 0) {
    return Value(*scale);
  }
  const std::optional<qint64> places = decimalsOf(textAt(priceFilter, "tickSize"));
  return places ? Value(*places) : Value();
}

// The catalog row of one instrument; extra is the instrument itself with
// the entries added (written in place when nothing else holds it).
Value catalogRow(Value instrument, const QString& symbol, bool futures, const QString& mode) {
  const Value& lot = instrument.get(literalKey("lotSizeFilter"));
  const Value& leverage = instrument.get(literalKey("leverageFilter"));
  const QString base = textAt(instrument, "baseCoin");
  const QString quote = textAt(instrument, "quoteCoin");
  Value place = pricePlace(instrument, instrument.get(literalKey("priceFilter")));
  Value minTrade = positiveAt(lot, futures ? "minNotionalValue" : "minOrderAmt");
  Value minLever = futures ? positiveAt(leverage, "minLeverage") : Value();
  Value maxLever = futures ? positiveAt(leverage, "maxLeverage") : Value();
  // The references above end here: the writes may move the members.
  instrument.insert(literalKey("tradingState"), instrumentTradingState(instrument));
  if (mode == kCoin) instrument.insert(literalKey("contractSize"), QStringLiteral("1"));
  return Value::object({{QStringLiteral("platform"), kPlatform},
                        {QStringLiteral("symbol"), symbol},
                        {QStringLiteral("type"), futures ? kFuturesType : kSpotType},
                        {QStringLiteral("mode"), futures ? mode : QString()},
                        {QStringLiteral("prefix"), base},
                        {QStringLiteral("suffix"), quote},
                        {QStringLiteral("base_asset"), base},
                        {QStringLiteral("quote_asset"), quote},
                        {QStringLiteral("price_place"), std::move(place)},
                        {QStringLiteral("min_trade"), std::move(minTrade)},
                        {QStringLiteral("min_lever"), std::move(minLever)},
                        {QStringLiteral("max_lever"), std::move(maxLever)},
                        {QStringLiteral("extra"), std::move(instrument)}});
}

// The margin family of a contract: coin-margined by its contract type (or
// the answer's category without one), else its settle coin's.
QString contractMode(const Value& instrument, bool inverseCategory) {
  const QString& contractType = textAt(instrument, "contractType");
  if (contractType.isEmpty() ? inverseCategory : contractType.startsWith(QLatin1String("Inverse"))) return kCoin;
  const QString& settle = textAt(instrument, "settleCoin");
  return (settle.isEmpty() ? textAt(instrument, "quoteCoin") : settle) == kUsdc ? kUsdc : kUsdt;
}

// The answer's instruments become the rows' extras: an answer held
// nowhere else is written in place, never copied.
std::optional<InstrumentPage> instrumentRows(Value answer, bool futures) {
  if (!answer.isMap() || !isOkResponse(answer)) return std::nullopt;
  if (!answer.get(literalKey("result")).get(literalKey("list")).isList()) return std::nullopt;
  Value& result = answer.member(literalKey("result"));
  const bool inverse = textAt(result, "category") == QLatin1String("inverse");
  InstrumentPage page;
  page.nextCursor = textAt(result, "nextPageCursor");
  ValueList& list = result.member(literalKey("list")).mutableList();
  page.rows.reserve(list.size());
  for (Value& instrument : list) {
    if (!instrument.isMap()) continue;
    const QString symbol = textAt(instrument, "symbol").trimmed().toUpper();
    if (symbol.isEmpty()) continue;
    const QString mode = futures ? contractMode(instrument, inverse) : QString();
    page.rows.push_back(catalogRow(std::move(instrument), symbol, futures, mode));
  }
  return page;
}

// Why an answer that is no success was refused, for the failure line.
QString refusalOf(const HttpServiceResponse<Value>& response) {
  const Value answer = response.data.value_or(Value());
  if (response.statusCode != 200 || !answer.isMap())
    return QStringLiteral("the answer is not a JSON object (status %1)").arg(response.statusCode);
  return QStringLiteral("retCode %1: %2").arg(textForm(answer.value(QStringLiteral("retCode"))), resolveApiError(answer));
}

using PageRows = std::optional<InstrumentPage> (*)(Value);

// Every page of one category (and status, when given), the cursor followed.
QCoro::Task<std::optional<ValueList>> readPages(QString category, QString status, PageRows rowsOf) {
  QString failureLine = QStringLiteral("[Bybit][instruments] ") + category;
  if (!status.isEmpty()) failureLine += QStringLiteral("/") + status;
  failureLine += QStringLiteral(" not read: ");
  ValueList rows;
  QString cursor;
  try {
    for (int page = 0; page < kMaxPages; ++page) {
      ValueMap query;
      query[QStringLiteral("category")] = Value(category);
      // Spot has one page and takes neither a limit nor a cursor.
      if (category != QLatin1String("spot")) query[QStringLiteral("limit")] = Value(QString::number(kPageLimit));
      if (!status.isEmpty()) query[QStringLiteral("status")] = Value(status);
      if (!cursor.isEmpty()) query[QStringLiteral("cursor")] = Value(cursor);
      auto asking = publicAnswer(kPath, std::move(query), failureLine, CallContext());
      std::optional<HttpServiceResponse<Value>> response = co_await std::move(asking);
      if (!response) co_return std::nullopt;
      const bool usable = response->statusCode == 200 && response->data && response->data->isMap() &&
                          isOkResponse(*response->data);
      std::optional<InstrumentPage> found;
      if (usable) found = rowsOf(std::move(*response->data));
      if (!found) {
        debugPrint(failureLine + (usable ? QStringLiteral("the answer holds no instrument list") : refusalOf(*response)));
        co_return std::nullopt;
      }
      rows.insert(rows.end(), std::make_move_iterator(found->rows.begin()), std::make_move_iterator(found->rows.end()));
      if (found->nextCursor.isEmpty()) co_return rows;
      cursor = std::move(found->nextCursor);
    }
    debugPrint(failureLine + QStringLiteral("the pages do not end after %1").arg(kMaxPages));
  } catch (...) {
    debugPrint(failureLine + describeException(std::current_exception()));
  }
  co_return std::nullopt;
}

}  // namespace

std::optional<InstrumentPage> spotInstrumentRows(Value answer) { return instrumentRows(std::move(answer), false); }

std::optional<InstrumentPage> futuresInstrumentRows(Value answer) { return instrumentRows(std::move(answer), true); }

QString instrumentTradingState(const Value& instrument) {
  const QString& status = textAt(instrument, "status");
  if (status.isEmpty() || status == QLatin1String("Trading")) return symbol_trading_state::trading;
  if (status == QLatin1String("PreLaunch")) {
    // Bybit takes every order once a pre-market contract trades continuously.
    const Value& info = instrument.get(literalKey("preListingInfo"));
    return textAt(info, "curAuctionPhase") == QLatin1String("ContinuousTrading") ? symbol_trading_state::trading
                                                                                : symbol_trading_state::prelaunch;
  }
  if (status == QLatin1String("Closed")) return symbol_trading_state::delisted;
  if (status == QLatin1String("Delivering") || status == QLatin1String("Settling")) return symbol_trading_state::halted;
  // A status Bybit adds later: Bybit judges the order itself, as on every venue.
  return symbol_trading_state::trading;
}

QCoro::Task<std::optional<ValueList>> readSpotSymbolRows() {
  auto reading = readPages(QStringLiteral("spot"), QString(), &spotInstrumentRows);
  std::optional<ValueList> rows = co_await std::move(reading);
  if (rows && rows->empty()) {
    debugPrint(QStringLiteral("[Bybit][instruments] spot not read: the list is empty"));
    co_return std::nullopt;
  }
  co_return rows;
}

QCoro::Task<std::optional<ValueList>> readFuturesSymbolRows() {
  auto linear = readPages(QStringLiteral("linear"), QString(), &futuresInstrumentRows);
  auto preMarket = readPages(QStringLiteral("linear"), QStringLiteral("PreLaunch"), &futuresInstrumentRows);
  auto inverse = readPages(QStringLiteral("inverse"), QString(), &futuresInstrumentRows);
  std::optional<ValueList> rows = co_await std::move(linear);
  std::optional<ValueList> preMarketRows = co_await std::move(preMarket);
  std::optional<ValueList> inverseRows = co_await std::move(inverse);
  if (rows && rows->empty()) debugPrint(QStringLiteral("[Bybit][instruments] linear not read: the list is empty"));
  // Part of the contracts would drop the others' rules from the catalog.
  if (!rows || rows->empty() || !preMarketRows || !inverseRows) co_return std::nullopt;
  for (std::optional<ValueList>* more : {&preMarketRows, &inverseRows})
    rows->insert(rows->end(), std::make_move_iterator((*more)->begin()), std::make_move_iterator((*more)->end()));
  co_return rows;
}

QCoro::Task<ExchangeSymbolRules> readSymbolRules() {
  auto futures = readFuturesSymbolRows();
  auto spot = readSpotSymbolRows();
  ExchangeSymbolRules rules;
  rules.futures = co_await std::move(futures);
  rules.spot = co_await std::move(spot);
  co_return rules;
}

}  // namespace kw::bybit
