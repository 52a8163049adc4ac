// Take profits and stop losses waiting for a Binance futures entry order
// (market, limit or conditional) to fill, shown on that order's row
// meanwhile and sent once that very order filled or triggered and the
// position grew.
#include "exchanges/binance/futures/binance_futures_entry_tpsl_hold.h"

#include "common/i18n/translation.h"
#include "common/models/order_rows.h"
#include "common/utils/app_alert_dialog.h"
#include "common/utils/general_utils.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/platform/order_modify_port.h"
#include "services/platform/order_platform_adapter.h"
#include "services/platform/rows/order_answer.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "services/platform/user_stream_order_port.h"
#include "services/system/app_notification_service.h"
#include "services/system/audio_service.h"

#include <algorithm>
#include <initializer_list>

namespace kw {

namespace {

constexpr qint64 kPendingRecordLifetimeMs = 86'400'000;

QString trimmedText(const Value& row, const char* key) { return OrderRows::text(row.value(literalKey(key))).trimmed(); }

QString normalizedSymbol(const QString& symbol) { return GeneralUtils::normalizeSymbolPair(Value(symbol)).toUpper(); }

// The first present key's trimmed text: updates name one id by several keys.
QString firstPresentText(const Value& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value value = map.value(literalKey(key));
    if (!value.isNull()) return OrderRows::text(value).trimmed();
  }
  return {};
}

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The entry side a position row holds: "LONG" or "SHORT" by its position
// side, else by its plain side; none when neither says.
std::optional<OrderSide> positionEntrySide(const Value& row) {
  QString side = OrderRows::upperText(row.value(QStringLiteral("positionSide")));
  if (side != QLatin1String("LONG") && side != QLatin1String("SHORT")) {
    const QString plain = OrderRows::upperText(row.value(QStringLiteral("side")));
    if (plain == QLatin1String("BUY") || plain == QLatin1String("LONG")) return OrderSide::buy;
    if (plain == QLatin1String("SELL") || plain == QLatin1String("SHORT")) return OrderSide::sell;
    return std::nullopt;
  }
  return side == QLatin1String("LONG") ? OrderSide::buy : OrderSide::sell;
}

// The keys an entry's take profit and stop loss come in (OrderRequest's
// attachedTpSlPrice reads the same).
constexpr const char* kAttachedTpSlKeys[] = {"tp_trigger_price", "tpTriggerPrice", "sl_trigger_price",
                                             "slTriggerPrice"};

// What an entry order's row, answer or update says was filled of it.
double filledQuantityOf(const Value& entry) {
  return std::max({OrderRows::toDouble(entry.value(QStringLiteral("executedQty"))),
                   OrderRows::toDouble(entry.value(QStringLiteral("z"))), 0.0});
}

bool endedStatus(const QString& status) {
  return status == QLatin1String("CANCELED") || status == QLatin1String("EXPIRED") ||
         status == QLatin1String("REJECTED") || status == QLatin1String("EXPIRED_IN_MATCH");
}

// The position a filled entry opened, as the legs read it: the listed
// position on the entry's side, else the entry's own fill.
Value filledEntryPosition(const PendingBinanceFuturesTriggeredTpSl& record, const ValueList& positions,
                          const Value& entry) {
  for (const Value& row : positions) {
    if (normalizedSymbol(OrderRows::text(row.value(QStringLiteral("symbol")))) == record.symbol &&
        positionEntrySide(row) == record.entrySide &&
        std::abs(OrderRows::toDouble(row.value(QStringLiteral("qty")))) > 0) {
      return row.shallowCopy();
    }
  }
  Value position =
      Value::object({{QStringLiteral("symbol"), record.symbol}, {QStringLiteral("qty"), filledQuantityOf(entry)}});
  const QString positionSide = trimmedText(entry, "positionSide");
  if (!positionSide.isEmpty()) position.insert(QStringLiteral("positionSide"), positionSide);
  for (const char* key : {"avgPrice", "price"}) {
    const double price = OrderRows::toDouble(entry.value(literalKey(key)));
    if (price > 0) {
      position.insert(QStringLiteral("openAvgPrice"), price);
      break;
    }
  }
  return position;
}

}  // namespace

