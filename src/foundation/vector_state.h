#pragma once

#include <cstdint>

namespace kw {

// Marks the upper halves of the ymm registers unused again (VZEROUPPER) on a
// processor and system with AVX; does nothing elsewhere.
//
// Our code is built for baseline x86-64, so its floating point is legacy
// SSE. While any upper half holds data, such an instruction waits on the
// old contents of the register it writes, and a chain of divisions (ADX,
// EMA) runs several times slower. Some library code leaves the upper halves
// dirty on return: Qt 6.4's AES hash of a string shorter than 8 characters
// (every QHash/QSet<QString> with a symbol name as key) does, and the state
// then stays until some other code clears it. Call this after such library
// calls, at a boundary of the engine's own loops.
void clearUpperVectorState();

namespace detail {

// Whether VZEROUPPER may run, from CPUID leaf 1's ECX: AVX (bit 28) with
// OSXSAVE (bit 27), and the system saving the SSE and AVX state (bits 1 and 2
// of XCR0). `readXcr0` is only called with OSXSAVE set: XGETBV faults
// without it.
bool vectorUpperClearable(std::uint32_t cpuid1Ecx, std::uint64_t (*readXcr0)());

}  // namespace detail

}  // namespace kw
