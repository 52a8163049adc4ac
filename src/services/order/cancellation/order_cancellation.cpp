// Cancelling futures orders: a Binance order goes with its whole group of
// legs, the legs before the main order, and every success is followed by
// the same local bookkeeping.
#include "common/i18n/translation.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/rows/order_answer.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"

#include <algorithm>

namespace kw {

namespace {

// Sends cancels to the platform's adapter and brings the local order list, marks and positions in
// line once they succeed. The entry methods find the account, refuse a platform without a service
// and widen a Binance order to its group; the single cancel then does the work for each order.
// Group members are cancelled one after another, and a failed one does not stop the rest, but the
// group succeeds only when all of them are gone. A lone cancel asks for its own refresh of the
// open orders, while a group asks once at its end.
QString accountPlatform(const Value& account) { return OrderRows::text(account.value(QStringLiteral("platform"))).trimmed(); }

// Names a member inside its group, so that copies of one order from different sources fall
// together. Without an order key the four fields are joined: symbol BTCUSDT with only algoId 7
// gives "BTCUSDT|||7".
QString futuresMemberKey(const Value& row) {
  const QString key = OrderRows::resolveOrderKey(row).trimmed();
  if (!key.isEmpty()) return key;
  QStringList parts;
  for (const char* field : {"symbol", "clientOrderId", "clientAlgoId", "algoId"}) {
    parts.push_back(OrderRows::text(row.value(QString::fromLatin1(field))));
  }
  return parts.join(u'|');
}

}  // namespace

// Returns 0 for a leg and 1 for anything else; the lower number is cancelled first. An algo id
// marks a leg even without the isAlgo flag. TAKE_PROFIT may be part of a longer type, while STOP
// and STOP_MARKET must match whole: TAKE_PROFIT_MARKET gives 0, a plain LIMIT without algo ids
// gives 1.
int OrderService::resolveCancelPriority(const Value& row) {
  const QString type = OrderRows::upperText(row.value(QStringLiteral("type")));
  const bool algo = isTrueFlag(row.value(QStringLiteral("isAlgo"))) ||
                    !OrderRows::text(row.value(QStringLiteral("algoId"))).trimmed().isEmpty() ||
                    !OrderRows::text(row.value(QStringLiteral("clientAlgoId"))).trimmed().isEmpty();
  if (algo || type.contains(QLatin1String("TAKE_PROFIT")) || type == QLatin1String("STOP") ||
      type == QLatin1String("STOP_MARKET")) {
    return 0;
  }
  return 1;
}

// Reads the list as it is now, so a call after a wait also sees rows that were removed meanwhile.
// The caller has to rule out an empty order key, which would match rows that have no key
// themselves.
bool OrderService::isOrderStillOpen(const QString& accountKey, const QString& orderKey) const {
  return std::any_of(futuresOpenOrders.items().begin(), futuresOpenOrders.items().end(), [&](const Value& row) {
    return OrderRows::text(row.value(QStringLiteral("accountKey"))) == accountKey &&
           OrderRows::resolveOrderKey(row) == orderKey;
  });
}

// Gathers the group from three sources: the rows supplied with the order, the live list and the
// order itself. Whichever comes later replaces an earlier copy of the same member but keeps its
// place. The two key functions decide what counts as one group and as one member.
ValueList OrderService::collectGroupMembers(const QString& accountKey, const Value& order,
                                            const ObservableList<Value>& list,
                                            const std::function<QString(const Value&)>& groupKeyOf,
                                            const std::function<QString(const Value&)>& memberKeyOf,
                                            const std::function<void(Value&)>& adjust) {
  const QString groupKey = groupKeyOf(order);
  // An order without a group key stands alone; otherwise all rows without one would pass for its
  // group.
  if (groupKey.isEmpty()) return {order.shallowCopy()};
  ValueMap members;  // insertion-ordered: a later copy replaces in place
  const auto addIfMatch = [&](const Value& row) {
    if (!row.isMap() || groupKeyOf(row) != groupKey) return;
    // The account key and the changes of adjust go into a copy, so the row in the list keeps its
    // own fields.
    Value copy = row.shallowCopy();
    copy.insert(QStringLiteral("accountKey"), accountKey);
    // Runs before the member key is taken, so its changes count for that key.
    if (adjust) adjust(copy);
    members[memberKeyOf(copy)] = copy;
  };
  const Value supplied = order.value(QStringLiteral("groupedOrders"));
  if (supplied.isList()) {
    for (const Value& row : supplied.asList()) addIfMatch(row);
  }
  for (const Value& row : list.items()) {
    // The list holds rows of several accounts and must be filtered, while the supplied rows are
    // taken as belonging to this account.
    if (OrderRows::text(row.value(QStringLiteral("accountKey"))) == accountKey) addIfMatch(row);
  }
  // Added last, so the caller's own version of the order wins over the listed one.
  addIfMatch(order);
  ValueList rows;
  rows.reserve(members.size());
  for (const auto& [key, row] : members) rows.push_back(row);
  // Legs first, the main order last; equal priorities keep their order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Value& a, const Value& b) { return resolveCancelPriority(a) < resolveCancelPriority(b); });
  return rows;
}

ValueList OrderService::resolveGroupedCancelOrders(const QString& accountKey, const Value& order) const {
  return collectGroupMembers(accountKey, order, futuresOpenOrders, &OrderRows::resolveOrderGroupKey, &futuresMemberKey, {});
}

void OrderService::applyLocalCancel(const QString& accountKey, const Value& order, bool futures, bool removeRow,
                                    bool markLines) {
  // The mark has to come before the removal: taking the row out may play the cancel cue, and the
  // cue stays silent only if it finds the mark of a local cancel.
  rememberRecentLocalOpenOrderCancel(accountKey, order);
  if (markLines) rememberRecentCanceledTradeLineOverrides(accountKey, futures, order);
  if (removeRow) removeOrderByAccount(futures ? futuresOpenOrders : spotOpenOrders, accountKey, order);
}

QCoro::Task<Value> OrderService::dispatchCancelByPlatform(const Value& account, const QString& accountKey,
                                                          const Value& order, const QString& platform,
                                                          OrderMarketType marketType, TradePlatformService& service) {
  const AdapterPtr adapter = adapterOf(platform, marketType);
  // A missing adapter gives an ordinary failed answer and no exception, so the caller handles it
  // like a refusal by the exchange.
  if (!adapter) {
    co_return Value::object({{QStringLiteral("success"), false},
                             {QStringLiteral("message"), tr(QStringLiteral("current_platform_does_not_support_cancel_order"))}});
  }
  OrderAccount orderAccount = toOrderAccount(accountKey, account);
  co_return co_await adapter->cancelOrderByContext(std::move(orderAccount), order, service);
}

// Cancels one order and, on success, does the local bookkeeping. The arguments are held by value
// because they are needed again after the wait. Group callers pass false for
// scheduleSnapshotRefresh and refresh once themselves.
QCoro::Task<OrderResult> OrderService::cancelSingleFuturesOrderByAccountKey(Value account, QString accountKey,
                                                                            Value order, bool scheduleSnapshotRefresh) {
  const QString platform = accountPlatform(account);
  TradePlatformService& service = TradePlatformRouter::getService(platform);
  const Value answer = co_await dispatchCancelByPlatform(account, accountKey, order, platform, OrderMarketType::futures, service);
  // An empty answer proves nothing about the order, so the failure carries no raw answer that a
  // group could read as an unknown order.
  if (!answer.isMap() || answer.size() == 0) {
    co_return OrderResult::fail(tr(QStringLiteral("please_retry_later")), platform, QStringLiteral("cancel-failed"));
  }
  if (!OrderAnswer::succeeded(answer)) {
    QString message = OrderAnswer::messageOf(answer);
    if (message.isEmpty()) message = tr(QStringLiteral("platform_cancel_failed"), {{QStringLiteral("platform"), platform}});
    // After a refusal the local list stays untouched. A refresh is asked for only when the answer
    // was settled by a query and the caller wants one.
    if (OrderAnswer::settledByQuery(answer) && scheduleSnapshotRefresh && hooks_.scheduleFuturesOpenOrdersRefresh) {
      hooks_.scheduleFuturesOpenOrdersRefresh(accountKey, true);
    }
    co_return OrderResult::fail(message, platform, QStringLiteral("cancel-failed"), answer);
  }
  // A move that places the order again records the cancel, takes the row
  // out and syncs the positions itself, as soon as its new order is on the
  // way: nothing else runs before that.
  const bool replacing = isTrueFlag(order.value(QStringLiteral("keepListedUntilReplaced")));
  if (!replacing) {
    entryTpSlHoldsSeeCancel(accountKey, order, answer);
    // The row goes in any case; the marks for its chart lines are left out when the order asks for
    // that.
    applyLocalCancel(accountKey, order, true, true,
                     !isTrueFlag(order.value(QStringLiteral("suppressTradeLineCancelOverride"))));
    if (hooks_.syncPositionsTpSl) hooks_.syncPositionsTpSl(accountKey, false);
  }
  if (scheduleSnapshotRefresh && platform.toUpper() != QLatin1String("HTX") && hooks_.scheduleFuturesOpenOrdersRefresh) {
    hooks_.scheduleFuturesOpenOrdersRefresh(accountKey, true);
  }
  co_return OrderResult::ok(platform, answer, OrderAnswer::requestIdOf(answer));
}

QCoro::Task<OrderResult> OrderService::cancelFuturesOrderByAccountKey(QString accountKey, Value order) {
  // The account is looked up before anything is sent, so an unknown key ends here with a code of
  // its own.
  const std::optional<Value> account = findAccount(accountKey);
  if (!account) {
    co_return OrderResult::fail(tr(QStringLiteral("account_not_found")), OrderRows::text(order.value(QStringLiteral("platform"))),
                                QStringLiteral("account-not-found"));
  }
  co_return co_await cancelFuturesOrderOfAccount(*account, std::move(accountKey), std::move(order));
}

QCoro::Task<OrderResult> OrderService::cancelFuturesOrderOfAccount(Value account, QString accountKey, Value order) {
  const QString platform = accountPlatform(account);
  // An exchange outside the router's five fails here, before any cancel.
  if (std::optional<OrderResult> refused = probeExchangeService(platform)) co_return *refused;
  // Only Binance orders are widened to their group, and an order can opt out with
  // disableGroupedCancel.
  const bool grouped = platform.toUpper() == QLatin1String("BINANCE") &&
                       !isTrueFlag(order.value(QStringLiteral("disableGroupedCancel")));
  const ValueList members = grouped ? resolveGroupedCancelOrders(accountKey, order) : ValueList{order.shallowCopy()};
  // A group of one takes the plain path, with its own refresh and error code in place of group
  // totals. Should the gathering yield nothing, the order itself is used.
  if (members.size() < 2) {
    const Value only = members.empty() ? order.shallowCopy() : members.front();
    co_return co_await cancelSingleFuturesOrderByAccountKey(account, accountKey, only, true);
  }
  qint64 canceled = 0;
  QString firstMessage;
  for (const Value& member : members) {
    // Awaited one by one, which keeps the order of legs before main order. No refresh is asked for
    // here, as one follows the loop.
    const OrderResult result = co_await cancelSingleFuturesOrderByAccountKey(account, accountKey, member, false);
    if (result.success) {
      ++canceled;
      continue;
    }
    // A member that left the list only counts as gone when the exchange
    // said it no longer knows the order; any other failure stands.
    const QString key = OrderRows::resolveOrderKey(member);
    // Looked up after the wait, so a removal during the cancel is seen. A member without a key
    // counts as not listed, which leaves the decision to the exchange's answer.
    const bool listed = !key.isEmpty() && isOrderStillOpen(accountKey, key);
    const bool unknown = result.raw && isUnknownOrderAnswer(*result.raw);
    if (!listed && unknown) {
      ++canceled;
      continue;
    }
    // Only the first failure is worded for the user; later ones just lower the count.
    if (firstMessage.isEmpty()) firstMessage = result.message.value_or(QString()).isEmpty() ? tr(QStringLiteral("cancel_failed")) : *result.message;
  }
  // Also runs after a partial failure, when some members are gone and others remain.
  if (platform.toUpper() != QLatin1String("HTX") && hooks_.scheduleFuturesOpenOrdersRefresh) {
    hooks_.scheduleFuturesOpenOrdersRefresh(accountKey, true);
  }
  const qint64 total = static_cast<qint64>(members.size());
  // With three members, two cancelled and one unlisted and unknown to the exchange make 3 of 3, a
  // success. If the third is refused for another reason, the result is 2 of 3 and
  // cancel-group-failed.
  if (canceled == total) {
    co_return OrderResult::ok(platform,
                              Value::object({{QStringLiteral("success"), true},
                                             {QStringLiteral("canceled"), canceled},
                                             {QStringLiteral("total"), total}}),
                              OrderRows::resolveOrderGroupKey(order));
  }
  const QString message = tr(QStringLiteral("group_cancel_partial_failed"),
                             {{QStringLiteral("success"), QString::number(canceled)},
                              {QStringLiteral("total"), QString::number(total)},
                              {QStringLiteral("message"),
                               firstMessage.isEmpty() ? tr(QStringLiteral("please_retry_later")) : firstMessage}});
  co_return OrderResult::fail(message, platform, QStringLiteral("cancel-group-failed"),
                              Value::object({{QStringLiteral("success"), false},
                                             {QStringLiteral("canceled"), canceled},
                                             {QStringLiteral("total"), total}}));
}

// Turns the exceptions of the service lookup into a result; nullopt means the cancel may go on.
// The single cancel calls getService without a catch, so this has to run before it.
std::optional<OrderResult> OrderService::probeExchangeService(const QString& platform) {
  try {
    TradePlatformRouter::getService(platform);
    return std::nullopt;
  } catch (const Error& error) {
    debugPrint(QStringLiteral("[OrderService][unsupported-platform] platform=") + platform);
    // This error brings a text of its own for the user, while a missing service gets a translated
    // one. The two codes keep the cases apart.
    return OrderResult::fail(error.text(), platform, QStringLiteral("unsupported-platform"));
  } catch (const ServiceNotFound&) {
    debugPrint(QStringLiteral("[OrderService][exchange-service-missing] platform=") + platform);
    return OrderResult::fail(tr(QStringLiteral("current_platform_does_not_support_cancel_order")), platform,
                             QStringLiteral("exchange-service-missing"));
  }
}

// The group cancel relies on this to count an order that is already gone, so a match must mean
// that the exchange does not know the order, not merely that it refused.
bool OrderService::isUnknownOrderAnswer(const Value& answer) {
  // Binance -2011 "Unknown order sent." and -2013 "Order does not exist.",
  // as the adapters pass them on in their message.
  const QString code = OrderRows::text(answer.value(QStringLiteral("code"))).trimmed();
  if (code == QLatin1String("-2011") || code == QLatin1String("-2013")) return true;
  // Lowered first because the phrases below are in lower case. The codes are searched for inside
  // the text, since an adapter may wrap them, as in "Cancel failed: -2011".
  const QString message = OrderAnswer::messageOf(answer).toLower();
  return message.contains(QLatin1String("-2011")) || message.contains(QLatin1String("-2013")) ||
         message.contains(QLatin1String("unknown order")) || message.contains(QLatin1String("order does not exist"));
}

}  // namespace kw
