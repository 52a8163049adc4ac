#include "common/i18n/translation.h"
#include "common/models/order_rows.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/spot/bitget_order_write.h"
#include "exchanges/bitget/spot/bitget_spot_orders.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"

namespace kw {

namespace {

using value_readers::valueText;

QString textOf(const Value& row, const char* key) { return valueText(row.value(QLatin1String(key))).trimmed(); }

Value failure(const QString& message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

bool isSpotPlanRow(const Value& row) {
  if (OrderRows::isTrueFlag(row.value(QStringLiteral("isAlgo"))) || OrderRows::isTrueFlag(row.value(QStringLiteral("isPlan")))) return true;
  if (!textOf(row, "algoId").isEmpty() || !textOf(row, "planType").isEmpty()) return true;
  const Value trigger = row.contains(QStringLiteral("triggerPrice")) && !row.value(QStringLiteral("triggerPrice")).isNull()
                            ? row.value(QStringLiteral("triggerPrice"))
                            : row.value(QStringLiteral("stopPrice"));
  return bitget::parseNum(trigger) > 0;
}

const QString kCancelPath = QStringLiteral("/api/v2/spot/trade/cancel-order");
const QString kCancelPlanPath = QStringLiteral("/api/v2/spot/trade/cancel-plan-order");
const QString kPlanHistoryPath = QStringLiteral("/api/v2/spot/trade/history-plan-order");
// The plan history answers at most 90 days a query.
constexpr qint64 kPlanHistorySpanMs = 90LL * 24 * 3600 * 1000 - 60'000;

Value settledCancel(const Value& row) {
  return Value::object({{QStringLiteral("success"), true},
                        {QStringLiteral("cancelSettled"), true},
                        {QStringLiteral("orderId"), textOf(row, "orderId")}});
}

// What an order found after its cancel went wrong means: cancelled is
// done; open, filled or triggered is not.
OrderResult cancelFound(const Value& row) {
  const QString status = textOf(row, "status").toLower();
  if (status == u"cancelled" || status == u"canceled") return OrderResult::ok(BitGetService::kPlatformName, settledCancel(row), {});
  if (status == u"live" || status == u"new" || status == u"init" || status == u"partially_filled" || status.isEmpty()) {
    return OrderResult::fail(tr(QStringLiteral("bitget_cancel_not_done"), {{QStringLiteral("orderId"), textOf(row, "orderId")}}),
                             BitGetService::kPlatformName, {}, row);
  }
  return OrderResult::fail(tr(QStringLiteral("order_no_longer_open")), BitGetService::kPlatformName, {}, row);
}

// The plan order as the exchange holds it: among the symbol's open plan
// orders, else in its plan history (whose "status" tells a cancel from a
// trigger).
QCoro::Task<exchange_shared::OrderLookUpAnswer> lookUpSpotPlan(OrderAccount account, QString symbol, QString orderId,
                                                               QString clientOid) {
  const bitget::RowPick pick = [orderId, clientOid](const Value& data) {
    return bitget::orderRowById(data, orderId, clientOid);
  };
  auto pending = bitget::lookUpOnce(account, bitget::kSpotCurrentPlanPath, {{QStringLiteral("symbol"), Value(symbol)}}, pick);
  exchange_shared::OrderLookUpAnswer found = co_await std::move(pending);
  if (found.row) co_return found;
  const qint64 now = clock().nowMs();
  ValueMap query{{QStringLiteral("symbol"), Value(symbol)},
                 {QStringLiteral("startTime"), Value(QString::number(now - kPlanHistorySpanMs))},
                 {QStringLiteral("endTime"), Value(QString::number(now))},
                 {QStringLiteral("limit"), Value(QStringLiteral("100"))}};
  auto history = bitget::lookUpOnce(account, kPlanHistoryPath, std::move(query), pick);
  co_return co_await std::move(history);
}

}  // namespace

QCoro::Task<Value> BitGetService::cancelSpotOrderByMap(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                                       Value row) {
  const QString symbol = textOf(row, "symbol");
  const QString orderId = textOf(row, "orderId");
  const QString clientOid = textOf(row, "clientOrderId");
  if (symbol.isEmpty()) co_return failure(tr(QStringLiteral("missing_trading_pair")));
  if (orderId.isEmpty() && clientOid.isEmpty()) co_return failure(tr(QStringLiteral("missing_order_identifier")));
  const bool plan = isSpotPlanRow(row);
  Value body = Value::object({{QStringLiteral("symbol"), symbol}});
  if (!orderId.isEmpty()) body.insert(QStringLiteral("orderId"), orderId);
  else body.insert(QStringLiteral("clientOid"), clientOid);
  if (plan && !textOf(row, "planType").isEmpty()) body.insert(QStringLiteral("planType"), textOf(row, "planType").toLower());
  const OrderAccount account = bitget::accountOf(apiKey, apiSecret, apiPassphrase);
  exchange_shared::OrderWrite write =
      bitget::orderWrite(account, plan ? kCancelPlanPath : kCancelPath, body,
                         plan ? QStringLiteral("SpotCancelPlan") : QStringLiteral("SpotCancel"),
                         orderId.isEmpty() ? clientOid : orderId, {}, "bitget_cancel_unconfirmed");
  // "Does not exist" (43001) may answer a cancel that went through just
  // before: the order's own state decides.
  write.read = [](const exchange_shared::WriteAnswer& answer) -> std::optional<OrderResult> {
    if (bitget::answerCode(answer.body) == u"43001") return std::nullopt;
    return bitget::readWriteAnswer(answer);
  };
  if (plan) {
    write.lookUp = [account, symbol, orderId, clientOid] { return lookUpSpotPlan(account, symbol, orderId, clientOid); };
  } else {
    ValueMap query{orderId.isEmpty() ? std::pair{QStringLiteral("clientOid"), Value(clientOid)}
                                     : std::pair{QStringLiteral("orderId"), Value(orderId)}};
    write.lookUp = [account, query, orderId, clientOid] {
      return bitget::lookUpOnce(account, bitget::kSpotOrderInfoPath, query, [orderId, clientOid](const Value& data) {
        return bitget::orderRowById(data, orderId, clientOid);
      });
    };
  }
  write.found = cancelFound;
  auto sending = bitget::sendWrite(std::move(write));
  const bitget::WriteOutcome sent = co_await std::move(sending);
  const Value raw = sent.result.raw.value_or(Value());
  if (sent.result.success) {
    if (raw.value(QStringLiteral("cancelSettled")).toBool()) co_return raw;
    Value answer = raw.shallowCopy();
    answer.insert(QStringLiteral("success"), true);
    co_return answer;
  }
  // "Does not exist", and the look-up finds no such order: the refusal.
  const bool absent = !sent.found && bitget::answerCode(sent.answer) == u"43001";
  debugPrint(QStringLiteral("Bitget cancel spot order error: ") + sent.result.message.value_or(QString()));
  if (absent) {
    Value answer = sent.answer.shallowCopy();
    answer.insert(QStringLiteral("success"), false);
    answer.insert(QStringLiteral("message"), bitget::resolveApiError(sent.answer));
    co_return answer;
  }
  Value answer = raw.isMap() ? raw.shallowCopy() : Value::map();
  answer.insert(QStringLiteral("success"), false);
  answer.insert(QStringLiteral("message"), sent.result.message.value_or(tr(QStringLiteral("bitget_cancel_failed"))));
  co_return answer;
}

}  // namespace kw
