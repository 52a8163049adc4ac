#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/spot/bitget_order_numbers.h"
#include "exchanges/bitget/spot/bitget_order_write.h"
#include "exchanges/bitget/spot/bitget_spot_adapter.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/platform/user_stream_order_port.h"

#include <QRandomGenerator>

namespace kw {

namespace {

using value_readers::valueText;

const QString kPlatform = QStringLiteral("Bitget");
const QString kCancelReplacePath = QStringLiteral("/api/v2/spot/trade/cancel-replace-order");

QString textOf(const Value& map, const char* key) { return valueText(map.value(QLatin1String(key))).trimmed(); }

}  // namespace

QCoro::Task<Value> BitgetSpotAdapter::cancelOrderByContext(OrderAccount account, Value order,
                                                           TradePlatformService& service) {
  auto* bitget = dynamic_cast<BitGetService*>(&service);
  if (!bitget) {
    co_return Value::object(
        {{QStringLiteral("success"), false}, {QStringLiteral("message"), tr(QStringLiteral("bitget_service_mismatch"))}});
  }
  auto cancelling = bitget->cancelSpotOrderByMap(account.apiKey, account.apiPassphrase, account.apiSecret, order);
  co_return co_await std::move(cancelling);
}

QCoro::Task<QString> BitgetSpotAdapter::spotOrderState(OrderAccount account, QString orderId, QString clientOid) {
  try {
    ValueMap query{orderId.trimmed().isEmpty() ? std::pair{QStringLiteral("clientOid"), Value(clientOid.trimmed())}
                                               : std::pair{QStringLiteral("orderId"), Value(orderId.trimmed())}};
    auto getting = BitGetService::to().signedGet(account.apiKey, account.apiPassphrase, account.apiSecret,
                                                 bitget::kSpotOrderInfoPath, std::move(query));
    const HttpServiceResponse<Value> answer = co_await std::move(getting);
    const Value body = answer.data.value_or(Value());
    if (!bitget::isOkResponse(body)) co_return QString();
    const Value data = body.value(QStringLiteral("data"));
    if (data.isMap()) co_return textOf(data, "status").toLower();
    for (const Value& row : data.asList()) {
      if (row.isMap()) co_return textOf(row, "status").toLower();
    }
  } catch (...) {
  }
  co_return QString();
}

QString BitgetSpotAdapter::makeReplaceClientOid() {
  return QStringLiteral("jv_spot_mod_%1_%2").arg(clock().nowMs()).arg(QRandomGenerator::global()->bounded(1u << 20));
}

void BitgetSpotAdapter::refreshOpenOrders(const OrderAccount& account) {
  UserStreamOrderPort* orders = UserStreamOrderPort::installed();
  if (!orders || account.accountKey.trimmed().isEmpty()) return;
  RefreshOptions options;
  options.allowEmptyOpenOrders = true;
  options.includeHistory = false;
  options.bypassGlobalLimiter = true;
  spawn(orders->refreshOrdersForAccount(account, false, options));
}

QCoro::Task<OrderResult> BitgetSpotAdapter::cancelReplaceSpotOpenOrderPresetTpSl(OrderAccount account,
                                                                                 CancelReplace replace) {
  const QString requestId = makeRequestId();
  replace.symbol = replace.symbol.trimmed().toUpper();
  replace.orderId = replace.orderId.trimmed();
  replace.clientOrderId = replace.clientOrderId.trimmed();
  if (replace.symbol.isEmpty()) {
    co_return OrderResult::fail(tr(QStringLiteral("bitget_spot_replace_missing_symbol")), kPlatform, requestId);
  }
  if (replace.orderId.isEmpty() && replace.clientOrderId.isEmpty()) {
    co_return OrderResult::fail(tr(QStringLiteral("bitget_spot_replace_missing_id")), kPlatform, requestId);
  }
  if (!(replace.price > 0) || !(replace.quantity > 0)) {
    co_return OrderResult::fail(tr(QStringLiteral("bitget_spot_replace_price_size_invalid")), kPlatform, requestId);
  }
  try {
    auto sending = sendCancelReplace(account, std::move(replace), requestId);
    OrderResult result = co_await std::move(sending);
    co_return result;
  } catch (...) {
    const QString text = describeException(std::current_exception());
    debugPrint(QStringLiteral("[Bitget][Spot][cancel-replace][preset-tpsl] failed: ") + text);
    co_return OrderResult::fail(text, kPlatform, requestId);
  }
}

QCoro::Task<OrderResult> BitgetSpotAdapter::sendCancelReplace(OrderAccount account, CancelReplace replace,
                                                              QString requestId) {
  const std::optional<bitget::SpotSymbolMeta> meta =
      bitget::withPriceScaleHint(resolveSymbolMeta(replace.symbol), replace.priceScaleHint);
  const double price = bitget::quantizeSpotPrice(meta, replace.price);
  const double size = bitget::quantizeSpotSize(meta, false, replace.quantity);
  if (!(price > 0) || !(size > 0)) {
    co_return OrderResult::fail(tr(QStringLiteral("bitget_spot_price_size_precision_invalid")), kPlatform, requestId);
  }
  const QString newClientOid = makeReplaceClientOid();
  Value body = Value::object({{QStringLiteral("symbol"), replace.symbol},
                              {QStringLiteral("newClientOid"), newClientOid},
                              {QStringLiteral("price"), bitget::formatSpotNumber(price)},
                              {QStringLiteral("size"), bitget::formatSpotNumber(size)}});
  if (!replace.orderId.isEmpty()) body.insert(QStringLiteral("orderId"), replace.orderId);
  else body.insert(QStringLiteral("clientOid"), replace.clientOrderId);
  const std::pair<const char*, std::optional<double>> presets[] = {{"presetTakeProfitPrice", replace.takeProfit},
                                                                  {"executeTakeProfitPrice", replace.takeProfitExecute},
                                                                  {"presetStopLossPrice", replace.stopLoss},
                                                                  {"executeStopLossPrice", replace.stopLossExecute}};
  for (const auto& [key, value] : presets) {
    const double cut = bitget::quantizeSpotPrice(meta, value.value_or(0));
    if (cut > 0) body.insert(QLatin1String(key), bitget::formatSpotNumber(cut));
  }
  const QString fields = QStringLiteral("symbol=%1 orderId=%2 clientOrderId=%3")
                             .arg(replace.symbol, replace.orderId, replace.clientOrderId);
  debugPrint(QStringLiteral("[Bitget][Spot][cancel-replace][preset-tpsl][send] ") + fields +
             QStringLiteral(" newClientOrderId=%1 price=%2 size=%3 tp=%4 tpExec=%5 sl=%6 slExec=%7 hasTp=%8 hasSl=%9")
                 .arg(newClientOid, textOf(body, "price"), textOf(body, "size"), textOf(body, "presetTakeProfitPrice"),
                      textOf(body, "executeTakeProfitPrice"), textOf(body, "presetStopLossPrice"),
                      textOf(body, "executeStopLossPrice"),
                      body.contains(QStringLiteral("presetTakeProfitPrice")) ? QStringLiteral("true") : QStringLiteral("false"),
                      body.contains(QStringLiteral("presetStopLossPrice")) ? QStringLiteral("true") : QStringLiteral("false")) +
             QStringLiteral(" priceScaleHint=") +
             (replace.priceScaleHint ? QString::number(*replace.priceScaleHint) : QString()));
  exchange_shared::OrderWrite write = bitget::orderWrite(account, kCancelReplacePath, body, QStringLiteral("SpotReplace"),
                                                         newClientOid, requestId);
  // The data's "success" says whether the new order stood; "failure" is
  // the exchange's refusal of it.
  write.read = [](const exchange_shared::WriteAnswer& answer) -> std::optional<OrderResult> {
    std::optional<OrderResult> read = bitget::readWriteAnswer(answer);
    if (!read || !read->success) return read;
    const Value data = answer.body.value(QStringLiteral("data"));
    const QString outcome = data.isMap() ? textOf(data, "success").toLower() : QString();
    if (outcome.isEmpty() || outcome == u"success") return read;
    const QString msg = textOf(data, "msg");
    return OrderResult::fail(bitget::errorText(msg.isEmpty() ? tr(QStringLiteral("bitget_replace_failed")) : msg),
                             kPlatform, {}, answer.body);
  };
  write.lookUp = bitget::lookUpByClientOid(account, bitget::kSpotOrderInfoPath, {}, newClientOid);
  auto sending = exchange_shared::sendOrderWrite(std::move(write));
  OrderResult result = co_await std::move(sending);
  // Whatever came back, the old order may be gone and a new one placed:
  // the account's open orders are read again.
  refreshOpenOrders(account);
  debugPrint(QStringLiteral("[Bitget][Spot][cancel-replace][preset-tpsl][resp] success=") +
             (result.success ? QStringLiteral("true ") : QStringLiteral("false ")) + fields);
  // An answer the exchange gave (done or refused) carries what was sent.
  const Value raw = result.raw.value_or(Value());
  if (raw.isMap() && raw.contains(QStringLiteral("code"))) {
    Value marked = raw.shallowCopy();
    marked.insert(QStringLiteral("__localNewClientOid"), newClientOid);
    marked.insert(QStringLiteral("__localNewPrice"), price);
    marked.insert(QStringLiteral("__localNewSize"), size);
    result.raw = marked;
  }
  co_return result;
}

}  // namespace kw
