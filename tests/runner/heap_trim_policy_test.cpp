#include "runner/heap_trim_policy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KW_HEAP_IS_GLIBCS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KW_HEAP_IS_GLIBCS 0
#endif
#endif
#if !defined(KW_HEAP_IS_GLIBCS) && defined(__GLIBC__)
#define KW_HEAP_IS_GLIBCS 1
#endif

namespace kw {
namespace {

// A block the compiler cannot leave out with its free.
void* allocateBlock(size_t bytes) {
  void* block = std::malloc(bytes);
  asm volatile("" : : "r"(block) : "memory");
  return block;
}

// A large block freed first, as the main window's first backing store is at
// its first resize: afterwards freed heap at the top is handed back, and a
// block above the default threshold is mapped apart.
TEST(HeapTrimPolicyTest, FreedMemoryGoesBackAfterALargeBlockWasFreed) {
#if KW_HEAP_IS_GLIBCS
  keepHeapTrimmed();
  std::free(allocateBlock(4 << 20));

  std::vector<void*> blocks;
  for (int i = 0; i < 40; ++i) blocks.push_back(allocateBlock(64 << 10));
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
  EXPECT_LE(mallinfo2().keepcost, size_t{256 << 10}) << "freed heap at the top was kept";

  const size_t mappedBefore = mallinfo2().hblks;
  void* large = allocateBlock(1 << 20);
  EXPECT_EQ(mallinfo2().hblks, mappedBefore + 1) << "a 1 MB block came from the heap";
  std::free(large);
#else
  GTEST_SKIP() << "another allocator than glibc's";
#endif
}

}  // namespace
}  // namespace kw
