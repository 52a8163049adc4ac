// A dragged take profit or stop loss of a futures entry order
// that has not fired yet. Its legs live in the entry's pending record, which
// is rewritten; nothing is sent to the exchange until the entry fills.
#include "common/i18n/translation.h"
#include "common/models/order_rows.h"
#include "common/utils/general_utils.h"
#include "exchanges/binance/futures/binance_futures_entry_tpsl_hold.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "services/platform/order_modify_port.h"
#include "services/platform/rows/order_trade_line_rows.h"

namespace kw {

namespace {

QString trimmedText(const Value& row, const char* key) { return OrderRows::text(row.value(literalKey(key))).trimmed(); }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString positionSideKey(const Value& position) {
  return OrderTradeLineRows::resolvePositionKeySide(OrderRows::text(position.value(QStringLiteral("positionSide"))),
                                                    OrderRows::text(position.value(QStringLiteral("side"))));
}

}  // namespace

std::optional<OrderResult> BinanceFuturesEntryTpSlHold::moveLegOfOrder(const Value& account, const QString& accountKey,
                                                                       bool isTakeProfit, const Value& row,
                                                                       double newPrice) {
  Record* group = findByOrder(accountKey, row);
  if (!group) return std::nullopt;
  return moveLeg(account, isTakeProfit, row, *group, newPrice, row, std::nullopt);
}

std::optional<OrderResult> BinanceFuturesEntryTpSlHold::moveLegOfPosition(const Value& account,
                                                                          const QString& accountKey, bool isTakeProfit,
                                                                          const Value& position, double newPrice) {
  Record* group = findByPosition(accountKey, position);
  if (!group) return std::nullopt;
  return moveLeg(account, isTakeProfit, position, *group, newPrice, std::nullopt, position);
}

BinanceFuturesEntryTpSlHold::Record* BinanceFuturesEntryTpSlHold::findByOrder(const QString& accountKey,
                                                                              const Value& row) {
  const auto records = byAccount_.find(accountKey);
  if (records == byAccount_.end()) return nullptr;
  for (Record& record : *records) {
    if (matchesMainOrder(row, record)) return &record;
  }
  return nullptr;
}

BinanceFuturesEntryTpSlHold::Record* BinanceFuturesEntryTpSlHold::findByPosition(const QString& accountKey,
                                                                                 const Value& position) {
  const QString symbol = GeneralUtils::normalizeSymbolPair(position.value(QStringLiteral("symbol"))).toUpper();
  const QString side = positionSideKey(position);
  if (symbol.isEmpty() || side.isEmpty()) return nullptr;
  const auto records = byAccount_.find(accountKey);
  if (records == byAccount_.end()) return nullptr;
  for (Record& record : *records) {
    const QString entrySide = record.entrySide == OrderSide::buy ? QStringLiteral("LONG") : QStringLiteral("SHORT");
    if (record.symbol == symbol && entrySide == side) return &record;
  }
  return nullptr;
}

OrderResult BinanceFuturesEntryTpSlHold::moveLeg(const Value& account, bool isTakeProfit, const Value& row,
                                                 Record& group, double newPrice, const std::optional<Value>& cueOrder,
                                                 const std::optional<Value>& cuePosition) {
  const QString platform = trimmedText(account, "platform");
  (isTakeProfit ? group.takeProfitPrice : group.stopLossPrice) = newPrice;
  // Copies: the record may move once the lists are written below.
  const Record record = group;
  debugPrint(QStringLiteral("[TradeLine][modify-tpsl][binance-pending][update] accountKey=") + record.accountKey +
             QStringLiteral(" symbol=") + record.symbol + QStringLiteral(" groupId=") + record.groupId +
             QStringLiteral(" isTakeProfit=") + flag(isTakeProfit) + QStringLiteral(" newPrice=") +
             num::formatDouble(newPrice) + QStringLiteral(" tp=") + num::formatDouble(record.takeProfitPrice) +
             QStringLiteral(" sl=") + num::formatDouble(record.stopLossPrice));
  const std::optional<double> takeProfit = isTakeProfit ? std::optional<double>(newPrice) : std::nullopt;
  const std::optional<double> stopLoss = isTakeProfit ? std::nullopt : std::optional<double>(newPrice);
  if (cueOrder) {
    Value cue = cueOrder->shallowCopy();
    const QString mainId = record.groupId + QStringLiteral("_main");
    const QString clientOrderId = trimmedText(row, "clientOrderId");
    const QString clientAlgoId = trimmedText(row, "clientAlgoId");
    cue.insert(QStringLiteral("symbol"), record.symbol);
    cue.insert(QStringLiteral("clientOrderId"), clientOrderId.isEmpty() ? mainId : clientOrderId);
    cue.insert(QStringLiteral("clientAlgoId"), clientAlgoId.isEmpty() ? mainId : clientAlgoId);
    cue.insert(QStringLiteral("groupKey"), record.groupId);
    cue.insert(QStringLiteral("pendingAttachTpSl"), true);
    modify_.rememberPendingOrderTpSlCue(record.accountKey, isTakeProfit, cue, newPrice);
    modify_.optimisticallyUpdateFuturesOpenOrderTpSl(record.accountKey, cue, stopLoss, takeProfit);
  }
  if (cuePosition) {
    modify_.rememberPendingPositionTpSlCue(record.accountKey, isTakeProfit, *cuePosition, newPrice);
    modify_.optimisticallyUpdateFuturesPositionTpSl(record.accountKey, *cuePosition, stopLoss, takeProfit);
  }
  // The entry order's row shows the record's new prices.
  const ValueList current = modify_.currentAccountOrders(OrderRowList::futuresOpenOrders, record.accountKey);
  const ValueList decorated = decorateOpenOrders(record.accountKey, current);
  if (decorated != current) {
    modify_.replaceByAccount(OrderRowList::futuresOpenOrders, record.accountKey, decorated);
    debugPrint(QStringLiteral("[Binance][trigger-tpsl][open-order-display][patched] accountKey=") + record.accountKey);
  }
  QString requestId = record.mainAlgoId;
  if (requestId.isEmpty()) requestId = record.mainClientAlgoId;
  if (requestId.isEmpty()) requestId = record.groupId + (isTakeProfit ? QStringLiteral("_tp") : QStringLiteral("_sl"));
  return OrderResult::ok(platform,
                         Value::object({{QStringLiteral("success"), true},
                                        {QStringLiteral("pending"), true},
                                        {QStringLiteral("groupId"), record.groupId},
                                        {QStringLiteral("takeProfitPrice"), record.takeProfitPrice},
                                        {QStringLiteral("stopLossPrice"), record.stopLossPrice}}),
                         requestId);
}

}  // namespace kw