QString BinanceFuturesEntryTpSlHold::listKey(const QString& accountKey) const {
  return entryTpSlAccountKey(accountKey, modify_.findAccount(accountKey.trimmed()));
}

bool BinanceFuturesEntryTpSlHold::matchesMainOrder(const Value& row, const Record& record) const {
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
  return !record.groupId.isEmpty() && clientId == record.groupId + QStringLiteral("_main");
}

ValueList BinanceFuturesEntryTpSlHold::decorateOpenOrders(const QString& accountKey, const ValueList& rows) const {
  const auto records = byAccount_.constFind(accountKey);
  const bool none = records == byAccount_.cend() || records->empty();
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
    const auto record =
        std::find_if(records->begin(), records->end(), [&](const Record& r) { return matchesMainOrder(row, r); });
    if (record == records->end()) continue;
    if (OrderRows::resolveOrderGroupKey(row).isEmpty()) copy.insert(QStringLiteral("groupKey"), record->groupId);
    // A price the exchange already reports is never replaced.
    if (!(OrderRows::toDouble(row.value(QStringLiteral("takeProfitPrice"))) > 0) && record->takeProfitPrice > 0) {
      for (const char* key : {"takeProfitPrice", "tp", "tpTriggerPx"}) {
        copy.insert(QString::fromLatin1(key), record->takeProfitPrice);
      }
    }
    if (!(OrderRows::toDouble(row.value(QStringLiteral("stopLossPrice"))) > 0) && record->stopLossPrice > 0) {
      for (const char* key : {"stopLossPrice", "sl", "slTriggerPx"}) {
        copy.insert(QString::fromLatin1(key), record->stopLossPrice);
      }
    }
    copy.insert(QStringLiteral("pendingAttachTpSl"), true);
  }
  return out;
}

void BinanceFuturesEntryTpSlHold::cleanupExpired(const QString& accountKey) {
  const auto records = byAccount_.find(accountKey);
  if (records == byAccount_.end()) return;
  const qint64 now = clock().nowMs();
  std::erase_if(*records, [&](const Record& r) { return now - r.createdAtMs > kPendingRecordLifetimeMs; });
  if (records->empty()) byAccount_.erase(records);
}

void BinanceFuturesEntryTpSlHold::registerRecord(Record record, bool refreshOpenOrdersWhenUnpatched) {
  record.symbol = normalizedSymbol(record.symbol.trimmed());
  record.accountKey = listKey(record.accountKey);
  if (record.accountKey.isEmpty() || record.symbol.isEmpty()) return;
  if (!(record.takeProfitPrice > 0) && !(record.stopLossPrice > 0)) return;
  for (QString* id : {&record.groupId, &record.mainOrderId, &record.mainClientOrderId, &record.mainAlgoId,
                      &record.mainClientAlgoId, &record.actualOrderId}) {
    *id = id->trimmed();
  }
  if (record.triggerPriceType.trimmed().isEmpty()) record.triggerPriceType = QStringLiteral("latest");
  record.createdAtMs = clock().nowMs();
  record.submitted = false;
  record.lookingUp = false;
  // Armed only by the entry order's own updates.
  record.mainFilled = false;

  const QString accountKey = record.accountKey;
  cleanupExpired(accountKey);
  std::vector<Record>& records = byAccount_[accountKey];
  std::erase_if(records, [&](const Record& r) {
    return r.groupId == record.groupId ||
           (!record.mainClientAlgoId.isEmpty() && r.mainClientAlgoId == record.mainClientAlgoId);
  });
  records.push_back(record);
  debugPrint(QStringLiteral("[Binance][trigger-tpsl][register] accountKey=") + accountKey + QStringLiteral(" symbol=") +
             record.symbol + QStringLiteral(" groupId=") + record.groupId + QStringLiteral(" side=") +
             (record.entrySide == OrderSide::buy ? QStringLiteral("BUY") : QStringLiteral("SELL")) +
             QStringLiteral(" mainClientOrderId=") + record.mainClientOrderId + QStringLiteral(" mainAlgoId=") +
             record.mainAlgoId + QStringLiteral(" mainClientAlgoId=") + record.mainClientAlgoId +
             QStringLiteral(" tp=") + num::formatDouble(record.takeProfitPrice) + QStringLiteral(" sl=") +
             num::formatDouble(record.stopLossPrice) + QStringLiteral(" triggerPriceType=") + record.triggerPriceType);

  show(accountKey, refreshOpenOrdersWhenUnpatched);
}

