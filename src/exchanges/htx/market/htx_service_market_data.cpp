#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/shared/candle_answer_reader.h"
#include "exchanges/shared/public_get.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/literal_key.h"
#include "services/settings/config_service.h"

#include <algorithm>
#include <exception>

namespace kw {

namespace {

using htx::firstPresent;
using value_readers::asDouble;

const QString kKlineFailed = QStringLiteral("HTX fetch kline error: ");
const QString kDepthFailed = QStringLiteral("HTX depth error: ");
const QString kSpotTickersFailed = QStringLiteral("HTX fetch spot tickers error: ");

// The base URL and path of a swap request by margin.
struct SwapEndpoint {
  QString base;
  QString path;
};

SwapEndpoint swapEndpoint(bool isUsdt, const char* tail) {
  const QString key = isUsdt ? QStringLiteral("futures_usdt_http") : QStringLiteral("futures_coin_http");
  const QString prefix = isUsdt ? QStringLiteral("/linear-swap-ex") : QStringLiteral("/swap-ex");
  return {TradePlatform::getPlatformValue(key, HtxService::kPlatformName), prefix + QLatin1String(tail)};
}

// The answer map of a public GET when it counts (status 200, a JSON map
// HTX calls okay), else none. Only a failed request prints (failureLine and
// the reason); a refusal gives the empty result quietly.
QCoro::Task<std::optional<Value>> publicAnswer(QString url, ValueMap query, QString failureLine) {
  auto asking = exchange_shared::publicGet(std::move(url), std::move(query), std::move(failureLine), CallContext());
  const std::optional<HttpServiceResponse<Value>> response = co_await std::move(asking);
  if (!response || response->statusCode != 200) co_return std::nullopt;
  const Value answer = response->data.value_or(Value());
  if (!answer.isMap() || !htx::isOkResponse(answer)) co_return std::nullopt;
  co_return answer;
}

ValueList tickerRows(const Value& list, bool isFutures, bool isUsdt) {
  ValueList rows;
  if (!list.isList()) return rows;
  for (const Value& row : list.asList()) {
    if (!row.isMap()) continue;
    if (std::optional<Value> ticker = HtxService::normalizeTicker(row, isFutures, isUsdt)) {
      rows.push_back(std::move(*ticker));
    }
  }
  return rows;
}

}  // namespace

std::optional<KLineEntity> HtxService::mapKlineRow(const Value& row) {
  const qint64 time = value_readers::toInt(firstPresent(row, {"id", "ts", "timestamp"})).value_or(0);
  if (time < 1) return std::nullopt;
  // HTX names a candle by its open second; a longer number is milliseconds.
  const qint64 openTime = QString::number(time).size() == 10 ? time * 1000 : time;
  return KLineEntity{asDouble(row.get(QStringLiteral("open"))),  asDouble(row.get(QStringLiteral("high"))),
                     asDouble(row.get(QStringLiteral("low"))),   asDouble(row.get(QStringLiteral("close"))),
                     asDouble(firstPresent(row, {"amount", "vol"})), openTime};
}

std::optional<Value> HtxService::normalizeTicker(const Value& row, bool isFutures, bool isUsdt) {
  const QString raw = value_readers::valueText(firstPresent(row, {"contract_code", "symbol"})).trimmed();
  const QString symbol = isFutures ? GeneralUtils::normalizeSymbolPair(Value(raw)) : raw.toUpper();
  if (raw.isEmpty() || symbol.isEmpty()) return std::nullopt;
  const double open = asDouble(row.get(QStringLiteral("open")));
  const double close = asDouble(row.get(QStringLiteral("close")));
  return Value::object({
      {QStringLiteral("symbol"), symbol},
      {QStringLiteral("mode"), isFutures ? htx::resolveTickerMode(raw, isUsdt) : QString()},
      {QStringLiteral("priceChangePercent"), open > 0 ? (close - open) / open * 100 : 0.0},
      {QStringLiteral("highPrice"), asDouble(row.get(QStringLiteral("high")))},
      {QStringLiteral("lowPrice"), asDouble(row.get(QStringLiteral("low")))},
      {QStringLiteral("volume"), asDouble(firstPresent(row, {"amount", "vol"}))},
      {QStringLiteral("quoteVolume"), asDouble(row.get(QStringLiteral("vol")))},
      {QStringLiteral("lastPrice"), close},
  });
}

QCoro::Task<KlinePage> HtxService::fetchKlinePage(QString symbol, QString interval, int limit, QString mode,
                                                  QString marketType, std::optional<qint64> startTime,
                                                  std::optional<qint64> endTime) {
  // Candles of another period under this interval's label would draw a
  // wrong chart: no period, no history.
  const std::optional<QString> period = htx::resolvePeriod(interval);
  const KlinePage failed{{}, true};
  if (!period) {
    debugPrint(kKlineFailed + QStringLiteral("no HTX period for the interval ") + interval);
    co_return failed;
  }
  try {
    QString url;
    ValueMap query;
    if (marketType == QLatin1String("Spot")) {
      url = TradePlatform::getPlatformValue(QStringLiteral("spot_http"), kPlatformName) +
            QStringLiteral("/market/history/kline");
      query[QStringLiteral("symbol")] = Value(symbol.trimmed().toLower());
    } else {
      const bool isUsdt = htx::isUsdtRequest(mode, symbol);
      const SwapEndpoint endpoint = swapEndpoint(isUsdt, "/market/history/kline");
      url = endpoint.base + endpoint.path;
      query[QStringLiteral("contract_code")] = Value(htx::resolveContractCode(symbol, isUsdt));
    }
    query[QStringLiteral("period")] = Value(*period);
    query[QStringLiteral("size")] = Value(QString::number(limit > 0 ? limit : 200));
    if (startTime && *startTime > 0) query[QStringLiteral("from")] = Value(QString::number(*startTime / 1000));
    if (endTime && *endTime > 0) query[QStringLiteral("to")] = Value(QString::number(*endTime / 1000));
    auto asking = exchange_shared::publicGet(std::move(url), std::move(query), kKlineFailed,
                                             CallContext().withRawAnswer());
    const std::optional<HttpServiceResponse<Value>> response = co_await std::move(asking);
    if (!response || response->statusCode != 200) co_return failed;
    std::vector<KLineEntity> candles;
    // The plain answer's bytes go to the candle reader with no value tree;
    // any other is read through the tree, which decides.
    if (std::optional<std::vector<KLineEntity>> plain =
            exchange_shared::readEnvelopedCandles(response->rawBody, htx::kCandleEnvelope)) {
      candles = std::move(*plain);
    } else {
      json::ParseResult parsed = json::parse(response->rawBody);
      const Value answer = parsed.ok() ? std::move(parsed.value) : Value();
      if (!answer.isMap() || !htx::isOkResponse(answer)) co_return failed;
      const Value& data = answer.get(QStringLiteral("data"));
      if (!data.isList()) co_return failed;
      candles.reserve(static_cast<size_t>(data.size()));
      for (const Value& row : data.asList()) {
        if (!row.isMap()) continue;
        if (std::optional<KLineEntity> candle = mapKlineRow(row)) candles.push_back(*candle);
      }
    }
    // HTX lists the newest first.
    exchange_shared::sortByOpenTime(candles);
    co_return KlinePage{std::move(candles), false};
  } catch (...) {
    debugPrint(kKlineFailed + describeException(std::current_exception()));
  }
  co_return failed;
}

QCoro::Task<std::optional<DepthBookModel>> HtxService::getDepth(QString mode, QString symbol, QString marketType) {
  try {
    QString url;
    ValueMap query;
    query[QStringLiteral("type")] = Value(QStringLiteral("step0"));
    if (marketType == QLatin1String("Spot")) {
      query[QStringLiteral("symbol")] = Value(symbol.trimmed().toLower());
      url = TradePlatform::getPlatformValue(QStringLiteral("spot_http"), kPlatformName) + QStringLiteral("/market/depth");
    } else {
      const bool isUsdt = htx::isUsdtRequest(mode, symbol);
      query[QStringLiteral("contract_code")] = Value(htx::resolveContractCode(symbol, isUsdt));
      const SwapEndpoint endpoint = swapEndpoint(isUsdt, "/market/depth");
      url = endpoint.base + endpoint.path;
    }
    auto asking = publicAnswer(std::move(url), std::move(query), kDepthFailed);
    const std::optional<Value> answer = co_await std::move(asking);
    if (!answer) co_return std::nullopt;
    const Value& tick = answer->get(QStringLiteral("tick"));
    if (!tick.isMap()) co_return std::nullopt;
    const auto sideOf = [&](const char* key) {
      const Value side = tick.value(literalKey(key));
      return side.isNull() ? Value(ValueList()) : side;
    };
    const Value tickTs = tick.value(QStringLiteral("ts"));
    const Value book = Value::object({{QStringLiteral("symbol"), symbol},
                                      {QStringLiteral("bids"), sideOf("bids")},
                                      {QStringLiteral("asks"), sideOf("asks")},
                                      {QStringLiteral("ts"), tickTs.isNull() ? answer->value(QStringLiteral("ts")) : tickTs}});
    co_return DepthBookModel::fromJson(book, symbol, QStringLiteral("ts")).normalizedSorted();
  } catch (...) {
    debugPrint(kDepthFailed + describeException(std::current_exception()));
  }
  co_return std::nullopt;
}

QCoro::Task<ValueList> HtxService::getMarketPrice() {
  if (ConfigService::to().marketMode().current() == QLatin1String("Spot")) co_return co_await fetchSpotTickers();
  ValueList rows = co_await fetchFuturesTickers(true);
  const ValueList coin = co_await fetchFuturesTickers(false);
  rows.insert(rows.end(), coin.begin(), coin.end());
  co_return rows;
}

// The table key is read before the guarded request, so a missing entry
// reaches the caller.
QCoro::Task<ValueList> HtxService::fetchSpotTickers() {
  const QString url =
      TradePlatform::getPlatformValue(QStringLiteral("spot_http"), kPlatformName) + QStringLiteral("/market/tickers");
  auto answering = publicAnswer(url, {}, kSpotTickersFailed);
  const std::optional<Value> answer = co_await std::move(answering);
  co_return answer ? tickerRows(answer->get(QStringLiteral("data")), false, false) : ValueList();
}

QCoro::Task<ValueList> HtxService::fetchFuturesTickers(bool isUsdt) {
  const SwapEndpoint endpoint = swapEndpoint(isUsdt, "/market/detail/batch_merged");
  const QString failureLine = QStringLiteral("HTX fetch futures tickers error(%1): ")
                                  .arg(isUsdt ? QStringLiteral("USDT") : QStringLiteral("COIN"));
  auto answering = publicAnswer(endpoint.base + endpoint.path, {}, failureLine);
  const std::optional<Value> answer = co_await std::move(answering);
  if (!answer) co_return {};
  const Value& ticks = answer->get(QStringLiteral("ticks"));
  co_return tickerRows(ticks.isList() ? ticks : answer->get(QStringLiteral("data")), true, isUsdt);
}

}  // namespace kw
