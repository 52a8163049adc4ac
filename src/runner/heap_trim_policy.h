#pragma once

namespace kw {

// Keeps the C allocator handing freed memory back to the system. glibc
// otherwise raises its thresholds to the largest block it has unmapped:
// once the main window's first backing store (4 MB at the first size) goes
// at the first resize, blocks up to that size come from the heap and up to
// twice that stays held after they are freed (about 4 MB of the terminal's
// resident memory with its four charts). The fixed thresholds are glibc's
// defaults (128 KiB). Called once, first thing in the process.
void keepHeapTrimmed();

}  // namespace kw
