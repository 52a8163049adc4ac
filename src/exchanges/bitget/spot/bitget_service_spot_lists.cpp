#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/bitget/spot/bitget_spot_rows.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/transport/http_failure.h"

#include <functional>

namespace kw {

namespace {

const QString kUnfilledPath = QStringLiteral("/api/v2/spot/trade/unfilled-orders");
const QString kCurrentPlanPath = QStringLiteral("/api/v2/spot/trade/current-plan-order");
const QString kHistoryPath = QStringLiteral("/api/v2/spot/trade/history-orders");
const QString kFillsPath = QStringLiteral("/api/v2/spot/trade/fills");

[[noreturn]] void failList(const QString& line) {
  debugPrint(line);
  throw Error(line);
}

// The records of one list's first page. No answer, an error status, an
// error answer or an unreadable one prints its line and raises.
QCoro::Task<ValueList> fetchRecords(BitGetService& service, SecretText apiKey, SecretText apiPassphrase,
                                    SecretText apiSecret, QString path, QString errorLine, QString apiErrorLine) {
  HttpServiceResponse<Value> response;
  try {
    ValueMap query{{QStringLiteral("limit"), Value(QStringLiteral("100"))}};
    auto getting = service.signedGet(apiKey, apiPassphrase, apiSecret, path, std::move(query));
    response = co_await std::move(getting);
  } catch (...) {
    failList(errorLine + describeException(std::current_exception()));
  }
  if (response.statusCode == 0 || !response.data || !response.data->isMap()) {
    failList(errorLine + QStringLiteral("no readable answer"));
  }
  if (!bitget::isOkResponse(*response.data)) failList(apiErrorLine + bitget::resolveApiError(*response.data));
  co_return bitget::spotListRecords(response.data->value(QStringLiteral("data")));
}

ValueList mapped(const ValueList& records, const std::function<Value(const Value&)>& map) {
  ValueList rows;
  rows.reserve(records.size());
  for (const Value& record : records) rows.push_back(map(record));
  return rows;
}

const QString kOrderApiError = QStringLiteral("Bitget spot order api error: ");

}  // namespace

QCoro::Task<ValueList> BitGetService::fetchSpotOpenOrders(SecretText apiKey, SecretText apiPassphrase,
                                                          SecretText apiSecret, CallContext) {
  // Both requests are in flight together.
  auto normal = fetchRecords(*this, apiKey, apiPassphrase, apiSecret, kUnfilledPath,
                             QStringLiteral("Bitget fetch spot open orders(%1) error: ").arg(kUnfilledPath), kOrderApiError);
  auto plan = fetchRecords(*this, apiKey, apiPassphrase, apiSecret, kCurrentPlanPath,
                           QStringLiteral("Bitget fetch spot open orders(%1) error: ").arg(kCurrentPlanPath),
                           kOrderApiError);
  // Both are awaited before a failure of either is raised.
  std::exception_ptr failed;
  ValueList normalRecords, planRecords;
  try {
    normalRecords = co_await std::move(normal);
  } catch (...) {
    failed = std::current_exception();
  }
  try {
    planRecords = co_await std::move(plan);
  } catch (...) {
    if (!failed) failed = std::current_exception();
  }
  if (failed) std::rethrow_exception(failed);
  co_return bitget::mergeSpotOpenOrders(
      mapped(normalRecords, [](const Value& r) { return bitget::mapSpotListOrder(r, false); }),
      mapped(planRecords, [](const Value& r) { return bitget::mapSpotListOrder(r, true); }));
}

QCoro::Task<ValueList> BitGetService::fetchSpotOrderHistory(SecretText apiKey, SecretText apiPassphrase,
                                                            SecretText apiSecret, CallContext) {
  auto fetching = fetchRecords(*this, apiKey, apiPassphrase, apiSecret, kHistoryPath,
                               QStringLiteral("Bitget fetch spot order history error: "), kOrderApiError);
  const ValueList records = co_await std::move(fetching);
  co_return mapped(records, [](const Value& r) { return bitget::mapSpotListOrder(r, false); });
}

QCoro::Task<ValueList> BitGetService::fetchSpotTradeHistory(SecretText apiKey, SecretText apiPassphrase,
                                                            SecretText apiSecret, CallContext) {
  auto fetching = fetchRecords(*this, apiKey, apiPassphrase, apiSecret, kFillsPath,
                               QStringLiteral("Bitget fetch spot trade history error: "),
                               QStringLiteral("Bitget spot trade api error: "));
  const ValueList records = co_await std::move(fetching);
  co_return mapped(records, bitget::mapSpotListTrade);
}

}  // namespace kw