void BinanceFuturesEntryTpSlHold::show(const QString& accountKey, bool refreshWhenUnpatched) {
  // The entry order's row shows the legs at once; an unchanged list is not
  // written again.
  const ValueList current = modify_.currentAccountOrders(OrderRowList::futuresOpenOrders, accountKey);
  const ValueList decorated = decorateOpenOrders(accountKey, current);
  if (decorated != current) {
    modify_.replaceByAccount(OrderRowList::futuresOpenOrders, accountKey, decorated);
  } else if (refreshWhenUnpatched) {
    // The entry order is not listed yet: fetch it, so it shows its legs.
    if (const std::optional<Value> account = modify_.findAccount(accountKey)) {
      spawn(streams_.refreshOrdersForAccount(modify_.toOrderAccount(accountKey, *account), true,
                                             RefreshOptions{.skipPositions = true, .includeHistory = false}));
    }
  }
}

std::optional<PendingEntryTpSl> BinanceFuturesEntryTpSlHold::holdEntry(const OrderAccount& account,
                                                                       OrderRequest& request) {
  if (request.marketType != OrderMarketType::futures ||
      request.platform.trimmed().toUpper() != QLatin1String("BINANCE")) {
    return std::nullopt;
  }
  const double takeProfit = std::max(request.attachedTpSlPrice(true).value_or(0.0), 0.0);
  const double stopLoss = std::max(request.attachedTpSlPrice(false).value_or(0.0), 0.0);
  if (!(takeProfit > 0) && !(stopLoss > 0)) return std::nullopt;
  // A closing order has no position of its own to protect.
  if (request.reduceOnly.value_or(false) || OrderRows::isTrue(request.extra.value(QStringLiteral("closePosition")))) {
    return std::nullopt;
  }
  Value extra = request.extra.shallowCopy();
  for (const char* key : kAttachedTpSlKeys) extra.remove(QString::fromLatin1(key));
  request.extra = extra;

  Record record;
  record.accountKey = account.accountKey.trimmed();
  record.symbol = request.symbol;
  record.entrySide = request.side;
  record.takeProfitPrice = takeProfit;
  record.stopLossPrice = stopLoss;
  record.mode = request.mode.value_or(QString());
  const QString triggerPriceType = OrderRows::text(request.extra.value(QStringLiteral("triggerPriceType"))).trimmed();
  if (!triggerPriceType.isEmpty()) record.triggerPriceType = triggerPriceType;
  // The legs' client ids are the group's and "_tp" / "_sl": a caller's
  // "<group>_main" names the group, any other id gets a group of its own.
  const QString clientId = request.clientOrderId.value_or(QString()).trimmed();
  static const QString kMain = QStringLiteral("_main");
  if (clientId.endsWith(kMain) && clientId.size() > kMain.size()) {
    record.groupId = clientId.chopped(kMain.size());
  } else {
    record.groupId = OrderRows::newTpSlGroupId(clock().nowMs());
  }
  record.mainClientOrderId = clientId.isEmpty() ? record.groupId + kMain : clientId;
  request.clientOrderId = record.mainClientOrderId;
  registerRecord(record, false);
  const std::vector<Record> held = records(record.accountKey);
  const auto found =
      std::find_if(held.begin(), held.end(), [&](const Record& r) { return r.groupId == record.groupId; });
  if (found == held.end()) return std::nullopt;
  return *found;
}

