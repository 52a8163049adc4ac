#pragma once
// What the calling thread learnt about the scene lists it wrote lately,
// found again by the list's address: a state carried from bar to bar keeps
// its lists, while a copied or restored state has new ones and starts
// afresh. Each thread (the backtest worker's too) has its own memo. An
// entry holds no reference to its list (a second holder would make every
// write copy the list first): it keeps the list's length and the elements
// at its ends as it last saw them, and the caller hands it the live list
// to check them against before it trusts anything it remembers. Past the
// bound (32 lists) the least recently used entry goes.
#include "foundation/value.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace kw::runtime {

// Layers with fewer nodes than this are read whole faster than they are
// looked up through an index.
inline constexpr qsizetype kIndexedNodeListMinLength = 16;

// `Entry` is made from the list and answers `address()`.
template <class Entry>
class ChartListMemo {
 public:
  // The list's entry, or null. Looked for from the newest entry back: a
  // run's lists are learnt at its first bars and asked for at every bar
  // after, while the entries before them name lists of runs that are over
  // (a backtest before this one on the thread), which a look from the
  // oldest would pass first at every call.
  Entry* find(const ValueList* address) {
    ++clock_;
    for (auto slot = slots_.rbegin(); slot != slots_.rend(); ++slot) {
      if (slot->entry->address() != address) continue;
      slot->used = clock_;
      return slot->entry.get();
    }
    return nullptr;
  }
  // The list's entry, or null, for a reader: its place in the order of
  // use stays as the writer left it.
  const Entry* peek(const ValueList* address) const {
    for (auto slot = slots_.rbegin(); slot != slots_.rend(); ++slot)
      if (slot->entry->address() == address) return slot->entry.get();
    return nullptr;
  }
  // A new entry for a list `find` did not know; earlier references to
  // other entries may be gone.
  Entry& add(const ValueList& list) {
    if (slots_.size() >= kMaxLists) {
      slots_.erase(
          std::min_element(slots_.begin(), slots_.end(), [](const Slot& a, const Slot& b) { return a.used < b.used; }));
    }
    slots_.push_back({std::make_unique<Entry>(list), clock_});
    return *slots_.back().entry;
  }

 private:
  static constexpr size_t kMaxLists = 32;
  struct Slot {
    std::unique_ptr<Entry> entry;
    quint64 used = 0;
  };
  std::vector<Slot> slots_;
  quint64 clock_ = 0;
};

}  // namespace kw::runtime
