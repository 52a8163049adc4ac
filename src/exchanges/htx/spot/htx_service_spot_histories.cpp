// HtxService: the spot order history (finished ordinary and conditional
// orders) and the spot trade history. Every request of a read is made one
// after another; one that fails fails the whole read, so the order lists
// keep the rows they hold rather than take a short list.
#include "common/utils/value_readers.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/spot/htx_spot_list_request.h"
#include "exchanges/htx/spot/htx_spot_rows.h"
#include "foundation/errors.h"

namespace kw {

namespace {

using htx::SpotListSilence;
using htx::SpotRows;

const QString kOrdersPath = QStringLiteral("/v1/order/orders");
const QString kAlgoHistoryPath = QStringLiteral("/v2/algo-orders/history");
const QString kMatchResultsPath = QStringLiteral("/v1/order/matchresults");
const QString kFinishedStates = QStringLiteral("filled,partial-canceled,canceled");
constexpr int kSymbolLimit = 40;

const QStringList kSymbolRefusals{QStringLiteral("require-symbol"), QStringLiteral("required symbol"),
                                  QStringLiteral("invalid constraints required symbol")};
const QStringList kOrderStatusRefusals{QStringLiteral("invalid constraints required orderstatus"),
                                       QStringLiteral("required orderstatus"),
                                       QStringLiteral("base argument unsupported: orderstatus")};

// The records of one request; a failed one, or the service closing while
// it ran, fails the read.
QCoro::Task<ValueList> fetchOrRaise(HtxService* service, LifetimeGuard alive, SecretText apiKey, SecretText apiSecret,
                                    CallContext context, QString what, QString description, QString path,
                                    std::map<QString, QString> query, SpotListSilence silence = {}) {
  auto fetching = htx::fetchSpotRows(service, apiKey, apiSecret, std::move(context), std::move(description), std::move(path),
                                     std::move(query), std::move(silence));
  SpotRows got = co_await std::move(fetching);
  if (!alive) throw Error(QStringLiteral("HTX ") + what + QStringLiteral(" read ended with the service"));
  if (got.failed) throw Error(QStringLiteral("HTX ") + what + QStringLiteral(" could not be read"));
  co_return std::move(got.records);
}

// The finished conditional orders: per symbol and status when the chart
// names symbols, else per status across the account.
QCoro::Task<ValueList> fetchAlgoHistoryRows(HtxService* service, LifetimeGuard alive, SecretText apiKey,
                                            SecretText apiSecret, CallContext context, QString accountId, QString description,
                                            QStringList statuses) {
  QStringList asked;
  for (const QString& status : statuses)
    if (const QString s = status.trimmed().toLower(); !s.isEmpty()) asked.append(s);
  if (asked.isEmpty()) asked = {QStringLiteral("canceled"), QStringLiteral("rejected"), QStringLiteral("triggered")};
  const QString what = QStringLiteral("spot conditional order history");
  const QStringList symbols = HtxService::resolveSpotSymbolsForQueries(kSymbolLimit);
  ValueList records;
  const auto take = [&records](ValueList found) {
    records.insert(records.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  };
  if (symbols.isEmpty()) {
    for (const QString& status : asked) {
      auto fetching = fetchOrRaise(service, alive, apiKey, apiSecret, context, what,
                                   description + QStringLiteral(" by orderStatus(") + status + u')', kAlgoHistoryPath,
                                   {{QStringLiteral("accountId"), accountId},
                                    {QStringLiteral("orderStatus"), status},
                                    {QStringLiteral("size"), QStringLiteral("100")}},
                                   {{}, kSymbolRefusals + kOrderStatusRefusals});
      ValueList found = co_await std::move(fetching);
      take(std::move(found));
    }
    co_return records;
  }
  for (const QString& symbol : symbols) {
    for (const QString& status : asked) {
      auto fetching = fetchOrRaise(service, alive, apiKey, apiSecret, context, what,
                                   description + QStringLiteral(" by symbol(") + symbol +
                                       QStringLiteral("), orderStatus(") + status + u')',
                                   kAlgoHistoryPath,
                                   {{QStringLiteral("accountId"), accountId},
                                    {QStringLiteral("symbol"), symbol.toLower()},
                                    {QStringLiteral("orderStatus"), status},
                                    {QStringLiteral("size"), QStringLiteral("50")}},
                                   {{}, kOrderStatusRefusals});
      ValueList found = co_await std::move(fetching);
      take(std::move(found));
    }
  }
  co_return records;
}

}  // namespace

QCoro::Task<ValueList> HtxService::fetchSpotOrderHistory(SecretText apiKey, SecretText, SecretText apiSecret,
                                                         CallContext context) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  auto resolving = fetchSpotOrderAccountId(apiKey, apiSecret, context);
  const std::optional<QString> accountId = co_await std::move(resolving);
  if (!alive) throw Error(QStringLiteral("HTX spot order history read ended with the service"));
  if (!accountId || accountId->isEmpty()) co_return {};

