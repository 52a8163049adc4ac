#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/futures/bybit_futures_rows.h"
#include "exchanges/bybit/futures/bybit_order_write.h"
#include "exchanges/bybit/futures/bybit_value_readers.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"

namespace kw {

namespace {

using value_readers::valueText;

struct CleanRef {
  QString symbol, orderId, clientOrderId;
  bool usable() const { return !symbol.isEmpty() && (!orderId.isEmpty() || !clientOrderId.isEmpty()); }
};

CleanRef cleaned(const BybitOrderRef& ref) {
  return {ref.symbol.trimmed().toUpper(), ref.orderId.value_or(QString()).trimmed(),
          ref.clientOrderId.value_or(QString()).trimmed()};
}

// Exactly one id: the order id, else the client order id.
void addId(ValueMap& target, const CleanRef& ref) {
  if (!ref.orderId.isEmpty()) target[QStringLiteral("orderId")] = Value(ref.orderId);
  else target[QStringLiteral("orderLinkId")] = Value(ref.clientOrderId);
}

// The queries of a category: linear in USDT, then in USDC; another one alone.
QList<ValueMap> queriesOf(const QString& category) {
  const auto query = [&](const char* settleCoin) {
    ValueMap q{{QStringLiteral("category"), Value(category)}};
    if (settleCoin) q[QStringLiteral("settleCoin")] = Value(QString::fromLatin1(settleCoin));
    return q;
  };
  if (category == u"linear") return {query("USDT"), query("USDC")};
  return {query(nullptr)};
}

ValueList listedOf(const Value& answer) {
  const Value& result = answer.get(QStringLiteral("result"));
  const Value* list = result.find(QStringLiteral("list"));
  if (!list || list->isNull()) list = result.find(QStringLiteral("data"));
  ValueList out;
  if (!list || !list->isList()) return out;
  for (const Value& element : list->asList())
    if (element.isMap()) out.push_back(element);
  return out;
}

bool sameOrder(const Value& object, const CleanRef& ref) {
  if (!ref.orderId.isEmpty()) return valueText(object.get(QStringLiteral("orderId"))).trimmed() == ref.orderId;
  return valueText(object.get(QStringLiteral("orderLinkId"))).trimmed() == ref.clientOrderId;
}

QString statusOf(const Value& order) {
  const Value* status = order.find(QStringLiteral("orderStatus"));
  if (!status || status->isNull()) status = order.find(QStringLiteral("status"));
  return status ? valueText(*status) : QString();
}

}  // namespace

QCoro::Task<Value> ByBitService::cancelFuturesOrder(BybitOrderRef order, bool strictVerify) {
  const CleanRef ref = cleaned(order);
  if (!ref.usable()) co_return Value::map();
  const QString category = bybit::resolveCancelCategory(order.category);
  ValueMap body{{QStringLiteral("category"), Value(category)}, {QStringLiteral("symbol"), Value(ref.symbol)}};
  addId(body, ref);
  BybitOrderRef target = order;
  target.symbol = ref.symbol;
  target.category = category;
  const QString named = ref.orderId.isEmpty() ? ref.clientOrderId : ref.orderId;
  exchange_shared::OrderWrite write{
      .labels = {QStringLiteral("ByBit"), QStringLiteral("bybit_cancel_unconfirmed")},
      .tag = QStringLiteral("Cancel"),
      .clientOrderId = named,
      .requestId = {},
      .send = bybit::signedWrite(this, order.apiKey, order.apiSecret, Value(std::move(body)),
                                 QStringLiteral("/v5/order/cancel")),
      .read = [](const exchange_shared::WriteAnswer& answer) {
        return bybit::readOrderWrite(answer, bybit::resolveApiError);
      },
      .lookUp = [this, target] { return bybit::lookUpForWrite(this, target); },
      .found = bybit::cancelFound};
  const LifetimeGuard alive = lifetime_.guard();
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  const OrderResult outcome = co_await std::move(writing);
  if (!alive) co_return Value::map();
  // Bybit's own reason reaches the user: "order not exists or too late to
  // cancel" is no reason to try again later.
  if (!outcome.success) co_return bybit::cancelAnswerOf(outcome, ref.orderId, ref.clientOrderId);
  // An accepted cancel hands on its "result"; one the look-up found
  // cancelled, the row.
  const Value raw = outcome.raw.value_or(Value());
  const Value& result = raw.get(QStringLiteral("result"));
  Value accepted = result.isMap() ? result.deepCopy() : raw.isMap() ? raw.deepCopy() : Value::map();
  if (!result.isMap() && raw.isMap()) accepted.insert(QStringLiteral("success"), true);
  if (strictVerify) {
    BybitOrderRef check = order;
    check.category = category;
    auto verifying = verifyFuturesOrderCanceled(std::move(check));
    if (!co_await std::move(verifying)) {
      co_return Value::object(
          {{QStringLiteral("success"), false},
           {QStringLiteral("message"), tr(QStringLiteral("cancel_pending_confirmation_retry_later"),
                                          {{QStringLiteral("platform"), QStringLiteral("Bybit")}})},
           {QStringLiteral("raw"), accepted}});
    }
  }
  co_return accepted;
}

QCoro::Task<bool> ByBitService::verifyFuturesOrderCanceled(BybitOrderRef order) {
  const CleanRef ref = cleaned(order);
  if (ref.orderId.isEmpty() && ref.clientOrderId.isEmpty()) co_return true;
  const LifetimeGuard alive = lifetime_.guard();
  for (int attempt = 0; attempt < kCancelVerifyAttempts; ++attempt) {
    auto looking = lookUpFuturesOrder(order);
    const BybitOrderLookup lookup = co_await std::move(looking);
    if (!alive) co_return false;
    if (lookup.state == BybitOrderLookup::State::notFound) co_return true;
    if (lookup.state == BybitOrderLookup::State::found && !bybit::isActiveOrderStatus(statusOf(lookup.order)))
      co_return true;
    if (attempt + 1 < kCancelVerifyAttempts) co_await scheduler().delay(kCancelVerifyDelayMs);
    if (!alive) co_return false;
  }
  co_return false;
}

QCoro::Task<BybitOrderLookup> ByBitService::lookUpFuturesOrder(BybitOrderRef order, CallContext context) {
  const CleanRef ref = cleaned(order);
  BybitOrderLookup outcome;
  if (!ref.usable()) co_return outcome;
  const QString named = order.category.value_or(QString()).trimmed();
  const QStringList categories = named.isEmpty() ? QStringList{QStringLiteral("linear"), QStringLiteral("inverse")}
                                                 : QStringList{bybit::resolveCancelCategory(named)};
  bool failed = false;
  for (const QString& category : categories) {
    for (ValueMap query : queriesOf(category)) {
      query[QStringLiteral("symbol")] = Value(ref.symbol);
      query[QStringLiteral("limit")] = Value(QStringLiteral("50"));
      addId(query, ref);
      for (const char* path : {"/v5/order/realtime", "/v5/order/history"}) {
        try {
          auto getting = signedGet(order.apiKey, order.apiSecret, QString::fromLatin1(path), query, context);
          const HttpServiceResponse<Value> response = co_await std::move(getting);
          if (response.statusCode != 200 || !response.data || !response.data->isMap() ||
              !bybit::isOkResponse(*response.data)) {
            failed = true;
            continue;
          }
          for (const Value& object : listedOf(*response.data)) {
            if (!sameOrder(object, ref)) continue;
            outcome.state = BybitOrderLookup::State::found;
            outcome.order = object.deepCopy();
            co_return outcome;
          }
        } catch (...) {
          failed = true;
          debugPrint(QStringLiteral("Bybit fetch order detail(") + QString::fromLatin1(path).section(u'/', -1) +
                     QStringLiteral(") error: ") + describeException(std::current_exception()));
        }
      }
    }
  }
  outcome.state = failed ? BybitOrderLookup::State::failed : BybitOrderLookup::State::notFound;
  co_return outcome;
}

QCoro::Task<std::optional<Value>> ByBitService::fetchFuturesOrderDetail(BybitOrderRef order) {
  auto looking = lookUpFuturesOrder(std::move(order));
  const BybitOrderLookup lookup = co_await std::move(looking);
  if (lookup.state != BybitOrderLookup::State::found) co_return std::nullopt;
  co_return lookup.order;
}

}  // namespace kw
