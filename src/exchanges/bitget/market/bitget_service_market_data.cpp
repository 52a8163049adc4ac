#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/shared/candle_answer_reader.h"
#include "exchanges/shared/public_get.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/market_data/stream_service.h"
#include "services/settings/config_service.h"
#include "services/transport/http_service.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace kw {

namespace {

using bitget::firstPresent;
using bitget::parseNum;

const QString kSpotTickersFailed = QStringLiteral("Bitget fetch spot tickers error: ");
const QString kKlineFailed = QStringLiteral("Bitget fetch kline error: ");
const QString kDepthFailed = QStringLiteral("Bitget depth error: ");

// An interval code and its Bitget forms: spot granularity, futures
// granularity. Exact and case-sensitive ("1M" a month, "1m" a minute).
// Spot writes minutes "min", hours lower-case and days, weeks in words;
// futures hours and days in capitals. Neither lists 3m, 2h or 8h.
struct Granularity {
  const char* interval;
  const char* spot;
  const char* futures;
};
constexpr Granularity kGranularities[] = {
    {"1m", "1min", "1m"},   {"5m", "5min", "5m"},     {"15m", "15min", "15m"}, {"30m", "30min", "30m"},
    {"1h", "1h", "1H"},     {"4h", "4h", "4H"},       {"6h", "6h", "6H"},      {"12h", "12h", "12H"},
    {"1d", "1day", "1D"},   {"3d", "3day", "3D"},     {"1w", "1week", "1W"},   {"1M", "1M", "1M"}};

const Granularity* granularityOf(const QString& interval) {
  for (const Granularity& g : kGranularities) {
    if (interval == QLatin1String(g.interval)) return &g;
  }
  return nullptr;
}

QString upperText(const Value& value) { return value_readers::valueText(value).trimmed().toUpper(); }

// The answer to a public GET on the "spot_http" base. None, with
// failureLine and the reason printed, for a failed request or no answer.
QCoro::Task<std::optional<HttpServiceResponse<Value>>> publicResponse(QString path, ValueMap query,
                                                                     QString failureLine, CallContext context) {
  const QString baseUrl = TradePlatform::getPlatformValue(QStringLiteral("spot_http"), BitGetService::kPlatformName);
  return exchange_shared::publicGet(baseUrl + path, std::move(query), std::move(failureLine), std::move(context));
}

// The answer when its status is 200 and it is a JSON map Bitget calls a
// success; otherwise none, once failureLine and the reason are printed.
std::optional<Value> successOf(const HttpServiceResponse<Value>& response, const Value& answer,
                               const QString& failureLine) {
  QString failure;
  if (response.statusCode != 200) {
    failure = QStringLiteral("HTTP %1").arg(response.statusCode);
  } else if (!answer.isMap()) {
    failure = QStringLiteral("the answer is not a JSON object");
  } else if (!bitget::isOkResponse(answer)) {
    failure = bitget::resolveApiError(answer);
  } else {
    return answer;
  }
  debugPrint(failureLine + failure);
  return std::nullopt;
}

// The map elements of the answer's "data" list, each normalised.
ValueList tickerRows(const Value& answer, bool isFutures, const QString& productType) {
  ValueList rows;
  const Value data = answer.value(QStringLiteral("data"));
  if (!data.isList()) return rows;
  for (const Value& row : data.asList()) {
    if (!row.isMap()) continue;
    if (std::optional<Value> ticker = BitGetService::normalizeTicker(row, isFutures, productType)) {
      rows.push_back(std::move(*ticker));
    }
  }
  return rows;
}

}  // namespace

QCoro::Task<std::optional<Value>> BitGetService::publicAnswer(QString path, ValueMap query, QString failureLine) {
  auto asking = publicResponse(std::move(path), std::move(query), failureLine, CallContext());
  const std::optional<HttpServiceResponse<Value>> response = co_await std::move(asking);
  if (!response) co_return std::nullopt;
  co_return successOf(*response, response->data.value_or(Value()), failureLine);
}

