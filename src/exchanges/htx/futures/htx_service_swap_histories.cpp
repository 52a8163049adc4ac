// HtxService: the swap order history of the last 30 days, and the closed
// positions of the last 48 hours rebuilt from their closing fills.
#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_swap_accounts.h"
#include "exchanges/htx/futures/htx_swap_histories.h"
#include "exchanges/htx/futures/htx_swap_open_orders.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/shared/key_check_answers.h"
#include "exchanges/shared/public_get.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/platform/user_stream_order_port.h"
#include "services/settings/config_service.h"
#include "services/settings/order_config_service.h"

namespace kw {

namespace {

using value_readers::valueText;

void logFailure(const char* what) {
  debugPrint(QStringLiteral("HTX ") + QLatin1String(what) + QStringLiteral(" error: ") +
             describeException(std::current_exception()));
}

std::vector<Value> chartSymbols() {
  ConfigService* config = tryFind<ConfigService>();
  return config ? config->futuresChartSymbols().items() : std::vector<Value>{};
}

double defaultLeverage() {
  try {
    if (OrderConfigService* settings = tryFind<OrderConfigService>()) {
      const qint64 lever = settings->lever().current();
      if (lever > 0) return double(lever);
    }
  } catch (...) {
  }
  return 0;
}

}  // namespace

static ValueList historyRecords(const Value& answer, HtxService::HistoryList list) {
  switch (list) {
    case HtxService::HistoryList::orders:
      return htx::extractList(answer, {"orders", "list", "data", "rows"});
    case HtxService::HistoryList::triggerOrders:
      return htx::extractList(answer, {"orders", "trigger_orders", "triggerOrders", "list", "data", "rows"});
    case HtxService::HistoryList::tpSlOrders:
      return htx::extractList(answer, {"orders", "tpsl_orders", "list", "data", "rows"});
    case HtxService::HistoryList::trades:
      return htx::extractList(answer, {"trades", "list", "data", "rows"});
  }
  return {};
}

QCoro::Task<ValueList> HtxService::fetchHtxHistoryList(SecretText apiKey, SecretText apiSecret, QString baseUrl,
                                                       Value body, HistoryList list, QString path,
                                                       CallContext context) {
  const bool fills = path.contains(u"matchresults");
  if (fills)
    debugPrint(QStringLiteral("[HTX][position-history][request] path=") + path + QStringLiteral(" body=") +
               json::writeText(body));
  auto posting =
      signedRead(std::move(apiKey), std::move(apiSecret), std::move(baseUrl), std::move(body), path, std::move(context));
  const HttpServiceResponse<Value> response = co_await std::move(posting);
  const Value answer = exchange_shared::mapAnswerBody(response);
  const bool ok = answer.isMap() && htx::isOkResponse(answer);
  ValueList records;
  if (ok) records = historyRecords(answer, list);
  if (fills) {
    QString line = QStringLiteral("[HTX][position-history][response] status=") + QString::number(response.statusCode) +
                   QStringLiteral(" code=") + valueText(exchange_shared::firstPresent(answer, {"code", "status"}));
    if (ok) {
      line += QStringLiteral(" rows=") + QString::number(records.size());
    } else if (answer.isMap()) {
      line += QStringLiteral(" message=") + valueText(exchange_shared::firstPresent(answer, {"message", "err_msg", "err-msg"}));
    }
    debugPrint(line);
  }
  co_return records;
}

QCoro::Task<QStringList> HtxService::resolveOpenOrderContractCodes(QString baseUrl) {
  ConfigService* config = tryFind<ConfigService>();
  htx::ContractCodes codes =
      htx::queryContractCodes(chartSymbols(), config ? config->symbolNavList().items() : std::vector<QString>{});
  if (UserStreamOrderPort* orders = UserStreamOrderPort::installed()) {
    htx::addLiveCacheCodes(codes, orders->rowsOf(OrderRowList::futuresPositions));
    htx::addLiveCacheCodes(codes, orders->rowsOf(OrderRowList::futuresOpenOrders));
  }
  if (!codes.empty()) co_return codes.codes();
  try {
    auto asking = exchange_shared::publicGet(baseUrl + htx::kContractInfoPath, {},
                                             QStringLiteral("HTX fetch contract codes fallback error"), {});
    const std::optional<HttpServiceResponse<Value>> response = co_await std::move(asking);
    if (!response) co_return QStringList{};
    const Value answer = exchange_shared::mapAnswerBody(*response);
    if (!answer.isMap() || !htx::isOkResponse(answer)) co_return QStringList{};
    co_return htx::contractCodesOfContractInfo(answer).codes();
  } catch (...) {
    logFailure("fetch contract codes fallback");
  }
  co_return QStringList{};
}

QCoro::Task<ValueList> HtxService::fetchFuturesOrderHistory(SecretText apiKey, SecretText, SecretText apiSecret,
                                                            CallContext context) {
  const QString baseUrl = htx::resolveFuturesBase(true);
  const LifetimeGuard alive = tradeLifetime_.guard();
  const qint64 end = kw::clock().nowMs();
  const qint64 start = end - htx::kOrderHistorySpanMs;
  auto resolving = resolveOpenOrderContractCodes(baseUrl);
  const QStringList codes = co_await std::move(resolving);
  if (!alive) co_return {};
  ValueList rows;
  QSet<QString> seen;
  // A request that got no answer fails the whole read, so the history keeps
  // the rows it holds; a refusal lists nothing.
  const auto add = [&](const ValueList& records, htx::FuturesOrderSource source, int tab) {
    for (const Value& record : records) {
      Value row = htx::mapFuturesOrder(record, source);
      row.insert(QStringLiteral("htxHistoryTypeTab"), tab);
      htx::mergeOrderById(rows, seen, std::move(row));
    }
  };
  for (const QString& code : codes) {
    const Value body = Value::object({{QStringLiteral("contract"), code},
                                      {QStringLiteral("trade_type"), 0},
                                      {QStringLiteral("type"), 1},
                                      {QStringLiteral("status"), 0},
                                      {QStringLiteral("start_time"), start},
                                      {QStringLiteral("end_time"), end}});
    try {
      auto asking = fetchHtxHistoryList(apiKey, apiSecret, baseUrl, body, HistoryList::orders,
                                        htx::kCrossHistoryOrdersPath, context);
      ValueList records = co_await std::move(asking);
      if (!alive) co_return {};
      if (records.empty()) {
        auto again = fetchHtxHistoryList(apiKey, apiSecret, baseUrl, body, HistoryList::orders,
                                         htx::kCrossHistoryOrdersPath, context);
        records = co_await std::move(again);
        if (!alive) co_return {};
      }
      add(records, {.fromHistory = true}, 0);
    } catch (...) {
      if (!alive) co_return {};
      logFailure("fetch history orders");
      throw Error(QStringLiteral("HTX swap order history could not be read"));
    }
  }
  for (const QString& path : htx::triggerHistoryPaths()) {
    for (const QString& code : codes) {
      try {
        auto asking = fetchHtxHistoryList(apiKey, apiSecret, baseUrl,
                                          Value::object({{QStringLiteral("contract_code"), code},
                                                         {QStringLiteral("trade_type"), 0},
                                                         {QStringLiteral("status"), 0},
                                                         {QStringLiteral("create_date"), 90},
                                                         {QStringLiteral("start_time"), start},
                                                         {QStringLiteral("end_time"), end}}),
                                          HistoryList::triggerOrders, path, context);
        const ValueList records = co_await std::move(asking);
        if (!alive) co_return {};
        add(records, {.algo = true, .fromHistory = true}, 2);
      } catch (...) {
        if (!alive) co_return {};
        logFailure("fetch trigger history");
        throw Error(QStringLiteral("HTX swap trigger history could not be read"));
      }
    }
  }
  for (const QString& path : htx::tpSlHistoryPaths()) {
    for (const QString& code : codes) {
      if (code.trimmed().toUpper() == u"-USDC") continue;
      try {
        auto asking = fetchHtxHistoryList(apiKey, apiSecret, baseUrl,
                                          Value::object({{QStringLiteral("contract_code"), code},
                                                         {QStringLiteral("status"), 0},
                                                         {QStringLiteral("create_date"), 90},
                                                         {QStringLiteral("start_time"), start},
                                                         {QStringLiteral("end_time"), end}}),
                                          HistoryList::tpSlOrders, path, context);
        const ValueList records = co_await std::move(asking);
        if (!alive) co_return {};
        add(records, {.algo = true, .fromHistory = true, .isTpSl = true}, 1);
      } catch (...) {
        if (!alive) co_return {};
        logFailure("fetch tpsl history");
        throw Error(QStringLiteral("HTX swap TP/SL history could not be read"));
      }
    }
  }
  co_return rows;
}

QCoro::Task<htx::LeverageMap> HtxService::pullCrossAccountLeverage(SecretText apiKey, SecretText apiSecret,
                                                                   QString baseUrl, Value body) {
  auto posting = signedRead(std::move(apiKey), std::move(apiSecret), std::move(baseUrl), std::move(body),
                            htx::kCrossAccountInfoPath);
  const Value answer = exchange_shared::mapAnswerBody(co_await std::move(posting));
  htx::LeverageMap map;
  if (!answer.isMap() || !htx::isOkResponse(answer)) co_return map;
  for (const Value& record : htx::extractList(answer, {"contract_detail", "contractDetail", "data", "list", "rows"}))
    htx::collectLeverage(record, map);
  co_return map;
}

QCoro::Task<htx::LeverageMap> HtxService::fetchCrossHistoryLeverageByContract(SecretText apiKey, SecretText apiSecret,
                                                                              QString baseUrl, QStringList codes) {
  try {
    auto pulling = pullCrossAccountLeverage(apiKey, apiSecret, baseUrl, Value::map());
    htx::LeverageMap map = co_await std::move(pulling);
    if (!map.empty()) co_return map;
    // Asked per contract when the account answer named none.
    QStringList asked;
    for (const QString& code : codes) {
      const QString upper = code.trimmed().toUpper();
      if (upper.isEmpty() || asked.contains(upper)) continue;
      asked << upper;
      auto one = pullCrossAccountLeverage(apiKey, apiSecret, baseUrl,
                                          Value::object({{QStringLiteral("contract_code"), upper}}));
      for (const auto& [key, value] : co_await std::move(one)) map[key] = value;
    }
    co_return map;
  } catch (...) {
  }
  co_return htx::LeverageMap{};
}

QCoro::Task<ValueList> HtxService::fetchFuturesPositionHistory(SecretText apiKey, SecretText, SecretText apiSecret,
                                                               CallContext context) {
  const QString baseUrl = htx::resolveFuturesBase(true);
  const LifetimeGuard alive = tradeLifetime_.guard();
  const qint64 now = kw::clock().nowMs();
  const qint64 windowStart = now - (htx::kFillHistorySpanMs - 1);
  const double leverageDefault = defaultLeverage();
  const QStringList codes = htx::chartContractCodes(chartSymbols()).codes();
  ValueList rows;
  if (codes.isEmpty()) co_return rows;
  auto leveraging = fetchCrossHistoryLeverageByContract(apiKey, apiSecret, baseUrl, codes);
  const htx::LeverageMap leverage = co_await std::move(leveraging);
  if (!alive) co_return {};
  for (const QString& code : codes) {
    if (qsizetype(rows.size()) >= htx::kPositionHistoryCap) co_return rows;
    try {
      auto asking = fetchHtxHistoryList(apiKey, apiSecret, baseUrl,
                                        Value::object({{QStringLiteral("contract"), code},
                                                       {QStringLiteral("trade_type"), 0},
                                                       {QStringLiteral("start_time"), windowStart},
                                                       {QStringLiteral("end_time"), now},
                                                       {QStringLiteral("direct"), QStringLiteral("prev")}}),
                                        HistoryList::trades, htx::kCrossMatchResultsPath, context);
      const ValueList fills = co_await std::move(asking);
      if (!alive) co_return {};
      for (const Value& fill : fills) {
        if (htx::matchResultOffset(fill) != u"CLOSE") continue;
        const QString fillCode = valueText(exchange_shared::firstPresent(fill, {"contract_code", "contract", "symbol"})).trimmed();
        rows.push_back(htx::mapFuturesMatchResult(fill, leverage, leverageDefault, resolveCachedContractSize(fillCode)));
        if (qsizetype(rows.size()) >= htx::kPositionHistoryCap) co_return rows;
      }
    } catch (...) {
      if (!alive) co_return {};
      logFailure("fetch match results");
      throw Error(QStringLiteral("HTX swap position history could not be read"));
    }
  }
  co_return rows;
}

}  // namespace kw
