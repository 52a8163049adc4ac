#pragma once
// A few results the calling thread made lately, each kept in a slot with
// what it was made from, and found again by the caller's own test (mostly
// Value::sameRef on a held container: under copy-on-write a container held
// here is never written in place, so the very same one reads the same).
// The slots are filled in turn, the oldest going first.
#include <array>
#include <cstddef>

namespace kw::runtime {

template <class Slot, size_t N = 4>
class ChartRecentSlots {
 public:
  // The first slot `matches` accepts, or null.
  template <class Matches>
  const Slot* find(Matches&& matches) const {
    for (const Slot& slot : slots_)
      if (matches(slot)) return &slot;
    return nullptr;
  }
  // The slot to fill, the one filled longest ago.
  Slot& next() {
    Slot& slot = slots_[next_];
    next_ = (next_ + 1) % N;
    return slot;
  }

 private:
  std::array<Slot, N> slots_{};
  size_t next_ = 0;
};

}  // namespace kw::runtime
