#include "trading/trade_lines/trading_snapshot.h"

#include "common/utils/account_key_utils.h"
#include "common/utils/general_utils.h"
#include "common/values/app_constants.h"
#include "foundation/service_registry.h"
#include "services/accounts/api_account_service.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/platform/rows/trade_line_rule_support.h"

#include <QSet>

#include <initializer_list>

namespace kw {

namespace {

QString aliasText(const Value& row, std::initializer_list<const char*> keys) { return OrderRows::firstText(row, keys); }

QString marketTypeName(OrderMarketType type) {
  return type == OrderMarketType::futures ? QStringLiteral("futures") : QStringLiteral("spot");
}

template <typename Record>
std::vector<Record> filterByAccount(const std::vector<Record>& records, const std::optional<QString>& accountKey) {
  const QString key = accountKey.value_or(QString()).trimmed();
  if (key.isEmpty()) return records;
  std::vector<Record> kept;
  for (const Record& record : records) {
    if (record.accountKey() == key) kept.push_back(record);
  }
  return kept;
}

// The order service's rows of one list; none before the service is there
// (a chart made without it shows no lines).
const std::vector<Value>& rowsOf(ObservableList<Value> OrderService::*list) {
  static const std::vector<Value> none;
  OrderService* orders = tryFind<OrderService>();
  return orders ? (orders->*list).items() : none;
}

std::vector<UnifiedOrder> ordersOf(ObservableList<Value> OrderService::*list, OrderMarketType type) {
  const std::vector<Value>& rows = rowsOf(list);
  std::vector<UnifiedOrder> records;
  records.reserve(rows.size());
  for (const Value& row : rows) records.push_back(UnifiedOrder::fromRaw(row, type));
  return records;
}

}  // namespace

Value UnifiedTradeRecord::freezeRaw(const Value& row) { return row.isMap() ? row.shallowCopy() : Value::map(); }

QString UnifiedTradeRecord::accountKey() const { return aliasText(raw_, {"accountKey"}); }

QString UnifiedTradeRecord::symbol() const {
  return GeneralUtils::normalizeSymbolPair(Value(aliasText(raw_, {"rawSymbol", "symbol"})));
}

QString UnifiedTradeRecord::platform() const { return aliasText(raw_, {"platform"}).toUpper(); }
QString UnifiedTradeRecord::groupKey() const { return aliasText(raw_, {"groupKey"}); }
QString UnifiedTradeRecord::positionSide() const { return aliasText(raw_, {"positionSide"}).toUpper(); }

QString UnifiedTradeRecord::debugDescribeIdentity() const {
  return QStringLiteral("platform=") + platform() + QStringLiteral(" accountKey=") + accountKey() +
         QStringLiteral(" symbol=") + symbol();
}

UnifiedOrder UnifiedOrder::fromRaw(const Value& row, OrderMarketType marketType) {
  return UnifiedOrder(freezeRaw(row), marketType);
}

QString UnifiedOrder::orderId() const { return aliasText(raw(), {"orderId", "ordId"}); }
QString UnifiedOrder::clientOrderId() const { return aliasText(raw(), {"clientOrderId", "clOrdId"}); }

QString UnifiedOrder::debugDescribeIdentity() const {
  return UnifiedTradeRecord::debugDescribeIdentity() + QStringLiteral(" marketType=") + marketTypeName(marketType_) +
         QStringLiteral(" orderId=") + orderId() + QStringLiteral(" clientOrderId=") + clientOrderId() +
         QStringLiteral(" groupKey=") + groupKey();
}

UnifiedPosition UnifiedPosition::fromRaw(const Value& row) { return UnifiedPosition(freezeRaw(row)); }

QString UnifiedPosition::debugDescribeIdentity() const {
  return UnifiedTradeRecord::debugDescribeIdentity() + QStringLiteral(" marketType=futures positionSide=") +
         positionSide() + QStringLiteral(" groupKey=") + groupKey();
}

TradingSnapshot TradingSnapshotGateway::buildSnapshot(const std::optional<QString>& accountKey) const {
  return TradingSnapshot(filterByAccount(spotOpenOrders(), accountKey), filterByAccount(futuresOpenOrders(), accountKey),
                         filterByAccount(futuresPositions(), accountKey));
}

TradingSnapshot TradingSnapshotGateway::buildCurrentAccountSnapshot() const {
  const QString current = resolveCurrentAccountKey().value_or(QString()).trimmed();
  return current.isEmpty() ? TradingSnapshot::empty() : buildSnapshot(current);
}

QStringList TradingSnapshotGateway::collectTradeLineAccountKeys(const TradeLineQuery& query) const {
  const QString symbol = GeneralUtils::normalizeSymbolPair(Value(query.symbol));
  if (symbol.isEmpty()) return {};
  const QString mode = query.mode.value_or(QString()).trimmed().toUpper();
  QStringList keys;
  QSet<QString> seen;
  const auto keep = [&](const UnifiedTradeRecord& record, bool futures) {
    const Value& row = record.raw();
    if (!TradeLineRuleSupport::matchesSymbol(row, symbol)) return;
    if (futures && !TradeLineRuleSupport::matchesFuturesMode(row, mode)) return;
    const QString key = record.accountKey();
    if (key.isEmpty() || seen.contains(key)) return;
    seen.insert(key);
    keys.push_back(key);
  };
  if (query.isFutures()) {
    for (const UnifiedPosition& position : futuresPositions()) keep(position, true);
    for (const UnifiedOrder& order : futuresOpenOrders()) keep(order, true);
  } else {
    for (const UnifiedOrder& order : spotOpenOrders()) keep(order, false);
  }
  return keys;
}

std::optional<QString> TradingSnapshotGateway::resolveTradeLineAccountKey(const TradeLineQuery& query) const {
  const QString current = resolveCurrentAccountKey().value_or(QString()).trimmed();
  const QStringList holders = collectTradeLineAccountKeys(query);
  if (!current.isEmpty()) {
    // The current account's rows under another form of its key (a window
    // writes "Binance:id:1" where the lists say "id:1") are copies that no
    // refresh of the account replaces: the account's own rows decide.
    if (holders.size() == 1 && holders.front() != current &&
        !AccountKeyUtils::keysReferToSameAccount(holders.front(), current, {})) {
      return holders.front();
    }
    return current;
  }
  if (holders.size() == 1) return holders.front();
  return std::nullopt;
}

OrderServiceTradingSnapshotGateway& OrderServiceTradingSnapshotGateway::instance() {
  static OrderServiceTradingSnapshotGateway* gateway = new OrderServiceTradingSnapshotGateway();
  return *gateway;
}

std::vector<UnifiedOrder> OrderServiceTradingSnapshotGateway::spotOpenOrders() const {
  return ordersOf(&OrderService::spotOpenOrders, OrderMarketType::spot);
}

std::vector<UnifiedOrder> OrderServiceTradingSnapshotGateway::futuresOpenOrders() const {
  return ordersOf(&OrderService::futuresOpenOrders, OrderMarketType::futures);
}

std::vector<UnifiedPosition> OrderServiceTradingSnapshotGateway::futuresPositions() const {
  const std::vector<Value>& rows = rowsOf(&OrderService::futuresPositions);
  std::vector<UnifiedPosition> records;
  records.reserve(rows.size());
  for (const Value& row : rows) records.push_back(UnifiedPosition::fromRaw(row));
  return records;
}

std::optional<QString> OrderServiceTradingSnapshotGateway::resolveCurrentAccountKey() const {
  std::optional<Value> account;
  if (ApiAccountService* accounts = tryFind<ApiAccountService>()) account = accounts->currentLoggedInAccount();
  if (!account || !account->isMap()) {
    account.reset();
    for (const Value& candidate : AppConstants::apiAccount().items()) {
      if (candidate.isMap() && TradeLineRuleSupport::toInt(candidate.value(QStringLiteral("status"))) == 1) {
        account = candidate;
        break;
      }
    }
  }
  if (!account) return std::nullopt;
  const QString key = TradeLineRuleSupport::resolveAccountKey(*account);
  if (key.isEmpty()) return std::nullopt;
  return key;
}

}  // namespace kw
