// OrderService: take profits and stop losses waiting for a Binance futures
// conditional entry order to fill, shown on that order's row meanwhile and
// sent once that very order filled or triggered and the position grew.
#include "common/utils/general_utils.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "services/order/order_rows.h"
#include "services/order/order_service.h"
#include "services/order/order_trade_line_rows.h"
#include "services/system/audio_service.h"

#include <algorithm>
#include <initializer_list>

namespace kw {

namespace {

// Keeps the protective prices of conditional entry orders per account and turns them into orders
// of their own. Registration stores a record and decorates the entry's row; later order and algo
// updates arm the record, and algo updates also complete its ids or drop it. A position push that
// shows growth then picks one armed record, marks it submitted and spawns the submission, after
// which the record is removed. These steps share pendingBinanceTriggeredTpSlByAccount_, where an
// account whose list runs empty loses its entry. A record has to be armed before the position push
// arrives, or that push sends nothing for it.
constexpr qint64 kPendingRecordLifetimeMs = 86'400'000;

QString trimmedText(const Value& row, const char* key) {
  return OrderRows::text(row.value(literalKey(key))).trimmed();
}

// Records and incoming rows are compared in this one form, so a symbol from either side has to
// pass through here before it is tested for equality.
QString normalizedSymbol(const QString& symbol) { return GeneralUtils::normalizeSymbolPair(Value(symbol)).toUpper(); }

// The first present key's trimmed text: updates name one id by several keys.
QString firstPresentText(const Value& map, std::initializer_list<const char*> keys) {
  // Only a null value moves the search on. A key that is present but blank ends it with an empty
  // text, even if a later key holds an id.
  for (const char* key : keys) {
    const Value value = map.value(literalKey(key));
    if (!value.isNull()) return OrderRows::text(value).trimmed();
  }
  return {};
}

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

// The symbol has to agree first; then the exchange's ids, the row's group key and at last the
// client id are tried in turn. record.symbol is compared as it is stored, which works because
// registration has normalized it already.
bool OrderService::matchesPendingBinanceTriggeredTpSlMainOrder(const Value& row,
                                                               const PendingBinanceFuturesTriggeredTpSl& record) {
  const QString symbol = normalizedSymbol(OrderRows::text(row.value(QStringLiteral("symbol"))));
  if (symbol.isEmpty() || symbol != record.symbol) return false;
  const QString clientAlgoId = trimmedText(row, "clientAlgoId");
  const QString clientOrderId = trimmedText(row, "clientOrderId");
  if (record.matchesMainOrder(trimmedText(row, "algoId"), clientAlgoId, clientOrderId, trimmedText(row, "orderId"))) {
    return true;
  }
  const QString group = OrderRows::resolveOrderGroupKey(row);
  if (!group.isEmpty() && group == record.groupId) return true;
  // The entry's own client id names the group before the exchange's ids are
  // known.
  const QString clientId = clientAlgoId.isEmpty() ? clientOrderId : clientAlgoId;
  // With the groupId "g7", a row whose client id is "g7_main" belongs to the record. Without the
  // test for an empty group, a client id of just "_main" would match a record that has no group.
  return !record.groupId.isEmpty() && clientId == record.groupId + QStringLiteral("_main");
}

// Answers one row for each input row, in the same order, so registration can compare the two lists
// to see whether anything changed. The insertions go into shallow copies and leave the rows passed
// in as they are.
ValueList OrderService::decoratePendingBinanceTriggeredTpSlOpenOrders(const QString& accountKey,
                                                                      const ValueList& rows) const {
  const auto records = pendingBinanceTriggeredTpSlByAccount_.constFind(accountKey);
  const bool none = records == pendingBinanceTriggeredTpSlByAccount_.cend() || records->empty();
  ValueList out;
  out.reserve(rows.size());
  for (const Value& row : rows) {
    Value& copy = out.emplace_back(row.shallowCopy());
    if (none) continue;
    if (OrderRows::upperText(row.value(QStringLiteral("platform"))) != QLatin1String("BINANCE")) continue;
    // The legs themselves, once placed, show their own prices.
    if (OrderTradeLineRows::isBinanceTpProtectiveOrder(row) || OrderTradeLineRows::isBinanceSlProtectiveOrder(row)) {
      continue;
    }
    const auto record = std::find_if(records->begin(), records->end(), [&](const PendingBinanceFuturesTriggeredTpSl& r) {
      return matchesPendingBinanceTriggeredTpSlMainOrder(row, r);
    });
    if (record == records->end()) continue;
    if (OrderRows::resolveOrderGroupKey(row).isEmpty()) copy.insert(QStringLiteral("groupKey"), record->groupId);
    // A price the exchange already reports is never replaced.
    if (!(OrderRows::toDouble(row.value(QStringLiteral("takeProfitPrice"))) > 0) && record->takeProfitPrice > 0) {
      // The check reads takeProfitPrice alone, but the price is written under all three names, so
      // that the aliases agree with it.
      for (const char* key : {"takeProfitPrice", "tp", "tpTriggerPx"}) {
        copy.insert(QString::fromLatin1(key), record->takeProfitPrice);
      }
    }
    if (!(OrderRows::toDouble(row.value(QStringLiteral("stopLossPrice"))) > 0) && record->stopLossPrice > 0) {
      for (const char* key : {"stopLossPrice", "sl", "slTriggerPx"}) {
        copy.insert(QString::fromLatin1(key), record->stopLossPrice);
      }
    }
    // Set on a matched row even when both prices were there already: the flag says that a record
    // waits for this order, not that a price was filled in.
    copy.insert(QStringLiteral("pendingAttachTpSl"), true);
  }
  return out;
}

// Registration and the three push handlers call this before they work on the list. It may erase
// the account's whole entry, so an iterator or reference taken earlier is no longer valid, and the
// callers look the account up afterwards.
void OrderService::cleanupExpiredPendingBinanceFuturesTriggeredTpSl(const QString& accountKey) {
  const auto records = pendingBinanceTriggeredTpSlByAccount_.find(accountKey);
  if (records == pendingBinanceTriggeredTpSlByAccount_.end()) return;
  const qint64 now = clock().nowMs();
  // The limit of 86'400'000 ms is 24 hours. A record created at 1'000 is still kept at 86'401'000,
  // where its age equals the limit, and goes one millisecond later.
  std::erase_if(*records, [&](const PendingBinanceFuturesTriggeredTpSl& r) {
    return now - r.createdAtMs > kPendingRecordLifetimeMs;
  });
  if (records->empty()) pendingBinanceTriggeredTpSlByAccount_.erase(records);
}

// A record without an account key, without a symbol or without any positive price is left out
// silently. The record is taken by value, so the changes made below do not reach the caller's own
// object.
void OrderService::registerPendingBinanceFuturesTriggeredTpSl(PendingBinanceFuturesTriggeredTpSl record,
                                                              bool refreshOpenOrdersWhenUnpatched) {
  record.symbol = normalizedSymbol(record.symbol.trimmed());
  if (record.accountKey.isEmpty() || record.symbol.isEmpty()) return;
  // Written as !(x > 0) so that NaN counts as missing too; a test for x <= 0 would let it through.
  if (!(record.takeProfitPrice > 0) && !(record.stopLossPrice > 0)) return;
  // Ids in rows and updates are read trimmed, so the stored ones must be trimmed as well, or a
  // stray blank would defeat the equality tests.
  for (QString* id : {&record.groupId, &record.mainOrderId, &record.mainClientOrderId, &record.mainAlgoId,
                      &record.mainClientAlgoId, &record.actualOrderId}) {
    *id = id->trimmed();
  }
  if (record.triggerPriceType.trimmed().isEmpty()) record.triggerPriceType = QStringLiteral("latest");
  // The creation time starts the record's life and, next to the group id, later tells it from a
  // successor in the same group. It is set here together with the two state flags, so values left
  // over from an earlier use of the record do not count.
  record.createdAtMs = clock().nowMs();
  record.submitted = false;
  // Armed only by the entry order's own updates.
  record.mainFilled = false;

  const QString accountKey = record.accountKey;
  // The cleanup has to run before the reference below is taken, since it can erase the account's
  // entry; operator[] then makes a new one.
  cleanupExpiredPendingBinanceFuturesTriggeredTpSl(accountKey);
  std::vector<PendingBinanceFuturesTriggeredTpSl>& records = pendingBinanceTriggeredTpSlByAccount_[accountKey];
  // An earlier record of the same group, or with the same non-empty main client algo id, gives way
  // to the new one. Registering an entry again thus replaces its prices instead of leaving two
  // records that would each send legs.
  std::erase_if(records, [&](const PendingBinanceFuturesTriggeredTpSl& r) {
    return r.groupId == record.groupId || (!record.mainClientAlgoId.isEmpty() && r.mainClientAlgoId == record.mainClientAlgoId);
  });
  records.push_back(record);
  debugPrint(QStringLiteral("[Binance][trigger-tpsl][register] accountKey=") + accountKey + QStringLiteral(" symbol=") +
             record.symbol + QStringLiteral(" groupId=") + record.groupId + QStringLiteral(" side=") +
             (record.entrySide == OrderSide::buy ? QStringLiteral("BUY") : QStringLiteral("SELL")) +
             QStringLiteral(" mainClientOrderId=") + record.mainClientOrderId + QStringLiteral(" mainAlgoId=") +
             record.mainAlgoId + QStringLiteral(" mainClientAlgoId=") + record.mainClientAlgoId +
             QStringLiteral(" tp=") + num::formatDouble(record.takeProfitPrice) + QStringLiteral(" sl=") +
             num::formatDouble(record.stopLossPrice) + QStringLiteral(" triggerPriceType=") + record.triggerPriceType);

  // The entry order's row shows the legs at once; an unchanged list is not
  // written again.
  const ValueList current = currentAccountOrders(futuresOpenOrders, accountKey);
  const ValueList decorated = decoratePendingBinanceTriggeredTpSlOpenOrders(accountKey, current);
  if (decorated != current) {
    replaceByAccount(futuresOpenOrders, accountKey, decorated);
  } else if (refreshOpenOrdersWhenUnpatched) {
    // The entry order is not listed yet: fetch it, so it shows its legs.
    if (const std::optional<Value> account = findAccount(accountKey)) {
      // The fetch covers open orders and leaves out positions and history. It is spawned and not
      // awaited, so registration returns before the list has been refreshed.
      spawn(refreshOrdersForAccount(toOrderAccount(accountKey, *account), true,
                                    RefreshOptions{.skipPositions = true, .includeHistory = false}));
    }
  }
}

// Answers a copy: changing it does not touch the kept records, and an unknown account gives an
// empty list.
std::vector<PendingBinanceFuturesTriggeredTpSl> OrderService::pendingBinanceFuturesTriggeredTpSl(
    const QString& accountKey) const {
  return pendingBinanceTriggeredTpSlByAccount_.value(accountKey);
}

// This handler arms records and does nothing else to a match; completing the ids and dropping a
// dead entry is left to the algo handler.
void OrderService::wsHandleBinanceFuturesTriggeredTpSlOrderUpdate(const QString& accountKey, const Value& update) {
  if (!pendingBinanceTriggeredTpSlByAccount_.contains(accountKey) || !update.isMap()) return;
  cleanupExpiredPendingBinanceFuturesTriggeredTpSl(accountKey);
  const auto records = pendingBinanceTriggeredTpSlByAccount_.find(accountKey);
  if (records == pendingBinanceTriggeredTpSlByAccount_.end()) return;
  const QString orderId = firstPresentText(update, {"i", "orderId"});
  const QString clientOrderId = firstPresentText(update, {"c", "clientOrderId"});
  const QString status = firstPresentText(update, {"X", "status"}).toUpper();
  // A partial fill is enough, and so is a positive executed quantity under either key, whatever
  // the status says: z = 0.5 with the status CANCELED still counts, because that part of the
  // position has to be protected.
  const bool filled = status == QLatin1String("FILLED") || status == QLatin1String("PARTIALLY_FILLED") ||
                      OrderRows::toDouble(update.value(QStringLiteral("z"))) > 0 ||
                      OrderRows::toDouble(update.value(QStringLiteral("executedQty"))) > 0;
  if (!filled) return;
  for (PendingBinanceFuturesTriggeredTpSl& r : *records) {
    // An order update brings no algo ids, so those two arguments stay empty. The loop goes on
    // after a match and arms each record that fits.
    if (r.matchesMainOrder({}, {}, clientOrderId, orderId)) r.mainFilled = true;
  }
}

void OrderService::wsHandleBinanceFuturesTriggeredTpSlAlgoUpdate(const QString& accountKey, const Value& update) {
  if (!pendingBinanceTriggeredTpSlByAccount_.contains(accountKey) || !update.isMap()) return;
  cleanupExpiredPendingBinanceFuturesTriggeredTpSl(accountKey);
  const auto records = pendingBinanceTriggeredTpSlByAccount_.find(accountKey);
  if (records == pendingBinanceTriggeredTpSlByAccount_.end()) return;
  // The keys "i" and "c" stand in the lists for algo ids and for order ids. An update with just
  // "i" = 55 therefore gives 55 both as algoId and as orderId.
  const QString algoId = firstPresentText(update, {"aid", "algoId", "i"});
  const QString clientAlgoId = firstPresentText(update, {"caid", "clientAlgoId", "c", "clientOrderId"});
  const QString orderId = firstPresentText(update, {"orderId", "i"});
  const QString clientOrderId = firstPresentText(update, {"clientOrderId", "c"});
  const QString actualOrderId = firstPresentText(update, {"ai", "actualOrderId"});
  const QString status = firstPresentText(update, {"X", "status"}).toUpper();
  // An entry counts as dead only if no order came of it. Once an actual order id is there, a
  // status such as EXPIRED does not drop the record, since the order that was placed can still
  // fill.
  const bool died = actualOrderId.isEmpty() &&
                    (status == QLatin1String("CANCELED") || status == QLatin1String("EXPIRED") ||
                     status == QLatin1String("REJECTED") || status == QLatin1String("FAILED"));
  std::vector<PendingBinanceFuturesTriggeredTpSl>& list = *records;
  // The loop steps forward by hand where it keeps a record, because erase already answers the
  // iterator after the removed one. An increment in the loop head would skip a record after each
  // removal.
  for (auto r = list.begin(); r != list.end();) {
    if (!r->matchesMainOrder(algoId, clientAlgoId, clientOrderId, orderId)) {
      ++r;
      continue;
    }
    // An id the update leaves out keeps its known value, so the ids gather over several updates
    // and later ones can be matched by any of them.
    const auto fill = [](QString& field, const QString& value) {
      if (!value.isEmpty()) field = value;
    };
    fill(r->mainAlgoId, algoId);
    fill(r->mainClientAlgoId, clientAlgoId);
    fill(r->mainOrderId, orderId);
    fill(r->mainClientOrderId, clientOrderId);
    fill(r->actualOrderId, actualOrderId);
    // The conditional entry order placed its order: the legs may follow.
    if (!actualOrderId.isEmpty()) r->mainFilled = true;
    if (!died) {
      ++r;
      continue;
    }
    debugPrint(QStringLiteral("[Binance][trigger-tpsl][drop] accountKey=") + accountKey + QStringLiteral(" symbol=") +
               r->symbol + QStringLiteral(" groupId=") + r->groupId + QStringLiteral(" status=") + status +
               QStringLiteral(" mainAlgoId=") + r->mainAlgoId + QStringLiteral(" mainClientAlgoId=") + r->mainClientAlgoId);
    r = list.erase(r);
  }
  if (list.empty()) pendingBinanceTriggeredTpSlByAccount_.erase(records);
}

void OrderService::wsHandleBinanceFuturesTriggeredTpSlPositionDelta(const QString& accountKey, const Value& next,
                                                                    const std::optional<Value>& previous) {
  if (!pendingBinanceTriggeredTpSlByAccount_.contains(accountKey) || !next.isMap()) return;
  cleanupExpiredPendingBinanceFuturesTriggeredTpSl(accountKey);
  const auto records = pendingBinanceTriggeredTpSlByAccount_.find(accountKey);
  if (records == pendingBinanceTriggeredTpSlByAccount_.end()) return;
  const QString symbol = normalizedSymbol(OrderRows::text(next.value(QStringLiteral("symbol"))).trimmed());
  if (symbol.isEmpty()) return;
  QString side = OrderRows::upperText(next.value(QStringLiteral("positionSide")));
  // A row that names LONG or SHORT is taken at its word. With BOTH or a blank, side decides: BUY
  // reads as LONG and SELL as SHORT, and a row with neither ends the handler.
  if (side != QLatin1String("LONG") && side != QLatin1String("SHORT")) {
    const QString plain = OrderRows::upperText(next.value(QStringLiteral("side")));
    side = plain == QLatin1String("BUY") ? QStringLiteral("LONG") : plain == QLatin1String("SELL") ? QStringLiteral("SHORT") : QString();
  }
  if (side.isEmpty()) return;
  // The row shown for an opening order before the exchange confirmed it
  // holds no quantity of the exchange's: the push that confirms it is the
  // growth the legs wait for.
  const bool unconfirmed = previous && isTruthyOrderExtraFlag(previous->value(QStringLiteral("__optimisticPosition")));
  // Growth from 2 to 3 counts, a drop from 3 to 2 does not. If the earlier 2 came from an
  // optimistic row, before is 0, and the push that reports 2 counts as growth although the number
  // is the same.
  const double before = previous && !unconfirmed ? OrderRows::toDouble(previous->value(QStringLiteral("qty"))) : 0.0;
  const double after = OrderRows::toDouble(next.value(QStringLiteral("qty")));
  if (!(after > 0 && after > before)) return;
  const OrderSide entry = side == QLatin1String("LONG") ? OrderSide::buy : OrderSide::sell;
  // One push sends one record: the first in order of registration that is armed, not yet
  // submitted, and of this symbol and direction. A second waiting record needs another push that
  // shows growth.
  const auto record = std::find_if(records->begin(), records->end(), [&](const PendingBinanceFuturesTriggeredTpSl& r) {
    return !r.submitted && r.mainFilled && r.symbol == symbol && r.entrySide == entry;
  });
  if (record == records->end()) return;
  // Marked before the task is spawned, so a further push during the submission finds the record
  // taken and does not send its legs a second time.
  record->submitted = true;
  debugPrint(QStringLiteral("[Binance][trigger-tpsl][position-delta] accountKey=") + accountKey + QStringLiteral(" symbol=") +
             symbol + QStringLiteral(" side=") + side + QStringLiteral(" prevQty=") + num::formatDouble(before) +
             QStringLiteral(" nextQty=") + num::formatDouble(after) + QStringLiteral(" deltaQty=") +
             num::formatDouble(after - before) + QStringLiteral(" groupId=") + record->groupId +
             QStringLiteral(" mainAlgoId=") + record->mainAlgoId + QStringLiteral(" mainClientAlgoId=") +
             record->mainClientAlgoId);
  // The task gets its own copies of the row and the record, because the list may change while it
  // waits. The lambda has no captures and takes everything as parameters: captures would live in
  // the temporary lambda object, parameters live in the coroutine's frame.
  spawn([](OrderService& self, LifetimeGuard guard, Value position,
           PendingBinanceFuturesTriggeredTpSl pending) -> QCoro::Task<void> {
    QCoro::Task<void> submit = self.submitPendingBinanceFuturesTriggeredTpSl(std::move(position), pending);
    co_await std::move(submit);
    // The guard is tested before self is touched, since the service may be gone after the wait.
    // The account is then looked up anew, as its entry may have been erased or rebuilt in the
    // meantime.
    if (!guard) co_return;
    const auto entry = self.pendingBinanceTriggeredTpSlByAccount_.find(pending.accountKey);
    if (entry == self.pendingBinanceTriggeredTpSlByAccount_.end()) co_return;
    // Only this record goes; one registered meanwhile under the same group
    // is a new record.
    std::erase_if(*entry, [&](const PendingBinanceFuturesTriggeredTpSl& r) {
      return r.submitted && r.groupId == pending.groupId && r.createdAtMs == pending.createdAtMs;
    });
    if (entry->empty()) self.pendingBinanceTriggeredTpSlByAccount_.erase(entry);
  }(*this, lifetime_.guard(), next.shallowCopy(), *record));
}

QCoro::Task<void> OrderService::submitPendingBinanceFuturesTriggeredTpSl(Value position,
                                                                         PendingBinanceFuturesTriggeredTpSl record) {
  const LifetimeGuard guard = lifetime_.guard();
  const double qty = OrderRows::toDouble(position.value(QStringLiteral("qty")));
  // Without a quantity neither leg goes out. The task spawned by the position push still removes
  // the record afterwards, so for that record the skip is final.
  if (!(qty > 0)) {
    debugPrint(QStringLiteral("[Binance][trigger-tpsl][submit-skip] accountKey=") + record.accountKey +
               QStringLiteral(" symbol=") + record.symbol + QStringLiteral(" groupId=") + record.groupId +
               QStringLiteral(" reason=position_qty_empty"));
    co_return;
  }
  const QString positionSide = trimmedText(position, "positionSide");
  double reference = 0.0;
  // The first positive price in this order becomes the reference. With none of them, reference
  // stays 0 and the request is sent without a reference price.
  for (const char* key : {"currentPrice", "markPrice", "openAvgPrice", "closePrice"}) {
    const double price = OrderRows::toDouble(position.value(literalKey(key)));
    if (price > 0) {
      reference = price;
      break;
    }
  }
  const OrderSide closeSide = record.entrySide == OrderSide::buy ? OrderSide::sell : OrderSide::buy;
  // The legs go one after the other, the take profit first: the stop loss is sent after the first
  // answer has arrived. A price that is not positive skips its leg.
  for (const bool isTakeProfit : {true, false}) {
    const double trigger = isTakeProfit ? record.takeProfitPrice : record.stopLossPrice;
    if (!(trigger > 0)) continue;
    // The group "g7" gives "g7_tp" and "g7_sl" beside the entry's "g7_main", so the legs can be
    // told apart and still show their group.
    const QString clientAlgoId = record.groupId + (isTakeProfit ? QStringLiteral("_tp") : QStringLiteral("_sl"));
    debugPrint(QStringLiteral("[Binance][trigger-tpsl][submit] accountKey=") + record.accountKey + QStringLiteral(" symbol=") +
               record.symbol + QStringLiteral(" groupId=") + record.groupId + QStringLiteral(" isTakeProfit=") +
               flag(isTakeProfit) + QStringLiteral(" closeSide=") + name(closeSide) + QStringLiteral(" positionSide=") +
               positionSide + QStringLiteral(" triggerPrice=") + num::formatDouble(trigger) + QStringLiteral(" qty=") +
               num::formatDouble(qty) + QStringLiteral(" closePosition=true clientAlgoId=") + clientAlgoId);
    Value extra = Value::object({
        {QStringLiteral("algoOrderType"), isTakeProfit ? QStringLiteral("TAKE_PROFIT_MARKET") : QStringLiteral("STOP_MARKET")},
        {QStringLiteral("triggerPriceType"), record.triggerPriceType},
        {QStringLiteral("closePosition"), true},
    });
    if (!positionSide.isEmpty()) extra.insert(QStringLiteral("positionSide"), positionSide);
    extra.insert(QStringLiteral("clientAlgoId"), clientAlgoId);
    OrderRequest request{.platform = QStringLiteral("Binance"),
                         .symbol = record.symbol,
                         .marketType = OrderMarketType::futures,
                         .side = closeSide,
                         .type = OrderTypeKind::marketStopLoss,
                         .quantity = qty,
                         .quantityUnit = OrderQuantityUnit::base,
                         .referencePrice = reference > 0 ? std::optional<double>(reference) : std::nullopt,
                         .triggerPrice = trigger,
                         .mode = record.mode.isEmpty() ? std::nullopt : std::optional<QString>(record.mode),
                         .extra = extra};
    QCoro::Task<OrderResult> submit = submitOrderByAccountKey(record.accountKey, std::move(request));
    const OrderResult result = co_await std::move(submit);
    // If the service went away during the wait, the coroutine ends here, and a leg not yet sent
    // stays unsent.
    if (!guard) co_return;
    debugPrint(QStringLiteral("[Binance][trigger-tpsl][submit-result] accountKey=") + record.accountKey +
               QStringLiteral(" symbol=") + record.symbol + QStringLiteral(" groupId=") + record.groupId +
               QStringLiteral(" isTakeProfit=") + flag(isTakeProfit) + QStringLiteral(" success=") + flag(result.success) +
               QStringLiteral(" message=") + result.message.value_or(QString()) + QStringLiteral(" requestId=") +
               result.requestId);
    // A failed leg sounds; the other leg still goes.
    if (!result.success) {
      if (AudioService* audio = tryFind<AudioService>()) audio->playError();
    }
  }
}

// Either the group or the main client algo id is enough to remove a record. A blank one is left
// out of the comparison, and with both blank nothing is removed; otherwise records that lack the
// same id would go too.
void OrderService::dropPendingBinanceFuturesTriggeredTpSl(const QString& accountKey, const QString& groupId,
                                                          const QString& mainClientAlgoId) {
  const auto records = pendingBinanceTriggeredTpSlByAccount_.find(accountKey);
  if (accountKey.isEmpty() || records == pendingBinanceTriggeredTpSlByAccount_.end()) return;
  const QString group = groupId.trimmed();
  const QString clientAlgoId = mainClientAlgoId.trimmed();
  if (group.isEmpty() && clientAlgoId.isEmpty()) return;
  const size_t removed = std::erase_if(*records, [&](const PendingBinanceFuturesTriggeredTpSl& r) {
    return (!group.isEmpty() && r.groupId == group) || (!clientAlgoId.isEmpty() && r.mainClientAlgoId == clientAlgoId);
  });
  if (records->empty()) pendingBinanceTriggeredTpSlByAccount_.erase(records);
  if (removed == 0) return;
  debugPrint(QStringLiteral("[Binance][trigger-tpsl][drop-manual] accountKey=") + accountKey + QStringLiteral(" groupId=") +
             groupId + QStringLiteral(" mainClientAlgoId=") + mainClientAlgoId +
             QStringLiteral(" reason=main-submit-failed removed=") + QString::number(removed));
}

}  // namespace kw