QStringList BitGetService::futuresProductTypes() {
  return {QStringLiteral("USDT-FUTURES"), QStringLiteral("USDC-FUTURES"), QStringLiteral("COIN-FUTURES")};
}

QString BitGetService::resolveProductType(const QString& mode, const QString& symbol) {
  const QString m = mode.trimmed().toUpper();
  if (m == QLatin1String("USDT")) return QStringLiteral("USDT-FUTURES");
  if (m == QLatin1String("USDC")) return QStringLiteral("USDC-FUTURES");
  if (m == QLatin1String("COIN")) return QStringLiteral("COIN-FUTURES");
  if (!m.isEmpty()) return m;
  const QString s = symbol.toUpper();
  if (s.endsWith(QLatin1String("USDC"))) return QStringLiteral("USDC-FUTURES");
  if (s.endsWith(QLatin1String("USDT"))) return QStringLiteral("USDT-FUTURES");
  return QStringLiteral("COIN-FUTURES");
}

QStringList BitGetService::resolveSpotSymbols() {
  QStringList symbols;
  QSet<QString> seen;
  const auto take = [&](const QString& symbol) {
    if (symbol.isEmpty() || seen.contains(symbol)) return;
    seen.insert(symbol);
    symbols.append(symbol);
  };
  for (const Value& row : ConfigService::to().spotSymbolCatalog().items()) {
    if (value_readers::valueText(row.value(QStringLiteral("platform"))).trimmed() != kPlatformName) continue;
    if (upperText(row.value(QStringLiteral("type"))) != QLatin1String("SPOT")) continue;
    take(upperText(row.value(QStringLiteral("symbol"))));
  }
  if (!symbols.isEmpty()) return symbols;
  if (auto* stream = ServiceRegistry::instance().tryFind<StreamService>()) {
    for (const SymbolModel& row : stream->marketData().items()) take(row.symbol.trimmed().toUpper());
  }
  return symbols;
}

QString BitGetService::resolveTickerMode(const QString& symbol, const QString& productType) {
  const QString type = productType.trimmed().toUpper();
  if (type.contains(QLatin1String("USDT"))) return QStringLiteral("USDT");
  if (type.contains(QLatin1String("USDC"))) return QStringLiteral("USDC");
  const QString s = symbol.toUpper();
  if (s.endsWith(QLatin1String("USDT"))) return QStringLiteral("USDT");
  if (s.endsWith(QLatin1String("USDC"))) return QStringLiteral("USDC");
  return QStringLiteral("COIN");
}

double BitGetService::resolveTickerPercent(const Value& row) {
  for (const char* key : {"change24h", "chgUTC", "changeUtc24h", "priceChangePercent"}) {
    const double change = parseNum(row.value(QString::fromLatin1(key)));
    if (change == 0) continue;
    return std::fabs(change) <= 1 ? change * 100 : change;
  }
  const double open = parseNum(firstPresent(row, {"open24h", "open"}));
  const double last = parseNum(firstPresent(row, {"lastPr", "last", "close"}));
  return open > 0 ? (last - open) / open * 100 : 0;
}

std::optional<Value> BitGetService::normalizeTicker(const Value& row, bool isFutures, const QString& productType) {
  const QString rawSymbol = upperText(firstPresent(row, {"symbol", "instId"}));
  const QString symbol = GeneralUtils::normalizeSymbolPair(Value(rawSymbol));
  if (symbol.isEmpty()) return std::nullopt;
  return Value::object({
      {QStringLiteral("symbol"), symbol},
      {QStringLiteral("mode"), isFutures ? resolveTickerMode(rawSymbol, productType) : QString()},
      {QStringLiteral("priceChangePercent"), resolveTickerPercent(row)},
      {QStringLiteral("highPrice"), parseNum(firstPresent(row, {"high24h", "high"}))},
      {QStringLiteral("lowPrice"), parseNum(firstPresent(row, {"low24h", "low"}))},
      {QStringLiteral("volume"), parseNum(firstPresent(row, {"baseVolume", "volume", "vol24h"}))},
      {QStringLiteral("quoteVolume"), parseNum(firstPresent(row, {"quoteVolume", "usdtVolume", "turnover", "volCcy24h"}))},
      {QStringLiteral("lastPrice"), parseNum(firstPresent(row, {"lastPr", "last", "close"}))},
  });
}

