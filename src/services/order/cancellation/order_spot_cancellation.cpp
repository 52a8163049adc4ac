// Cancelling spot orders: a Binance order list goes in one exchange request,
// the application's "jv_spot_tpsl_" groups member by member, and every other
// order alone.
#include "common/i18n/translation.h"
#include "foundation/literal_key.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/rows/order_answer.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"

#include <QRegularExpression>

namespace kw {

namespace {

// Compared with lowercased text, so this prefix must itself stay lowercase. The list prefix below
// is matched case-sensitively against the text as it stands.
const QString kTpSlPrefix = QStringLiteral("jv_spot_tpsl_");
const QString kListGroupPrefix = QStringLiteral("binance:spot:list:");

QString trimmedText(const Value& row, const char* key) { return OrderRows::text(row.value(literalKey(key))).trimmed(); }

// Accepts 1 to 20 digits and nothing else. An empty text fails, and so does "-1", which Binance
// reports for an order that belongs to no list, so such a row never supplies a list id.
bool isOrderListId(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,20}$"));
  return pattern.match(text).hasMatch();
}

// A text of digits alone passes here as well as in isOrderListId. Where one text could be either
// kind of id, the numeric reading has to be tried first.
bool isListClientOrderId(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,36}$"));
  return pattern.match(text).hasMatch();
}

// Names a row so that the same order met in several sources counts once. When no order key can be
// resolved, the name is built from three fields, for example "BTCUSDT|12|abc".
QString spotMemberKey(const Value& row) {
  const QString key = OrderRows::resolveOrderKey(row).trimmed();
  if (!key.isEmpty()) return key;
  return QStringList{OrderRows::text(row.value(QStringLiteral("symbol"))), OrderRows::text(row.value(QStringLiteral("orderId"))),
                     OrderRows::text(row.value(QStringLiteral("clientOrderId")))}
      .join(u'|');
}

// The raw symbol wins over the display one, and both are uppercased, so symbols of stored and
// supplied rows can be compared directly.
QString listSymbol(const Value& row) {
  const QString raw = trimmedText(row, "rawSymbol");
  return (raw.isEmpty() ? trimmedText(row, "symbol") : raw).toUpper();
}

// Removes at most one suffix, the first in the list that fits, and compares case-sensitively: with
// "_main", "_tp" and "_sl", the text "g1_tp" becomes "g1". A text without any of them comes back
// unchanged, which callers can use to tell that nothing was stripped.
QString withoutSuffix(const QString& text, std::initializer_list<const char*> suffixes) {
  for (const char* suffix : suffixes) {
    if (text.endsWith(QLatin1String(suffix))) return text.left(text.size() - qsizetype(qstrlen(suffix)));
  }
  return text;
}

// The orders a row says it stands for. A member that is itself an order
// list the refresh brought as one row brings its legs too.
ValueList suppliedMembers(const Value& order) {
  const Value supplied = order.value(QStringLiteral("groupedOrders"));
  ValueList rows;
  if (!supplied.isList()) return rows;
  for (const Value& row : supplied.asList()) {
    if (!row.isMap()) continue;
    // The member goes in ahead of its own legs, and nesting is opened one level only: a leg's own
    // groupedOrders is not read. A member with two legs therefore adds three rows, which matters
    // to callers that count them.
    rows.push_back(row);
    const Value& legs = row.get(QStringLiteral("groupedOrders"));
    if (!legs.isList()) continue;
    for (const Value& leg : legs.asList()) {
      if (leg.isMap()) rows.push_back(leg);
    }
  }
  return rows;
}

QString failureMessage(const Value& answer, const QString& platform) {
  const QString message = OrderAnswer::messageOf(answer);
  return message.isEmpty() ? tr(QStringLiteral("platform_cancel_failed"), {{QStringLiteral("platform"), platform}}) : message;
}

}  // namespace

// Finds the application group of a row, or an empty text when it has none. A groupKey with the
// prefix is returned as written, while a stem taken from an id is lowercase.
QString OrderService::resolveSpotOrderGroupKey(const Value& row) {
  const QString groupKey = trimmedText(row, "groupKey");
  if (groupKey.toLower().startsWith(kTpSlPrefix)) return groupKey;
  for (const char* key : {"clientOrderId", "clientAlgoId", "orderLinkId"}) {
    const QString id = trimmedText(row, key).toLower();
    if (!id.startsWith(kTpSlPrefix)) continue;
    const QString stem = withoutSuffix(id, {"_main", "_tp", "_sl"});
    // The prefix alone does not make a group: "jv_spot_tpsl_7_sl" gives "jv_spot_tpsl_7", but
    // "jv_spot_tpsl_7" has no member suffix to strip, so the next id field is tried.
    if (stem != id) return stem;
  }
  return {};
}

