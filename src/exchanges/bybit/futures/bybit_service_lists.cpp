#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/account/bybit_account_rows.h"
#include "exchanges/bybit/futures/bybit_futures_rows.h"
#include "exchanges/bybit/futures/bybit_value_readers.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/transport/http_failure.h"

#include <functional>
#include <span>

namespace kw {

namespace {

using value_readers::valueText;

constexpr qint64 kHistoryWindowMs = 7LL * 24 * 60 * 60 * 1000;

struct FuturesQuery {
  QString category;
  QString settleCoin;  // "" for inverse
};

// Linear in USDT, then linear in USDC, then inverse.
const FuturesQuery kFuturesQueries[] = {
    {QStringLiteral("linear"), QStringLiteral("USDT")},
    {QStringLiteral("linear"), QStringLiteral("USDC")},
    {QStringLiteral("inverse"), QString()},
};

// "/v5/position/closed-pnl" takes no settle coin: a second linear query
// would list every linear row again.
const FuturesQuery kClosedPnlQueries[] = {
    {QStringLiteral("linear"), QString()},
    {QStringLiteral("inverse"), QString()},
};

ValueMap queryOf(const FuturesQuery& q, const ValueMap& extra) {
  ValueMap query = extra;
  query[QStringLiteral("category")] = Value(q.category);
  if (!q.settleCoin.isEmpty()) query[QStringLiteral("settleCoin")] = Value(q.settleCoin);
  return query;
}

ValueMap historyWindow(const char* limit) {
  const qint64 now = clock().nowMs();
  return {{QStringLiteral("startTime"), Value(QString::number(now - kHistoryWindowMs))},
          {QStringLiteral("endTime"), Value(QString::number(now))},
          {QStringLiteral("limit"), Value(QString::fromLatin1(limit))}};
}

// "result"."list", else "result"."data"; map elements only.
ValueList listedObjects(const Value& answer) {
  const Value& result = answer.get(QStringLiteral("result"));
  const Value* list = result.find(QStringLiteral("list"));
  if (!list || !list->isList()) list = result.find(QStringLiteral("data"));
  ValueList out;
  if (!list || !list->isList()) return out;
  for (const Value& element : list->asList())
    if (element.isMap()) out.push_back(element);
  return out;
}

[[noreturn]] void failList(const QString& what, const QString& why) {
  throw Error(QStringLiteral("Bybit ") + what + QStringLiteral(": ") + why + QStringLiteral("; the rows held stay"));
}

}  // namespace

// One signed list request. A list that did not come (no answer, an HTTP
// error, a refusal or an unreadable answer) fails the whole fetch, so the
// order service keeps the rows it holds instead of taking "none" from a
// request that never got its list; the HTTP status reaches the context's
// probe, the refusal's text the line.
QCoro::Task<ValueList> ByBitService::fetchListed(SecretText apiKey, SecretText apiSecret, QString path, ValueMap query,
                                                 CallContext context, QString what) {
  try {
    auto getting = signedGet(apiKey, apiSecret, path, std::move(query), context);
    const HttpServiceResponse<Value> response = co_await std::move(getting);
    if (response.statusCode != 200 || !response.data || !response.data->isMap())
      failList(what, QStringLiteral("no readable answer (HTTP %1)").arg(response.statusCode));
    if (!bybit::isOkResponse(*response.data)) failList(what, bybit::resolveApiError(*response.data));
    co_return listedObjects(*response.data);
  } catch (const HttpFailure& failure) {
    failList(what, QStringLiteral("HTTP %1").arg(failure.statusCode()));
  }
}

QCoro::Task<void> ByBitService::fetchFuturesLists(SecretText apiKey, SecretText apiSecret, QString path,
                                                       ValueMap extra, CallContext context, QString what,
                                                       std::function<void(const Value&, const QString&, const QString&)> each) {
  const bool closedPnl = path == u"/v5/position/closed-pnl";
  for (const FuturesQuery& q : closedPnl ? std::span<const FuturesQuery>(kClosedPnlQueries)
                                         : std::span<const FuturesQuery>(kFuturesQueries)) {
    auto listing = fetchListed(apiKey, apiSecret, path, queryOf(q, extra), context, what);
    ValueList objects;
    try {
      objects = co_await std::move(listing);
    } catch (...) {
      debugPrint(QStringLiteral("Bybit ") + what + QStringLiteral(" error: ") + describeException(std::current_exception()));
      throw;
    }
    for (const Value& object : objects) each(object, q.category, q.settleCoin);
  }
}

QCoro::Task<ValueList> ByBitService::fetchFuturesOpenOrders(SecretText apiKey, SecretText, SecretText apiSecret,
                                                            CallContext context) {
  ValueList rows;
  auto listing = fetchFuturesLists(apiKey, apiSecret, QStringLiteral("/v5/order/realtime"),
                                   {{QStringLiteral("limit"), Value(QStringLiteral("50"))}}, context,
                                   QStringLiteral("fetch open orders"),
                                   [&rows](const Value& object, const QString& category, const QString& settleCoin) {
                                     Value row = bybit::mapFuturesOrder(object, category, false, settleCoin);
                                     if (bybit::isActiveOrderStatus(valueText(row.get(QStringLiteral("status")))))
                                       rows.push_back(std::move(row));
                                   });
  co_await std::move(listing);
  co_return rows;
}

QCoro::Task<ValueList> ByBitService::fetchFuturesOrderHistory(SecretText apiKey, SecretText, SecretText apiSecret,
                                                              CallContext context) {
  ValueList rows;
  auto listing = fetchFuturesLists(apiKey, apiSecret, QStringLiteral("/v5/order/history"), historyWindow("50"),
                                   context, QStringLiteral("fetch order history"),
                                   [&rows](const Value& object, const QString& category, const QString& settleCoin) {
                                     rows.push_back(bybit::mapFuturesOrder(object, category, true, settleCoin));
                                   });
  co_await std::move(listing);
  co_return rows;
}

QCoro::Task<ValueList> ByBitService::fetchFuturesPositions(SecretText apiKey, SecretText, SecretText apiSecret,
                                                           CallContext context) {
  ValueList rows;
  auto listing = fetchFuturesLists(apiKey, apiSecret, QStringLiteral("/v5/position/list"), {}, context,
                                   QStringLiteral("fetch positions"),
                                   [&rows](const Value& object, const QString& category, const QString&) {
                                     Value row = bybit::mapFuturesPosition(object, category);
                                     if (bybit::toDouble(row.get(QStringLiteral("qty"))) != 0)
                                       rows.push_back(std::move(row));
                                   });
  co_await std::move(listing);
  co_return rows;
}

QCoro::Task<ValueList> ByBitService::fetchFuturesPositionHistory(SecretText apiKey, SecretText, SecretText apiSecret,
                                                                 CallContext context) {
  ValueList rows;
  auto listing = fetchFuturesLists(apiKey, apiSecret, QStringLiteral("/v5/position/closed-pnl"), historyWindow("50"),
                                   context, QStringLiteral("fetch position history"),
                                   [&rows](const Value& object, const QString& category, const QString& settleCoin) {
                                     rows.push_back(bybit::mapFuturesPositionHistory(object, category, settleCoin));
                                   });
  co_await std::move(listing);
  co_return rows;
}

QCoro::Task<ValueList> ByBitService::fetchSpotLists(SecretText apiKey, SecretText apiSecret, QString path,
                                                    CallContext context, QString what, Value (*map)(const Value&),
                                                    bool workingOnly) {
  ValueMap query{{QStringLiteral("category"), Value(QStringLiteral("spot"))},
                 {QStringLiteral("limit"), Value(QStringLiteral("100"))}};
  if (workingOnly) query[QStringLiteral("openOnly")] = Value(QStringLiteral("0"));
  auto listing = fetchListed(apiKey, apiSecret, path, std::move(query), context, what);
  ValueList objects;
  try {
    objects = co_await std::move(listing);
  } catch (...) {
    debugPrint(QStringLiteral("Bybit ") + what + QStringLiteral(" error: ") + describeException(std::current_exception()));
    throw;
  }
  ValueList rows;
  for (const Value& object : objects) {
    Value row = map(object);
    if (!workingOnly || bybit::isActiveSpotStatus(row.get(QStringLiteral("status")))) rows.push_back(std::move(row));
  }
  co_return rows;
}

QCoro::Task<ValueList> ByBitService::fetchSpotOpenOrders(SecretText apiKey, SecretText, SecretText apiSecret,
                                                         CallContext context) {
  return fetchSpotLists(std::move(apiKey), std::move(apiSecret), QStringLiteral("/v5/order/realtime"),
                        std::move(context), QStringLiteral("fetch spot open orders"), &bybit::mapSpotOrder, true);
}

QCoro::Task<ValueList> ByBitService::fetchSpotOrderHistory(SecretText apiKey, SecretText, SecretText apiSecret,
                                                           CallContext context) {
  return fetchSpotLists(std::move(apiKey), std::move(apiSecret), QStringLiteral("/v5/order/history"),
                        std::move(context), QStringLiteral("fetch spot order history"), &bybit::mapSpotOrder, false);
}

QCoro::Task<ValueList> ByBitService::fetchSpotTradeHistory(SecretText apiKey, SecretText, SecretText apiSecret,
                                                           CallContext context) {
  return fetchSpotLists(std::move(apiKey), std::move(apiSecret), QStringLiteral("/v5/execution/list"),
                        std::move(context), QStringLiteral("fetch spot trade history"), &bybit::mapSpotTrade, false);
}

QString ByBitService::getContractTagText(const QString& symbol) {
  return GeneralUtils::resolveIsPerpetual(Value(symbol)) ? tr(QStringLiteral("perpetual"))
                                                          : tr(QStringLiteral("delivery_label"));
}

}  // namespace kw
