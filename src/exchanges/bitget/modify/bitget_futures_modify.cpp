#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/bitget/spot/bitget_order_write.h"
#include "exchanges/bitget/futures/bitget_futures_adapter.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

// Changes of open Bitget futures orders: limit price and size, a limit
// order's preset TP/SL, plan orders and stand-alone TP/SL orders.
namespace kw {

namespace {

const QString kPlatform = QStringLiteral("Bitget");

QString newClientOid() {
  return QStringLiteral("jv_mod_%1_%2").arg(kw::clock().nowMs()).arg(QRandomGenerator::global()->bounded(1u << 20));
}

}  // namespace

struct BitgetFuturesAdapter::ModifyFrame {
  ModifyTarget target;
  OrderRequest probe;
  std::optional<ContractMeta> meta;
  QString requestId;
  Value body = Value::map();

  void put(const char* key, Value value) { body.insert(QString::fromLatin1(key), std::move(value)); }
  // "symbol", "productType", "marginCoin" (and the plan type before them
  // when given).
  void putContract() {
    put("symbol", target.symbol);
    put("productType", target.productType);
    put("marginCoin", target.marginCoin);
  }
  void putIdentity() {
    if (!target.orderId.isEmpty()) put("orderId", target.orderId);
    else put("clientOid", target.clientOrderId);
  }
  QString price(double x) const { return formatNumber(quantizePrice(meta, x)); }
};

QString BitgetFuturesAdapter::modifyTriggerType(const QString& type) {
  const QString t = type.trimmed().toLower();
  return t == u"mark" || t == u"mark_price" ? QStringLiteral("mark_price") : QStringLiteral("fill_price");
}

std::variant<BitgetFuturesAdapter::ModifyFrame*, QString> BitgetFuturesAdapter::modifyFrame(
    ModifyFrame& frame, const OrderAccount& account, const char* passphraseKey, const char* identityKey) {
  if (account.apiPassphrase.reveal().trimmed().isEmpty()) return tr(QString::fromLatin1(passphraseKey));
  ModifyTarget& t = frame.target;
  t.symbol = t.symbol.trimmed().toUpper();
  t.orderId = t.orderId.trimmed();
  t.clientOrderId = t.clientOrderId.trimmed();
  if (t.orderId.isEmpty() && t.clientOrderId.isEmpty()) return tr(QString::fromLatin1(identityKey));
  frame.probe.platform = kPlatform;
  frame.probe.symbol = t.symbol;
  frame.probe.marketType = OrderMarketType::futures;
  frame.probe.mode = t.productType;
  frame.meta = resolveContractMeta(frame.probe);
  const QString coin = t.marginCoin.trimmed().toUpper();
  t.productType = resolveCategory(frame.probe);
  t.marginCoin = coin.isEmpty() ? resolveMarginCoin(frame.probe) : coin;
  return &frame;
}

QCoro::Task<OrderResult> BitgetFuturesAdapter::sendModify(OrderAccount account, QString path, Value body,
                                                          QString prefix, ModifyTarget target, QString requestId,
                                                          exchange_shared::OrderLookUp lookUp,
                                                          exchange_shared::FoundRow found) {
  const QString ids = QStringLiteral(" symbol=%1 orderId=%2 clientOrderId=%3")
                          .arg(target.symbol, target.orderId, target.clientOrderId);
  exchange_shared::OrderWrite write =
      bitget::orderWrite(account, path, body, QStringLiteral("Modify"),
                         target.orderId.isEmpty() ? target.clientOrderId : target.orderId, std::move(requestId),
                         "bitget_change_unconfirmed_not_resent");
  write.lookUp = std::move(lookUp);
  write.found = std::move(found);
  auto sending = exchange_shared::sendOrderWrite(std::move(write));
  OrderResult result = co_await std::move(sending);
  debugPrint(prefix + QStringLiteral("[resp] success=") + (result.success ? QStringLiteral("true") : QStringLiteral("false")) +
             ids + QStringLiteral(" message=") + result.message.value_or(QString()) + QStringLiteral(" raw=") +
             (result.raw ? json::writeText(*result.raw) : QString()));
  co_return result;
}

namespace {

// The plan order the change names, among the open plan orders of its kind.
exchange_shared::OrderLookUp planLookUp(const OrderAccount& account, const BitgetOrderTarget& target,
                                        const QString& planType) {
  ValueMap query{{QStringLiteral("symbol"), Value(target.symbol)},
                 {QStringLiteral("productType"), Value(target.productType)},
                 {QStringLiteral("planType"), Value(planType)}};
  const QString orderId = target.orderId;
  const QString clientOid = target.clientOrderId;
  return [account, query, orderId, clientOid] {
    return bitget::lookUpOnce(account, QStringLiteral("/api/v2/mix/order/orders-plan-pending"), query,
                              [orderId, clientOid](const Value& data) { return bitget::orderRowById(data, orderId, clientOid); });
  };
}

// A plan order found after a change whose answer was lost: changed when it
// holds every value the change sent (a "0" sent clears a leg).
exchange_shared::FoundRow planChangeFound(const Value& body) {
  static const std::pair<const char*, const char*> sentAs[] = {
      {"newTriggerPrice", "triggerPrice"}, {"newSize", "size"}, {"newPrice", "price"},
      {"newStopSurplusTriggerPrice", "stopSurplusTriggerPrice"}, {"newStopLossTriggerPrice", "stopLossTriggerPrice"},
      {"triggerPrice", "triggerPrice"}, {"executePrice", "executePrice"}, {"size", "size"}};
  return [body](const Value& row) {
    for (const auto& [sent, held] : sentAs) {
      const Value value = body.value(QString::fromLatin1(sent));
      if (value.isNull()) continue;
      const double want = value_readers::asDouble(value);
      const double have = value_readers::asDouble(row.value(QString::fromLatin1(held)));
      if (std::abs(want - have) > 1e-12 * std::max(1.0, std::abs(want))) {
        return OrderResult::fail(tr(QStringLiteral("bitget_change_not_applied"),
                                    {{QStringLiteral("orderId"), value_readers::valueText(row.value(QStringLiteral("orderId")))}}),
                                 kPlatform, {}, row);
      }
    }
    return OrderResult::ok(kPlatform, row, {});
  };
}

}  // namespace

QCoro::Task<OrderResult> BitgetFuturesAdapter::modifyFuturesLimitOrder(OrderAccount account, ModifyTarget target,
                                                                       double newPrice, double newSize,
                                                                       std::optional<double> takeProfit,
                                                                       std::optional<double> stopLoss) {
  ModifyFrame frame{target, {}, std::nullopt, buildRequestId()};
  frame.probe.type = OrderTypeKind::limit;
  frame.probe.quantity = newSize;
  if (account.apiPassphrase.reveal().trimmed().isEmpty()) {
    co_return OrderResult::fail(tr(QStringLiteral("bitget_missing_passphrase_modify_order")), kPlatform, frame.requestId);
  }
  if (target.orderId.trimmed().isEmpty() && target.clientOrderId.trimmed().isEmpty()) {
    co_return OrderResult::fail(tr(QStringLiteral("bitget_missing_id_modify_price")), kPlatform, frame.requestId);
  }
  if (!(newPrice > 0) || !(newSize > 0)) co_return OrderResult::fail(tr(QStringLiteral("bitget_modify_price_size_invalid")), kPlatform, frame.requestId);
  modifyFrame(frame, account, "", "");
  const double price = quantizePrice(frame.meta, newPrice);
  const double size = quantizeSize(frame.meta, newSize);
  const double tp = takeProfit.value_or(0) > 0 ? quantizePrice(frame.meta, *takeProfit) : 0;
  const double sl = stopLoss.value_or(0) > 0 ? quantizePrice(frame.meta, *stopLoss) : 0;
  if (!(price > 0) || !(size > 0)) {
    co_return OrderResult::fail(tr(QStringLiteral("bitget_limit_modify_normalize_failed")), kPlatform, frame.requestId);
  }
  const QString newOid = newClientOid();
  frame.putContract();
  frame.put("newClientOid", newOid);
  frame.putIdentity();
  frame.put("newPrice", formatNumber(price));
  frame.put("newSize", formatNumber(size));
  if (tp > 0) frame.put("newPresetStopSurplusPrice", formatNumber(tp));
  if (sl > 0) frame.put("newPresetStopLossPrice", formatNumber(sl));
  const ModifyTarget& t = frame.target;
  const QString prefix = QStringLiteral("[Bitget][modify-order][limit]");
  debugPrint(prefix + QStringLiteral("[send] symbol=%1 orderId=%2 clientOrderId=%3 newClientOid=%4 price=%5 size=%6 "
                                     "tp=%7 sl=%8 productType=%9")
                          .arg(t.symbol, t.orderId, t.clientOrderId, newOid, formatNumber(price), formatNumber(size),
                               tp > 0 ? formatNumber(tp) : QString(), sl > 0 ? formatNumber(sl) : QString(),
                               t.productType) +
             QStringLiteral(" marginCoin=") + t.marginCoin);
  // The order changed under newOid is the proof when the answer is lost.
  ValueMap query{{QStringLiteral("symbol"), Value(t.symbol)}, {QStringLiteral("productType"), Value(t.productType)}};
  auto sending = sendModify(account, QStringLiteral("/api/v2/mix/order/modify-order"), frame.body, prefix, t,
                            frame.requestId,
                            bitget::lookUpByClientOid(account, QStringLiteral("/api/v2/mix/order/detail"),
                                                      std::move(query), newOid));
  OrderResult result = co_await std::move(sending);
  if (result.success && result.raw && result.raw->isMap()) {
    Value raw = result.raw->shallowCopy();
    raw.insert(QStringLiteral("__localNewClientOid"), newOid);
    raw.insert(QStringLiteral("__localNewPrice"), price);
    raw.insert(QStringLiteral("__localNewSize"), size);
    result.raw = raw;
  }
  co_return result;
}

QCoro::Task<OrderResult> BitgetFuturesAdapter::modifyFuturesOpenOrderPresetTpSl(OrderAccount account,
                                                                                ModifyTarget target, double takeProfit,
                                                                                double stopLoss) {
  ModifyFrame frame{target, {}, std::nullopt, buildRequestId()};
  frame.probe.type = OrderTypeKind::limit;
  frame.probe.quantity = 1;
  const auto checked = modifyFrame(frame, account, "bitget_missing_passphrase_modify_tpsl",
                                   "bitget_missing_id_modify_tpsl");
  if (auto* failed = std::get_if<QString>(&checked)) co_return OrderResult::fail(*failed, kPlatform, frame.requestId);
  const QString newOid = newClientOid();
  frame.putContract();
  frame.put("newClientOid", newOid);
  frame.putIdentity();
  frame.put("newPresetStopSurplusPrice", takeProfit > 0 ? frame.price(takeProfit) : QStringLiteral("0"));
  frame.put("newPresetStopLossPrice", stopLoss > 0 ? frame.price(stopLoss) : QStringLiteral("0"));
  const QString prefix = QStringLiteral("[Bitget][modify-order][preset-tpsl]");
  const ModifyTarget& t = frame.target;
  debugPrint(prefix + QStringLiteral("[send] symbol=%1 orderId=%2 clientOrderId=%3 tp=%4 sl=%5 productType=%6 marginCoin=%7")
                          .arg(t.symbol, t.orderId, t.clientOrderId,
                               frame.body.value(QStringLiteral("newPresetStopSurplusPrice")).toString(),
                               frame.body.value(QStringLiteral("newPresetStopLossPrice")).toString(), t.productType,
                               t.marginCoin));
  ValueMap query{{QStringLiteral("symbol"), Value(t.symbol)}, {QStringLiteral("productType"), Value(t.productType)}};
  auto sending = sendModify(account, QStringLiteral("/api/v2/mix/order/modify-order"), frame.body, prefix, t,
                            frame.requestId,
                            bitget::lookUpByClientOid(account, QStringLiteral("/api/v2/mix/order/detail"),
                                                      std::move(query), newOid));
  co_return co_await std::move(sending);
}

QCoro::Task<OrderResult> BitgetFuturesAdapter::modifyFuturesPlanOrder(OrderAccount account, ModifyTarget target,
                                                                      PlanChange change) {
  ModifyFrame frame{target, {}, std::nullopt, buildRequestId()};
  frame.probe.type = change.limitExecution ? OrderTypeKind::limitStopLoss : OrderTypeKind::marketStopLoss;
  frame.probe.quantity = change.size.value_or(1);
  const auto checked = modifyFrame(frame, account, "bitget_missing_passphrase_modify_plan",
                                   "bitget_missing_id_modify_plan");
  if (auto* failed = std::get_if<QString>(&checked)) co_return OrderResult::fail(*failed, kPlatform, frame.requestId);
  const QString planType =
      change.planType.trimmed().isEmpty() ? QStringLiteral("normal_plan") : change.planType.trimmed().toLower();
  const QString triggerType = modifyTriggerType(change.triggerPriceType);
  frame.put("planType", planType);
  frame.putContract();
  frame.putIdentity();
  if (change.size.value_or(0) > 0) {
    const double size = quantizeSize(frame.meta, *change.size);
    if (!(size > 0)) co_return OrderResult::fail(tr(QStringLiteral("bitget_plan_size_normalize_failed")), kPlatform, frame.requestId);
    frame.put("newSize", formatNumber(size));
  }
  if (change.triggerPrice.value_or(0) > 0) {
    frame.put("newTriggerPrice", frame.price(*change.triggerPrice));
    frame.put("newTriggerType", triggerType);
  }
  if (change.limitExecution && change.executePrice.value_or(0) > 0) frame.put("newPrice", frame.price(*change.executePrice));
  // The legs go with their values, or not at all: a "0" would clear them.
  if (change.takeProfit > 0) {
    frame.put("newStopSurplusTriggerPrice", frame.price(change.takeProfit));
    frame.put("newStopSurplusTriggerType", triggerType);
  } else if (change.sendRemovedLegs) {
    frame.put("newStopSurplusTriggerPrice", QStringLiteral("0"));
  }
  if (change.stopLoss > 0) {
    frame.put("newStopLossTriggerPrice", frame.price(change.stopLoss));
    frame.put("newStopLossTriggerType", triggerType);
  } else if (change.sendRemovedLegs) {
    frame.put("newStopLossTriggerPrice", QStringLiteral("0"));
  }
  const QString prefix = QStringLiteral("[Bitget][modify-plan-order]");
  const ModifyTarget& t = frame.target;
  const auto sent = [&](const char* key) { return frame.body.value(QString::fromLatin1(key)).toString(); };
  debugPrint(prefix + QStringLiteral("[send] symbol=%1 orderId=%2 clientOrderId=%3 planType=%4 newTriggerPrice=%5 "
                                     "newPrice=%6 newSize=%7 tp=%8 sl=%9")
                          .arg(t.symbol, t.orderId, t.clientOrderId, planType, sent("newTriggerPrice"), sent("newPrice"),
                               sent("newSize"), sent("newStopSurplusTriggerPrice"), sent("newStopLossTriggerPrice")) +
             QStringLiteral(" productType=") + t.productType + QStringLiteral(" marginCoin=") + t.marginCoin);
  auto sending = sendModify(account, QStringLiteral("/api/v2/mix/order/modify-plan-order"), frame.body, prefix, t,
                            frame.requestId, planLookUp(account, t, planType == u"normal_plan" ? planType : QStringLiteral("profit_loss")),
                            planChangeFound(frame.body));
  co_return co_await std::move(sending);
}

QCoro::Task<OrderResult> BitgetFuturesAdapter::modifyFuturesTpslOrder(OrderAccount account, ModifyTarget target,
                                                                      double triggerPrice, QString triggerPriceType,
                                                                      double executePrice, QString size) {
  ModifyFrame frame{target, {}, std::nullopt, buildRequestId()};
  frame.probe.type = OrderTypeKind::marketStopLoss;
  frame.probe.quantity = 1;
  if (account.apiPassphrase.reveal().trimmed().isEmpty()) {
    co_return OrderResult::fail(tr(QStringLiteral("bitget_missing_passphrase_modify_tpsl_order")), kPlatform, frame.requestId);
  }
  if (target.orderId.trimmed().isEmpty() && target.clientOrderId.trimmed().isEmpty()) {
    co_return OrderResult::fail(tr(QStringLiteral("bitget_missing_id_modify_tpsl_order")), kPlatform, frame.requestId);
  }
  if (!(triggerPrice > 0)) co_return OrderResult::fail(tr(QStringLiteral("bitget_tpsl_trigger_invalid")), kPlatform, frame.requestId);
  modifyFrame(frame, account, "", "");
  double quantity = 0;
  if (!size.trimmed().isEmpty()) {
    const double parsed = value_readers::asDouble(Value(size.trimmed()));
    if (parsed > 0) quantity = quantizeSize(frame.meta, parsed);
  }
  const QString triggerType = modifyTriggerType(triggerPriceType);
  frame.putContract();
  frame.putIdentity();
  frame.put("triggerPrice", frame.price(triggerPrice));
  frame.put("triggerType", triggerType);
  if (executePrice > 0) frame.put("executePrice", frame.price(executePrice));
  if (quantity > 0) frame.put("size", formatNumber(quantity));
  const QString prefix = QStringLiteral("[Bitget][modify-tpsl-order]");
  const ModifyTarget& t = frame.target;
  const auto sent = [&](const char* key) { return frame.body.value(QString::fromLatin1(key)).toString(); };
  debugPrint(prefix + QStringLiteral("[send] symbol=%1 orderId=%2 clientOrderId=%3 triggerPrice=%4 triggerType=%5 "
                                     "executePrice=%6 size=%7 productType=%8 marginCoin=%9")
                          .arg(t.symbol, t.orderId, t.clientOrderId, sent("triggerPrice"), triggerType,
                               sent("executePrice"), sent("size"), t.productType, t.marginCoin));
  auto sending = sendModify(account, QStringLiteral("/api/v2/mix/order/modify-tpsl-order"), frame.body, prefix, t,
                            frame.requestId, planLookUp(account, t, QStringLiteral("profit_loss")),
                            planChangeFound(frame.body));
  co_return co_await std::move(sending);
}

QCoro::Task<OrderResult> BitgetFuturesAdapter::changeOpenOrderPresetTpSl(OrderAccount account, Target target,
                                                                         double takeProfit, double stopLoss) {
  return modifyFuturesOpenOrderPresetTpSl(std::move(account), std::move(target), takeProfit, stopLoss);
}

QCoro::Task<OrderResult> BitgetFuturesAdapter::changePlanOrderTpSl(OrderAccount account, Target target, PlanLegs legs) {
  legs.sendRemovedLegs = true;
  return modifyFuturesPlanOrder(std::move(account), std::move(target), std::move(legs));
}

QCoro::Task<OrderResult> BitgetFuturesAdapter::changeTpSlOrder(OrderAccount account, Target target,
                                                               double triggerPrice, QString triggerPriceType,
                                                               double executePrice, QString size) {
  return modifyFuturesTpslOrder(std::move(account), std::move(target), triggerPrice, std::move(triggerPriceType),
                                executePrice, std::move(size));
}

}  // namespace kw