QCoro::Task<ValueList> BitGetService::getMarketPrice() {
  if (ConfigService::to().marketMode().current() == QLatin1String("Spot")) co_return co_await fetchSpotTickers();
  ValueList rows;
  // One after the other, so the joined list keeps the product-type order.
  for (const QString& productType : futuresProductTypes()) {
    const ValueList part = co_await fetchFuturesTickers(productType);
    rows.insert(rows.end(), part.begin(), part.end());
  }
  co_return rows;
}

QCoro::Task<ValueList> BitGetService::fetchSpotTickers() {
  auto answering = publicAnswer(QStringLiteral("/api/v2/spot/market/tickers"), {}, kSpotTickersFailed);
  const std::optional<Value> answer = co_await std::move(answering);
  co_return answer ? tickerRows(*answer, false, QString()) : ValueList();
}

QCoro::Task<ValueList> BitGetService::fetchFuturesTickers(QString productType) {
  ValueMap query;
  query[QStringLiteral("productType")] = Value(productType);
  auto answering = publicAnswer(QStringLiteral("/api/v2/mix/market/tickers"), std::move(query),
                                QStringLiteral("Bitget fetch futures tickers error(%1): ").arg(productType));
  const std::optional<Value> answer = co_await std::move(answering);
  co_return answer ? tickerRows(*answer, true, productType) : ValueList();
}

std::optional<QString> BitGetService::spotGranularity(const QString& interval) {
  const Granularity* g = granularityOf(interval);
  return g ? std::optional<QString>(QString::fromLatin1(g->spot)) : std::nullopt;
}

std::optional<QString> BitGetService::futuresGranularity(const QString& interval) {
  const Granularity* g = granularityOf(interval);
  return g ? std::optional<QString>(QString::fromLatin1(g->futures)) : std::nullopt;
}

std::optional<KLineEntity> BitGetService::mapKlineRow(const Value& row) {
  if (!row.isList() || row.size() <= 5) return std::nullopt;
  const ValueList& cells = row.asList();
  const qint64 openTime = value_readers::toInt(cells[0]).value_or(0);
  if (openTime <= 0) return std::nullopt;
  return KLineEntity{parseNum(cells[1]), parseNum(cells[2]), parseNum(cells[3]),
                     parseNum(cells[4]), parseNum(cells[5]), openTime};
}

