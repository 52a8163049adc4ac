// OkxService: the pushed private-channel messages of an account's user and
// business sockets, written into the order service's lists.
#include "exchanges/okx/user_streams/okx_user_events.h"

#include "common/models/order_rows.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/futures/okx_swap_orders.h"
#include "exchanges/okx/futures/okx_swap_rows.h"
#include "exchanges/okx/okx_service.h"
#include "exchanges/okx/spot/okx_spot_rows.h"
#include "exchanges/shared/ws_payload_decoding.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "services/platform/user_stream_order_port.h"

namespace kw {

namespace okx {

namespace {

const QString kPlatform = QStringLiteral("OKX");

QString textOf(const Value& raw, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value* found = raw.find(QString::fromLatin1(key));
    if (found && !found->isNull()) return value_readers::valueText(*found);
  }
  return {};
}

double numberOf(const Value& raw, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value* found = raw.find(QString::fromLatin1(key));
    if (found && !found->isNull()) return toDouble(*found);
  }
  return 0;
}

bool hasAny(const Value& raw, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value* found = raw.find(QString::fromLatin1(key));
    if (found && !found->isNull()) return true;
  }
  return false;
}

Value decorate(const UserStreamOrderPort& orders, const Value& row, const QString& accountKey) {
  return orders.decorateRows({row}, accountKey, kPlatform).front();
}

// An open order stays in the open list; a finished one moves to history.
void writeOrder(UserStreamOrderPort& orders, OrderRowList open, OrderRowList history, const QString& accountKey,
                const Value& row, bool active) {
  if (active) {
    orders.apply(UpsertOrderRow{open, accountKey, row});
    return;
  }
  orders.apply(RemoveOrderRow{open, accountKey, row});
  orders.apply(UpsertOrderRow{history, accountKey, row});
}

void handleSwapOrders(UserStreamOrderPort& orders, const QString& accountKey, const ValueList& data, bool algo) {
  for (const Value& entry : data) {
    if (!entry.isMap()) continue;
    const Value row = decorate(orders, mapFuturesOrder(entry, algo, algo), accountKey);
    // A triggered algo order ("effective") has placed its order: finished.
    writeOrder(orders, OrderRowList::futuresOpenOrders, OrderRowList::futuresHistoryOrders, accountKey, row,
               !isFinishedHistoryStatus(row.get(QStringLiteral("status"))));
  }
  orders.apply(SyncPositionsTpSl{accountKey, true});
}

void handleSpotEvent(UserStreamOrderPort& orders, const QString& accountKey, const QString& channel,
                     const ValueList& data) {
  if (data.empty() || (channel != u"orders" && channel != u"orders-algo")) return;
  const bool algo = channel == u"orders-algo";
  for (const Value& entry : data) {
    if (!entry.isMap()) continue;
    const Value row = decorate(orders, mapSpotOrderFromWs(entry, algo), accountKey);
    writeOrder(orders, OrderRowList::spotOpenOrders, OrderRowList::spotHistoryOrders, accountKey, row,
               isActiveSpotOrderStatus(row.get(QStringLiteral("status"))));
    if (toDouble(entry.get(QStringLiteral("fillSz"))) > 0 && toDouble(entry.get(QStringLiteral("fillPx"))) > 0)
      orders.apply(UpsertTradeRow{accountKey, decorate(orders, mapSpotTradeFromWs(entry, algo), accountKey)});
  }
}

// What a push lacks (no mark price, no PnL: "balance_and_position" carries
// neither) is the held row's, its PnL carried to the new size and average
// at the held price where the contract size is known.
void keepHeldPrices(Value& row, const Value& update, const Value& held) {
  const bool lacksMark = !hasAny(update, {"markPx", "markPrice"});
  const bool lacksPnl = !hasAny(update, {"upl", "unrealizedPnl"});
  if (!lacksMark && !lacksPnl) return;
  const double price = toDouble((lacksMark ? held : row).get(QStringLiteral("currentPrice")));
  if (lacksMark) row.insert(QStringLiteral("currentPrice"), price);
  if (!lacksPnl) return;
  for (const char* key : {"unrealizedPnl", "pnlRatio", "marginBalance", "marginRatio"})
    if (held.contains(QString::fromLatin1(key))) row.insert(QString::fromLatin1(key), held.value(QString::fromLatin1(key)));
  if (price > 0) OrderRows::applyPriceToPosition(row, price);
}

Value* findMerged(std::vector<std::pair<QString, Value>>& merged, const QString& key) {
  for (auto& [held, row] : merged)
    if (held == key) return &row;
  return nullptr;
}

}  // namespace

std::optional<ValueList> extractBalanceAndPositionPosData(const ValueList& data) {
  std::optional<ValueList> out;
  for (const Value& entry : data) {
    if (!entry.isMap() || !entry.contains(QStringLiteral("posData"))) continue;
    if (!out) out.emplace();
    const Value& positions = entry.get(QStringLiteral("posData"));
    if (!positions.isList()) continue;
    for (const Value& position : positions.asList())
      if (position.isMap()) out->push_back(position.shallowCopy());
  }
  return out;
}