void BinanceFuturesEntryTpSlHold::settleHeldEntry(const Record& held, const OrderResult& result) {
  const auto records = byAccount_.find(held.accountKey);
  if (records == byAccount_.end()) return;
  const auto record = std::find_if(records->begin(), records->end(), [&](const Record& r) {
    return r.groupId == held.groupId && r.createdAtMs == held.createdAtMs;
  });
  if (record == records->end()) return;
  if (!result.success) {
    drop(held.accountKey, held.groupId, {});
    return;
  }
  const Value raw = result.raw.value_or(Value());
  const auto take = [&](QString& field, const QStringList& keys) {
    const QString id = OrderAnswer::fieldOf(raw, keys);
    if (!id.isEmpty()) field = id;
  };
  take(record->mainOrderId, {QStringLiteral("orderId")});
  take(record->mainAlgoId, {QStringLiteral("algoId")});
  take(record->mainClientAlgoId, {QStringLiteral("clientAlgoId")});
  // An entry filled at once (a market order) may tell it in its answer
  // alone: without a user stream nothing else would.
  const Value* nested = raw.find(QStringLiteral("result"));
  const Value entry = nested && nested->isMap() ? *nested : raw;
  if (filledQuantityOf(entry) > 0) {
    record->mainFilled = true;
    placeLegs(*record,
              filledEntryPosition(
                  *record, modify_.currentAccountOrders(OrderRowList::futuresPositions, held.accountKey), entry));
    return;
  }
  show(held.accountKey, true);
}

void BinanceFuturesEntryTpSlHold::forgetUnlistedEntries(const QString& accountKey, const ValueList& openOrders) {
  const auto records = byAccount_.find(accountKey);
  if (records == byAccount_.end()) return;
  const ValueList positions = modify_.currentAccountOrders(OrderRowList::futuresPositions, accountKey);
  std::vector<Record>& list = *records;
  std::vector<Record> lookUps;
  for (auto r = list.begin(); r != list.end();) {
    const bool listedNow = std::any_of(openOrders.begin(), openOrders.end(), [&](const Value& row) {
      return !OrderTradeLineRows::isBinanceTpProtectiveOrder(row) &&
             !OrderTradeLineRows::isBinanceSlProtectiveOrder(row) && matchesMainOrder(row, *r);
    });
    if (listedNow) {
      r->listed = true;
      ++r;
      continue;
    }
    // A plain entry known to the exchange (listed once, or answered) tells
    // its own end when asked by its client id: the user stream may be off,
    // or have missed the fill.
    const bool plainEntry =
        r->mainAlgoId.isEmpty() && r->actualOrderId.isEmpty() && !r->mainClientOrderId.isEmpty() &&
        (!r->mainOrderId.isEmpty() || r->mainClientAlgoId.isEmpty() || r->mainClientAlgoId == r->mainClientOrderId);
    if (plainEntry) {
      if ((r->listed || !r->mainOrderId.isEmpty()) && !r->submitted && !r->lookingUp) {
        r->lookingUp = true;
        lookUps.push_back(*r);
      }
      ++r;
      continue;
    }
    // A fill the stream has not told may have opened the position: the
    // legs wait for it.
    const bool positionHeld = std::any_of(positions.begin(), positions.end(), [&](const Value& row) {
      return normalizedSymbol(OrderRows::text(row.value(QStringLiteral("symbol")))) == r->symbol &&
             positionEntrySide(row) == r->entrySide &&
             std::abs(OrderRows::toDouble(row.value(QStringLiteral("qty")))) > 0;
    });
    if (!r->listed || r->mainFilled || r->submitted || positionHeld) {
      ++r;
      continue;
    }
    debugPrint(QStringLiteral("[Binance][trigger-tpsl][drop] accountKey=") + accountKey + QStringLiteral(" symbol=") +
               r->symbol + QStringLiteral(" groupId=") + r->groupId + QStringLiteral(" reason=entry-no-longer-listed"));
    r = list.erase(r);
  }
  if (list.empty()) byAccount_.erase(records);
  // Started once the records are no longer walked: a look-up may end at once.
  for (Record& record : lookUps) spawn(settleUnlistedEntry(std::move(record)));
}

