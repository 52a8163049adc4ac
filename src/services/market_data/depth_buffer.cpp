#include "services/market_data/depth_buffer.h"

#include "common/models/depth_book_model.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace kw {
namespace {

QString bookKey(const DepthPayload& update) {
  return update.symbol + u'\x1f' + update.mode.value_or(QStringLiteral("-")) + u'\x1f' +
         QString::number(static_cast<int>(update.sequence));
}

// Notes where each price stands; a price listed twice counts at its last
// place, which the subscriber applies last.
void indexLevels(const std::vector<DepthLevel>& levels, std::unordered_map<double, size_t>& at) {
  at.clear();
  at.reserve(levels.size());
  for (size_t i = 0; i < levels.size(); ++i) at[levels[i].price] = i;
}

// Later levels replace the waiting ones of the same price in place; new
// prices follow in the order they came.
void mergeLevels(std::vector<DepthLevel>& waiting, std::unordered_map<double, size_t>& at,
                 const std::vector<DepthLevel>& later) {
  for (const DepthLevel& level : later) {
    const auto [it, added] = at.emplace(level.price, waiting.size());
    if (added) {
      waiting.push_back(level);
    } else {
      waiting[it->second].qty = level.qty;
    }
  }
}

}  // namespace

DepthBuffer::DepthBuffer(Deliver deliver) : deliver_(std::move(deliver)) {}

DepthBuffer::~DepthBuffer() { flushTimer_.cancel(); }

void DepthBuffer::add(const DepthPayload& update) {
  const QString key = bookKey(update);
  auto it = waiting_.find(key);
  // Each frame is held to the exchange's continuity rule against the one
  // before it: merged over a missed stretch, the increments would hand on
  // a book that reads as whole. What waits goes on at once instead, and the
  // increment after the gap starts anew, so the subscriber sees the gap.
  if (it != waiting_.end() && !update.snapshot) {
    const DepthPayload& last = it->second.update;
    const DepthContinuity continuity = depthContinuity(last.sequence, last.updateId, update);
    if (continuity == DepthContinuity::alreadyIn) return;
    if (continuity == DepthContinuity::missed) {
      const DepthPayload before = std::move(it.value().update);
      waiting_.erase(it);
      it = waiting_.end();
      deliver_(before);
    }
  }
  if (it == waiting_.end() || update.snapshot) {
    Waiting fresh{update, {}, {}};
    indexLevels(fresh.update.bids, fresh.bidAt);
    indexLevels(fresh.update.asks, fresh.askAt);
    waiting_.insert_or_assign(key, std::move(fresh));
  } else {
    Waiting& merged = it.value();
    mergeLevels(merged.update.bids, merged.bidAt, update.bids);
    mergeLevels(merged.update.asks, merged.askAt, update.asks);
    merged.update.updateId = update.updateId;
  }
  if (flushTimer_.isActive()) return;
  flushTimer_ = scheduler().singleShot(kFlushDelayMs, [this, guard = lifetime_.guard()] {
    if (!guard) return;
    flushTimer_ = {};
    flush();
  });
}

void DepthBuffer::clear() {
  flushTimer_.cancel();
  flushTimer_ = {};
  waiting_.clear();
}

void DepthBuffer::flush() {
  if (waiting_.empty()) return;
  auto taken = std::move(waiting_);
  waiting_.clear();
  for (const auto& [key, waiting] : taken) deliver_(waiting.update);
}

}  // namespace kw
