#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_swap_accounts.h"
#include "exchanges/htx/futures/htx_swap_open_orders.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/shared/key_check_answers.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/literal_key.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/platform/user_stream_order_port.h"

namespace kw {

namespace {

constexpr qint64 kFoundTtlMs = 60000;

void logFailure(const char* what) {
  debugPrint(QStringLiteral("HTX ") + QLatin1String(what) + QStringLiteral(" error: ") +
             describeException(std::current_exception()));
}

}  // namespace

QCoro::Task<std::optional<Value>> HtxService::fetchHtxOpenOrdersAnswer(SecretText apiKey, SecretText apiSecret,
                                                                       QString baseUrl, Value body, QString path,
                                                                       CallContext context) {
  auto posting = signedRead(std::move(apiKey), std::move(apiSecret), std::move(baseUrl), std::move(body),
                            std::move(path), std::move(context));
  const Value answer = exchange_shared::mapAnswerBody(co_await std::move(posting));
  if (!answer.isMap() || !htx::isOkResponse(answer)) co_return std::nullopt;
  co_return answer;
}

QCoro::Task<ValueList> HtxService::fetchFuturesOpenOrders(SecretText apiKey, SecretText, SecretText apiSecret,
                                                          CallContext context) {
  const QString baseUrl = htx::resolveFuturesBase(true);
  const LifetimeGuard alive = tradeLifetime_.guard();
  ValueList rows;
  QSet<QString> seen;
  bool crossFailed = false;

  struct Source {
    QString path;
    Value body;
    htx::FuturesOrderSource mapping;
    const char* what;
    bool cross;
  };
  std::vector<Source> sources{{htx::kCrossOpenOrdersPath, Value::map(), {}, "fetch open orders", true}};
  for (const QString& path : htx::triggerOpenOrderPaths())
    sources.push_back(
        {path, Value::map(), {.algo = true}, "fetch trigger orders", path == htx::kCrossTriggerOpenOrdersPath});
  for (const QString& path : htx::tpSlOpenOrderPaths())
    sources.push_back({path,
                       Value::object({{QStringLiteral("trade_type"), 0}}),
                       {.algo = true, .isTpSl = true},
                       "fetch tpsl orders",
                       path == htx::kCrossTpSlOpenOrdersPath});

  for (const Source& source : sources) {
    try {
      auto asking = fetchHtxOpenOrdersAnswer(apiKey, apiSecret, baseUrl, source.body, source.path, context);
      const std::optional<Value> answer = co_await std::move(asking);
      if (!alive) co_return {};
      if (!answer) {
        crossFailed = crossFailed || source.cross;
        continue;
      }
      if (source.mapping.isTpSl) {
        for (Value& row : htx::tpSlOpenOrderRows(*answer)) htx::mergeOrderById(rows, seen, std::move(row));
        continue;
      }
      const ValueList records =
          source.mapping.algo
              ? htx::extractList(*answer, {"orders", "trigger_orders", "triggerOrders", "list", "data", "rows"})
              : htx::extractList(*answer, {"orders", "list", "data", "rows"});
      for (const Value& record : records) htx::mergeOrderById(rows, seen, htx::mapFuturesOrder(record, source.mapping));
    } catch (...) {
      if (!alive) co_return {};
      logFailure(source.what);
      crossFailed = crossFailed || source.cross;
    }
  }
  if (crossFailed) throw Error(QStringLiteral("HTX open orders could not be read"));
  auto attaching = attachRelationTpSlToPrimaryOrders(apiKey, apiSecret, std::move(rows), 0, baseUrl);
  co_return co_await std::move(attaching);
}

QCoro::Task<ValueList> HtxService::attachRelationTpSlToPrimaryOrders(SecretText apiKey, SecretText apiSecret,
                                                                     ValueList rows, qsizetype start, QString baseUrl,
                                                                     bool forceRefresh, qint64 missCacheTtlMs) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  const QString trimmedKey = apiKey.reveal().trimmed();
  for (qsizetype i = start; i < qsizetype(rows.size()); ++i) {
    const Value& row = rows[size_t(i)];
    const auto isTrue = [&row](const char* key) {
      const Value& v = row.get(literalKey(key));
      return v.isBool() && v.toBool();
    };
    if (isTrue("isAlgo") || isTrue("isPlan")) continue;
    const QString orderId = value_readers::valueText(row.get(QStringLiteral("orderId"))).trimmed();
    if (orderId.isEmpty()) continue;
    if (htx::toDouble(row.get(QStringLiteral("takeProfitPrice"))) > 0 ||
        htx::toDouble(row.get(QStringLiteral("stopLossPrice"))) > 0)
      continue;
    const Value* flag = row.find(QStringLiteral("htxHasTpSl"));
    if (!htx::toBoolFlag(flag && !flag->isNull() ? *flag : row.get(QStringLiteral("is_tpsl")))) continue;
    const QString code = value_readers::valueText(row.get(QStringLiteral("symbol"))).trimmed().toUpper();
    if (code.isEmpty() || !htx::isUsdtContractCode(code)) continue;

    const QString cacheKey = trimmedKey + QLatin1Char('|') + orderId;
    RelationTpSlEntry entry;
    const auto cached = relationTpSlCache_.find(cacheKey);
    if (forceRefresh || cached == relationTpSlCache_.end() || kw::clock().nowMs() >= cached->second.expiresAtMs) {
      auto asking = fetchCrossRelationTpSlPrice(apiKey, apiSecret, baseUrl, code, orderId);
      const Value prices = co_await std::move(asking);
      if (!alive) co_return rows;
      entry.takeProfit = htx::toDouble(prices.get(QStringLiteral("takeProfitPrice")));
      entry.stopLoss = htx::toDouble(prices.get(QStringLiteral("stopLossPrice")));
      const bool found = entry.takeProfit > 0 || entry.stopLoss > 0;
      entry.expiresAtMs = kw::clock().nowMs() + (found ? kFoundTtlMs : missCacheTtlMs);
      relationTpSlCache_[cacheKey] = entry;
    } else {
      entry = cached->second;
    }
    Value& target = rows[size_t(i)];
    if (entry.takeProfit > 0) target.insert(QStringLiteral("takeProfitPrice"), Value(entry.takeProfit));
    if (entry.stopLoss > 0) target.insert(QStringLiteral("stopLossPrice"), Value(entry.stopLoss));
  }
  co_return rows;
}