void BinanceFuturesEntryTpSlHold::forgetCancelledEntry(const QString& givenKey, const Value& order,
                                                       const Value& answer) {
  const QString accountKey = listKey(givenKey);
  const auto records = byAccount_.find(accountKey);
  if (records == byAccount_.end() || !order.isMap()) return;
  if (OrderRows::toDouble(Value(OrderAnswer::fieldOf(answer, {QStringLiteral("executedQty")}))) > 0) return;
  const size_t removed =
      std::erase_if(*records, [&](const Record& r) { return !r.submitted && matchesMainOrder(order, r); });
  if (records->empty()) byAccount_.erase(records);
  if (removed == 0) return;
  debugPrint(QStringLiteral("[Binance][trigger-tpsl][drop] accountKey=") + accountKey +
             QStringLiteral(" reason=entry-cancelled removed=") + QString::number(removed));
}

QCoro::Task<void> BinanceFuturesEntryTpSlHold::settleUnlistedEntry(Record record) {
  const LifetimeGuard guard = modify_.lifetimeGuard();
  std::optional<Value> row;
  const std::optional<Value> account = modify_.findAccount(record.accountKey);
  if (const std::shared_ptr<OrderPlatformAdapter> adapter =
          modify_.adapterOf(QStringLiteral("Binance"), OrderMarketType::futures);
      adapter && account) {
    OrderRequest request{.platform = QStringLiteral("Binance"),
                         .symbol = record.symbol,
                         .marketType = OrderMarketType::futures,
                         .side = record.entrySide,
                         .type = OrderTypeKind::limit};
    request.clientOrderId = record.mainClientOrderId;
    auto looking =
        adapter->lookUpOrderByClientId(modify_.toOrderAccount(record.accountKey, *account), std::move(request));
    row = co_await std::move(looking);
    if (!guard) co_return;
  }
  const auto records = byAccount_.find(record.accountKey);
  if (records == byAccount_.end()) co_return;
  const auto held = std::find_if(records->begin(), records->end(), [&](const Record& r) {
    return r.groupId == record.groupId && r.createdAtMs == record.createdAtMs;
  });
  if (held == records->end()) co_return;
  held->lookingUp = false;
  const QString status = row ? OrderRows::upperText(row->value(QStringLiteral("status"))) : QString();
  debugPrint(QStringLiteral("[Binance][trigger-tpsl][look-up] accountKey=") + record.accountKey +
             QStringLiteral(" symbol=") + record.symbol + QStringLiteral(" groupId=") + record.groupId +
             QStringLiteral(" found=") + flag(row.has_value()) + QStringLiteral(" status=") + status);
  // Not found, or unanswered: the next refresh asks again.
  if (!row) co_return;
  if (filledQuantityOf(*row) > 0) {
    held->mainFilled = true;
    placeLegs(*held, filledEntryPosition(
                         *held, modify_.currentAccountOrders(OrderRowList::futuresPositions, record.accountKey), *row));
    co_return;
  }
  if (!endedStatus(status)) co_return;
  debugPrint(QStringLiteral("[Binance][trigger-tpsl][drop] accountKey=") + record.accountKey +
             QStringLiteral(" symbol=") + record.symbol + QStringLiteral(" groupId=") + record.groupId +
             QStringLiteral(" status=") + status);
  records->erase(held);
  if (records->empty()) byAccount_.erase(records);
}

