#pragma once

#include "jov_view_chart/core/visuals/jov_visual_list.h"

#include <QtGlobal>

#include <memory>
#include <span>
#include <vector>

namespace kw {

// One item of a node's list with the candle its anchor resolves to.
template <class T>
struct JovVisualIndexedItem {
  qint64 index = 0;         // the resolved candle
  qint64 order = 0;         // the item's position in its node's list
  const T* item = nullptr;  // into the list the sorted index holds alive
};

// The items of one list whose anchors resolve, sorted by candle, then by
// list position; it keeps the list it points into alive.
template <class T>
struct JovVisualIndexedList {
  JovVisualList<T> source{};
  std::vector<JovVisualIndexedItem<T>> items{};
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
  const std::vector<JovVisualIndexedItem<T>>& items() const {
    static const std::vector<JovVisualIndexedItem<T>> none;
    return list ? list->items : none;
  }
  // Just the window, in candle order.
  std::span<const JovVisualIndexedItem<T>> window() const {
    return std::span<const JovVisualIndexedItem<T>>(items()).subspan(size_t(start), size_t(end - start));
  }
  qint64 size() const { return end - start; }
  bool isEmpty() const { return end <= start; }
};

}  // namespace kw
