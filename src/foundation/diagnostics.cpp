#include "foundation/diagnostics.h"

#include "foundation/scheduler.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QThread>

#include <cstdio>
#include <deque>
#include <mutex>

namespace kw {
namespace {

constexpr qsizetype kBurstBytes = 12 * 1024;
constexpr qint64 kPauseMs = 1000;
constexpr qint64 kFoldWindowMs = 60 * 1000;
// Past this many distinct texts in one minute, new ones are printed as they
// come rather than remembered.
constexpr qsizetype kFoldMaxTexts = 4096;

// What the fold remembers of one text: the minute it is being counted in,
// and how often it came in that minute.
struct FoldEntry {
  qint64 windowStartMs = 0;
  int count = 0;
  bool summaryDue = false;
  quint64 summaryId = 0;  // which timer's summary is awaited
};

// Runs on the thread that owns the scheduler (timers are not thread-safe).
void onSchedulerThread(std::function<void()> run) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    run();
  } else {
    QMetaObject::invokeMethod(app, std::move(run), Qt::QueuedConnection);
  }
}

// Lines come from every thread (strategy steps run on a pool): one lock
// keeps the queue, the throttle and the sink whole, and the throttle's
// timer is started on the thread that owns the scheduler.
struct Printer {
  std::recursive_mutex lock;
  DiagnosticSink sink;
  DiagnosticFolding sinkFolding = DiagnosticFolding::Raw;
  std::deque<QString> queue;
  qsizetype printedInBurst = 0;
  bool draining = false;
  QHash<QString, FoldEntry> folds;
  quint64 nextSummaryId = 0;

  bool folding() const { return !sink || sinkFolding == DiagnosticFolding::Folded; }

  // Called with the lock held.
  void enqueue(const QString& text) {
    if (!text.contains(QLatin1Char('\n'))) {
      queue.push_back(text);
    } else {
      const QStringList lines = text.split(QLatin1Char('\n'));
      for (const QString& line : lines) queue.push_back(line);
    }
    if (!draining) drain();
  }

  // Called with the lock held. True when the text is held back as a repeat.
  bool foldRepeat(const QString& text) {
    const qint64 now = kw::clock().nowMs();
    auto it = folds.find(text);
    if (it != folds.end()) {
      const qint64 windowEnd = it->windowStartMs + kFoldWindowMs;
      // A summary whose timer never ran (its scheduler went away) is not
      // waited for past a second minute, nor is a window the clock went
      // back behind.
      const bool open =
          now >= it->windowStartMs && (now < windowEnd || (it->summaryDue && now < windowEnd + kFoldWindowMs));
      if (open) {
        ++it->count;
        if (!it->summaryDue) {
          it->summaryDue = true;
          it->summaryId = ++nextSummaryId;
          const qint64 delay = windowEnd - now;
          onSchedulerThread([this, text, delay, id = it->summaryId] {
            kw::scheduler().singleShot(delay, [this, text, id] { summarize(text, id); });
          });
        }
        return true;
      }
      folds.erase(it);
    }
    if (folds.size() >= kFoldMaxTexts) forgetClosedFolds(now);
    if (folds.size() < kFoldMaxTexts) folds.insert(text, FoldEntry{now, 1, false, 0});
    return false;
  }

  void forgetClosedFolds(qint64 now) {
    for (auto it = folds.begin(); it != folds.end();) {
      if (!it->summaryDue && (now < it->windowStartMs || now >= it->windowStartMs + kFoldWindowMs)) {
        it = folds.erase(it);
      } else {
        ++it;
      }
    }
  }

  // The minute of a repeated text ended: it is said once with its count and
  // counted for another minute, so a text that keeps coming is said once a
  // minute and one that stops is forgotten after its last minute.
  void summarize(const QString& text, quint64 id) {
    std::lock_guard<std::recursive_mutex> held(lock);
    auto it = folds.find(text);
    if (it == folds.end() || !it->summaryDue || it->summaryId != id) return;
    const int count = it->count;
    *it = FoldEntry{kw::clock().nowMs(), 0, false, 0};
    enqueue(text + QStringLiteral(" (\u00d7%1 in the last minute)").arg(count));
  }

  void write(const QString& line) {
    if (sink) {
      sink(line);
      return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

  void resumeLater() {
    kw::scheduler().singleShot(kPauseMs, [this] {
      std::lock_guard<std::recursive_mutex> held(lock);
      draining = false;
      printedInBurst = 0;
      drain();
    });
  }

  // Called with the lock held.
  void drain() {
    while (!queue.empty()) {
      if (!sink && printedInBurst >= kBurstBytes) {
        if (!draining) {
          draining = true;
          onSchedulerThread([this] { resumeLater(); });
        }
        return;
      }
      QString line = std::move(queue.front());
      queue.pop_front();
      printedInBurst += line.size();
      write(line);
    }
  }
};

Printer& printer() {
  static Printer p;
  return p;
}

}  // namespace

void debugPrint(const QString& text) {
  Printer& p = printer();
  std::lock_guard<std::recursive_mutex> held(p.lock);
  if (p.folding() && p.foldRepeat(text)) return;
  p.enqueue(text);
}

void setDiagnosticSink(DiagnosticSink sink, DiagnosticFolding folding) {
  Printer& p = printer();
  std::lock_guard<std::recursive_mutex> held(p.lock);
  // Lines still waiting for the throttle were printed before this output:
  // they go where they were printed, so a capture holds only its own.
  for (; !p.queue.empty(); p.queue.pop_front()) p.write(p.queue.front());
  // Counts kept for one output are not the next one's: a new output starts
  // a new burst (captured output is never throttled) and new repeats.
  p.draining = false;
  p.printedInBurst = 0;
  p.folds.clear();
  p.sink = std::move(sink);
  p.sinkFolding = folding;
}

CapturedDiagnostics::CapturedDiagnostics(DiagnosticFolding folding) {
  setDiagnosticSink([this](const QString& line) { lines_.push_back(line); }, folding);
}

CapturedDiagnostics::~CapturedDiagnostics() { setDiagnosticSink({}); }

int CapturedDiagnostics::count(const QString& needle) const {
  int n = 0;
  for (const QString& l : lines_)
    if (l.contains(needle)) ++n;
  return n;
}

}  // namespace kw
