// OKX take-profit/stop-loss changes, as the legs attached to an
// ordinary order or as an algo order's trigger prices.
#include "exchanges/okx/modify/okx_order_amends.h"

#include "common/i18n/translation.h"
#include "exchanges/okx/modify/okx_modify_paths.h"
#include "foundation/literal_key.h"
#include "services/platform/trade_platform_service.h"
#include "services/platform/rows/order_answer.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/number_format.h"

namespace kw {

namespace {

// An exchange call that could not be made, in the form its answers take.
Value failedAnswer(const QString& message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

QString credential(const Value& account, const char* key) {
  const Value value = account.value(literalKey(key));
  return (value.isSecret() ? value.revealSecret() : OrderRows::text(value)).trimmed();
}

QString priceText(std::optional<double> price) { return price ? num::formatDouble(*price) : QString(); }

std::optional<double> positive(double price) { return price > 0 ? std::optional<double>(price) : std::nullopt; }

QString failureMessage(const Value& answer) {
  const QString message = OrderAnswer::messageOf(answer);
  if (!message.isEmpty()) return message;
  return tr(QStringLiteral("platform_modify_take_profit_stop_loss_failed"),
            TranslationParams{{QStringLiteral("platform"), QStringLiteral("OKX")}});
}

}  // namespace

OrderOkxAmends::Identity OrderOkxAmends::readIdentity(const Value& order) {
  Identity id;
  id.orderId = OrderRows::firstText(order, {"orderId", "ordId"});
  id.clientOrderId = OrderRows::firstText(order, {"clientOrderId", "clOrdId"});
  id.algoId = OrderRows::firstText(order, {"algoId"});
  id.algoClientId = OrderRows::firstText(order, {"clientAlgoId", "algoClOrdId"});
  // An algo id equal to the order id marks an algo row.
  id.hasOrderIdentity = (!id.orderId.isEmpty() && id.orderId != id.algoId) ||
                        (!id.clientOrderId.isEmpty() && id.clientOrderId != id.algoClientId);
  id.hasAlgoIdentity = !id.algoId.isEmpty() || !id.algoClientId.isEmpty();
  const Value legs = order.value(QStringLiteral("attachAlgoOrds"));
  id.hasAttachedLegs = legs.isList() && legs.size() > 0;
  return id;
}

QCoro::Task<Value> OrderOkxAmends::amendOkxSpotAttachedTpSlOrder(TradePlatformService& service, QString accountKey,
                                                                 SecretText apiKey, SecretText apiPassphrase,
                                                                 SecretText apiSecret, QString clOrdId, Value order,
                                                                 QString ordId, std::optional<double> stopLoss,
                                                                 QString symbol, std::optional<double> takeProfit) {
  auto* amends = dynamic_cast<OkxTpSlAmends*>(&service);
  if (!amends) co_return failedAnswer(tr(QStringLiteral("okx_tpsl_amend_unavailable")));
  try {
    QCoro::Task<Value> amend = amends->amendAttachedTpSlOrder(accountKey, apiKey, apiPassphrase, apiSecret, clOrdId,
                                                              order, ordId, stopLoss, symbol, takeProfit);
    co_return co_await std::move(amend);
  } catch (...) {
    co_return failedAnswer(describeException(std::current_exception()));
  }
}

QCoro::Task<Value> OrderOkxAmends::amendOkxFuturesAlgoOrderByContext(Value account, std::optional<QString> algoId,
                                                                     std::optional<QString> algoClOrdId,
                                                                     TradePlatformService& service,
                                                                     std::optional<double> stopLoss, QString symbol,
                                                                     std::optional<double> takeProfit) {
  if (OrderRows::upperText(account.value(QStringLiteral("platform"))) != QLatin1String("OKX")) {
    co_return failedAnswer(tr(QStringLiteral("okx_service_mismatch")));
  }
  auto* amends = dynamic_cast<OkxTpSlAmends*>(&service);
  if (!amends) co_return failedAnswer(tr(QStringLiteral("okx_tpsl_amend_unavailable")));
  try {
    SecretText apiKey(credential(account, "apiKey"));
    SecretText passphrase(credential(account, "apiPassphrase"));
    SecretText secret(credential(account, "apiSecret"));
    QCoro::Task<Value> amend = amends->amendAlgoOrder(apiKey, passphrase, secret, algoId, algoClOrdId, stopLoss,
                                                      symbol, takeProfit);
    co_return co_await std::move(amend);
  } catch (...) {
    co_return failedAnswer(describeException(std::current_exception()));
  }
}

namespace {

Value notSentAnswer(const QString& message) {
  Value answer = failedAnswer(message);
  answer.insert(QStringLiteral("sent"), false);
  return answer;
}

}  // namespace

QCoro::Task<Value> OkxTpSlAmends::amendSpotAttachedTpSlOrderWithPrice(OrderAccount, QString, Value, QString,
                                                                      std::optional<double>, QString,
                                                                      std::optional<double>, double) {
  co_return notSentAnswer(tr(QStringLiteral("okx_tpsl_amend_unavailable")));
}

QCoro::Task<Value> OkxTpSlAmends::amendSpotAlgoTpSlOrder(OrderAccount, QString, QString, Value, std::optional<double>,
                                                         QString, std::optional<double>) {
  co_return notSentAnswer(tr(QStringLiteral("okx_tpsl_amend_unavailable")));
}

QCoro::Task<Value> OrderOkxAmends::amendOkxSpotAttachedTpSlOrderWithPrice(TradePlatformService& service,
                                                                          OrderAccount account, QString clOrdId,
                                                                          Value order, QString ordId,
                                                                          std::optional<double> stopLoss,
                                                                          QString symbol,
                                                                          std::optional<double> takeProfit,
                                                                          double newPrice) {
  auto* amends = dynamic_cast<OkxTpSlAmends*>(&service);
  if (!amends) co_return notSentAnswer(tr(QStringLiteral("okx_tpsl_amend_unavailable")));
  try {
    QCoro::Task<Value> amend = amends->amendSpotAttachedTpSlOrderWithPrice(std::move(account), clOrdId, order, ordId,
                                                                           stopLoss, symbol, takeProfit, newPrice);
    co_return co_await std::move(amend);
  } catch (...) {
    co_return failedAnswer(describeException(std::current_exception()));
  }
}

QCoro::Task<Value> OrderOkxAmends::amendOkxSpotAlgoTpSlOrder(TradePlatformService& service, OrderAccount account,
                                                             QString algoId, QString clientAlgoId, Value order,
                                                             std::optional<double> stopLoss, QString symbol,
                                                             std::optional<double> takeProfit) {
  auto* amends = dynamic_cast<OkxTpSlAmends*>(&service);
  if (!amends) co_return notSentAnswer(tr(QStringLiteral("okx_tpsl_amend_unavailable")));
  try {
    QCoro::Task<Value> amend = amends->amendSpotAlgoTpSlOrder(std::move(account), algoId, clientAlgoId, order,
                                                              stopLoss, symbol, takeProfit);
    co_return co_await std::move(amend);
  } catch (...) {
    co_return failedAnswer(describeException(std::current_exception()));
  }
}

namespace {

// Where an amend goes, or why it goes nowhere (no account, no price to set).
std::optional<OrderResult> amendTargetOf(OrderModifyPort& port, const QString& accountKey, bool anyPrice,
                                         TpSlTarget& target) {
  return port.resolveTpSlTarget(accountKey, anyPrice, QStringLiteral("amend-empty"), target);
}

}  // namespace

// --- The paths' amends of swap TP/SL

QCoro::Task<OrderResult> OkxModifyPaths::updateOkxOpenOrderTpSlByAccountKey(QString accountKey, Value order,
                                                                          std::optional<double> stopLossPrice,
                                                                          QString symbol,
                                                                          std::optional<double> takeProfitPrice) {
  TpSlTarget target;
  if (auto refused = amendTargetOf(port_, accountKey, stopLossPrice || takeProfitPrice, target)) co_return *refused;
  const Value row = order.isMap() ? order.shallowCopy() : Value::object({});
  const OrderOkxAmends::Identity id = OrderOkxAmends::readIdentity(row);
  if (!id.hasOrderIdentity && !id.hasAlgoIdentity) {
    co_return OrderResult::fail(tr(QStringLiteral("missing_order_identifier")), target.platform,
                                QStringLiteral("okx-open-order-tpsl-missing-identity"), row);
  }
  if (id.hasOrderIdentity && !id.hasAttachedLegs && !id.hasAlgoIdentity) {
    co_return OrderResult::fail(tr(QStringLiteral("okx_spot_missing_attach_algo_context")), target.platform,
                                QStringLiteral("okx-open-order-tpsl-missing-attach-context"), row);
  }
  // Every argument is a named local: temporaries inside a co_await's
  // arguments are not safe with this compiler.
  const LifetimeGuard guard = port_.lifetimeGuard();
  Value answer;
  if (id.hasOrderIdentity && id.hasAttachedLegs) {
    // The attached amend rewrites both legs, so an unchanged one is sent as it stands.
    std::optional<double> tp = takeProfitPrice;
    if (!tp) tp = positive(OrderTradeLineRows::resolveInlineTakeProfitPrice(row));
    std::optional<double> sl = stopLossPrice;
    if (!sl) sl = positive(OrderTradeLineRows::resolveInlineStopLossPrice(row));
    const QString clOrdId = id.orderId.isEmpty() ? id.clientOrderId : QString();
    SecretText apiKey(credential(target.account, "apiKey"));
    SecretText passphrase(credential(target.account, "apiPassphrase"));
    SecretText secret(credential(target.account, "apiSecret"));
    QCoro::Task<Value> amend = OrderOkxAmends::amendOkxSpotAttachedTpSlOrder(
        *target.service, accountKey, apiKey, passphrase, secret, clOrdId, row, id.orderId, sl, symbol, tp);
    answer = co_await std::move(amend);
  } else {
    std::optional<QString> algoId;
    std::optional<QString> algoClOrdId;
    if (!id.algoId.isEmpty()) {
      algoId = id.algoId;
    } else {
      algoClOrdId = id.algoClientId;
    }
    QCoro::Task<Value> amend = OrderOkxAmends::amendOkxFuturesAlgoOrderByContext(
        target.account, algoId, algoClOrdId, *target.service, stopLossPrice, symbol, takeProfitPrice);
    answer = co_await std::move(amend);
  }
  if (!guard || !OrderAnswer::succeeded(answer)) {
    co_return OrderResult::fail(failureMessage(answer), target.platform,
                                QStringLiteral("okx-open-order-tpsl-amend-failed"), answer);
  }
  if (takeProfitPrice) port_.rememberPendingOrderTpSlCue(accountKey, true, row, *takeProfitPrice);
  if (stopLossPrice) port_.rememberPendingOrderTpSlCue(accountKey, false, row, *stopLossPrice);
  port_.optimisticallyUpdateFuturesOpenOrderTpSl(accountKey, row, stopLossPrice, takeProfitPrice);
  port_.listHookSyncPositionsTpSl(accountKey, true);
  port_.followUpAcceptedTpSl(accountKey, false, false);
  QString requestId;
  for (const char* key : {"requestId", "orderId", "algoId"}) {
    if (requestId.isEmpty()) requestId = OrderRows::text(answer.value(literalKey(key)));
  }
  co_return OrderResult::ok(target.platform, answer,
                            requestId.isEmpty() ? QStringLiteral("okx-open-order-tpsl-amend") : requestId);
}

QCoro::Task<OrderResult> OkxModifyPaths::amendOkxFuturesAlgoOrderByAccountKey(QString accountKey,
                                                                            std::optional<QString> algoId,
                                                                            std::optional<QString> clientAlgoId,
                                                                            std::optional<double> stopLossPrice,
                                                                            QString symbol,
                                                                            std::optional<double> takeProfitPrice) {
  TpSlTarget target;
  if (auto refused = amendTargetOf(port_, accountKey, stopLossPrice || takeProfitPrice, target)) co_return *refused;
  debugPrint(QStringLiteral("[TradeLine][modify-tpsl][okx-amend-algo][request] accountKey=") + accountKey +
             QStringLiteral(" symbol=") + symbol + QStringLiteral(" algoId=") + algoId.value_or(QString()) +
             QStringLiteral(" clientAlgoId=") + clientAlgoId.value_or(QString()) + QStringLiteral(" takeProfitPrice=") +
             priceText(takeProfitPrice) + QStringLiteral(" stopLossPrice=") + priceText(stopLossPrice) +
             QStringLiteral(" triggerPriceType=last"));
  const LifetimeGuard guard = port_.lifetimeGuard();
  QCoro::Task<Value> amend = OrderOkxAmends::amendOkxFuturesAlgoOrderByContext(
      target.account, algoId, clientAlgoId, *target.service, stopLossPrice, symbol, takeProfitPrice);
  const Value answer = co_await std::move(amend);
  if (!guard)
    co_return OrderResult::fail(failureMessage(answer), target.platform, QStringLiteral("amend-failed"), answer);
  debugPrint(QStringLiteral("[TradeLine][modify-tpsl][okx-amend-algo][response] accountKey=") + accountKey +
             QStringLiteral(" symbol=") + symbol + QStringLiteral(" resp=") + json::writeText(answer));
  if (!OrderAnswer::succeeded(answer)) {
    co_return OrderResult::fail(failureMessage(answer), target.platform, QStringLiteral("amend-failed"), answer);
  }
  spawn(port_.refreshRecordsAfterAction(port_.toOrderAccount(accountKey, target.account), OrderMarketType::futures));
  port_.followUpAcceptedTpSl(accountKey, false, false);
  QString requestId = OrderRows::text(answer.value(QStringLiteral("algoId")));
  if (requestId.isEmpty()) requestId = OrderRows::text(answer.value(QStringLiteral("algoClOrdId")));
  co_return OrderResult::ok(target.platform, answer, requestId);
}

QCoro::Task<std::optional<OrderResult>> OkxModifyPaths::amendFuturesOpenOrderTpSl(QString accountKey, Value order,
                                                                                std::optional<double> stopLoss,
                                                                                QString symbol,
                                                                                std::optional<double> takeProfit) {
  QCoro::Task<OrderResult> update =
      updateOkxOpenOrderTpSlByAccountKey(std::move(accountKey), std::move(order), stopLoss, std::move(symbol), takeProfit);
  co_return co_await std::move(update);
}

QCoro::Task<std::optional<OrderResult>> OkxModifyPaths::amendFuturesAlgoOrder(QString accountKey,
                                                                            std::optional<QString> algoId,
                                                                            std::optional<QString> clientAlgoId,
                                                                            std::optional<double> stopLoss,
                                                                            QString symbol,
                                                                            std::optional<double> takeProfit) {
  QCoro::Task<OrderResult> amend = amendOkxFuturesAlgoOrderByAccountKey(
      std::move(accountKey), std::move(algoId), std::move(clientAlgoId), stopLoss, std::move(symbol), takeProfit);
  co_return co_await std::move(amend);
}

}  // namespace kw