void BinanceFuturesEntryTpSlHold::reportUnprotectedPosition(const Record& record, bool isTakeProfit,
                                                            const QString& reason) {
  const QString position = record.symbol + u' ' +
                           tr(record.entrySide == OrderSide::buy ? QStringLiteral("long_position_label")
                                                                 : QStringLiteral("short_position_label"));
  const QString message =
      tr(QStringLiteral("binance_futures_pending_leg_failed"),
         {{QStringLiteral("leg"), tr(isTakeProfit ? QStringLiteral("take_profit") : QStringLiteral("stop_loss"))},
          {QStringLiteral("position"), position},
          {QStringLiteral("reason"),
           reason.trimmed().isEmpty() ? tr(QStringLiteral("please_retry_later")) : reason.trimmed()}});
  const QString title = tr(QStringLiteral("binance_futures_position_unprotected"));
  AppNotificationService::to().push({.level = AppNotificationLevel::error,
                                     .message = message,
                                     .source = QStringLiteral("orders"),
                                     .timeMs = clock().nowMs(),
                                     .title = title});
  if (AppAlertDialog::presenter()) {
    spawn(AppAlertDialog::show(nullptr, message, AppAlertType::error,
                               {.title = QStringLiteral("binance_futures_position_unprotected")}));
  }
}

std::vector<PendingEntryTpSl> BinanceFuturesEntryTpSlHold::records(const QString& accountKey) const {
  return byAccount_.value(listKey(accountKey));
}

void BinanceFuturesEntryTpSlHold::onEntryOrderUpdate(const QString& givenKey, const Value& update) {
  const QString accountKey = listKey(givenKey);
  if (!byAccount_.contains(accountKey) || !update.isMap()) return;
  cleanupExpired(accountKey);
  const auto records = byAccount_.find(accountKey);
  if (records == byAccount_.end()) return;
  const QString orderId = firstPresentText(update, {"i", "orderId"});
  const QString clientOrderId = firstPresentText(update, {"c", "clientOrderId"});
  const QString status = firstPresentText(update, {"X", "status"}).toUpper();
  const bool filled = status == QLatin1String("FILLED") || status == QLatin1String("PARTIALLY_FILLED") ||
                      OrderRows::toDouble(update.value(QStringLiteral("z"))) > 0 ||
                      OrderRows::toDouble(update.value(QStringLiteral("executedQty"))) > 0;
  // An entry the exchange ended with nothing filled opens no position: its
  // legs go with it.
  const bool died = !filled && endedStatus(status);
  std::vector<Record>& list = *records;
  for (auto r = list.begin(); r != list.end();) {
    if (!r->matchesMainOrder({}, {}, clientOrderId, orderId)) {
      ++r;
      continue;
    }
    if (filled) r->mainFilled = true;
    if (!died || r->mainFilled) {
      ++r;
      continue;
    }
    debugPrint(QStringLiteral("[Binance][trigger-tpsl][drop] accountKey=") + accountKey + QStringLiteral(" symbol=") +
               r->symbol + QStringLiteral(" groupId=") + r->groupId + QStringLiteral(" status=") + status +
               QStringLiteral(" mainOrderId=") + r->mainOrderId + QStringLiteral(" mainClientOrderId=") +
               r->mainClientOrderId);
    r = list.erase(r);
  }
  if (list.empty()) byAccount_.erase(records);
}

void BinanceFuturesEntryTpSlHold::onEntryAlgoUpdate(const QString& givenKey, const Value& update) {
  const QString accountKey = listKey(givenKey);
  if (!byAccount_.contains(accountKey) || !update.isMap()) return;
  cleanupExpired(accountKey);
  const auto records = byAccount_.find(accountKey);
  if (records == byAccount_.end()) return;
  const QString algoId = firstPresentText(update, {"aid", "algoId", "i"});
  const QString clientAlgoId = firstPresentText(update, {"caid", "clientAlgoId", "c", "clientOrderId"});
  const QString orderId = firstPresentText(update, {"orderId", "i"});
  const QString clientOrderId = firstPresentText(update, {"clientOrderId", "c"});
  const QString actualOrderId = firstPresentText(update, {"ai", "actualOrderId"});
  const QString status = firstPresentText(update, {"X", "status"}).toUpper();
  const bool died =
      actualOrderId.isEmpty() && (status == QLatin1String("CANCELED") || status == QLatin1String("EXPIRED") ||
                                  status == QLatin1String("REJECTED") || status == QLatin1String("FAILED"));
  std::vector<Record>& list = *records;
  for (auto r = list.begin(); r != list.end();) {
    if (!r->matchesMainOrder(algoId, clientAlgoId, clientOrderId, orderId)) {
      ++r;
      continue;
    }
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
               QStringLiteral(" mainAlgoId=") + r->mainAlgoId + QStringLiteral(" mainClientAlgoId=") +
               r->mainClientAlgoId);
    r = list.erase(r);
  }
  if (list.empty()) byAccount_.erase(records);
}

