#pragma once

#include <QtGlobal>

namespace kw {

// How far one step of a long switch (market mode, account) got. The order
// of the members is the order of progress: a later one counts as further
// along.
enum class SwitchTaskStatus { pending, running, success, failed };

// The progress as the overlays show it: clamped to 0..100, no decimals.
inline int switchProgressPercent(double progress) { return qRound(qBound(0.0, progress, 100.0)); }

}  // namespace kw
