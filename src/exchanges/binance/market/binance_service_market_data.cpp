#include "common/utils/trade_platform.h"
#include "exchanges/binance/market/binance_kline_reader.h"
#include "exchanges/binance/market/binance_payload_decoding.h"
#include "exchanges/binance/binance_service.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "services/settings/config_service.h"
#include "services/transport/http_service.h"

#include <algorithm>
#include <exception>

namespace kw {

namespace {

const QString kPlatform = QStringLiteral("Binance");
const QString kKlineFailed = QStringLiteral("candles failed to load: ");
const QString kDepthFailed = QStringLiteral("Binance depth error: ");
const Key kSymbol("symbol");
const Key kMode("mode");

// One GET of a public endpoint; none, with its line printed, when the
// request failed or nothing answered, and silently when the base address is
// not set. The query travels as the client's parameters, each key and value
// encoded on its own, so no symbol can add or end a parameter.
QCoro::Task<std::optional<HttpServiceResponse<Value>>> publicAnswer(QString baseKey, QString path, ValueMap query,
                                                                    QString failureLine, QString noAnswerText,
                                                                    CallContext context) {
  const QString baseUrl = TradePlatform::getPlatformValue(baseKey, kPlatform);
  if (baseUrl.isEmpty()) co_return std::nullopt;
  HttpService& http = HttpService::to();
  QString failure;
  try {
    auto getTask = http.get<Value>(baseUrl + path, Value(), Value(std::move(query)), std::move(context));
    HttpServiceResponse<Value> response = co_await std::move(getTask);
    if (response.statusCode != 0) co_return std::move(response);
    failure = noAnswerText;
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  debugPrint(failureLine + failure);
  co_return std::nullopt;
}

// The answer's value. The client hands on a body that is no JSON as its
// text; a JSON text stays an answer.
std::optional<Value> answerValue(Value data, const QString& body, const QString& failureLine) {
  if (!data.isString() || json::parseText(body).ok()) return data;
  debugPrint(failureLine + QStringLiteral("the answer is not JSON"));
  return std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<Value>> BinanceService::publicGet(QString baseKey, QString path, ValueMap query,
                                                            QString failureLine) {
  auto answerTask = publicAnswer(std::move(baseKey), std::move(path), std::move(query), failureLine, kNoAnswerText,
                                 CallContext());
  const std::optional<HttpServiceResponse<Value>> response = co_await std::move(answerTask);
  if (!response) co_return std::nullopt;
  co_return answerValue(response->data.value_or(Value()), response->body, failureLine);
}

QCoro::Task<KlinePage> BinanceService::fetchKlinePage(QString symbol, QString interval, int limit, QString,
                                                      QString marketType, std::optional<qint64> startTime,
                                                      std::optional<qint64> endTime) {
  const bool futures = marketType == QLatin1String("Futures");
  ValueMap query;
  query[QStringLiteral("symbol")] = Value(symbol);
  query[QStringLiteral("interval")] = Value(interval);
  query[QStringLiteral("limit")] = Value(std::clamp(limit, 1, futures ? 1500 : 1000));
  if (startTime) query[QStringLiteral("startTime")] = Value(*startTime);
  if (endTime) query[QStringLiteral("endTime")] = Value(*endTime);
  // The answer's bytes go to the candle reader with no value tree; only an
  // answer of another form is decoded, as the client would have.
  auto answerTask = publicAnswer(futures ? QStringLiteral("futures_usdt_http") : QStringLiteral("spot_http"),
                                 futures ? QStringLiteral("/fapi/v1/klines") : QStringLiteral("/api/v3/klines"),
                                 std::move(query), kKlineFailed, kNoAnswerText, CallContext().withRawAnswer());
  const std::optional<HttpServiceResponse<Value>> response = co_await std::move(answerTask);
  const KlinePage failed{{}, true};
  if (!response) co_return failed;
  if (auto candles = exchange_shared::readEnvelopedCandles(response->rawBody, binance::kCandleEnvelope)) {
    co_return KlinePage{std::move(*candles), false};
  }
  const QString body = QString::fromUtf8(response->rawBody);
  const std::optional<Value> answer = answerValue(HttpService::decodeOrRaw(body), body, kKlineFailed);
  // A JSON answer that is no list is no page either.
  if (!answer || !answer->isList()) co_return failed;
  QString failure;
  if (auto candles = binance::candlesFromRows(answer->asList(), failure)) co_return KlinePage{std::move(*candles), false};
  debugPrint(kKlineFailed + failure);
  co_return failed;
}

QCoro::Task<std::optional<DepthBookModel>> BinanceService::getDepth(QString mode, QString symbol, QString marketType) {
  QString baseKey = QStringLiteral("spot_http");
  QString path = QStringLiteral("/api/v3/depth");
  if (marketType != QLatin1String("Spot")) {
    const bool usdt = mode == QLatin1String("USDT");
    baseKey = usdt ? QStringLiteral("futures_usdt_http") : QStringLiteral("futures_coin_http");
    path = usdt ? QStringLiteral("/fapi/v1/depth") : QStringLiteral("/dapi/v1/depth");
  }
  ValueMap query;
  query[QStringLiteral("symbol")] = Value(symbol);
  query[QStringLiteral("limit")] = Value(100);
  const std::optional<Value> answer = co_await publicGet(baseKey, path, std::move(query), kDepthFailed);
  if (!answer) co_return std::nullopt;
  try {
    co_return depthBookFromBinanceResponse(*answer, symbol).normalizedSorted();
  } catch (...) {
    debugPrint(kDepthFailed + describeException(std::current_exception()));
  }
  co_return std::nullopt;
}

QCoro::Task<ValueList> BinanceService::getMarketPrice() {
  if (ConfigService::to().marketMode().current() == QLatin1String("Spot")) co_return co_await getMarketPriceSpot();
  co_return co_await getMarketPriceFutures();
}

QCoro::Task<ValueList> BinanceService::getMarketPriceSpot() {
  auto publicGetTask = publicGet(QStringLiteral("spot_http"), QStringLiteral("/api/v3/ticker/24hr"), {},
                                 QStringLiteral("Binance spot ticker error: "));
  const std::optional<Value> answer = co_await std::move(publicGetTask);
  if (!answer) co_return {};
  co_return answer->asList();
}

// USDT-margined tickers are the only futures source.
QCoro::Task<ValueList> BinanceService::getMarketPriceFutures() { co_return co_await getMarketPriceFuturesUsdt(); }

QCoro::Task<ValueList> BinanceService::getMarketPriceFuturesUsdt() {
  auto publicGetTask = publicGet(QStringLiteral("futures_usdt_http"), QStringLiteral("/fapi/v1/ticker/24hr"), {},
                                 QStringLiteral("Binance futures ticker error: "));
  const std::optional<Value> answer = co_await std::move(publicGetTask);
  if (!answer) co_return {};
  ValueList rows;
  for (const Value& row : answer->asList()) {
    const Value& symbolText = row.get(kSymbol);
    if (!row.isMap() || !symbolText.isString()) continue;
    const QString symbol = symbolText.stringRef().trimmed().toUpper();
    // Dated delivery contracts carry a "_"; other quote assets are not listed.
    if (symbol.isEmpty() || symbol.contains(QLatin1Char('_'))) continue;
    QString quote;
    if (symbol.endsWith(QLatin1String("USDT")))
      quote = QStringLiteral("USDT");
    else if (symbol.endsWith(QLatin1String("USDC")))
      quote = QStringLiteral("USDC");
    else
      continue;
    Value copy = row.shallowCopy();
    copy.insert(kSymbol, symbol);
    copy.insert(kMode, quote);
    rows.push_back(std::move(copy));
  }
  co_return rows;
}

}  // namespace kw
