#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kw {

// Marks the order service keeps of open orders that just went (a pushed
// removal, a local cancel): one mark per order, found by any of the order's
// identity keys (OrderRows::lifecycleKeys), so a later row that carries only
// some of its ids, or another type, meets the same mark, and taking the mark
// away takes all of it.
class OrderLifecycleMarks {
 public:
  struct Mark {
    QStringList keys;
    qint64 atMs = 0;        // when the mark was set, local clock
    qint64 exchangeMs = 0;  // the exchange's time of the change; 0 when unknown
  };

  // Marks older than `keepMs` are dropped as they are met.
  explicit OrderLifecycleMarks(qint64 keepMs) : keepMs_(keepMs) {}

  // Sets the order's mark to `nowMs`, joining the marks of every key given;
  // the exchange time kept is the latest one known.
  void remember(const QStringList& keys, qint64 nowMs, qint64 exchangeMs = 0);
  // The order's mark, when one is kept.
  std::optional<Mark> find(const QStringList& keys, qint64 nowMs);
  // Removes the order's whole mark; false when there was none.
  bool forget(const QStringList& keys);
  bool isEmpty() const { return byKey_.isEmpty(); }

 private:
  using MarkPtr = std::shared_ptr<Mark>;
  void erase(const MarkPtr& mark);
  void sweep(qint64 nowMs);

  qint64 keepMs_;
  QHash<QString, MarkPtr> byKey_;
  qsizetype nextSweepAt_ = 256;
};

}  // namespace kw
