#include "blueprint_app/services/backtest/blueprint_backtest_replay_service.h"

#include "blueprint_app/services/backtest/blueprint_backtest_report_hand_over.h"
#include "blueprint_app/services/backtest/blueprint_backtest_worker_arena.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"
#include "foundation/errors.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kw {
namespace {

// A progress report is made of the worker's allocations. Let go on the
// receiving thread while the worker allocates the next bars, every one of its
// maps takes the lock of the worker's allocator arena the worker is using: the
// two threads then wait on each other all through the replay. The receiver
// hands each report back once it has read it, and the worker lets go of them
// itself before it builds the next one.
class ReadReports {
 public:
  void giveBack(BlueprintBacktestReplayProgress&& report) {
    std::lock_guard lock(mutex_);
    read_.push_back(std::move(report));
  }
  // Called by the worker.
  void release() {
    std::vector<BlueprintBacktestReplayProgress> taken;
    {
      std::lock_guard lock(mutex_);
      taken.swap(read_);
    }
  }

 private:
  std::mutex mutex_;
  std::vector<BlueprintBacktestReplayProgress> read_;
};

}  // namespace

BlueprintBacktestReplayService::BlueprintBacktestReplayService(BlueprintBacktestReplayProbe probe,
                                                               std::chrono::milliseconds reportHandOver)
    : probe_(std::move(probe)), reportHandOver_(reportHandOver), context_(std::make_unique<QObject>()) {}

BlueprintBacktestReplayService::~BlueprintBacktestReplayService() { joinWorkers(); }

void BlueprintBacktestReplayService::onClose() {
  cancelReplay();
  joinWorkers();
}

QString BlueprintBacktestReplayService::controlTargetText(ReplayControlTarget target) {
  return target == ReplayControlTarget::paused ? QStringLiteral("_ReplayControlTarget.paused")
                                               : QStringLiteral("_ReplayControlTarget.running");
}

QString BlueprintBacktestReplayService::formatReplayIsolateError(const Value& message) {
  const Value taken = message.isList() && message.size() > 0 ? message.at(0) : message;
  return taken.isString() ? taken.stringRef() : taken.debugString();
}

QCoro::Task<BlueprintBacktestReplayResponse> BlueprintBacktestReplayService::runReplay(
    BlueprintBacktestReplayRequest request, ProgressCallback onProgress) {
  if (worker_ || pending_) throw Error(tr(QStringLiteral("blueprint_backtest_replay_already_running")));

  std::erase_if(retiring_, [](const auto& entry) { return entry.first.isNull(); });
  auto pending = std::make_shared<Pending>();
  pending->onProgress = std::move(onProgress);
  pending_ = pending;
  const quint64 serial = ++serial_;
  auto control = std::make_shared<BlueprintBacktestReplayControl>();
  control_ = control;
  controlKnown_ = false;

  // The worker gets its own copy of everything: the request copied here,
  // member by member, as reading its JSON would give it (its values by
  // deepCopy(), which under copy-on-write share until a writer detaches),
  // and the locale its texts come from. Written out and read back as JSON,
  // the plan cost the worker's year about a millisecond. The bar times go
  // as they are, a series of plain integers moved over whole. A request
  // that reading would refuse fails on the worker, as it did when the
  // worker read it.
  const Translations& texts = Translations::instance();
  const Locale locale = request.locale.value_or(texts.locale().value_or(kLocaleEnUs));
  const std::optional<Locale> fallback = request.fallbackLocale ? request.fallbackLocale : texts.fallbackLocale();
  const bool withControl = request.enableReplayControl;
  IntSeries timeline = std::exchange(request.timeline, {});
  std::optional<BlueprintBacktestReplayRequest> copy;
  std::exception_ptr unreadable;
  try {
    copy.emplace(request.copyForWorker());
  } catch (...) {
    unreadable = std::current_exception();
  }

  QObject* context = context_.get();
  const auto post = [this, context, serial](auto handle) {
    QMetaObject::invokeMethod(
        context,
        [this, serial, handle = std::move(handle)]() mutable {
          if (serial == serial_ && pending_) handle();
        },
        Qt::QueuedConnection);
  };
  auto read = std::make_shared<ReadReports>();
  // A frame delay paces every report: those go one by one.
  const std::chrono::milliseconds handOver =
      request.emitProgress && request.progressFrameDelayMs > 0 ? std::chrono::milliseconds(0) : reportHandOver_;
  QThread* thread = QThread::create([this, post, copy = std::move(copy), unreadable = std::move(unreadable),
                                     timeline = std::move(timeline), control, locale, fallback, probe = probe_, read,
                                     serial, handOver]() mutable {
    const BlueprintBacktestWorkerArenaReserve arena;
    ThreadTranslationsScope scope(locale, fallback);
    BlueprintBacktestReportHandOver reports(handOver, [&](std::vector<BlueprintBacktestReplayProgress> batch) {
      post([this, read, serial, batch = std::move(batch)]() mutable {
        for (BlueprintBacktestReplayProgress& report : batch) {
          // The callback may cancel, which drops the pending replay and
          // the reports after it.
          if (serial == serial_ && pending_) {
            const auto current = pending_;
            if (current->onProgress) current->onProgress(report);
          }
          read->giveBack(std::move(report));
        }
      });
    });
    // Held reports go at the next bar once their interval has passed; a
    // probe that may hold the bar gets everything before it.
    probe.beforeBar = [&reports, hold = std::move(probe.beforeBar)](qint64 bar) {
      if (!hold) return reports.barBegins();
      reports.flush();
      hold(bar);
    };
    probe.pausedBefore = [&reports, watch = std::move(probe.pausedBefore)](qint64 bar) {
      reports.flush();
      if (watch) watch(bar);
    };
    // The reports read are let go just before the next one is built: its
    // maps and lists, of the same sizes, then take the room theirs leave.
    // Let go after it, that room waited for the engine's next bars, whose
    // allocations sorted and merged it first (the grid year's replay made
    // 20 M instructions more, its allocator most of them).
    probe.beforeReport = [read, watch = std::move(probe.beforeReport)] {
      read->release();
      if (watch) watch();
    };
    try {
      if (unreadable) std::rethrow_exception(unreadable);
      // Held here, so the worker lets go of it when it ends.
      BlueprintBacktestReplayRequest own = std::move(*copy);
      copy.reset();
      own.timeline = std::move(timeline);
      // The response goes as soon as it is made, after the reports held;
      // the worker then lets go of the year and of the reports read.
      BlueprintBacktestReplayWorker::runHandingOver(
          own, *control, [&](BlueprintBacktestReplayProgress report) { reports.add(std::move(report)); },
          [&](BlueprintBacktestReplayResponse response) {
            reports.flush();
            post([this, response = std::move(response)]() mutable {
              auto finished = pending_;
              cleanupReplayTask();
              finished->result = std::move(response);
              finish(finished, {});
            });
          },
          probe);
      // Cancelled, nothing more is said: whatever is held still goes.
      reports.flush();
      read->release();
    } catch (...) {
      reports.flush();
      const QString text = describeException(std::current_exception());
      post([this, text] {
        auto failed = pending_;
        cleanupReplayTask();
        finish(failed, std::make_exception_ptr(Error(text)));
      });
    }
  });
  QObject::connect(thread, &QThread::finished, context, [this, serial] {
    if (serial != serial_ || !pending_) return;
    auto ended = pending_;
    cleanupReplayTask();
    finish(ended, std::make_exception_ptr(Error(tr(QStringLiteral("blueprint_backtest_replay_worker_exited")))));
  });
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  retiring_.emplace_back(thread, control);
  thread->start();
  worker_ = thread;
  if (withControl) {
    controlKnown_ = true;
    if (pendingTarget_) dispatchReplayControl(*pendingTarget_);
  }

  try {
    co_await pending->done.wait();
  } catch (...) {
    if (pending_ == pending) cleanupReplayTask();
    throw;
  }
  co_return std::move(*pending->result);
}

