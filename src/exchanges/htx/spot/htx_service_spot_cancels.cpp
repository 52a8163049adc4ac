// HtxService: spot cancels over the account's spot trade socket.
#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_order_write.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/htx/spot/htx_spot_rows.h"
#include "exchanges/htx/spot/htx_spot_trade_socket.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"

namespace kw {

namespace {

using value_readers::valueText;

Value cancelFailure(const QString& message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

// The order's record, looked up by its id (else its client id) after a
// cancel whose answer named nothing or did not come.
QCoro::Task<exchange_shared::OrderLookUpAnswer> lookUpSpotCancelTarget(HtxService* service, LifetimeGuard alive,
                                                                       OrderAccount account, QString orderId,
                                                                       QString clientOrderId) {
  exchange_shared::OrderLookUpAnswer found;
  if (!alive) co_return found;
  try {
    auto getting = orderId.isEmpty()
                       ? service->signedGet(account.apiKey, account.apiSecret,
                                            {{QStringLiteral("clientOrderId"), clientOrderId}},
                                            QStringLiteral("/v1/order/orders/getClientOrder"),
                                            exchange_shared::orderWriteContext())
                       : service->signedGet(account.apiKey, account.apiSecret, {},
                                            QStringLiteral("/v1/order/orders/") + orderId,
                                            exchange_shared::orderWriteContext());
    const HttpServiceResponse<Value> response = co_await std::move(getting);
    found.answer = response.data.value_or(Value());
    const Value& record = found.answer.get(QStringLiteral("data"));
    if (response.statusCode == 200 && found.answer.isMap() && htx::isOkResponse(found.answer) && record.isMap() &&
        record.size() > 0)
      found.row = record;
  } catch (...) {
    debugPrint(QStringLiteral("[HTX][WS][spot-order][cancel][look-up] ") + describeException(std::current_exception()));
  }
  co_return found;
}

}  // namespace

QCoro::Task<exchange_shared::WriteAnswer> HtxService::sendSpotCancel(OrderAccount account, Value params,
                                                                     QString requestId, CallContext context) {
  const LifetimeGuard alive = tradeLifetime_.guard();
  exchange_shared::WriteAnswer answer;
  answer.sent = false;
  auto readying = ensureSpotOrderWs(account);
  const std::optional<QString> key = co_await std::move(readying);
  if (!alive) co_return answer;
  if (!key) {
    answer.text = tr(QStringLiteral("htx_spot_cancel_ws_auth_failed"));
    co_return answer;
  }
  debugPrint(QStringLiteral("[HTX][WS][spot-order][cancel][send] requestId=") + requestId + QStringLiteral(" params=") +
             json::writeText(params));
  auto exchanging = sendSpotOrderWs(*key,
                                    Value::object({{QStringLiteral("cid"), requestId},
                                                   {QStringLiteral("ch"), QStringLiteral("cancel")},
                                                   {QStringLiteral("params"), params}}),
                                    requestId, context.answerLimitMs());
  const OrderWsSessionExchange sent = co_await std::move(exchanging);
  if (!alive) co_return exchange_shared::WriteAnswer{};
  answer = htx::writeAnswerOfSocket(sent);
  if (!answer.sent) answer.text = tr(QStringLiteral("htx_spot_trade_ws_stream_not_established"));
  debugPrint(QStringLiteral("[HTX][WS][spot-order][cancel][resp] requestId=") + requestId + QStringLiteral(" data=") +
             (sent.reply ? json::writeText(*sent.reply) : sent.failure));
  co_return answer;
}

QCoro::Task<Value> HtxService::cancelSpotOrderByMap(OrderAccount account, Value row) {
  const QString orderId = htx::firstNonEmptyField(row, {"orderId", "algoId", "id", "order-id", "algo-order-id"});
  const QString clientOrderId = htx::firstNonEmptyField(
      row, {"clientOrderId", "clientAlgoId", "client-order-id", "client-algo-id", "clientOid", "client-oid"});
  if (orderId.isEmpty() && clientOrderId.isEmpty()) co_return cancelFailure(tr(QStringLiteral("missing_order_identifier")));
  const LifetimeGuard alive = tradeLifetime_.guard();
  const QString requestId = htx::buildSpotRequestId();
  const Value params =
      orderId.isEmpty() ? Value::object({{QStringLiteral("client-order-ids"), Value(ValueList{Value(clientOrderId)})}})
                        : Value::object({{QStringLiteral("order-ids"), Value(ValueList{Value(orderId)})}});
  exchange_shared::OrderWrite write{
      .labels = {kPlatformName, QStringLiteral("htx_cancel_unconfirmed")},
      .tag = QStringLiteral("Cancel"),
      .clientOrderId = orderId.isEmpty() ? clientOrderId : orderId,
      .requestId = requestId,
      .send = [this, account, params, requestId](CallContext context) {
        return sendSpotCancel(account, params, requestId, std::move(context));
      },
      .read = [orderId, clientOrderId](const exchange_shared::WriteAnswer& answer) {
        return htx::readSpotCancelAnswer(answer, orderId, clientOrderId);
      },
      .lookUp = [this, alive, account, orderId, clientOrderId] {
        return lookUpSpotCancelTarget(this, alive, account, orderId, clientOrderId);
      },
      .found = htx::spotCancelFoundRow};
  auto cancelling = exchange_shared::sendOrderWrite(std::move(write));
  const OrderResult result = co_await std::move(cancelling);
  if (!alive) co_return cancelFailure(QStringLiteral("closed"));
  co_return htx::cancelMapOf(result);
}

}  // namespace kw