QCoro::Task<KlinePage> BitGetService::fetchKlinePage(QString symbol, QString interval, int limit, QString mode,
                                                     QString marketType, std::optional<qint64> startTime,
                                                     std::optional<qint64> endTime) {
  const bool spot = marketType == QLatin1String("Spot");
  const std::optional<QString> granularity = spot ? spotGranularity(interval) : futuresGranularity(interval);
  // Candles of another period under this interval's label would draw a
  // wrong chart: no code, no history.
  const KlinePage failed{{}, true};
  if (!granularity) {
    debugPrint(kKlineFailed + QStringLiteral("no Bitget granularity for the interval ") + interval);
    co_return failed;
  }
  const QString pair = GeneralUtils::normalizeSymbolPair(Value(symbol));
  ValueMap query;
  query[QStringLiteral("symbol")] = Value(pair);
  query[QStringLiteral("limit")] = Value(QString::number(limit > 0 ? limit : 200));
  if (startTime && *startTime > 0) query[QStringLiteral("startTime")] = Value(QString::number(*startTime));
  if (endTime && *endTime > 0) query[QStringLiteral("endTime")] = Value(QString::number(*endTime));
  if (!spot) query[QStringLiteral("productType")] = Value(resolveProductType(mode, pair));
  query[QStringLiteral("granularity")] = Value(*granularity);
  const QString path = spot ? QStringLiteral("/api/v2/spot/market/candles") : QStringLiteral("/api/v2/mix/market/candles");
  // The plain answer's bytes go to the candle reader with no value tree;
  // any other is decoded, as the client would have, and reported.
  auto asking = publicResponse(path, std::move(query), kKlineFailed, CallContext().withRawAnswer());
  const std::optional<HttpServiceResponse<Value>> response = co_await std::move(asking);
  if (!response) co_return failed;
  std::vector<KLineEntity> candles;
  if (std::optional<std::vector<KLineEntity>> plain =
          exchange_shared::readEnvelopedCandles(response->rawBody, bitget::kCandleEnvelope);
      plain && response->statusCode == 200) {
    candles = std::move(*plain);
  } else {
    const Value decoded = response->rawBody.isEmpty() ? response->data.value_or(Value())
                                                      : HttpService::decodeOrRaw(QString::fromUtf8(response->rawBody));
    const std::optional<Value> answer = successOf(*response, decoded, kKlineFailed);
    if (!answer) co_return failed;
    const Value data = answer->value(QStringLiteral("data"));
    if (!data.isList()) co_return failed;
    candles.reserve(static_cast<size_t>(data.size()));
    for (const Value& row : data.asList()) {
      if (std::optional<KLineEntity> candle = mapKlineRow(row)) candles.push_back(*candle);
    }
  }
  exchange_shared::sortByOpenTime(candles);
  co_return KlinePage{std::move(candles), false};
}

QCoro::Task<std::optional<DepthBookModel>> BitGetService::getDepth(QString mode, QString symbol, QString marketType) {
  const QString pair = GeneralUtils::normalizeSymbolPair(Value(symbol));
  const bool spot = marketType == QLatin1String("Spot");
  ValueMap query;
  query[QStringLiteral("symbol")] = Value(pair);
  query[QStringLiteral("limit")] = Value(QStringLiteral("100"));
  if (spot) {
    query[QStringLiteral("type")] = Value(QStringLiteral("step0"));
  } else {
    query[QStringLiteral("productType")] = Value(resolveProductType(mode, pair));
    query[QStringLiteral("precision")] = Value(QStringLiteral("scale0"));
  }
  const QString path = spot ? QStringLiteral("/api/v2/spot/market/orderbook") : QStringLiteral("/api/v2/mix/market/merge-depth");
  auto answering = publicAnswer(path, std::move(query), kDepthFailed);
  const std::optional<Value> answer = co_await std::move(answering);
  if (!answer) co_return std::nullopt;
  const Value data = answer->value(QStringLiteral("data"));
  if (!data.isMap()) {
    debugPrint(kDepthFailed + QStringLiteral("the answer holds no book"));
    co_return std::nullopt;
  }
  const auto sideOf = [&](const char* key) {
    const Value side = data.value(QString::fromLatin1(key));
    return side.isNull() ? Value(ValueList()) : side;
  };
  const Value book = Value::object({{QStringLiteral("symbol"), symbol},
                                    {QStringLiteral("bids"), sideOf("bids")},
                                    {QStringLiteral("asks"), sideOf("asks")},
                                    {QStringLiteral("ts"), data.value(QStringLiteral("ts"))}});
  try {
    co_return DepthBookModel::fromJson(book, symbol, QStringLiteral("ts"), DepthUpdateSequence::bitget).normalizedSorted();
  } catch (...) {
    debugPrint(kDepthFailed + describeException(std::current_exception()));
  }
  co_return std::nullopt;
}

}  // namespace kw