QCoro::Task<Value> HtxService::fetchCrossRelationTpSlPrice(SecretText apiKey, SecretText apiSecret, QString baseUrl,
                                                           QString contractCode, QString orderId) {
  if (contractCode.isEmpty()) co_return Value::map();
  bool numeric = false;
  const qint64 id = orderId.toLongLong(&numeric);
  Value body = Value::object({{QStringLiteral("order_id"), numeric ? Value(id) : Value(orderId)},
                              {QStringLiteral("contract_code"), contractCode}});
  try {
    auto posting = signedRead(std::move(apiKey), std::move(apiSecret), std::move(baseUrl), std::move(body),
                              htx::kCrossRelationTpSlPath);
    co_return htx::readRelationTpSl(exchange_shared::mapAnswerBody(co_await std::move(posting)));
  } catch (...) {
    // A failed look-up finds nothing; the miss is cached.
  }
  co_return Value::map();
}

void HtxService::replaceHtxTpSlOpenOrders(const QString& accountKey, const ValueList& tpSlRows) {
  UserStreamOrderPort* orders = UserStreamOrderPort::installed();
  if (!orders) return;
  ValueList kept;
  for (const Value& row : orders->rowsOf(OrderRowList::futuresOpenOrders)) {
    if (value_readers::valueText(row.get(QStringLiteral("accountKey"))) != accountKey) continue;
    if (!htx::isHtxTpSlOpenOrderRow(row)) kept.push_back(row.shallowCopy());
  }
  for (const Value& row : tpSlRows) kept.push_back(row);
  orders->apply(ReplaceAccountRows{OrderRowList::futuresOpenOrders, accountKey, kept});
  orders->apply(SyncPositionsTpSl{accountKey});
}

}  // namespace kw
