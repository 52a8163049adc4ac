#include "foundation/vector_state.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kw {
namespace {

int xcr0Reads = 0;
std::uint64_t xcr0Value = 0;
std::uint64_t fakeXcr0() {
  ++xcr0Reads;
  return xcr0Value;
}

// VZEROUPPER faults without AVX, and XGETBV faults without OSXSAVE: the
// check must refuse both and must not read XCR0 where it cannot be read.
TEST(VectorStateTest, ClearsOnlyWithAvxThatTheSystemSaves) {
  constexpr std::uint32_t osxsave = 1u << 27;
  constexpr std::uint32_t avx = 1u << 28;
  struct Case {
    const char* name;
    std::uint32_t ecx;
    std::uint64_t xcr0;
    bool clearable;
  };
  const Case cases[] = {
      {"baseline x86-64, no AVX, no OSXSAVE", 0x0, 0x7, false},
      {"AVX without OSXSAVE", avx, 0x7, false},
      {"OSXSAVE without AVX", osxsave, 0x3, false},
      {"AVX with the system saving SSE only", avx | osxsave, 0x3, false},
      {"AVX with the system saving AVX but not SSE", avx | osxsave, 0x5, false},
      {"AVX saved by the system", avx | osxsave, 0x7, true},
      {"AVX-512 saved by the system", avx | osxsave | 0x1, 0xe7, true},
  };
  for (const Case& c : cases) {
    xcr0Reads = 0;
    xcr0Value = c.xcr0;
    EXPECT_EQ(detail::vectorUpperClearable(c.ecx, &fakeXcr0), c.clearable) << c.name;
    if (!(c.ecx & osxsave)) {
      EXPECT_EQ(xcr0Reads, 0) << c.name;
    }
  }
}

}  // namespace
}  // namespace kw
