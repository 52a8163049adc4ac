#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/bitget/bitget_order_settle.h"
#include "exchanges/bitget/futures/bitget_futures_adapter.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "services/transport/http_failure.h"

#include <QRandomGenerator>

// Changes of open Bitget futures orders: limit price and size, a limit
// order's preset TP/SL, plan orders and stand-alone TP/SL orders.
namespace kw {

namespace {

const QString kPlatform = QStringLiteral("Bitget");
const QString kNoAnswer = QStringLiteral("Bitget REST 请求失败，请检查网络或稍后重试");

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
    ModifyFrame& frame, const OrderAccount& account, const char* passphraseText, const char* identityText) {
  if (account.apiPassphrase.reveal().trimmed().isEmpty()) return QString::fromUtf8(passphraseText);
  ModifyTarget& t = frame.target;
  t.symbol = t.symbol.trimmed().toUpper();
  t.orderId = t.orderId.trimmed();
  t.clientOrderId = t.clientOrderId.trimmed();
  if (t.orderId.isEmpty() && t.clientOrderId.isEmpty()) return QString::fromUtf8(identityText);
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
                                                          QString prefix, ModifyTarget target, QString requestId) {
  const QString ids = QStringLiteral(" symbol=%1 orderId=%2 clientOrderId=%3")
                          .arg(target.symbol, target.orderId, target.clientOrderId);
  try {
    auto posting = signedPostRest(account, std::move(body), path);
    const HttpServiceResponse<Value> answer = co_await std::move(posting);
    if (answer.statusCode == 0 || !answer.data || !answer.data->isMap()) {
      co_return OrderResult::fail(kNoAnswer, kPlatform, requestId);
    }
    const Value& map = *answer.data;
    if (isOkResponse(map)) {
      debugPrint(prefix + QStringLiteral("[resp] success=true") + ids + QStringLiteral(" raw=") + json::writeText(map));
      co_return OrderResult::ok(kPlatform, map, requestId);
    }
    const QString message = bitget::resolveApiError(map);
    debugPrint(prefix + QStringLiteral("[resp] success=false") + ids + QStringLiteral(" message=") + message +
               QStringLiteral(" raw=") + json::writeText(map));
    co_return OrderResult::fail(message, kPlatform, requestId, map);
  } catch (const HttpFailure& failure) {
    const Value decoded =
        failure.response() ? GeneralUtils::decodeErrorBody(failure.response()->data.value_or(Value())) : Value();
    if (decoded.isMap()) co_return OrderResult::fail(bitget::resolveApiError(decoded), kPlatform, requestId, decoded);
    co_return OrderResult::fail(decoded.isNull() ? QString::fromUtf8(failure.what()) : value_readers::valueText(decoded),
                                kPlatform, requestId);
  } catch (...) {
    const QString text = describeException(std::current_exception());
    debugPrint(prefix + QStringLiteral(" 异常: ") + text);
    co_return OrderResult::fail(text, kPlatform, requestId);
  }
}

QCoro::Task<OrderResult> BitgetFuturesAdapter::modifyFuturesLimitOrder(OrderAccount account, ModifyTarget target,
                                                                       double newPrice, double newSize,
                                                                       std::optional<double> takeProfit,
                                                                       std::optional<double> stopLoss) {
  ModifyFrame frame{target, {}, std::nullopt, buildRequestId()};
  frame.probe.type = OrderTypeKind::limit;
  frame.probe.quantity = newSize;
  if (account.apiPassphrase.reveal().trimmed().isEmpty()) {
    co_return OrderResult::fail(QStringLiteral("缺少 API Passphrase，无法修改委托"), kPlatform, frame.requestId);
  }
  if (target.orderId.trimmed().isEmpty() && target.clientOrderId.trimmed().isEmpty()) {
    co_return OrderResult::fail(QStringLiteral("缺少 Bitget 委托标识，无法修改价格"), kPlatform, frame.requestId);
  }
  if (!(newPrice > 0) || !(newSize > 0)) co_return OrderResult::fail(QStringLiteral("新的价格或数量无效"), kPlatform, frame.requestId);
  modifyFrame(frame, account, "", "");
  const double price = quantizePrice(frame.meta, newPrice);
  const double size = quantizeSize(frame.meta, newSize);
  const double tp = takeProfit.value_or(0) > 0 ? quantizePrice(frame.meta, *takeProfit) : 0;
  const double sl = stopLoss.value_or(0) > 0 ? quantizePrice(frame.meta, *stopLoss) : 0;
  if (!(price > 0) || !(size > 0)) {
    co_return OrderResult::fail(QStringLiteral("Bitget 限价改单参数归一化失败"), kPlatform, frame.requestId);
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
  auto sending = sendModify(account, QStringLiteral("/api/v2/mix/order/modify-order"), frame.body, prefix, t,
                            frame.requestId);
  OrderResult result = co_await std::move(sending);
  if (!result.success) {
    // A lost answer, or a refusal of a resend the transport made after the
    // change went through ("order does not exist"): the new clientOid tells
    // whether the order was changed, and the change is never sent again.
    ValueMap query{{QStringLiteral("symbol"), Value(t.symbol)}, {QStringLiteral("productType"), Value(t.productType)}};
    auto settling = bitget::settleByClientOid(account, QStringLiteral("/api/v2/mix/order/detail"), std::move(query),
                                              QStringLiteral("Modify"), newOid, frame.requestId);
    OrderResult settled = co_await std::move(settling);
    if (settled.success || !result.raw) result = std::move(settled);
  }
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
  const auto checked = modifyFrame(frame, account, "缺少 API Passphrase，无法修改止盈止损",
                                   "缺少 Bitget 委托标识，无法修改止盈止损");
  if (auto* failed = std::get_if<QString>(&checked)) co_return OrderResult::fail(*failed, kPlatform, frame.requestId);
  frame.putContract();
  frame.put("newClientOid", newClientOid());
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
  auto sending = sendModify(account, QStringLiteral("/api/v2/mix/order/modify-order"), frame.body, prefix, t,
                            frame.requestId);
  co_return co_await std::move(sending);
}

QCoro::Task<OrderResult> BitgetFuturesAdapter::modifyFuturesPlanOrder(OrderAccount account, ModifyTarget target,
                                                                      PlanChange change) {
  ModifyFrame frame{target, {}, std::nullopt, buildRequestId()};
  frame.probe.type = change.limitExecution ? OrderTypeKind::limitStopLoss : OrderTypeKind::marketStopLoss;
  frame.probe.quantity = change.size.value_or(1);
  const auto checked = modifyFrame(frame, account, "缺少 API Passphrase，无法修改计划委托",
                                   "缺少 Bitget 委托标识，无法修改计划委托");
  if (auto* failed = std::get_if<QString>(&checked)) co_return OrderResult::fail(*failed, kPlatform, frame.requestId);
  const QString planType =
      change.planType.trimmed().isEmpty() ? QStringLiteral("normal_plan") : change.planType.trimmed().toLower();
  const QString triggerType = modifyTriggerType(change.triggerPriceType);
  frame.put("planType", planType);
  frame.putContract();
  frame.putIdentity();
  if (change.size.value_or(0) > 0) {
    const double size = quantizeSize(frame.meta, *change.size);
    if (!(size > 0)) co_return OrderResult::fail(QStringLiteral("Bitget 计划单数量归一化失败"), kPlatform, frame.requestId);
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
                            frame.requestId);
  co_return co_await std::move(sending);
}

QCoro::Task<OrderResult> BitgetFuturesAdapter::modifyFuturesTpslOrder(OrderAccount account, ModifyTarget target,
                                                                      double triggerPrice, QString triggerPriceType,
                                                                      double executePrice, QString size) {
  ModifyFrame frame{target, {}, std::nullopt, buildRequestId()};
  frame.probe.type = OrderTypeKind::marketStopLoss;
  frame.probe.quantity = 1;
  if (account.apiPassphrase.reveal().trimmed().isEmpty()) {
    co_return OrderResult::fail(QStringLiteral("缺少 API Passphrase，无法修改止盈止损委托"), kPlatform, frame.requestId);
  }
  if (target.orderId.trimmed().isEmpty() && target.clientOrderId.trimmed().isEmpty()) {
    co_return OrderResult::fail(QStringLiteral("缺少 Bitget 委托标识，无法修改止盈止损委托"), kPlatform, frame.requestId);
  }
  if (!(triggerPrice > 0)) co_return OrderResult::fail(QStringLiteral("Bitget 止盈止损触发价无效"), kPlatform, frame.requestId);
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
                            frame.requestId);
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
