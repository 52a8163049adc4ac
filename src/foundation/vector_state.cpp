/*
 * Decides on the first call, from CPUID and then XCR0, whether VZEROUPPER may run, and keeps the
 * answer in a static for later calls; builds for other targets get an empty function.
 */
#include "foundation/vector_state.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define KW_VECTOR_STATE_X86 1
#endif

namespace kw {

namespace detail {

bool vectorUpperClearable(std::uint32_t cpuid1Ecx, std::uint64_t (*readXcr0)()) {
  constexpr std::uint32_t osxsave = 1u << 27;
  constexpr std::uint32_t avx = 1u << 28;
  if ((cpuid1Ecx & (osxsave | avx)) != (osxsave | avx)) return false;
  constexpr std::uint64_t sseAndAvxState = 0x6;
  // Both bits are needed: an XCR0 of 0x3 leaves 0x2 and gives false, 0x7 leaves 0x6 and gives
  // true.
  return (readXcr0() & sseAndAvxState) == sseAndAvxState;
}

}  // namespace detail

#ifdef KW_VECTOR_STATE_X86
namespace {

std::uint64_t readXcr0() {
  std::uint32_t eax = 0;
  std::uint32_t edx = 0;
  // XGETBV takes the register's index in ecx and returns the value's high half in edx.
  asm volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<std::uint64_t>(edx) << 32) | eax;
}

bool upperClearable() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Without leaf 1 there are no feature bits to test, so nothing is cleared.
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return detail::vectorUpperClearable(ecx, &readXcr0);
}

}  // namespace

void clearUpperVectorState() {
  static const bool clearable = upperClearable();
  if (clearable) asm volatile("vzeroupper");
}
#else
void clearUpperVectorState() {}
#endif

}  // namespace kw
