#pragma once

#include "jov_view_chart/core/visuals/jov_visual_list.h"

#include <QtGlobal>

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace kw {

// One item of a node's list with the candle its anchor resolves to.
template <class T>
struct JovVisualIndexedItem {
  qint64 index = 0;         // the resolved candle
  qint64 order = 0;         // the item's position in its node's list
  const T* item = nullptr;  // into the list the sorted index holds alive
};

// What a sorted index holds of one item: its candle and its key, the item's
// position in the list plus the index's base. An index that takes a run of
// an earlier list's index keeps the run's keys as they stand and moves its
// base instead, so the run is copied as a block.
struct JovVisualIndexPlace {
  qint64 index = 0;
  qint64 key = 0;
};

// The items of one list whose anchors resolve, sorted by candle, then by
// list position; it keeps the list it points into alive.
template <class T>
struct JovVisualIndexedList {
  JovVisualList<T> source{};
  std::vector<JovVisualIndexPlace> places{};
  qint64 base = 0;  // a place's item is at key - base in `source`
  // The keys grow along `places`: the items sorted by candle are in list
  // order, so the places of a run of positions lie together.
  bool inListOrder = false;

  qint64 positionOf(const JovVisualIndexPlace& place) const { return place.key - base; }
  const T& itemOf(const JovVisualIndexPlace& place) const { return source.items()[size_t(place.key - base)]; }
  JovVisualIndexedItem<T> at(size_t i) const {
    const JovVisualIndexPlace& place = places[i];
    return {place.index, positionOf(place), &itemOf(place)};
  }
};

// A window of a sorted index read as its items, in candle order. Its
// iterators hold the places and the list's items as they stand.
template <class T>
class JovVisualIndexedWindow {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = JovVisualIndexedItem<T>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = JovVisualIndexedItem<T>;

    iterator() = default;
    iterator(const JovVisualIndexPlace* place, const T* items, qint64 base)
        : place_(place), items_(items), base_(base) {}
    JovVisualIndexedItem<T> operator*() const {
      const qint64 position = place_->key - base_;
      return {place_->index, position, items_ + position};
    }
    iterator& operator++() {
      ++place_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++place_;
      return before;
    }
    bool operator==(const iterator& other) const { return place_ == other.place_; }

   private:
    const JovVisualIndexPlace* place_ = nullptr;
    const T* items_ = nullptr;
    qint64 base_ = 0;
  };

  JovVisualIndexedWindow() = default;
  JovVisualIndexedWindow(const JovVisualIndexedList<T>* list, size_t start, size_t end)
      : list_(list), start_(start), end_(end) {}

  iterator begin() const { return at(start_); }
  iterator end() const { return at(end_); }
  size_t size() const { return end_ - start_; }
  bool empty() const { return end_ == start_; }
  JovVisualIndexedItem<T> operator[](size_t i) const { return list_->at(start_ + i); }

 private:
  iterator at(size_t i) const {
    if (!list_) return {};
    return {list_->places.data() + i, list_->source.items().data(), list_->base};
  }

  const JovVisualIndexedList<T>* list_ = nullptr;
  size_t start_ = 0;
  size_t end_ = 0;
};

// A window [start, end) of a sorted indexed list.
template <class T>
struct JovVisualIndexedSlice {
  std::shared_ptr<const JovVisualIndexedList<T>> list{};
  qint64 start = 0;
  qint64 end = 0;

  // No list, start = end = 0.
  static JovVisualIndexedSlice empty() { return {}; }

  // The whole sorted list of the node.
  JovVisualIndexedWindow<T> items() const {
    return list ? JovVisualIndexedWindow<T>(list.get(), 0, list->places.size()) : JovVisualIndexedWindow<T>();
  }
  // Just the window, in candle order.
  JovVisualIndexedWindow<T> window() const {
    return list ? JovVisualIndexedWindow<T>(list.get(), size_t(start), size_t(end)) : JovVisualIndexedWindow<T>();
  }
  qint64 size() const { return end - start; }
  bool isEmpty() const { return end <= start; }
};

}  // namespace kw