  const QString what = QStringLiteral("spot order history");
  ValueList rows;
  const auto mapOrdinary = [&rows](const ValueList& records) {
    for (const Value& record : records) rows.push_back(htx::mapSpotOrder(record, {.preferCreatedTime = true}));
  };
  const QStringList symbols = resolveSpotSymbolsForQueries(kSymbolLimit);
  if (symbols.isEmpty()) {
    auto fetching = fetchOrRaise(this, alive, apiKey, apiSecret, context, what, QStringLiteral("fetch spot history orders"),
                                 kOrdersPath,
                                 {{QStringLiteral("account-id"), *accountId},
                                  {QStringLiteral("states"), kFinishedStates},
                                  {QStringLiteral("size"), QStringLiteral("100")}},
                                 {{}, {QStringLiteral("require-symbol")}});
    const ValueList found = co_await std::move(fetching);
    mapOrdinary(found);
  }
  for (const QString& symbol : symbols) {
    auto fetching = fetchOrRaise(this, alive, apiKey, apiSecret, context, what,
                                 QStringLiteral("fetch spot history orders by symbol(") + symbol + u')', kOrdersPath,
                                 {{QStringLiteral("account-id"), *accountId},
                                  {QStringLiteral("symbol"), symbol.toLower()},
                                  {QStringLiteral("states"), kFinishedStates},
                                  {QStringLiteral("size"), QStringLiteral("50")}});
    const ValueList found = co_await std::move(fetching);
    mapOrdinary(found);
  }

  auto conditional = fetchAlgoHistoryRows(this, alive, apiKey, apiSecret, context, *accountId,
                                          QStringLiteral("fetch spot algo history"),
                                          {QStringLiteral("canceled"), QStringLiteral("rejected"),
                                           QStringLiteral("triggered")});
  const ValueList conditionalRecords = co_await std::move(conditional);
  for (const Value& record : conditionalRecords) {
    rows.push_back(htx::mapSpotOrder(
        record, {.typeTab = htx::resolveSpotTypeTab(record), .conditional = true, .preferCreatedTime = true}));
  }

  ValueList finished;
  for (const Value& row : htx::dedupeSpotOrders(rows)) {
    if (!htx::isSpotActiveStatus(value_readers::valueText(row.get(QStringLiteral("status"))))) finished.push_back(row);
  }
  co_return finished;
}

QCoro::Task<ValueList> HtxService::fetchSpotTradeHistory(SecretText apiKey, SecretText, SecretText apiSecret,
                                                         CallContext context) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  auto resolving = fetchSpotOrderAccountId(apiKey, apiSecret, context);
  const std::optional<QString> accountId = co_await std::move(resolving);
  if (!alive) throw Error(QStringLiteral("HTX spot trade history read ended with the service"));
  if (!accountId || accountId->isEmpty()) co_return {};

  const QString what = QStringLiteral("spot trade history");
  auto accountWide = fetchOrRaise(this, alive, apiKey, apiSecret, context, what, QStringLiteral("fetch spot matchresults"),
                                  kMatchResultsPath,
                                  {{QStringLiteral("account-id"), *accountId},
                                   {QStringLiteral("size"), QStringLiteral("100")}});
  ValueList records = co_await std::move(accountWide);
  // HTX may list fills only by symbol: every chart symbol is asked then.
  if (records.empty()) {
    for (const QString& symbol : resolveSpotSymbolsForQueries(kSymbolLimit)) {
      auto bySymbol = fetchOrRaise(this, alive, apiKey, apiSecret, context, what,
                                   QStringLiteral("fetch spot matchresults by symbol(") + symbol + u')',
                                   kMatchResultsPath,
                                   {{QStringLiteral("account-id"), *accountId},
                                    {QStringLiteral("symbol"), symbol.toLower()},
                                    {QStringLiteral("size"), QStringLiteral("50")}});
      ValueList found = co_await std::move(bySymbol);
      records.insert(records.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
  }
  ValueList rows;
  rows.reserve(records.size());
  for (const Value& record : records) rows.push_back(htx::mapSpotTrade(record));
  co_return htx::dedupeSpotTrades(rows);
}

}  // namespace kw