ValueList OrderService::resolveGroupedSpotCancelOrders(const QString& accountKey, const Value& order) const {
  // The caller's flags travel with every member.
  QStringList flags;
  // The group path of cancelSpotOrderByAccountKey reads the preserve and suppress flags from each
  // member, not from the order that was passed in. Without this copy a flag set by the caller
  // would be lost for the other members. Only flags that are true are carried over.
  for (const char* flag : {"suppressTradeLineCancelOverride", "suppressSpotSnapshotRefresh",
                           "preserveOpenOrderDuringTradeLineResubmit", "strictCancelVerify"}) {
    if (isTrueFlag(order.value(QString::fromLatin1(flag)))) flags.push_back(QString::fromLatin1(flag));
  }
  return collectGroupMembers(accountKey, order, spotOpenOrders, &resolveSpotOrderGroupKey, &spotMemberKey,
                             [&flags](Value& row) {
                               for (const QString& flag : flags) row.insert(flag, true);
                             });
}

// Reduces the ids of a list and of its legs to one common base: "abc_list" as list client id and
// "abc_tp" as client id both give "abc". The first non-empty source decides, and the later ones
// are not consulted. A client id without a known suffix is its own base.
QString OrderService::resolveBinanceSpotOrderListBaseGroupIdForCancel(const Value& row) {
  const QString listClientId = trimmedText(row, "listClientOrderId");
  if (!listClientId.isEmpty()) return withoutSuffix(listClientId, {"_list"});
  const QString clientId = trimmedText(row, "clientOrderId");
  if (!clientId.isEmpty()) return withoutSuffix(clientId, {"_main", "_tp", "_sl"});
  const QString groupKey = trimmedText(row, "groupKey");
  return groupKey.startsWith(kListGroupPrefix) ? groupKey.mid(kListGroupPrefix.size()) : QString();
}

// Decides between one request for the whole list and the member-by-member path. An explicit flag
// on the order is enough; otherwise the order must bring at least two rows and also carry a usable
// list id or a list group key. The platform must already be uppercase.
bool OrderService::shouldCancelBinanceSpotOrderList(bool disableGroupedCancel, const Value& order,
                                                    const QString& upperPlatform) {
  if (upperPlatform != QLatin1String("BINANCE") || disableGroupedCancel) return false;
  if (isTrueFlag(order.value(QStringLiteral("binanceSpotOrderList")))) return true;
  if (suppliedMembers(order).size() < 2) return false;
  return isOrderListId(trimmedText(order, "orderListId")) || isListClientOrderId(trimmedText(order, "listClientOrderId")) ||
         trimmedText(order, "groupKey").startsWith(kListGroupPrefix);
}

