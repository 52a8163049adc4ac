// HtxService: USDT-margined cross swap positions over REST, and the TP/SL
// open-order polling of accounts that hold a position.
#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_swap_accounts.h"
#include "exchanges/htx/futures/htx_swap_open_orders.h"
#include "exchanges/htx/futures/htx_swap_positions.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/shared/key_check_answers.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/platform/user_stream_order_port.h"

namespace kw {

namespace {

QString accountKeyOf(const Value& row) { return value_readers::valueText(row.get(QStringLiteral("accountKey"))).trimmed(); }

ValueList decorated(const UserStreamOrderPort& orders, const ValueList& rows, const QString& accountKey) {
  return orders.decorateRows(rows, accountKey, QStringLiteral("HTX"));
}

}  // namespace

QCoro::Task<ValueList> HtxService::fetchFuturesPositions(SecretText apiKey, SecretText, SecretText apiSecret,
                                                         CallContext context) {
  const QString baseUrl = htx::resolveFuturesBase(true);
  const LifetimeGuard alive = tradeLifetime_.guard();
  ValueList rows;
  try {
    auto asking = fetchHtxOpenOrdersAnswer(apiKey, apiSecret, baseUrl, Value::map(), htx::kPositionInfoPath, context);
    const std::optional<Value> answer = co_await std::move(asking);
    if (!alive) co_return {};
    if (!answer) throw Error(QStringLiteral("HTX positions answer refused"));
    for (const Value& record : htx::extractList(*answer, {"positions", "list", "data", "rows"})) {
      const QString code = value_readers::valueText(record.get(QStringLiteral("contract_code"))).trimmed().toUpper();
      const double size = resolveCachedContractSize(code);
      Value row = htx::mapFuturesPosition(record, true, size > 0 ? std::optional<double>(size) : std::nullopt);
      if (htx::toDouble(row.get(QStringLiteral("qty"))) != 0) rows.push_back(std::move(row));
    }
  } catch (...) {
    if (!alive) co_return {};
    debugPrint(QStringLiteral("HTX fetch positions error: ") + describeException(std::current_exception()));
    // An unread answer says nothing of the account's positions: the lists
    // keep their rows and the polling stays as it is.
    throw Error(QStringLiteral("HTX positions could not be read"));
  }
  if (const std::optional<Value> account =
          htx::findAccountByApiCredential(apiKey.reveal().trimmed(), apiSecret.reveal().trimmed())) {
    // The first tick reads these rows: the order service stores them only
    // once this read has returned.
    syncTpSlPollingByHasPosition(htx::resolveAccountKey(*account), !rows.empty(), rows);
  }
  co_return rows;
}

void HtxService::syncTpSlPollingByPositions(const QString& accountKey, const ValueList& positions) {
  syncTpSlPollingByHasPosition(accountKey, htx::holdsPosition(positions));
}

void HtxService::syncTpSlPollingByHasPosition(const QString& accountKey, bool hasPosition,
                                              std::optional<ValueList> positionsRead) {
  const QString key = accountKey.trimmed();
  if (key.isEmpty()) return;
  if (hasPosition) {
    ensureTpSlPollTask(key, std::move(positionsRead));
    return;
  }
  replaceHtxTpSlOpenOrders(key, {});
  stopTpSlPollTask(key);
}

void HtxService::ensureTpSlPollTask(const QString& accountKey, std::optional<ValueList> positionsRead) {
  if (tpSlPollTimers_.count(accountKey)) return;
  tpSlPollTimers_[accountKey] =
      scheduler().periodic(htx::kTpSlPollPeriodMs, [this, accountKey, alive = tradeLifetime_.guard()] {
        if (alive) spawn(runTpSlPollTick(accountKey));
      });
  spawn(runTpSlPollTick(accountKey, std::move(positionsRead)));
}

void HtxService::stopTpSlPollTask(const QString& accountKey) {
  ++tpSlPollStops_[accountKey];
  if (auto timer = tpSlPollTimers_.find(accountKey); timer != tpSlPollTimers_.end()) {
    timer->second.cancel();
    tpSlPollTimers_.erase(timer);
  }
  tpSlPollInFlight_.erase(accountKey);
}

void HtxService::stopAllTpSlPolling() {
  for (auto& [key, timer] : tpSlPollTimers_) {
    timer.cancel();
    ++tpSlPollStops_[key];
  }
  tpSlPollTimers_.clear();
  tpSlPollInFlight_.clear();
}

QCoro::Task<void> HtxService::runTpSlPollTick(QString accountKey, std::optional<ValueList> positionsRead) {
  accountKey = accountKey.trimmed();
  UserStreamOrderPort* orders = UserStreamOrderPort::installed();
  if (accountKey.isEmpty() || !orders || tpSlPollInFlight_.count(accountKey)) co_return;
  tpSlPollInFlight_.insert(accountKey);
  const LifetimeGuard alive = tradeLifetime_.guard();
  const quint64 stops = tpSlPollStops_[accountKey];
  const auto stillPolled = [this, accountKey, stops] { return tpSlPollStops_[accountKey] == stops; };
  try {
    const std::optional<OrderAccount> account = htx::resolveOrderAccountByKey(accountKey);
    if (!account) {
      stopTpSlPollTask(accountKey);
      co_return;
    }
    std::optional<QString> probeSymbol;
    bool held = false;
    ValueList positions;
    if (positionsRead) {
      positions = std::move(*positionsRead);
    } else {
      for (const Value& row : orders->rowsOf(OrderRowList::futuresPositions))
        if (accountKeyOf(row) == accountKey) positions.push_back(row);
    }
    for (const Value& row : positions) {
      if (!(htx::toDouble(row.get(QStringLiteral("qty"))) > 0)) continue;
      held = true;
      const QString symbol = value_readers::valueText(row.get(QStringLiteral("symbol"))).trimmed().toUpper();
      if (!probeSymbol && (symbol.contains(u"USDT") || symbol.contains(u"USDC"))) probeSymbol = symbol;
    }
    if (!held) {
      tpSlPollInFlight_.erase(accountKey);
      syncTpSlPollingByHasPosition(accountKey, false);
      co_return;
    }
    if (probeSymbol) {
      auto pulling = pullAndApplyCrossTpSlOpenOrdersNow(
          *account, accountKey, {.symbol = *probeSymbol, .mode = QStringLiteral("USDT-M")}, stillPolled);
      co_await std::move(pulling);
      if (!alive) co_return;
      if (!stillPolled()) co_return;
    }
    auto reading = fetchCrossTpSlOrders(*account);
    const std::optional<ValueList> rows = co_await std::move(reading);
    if (!alive) co_return;
    // Stopped meanwhile (no position left): its rows are gone for good.
    if (!stillPolled()) co_return;
    if (rows) replaceHtxTpSlOpenOrders(accountKey, decorated(*orders, *rows, accountKey));
  } catch (...) {
    // The next tick tries again.
  }
  if (alive) tpSlPollInFlight_.erase(accountKey);
}

QCoro::Task<std::optional<Value>> HtxService::fetchCrossTpSlOpenOrdersAnswer(const OrderAccount& account) {
  return fetchHtxOpenOrdersAnswer(account.apiKey, account.apiSecret, htx::resolveFuturesBase(true),
                                  Value::object({{QStringLiteral("trade_type"), 0}}), htx::kCrossTpSlOpenOrdersPath);
}

QCoro::Task<std::optional<ValueList>> HtxService::fetchCrossTpSlOrders(OrderAccount account) {
  try {
    auto asking = fetchCrossTpSlOpenOrdersAnswer(account);
    const std::optional<Value> answer = co_await std::move(asking);
    ValueList rows;
    // Any answer but an okay one lists no TP/SL order; only a failed
    // request says nothing.
    if (!answer) co_return rows;
    QSet<QString> seen;
    for (Value& row : htx::tpSlOpenOrderRows(*answer)) htx::mergeOrderById(rows, seen, std::move(row));
    co_return rows;
  } catch (...) {
  }
  co_return std::nullopt;
}

QCoro::Task<void> HtxService::pullAndApplyCrossTpSlOpenOrdersNow(OrderAccount account, QString accountKey,
                                                                 htx::TpSlPullScope scope,
                                                                 std::function<bool()> stillWanted) {
  UserStreamOrderPort* orders = UserStreamOrderPort::installed();
  if (!orders || account.apiKey.reveal().trimmed().isEmpty() || account.apiSecret.reveal().trimmed().isEmpty() ||
      !htx::isUsdtContract(scope.symbol, scope.mode))
    co_return;
  const LifetimeGuard alive = tradeLifetime_.guard();
  try {
    auto asking = fetchCrossTpSlOpenOrdersAnswer(account);
    const std::optional<Value> answer = co_await std::move(asking);
    if (!alive || !answer) co_return;
    if (stillWanted && !stillWanted()) co_return;
    const ValueList rows = decorated(*orders, htx::tpSlOpenOrderRows(*answer), accountKey);
    if (scope.scoped) {
      const QString symbolKey = htx::normalizeSymbolKey(scope.symbol);
      const QString side = scope.side.trimmed().toLower();
      const auto inScope = [&](const Value& row) {
        if (!symbolKey.isEmpty() &&
            htx::normalizeSymbolKey(value_readers::valueText(row.get(QStringLiteral("symbol")))) != symbolKey)
          return false;
        return side.isEmpty() || htx::tpSlRowSide(row) == side;
      };
      ValueList next;
      for (const Value& row : orders->rowsOf(OrderRowList::futuresOpenOrders)) {
        if (value_readers::valueText(row.get(QStringLiteral("accountKey"))) != accountKey) continue;
        if (htx::isHtxTpSlOpenOrderRow(row) && inScope(row)) continue;
        next.push_back(row.shallowCopy());
      }
      for (const Value& row : rows)
        if (inScope(row)) next.push_back(row);
      orders->apply(ReplaceAccountRows{OrderRowList::futuresOpenOrders, accountKey, next});
    } else {
      for (const Value& row : rows) orders->apply(UpsertOrderRow{OrderRowList::futuresOpenOrders, accountKey, row});
    }
    orders->apply(SyncPositionsTpSl{accountKey});
  } catch (...) {
  }
}

}  // namespace kw
