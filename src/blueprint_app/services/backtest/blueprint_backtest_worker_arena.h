#pragma once

#include <cstdlib>
#include <vector>

namespace kw {

// The C library gives a new thread's allocations an arena of its own, in
// heaps of 64 MB, and grows it by what each allocation lacks, a page or two
// at a time with one system call each: a year's replay made thousands of
// them (nine thousand for the breakout year), and the kernel's work on the
// mapping grows with the replay. Blocks taken in large steps up front leave
// the heaps they reach open for writing once let go (pages given back to
// the system stay writable), so the replay's allocations reach them with no
// call at all. The newest block is kept for the replay: a heap entirely free
// is given back whole, and the second one would grow page by page again.
// Each block stays under the size the allocator maps apart. The replay
// worker holds one for its whole run, on its own thread.
class BlueprintBacktestWorkerArenaReserve {
 public:
  BlueprintBacktestWorkerArenaReserve() {
    constexpr size_t kBlockBytes = 120 * 1024;
    constexpr size_t kBlocks = 900;  // about 105 MB
    std::vector<void*> blocks;
    blocks.reserve(kBlocks);
    for (size_t i = 0; i < kBlocks; ++i) {
      void* block = std::malloc(kBlockBytes);
      if (!block) break;
      *static_cast<volatile char*>(block) = 0;
      blocks.push_back(block);
    }
    if (blocks.empty()) return;
    kept_ = blocks.back();
    blocks.pop_back();
    // In order, so each block joins the free one before it.
    for (void* block : blocks) std::free(block);
  }
  ~BlueprintBacktestWorkerArenaReserve() { std::free(kept_); }
  BlueprintBacktestWorkerArenaReserve(const BlueprintBacktestWorkerArenaReserve&) = delete;
  BlueprintBacktestWorkerArenaReserve& operator=(const BlueprintBacktestWorkerArenaReserve&) = delete;

 private:
  void* kept_ = nullptr;
};

}  // namespace kw
