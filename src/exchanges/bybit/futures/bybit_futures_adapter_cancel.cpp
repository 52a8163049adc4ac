#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/futures/bybit_futures_adapter.h"
#include "exchanges/bybit/futures/bybit_futures_rows.h"
#include "exchanges/bybit/futures/bybit_order_watch.h"
#include "exchanges/bybit/futures/bybit_order_write.h"
#include "foundation/diagnostics.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "services/transport/web_socket_service.h"

namespace kw {

namespace {

using value_readers::valueText;

const QString kCancelOp = QStringLiteral("order.cancel");

QString trimmedText(const Value& value) { return value.isNull() ? QString() : valueText(value).trimmed(); }

Value failure(const QString& message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

QString bybitText(const char* key) { return tr(QString::fromLatin1(key), {{QStringLiteral("platform"), QStringLiteral("Bybit")}}); }

// "inverse" for a product type or category naming inverse or coin,
// "option" for one naming option, else "linear".
QString cancelCategoryOf(const Value& row) {
  QString text = trimmedText(row.get(QStringLiteral("productType")));
  if (text.isEmpty()) text = trimmedText(row.get(QStringLiteral("category")));
  text = text.toLower();
  if (text.contains(QLatin1String("inverse")) || text.contains(QLatin1String("coin"))) return QStringLiteral("inverse");
  if (text.contains(QLatin1String("option"))) return QStringLiteral("option");
  return QStringLiteral("linear");
}

}  // namespace

QCoro::Task<Value> BybitFuturesAdapter::cancelOrderByContext(OrderAccount account, Value order,
                                                             TradePlatformService& service) {
  auto* bybit = dynamic_cast<ByBitService*>(&service);
  if (!bybit) co_return failure(bybitText("platform_service_type_mismatch"));
  const QString symbol = trimmedText(order.get(QStringLiteral("symbol"))).toUpper();
  const QString orderId = trimmedText(order.get(QStringLiteral("orderId")));
  // The exchange's id wins: the client id is used only without it.
  const QString clientOrderId = orderId.isEmpty() ? trimmedText(order.get(QStringLiteral("clientOrderId"))) : QString();
  const Value& strictFlag = order.get(QStringLiteral("strictCancelVerify"));
  const bool strict = strictFlag.isBool() && strictFlag.toBool();
  if (symbol.isEmpty() || (orderId.isEmpty() && clientOrderId.isEmpty()))
    co_return failure(bybitText("cancel_missing_required_params"));
  const QString category = cancelCategoryOf(order);
  const LifetimeGuard guard = lifetime_.guard();
  const BybitOrderRef ref{account.apiKey,
                          account.apiSecret,
                          symbol,
                          orderId.isEmpty() ? std::nullopt : std::optional<QString>(orderId),
                          clientOrderId.isEmpty() ? std::nullopt : std::optional<QString>(clientOrderId),
                          category};
  const auto fallBack = [&](const QString& reason) {
    debugPrint(QStringLiteral("[Bybit][Futures][WS][cancel][fallback-rest] reason=") + reason + QStringLiteral(" symbol=") +
               symbol + QStringLiteral(" orderId=") + orderId + QStringLiteral(" clientOrderId=") + clientOrderId);
    return bybit->cancelFuturesOrder(ref, strict);
  };

  const QString key = bybit::tradeSocketKey(account, OrderMarketType::futures);
  auto readying = socket_.ensureReady(account, OrderMarketType::futures);
  const bool ready = co_await std::move(readying);
  if (!guard) co_return failure(tr(QStringLiteral("unknown_error")));
  if (!ready) {
    auto cancelling = fallBack(QStringLiteral("auth_failed"));
    co_return co_await std::move(cancelling);
  }

  const QString requestId = buildRequestId();
  Value args = Value::object({{QStringLiteral("category"), category}, {QStringLiteral("symbol"), symbol}});
  if (!orderId.isEmpty())
    args.insert(QStringLiteral("orderId"), orderId);
  else
    args.insert(QStringLiteral("orderLinkId"), clientOrderId);
  debugPrint(QStringLiteral("[Bybit][Futures][WS][order.cancel][send] requestId=") + requestId + QStringLiteral(" wsKey=") +
             key + QStringLiteral(" args=") + json::writeText(args));
  // Listening from before the cancel leaves, so its push cannot slip past.
  std::optional<bybit::OrderStateWatch> watch;
  if (strict) {
    const QString accountKey = account.accountKey.trimmed();
    watch.emplace(accountKey.isEmpty() ? nullptr : ws_.stream(bybit->buildUserWsKey(accountKey, true)), orderId,
                  clientOrderId, symbol);
  }
  // Set when the socket cannot carry the cancel (the frame did not leave,
  // or Bybit says the socket does not take the op): nothing was cancelled.
  const auto byRest = std::make_shared<QString>();
  const Value frame = bybit::buildTradeFrame(kCancelOp, requestId, args, clock().nowMs());
  exchange_shared::OrderWrite write{
      .labels = {platform(), QStringLiteral("bybit_cancel_unconfirmed")},
      .tag = QStringLiteral("Cancel"),
      .clientOrderId = orderId.isEmpty() ? clientOrderId : orderId,
      .requestId = requestId,
      .send = [this, key, frame, requestId, byRest](CallContext context) {
        return sendCancelFrame(key, frame, requestId, byRest, std::move(context));
      },
      // A refusal is Bybit's own answer: no second road.
      .read = [](const exchange_shared::WriteAnswer& answer) {
        return bybit::readOrderWrite(answer, bybit::refusalMessage);
      },
      .lookUp = [bybit, ref] { return bybit::lookUpForWrite(bybit, ref); },
      .found = bybit::cancelFound};
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  const OrderResult outcome = co_await std::move(writing);
  if (!guard) co_return failure(tr(QStringLiteral("unknown_error")));
  if (!byRest->isEmpty()) {
    auto cancelling = fallBack(*byRest);
    co_return co_await std::move(cancelling);
  }
  Value result = bybit::cancelAnswerOf(outcome, orderId, clientOrderId);
  // Found cancelled by the look-up: the exchange's row says so already.
  if (!outcome.success || !result.value(QStringLiteral("verifiedBy")).isNull()) co_return result;
  const Value reply = outcome.raw.value_or(Value());
  if (!strict) co_return result;
  auto watching = watch->finalState(kCancelWatchMs);
  const std::optional<Value> pushedRow = co_await std::move(watching);
  const bool pushed = pushedRow.has_value();
  if (!guard) co_return failure(tr(QStringLiteral("unknown_error")));
  if (pushed) {
    result.insert(QStringLiteral("verifiedBy"), QStringLiteral("user_ws"));
    co_return result;
  }
  auto polling = cancelConfirmedByRest(account, category, orderId, clientOrderId, *bybit, symbol);
  if (co_await std::move(polling)) {
    result.insert(QStringLiteral("verifiedBy"), QStringLiteral("rest_query"));
    co_return result;
  }
  co_return Value::object({{QStringLiteral("success"), false},
                           {QStringLiteral("message"), bybitText("cancel_pending_confirmation_retry_later")},
                           {QStringLiteral("raw"), reply}});
}

QCoro::Task<exchange_shared::WriteAnswer> BybitFuturesAdapter::sendCancelFrame(QString key, Value frame,
                                                                              QString requestId,
                                                                              std::shared_ptr<QString> byRest,
                                                                              CallContext context) {
  const LifetimeGuard guard = lifetime_.guard();
  auto exchanging = socket_.exchange(key, frame, requestId, context.answerLimitMs());
  const OrderWsSessionExchange sent = co_await std::move(exchanging);
  exchange_shared::WriteAnswer answer = bybit::answerOfExchange(sent);
  if (!guard) co_return answer;
  if (sent.delivery == OrderWsDelivery::sentUnanswered) {
    debugPrint(QStringLiteral("[Bybit][Futures][WS][order.cancel][timeout] requestId=") + requestId + u' ' + sent.failure);
  } else if (sent.reply) {
    debugPrint(QStringLiteral("[Bybit][Futures][WS][order.cancel][resp] requestId=") + requestId +
               QStringLiteral(" resp=") + json::writeText(*sent.reply));
  }
  if (sent.delivery == OrderWsDelivery::notSent) *byRest = QStringLiteral("not_sent");
  if (sent.reply && bybit::refusesTradeOperation(*sent.reply)) {
    *byRest = QStringLiteral("op_not_offered");
    answer.sent = false;
  }
  co_return answer;
}

QCoro::Task<bool> BybitFuturesAdapter::cancelConfirmedByRest(OrderAccount account, QString category, QString orderId,
                                                             QString clientOrderId, ByBitService& service, QString symbol) {
  const LifetimeGuard guard = lifetime_.guard();
  const BybitOrderRef ref{account.apiKey,
                          account.apiSecret,
                          symbol,
                          orderId.isEmpty() ? std::nullopt : std::optional<QString>(orderId),
                          orderId.isEmpty() ? std::optional<QString>(clientOrderId) : std::nullopt,
                          category};
  for (int attempt = 1; attempt <= kCancelPollAttempts; ++attempt) {
    auto looking = service.lookUpFuturesOrder(ref);
    const BybitOrderLookup found = co_await std::move(looking);
    if (!guard) co_return false;
    // Not listed by any answer: gone. A failed look-up proves nothing.
    if (found.state == BybitOrderLookup::State::notFound) co_return true;
    if (found.state == BybitOrderLookup::State::found && bybit::isFinalOrderState(bybit::orderStateOf(found.order))) co_return true;
    if (found.state == BybitOrderLookup::State::failed)
      debugPrint(QStringLiteral("[Bybit][Futures][cancel][verify-rest] attempt=") + QString::number(attempt) +
                 QStringLiteral(" look-up failed"));
    if (attempt < kCancelPollAttempts) co_await scheduler().delay(kCancelPollDelayMs);
    if (!guard) co_return false;
  }
  co_return false;
}

}  // namespace kw
