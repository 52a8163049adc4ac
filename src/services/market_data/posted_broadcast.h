#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"

#include <utility>
#include <vector>

namespace kw {

// A broadcast whose events reach the listeners after the current step, in
// the order added: everything added during one turn of the loop goes out
// as one posted batch. Nothing is replayed to a later listener.
template <class T>
class PostedBroadcast {
 public:
  PostedBroadcast() = default;
  PostedBroadcast(const PostedBroadcast&) = delete;
  PostedBroadcast& operator=(const PostedBroadcast&) = delete;
  ~PostedBroadcast() { post_.cancel(); }

  BroadcastStream<T>& stream() { return stream_; }

  void add(T item) {
    if (stream_.isClosed()) return;
    batch_.push_back(std::move(item));
    if (post_.isActive()) return;
    post_ = scheduler().post([this] { deliver(); });
  }
  // What is still waiting is dropped; the listeners get the end.
  void close() {
    post_.cancel();
    batch_.clear();
    stream_.close();
  }

 private:
  void deliver() {
    const std::vector<T> batch = std::exchange(batch_, {});
    for (const T& item : batch) stream_.add(item);
  }

  BroadcastStream<T> stream_;
  std::vector<T> batch_;
  // Cancelled with this object, so the posted delivery never outlives it.
  TimerHandle post_;
};

}  // namespace kw
