#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/market/bybit_market_rules.h"
#include "exchanges/bybit/market/bybit_public_get.h"
#include "exchanges/bybit/futures/bybit_value_readers.h"
#include "exchanges/shared/candle_answer_reader.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/settings/config_service.h"
#include "services/transport/http_service.h"

#include <algorithm>
#include <exception>

namespace kw {

namespace {

const QString kKlineFailed = QStringLiteral("Bybit fetch kline error: ");
const QString kDepthFailed = QStringLiteral("Bybit depth error: ");

QString tickersFailed(const QString& category) {
  return QStringLiteral("Bybit fetch tickers error(%1): ").arg(category);
}

using bybit::publicAnswer;

// The "result" of an answer with status 200, a JSON object and Bybit's
// success code; otherwise none, once failureLine and the reason are printed.
std::optional<Value> resultOf(const HttpServiceResponse<Value>& response, const Value& answer,
                              const QString& failureLine) {
  QString failure;
  if (response.statusCode != 200 || !answer.isMap()) {
    failure = QStringLiteral("the answer is not a JSON object (status %1)").arg(response.statusCode);
  } else if (!bybit::isOkResponse(answer)) {
    failure = QStringLiteral("retCode %1: %2")
                  .arg(textForm(answer.value(QStringLiteral("retCode"))), bybit::resolveApiError(answer));
  } else {
    return answer.value(QStringLiteral("result"));
  }
  debugPrint(failureLine + failure);
  return std::nullopt;
}

QCoro::Task<std::optional<Value>> publicResult(QString path, ValueMap query, QString failureLine) {
  auto asking = publicAnswer(std::move(path), std::move(query), failureLine, CallContext());
  const std::optional<HttpServiceResponse<Value>> response = co_await std::move(asking);
  if (!response) co_return std::nullopt;
  co_return resultOf(*response, response->data.value_or(Value()), failureLine);
}

}  // namespace

QCoro::Task<ValueList> ByBitService::fetchTickerList(QString category) {
  ValueMap query;
  query[QStringLiteral("category")] = Value(category);
  auto asking = publicResult(QStringLiteral("/v5/market/tickers"), std::move(query), tickersFailed(category));
  const std::optional<Value> result = co_await std::move(asking);
  ValueList rows;
  if (!result) co_return rows;
  for (const Value& raw : result->value(QStringLiteral("list")).asList()) {
    if (!raw.isMap()) continue;
    if (std::optional<Value> row = bybit::normalizeTicker(raw, category)) rows.push_back(std::move(*row));
  }
  co_return rows;
}

QCoro::Task<ValueList> ByBitService::getMarketPrice() {
  if (ConfigService::to().marketMode().current() == QLatin1String("Spot")) {
    auto fetching = fetchTickerList(QStringLiteral("spot"));
    co_return co_await std::move(fetching);
  }
  const LifetimeGuard guard = lifetime_.guard();
  auto linear = fetchTickerList(QStringLiteral("linear"));
  ValueList rows = co_await std::move(linear);
  if (!guard) co_return rows;
  auto fetchingInverse = fetchTickerList(QStringLiteral("inverse"));
  const ValueList inverse = co_await std::move(fetchingInverse);
  rows.insert(rows.end(), inverse.begin(), inverse.end());
  co_return rows;
}

QCoro::Task<KlinePage> ByBitService::fetchKlinePage(QString symbol, QString interval, int limit, QString mode,
                                                    QString marketType, std::optional<qint64> startTime,
                                                    std::optional<qint64> endTime) {
  // An interval Bybit has no candles of gets none rather than another's.
  const std::optional<QString> code = bybit::intervalCode(interval);
  const KlinePage failed{{}, true};
  if (!code) co_return failed;
  ValueMap query;
  query[QStringLiteral("category")] = Value(bybit::klineCategory(mode, symbol, marketType));
  query[QStringLiteral("symbol")] = Value(symbol.trimmed().toUpper());
  query[QStringLiteral("interval")] = Value(*code);
  query[QStringLiteral("limit")] = Value(QString::number(limit > 0 ? limit : 200));
  if (startTime && *startTime > 0) query[QStringLiteral("start")] = Value(QString::number(*startTime));
  if (endTime && *endTime > 0) query[QStringLiteral("end")] = Value(QString::number(*endTime));
  // The answer's bytes go to the candle reader with no value tree; only an
  // answer of another form is decoded, as the client would have.
  auto asking =
      publicAnswer(QStringLiteral("/v5/market/kline"), std::move(query), kKlineFailed, CallContext().withRawAnswer());
  const std::optional<HttpServiceResponse<Value>> response = co_await std::move(asking);
  if (!response) co_return failed;
  std::vector<KLineEntity> candles;
  if (std::optional<std::vector<KLineEntity>> plain = exchange_shared::readEnvelopedCandles(response->rawBody, bybit::kCandleEnvelope);
      plain && response->statusCode == 200) {
    candles = std::move(*plain);
  } else {
    const Value answer = response->rawBody.isEmpty() ? response->data.value_or(Value())
                                                     : HttpService::decodeOrRaw(QString::fromUtf8(response->rawBody));
    const std::optional<Value> result = resultOf(*response, answer, kKlineFailed);
    if (!result) co_return failed;
    const ValueList& rows = result->value(QStringLiteral("list")).asList();
    candles.reserve(rows.size());
    for (const Value& row : rows) {
      if (std::optional<KLineEntity> candle = bybit::candleFromRow(row)) candles.push_back(*candle);
    }
  }
  // Bybit lists the newest first.
  exchange_shared::sortByOpenTime(candles);
  co_return KlinePage{std::move(candles), false};
}

QCoro::Task<std::optional<DepthBookModel>> ByBitService::getDepth(QString mode, QString symbol, QString marketType) {
  ValueMap query;
  query[QStringLiteral("category")] = Value(bybit::klineCategory(mode, symbol, marketType));
  query[QStringLiteral("symbol")] = Value(symbol.trimmed().toUpper());
  query[QStringLiteral("limit")] = Value(QStringLiteral("100"));
  auto asking = publicResult(QStringLiteral("/v5/market/orderbook"), std::move(query), kDepthFailed);
  const std::optional<Value> result = co_await std::move(asking);
  if (!result) co_return std::nullopt;
  if (!result->isMap()) {
    debugPrint(kDepthFailed + QStringLiteral("the answer has no result object"));
    co_return std::nullopt;
  }
  const Value book = Value::object({{QStringLiteral("symbol"), symbol},
                                    {QStringLiteral("bids"), result->value(QStringLiteral("b"))},
                                    {QStringLiteral("asks"), result->value(QStringLiteral("a"))},
                                    {QStringLiteral("u"), result->value(QStringLiteral("u"))}});
  try {
    co_return DepthBookModel::fromJson(book, symbol, QStringLiteral("u"), DepthUpdateSequence::bybit)
        .normalizedSorted();
  } catch (...) {
    debugPrint(kDepthFailed + describeException(std::current_exception()));
  }
  co_return std::nullopt;
}

}  // namespace kw
