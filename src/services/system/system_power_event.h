#pragma once

#include <QtGlobal>

namespace kw {

enum class SystemPowerEventKind { willSleep, didWake };

// A sleep or wake notice from the runner, stamped when it was handled.
struct SystemPowerEvent {
  SystemPowerEventKind kind = SystemPowerEventKind::willSleep;
  qint64 timeMs = 0;
  bool operator==(const SystemPowerEvent&) const = default;
};

}  // namespace kw
