#include "common/utils/trade_platform.h"
#include "exchanges/binance/binance_payload_decoding.h"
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
const QString kKlineFailed = QStringLiteral("K线加载失败: ");
const QString kDepthFailed = QStringLiteral("Binance depth error: ");

// Candles in the exchange's order; none, with the reason, when a row is no
// array or its open time no integer. An unreadable price or volume is 0.
std::optional<std::vector<KLineEntity>> candlesOf(const ValueList& rows, QString& failure) {
  std::vector<KLineEntity> candles;
  candles.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Value& row = rows[i];
    if (!row.isList()) {
      failure = QStringLiteral("row %1 is not an array").arg(i);
      return std::nullopt;
    }
    const ValueList& cells = row.asList();
    if (cells.empty() || !cells[0].isInt()) {
      failure = QStringLiteral("row %1 has no integer open time").arg(i);
      return std::nullopt;
    }
    const auto cell = [&](size_t at) {
      return at < cells.size() ? binance::parseDouble(cells[at]).value_or(0.0) : 0.0;
    };
    KLineEntity candle;
    candle.timestamp = cells[0].toInt();
    candle.open = cell(1);
    candle.high = cell(2);
    candle.low = cell(3);
    candle.close = cell(4);
    candle.volume = cell(5);
    candles.push_back(candle);
  }
  return candles;
}

}  // namespace

// The query travels as the client's parameters, each key and value encoded
// on its own, so no symbol can add or end a parameter.
QCoro::Task<std::optional<Value>> BinanceService::publicGet(QString baseKey, QString path, ValueMap query,
                                                            QString failureLine) {
  const QString baseUrl = TradePlatform::getPlatformValue(baseKey, kPlatform);
  if (baseUrl.isEmpty()) co_return std::nullopt;
  HttpService& http = HttpService::to();
  QString failure;
  try {
    auto getTask = http.get<Value>(baseUrl + path, Value(), Value(std::move(query)));
    const HttpServiceResponse<Value> response = co_await std::move(getTask);
    if (response.statusCode == 0) {
      failure = kNoAnswerText;
    } else {
      Value data = response.data.value_or(Value());
      // The client hands on a body that is no JSON as its text; a JSON text
      // stays an answer.
      if (!data.isString() || json::parseText(response.body).ok()) co_return data;
      failure = QStringLiteral("the answer is not JSON");
    }
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  debugPrint(failureLine + failure);
  co_return std::nullopt;
}

QCoro::Task<std::vector<KLineEntity>> BinanceService::fetchKline(QString symbol, QString interval, int limit, QString,
                                                                 QString marketType, std::optional<qint64> startTime,
                                                                 std::optional<qint64> endTime) {
  const bool futures = marketType == QLatin1String("Futures");
  ValueMap query;
  query[QStringLiteral("symbol")] = Value(symbol);
  query[QStringLiteral("interval")] = Value(interval);
  query[QStringLiteral("limit")] = Value(std::clamp(limit, 1, futures ? 1500 : 1000));
  if (startTime) query[QStringLiteral("startTime")] = Value(*startTime);
  if (endTime) query[QStringLiteral("endTime")] = Value(*endTime);
  auto publicGetTask = publicGet(futures ? QStringLiteral("futures_usdt_http") : QStringLiteral("spot_http"),
                                 futures ? QStringLiteral("/fapi/v1/klines") : QStringLiteral("/api/v3/klines"),
                                 std::move(query), kKlineFailed);
  const std::optional<Value> answer = co_await std::move(publicGetTask);
  if (!answer || !answer->isList()) co_return {};
  QString failure;
  if (auto candles = candlesOf(answer->asList(), failure)) co_return std::move(*candles);
  debugPrint(kKlineFailed + failure);
  co_return {};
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
  const QString symbolKey = QStringLiteral("symbol");
  for (const Value& row : answer->asList()) {
    if (!row.isMap() || !row.value(symbolKey).isString()) continue;
    const QString symbol = row.value(symbolKey).stringRef().trimmed().toUpper();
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
    copy.insert(symbolKey, symbol);
    copy.insert(QStringLiteral("mode"), quote);
    rows.push_back(std::move(copy));
  }
  co_return rows;
}

}  // namespace kw