// Works out which ids name the list on the exchange. The result holds a symbol and at least one of
// the two ids, the other being empty if not found; nullopt sends the caller on to the ordinary
// cancel.
std::optional<Value> OrderService::resolveBinanceSpotOrderListCancelTarget(const QString& accountKey,
                                                                           const Value& order) const {
  const QString symbol = listSymbol(order);
  if (symbol.isEmpty()) return std::nullopt;
  const QString listId = trimmedText(order, "orderListId");
  const QString listClientId = trimmedText(order, "listClientOrderId");
  const QString groupKey = trimmedText(order, "groupKey");
  const QString suffix = groupKey.startsWith(kListGroupPrefix) ? groupKey.mid(kListGroupPrefix.size()) : QString();
  const QString base = resolveBinanceSpotOrderListBaseGroupIdForCancel(order);
  // The order of the candidates sets their priority, because the first valid id found below is
  // kept: the order itself, then the rows it brought, then matching stored rows.
  ValueList candidates{order.shallowCopy()};
  for (const Value& row : suppliedMembers(order)) candidates.push_back(row);
  for (const Value& row : spotOpenOrders.items()) {
    // Only stored rows are tested for account and symbol. Rows supplied with the order were taken
    // above without a check.
    if (trimmedText(row, "accountKey") != accountKey || listSymbol(row) != symbol) continue;
    const QString rowListId = trimmedText(row, "orderListId");
    const QString rowListClientId = trimmedText(row, "listClientOrderId");
    const QString rowBase = resolveBinanceSpotOrderListBaseGroupIdForCancel(row);
    // Any one link is enough, but each is guarded against empty text. Without the guards two rows
    // that both lack a field would count as belonging to the same list.
    const bool matches = (!listId.isEmpty() && rowListId == listId) ||
                         (!listClientId.isEmpty() && rowListClientId == listClientId) ||
                         (!groupKey.isEmpty() && trimmedText(row, "groupKey") == groupKey) ||
                         (!suffix.isEmpty() && (rowListId == suffix || rowListClientId == suffix)) ||
                         (!base.isEmpty() && !rowBase.isEmpty() && rowBase == base);
    if (matches) candidates.push_back(row);
  }
  QString targetListId;
  QString targetListClientId;
  // The two ids are searched independently and may come from different rows. A malformed value
  // such as "-1" is passed over, so a later candidate can still fill the gap.
  for (const Value& row : candidates) {
    if (targetListId.isEmpty() && isOrderListId(trimmedText(row, "orderListId"))) targetListId = trimmedText(row, "orderListId");
    if (targetListClientId.isEmpty() && isListClientOrderId(trimmedText(row, "listClientOrderId"))) {
      targetListClientId = trimmedText(row, "listClientOrderId");
    }
  }
  // Last resort, the tail of the group key: "binance:spot:list:123" gives the numeric id "123".
  // The client id takes the tail only when no numeric id is known, so "123" is not also sent as a
  // client id.
  if (targetListId.isEmpty() && isOrderListId(suffix)) targetListId = suffix;
  if (targetListClientId.isEmpty() && targetListId.isEmpty() && isListClientOrderId(suffix)) targetListClientId = suffix;
  if (targetListId.isEmpty() && targetListClientId.isEmpty()) return std::nullopt;
  return Value::object({{QStringLiteral("symbol"), symbol},
                        {QStringLiteral("orderListId"), targetListId},
                        {QStringLiteral("listClientOrderId"), targetListClientId}});
}

// Collects the local rows to be cancelled once the exchange has dropped the list. It uses the
// resolved target ids as well as the order's own group key and base, so a leg that lacks the list
// id can still be found by its client id.
ValueList OrderService::resolveBinanceSpotOrderListCancelMembers(const QString& accountKey, const Value& order,
                                                                 const Value& target) const {
  const QString symbol = trimmedText(target, "symbol").toUpper();
  const QString listId = trimmedText(target, "orderListId");
  const QString listClientId = trimmedText(target, "listClientOrderId");
  const QString groupKey = trimmedText(order, "groupKey");
  const QString base = resolveBinanceSpotOrderListBaseGroupIdForCancel(order);
  // Keyed by spotMemberKey, so an order that is both supplied and stored yields one member. Stored
  // rows are added last and replace the supplied version.
  ValueMap members;
  const auto addIfMatch = [&](const Value& row) {
    if (listSymbol(row) != symbol) return;
    const QString rowBase = resolveBinanceSpotOrderListBaseGroupIdForCancel(row);
    const bool matches = (!listId.isEmpty() && trimmedText(row, "orderListId") == listId) ||
                         (!listClientId.isEmpty() && trimmedText(row, "listClientOrderId") == listClientId) ||
                         (!groupKey.isEmpty() && trimmedText(row, "groupKey") == groupKey) ||
                         (!base.isEmpty() && !rowBase.isEmpty() && rowBase == base);
    if (!matches) return;
    Value copy = row.shallowCopy();
    // Set before the member key is computed, so a supplied row without an account and its stored
    // twin are keyed with the same accountKey.
    copy.insert(QStringLiteral("accountKey"), accountKey);
    members[spotMemberKey(copy)] = copy;
  };
  addIfMatch(order);
  for (const Value& row : suppliedMembers(order)) addIfMatch(row);
  for (const Value& row : spotOpenOrders.items()) {
    if (trimmedText(row, "accountKey") == accountKey) addIfMatch(row);
  }
  ValueList rows;
  for (const auto& [key, row] : members) rows.push_back(row);
  return rows;
}

