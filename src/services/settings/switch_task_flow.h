#pragma once

#include "common/models/switch_task_status.h"
#include "foundation/errors.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <vector>

namespace kw {

// Each step of a switch may take this long before it counts as failed.
inline constexpr qint64 kSwitchTaskTimeLimitMs = 20'000;
// How long the closing message stays on screen before the overlay goes.
inline constexpr qint64 kSwitchFinishHoldMs = 450;
// Both overlays shorten error texts to this many characters.
inline constexpr int kSwitchErrorMaxLength = 120;

// What one step contributes to the overall progress: a finished step
// (success or failed) 1, a running one 0.45, a pending one 0.
double switchTaskWeight(SwitchTaskStatus status);
// The overall progress in percent, 0 to 100; 0 for no steps.
double switchTaskProgress(const std::vector<SwitchTaskStatus>& statuses);

// An error text fit for a status line: line breaks as blanks, trimmed,
// "Unknown error" (translated) when empty, at most 120 characters and then
// "..." appended.
QString shortSwitchError(const QString& text);

// The error of a step that passed its time limit.
class SwitchTaskTimeout : public Error {
 public:
  explicit SwitchTaskTimeout(qint64 limitMs);
};

// Awaits `task` for at most limitMs on kw::scheduler(). Passes on the task's
// error; past the limit fails with SwitchTaskTimeout. The task itself is not
// stopped: it runs on, and its late result or error is dropped.
QCoro::Task<void> runWithTimeLimit(QCoro::Task<void> task, qint64 limitMs);

// How one step's action ended: its error or the time-out, null when it
// succeeded.
struct SwitchTaskOutcome {
  std::exception_ptr failure;
};

// Runs one step's action under the 20 s limit.
QCoro::Task<SwitchTaskOutcome> runSwitchTaskAction(std::function<QCoro::Task<void>()> action);

}  // namespace kw
