// OkxService: the spot lists over REST: open orders and history (plain and
// algo rows in one list) and fills. The rows: okx_spot_rows.h.
#include "exchanges/okx/futures/okx_swap_orders.h"
#include "exchanges/okx/okx_service.h"
#include "exchanges/okx/spot/okx_spot_rows.h"

#include <QSet>

namespace kw {

namespace {

const QString kOpenOrdersPath = QStringLiteral("/api/v5/trade/orders-pending");
const QString kOrderHistoryPath = QStringLiteral("/api/v5/trade/orders-history");
const QString kOpenAlgoPath = QStringLiteral("/api/v5/trade/orders-algo-pending");
const QString kAlgoHistoryPath = QStringLiteral("/api/v5/trade/orders-algo-history");
const QString kFillsPath = QStringLiteral("/api/v5/trade/fills-history");

ValueMap spotQuery(std::initializer_list<std::pair<QString, Value>> extra) {
  ValueMap query;
  query.insert({QStringLiteral("instType"), Value(QStringLiteral("SPOT"))});
  query.insert({QStringLiteral("limit"), Value(QStringLiteral("100"))});
  for (const auto& [key, value] : extra) query.insert({key, value});
  return query;
}

struct SpotAlgoGroup {
  QString ordType;
  std::optional<int> tab;
};

// The algo orders of each type (and, for history, each final state), one
// request after another; a row whose unique key is already listed is left
// out, so a plain row wins over an algo row and an earlier group over a
// later one. True when a request failed unheard.
QCoro::Task<bool> appendSpotAlgoOrders(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret, bool history,
                                       ValueList& rows, CallContext context) {
  QSet<QString> seen;
  for (const Value& row : rows)
    if (const QString key = okx::okxSpotOrderUniqueKey(row); !key.isEmpty()) seen.insert(key);
  const std::vector<SpotAlgoGroup> groups =
      history ? std::vector<SpotAlgoGroup>{{QStringLiteral("trigger"), 2},
                                           {QStringLiteral("move_order_stop"), 2},
                                           {QStringLiteral("conditional,oco"), 1}}
              : std::vector<SpotAlgoGroup>{{QStringLiteral("conditional"), std::nullopt},
                                           {QStringLiteral("trigger"), std::nullopt},
                                           {QStringLiteral("oco"), std::nullopt},
                                           {QStringLiteral("move_order_stop"), std::nullopt}};
  const QStringList states = history ? QStringList{QStringLiteral("effective"), QStringLiteral("canceled"),
                                                   QStringLiteral("order_failed")}
                                     : QStringList{QString()};
  bool unheard = false;
  for (const SpotAlgoGroup& group : groups) {
    for (const QString& state : states) {
      ValueMap query = spotQuery({{QStringLiteral("ordType"), group.ordType}});
      if (!state.isEmpty()) query.insert({QStringLiteral("state"), Value(state)});
      const QString prefix = QStringLiteral("OKX fetch spot algo orders error(history=") +
                             (history ? QStringLiteral("true") : QStringLiteral("false")) +
                             QStringLiteral(" ordType=") + group.ordType + QStringLiteral(" state=") + state +
                             QStringLiteral("): ");
      QCoro::Task<bool> fetching = okx::forEachListed(
          apiKey, apiPassphrase, apiSecret, history ? kAlgoHistoryPath : kOpenAlgoPath, std::move(query), context,
          prefix, {}, [&rows, &seen, history, tab = group.tab](const Value& entry) {
            Value row = okx::mapOkxSpotOrder(entry, true, tab, history);
            const QString key = okx::okxSpotOrderUniqueKey(row);
            if (!key.isEmpty()) {
              if (seen.contains(key)) return;
              seen.insert(key);
            }
            rows.push_back(std::move(row));
          });
      if (co_await std::move(fetching)) unheard = true;
    }
  }
  co_return unheard;
}

// The plain rows, then the algo rows; open states only, or for history
// none of them (so triggered algo orders, "effective", stay in history).
QCoro::Task<ValueList> fetchSpotOrders(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret, bool history,
                                       CallContext context) {
  ValueList rows;
  ValueMap query = history ? spotQuery({{QStringLiteral("ordType"), QStringLiteral("limit,market")}}) : spotQuery({});
  const QString prefix = history ? QStringLiteral("OKX fetch spot history orders error: ")
                                 : QStringLiteral("OKX fetch spot open orders error: ");
  QCoro::Task<bool> fetching = okx::forEachListed(
      apiKey, apiPassphrase, apiSecret, history ? kOrderHistoryPath : kOpenOrdersPath, std::move(query), context,
      prefix, {}, [&rows, history](const Value& entry) {
        rows.push_back(history ? okx::mapOkxSpotOrder(entry, false, 0, true) : okx::mapOkxSpotOrder(entry, false));
      });
  const bool plainUnheard = co_await std::move(fetching);
  QCoro::Task<bool> algos = appendSpotAlgoOrders(apiKey, apiPassphrase, apiSecret, history, rows, context);
  const bool algoUnheard = co_await std::move(algos);
  if (plainUnheard || algoUnheard) okx::failUnheard(history ? "fetch spot order history" : "fetch spot open orders");
  ValueList kept;
  kept.reserve(rows.size());
  for (Value& row : rows)
    if (okx::isActiveSpotOrderStatus(row.get(QStringLiteral("status"))) != history) kept.push_back(std::move(row));
  co_return kept;
}

}  // namespace

QCoro::Task<ValueList> OkxService::fetchSpotOpenOrders(SecretText apiKey, SecretText apiPassphrase,
                                                       SecretText apiSecret, CallContext context) {
  return fetchSpotOrders(apiKey, apiPassphrase, apiSecret, false, std::move(context));
}

QCoro::Task<ValueList> OkxService::fetchSpotOrderHistory(SecretText apiKey, SecretText apiPassphrase,
                                                         SecretText apiSecret, CallContext context) {
  return fetchSpotOrders(apiKey, apiPassphrase, apiSecret, true, std::move(context));
}

QCoro::Task<ValueList> OkxService::fetchSpotTradeHistory(SecretText apiKey, SecretText apiPassphrase,
                                                         SecretText apiSecret, CallContext context) {
  ValueList rows;
  QCoro::Task<bool> fetching =
      okx::forEachListed(apiKey, apiPassphrase, apiSecret, kFillsPath, spotQuery({}), context,
                         QStringLiteral("OKX fetch spot trade history error: "), {},
                         [&rows](const Value& entry) { rows.push_back(okx::mapOkxSpotTrade(entry)); });
  if (co_await std::move(fetching)) okx::failUnheard("fetch spot trade history");
  co_return rows;
}

}  // namespace kw
