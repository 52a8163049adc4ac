#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace kw {

// An immutable list of scene items, shared by reference between the scene
// and the visual controller's caches. Its identity (the shared storage) is
// what the caches key on, so a copy of a list is the same list.
template <class T>
class JovVisualList {
 public:
  JovVisualList() = default;
  JovVisualList(std::vector<T> items) : items_(std::make_shared<const std::vector<T>>(std::move(items))) {}
  JovVisualList(std::initializer_list<T> items) : JovVisualList(std::vector<T>(items)) {}
  // A list over storage made elsewhere, which may keep it too.
  explicit JovVisualList(std::shared_ptr<const std::vector<T>> storage) : items_(std::move(storage)) {}

  const std::vector<T>& items() const { return items_ ? *items_ : emptyItems(); }
  size_t size() const { return items().size(); }
  bool empty() const { return items().empty(); }
  const T& operator[](size_t i) const { return items()[i]; }
  auto begin() const { return items().begin(); }
  auto end() const { return items().end(); }

  // Null for a list that never held storage (default-constructed).
  const void* identity() const { return items_.get(); }
  // The storage, kept alive by whoever holds this.
  const std::shared_ptr<const std::vector<T>>& storage() const { return items_; }

 private:
  static const std::vector<T>& emptyItems() {
    static const std::vector<T> none;
    return none;
  }

  std::shared_ptr<const std::vector<T>> items_;
};

}  // namespace kw
