#include "foundation/diagnostics.h"

#include "foundation/scheduler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <cstdio>
#include <deque>
#include <mutex>

namespace kw {
namespace {

constexpr qsizetype kBurstBytes = 12 * 1024;
constexpr qint64 kPauseMs = 1000;

// Lines come from every thread (strategy steps run on a pool): one lock
// keeps the queue, the throttle and the sink whole, and the throttle's
// timer is started on the thread that owns the scheduler.
struct Printer {
  std::recursive_mutex lock;
  DiagnosticSink sink;
  std::deque<QString> queue;
  qsizetype printedInBurst = 0;
  bool draining = false;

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
          QCoreApplication* app = QCoreApplication::instance();
          if (!app || QThread::currentThread() == app->thread()) {
            resumeLater();
          } else {
            QMetaObject::invokeMethod(app, [this] { resumeLater(); }, Qt::QueuedConnection);
          }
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
  if (!text.contains(QLatin1Char('\n'))) {
    p.queue.push_back(text);
  } else {
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) p.queue.push_back(line);
  }
  if (!p.draining) p.drain();
}

void setDiagnosticSink(DiagnosticSink sink) {
  Printer& p = printer();
  std::lock_guard<std::recursive_mutex> held(p.lock);
  if (sink) {
    // Lines still waiting for the throttle were printed before this sink:
    // they go where they were printed, so a capture holds only its own.
    for (; !p.queue.empty(); p.queue.pop_front()) p.write(p.queue.front());
    // Captured output is never throttled.
    p.draining = false;
  }
  p.sink = std::move(sink);
}

CapturedDiagnostics::CapturedDiagnostics() {
  setDiagnosticSink([this](const QString& line) { lines_.push_back(line); });
}

CapturedDiagnostics::~CapturedDiagnostics() { setDiagnosticSink({}); }

int CapturedDiagnostics::count(const QString& needle) const {
  int n = 0;
  for (const QString& l : lines_)
    if (l.contains(needle)) ++n;
  return n;
}

}  // namespace kw