// The arguments are taken by value because the coroutine frame must own them across the co_await;
// references could outlive what they point to. Local rows are touched only after the exchange has
// accepted the request, so a failure leaves them as they were.
QCoro::Task<OrderResult> OrderService::cancelBinanceSpotOrderListByAccountKey(Value account, QString accountKey,
                                                                             Value order, Value target,
                                                                             bool suppressSpotSnapshotRefresh) {
  const QString platform = OrderRows::text(account.value(QStringLiteral("platform"))).trimmed();
  const QString symbol = trimmedText(target, "symbol");
  const QString listId = trimmedText(target, "orderListId");
  const QString listClientId = trimmedText(target, "listClientOrderId");
  const QString requestId = listId.isEmpty() ? listClientId : listId;
  debugPrint(QStringLiteral("[Binance][Spot][cancel-order-list][start] accountKey=") + accountKey + QStringLiteral(" symbol=") +
             symbol + QStringLiteral(" orderListId=") + listId + QStringLiteral(" listClientOrderId=") + listClientId);
  const OrderAccount orderAccount = toOrderAccount(accountKey, account);
  Value answer;
  if (hooks_.cancelBinanceSpotOrderList) {
    // A named value, not a temporary: g++ 12 destroys a conditional's
    // temporary twice inside a co_await expression.
    const QString byListClientId = listId.isEmpty() ? listClientId : QString();
    answer = co_await hooks_.cancelBinanceSpotOrderList(orderAccount, symbol, listId, byListClientId);
  } else {
    // A missing hook is turned into an ordinary failed answer, so it leaves through the same
    // failure branch as a refusal by the exchange.
    answer = Value::object({{QStringLiteral("success"), false},
                            {QStringLiteral("message"), tr(QStringLiteral("binance_spot_order_list_cancel_unavailable"))}});
  }
  if (!OrderAnswer::succeeded(answer)) {
    co_return OrderResult::fail(failureMessage(answer, platform), platform,
                                QStringLiteral("cancel-binance-spot-order-list-failed"), answer);
  }
  const bool markLines = !isTrueFlag(order.value(QStringLiteral("suppressTradeLineCancelOverride")));
  // Resolved after the await, so the members reflect the open orders at that moment. The loop runs
  // over a separate list, not over spotOpenOrders, so local changes made by applyLocalCancel
  // cannot disturb it.
  for (const Value& member : resolveBinanceSpotOrderListCancelMembers(accountKey, order, target)) {
    // The whole list is gone on the exchange, so a preserved row goes too.
    applyLocalCancel(accountKey, member, false, true, markLines);
  }
  if (!suppressSpotSnapshotRefresh && hooks_.refreshSpotOrdersAfterCancel) hooks_.refreshSpotOrdersAfterCancel(orderAccount);
  co_return OrderResult::ok(platform, answer, requestId);
}