void BinanceFuturesEntryTpSlHold::onPositionDelta(const QString& givenKey, const Value& next,
                                                  const std::optional<Value>& previous) {
  const QString accountKey = listKey(givenKey);
  if (!byAccount_.contains(accountKey) || !next.isMap()) return;
  cleanupExpired(accountKey);
  const auto records = byAccount_.find(accountKey);
  if (records == byAccount_.end()) return;
  const QString symbol = normalizedSymbol(OrderRows::text(next.value(QStringLiteral("symbol"))).trimmed());
  if (symbol.isEmpty()) return;
  const std::optional<OrderSide> held = positionEntrySide(next);
  if (!held) return;
  const QString side = *held == OrderSide::buy ? QStringLiteral("LONG") : QStringLiteral("SHORT");
  // The row shown for an opening order before the exchange confirmed it
  // holds no quantity of the exchange's: the push that confirms it is the
  // growth the legs wait for.
  const bool unconfirmed = previous && OrderRows::isTruthyFlag(previous->value(QStringLiteral("__optimisticPosition")));
  const double before = previous && !unconfirmed ? OrderRows::toDouble(previous->value(QStringLiteral("qty"))) : 0.0;
  const double after = OrderRows::toDouble(next.value(QStringLiteral("qty")));
  if (!(after > 0 && after > before)) return;
  const OrderSide entry = *held;
  const auto record = std::find_if(records->begin(), records->end(), [&](const Record& r) {
    return !r.submitted && r.mainFilled && r.symbol == symbol && r.entrySide == entry;
  });
  if (record == records->end()) return;
  debugPrint(QStringLiteral("[Binance][trigger-tpsl][position-delta] accountKey=") + accountKey +
             QStringLiteral(" symbol=") + symbol + QStringLiteral(" side=") + side + QStringLiteral(" prevQty=") +
             num::formatDouble(before) + QStringLiteral(" nextQty=") + num::formatDouble(after) +
             QStringLiteral(" deltaQty=") + num::formatDouble(after - before) + QStringLiteral(" groupId=") +
             record->groupId + QStringLiteral(" mainAlgoId=") + record->mainAlgoId +
             QStringLiteral(" mainClientAlgoId=") + record->mainClientAlgoId);
  placeLegs(*record, next.shallowCopy());
}

void BinanceFuturesEntryTpSlHold::placeLegs(Record& record, Value position) {
  if (record.submitted) return;
  record.submitted = true;
  spawn(
      [](BinanceFuturesEntryTpSlHold& self, LifetimeGuard guard, Value position, Record pending) -> QCoro::Task<void> {
        QCoro::Task<void> submit = self.submitLegs(std::move(position), pending);
        co_await std::move(submit);
        if (!guard) co_return;
        const auto entry = self.byAccount_.find(pending.accountKey);
        if (entry == self.byAccount_.end()) co_return;
        // Only this record goes; one registered meanwhile under the same group
        // is a new record.
        std::erase_if(*entry, [&](const Record& r) {
          return r.submitted && r.groupId == pending.groupId && r.createdAtMs == pending.createdAtMs;
        });
        if (entry->empty()) self.byAccount_.erase(entry);
      }(*this, modify_.lifetimeGuard(), std::move(position), record));
}

