#pragma once

#include "foundation/value.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace kw {

// One change at a time per order. A move, wherever it starts (a dragged
// line, a list panel), holds the keys of the order it changes until it ends;
// a second move of the same order meanwhile is refused rather than run
// beside it, so two cancels and resubmits never race into two orders.
class OrderMoveGuard {
 public:
  // Held by the running move; dropping it frees the keys. Outliving the
  // guard is harmless.
  class Ticket {
   public:
    Ticket() = default;
    Ticket(Ticket&& other) noexcept;
    Ticket& operator=(Ticket&& other) noexcept;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket();

    // Also holds these keys (a newer order of the same move); keys another
    // move holds are left to it.
    void extend(const QSet<QString>& keys);
    const QSet<QString>& keys() const { return keys_; }

   private:
    friend class OrderMoveGuard;
    void release();
    std::weak_ptr<QHash<QString, int>> busy_;
    QSet<QString> keys_;
  };

  // Account, symbol and each id the row carries (order, client, algo and
  // list ids), and the slot of a Binance spot trigger order, which keeps its
  // slot while its ids change.
  static QSet<QString> keysOf(const QString& accountKey, const Value& row);
  // The row's keys; a row without ids is one move per account and symbol.
  static QSet<QString> keysOrSymbolOf(const QString& accountKey, const Value& row, const QString& symbol);

  // None when another move holds any of the keys, or when there are none.
  std::optional<Ticket> tryBegin(const QSet<QString>& keys);
  bool isBusy(const QSet<QString>& keys) const;

 private:
  std::shared_ptr<QHash<QString, int>> busy_ = std::make_shared<QHash<QString, int>>();
};

}  // namespace kw
