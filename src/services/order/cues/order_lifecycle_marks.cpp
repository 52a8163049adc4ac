/*
 * Keeps a hash in which all keys of one order share a single mark object: remembering merges and
 * restamps it, while finding or forgetting reaches it through any key. Ages are computed from the
 * caller's nowMs, so all calls must use the same clock. Expired marks leave when a lookup meets
 * them or when growth triggers a sweep.
 */
#include "services/order/cues/order_lifecycle_marks.h"

#include <algorithm>

namespace kw {

void OrderLifecycleMarks::remember(const QStringList& keys, qint64 nowMs, qint64 exchangeMs) {
  if (keys.isEmpty()) return;
  MarkPtr mark;
  for (const QString& key : keys) {
    const MarkPtr found = byKey_.value(key);
    if (!found) continue;
    if (!mark) {
      mark = found;
    } else if (found != mark) {
      // Two marks turn out to be one order: they become one.
      for (const QString& other : found->keys) {
        if (!mark->keys.contains(other)) mark->keys.push_back(other);
      }
      mark->exchangeMs = std::max(mark->exchangeMs, found->exchangeMs);
    }
  }
  if (!mark) mark = std::make_shared<Mark>();
  for (const QString& key : keys) {
    if (!mark->keys.contains(key)) mark->keys.push_back(key);
  }
  mark->atMs = nowMs;
  mark->exchangeMs = std::max(mark->exchangeMs, exchangeMs);
  // Also repoints the keys of absorbed marks to the surviving one.
  for (const QString& key : mark->keys) byKey_.insert(key, mark);
  if (byKey_.size() >= nextSweepAt_) sweep(nowMs);
}

std::optional<OrderLifecycleMarks::Mark> OrderLifecycleMarks::find(const QStringList& keys, qint64 nowMs) {
  std::optional<Mark> live;
  // Every key is looked at, so that expired marks go even after a hit.
  for (const QString& key : keys) {
    const MarkPtr mark = byKey_.value(key);
    if (!mark) continue;
    if (nowMs - mark->atMs > keepMs_) {
      erase(mark);
    } else if (!live) {
      live = *mark;
    }
  }
  return live;
}

bool OrderLifecycleMarks::forget(const QStringList& keys) {
  bool found = false;
  for (const QString& key : keys) {
    if (const MarkPtr mark = byKey_.value(key)) {
      erase(mark);
      found = true;
    }
  }
  return found;
}

void OrderLifecycleMarks::erase(const MarkPtr& mark) {
  for (const QString& key : mark->keys) {
    const auto it = byKey_.find(key);
    // Removes only entries that still point to this mark.
    if (it != byKey_.end() && *it == mark) byKey_.erase(it);
  }
}

void OrderLifecycleMarks::sweep(qint64 nowMs) {
  for (auto it = byKey_.begin(); it != byKey_.end();) {
    if (nowMs - (*it)->atMs > keepMs_) {
      it = byKey_.erase(it);
    } else {
      ++it;
    }
  }
  // Waiting for the size to double keeps sweeps rare: 300 remaining keys give a threshold of 600,
  // 100 give the floor of 256.
  nextSweepAt_ = std::max<qsizetype>(256, byKey_.size() * 2);
}

}  // namespace kw