QCoro::Task<void> BinanceFuturesEntryTpSlHold::submitLegs(Value position, Record record) {
  const LifetimeGuard guard = modify_.lifetimeGuard();
  const double qty = OrderRows::toDouble(position.value(QStringLiteral("qty")));
  if (!(qty > 0)) {
    debugPrint(QStringLiteral("[Binance][trigger-tpsl][submit-skip] accountKey=") + record.accountKey +
               QStringLiteral(" symbol=") + record.symbol + QStringLiteral(" groupId=") + record.groupId +
               QStringLiteral(" reason=position_qty_empty"));
    co_return;
  }
  const QString positionSide = trimmedText(position, "positionSide");
  double reference = 0.0;
  for (const char* key : {"currentPrice", "markPrice", "openAvgPrice", "closePrice"}) {
    const double price = OrderRows::toDouble(position.value(literalKey(key)));
    if (price > 0) {
      reference = price;
      break;
    }
  }
  const OrderSide closeSide = record.entrySide == OrderSide::buy ? OrderSide::sell : OrderSide::buy;
  for (const bool isTakeProfit : {true, false}) {
    const double trigger = isTakeProfit ? record.takeProfitPrice : record.stopLossPrice;
    if (!(trigger > 0)) continue;
    const QString clientAlgoId = record.groupId + (isTakeProfit ? QStringLiteral("_tp") : QStringLiteral("_sl"));
    debugPrint(QStringLiteral("[Binance][trigger-tpsl][submit] accountKey=") + record.accountKey +
               QStringLiteral(" symbol=") + record.symbol + QStringLiteral(" groupId=") + record.groupId +
               QStringLiteral(" isTakeProfit=") + flag(isTakeProfit) + QStringLiteral(" closeSide=") + name(closeSide) +
               QStringLiteral(" positionSide=") + positionSide + QStringLiteral(" triggerPrice=") +
               num::formatDouble(trigger) + QStringLiteral(" qty=") + num::formatDouble(qty) +
               QStringLiteral(" closePosition=true clientAlgoId=") + clientAlgoId);
    Value extra = Value::object({
        {QStringLiteral("algoOrderType"),
         isTakeProfit ? QStringLiteral("TAKE_PROFIT_MARKET") : QStringLiteral("STOP_MARKET")},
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
    QCoro::Task<OrderResult> submit = modify_.submitOrderByAccountKey(record.accountKey, std::move(request));
    const OrderResult result = co_await std::move(submit);
    if (!guard) co_return;
    debugPrint(QStringLiteral("[Binance][trigger-tpsl][submit-result] accountKey=") + record.accountKey +
               QStringLiteral(" symbol=") + record.symbol + QStringLiteral(" groupId=") + record.groupId +
               QStringLiteral(" isTakeProfit=") + flag(isTakeProfit) + QStringLiteral(" success=") +
               flag(result.success) + QStringLiteral(" message=") + result.message.value_or(QString()) +
               QStringLiteral(" requestId=") + result.requestId);
    // A failed leg sounds and is said; the other leg still goes.
    if (!result.success) {
      if (AudioService* audio = tryFind<AudioService>()) audio->playError();
      reportUnprotectedPosition(record, isTakeProfit, result.message.value_or(QString()));
    }
  }
}

void BinanceFuturesEntryTpSlHold::drop(const QString& givenKey, const QString& groupId,
                                       const QString& mainClientAlgoId) {
  const QString accountKey = listKey(givenKey);
  const auto records = byAccount_.find(accountKey);
  if (accountKey.isEmpty() || records == byAccount_.end()) return;
  const QString group = groupId.trimmed();
  const QString clientAlgoId = mainClientAlgoId.trimmed();
  if (group.isEmpty() && clientAlgoId.isEmpty()) return;
  const size_t removed = std::erase_if(*records, [&](const Record& r) {
    return (!group.isEmpty() && r.groupId == group) || (!clientAlgoId.isEmpty() && r.mainClientAlgoId == clientAlgoId);
  });
  if (records->empty()) byAccount_.erase(records);
  if (removed == 0) return;
  debugPrint(QStringLiteral("[Binance][trigger-tpsl][drop-manual] accountKey=") + accountKey +
             QStringLiteral(" groupId=") + groupId + QStringLiteral(" mainClientAlgoId=") + mainClientAlgoId +
             QStringLiteral(" reason=main-submit-failed removed=") + QString::number(removed));
}

}  // namespace kw
