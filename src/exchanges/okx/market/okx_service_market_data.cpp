#include "common/utils/value_readers.h"
#include "exchanges/okx/market/okx_market_values.h"
#include "exchanges/okx/market/okx_public_get.h"
#include "exchanges/okx/okx_service.h"
#include "exchanges/shared/candle_answer_reader.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "services/settings/config_service.h"
#include "services/transport/http_service.h"

#include <algorithm>
#include <exception>

namespace kw {

namespace {

const QString kKlineFailed = QStringLiteral("OKX fetch kline error: ");
const QString kDepthFailed = QStringLiteral("OKX depth error: ");

using okx::publicAnswer;

// The "data" of the answer, its bytes read once, here, into a tree. None,
// with failureLine and the reason printed, for a status other than 200, a
// body that is no JSON map or a "code" other than "0".
std::optional<Value> dataOf(const HttpServiceResponse<Value>& response, const QString& failureLine) {
  json::ParseResult parsed = json::parse(response.rawBody);
  const Value answer = parsed.ok() ? std::move(parsed.value) : Value();
  QString failure;
  if (response.statusCode != 200) {
    failure = QStringLiteral("status %1").arg(response.statusCode);
  } else if (!answer.isMap()) {
    failure = QStringLiteral("the answer is not a JSON object");
  } else if (const QString code = value_readers::valueText(answer.get(QStringLiteral("code")));
             code != QLatin1String("0")) {
    failure = QStringLiteral("code %1: %2").arg(code, value_readers::valueText(answer.get(QStringLiteral("msg"))));
  } else {
    return answer.get(QStringLiteral("data"));
  }
  debugPrint(failureLine + failure);
  return std::nullopt;
}

// The "data" of an answer to a public GET, as dataOf reads it.
QCoro::Task<std::optional<Value>> publicData(QString path, ValueMap query, QString failureLine) {
  auto asking = publicAnswer(std::move(path), std::move(query), failureLine);
  const std::optional<HttpServiceResponse<Value>> response = co_await std::move(asking);
  if (!response) co_return std::nullopt;
  co_return dataOf(*response, failureLine);
}

}  // namespace

QCoro::Task<KlinePage> OkxService::fetchKlinePage(QString symbol, QString interval, int limit, QString,
                                                  QString marketType, std::optional<qint64> startTime,
                                                  std::optional<qint64> endTime) {
  const QString instId = okx::resolveMarketInstId(symbol, marketType);
  // OKX has no bar for every interval of the exchange table; candles of
  // another length must not pass under the chart's label.
  const std::optional<QString> bar = okx::barOf(interval);
  const KlinePage failed{{}, true};
  if (instId.isEmpty() || !bar) co_return failed;
  ValueMap query;
  query[QStringLiteral("instId")] = Value(instId);
  query[QStringLiteral("bar")] = Value(*bar);
  query[QStringLiteral("limit")] = Value(QString::number(limit > 0 ? limit : kDefaultCandleLimit));
  if (endTime && *endTime > 0) query[QStringLiteral("after")] = Value(QString::number(*endTime));
  if (startTime && *startTime > 0) query[QStringLiteral("before")] = Value(QString::number(*startTime));
  auto asking = publicAnswer(QStringLiteral("/api/v5/market/history-candles"), std::move(query), kKlineFailed);
  const std::optional<HttpServiceResponse<Value>> response = co_await std::move(asking);
  if (!response) co_return failed;
  std::vector<KLineEntity> candles;
  // The plain answer's bytes go to the candle reader with no value tree;
  // any other goes through the tree, which reports it.
  if (std::optional<std::vector<KLineEntity>> plain =
          exchange_shared::readEnvelopedCandles(response->rawBody, okx::kCandleEnvelope);
      plain && response->statusCode == 200) {
    candles = std::move(*plain);
  } else {
    const std::optional<Value> data = dataOf(*response, kKlineFailed);
    if (!data || !data->isList()) co_return failed;
    candles.reserve(size_t(data->size()));
    for (const Value& row : data->asList()) {
      if (std::optional<KLineEntity> candle = okx::candleFromRow(row)) candles.push_back(*candle);
    }
  }
  // OKX sends the newest first.
  exchange_shared::sortByOpenTime(candles);
  co_return KlinePage{std::move(candles), false};
}

QCoro::Task<std::optional<DepthBookModel>> OkxService::getDepth(QString, QString symbol, QString marketType) {
  const QString instId = okx::resolveMarketInstId(symbol, marketType);
  if (instId.isEmpty()) co_return std::nullopt;
  ValueMap query;
  query[QStringLiteral("instId")] = Value(instId);
  query[QStringLiteral("sz")] = Value(QStringLiteral("100"));
  auto fetching = publicData(QStringLiteral("/api/v5/market/books"), std::move(query), kDepthFailed);
  const std::optional<Value> data = co_await std::move(fetching);
  if (!data || !data->isList() || data->size() == 0) co_return std::nullopt;
  const Value first = data->at(0);
  if (!first.isMap()) co_return std::nullopt;
  const auto side = [&](const char* key) {
    const Value& levels = first.get(QString::fromLatin1(key));
    return levels.isList() ? levels : Value(ValueList{});
  };
  const Value snapshot = Value::object({{QStringLiteral("symbol"), symbol},
                                        {QStringLiteral("bids"), side("bids")},
                                        {QStringLiteral("asks"), side("asks")},
                                        {QStringLiteral("ts"), first.get(QStringLiteral("ts"))}});
  try {
    co_return DepthBookModel::fromJson(snapshot, symbol, QStringLiteral("ts")).normalizedSorted();
  } catch (...) {
    debugPrint(kDepthFailed + describeException(std::current_exception()));
  }
  co_return std::nullopt;
}

QCoro::Task<ValueList> OkxService::getMarketPrice() {
  const bool spot = ConfigService::to().marketMode().current() == QLatin1String("Spot");
  auto fetching = fetchTickerList(spot ? QStringLiteral("SPOT") : QStringLiteral("SWAP"));
  co_return co_await std::move(fetching);
}

QCoro::Task<ValueList> OkxService::fetchTickerList(QString instType) {
  ValueMap query;
  query[QStringLiteral("instType")] = Value(instType);
  auto dataTask = publicData(QStringLiteral("/api/v5/market/tickers"), std::move(query),
                             QStringLiteral("OKX fetch tickers error(%1): ").arg(instType));
  const std::optional<Value> data = co_await std::move(dataTask);
  if (!data || !data->isList()) co_return {};
  ValueList rows;
  rows.reserve(data->size());
  for (const Value& raw : data->asList()) {
    if (std::optional<Value> ticker = okx::normalizeTicker(raw, instType)) rows.push_back(std::move(*ticker));
  }
  co_return rows;
}

}  // namespace kw
