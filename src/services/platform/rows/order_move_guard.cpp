/*
 * Keeps a table of busy keys so that a second change to an order is refused while the first one
 * runs. A caller builds keys from the row, passes them to tryBegin and holds the Ticket until the
 * change ends; destroying it frees them. Tickets reach the table through a weak pointer, so a late
 * release does nothing once the guard is gone. The table has no lock, so a guard and its tickets
 * must not be used from several threads at once.
 */
#include "services/platform/rows/order_move_guard.h"

#include "common/models/order_rows.h"
#include "foundation/literal_key.h"
#include "services/platform/rows/order_trade_line_rows.h"

#include <QStringBuilder>

namespace kw {

OrderMoveGuard::Ticket::Ticket(Ticket&& other) noexcept
    : busy_(std::move(other.busy_)), keys_(std::move(other.keys_)) {
  // The source must end without keys, so that its destructor frees nothing now held here.
  other.keys_.clear();
}

OrderMoveGuard::Ticket& OrderMoveGuard::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    // Keys held so far are freed first; overwritten, they would stay busy for good.
    release();
    busy_ = std::move(other.busy_);
    keys_ = std::move(other.keys_);
    other.keys_.clear();
  }
  return *this;
}

OrderMoveGuard::Ticket::~Ticket() { release(); }

void OrderMoveGuard::Ticket::release() {
  if (const auto busy = busy_.lock()) {
    for (const QString& key : std::as_const(keys_)) {
      auto it = busy->find(key);
      if (it != busy->end() && --it.value() <= 0) busy->erase(it);
    }
  }
  keys_.clear();
}

void OrderMoveGuard::Ticket::extend(const QSet<QString>& keys) {
  const auto busy = busy_.lock();
  if (!busy) return;
  for (const QString& key : keys) {
    // A key held by another ticket is not recorded here, or this ticket's release would free it
    // too early.
    if (keys_.contains(key) || busy->contains(key)) continue;
    busy->insert(key, 1);
    keys_.insert(key);
  }
}

QSet<QString> OrderMoveGuard::keysOrSymbolOf(const QString& accountKey, const Value& row, const QString& symbol) {
  QSet<QString> keys = keysOf(accountKey, row);
  // Account main with symbol btcusdt gives main|BTCUSDT. A blank account also ends here.
  if (keys.isEmpty()) keys.insert(accountKey.trimmed() + QLatin1Char('|') + symbol.trimmed().toUpper());
  return keys;
}

QSet<QString> OrderMoveGuard::keysOf(const QString& accountKey, const Value& row) {
  QSet<QString> keys;
  const QString account = accountKey.trimmed();
  if (account.isEmpty()) return keys;
  QString symbol = OrderRows::text(row.get(literalKey("symbol"))).trimmed().toUpper();
  if (symbol.isEmpty()) symbol = OrderRows::text(row.get(literalKey("rawSymbol"))).trimmed().toUpper();
  // The kind of id is not part of the key: id 123 gives main|BTCUSDT|123 from any of these fields.
  const QString prefix = account % u'|' % symbol % u'|';
  for (const char* field : {"orderId", "ordId", "clientOrderId", "clOrdId", "orderLinkId", "algoId", "clientAlgoId",
                            "algoClOrdId", "listClientOrderId"}) {
    const QString id = OrderRows::text(row.get(literalKey(field))).trimmed();
    if (!id.isEmpty()) keys.insert(prefix % id);
  }
  // Binance answers -1 (or 0) for an order outside any list.
  const QString listId = OrderRows::text(row.get(literalKey("orderListId"))).trimmed();
  if (!listId.isEmpty() && listId != QLatin1String("-1") && listId != QLatin1String("0")) {
    keys.insert(prefix + QStringLiteral("list:") + listId);
  }
  const QString groupKey = OrderRows::text(row.get(literalKey("groupKey"))).trimmed();
  if (groupKey.startsWith(QLatin1String("binance:spot:list:"))) keys.insert(prefix + groupKey);
  const QString slot = OrderTradeLineRows::resolveBinanceSpotTriggerLogicalSlotToken(row);
  if (!slot.isEmpty()) keys.insert(account + QLatin1Char('|') + slot);
  return keys;
}

std::optional<OrderMoveGuard::Ticket> OrderMoveGuard::tryBegin(const QSet<QString>& keys) {
  // All keys are checked before any is inserted, so a refusal leaves the table untouched.
  if (keys.isEmpty() || isBusy(keys)) return std::nullopt;
  Ticket ticket;
  ticket.busy_ = busy_;
  for (const QString& key : keys) busy_->insert(key, 1);
  ticket.keys_ = keys;
  return ticket;
}

bool OrderMoveGuard::isBusy(const QSet<QString>& keys) const {
  // Mostly no other move runs: nothing to walk the keys against.
  if (busy_->isEmpty()) return false;
  for (const QString& key : keys) {
    if (busy_->contains(key)) return true;
  }
  return false;
}

}  // namespace kw
