#pragma once
// Runs one backtest replay at a time on a thread of its own, so thousands of
// bars never block the window. Lives on the UI loop: reports arrive there in
// order, pause and resume are passed on, a cancel stops the worker before
// its next bar and fails the caller at once. Owned by the blueprint editor's
// controller, not by the registry.
#include "blueprint_app/services/backtest/blueprint_backtest_replay_progress.h"
#include "blueprint_app/services/backtest/blueprint_backtest_replay_request.h"
#include "blueprint_app/services/backtest/blueprint_backtest_replay_response.h"
#include "blueprint_app/services/backtest/blueprint_backtest_replay_worker.h"
#include "foundation/completion.h"
#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace kw {

class BlueprintBacktestCancelledException : public std::exception {
 public:
  const char* what() const noexcept override { return "BlueprintBacktestCancelledException"; }
};

class BlueprintBacktestReplayService : public Service {
 public:
  enum class ReplayControlTarget { running, paused };
  using ProgressCallback = std::function<void(const BlueprintBacktestReplayProgress&)>;

  // Reports made within this long of the last hand-over to the UI loop are
  // held and handed over together once it has passed (at the next report or
  // bar): a hand-over wakes the loop, which costs both threads more than a
  // small report, and a window shows one frame in 16 ms.
  static constexpr std::chrono::milliseconds kReportHandOverInterval{8};

  explicit BlueprintBacktestReplayService(BlueprintBacktestReplayProbe probe = {},
                                          std::chrono::milliseconds reportHandOver = kReportHandOverInterval);
  ~BlueprintBacktestReplayService() override;
  BlueprintBacktestReplayService(const BlueprintBacktestReplayService&) = delete;
  BlueprintBacktestReplayService& operator=(const BlueprintBacktestReplayService&) = delete;

  void onClose() override;

  // Fails at once with kw::Error while another replay is held; fails with
  // BlueprintBacktestCancelledException when cancelled, with the worker's
  // error text when a step fails.
  QCoro::Task<BlueprintBacktestReplayResponse> runReplay(BlueprintBacktestReplayRequest request,
                                                         ProgressCallback onProgress = {});
  void pauseReplay();
  void resumeReplay();
  void cancelReplay();

  bool isRunning() const { return worker_ != nullptr; }
  // The text form "_ReplayControlTarget.<member>".
  static QString controlTargetText(ReplayControlTarget target);
  // The first item of a non-empty list, else the message itself, as text.
  static QString formatReplayIsolateError(const Value& message);

 private:
  struct Pending {
    Completion done;
    std::optional<BlueprintBacktestReplayResponse> result;
    ProgressCallback onProgress;
  };

  void dispatchReplayControl(ReplayControlTarget target);
  void cleanupReplayTask();
  void finish(const std::shared_ptr<Pending>& pending, std::exception_ptr error);
  // Cancels and joins every worker still running (shutdown only).
  void joinWorkers();

  BlueprintBacktestReplayProbe probe_;
  std::chrono::milliseconds reportHandOver_;
  std::unique_ptr<QObject> context_;  // receives the workers' reports on the UI loop
  quint64 serial_ = 0;                // the replay whose reports count
  QThread* worker_ = nullptr;
  std::shared_ptr<BlueprintBacktestReplayControl> control_;
  bool controlKnown_ = false;
  std::shared_ptr<Pending> pending_;
  std::optional<ReplayControlTarget> pendingTarget_;
  std::optional<ReplayControlTarget> lastSentTarget_;
  bool pauseRequested_ = false;
  // Workers told to stop that have not ended yet.
  std::vector<std::pair<QPointer<QThread>, std::shared_ptr<BlueprintBacktestReplayControl>>> retiring_;
};

}  // namespace kw
