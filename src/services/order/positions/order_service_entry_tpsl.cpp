// OrderService: the entries of the TP/SL legs a futures entry order waits
// to place. The records and their rules live in the exchange's own hold;
// these route to it.
#include "foundation/diagnostics.h"
#include "services/order/made_per_platform.h"
#include "services/order/modify/order_modify_port_impl.h"
#include "services/order/order_service.h"
#include "services/platform/trade_platform_router.h"

namespace kw {

namespace {

// The exchange whose entries the named entries below serve.
const QString kHoldingPlatform = QStringLiteral("Binance");

}  // namespace

// The key handed to madePerPlatform is normalized, while the router is asked with the platform
// text as it came. The lambda answers null when the router has no factory for the exchange, so the
// methods below test the pointer before they use it.
EntryTpSlHold* OrderService::entryTpSlHold(const QString& platform) {
  return madePerPlatform(entryTpSlHolds_, normalizePlatformKey(platform), [&]() -> std::unique_ptr<EntryTpSlHold> {
    const EntryTpSlHoldFactory factory = TradePlatformRouter::entryTpSlHoldOf(platform);
    if (!factory) return nullptr;
    // The port is made for the first hold that needs it and is then shared: later factories get a
    // reference to this same object. modifyPort_ owns it, so it must stay in place as long as a
    // hold may still use that reference.
    if (!modifyPort_) modifyPort_ = std::make_unique<OrderServiceModifyPort>(*this);
    return factory(*modifyPort_, *this);
  });
}

QString OrderService::pendingTpSlAccountKey(const QString& accountKey) {
  return entryTpSlAccountKey(accountKey, findAccount(accountKey.trimmed()));
}

void OrderService::registerPendingBinanceFuturesTriggeredTpSl(PendingEntryTpSl record,
                                                              bool refreshOpenOrdersWhenUnpatched) {
  if (EntryTpSlHold* hold = entryTpSlHold(kHoldingPlatform)) {
    hold->registerRecord(std::move(record), refreshOpenOrdersWhenUnpatched);
  }
}

void OrderService::cleanupExpiredPendingBinanceFuturesTriggeredTpSl(const QString& accountKey) {
  if (EntryTpSlHold* hold = entryTpSlHold(kHoldingPlatform)) hold->cleanupExpired(accountKey);
}

// A const read goes through madeEntryTpSlHold, which looks a hold up but does not make one. Asking
// before anything was registered therefore gives an empty list and leaves no hold behind.
std::vector<PendingEntryTpSl> OrderService::pendingBinanceFuturesTriggeredTpSl(const QString& accountKey) const {
  const EntryTpSlHold* hold = madeEntryTpSlHold(kHoldingPlatform);
  return hold ? hold->records(accountKey) : std::vector<PendingEntryTpSl>();
}

bool OrderService::matchesPendingBinanceTriggeredTpSlMainOrder(const Value& row, const PendingEntryTpSl& record) const {
  const EntryTpSlHold* hold = madeEntryTpSlHold(kHoldingPlatform);
  return hold && hold->matchesMainOrder(row, record);
}

// Without a hold the rows come back as they were given, so the caller can use the answer in either
// case.
ValueList OrderService::decoratePendingBinanceTriggeredTpSlOpenOrders(const QString& accountKey,
                                                                      const ValueList& rows) const {
  const EntryTpSlHold* hold = madeEntryTpSlHold(kHoldingPlatform);
  return hold ? hold->decorateOpenOrders(accountKey, rows) : rows;
}

void OrderService::wsHandleBinanceFuturesTriggeredTpSlOrderUpdate(const QString& accountKey, const Value& update) {
  if (EntryTpSlHold* hold = entryTpSlHold(kHoldingPlatform)) hold->onEntryOrderUpdate(accountKey, update);
}

void OrderService::wsHandleBinanceFuturesTriggeredTpSlAlgoUpdate(const QString& accountKey, const Value& update) {
  if (EntryTpSlHold* hold = entryTpSlHold(kHoldingPlatform)) hold->onEntryAlgoUpdate(accountKey, update);
}

void OrderService::wsHandleBinanceFuturesTriggeredTpSlPositionDelta(const QString& accountKey, const Value& next,
                                                                    const std::optional<Value>& previous) {
  if (EntryTpSlHold* hold = entryTpSlHold(kHoldingPlatform)) hold->onPositionDelta(accountKey, next, previous);
}

// Position and record are taken by value because the coroutine may be suspended after the caller's
// own objects are gone. Both are then moved on into the hold's task.
QCoro::Task<void> OrderService::submitPendingBinanceFuturesTriggeredTpSl(Value position, PendingEntryTpSl record) {
  EntryTpSlHold* hold = entryTpSlHold(kHoldingPlatform);
  if (!hold) co_return;
  QCoro::Task<void> submit = hold->submitLegs(std::move(position), std::move(record));
  co_await std::move(submit);
}

void OrderService::dropPendingBinanceFuturesTriggeredTpSl(const QString& accountKey, const QString& groupId,
                                                          const QString& mainClientAlgoId) {
  if (EntryTpSlHold* hold = entryTpSlHold(kHoldingPlatform)) hold->drop(accountKey, groupId, mainClientAlgoId);
}

// Asks the holds one after another. The first that answers a result ends the search, even when
// that result reports a failure, since the test is on the optional and not on success. nullopt
// tells the caller that no hold took the order as its own.
std::optional<OrderResult> OrderService::updatePendingTriggeredTpSlOfOrder(const Value& account,
                                                                           const QString& accountKey, bool isTakeProfit,
                                                                           const Value& row, double newPrice) {
  for (const auto& [name, hold] : entryTpSlHolds_) {
    if (std::optional<OrderResult> moved = hold->moveLegOfOrder(account, accountKey, isTakeProfit, row, newPrice)) {
      return moved;
    }
  }
  return std::nullopt;
}

std::optional<OrderResult> OrderService::updatePendingTriggeredTpSlOfPosition(const Value& account,
                                                                              const QString& accountKey,
                                                                              bool isTakeProfit, const Value& position,
                                                                              double newPrice) {
  // The first answer wins here too, so a later hold is not asked to move a leg of a position that
  // an earlier one has already handled.
  for (const auto& [name, hold] : entryTpSlHolds_) {
    if (std::optional<OrderResult> moved =
            hold->moveLegOfPosition(account, accountKey, isTakeProfit, position, newPrice)) {
      return moved;
    }
  }
  return std::nullopt;
}

const EntryTpSlHold* OrderService::madeEntryTpSlHold(const QString& platform) const {
  const QString key = normalizePlatformKey(platform);
  for (const auto& [name, hold] : entryTpSlHolds_) {
    if (name == key) return hold.get();
  }
  return nullptr;
}

// Markets other than futures leave before a hold is looked up. The request goes on by non-const
// reference, so the hold can change what will be sent. After nullopt there is no record, and so
// nothing to pass to settleHeldEntryTpSl or dropHeldEntryTpSl.
std::optional<PendingEntryTpSl> OrderService::holdEntryTpSl(const OrderAccount& account, OrderRequest& request) {
  if (request.marketType != OrderMarketType::futures) return std::nullopt;
  EntryTpSlHold* hold = entryTpSlHold(request.platform);
  return hold ? hold->holdEntry(account, request) : std::nullopt;
}

void OrderService::settleHeldEntryTpSl(const OrderRequest& request, const PendingEntryTpSl& held,
                                       const OrderResult& result) {
  if (EntryTpSlHold* hold = entryTpSlHold(request.platform)) hold->settleHeldEntry(held, result);
}

void OrderService::dropHeldEntryTpSl(const OrderRequest& request, const PendingEntryTpSl& held) {
  // The group alone names the record here; the empty last argument gives no main client algo id to
  // search by.
  if (EntryTpSlHold* hold = entryTpSlHold(request.platform)) hold->drop(held.accountKey, held.groupId, {});
}

void OrderService::entryTpSlHoldsSeeOpenOrders(const QString& accountKey, ValueList& openOrders) {
  for (const auto& [name, hold] : entryTpSlHolds_) {
    if (!hold->holds(accountKey)) continue;
    // The hold sees the plain list before it decorates it, so an entry it forgets in this step is
    // no longer shown on a row. The decorated list replaces openOrders, and the next hold works on
    // that result.
    hold->forgetUnlistedEntries(accountKey, openOrders);
    openOrders = hold->decorateOpenOrders(accountKey, openOrders);
  }
}

void OrderService::entryTpSlHoldsSeeCancel(const QString& accountKey, const Value& order, const Value& answer) {
  // Each hold gets the cancel, whatever the order's platform, so a hold has to tell for itself
  // whether the order concerns it.
  for (const auto& [name, hold] : entryTpSlHolds_) hold->forgetCancelledEntry(accountKey, order, answer);
}

}  // namespace kw