// Tries three routes in turn: the whole-list request, a single cancel, and a cancel of each group
// member. Account and service checks come first, so a refusal there sends nothing and changes no
// local row.
QCoro::Task<OrderResult> OrderService::cancelSpotOrderByAccountKey(QString accountKey, Value order) {
  const std::optional<Value> account = findAccount(accountKey);
  if (!account) {
    co_return OrderResult::fail(tr(QStringLiteral("account_not_found")), OrderRows::text(order.value(QStringLiteral("platform"))),
                                QStringLiteral("account-not-found"));
  }
  const QString platform = OrderRows::text(account->value(QStringLiteral("platform"))).trimmed();
  if (std::optional<OrderResult> refused = probeExchangeService(platform)) co_return *refused;
  TradePlatformService& service = TradePlatformRouter::getService(platform);
  const QString upper = platform.toUpper();
  const bool suppressRefresh = isTrueFlag(order.value(QStringLiteral("suppressSpotSnapshotRefresh")));
  const bool disableGrouped = isTrueFlag(order.value(QStringLiteral("disableGroupedCancel")));
  const bool preserveRow = isTrueFlag(order.value(QStringLiteral("preserveOpenOrderDuringTradeLineResubmit")));
  const OrderAccount orderAccount = toOrderAccount(accountKey, *account);
  // Shared by the single and group routes. It does nothing for BITGET and HTX, when the caller
  // suppressed the refresh, or when no hook is set.
  const auto refresh = [&] {
    if (suppressRefresh || upper == QLatin1String("BITGET") || upper == QLatin1String("HTX")) return;
    if (hooks_.refreshSpotOrdersAfterCancel) hooks_.refreshSpotOrdersAfterCancel(orderAccount);
  };

  if (shouldCancelBinanceSpotOrderList(disableGrouped, order, upper)) {
    // Without a usable list id the row is cancelled as any other.
    const std::optional<Value> target = resolveBinanceSpotOrderListCancelTarget(accountKey, order);
    if (target) {
      co_return co_await cancelBinanceSpotOrderListByAccountKey(*account, accountKey, order, *target, suppressRefresh);
    }
  }
  // With grouping disabled the order stands alone, even if its ids name a group. Fewer than two
  // members means the single route, which sends the caller's own row and not the collected one.
  const ValueList members = disableGrouped ? ValueList{order.shallowCopy()} : resolveGroupedSpotCancelOrders(accountKey, order);
  if (members.size() < 2) {
    const Value answer = co_await dispatchCancelByPlatform(*account, accountKey, order, platform, OrderMarketType::spot, service);
    // An empty answer says nothing about the order, so the local row stays and no refresh is asked
    // for.
    if (!answer.isMap() || answer.size() == 0) {
      co_return OrderResult::fail(tr(QStringLiteral("please_retry_later")), platform, QStringLiteral("cancel-spot-failed"));
    }
    if (!OrderAnswer::succeeded(answer)) {
      // Even on failure, an answer settled by a query asks for a refresh, so the list is brought
      // up to date by the exchange and not by a local removal.
      if (OrderAnswer::settledByQuery(answer)) refresh();
      co_return OrderResult::fail(failureMessage(answer, platform), platform, QStringLiteral("cancel-spot-failed"), answer);
    }
    applyLocalCancel(accountKey, order, false, !preserveRow,
                     !isTrueFlag(order.value(QStringLiteral("suppressTradeLineCancelOverride"))));
    refresh();
    QString requestId;
    // The first non-null field becomes the request id; with none of them present it stays empty
    // and the result is still a success.
    for (const char* key : {"orderId", "ordId", "algoId", "id"}) {
      if (!answer.value(literalKey(key)).isNull()) {
        requestId = OrderRows::text(answer.value(literalKey(key)));
        break;
      }
    }
    co_return OrderResult::ok(platform, answer, requestId);
  }

  qint64 canceled = 0;
  bool settled = false;
  QString firstMessage;
  // Members are cancelled one after another, each answer awaited before the next request. A
  // failure does not stop the loop, and only the first failure's message is kept for the user.
  for (const Value& member : members) {
    const Value answer = co_await dispatchCancelByPlatform(*account, accountKey, member, platform, OrderMarketType::spot, service);
    settled = settled || OrderAnswer::settledByQuery(answer);
    if (!OrderAnswer::succeeded(answer)) {
      if (firstMessage.isEmpty()) firstMessage = failureMessage(answer, platform);
      continue;
    }
    applyLocalCancel(accountKey, member, false,
                     !isTrueFlag(member.value(QStringLiteral("preserveOpenOrderDuringTradeLineResubmit"))),
                     !isTrueFlag(member.value(QStringLiteral("suppressTradeLineCancelOverride"))));
    ++canceled;
  }
  const qint64 total = static_cast<qint64>(members.size());
  // Nothing was cancelled, so no local row changed; a refresh is needed only if some member was
  // settled by a query.
  if (canceled == 0) {
    if (settled) refresh();
    co_return OrderResult::fail(firstMessage.isEmpty() ? failureMessage(Value(), platform) : firstMessage, platform,
                                QStringLiteral("cancel-spot-group-failed"));
  }
  // One refresh for the whole group, after the last member. It also runs on partial success, since
  // some rows have already changed.
  refresh();
  const Value counts = Value::object({{QStringLiteral("success"), canceled == total},
                                      {QStringLiteral("canceled"), canceled},
                                      {QStringLiteral("total"), total}});
  // With 2 of 3 members cancelled, the counts read success false, canceled 2, total 3, and the
  // result is a failure. The two local cancels are not undone.
  if (canceled == total) co_return OrderResult::ok(platform, counts, QStringLiteral("cancel-spot-group-success"));
  const QString message = tr(QStringLiteral("group_cancel_partial_failed"),
                             {{QStringLiteral("success"), QString::number(canceled)},
                              {QStringLiteral("total"), QString::number(total)},
                              {QStringLiteral("message"),
                               firstMessage.isEmpty() ? tr(QStringLiteral("please_retry_later")) : firstMessage}});
  co_return OrderResult::fail(message, platform, QStringLiteral("cancel-spot-group-partial"), counts);
}

}  // namespace kw
