#pragma once

#include <memory>

namespace kw {

// The calling thread's own T, made on the heap at its first use on that
// thread and freed when the thread ends; declared `thread_local`. For large
// per-thread memos: a `thread_local` object's storage is part of every
// thread's static TLS block, which the C library fills in as each thread
// starts, so a 70 KB memo that only the engine's threads ask was resident
// in every thread of the process.
template <typename T>
class ThreadOwned {
 public:
  T& operator*() {
    if (!own_) own_ = std::make_unique<T>();
    return *own_;
  }
  T* operator->() { return &**this; }

 private:
  std::unique_ptr<T> own_;
};

}  // namespace kw
