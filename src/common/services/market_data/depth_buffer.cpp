#include "common/services/market_data/depth_buffer.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace kw {
namespace {

QString bookKey(const DepthPayload& update) {
  return update.symbol + u'\x1f' + update.mode.value_or(QStringLiteral("-")) + u'\x1f' +
         QString::number(static_cast<int>(update.sequence));
}

// Later levels replace the waiting ones of the same price in place; new
// prices follow in the order they came.
void mergeLevels(std::vector<DepthLevel>& waiting, const std::vector<DepthLevel>& later) {
  std::unordered_map<double, size_t> index;
  index.reserve(waiting.size() + later.size());
  // A price listed twice counts at its last place, which the subscriber
  // applies last.
  for (size_t i = 0; i < waiting.size(); ++i) index[waiting[i].price] = i;
  for (const DepthLevel& level : later) {
    const auto [it, added] = index.emplace(level.price, waiting.size());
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
  if (it == waiting_.end() || update.snapshot) {
    waiting_.insert_or_assign(key, update);
  } else {
    DepthPayload& merged = it.value();
    mergeLevels(merged.bids, update.bids);
    mergeLevels(merged.asks, update.asks);
    merged.updateId = update.updateId;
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
  for (const auto& [key, update] : taken) deliver_(update);
}

}  // namespace kw
