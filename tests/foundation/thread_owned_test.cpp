#include "foundation/thread_owned.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kw {
namespace {

struct Counted {
  static inline std::atomic<int> made{0};
  static inline std::atomic<int> freed{0};
  Counted() { ++made; }
  ~Counted() { ++freed; }
  std::vector<int> seen;
};

Counted& threadsOwn() {
  thread_local ThreadOwned<Counted> own;
  return *own;
}

TEST(ThreadOwnedTest, EachThreadMakesItsOwnAtFirstUseAndFreesItAtItsEnd) {
  Counted::made = 0;
  Counted::freed = 0;
  threadsOwn().seen.push_back(0);
  threadsOwn().seen.push_back(1);
  EXPECT_EQ(Counted::made, 1);

  std::vector<std::thread> threads;
  std::vector<std::vector<int>> seenByThread(3);
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([t, &seenByThread] {
      threadsOwn().seen.push_back(10 + t);
      threadsOwn().seen.push_back(20 + t);
      seenByThread[size_t(t)] = threadsOwn().seen;
    });
  }
  std::thread idle([] {});  // never asks: makes nothing
  for (std::thread& t : threads) t.join();
  idle.join();

  for (int t = 0; t < 3; ++t) EXPECT_EQ(seenByThread[size_t(t)], (std::vector<int>{10 + t, 20 + t})) << t;
  EXPECT_EQ(threadsOwn().seen, (std::vector<int>{0, 1}));
  EXPECT_EQ(Counted::made, 4);
  EXPECT_EQ(Counted::freed, 3);
}

}  // namespace
}  // namespace kw