void removeClosedPosition(std::vector<std::pair<QString, Value>>& merged, const QString& key,
                          const QString& positionSide, const QString& side, const QString& symbol) {
  const QString upperSymbol = symbol.toUpper();
  const QString upperPosition = positionSide.toUpper();
  const QString upperSide = side.toUpper();
  const QString upperKey = key.toUpper();
  std::erase_if(merged, [&](const std::pair<QString, Value>& entry) {
    const QString entryKey = entry.first.toUpper();
    if (entryKey != upperSymbol && !entryKey.startsWith(upperSymbol + QStringLiteral("::"))) return false;
    if (upperPosition.isEmpty() && upperSide.isEmpty()) return true;
    if (!upperPosition.isEmpty() && OrderRows::upperText(entry.second.get(QStringLiteral("positionSide"))) == upperPosition)
      return true;
    if (!upperSide.isEmpty() && OrderRows::upperText(entry.second.get(QStringLiteral("side"))) == upperSide) return true;
    return entryKey == upperKey;
  });
}

void applyFuturesPositionsUpdate(UserStreamOrderPort& orders, const QString& accountKey, const ValueList& updates) {
  std::vector<std::pair<QString, Value>> held;
  for (const Value& row : orders.rowsOf(OrderRowList::futuresPositions)) {
    if (!OrderRows::isOfAccount(row, accountKey)) continue;
    const QString key = resolvePositionKey(OrderRows::text(row.get(QStringLiteral("positionSide"))),
                                           OrderRows::text(row.get(QStringLiteral("side"))),
                                           OrderRows::text(row.get(QStringLiteral("symbol"))));
    if (key.isEmpty()) continue;
    if (Value* same = findMerged(held, key)) {
      *same = row.shallowCopy();
    } else {
      held.emplace_back(key, row.shallowCopy());
    }
  }
  std::vector<std::pair<QString, Value>> merged = held;
  for (const Value& update : updates) {
    const QString symbol = textOf(update, {"instId", "symbol"});
    const QString posSide = textOf(update, {"posSide"});
    const double pos = numberOf(update, {"pos", "size", "qty"});
    const QString side = resolveSideFromPos(posSide, textOf(update, {"side"}), pos);
    const QString positionSide = resolvePositionSide(posSide, side);
    const QString key = resolvePositionKey(positionSide, side, symbol);
    const Value* before = findMerged(held, key);
    const std::optional<double> contractValue =
        before && before->contains(QStringLiteral("contractValue")) ? std::nullopt
                                                                    : std::optional<double>(swapContractValue(symbol));
    Value row = mapFuturesPosition(update, before, contractValue);
    if (before) keepHeldPrices(row, update, *before);
    if (toDouble(row.get(QStringLiteral("qty"))) != 0) {
      if (Value* same = findMerged(merged, key)) {
        *same = std::move(row);
      } else {
        merged.emplace_back(key, std::move(row));
      }
    } else {
      removeClosedPosition(merged, key, positionSide, side, symbol);
    }
  }
  ValueList rows;
  rows.reserve(merged.size());
  for (const auto& [key, row] : merged) rows.push_back(decorate(orders, row, accountKey));
  orders.apply(ReplaceAccountRows{OrderRowList::futuresPositions, accountKey, rows});
  orders.apply(SyncPositionsTpSl{accountKey, true});
}

void handleUserEvent(UserStreamOrderPort& orders, const QString& accountKey, const Value& message, bool futures) {
  if (!message.isMap()) return;
  const Value& arg = message.get(QStringLiteral("arg"));
  const QString channel = arg.isMap() ? value_readers::valueText(arg.get(QStringLiteral("channel"))) : QString();
  if (channel.isEmpty()) return;
  const bool hasData = message.contains(QStringLiteral("data"));
  const Value& dataValue = message.get(QStringLiteral("data"));
  const ValueList data = dataValue.isList() ? ValueList(dataValue.asList()) : ValueList();
  // Every entry of a stream's channel is of that stream's market.
  if (!futures) {
    handleSpotEvent(orders, accountKey, channel, data);
    return;
  }
  if (channel == u"balance_and_position") {
    if (const std::optional<ValueList> positions = extractBalanceAndPositionPosData(data); positions && !positions->empty())
      applyFuturesPositionsUpdate(orders, accountKey, *positions);
    return;
  }
  if (channel == u"positions" && hasData && data.empty()) {
    // An empty snapshot: the account holds no position.
    orders.apply(ReplaceAccountRows{OrderRowList::futuresPositions, accountKey, {}});
    orders.apply(SyncPositionsTpSl{accountKey, true});
    return;
  }
  if (data.empty()) return;
  if (channel == u"orders" || channel == u"orders-algo") {
    handleSwapOrders(orders, accountKey, data, channel == u"orders-algo");
  } else if (channel == u"positions") {
    ValueList positions;
    for (const Value& entry : data)
      if (entry.isMap()) positions.push_back(entry.shallowCopy());
    applyFuturesPositionsUpdate(orders, accountKey, positions);
  }
}

}  // namespace okx

void OkxService::handleUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures) {
  UserStreamOrderPort* orders = UserStreamOrderPort::installed();
  if (!orders) return;
  const exchange_shared::WsPayload payload = exchange_shared::decodeWsPayload(frame);
  const Value* message = std::get_if<Value>(&payload);
  if (!message) return;
  okx::handleUserEvent(*orders, accountKey, *message, isFutures);
}

}  // namespace kw
