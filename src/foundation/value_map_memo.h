#pragma once
// What a reader worked out from map values, kept per map between rounds of
// reading. The memo shares every map it keeps a record of; under
// copy-on-write a shared map cannot change (a write through any other holder
// copies it first), so a record stays true while a value holds the same map.
// Without copy-on-write nothing can be kept: enabled() is false and callers
// read every map anew.

#include "foundation/value.h"

#include <QtGlobal>

#include <iterator>
#include <unordered_map>
#include <utility>

namespace kw {

template <class T>
class ValueMapMemo {
 public:
  static bool enabled() { return detail::copiesOnWrite(); }

  // The record of `map` (a map value), made by `make(map)` when the memo has
  // none; either way the map counts as met in this round.
  template <class Make>
  T& of(const Value& map, Make&& make) {
    const ValueMap* key = &map.asMap();
    auto found = entries_.find(key);
    if (found == entries_.end()) found = entries_.emplace(key, Entry{map, make(map), round_}).first;
    found->second.round = round_;
    return found->second.record;
  }

  // A new round: sweep() then drops what it did not meet.
  void beginRound() { ++round_; }
  void sweep() {
    for (auto it = entries_.begin(); it != entries_.end();) {
      it = it->second.round == round_ ? std::next(it) : entries_.erase(it);
    }
  }

  size_t size() const { return entries_.size(); }
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    Value pin;  // shares the map, so that it cannot change
    T record;
    quint64 round = 0;
  };
  std::unordered_map<const ValueMap*, Entry> entries_;
  quint64 round_ = 0;
};

}  // namespace kw