void BlueprintBacktestReplayService::finish(const std::shared_ptr<Pending>& pending, std::exception_ptr error) {
  if (pending && !pending->done.isDone()) pending->done.complete(std::move(error));
}

void BlueprintBacktestReplayService::pauseReplay() {
  pauseRequested_ = true;
  dispatchReplayControl(ReplayControlTarget::paused);
}

void BlueprintBacktestReplayService::resumeReplay() {
  if (!pauseRequested_) return;
  pauseRequested_ = false;
  dispatchReplayControl(ReplayControlTarget::running);
}

void BlueprintBacktestReplayService::dispatchReplayControl(ReplayControlTarget target) {
  if (pauseRequested_ && target == ReplayControlTarget::running) {
    pendingTarget_ = lastSentTarget_ == ReplayControlTarget::paused ? std::nullopt
                                                                    : std::optional(ReplayControlTarget::paused);
    return;
  }
  if (!controlKnown_ || !control_) {
    pendingTarget_ = target;
    return;
  }
  pendingTarget_.reset();
  if (lastSentTarget_ == target) return;
  lastSentTarget_ = target;
  control_->setPaused(target == ReplayControlTarget::paused);
}

void BlueprintBacktestReplayService::cancelReplay() {
  if (!worker_ && !pending_) {
    pendingTarget_.reset();
    lastSentTarget_.reset();
    pauseRequested_ = false;
    return;
  }
  if (control_) control_->cancel();
  auto cancelled = pending_;
  cleanupReplayTask();
  finish(cancelled, std::make_exception_ptr(BlueprintBacktestCancelledException()));
}

void BlueprintBacktestReplayService::cleanupReplayTask() {
  // A worker still running keeps its control: it stops at its next check,
  // and what it sends meanwhile no longer matches a pending replay.
  worker_ = nullptr;
  pending_.reset();
  control_.reset();
  controlKnown_ = false;
  pendingTarget_.reset();
  lastSentTarget_.reset();
  pauseRequested_ = false;
}

void BlueprintBacktestReplayService::joinWorkers() {
  for (auto& [thread, control] : retiring_) {
    if (!thread) continue;
    control->cancel();
    thread->wait();
    delete thread.data();
  }
  retiring_.clear();
}

}  // namespace kw
