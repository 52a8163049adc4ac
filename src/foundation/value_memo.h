#pragma once
// What a reader worked out from map (or list) values, kept per container
// between rounds of reading. The memo shares every container it keeps a
// record of; under copy-on-write a shared container cannot change (a write
// through any other holder copies it first), so a record stays true while a
// value holds the same container. Without copy-on-write nothing can be kept:
// enabled() is false and callers read every value anew.

#include "foundation/value.h"

#include <QtGlobal>

#include <iterator>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace kw {

template <class T, class Container = ValueMap>
class ValueMemo {
  static_assert(std::is_same_v<Container, ValueMap> || std::is_same_v<Container, ValueList>);

 public:
  static bool enabled() { return detail::copiesOnWrite(); }

  // The record of `value` (a value of the container's kind), made by
  // `make(value)` when the memo has none; either way it counts as met in
  // this round.
  template <class Make>
  T& of(const Value& value, Make&& make) {
    const Container* key = containerOf(value);
    auto found = entries_.find(key);
    if (found == entries_.end()) found = entries_.emplace(key, Entry{value, make(value), round_}).first;
    found->second.round = round_;
    return found->second.record;
  }

  // The mark of the round the record of `value` was last met in (null when
  // the memo has none), so that meet(mark) counts it as met without a
  // look-up. A mark stays valid while its record is kept: until clear() or
  // a sweep that drops it, which a record met in every round never meets.
  using Mark = quint64*;
  Mark markOf(const Value& value) {
    const auto found = entries_.find(containerOf(value));
    return found == entries_.end() ? nullptr : &found->second.round;
  }
  void meet(Mark mark) { *mark = round_; }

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
  static const Container* containerOf(const Value& value) {
    if constexpr (std::is_same_v<Container, ValueMap>) {
      return &value.asMap();
    } else {
      return &value.asList();
    }
  }

  struct Entry {
    Value pin;  // shares the container, so that it cannot change
    T record;
    quint64 round = 0;
  };
  std::unordered_map<const Container*, Entry> entries_;
  quint64 round_ = 0;
};

}  // namespace kw
